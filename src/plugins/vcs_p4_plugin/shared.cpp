// What every Perforce compactor shares: the filter for p4's narrative
// sentences, the parser runner in the verbose record style and the anchor
// guard that keeps the echoed command on top.
#include <array>

#include "core/text/text.hpp"
#include "plugins/vcs_p4_plugin/compactors.hpp"

namespace quellarix::plugins::vcs_p4_plugin::methods {
namespace {

namespace text = core::text;
namespace kit = vcs_plugin::kit;

template <size_t N>
bool ends_with_any(std::string_view s, const std::array<std::string_view, N>& suffixes) {
  for (std::string_view p : suffixes) {
    if (s.ends_with(p)) return true;
  }
  return false;
}

}  // namespace

bool is_p4_narrative_noise(std::string_view line) {
  static constexpr std::array<std::string_view, 4> kSectionTitles = {
      "affected files", "differences", "shelved files", "updated files"};
  // "files resolved" has no full stop in p4's own summary.
  static constexpr std::array<std::string_view, 5> kSummaries = {
      "files restored.", "files updated.", "files would be updated.", "files reverted.",
      "files resolved"};
  const std::string lower = text::ascii_lower(line);
  const std::string_view l = lower;
  if (l.starts_with("change ") && (text::contains(l, "created.") || text::contains(l, "submitted."))) {
    return true;
  }
  if (text::contains(l, "shelve change") && text::contains(l, "created.")) return true;
  if (text::contains(l, "unshelved change")) return true;
  if (l == "sync completed.") return true;
  if (text::starts_with_any(l, kSectionTitles) || ends_with_any(l, kSummaries)) return true;
  if (text::contains(l, "conflict remaining")) return true;
  // A file line of an opened listing mentions the default change too, bare
  // or behind an ellipsis of either form: the test runs before the
  // compactors take the ellipsis off.
  return text::contains(l, "default change") && !text::starts_with_any(l, {"...", "\u2026", "//"});
}

std::string process_parser(const kit::VcsParser& parser, std::string_view text) {
  return kit::process_parser(parser, text, kit::display_verbose);
}

std::string p4_anchor_guard(std::string_view text, std::string result) {
  return kit::anchor_guard_result(text, std::move(result), kit::AnchorGuard::WithoutEqualityTest);
}

}  // namespace quellarix::plugins::vcs_p4_plugin::methods
