/*
 * Picks counts, words and stretches of text out of single tool lines for the block compressors; a
 * reading that fails gives an empty optional, and the text handed back is a view into the caller's
 * line.
 */
#include "plugins/nodejs_plugin/line_words.hpp"

#include <algorithm>

#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"

namespace quellarix::plugins::nodejs_plugin::methods {

namespace text = core::text;

std::optional<uint64_t> read_count(std::string_view word) {
  // parse_u64 takes the leading "+" as the tools print it and refuses "-".
  return text::parse_u64(word);
}

// Words that are no count are passed over: "Tests 3 failed" gives 3.
std::optional<uint64_t> number_word(std::string_view part) {
  for (std::string_view word : text::split_whitespace(part)) {
    if (const std::optional<uint64_t> n = read_count(word)) return n;
  }
  return std::nullopt;
}

std::optional<std::string_view> nth_word(std::string_view line, size_t index) {
  const std::vector<std::string_view> words = text::split_whitespace(line);
  if (index >= words.size()) return std::nullopt;
  return words[index];
}

std::optional<std::string_view> between_first(std::string_view line, std::string_view sep) {
  const size_t first = line.find(sep);
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view rest = line.substr(first + sep.size());
  // Without a second separator find returns npos, and substr then takes all that is left.
  return rest.substr(0, rest.find(sep));
}

// Decodes a whole character, since numeric ones beyond ASCII span several bytes.
bool starts_with_numeric(std::string_view s) { return !s.empty() && text::is_numeric(text::decode_at(s, 0).value); }

void append_line(std::string& out, std::string_view line) {
  out.append(line);
  out.push_back('\n');
}

}  // namespace quellarix::plugins::nodejs_plugin::methods
