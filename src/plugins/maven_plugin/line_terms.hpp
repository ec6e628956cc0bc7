// The line terms every Maven step shares: tags, blank lines, numbers as
// the steps read them, and the filler lines Maven draws around its sections.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "plugins/maven_plugin/patterns.hpp"

namespace quellarix::plugins::maven_plugin::terms {

inline constexpr std::string_view kInfo = "[INFO]";
inline constexpr std::string_view kWarning = "[WARNING]";
inline constexpr std::string_view kError = "[ERROR]";

// "[INFO]" with nothing after it but white space.
[[nodiscard]] inline bool is_bare_info(std::string_view line) {
  return line.starts_with(kInfo) && core::text::is_blank(line.substr(kInfo.size()));
}

// The blank and separator lines Maven prints around a plugin's own output.
[[nodiscard]] inline bool is_info_filler(std::string_view line) {
  return is_bare_info(line) || patterns::dep_sep_re().is_match(line);
}

// A line that carries one of the words of a failure (in any case); a fold
// keeps such a line readable whatever else it drops.
[[nodiscard]] inline bool carries_failure_word(std::string_view line) {
  static const core::regex::LiteralSet words(
      {"error", "fatal", "fail", "exception", "panic", "traceback", "abort", "denied", "rejected",
       "segmentation fault"},
      /*case_insensitive=*/true);
  return words.contains_any(line);
}

// A number group as a field of type T: ASCII digits that fit, else 0 (the
// patterns' digit class also takes other scripts' digits).
template <typename T>
[[nodiscard]] T field_number(std::string_view digits) {
  T value{};
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return T{};
  return value;
}

}  // namespace quellarix::plugins::maven_plugin::terms
