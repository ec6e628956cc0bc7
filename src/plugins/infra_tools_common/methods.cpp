#include "plugins/infra_tools_common/methods.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"

namespace quellarix::plugins::infra_tools_common {
namespace {

namespace text = core::text;

const core::regex::Regex& space_re() {
  static const core::regex::Regex re("[ \\t]{2,}");
  return re;
}

const core::regex::Regex& token_re() {
  static const core::regex::Regex re("(\\$[A-Z]*\\d+)");
  return re;
}

// Searched in an ASCII-lower-cased copy: the folding must leave every
// non-ASCII byte alone, which a case-insensitive pattern would not (it would
// let the Kelvin sign stand for "k").
const core::regex::LiteralSet& error_line_words() {
  static const core::regex::LiteralSet words({"error", "fatal", "panic", "failed", "rollback"});
  return words;
}

// The narrower set that decides whether a compaction lost a failure: "failed"
// and "rollback" also name outcomes a summary reports on its own. A pattern
// rather than a literal set, because the first hit's position finds the line.
const core::regex::Regex& error_signal_re() {
  static const core::regex::Regex re("error|fatal|panic");
  return re;
}

// The line of `s` around byte `pos`, without its line end.
std::string_view line_around(std::string_view s, size_t pos) {
  const size_t start = s.rfind('\n', pos);
  const size_t begin = start == std::string_view::npos ? 0 : start + 1;
  const size_t end = s.find('\n', pos);
  return s.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

}  // namespace

void push_anchor(LineList& lines, std::string_view text) {
  // Leading white space covers the blank lines too, so the anchor is the
  // rest of the first line after it; no pass over the remaining text.
  const std::string_view from_first = text::trim_start(text);
  if (from_first.empty()) return;
  lines.emplace_back(text::trim(from_first.substr(0, from_first.find('\n'))));
}

bool is_error_line(std::string_view line) {
  return error_line_words().contains_any(text::ascii_lower(line));
}

std::string_view visible_after_redraws(std::string_view line) {
  // A "\r" that ends the line only moves the cursor: nothing overwrites
  // what the last redraw wrote ("Downloading 100% done\r").
  std::string_view drawn = line;
  while (drawn.ends_with('\r')) drawn.remove_suffix(1);
  const size_t last_cr = drawn.rfind('\r');
  if (last_cr == std::string_view::npos) return drawn;
  // No error word can straddle a "\r", so the overwritten parts can be
  // tested together.
  if (is_error_line(drawn.substr(0, last_cr))) return line;
  return drawn.substr(last_cr + 1);
}

std::string compact_spaces(std::string_view text) {
  return space_re().replace_all_literal(text::trim(text), " ");
}

std::optional<std::string_view> lost_error_signal(std::string_view picked, std::string_view compacted) {
  // Lower-casing keeps every byte offset, so the first hit in the copy is the
  // first error word of the picked text, and its line the first error line.
  const std::string lowered = text::ascii_lower(picked);
  const std::optional<core::regex::Match> hit = error_signal_re().find(lowered);
  if (!hit || error_signal_re().is_match(text::ascii_lower(compacted))) return std::nullopt;
  return text::trim(line_around(picked, hit->start));
}

std::string put_back_line(std::string_view raw, std::string_view line, std::string compacted) {
  const auto at_end = [&] {
    compacted.push_back('\n');
    compacted.append(line);
    return std::move(compacted);
  };
  // The raw text up to the end of the line, and after it.
  size_t split = std::string_view::npos;
  for (size_t start = 0; start < raw.size();) {
    const size_t end = std::min(raw.find('\n', start), raw.size());
    if (text::trim(raw.substr(start, end - start)) == line) {
      split = std::min(end + 1, raw.size());
      break;
    }
    start = end + 1;
  }
  if (split == std::string_view::npos) return at_end();
  // The rows long enough to place the line (shorter ones, "ok" or "}",
  // stand anywhere), each distinct text once.
  constexpr size_t kMinPlacing = 8;
  std::vector<std::pair<size_t, int>> rows;  // (start in `compacted`, text number)
  std::vector<std::string> texts;
  std::unordered_map<std::string_view, int> number_of;
  for (size_t start = 0; start < compacted.size();) {
    const size_t end = std::min(compacted.find('\n', start), compacted.size());
    const std::string_view row = text::trim(std::string_view(compacted).substr(start, end - start));
    if (row.size() >= kMinPlacing) {
      const auto [at, fresh] = number_of.try_emplace(row, static_cast<int>(texts.size()));
      if (fresh) texts.push_back(core::regex::escape(row));
      rows.emplace_back(start, at->second);
    }
    start = end + 1;
  }
  if (rows.empty()) return at_end();
  // A row stands for a later line when the raw text shows it, as a line or
  // inside one, after the line put back and not before: one pass over each
  // side finds every row it shows.
  std::vector<int> before, after;
  try {
    const core::regex::PatternSet shown(texts);
    if (!shown.matching(raw.substr(0, split), before) || !shown.matching(raw.substr(split), after)) return at_end();
  } catch (const std::invalid_argument&) {
    return at_end();  // rows too many for the engine's memory
  }
  std::vector<bool> later(texts.size(), false);
  for (const int t : after) later[static_cast<size_t>(t)] = true;
  for (const int t : before) later[static_cast<size_t>(t)] = false;
  for (const auto& [start, t] : rows) {
    if (!later[static_cast<size_t>(t)]) continue;
    compacted.insert(start, std::string(line) + '\n');
    return compacted;
  }
  return at_end();
}

std::string keep_error_signal(std::string_view raw, std::string compacted) {
  const std::optional<std::string_view> line = lost_error_signal(raw, compacted);
  return line ? put_back_line(raw, *line, std::move(compacted)) : compacted;
}

std::string decompress_with_dict(std::string_view text, const core::dictionary_engine::Dictionary& dict) {
  if (text.find('$') == std::string_view::npos) return std::string(text);
  return token_re().replace_all_with(text, [&dict, text](const core::regex::Captures& caps) {
    const std::string_view reference = caps.str(1);
    const core::regex::Match& m = caps.whole();
    if (core::dictionary_engine::reference_token_end(text, m.start) != m.end) return std::string(reference);
    return dict.resolve(reference).value_or(std::string(reference));
  });
}

std::string_view final_line_end(std::string_view text) {
  if (text.ends_with("\r\n")) return "\r\n";
  if (text.ends_with('\n')) return "\n";
  if (text.ends_with('\r')) return "\r";
  return {};
}

std::string fallback_if_anchor_only(LineList&& lines, std::string_view raw) {
  LineList consumed = std::move(lines);
  if (consumed.size() < 2) return std::string(raw);
  std::string joined = std::move(consumed.front());
  for (size_t i = 1; i < consumed.size(); ++i) {
    joined.push_back('\n');
    joined.append(consumed[i]);
  }
  return joined;
}

std::size_t unicode_digit_at(std::string_view s, std::size_t at) {
  if (at >= s.size()) return 0;
  const auto c = static_cast<unsigned char>(s[at]);
  if (c < 0x80) return text::is_ascii_digit(s[at]) ? 1 : 0;
  const text::Decoded d = text::decode_at(s, at);
  return u_charType(static_cast<UChar32>(d.value)) == U_DECIMAL_DIGIT_NUMBER ? d.size : 0;
}

std::size_t unicode_blank_at(std::string_view s, std::size_t at) {
  if (at >= s.size()) return 0;
  const auto c = static_cast<unsigned char>(s[at]);
  if (c < 0x80) return text::is_ascii_space_byte(s[at]) ? 1 : 0;
  const text::Decoded d = text::decode_at(s, at);
  return text::is_white_space(d.value) ? d.size : 0;
}

std::size_t unicode_digits_end(std::string_view s, std::size_t at) {
  while (const std::size_t w = unicode_digit_at(s, at)) at += w;
  return at;
}

std::size_t unicode_blanks_end(std::string_view s, std::size_t at) {
  while (const std::size_t w = unicode_blank_at(s, at)) at += w;
  return at;
}

}  // namespace quellarix::plugins::infra_tools_common
