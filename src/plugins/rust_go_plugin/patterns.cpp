/*
 * Recognises single lines of Rust and Go tool output and picks out their fields. Location,
 * goroutine, frame, progress and gutter patterns must span the whole line, while error codes and
 * test counts may stand anywhere in it.
 */
#include "plugins/rust_go_plugin/patterns.hpp"

#include <vector>

#include "core/text/number.hpp"
#include "core/text/text.hpp"

namespace quellarix::plugins::rust_go_plugin {

using core::regex::Regex;

const Regex& arrow_re() {
  // The prefix takes the blanks on both sides of the arrow, so row_of can write it back unchanged
  // before the file.
  static const Regex re(R"(^(?P<prefix>\s*-->\s*)(?P<file>[^:]+):(?P<line>\d+):(?P<col>\d+)$)");
  return re;
}

const Regex& goroutine_re() {
  static const Regex re(R"(^goroutine\s+(?P<id>\d+)\s+\[(?P<state>[^\]]+)\]:$)");
  return re;
}

const Regex& frame_re() {
  // The plus sign stays outside the offset group; row_of adds it again.
  static const Regex re(
      R"(^\s+(?P<file>[^:]+):(?P<line>\d+)(?:\s+\+(?P<offset>0x[0-9a-fA-F]+))?$)");
  return re;
}

const Regex& test_result_re() {
  static const Regex re(R"((\d+)\s+passed;\s+(\d+)\s+failed;\s+(\d+)\s+ignored)");
  return re;
}

const Regex& dot_progress_re() {
  // No outer blanks are allowed, so line_points trims first; "..F. 4/9" matches.
  static const Regex re(R"(^[.iIsSuUeEfF]{1,}(?:\s+\d+/\d+)?$)");
  return re;
}

const Regex& warn_render_noise_re() {
  // "12 | ^^" matches, "12 | x" does not.
  static const Regex re(R"(^\s*(\d+\s+)?\|[\s^]*$)");
  return re;
}

const Regex& error_pattern_re() {
  static const Regex re(R"(error\[(?P<code>E\d+)\])");
  return re;
}

bool is_cargo_test_head(std::string_view line) {
  constexpr std::string_view kRunning = "running ";
  if (!line.starts_with(kRunning)) return false;
  const std::vector<std::string_view> words =
      core::text::split_whitespace(line.substr(kRunning.size()));
  // Guards words[1] below: "running 3" stops here.
  if (words.size() < 2) return false;
  if (words[1] != "test" && words[1] != "tests") return false;
  return core::text::parse_u64(words[0]).has_value();
}

std::optional<TestCounts> parse_test_result(std::string_view line) {
  const std::optional<core::regex::Captures> caps = test_result_re().captures(line);
  if (!caps) return std::nullopt;
  const std::optional<std::uint64_t> passed = core::text::parse_u64(caps->str(1));
  const std::optional<std::uint64_t> failed = core::text::parse_u64(caps->str(2));
  const std::optional<std::uint64_t> ignored = core::text::parse_u64(caps->str(3));
  // The pattern sets no digit limit, so a matched count can still overflow.
  if (!passed || !failed || !ignored) return std::nullopt;
  return TestCounts{*passed, *failed, *ignored};
}

}  // namespace quellarix::plugins::rust_go_plugin
