/*
 * Builds the Perforce backend as one constant table, kBackend, that ties four output routes to
 * their compactors. A predicate per route judges a BackendCall: the status, log and other
 * predicates weigh its text together with its capabilities, the diff one asks only for the shape
 * of a describe. The status, log and other routes then hand text and capabilities to a router that
 * picks a compactor, while the diff route goes straight to the describe compactor. The content
 * cues are a second set of detectors, grouped by kind of output.
 */
#include "plugins/vcs_p4_plugin/backend.hpp"

#include "plugins/vcs_p4_plugin/compactors.hpp"
#include "plugins/vcs_p4_plugin/methods.hpp"
#include "plugins/vcs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_p4_plugin {

using namespace vcs_plugin;
namespace shapes = vcs_plugin::methods;

namespace {

// A sync reports the workspace's files; the diff commands print opened-file
// lines inside their diffs, which do not make them a status.
bool status_block(const BackendCall& call) {
  return call.command_is("p4", "sync") ||
         (!call.command_is_one_of("p4", {"diff", "describe", "diff2"}) &&
          methods::echoes_or_looks_like_p4_opened(call.text(), call.capabilities()));
}

bool log_block(const BackendCall& call) {
  return methods::echoes_or_looks_like_p4_changes(call.text(), call.capabilities()) ||
         methods::echoes_or_looks_like_p4_labels(call.text(), call.capabilities());
}

bool other_block(const BackendCall& call) {
  const std::string_view text = call.text();
  const auto caps = call.capabilities();
  return methods::echoes_or_looks_like_p4_fstat(text, caps) ||
         methods::p4_subcommand_is(text, "where", caps) ||
         methods::echoes_or_looks_like_p4_info(text, caps) ||
         methods::p4_subcommand_is(text, "dirs", caps);
}

// Unlike log_block, which leaves describe output to the diff route, this group counts a describe
// as history too.
constexpr BlockDetector kHistoryShapes[] = {on_text<shapes::looks_like_p4_changes>,
                                            on_text<shapes::looks_like_p4_describe>,
                                            on_text<shapes::looks_like_p4_labels>};
constexpr BlockDetector kDepotShapes[] = {
    on_text<shapes::looks_like_p4_fstat>, on_text<shapes::looks_like_p4_where>,
    on_text<shapes::looks_like_p4_info>, on_text<shapes::looks_like_p4_dirs>};
constexpr BlockDetector kOpenedShapes[] = {on_text<shapes::looks_like_p4_opened>};
// The AI-compact operations: each route runs one router, which picks the
// compactor from the output itself.
std::string describe(const BackendCall& call) { return methods::compact_p4_describe_for_ai(call.text()); }

constexpr ContentCue kCues[] = {{3, kHistoryShapes}, {9, kDepotShapes}, {13, kOpenedShapes}};

}  // namespace

// constinit demands a constant initializer, so the table is ready before any dynamic
// initialization runs; an entry that needs run-time set-up would not compile.
constinit const VcsBackend kBackend{
    .tool = VcsTool::P4,
    .client = "p4",
    .routes = {.status = status_block,
               .diff = on_text<shapes::looks_like_p4_describe>,
               .log = log_block,
               .other = other_block},
    .content_cues = kCues,
    .status_operations = {.compactor = compact_text_with_capabilities<methods::compact_p4_status_for_ai>},
    .diff_operations = {.compactor = describe},
    .log_operations = {.compactor = compact_text_with_capabilities<methods::compact_p4_log_family_for_ai>},
    .other_operations = {.compactor = compact_text_with_capabilities<methods::compact_p4_other_for_ai>},
};

}  // namespace quellarix::plugins::vcs_p4_plugin
