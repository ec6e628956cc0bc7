// The AI-compact entry points of the bzr backend: the dispatcher's or a
// parser's compaction under the output's echoed command line, a status
// that leaves nothing marked clean, and never more than the output itself.
#include "core/text/text.hpp"
#include "core/utils/roi.hpp"
#include "plugins/vcs_bzr_plugin/methods.hpp"
#include "plugins/vcs_bzr_plugin/parser.hpp"
#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_bzr_plugin::methods {

namespace text = core::text;
namespace kit = vcs_plugin::kit;

namespace {

constexpr std::string_view kCleanMarker = "\nST:[CLEAN]";

std::string_view anchor_of(std::string_view text) { return text::trim(kit::first_non_empty_line(text)); }

std::string marked_clean(std::string_view anchor) { return std::string(anchor).append(kCleanMarker); }

// The compaction's result no longer than `text`; a non-empty text never
// comes back empty, since that would read as an output that said nothing.
std::string bounded(std::string_view text, std::string candidate) {
  if (candidate.empty() && !text.empty()) return std::string(text);
  return core::utils::roi::prefer_non_expanding(text, std::move(candidate));
}

// `result` under the anchor of `text`; a status-family output whose
// compaction is the anchor alone marked clean instead.
std::string guarded(std::string_view text, std::string result, RouteCapabilities capabilities) {
  const std::string_view anchor = anchor_of(text);
  if (std::string_view(result).starts_with(anchor) && text::is_blank(std::string_view(result).substr(anchor.size())) &&
      should_append_bzr_clean_marker(text, capabilities)) {
    return bounded(text, marked_clean(anchor));
  }
  return bounded(text, kit::anchor_guard_result(text, std::move(result)));
}

}  // namespace

std::string process_parser(const kit::VcsParser& parser, std::string_view text) {
  const std::optional<kit::VcsDocument> document = parser.parse(text);
  if (!document) return std::string(text);
  std::optional<std::string> rendered = kit::render_records(*document, kit::display_abbreviated);
  return rendered ? std::move(*rendered) : marked_clean(anchor_of(text));
}

std::string compact_bzr_status_for_ai(std::string_view text, RouteCapabilities capabilities) {
  return guarded(text, compact_bzr_dispatch(text, capabilities), capabilities);
}

std::string compact_bzr_log_for_ai(std::string_view text, RouteCapabilities capabilities) {
  return compact_bzr_status_for_ai(text, capabilities);
}

std::string compact_bzr_log_family_for_ai(std::string_view text, RouteCapabilities capabilities) {
  return compact_bzr_log_for_ai(text, capabilities);
}

std::string compact_bzr_diff_for_ai(std::string_view text, RouteCapabilities capabilities) {
  return guarded(text, process_parser(parser::BzrDiffParser{}, text), capabilities);
}

std::string compact_bzr_other_for_ai(std::string_view text, RouteCapabilities capabilities) {
  return bounded(text, compact_bzr_dispatch(text, capabilities));
}

}  // namespace quellarix::plugins::vcs_bzr_plugin::methods
