// What a record becomes in an unwrapped cloud log: its message, with the
// level in front when it is a warning or an error, so that the inner log
// still says which lines went wrong.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "core/regex/regex.hpp"
#include "core/result_nets/error_lines.hpp"
#include "core/text/text.hpp"
#include "plugins/cloud_log_plugin/methods.hpp"

namespace quellarix::plugins::cloud_log_plugin::methods {

namespace text = core::text;

namespace {

// Levels worth keeping in front of a message: warnings, errors and the
// severities above them.
bool is_notable_level(std::string_view level) {
  if (is_error_level(level)) return true;
  const std::string upper = text::ascii_upper(level);
  return upper == "WARN" || upper == "WARNING" || upper == "ALERT" || upper == "EMERGENCY";
}

// "ERROR: x", "[ERROR] x" and "Error x" already show the level ERROR.
bool begins_with_level(std::string_view message, std::string_view level) {
  std::string_view m = text::trim_start(message);
  if (m.starts_with('[')) m.remove_prefix(1);
  if (!text::starts_with_ignore_ascii_case(m, level)) return false;
  return m.size() == level.size() || !text::is_ascii_word_byte(m[level.size()]);
}

// Whether `text` holds `letter` right before a digit: every compiler code
// ("E0308", "TS2304", "CS1002") does.
bool holds_before_digit(std::string_view text, char letter) {
  for (size_t at = text.find(letter); at != std::string_view::npos; at = text.find(letter, at + 1)) {
    if (at + 1 < text.size() && text::is_ascii_digit(text[at + 1])) return true;
  }
  return false;
}

// Every error word and compiler code of `raw` also occurs in `line`.
bool keeps_error_words(std::string_view raw, std::string_view line) {
  static constexpr const auto& kWords = core::result_nets::kErrorSignalWords;
  static const core::regex::Regex kCompilerCode(R"(\b(?:E|TS|CS)\d{4}\b)");
  // Most records hold no error word and no compiler code: nothing to keep,
  // and neither text is lowered nor searched word by word.
  const bool may_hold_code = holds_before_digit(raw, 'E') || holds_before_digit(raw, 'S');
  if (!may_hold_code && !core::result_nets::mentions_error_signal_word(raw)) return true;
  const std::string raw_lower = text::ascii_lower(raw);
  const std::string line_lower = text::ascii_lower(line);
  const bool words_kept = std::all_of(kWords.begin(), kWords.end(), [&](std::string_view word) {
    return raw_lower.find(word) == std::string::npos || line_lower.find(word) != std::string::npos;
  });
  if (!words_kept) return false;
  if (!may_hold_code) return true;
  for (const core::regex::Match& code : kCompilerCode.find_all(raw)) {
    if (line.find(code.text) == std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

std::string inner_record_line(const CloudRecord& record, std::string_view raw) {
  const std::string_view message = text::trim_end(record.message);
  std::string line;
  if (record.level) {
    const std::string_view level = text::trim(*record.level);
    if (is_notable_level(level) && !begins_with_level(message, level)) {
      line.append("[").append(level).append("] ");
    }
  }
  line.append(message);
  // The envelope may carry the only sign of a failure (an "error" member
  // beside the message, a failure in a merged column): then the whole line
  // stays, so unwrapping never hides an error.
  if (!keeps_error_words(raw, line)) return std::string(text::trim_end(raw));
  return line;
}

}  // namespace quellarix::plugins::cloud_log_plugin::methods
