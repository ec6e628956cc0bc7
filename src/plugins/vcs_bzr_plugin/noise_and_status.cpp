// The two line classes every bzr line compactor asks about: chatter that a
// summary drops, and bzr's long status lines rewritten as "ST:" lines.
#include "core/text/text.hpp"
#include "plugins/vcs_bzr_plugin/methods.hpp"

namespace quellarix::plugins::vcs_bzr_plugin::methods {

namespace text = core::text;

bool is_bzr_noise(std::string_view line) {
  static constexpr std::string_view kAnywhere[] = {"committing to:", "all changes applied", "revisions in branch",
                                                   "resolved conflicts"};
  // No word boundary after these: "bzr pushed" is noise as well.
  static constexpr std::string_view kAtStart[] = {"committed revision",       "to push to a branch", "bzr push",
                                                  "pulled ",                  "branched ",
                                                  "these commits are missing", "you are missing"};
  const std::string lower = text::ascii_lower(line);
  for (std::string_view phrase : kAnywhere) {
    if (lower.find(phrase) != std::string::npos) return true;
  }
  for (std::string_view phrase : kAtStart) {
    if (lower.starts_with(phrase)) return true;
  }
  return false;
}

std::optional<std::string> map_bzr_long_status(std::string_view line) {
  struct Heading {
    std::string_view prefix;
    std::string_view tag;
  };
  // "unknown" takes its colon only: "unknown foo.o" is prose.
  static constexpr Heading kHeadings[] = {
      {"modified:", "M"}, {"modified ", "M"}, {"added:", "A"},   {"added ", "A"},     {"removed:", "D"},
      {"removed ", "D"},  {"deleted:", "D"},  {"deleted ", "D"}, {"unknown:", "?"},   {"renamed:", "R"},
      {"renamed ", "R"},  {"reverted:", "R"}, {"reverted ", "R"},
  };
  if (line.size() < 6) return std::nullopt;
  for (const Heading& heading : kHeadings) {
    if (!text::starts_with_ignore_ascii_case(line, heading.prefix)) continue;
    std::string out = "ST:";
    out.append(heading.tag).push_back(' ');
    out.append(text::trim(line.substr(heading.prefix.size())));
    return out;
  }
  return std::nullopt;
}

}  // namespace quellarix::plugins::vcs_bzr_plugin::methods
