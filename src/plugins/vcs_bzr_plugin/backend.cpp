/*
 * Describes the bzr client to the version-control plugin as constant tables. Routes and content
 * cues pair detectors with kinds of output, and the operations name what then compacts it.
 * Subcommands with their own record parser are listed in rows beside the compactor of their
 * family.
 */
#include "plugins/vcs_bzr_plugin/backend.hpp"

#include "plugins/vcs_bzr_plugin/methods.hpp"
#include "plugins/vcs_bzr_plugin/parser.hpp"
#include "plugins/vcs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_bzr_plugin {

using namespace vcs_plugin;
namespace shapes = vcs_plugin::methods;

namespace {

constexpr BlockDetector kLogAndDiffShapes[] = {on_text<shapes::looks_like_bzr_log>,
                                               on_text<shapes::looks_like_bzr_diff>};
constexpr BlockDetector kStatusShapes[] = {on_text<shapes::looks_like_bzr_status>};
constexpr ContentCue kCues[] = {{5, kLogAndDiffShapes}, {15, kStatusShapes}};

// ---- AI-compact operations ----

template <class Parser>
std::string run_parser(const BackendCall& call) {
  // The parser is built afresh for each call, so it must be default-constructible and cannot carry
  // state between calls.
  return methods::process_parser(Parser{}, call.text());
}

// Resolve sits with status because its parser builds a StatusLike document.
constexpr SubcommandParser kStatusRows[] = {{"resolve", run_parser<parser::BzrResolveParser>}};

// These four parsers build LogLike documents, hence their place in the log family.
constexpr SubcommandParser kLogRows[] = {
    {"pull", run_parser<parser::BzrPullParser>},
    {"push", run_parser<parser::BzrPushParser>},
    {"merge", run_parser<parser::BzrMergeParser>},
    {"branch", run_parser<parser::BzrBranchParser>},
};

}  // namespace

// constinit demands constant initialisation, so the tables used here must remain constant
// expressions with static storage.
constinit const VcsBackend kBackend{
    .tool = VcsTool::Bzr,
    .client = "bzr",
    .routes = {.status = on_text_and_capabilities<methods::echoes_bzr_status>,
               .diff = on_text<shapes::looks_like_bzr_diff>,
               .log = on_text_and_capabilities<methods::echoes_bzr_log>},
    .content_cues = kCues,
    .status_operations = {.parsers = kStatusRows,
                          .compactor = compact_text_with_capabilities<methods::compact_bzr_status_for_ai>},
    .diff_operations = {.compactor = compact_text_with_capabilities<methods::compact_bzr_diff_for_ai>},
    .log_operations = {.parsers = kLogRows, .compactor = compact_text_with_capabilities<methods::compact_bzr_log_family_for_ai>},
    .other_operations = {.compactor = compact_text_with_capabilities<methods::compact_bzr_other_for_ai>},
};

}  // namespace quellarix::plugins::vcs_bzr_plugin
