/*
 * Describes svn to the shared vcs plugin as one constant table. Its routes tell status, diff, log
 * and other svn output apart, and each group of operations pairs a route with the function that
 * shortens its text. Three of the groups also carry rows keyed by subcommand name, for output that
 * needs a parser of its own. The tables hold function pointers and literals, so the backend keeps
 * no state between calls.
 */
#include "plugins/vcs_svn_plugin/backend.hpp"

#include "plugins/vcs_plugin/methods.hpp"
#include "plugins/vcs_svn_plugin/methods.hpp"
#include "plugins/vcs_svn_plugin/parser.hpp"

namespace quellarix::plugins::vcs_svn_plugin {

using namespace vcs_plugin;
namespace shapes = vcs_plugin::methods;

namespace {

// Collects the four listing kinds that share the "other" route. Only a yes or no leaves here, so
// the order of the tests does not matter; compact_svn_other_for_ai tells the kinds apart again.
bool other_block(const BackendCall& call) {
  const std::string_view text = call.text();
  const auto caps = call.capabilities();
  return methods::echoes_or_looks_like_svn_blame(text, caps) ||
         methods::echoes_or_looks_like_svn_list(text, caps) ||
         methods::echoes_or_looks_like_svn_prop(text, caps) ||
         methods::echoes_or_looks_like_svn_info(text, caps);
}

constexpr BlockDetector kLogAndDiffShapes[] = {on_text<shapes::looks_like_svn_log>,
                                               on_text<shapes::looks_like_svn_diff>};
// Status is among these shapes although it has a route of its own in kBackend.
constexpr BlockDetector kListingShapes[] = {on_text<shapes::looks_like_svn_blame>,
                                            on_text<shapes::looks_like_svn_list>,
                                            on_text<shapes::looks_like_svn_prop>,
                                            on_text<shapes::looks_like_svn_info>,
                                            on_text<shapes::looks_like_svn_status>};
constexpr ContentCue kCues[] = {{1, kLogAndDiffShapes}, {10, kListingShapes}};

// ---- AI-compact operations ----

template <class Parser>
std::string run_parser(const BackendCall& call) {
  // Runs the parser without the anchor_guard step that parsed_under_command adds. Parser must be
  // default-constructible.
  return methods::process_parser(Parser{}, call.text());
}

constexpr SubcommandParser kStatusRows[] = {
    {"update", run_parser<parser::SvnUpdateParser>},   {"switch", run_parser<parser::SvnSwitchParser>},
    {"relocate", run_parser<parser::SvnRelocateParser>}, {"lock", run_parser<parser::SvnLockParser>},
    {"unlock", run_parser<parser::SvnUnlockParser>},   {"revert", run_parser<parser::SvnRevertParser>},
    {"cleanup", run_parser<parser::SvnCleanupParser>}, {"resolve", run_parser<parser::SvnResolveParser>},
    {"export", run_parser<parser::SvnExportParser>},
};

// Switch and relocate also stand in kStatusRows with the same parsers, so a change to one table
// usually belongs in both.
constexpr SubcommandParser kLogRows[] = {
    {"commit", compact_text<methods::compact_svn_commit_for_ai>},
    {"switch", run_parser<parser::SvnSwitchParser>},
    {"relocate", run_parser<parser::SvnRelocateParser>},
    {"merge", compact_text<methods::compact_svn_merge_enhanced>},
};

constexpr SubcommandParser kOtherRows[] = {
    {"blame", compact_text<methods::compact_svn_blame_for_ai>},
    {"list", compact_text<methods::compact_svn_list_for_ai>},
    {"propget", compact_text<methods::compact_svn_prop_for_ai>},
    {"proplist", compact_text<methods::compact_svn_prop_for_ai>},
    {"info", compact_text<methods::compact_svn_info_for_ai>},
};

}  // namespace

// constinit makes the compiler reject any initializer that would have to run at startup, so other
// static objects can use the backend whatever their initialization order.
constinit const VcsBackend kBackend{
    .tool = VcsTool::Svn,
    .client = "svn",
    .routes = {.status = on_text_and_capabilities<methods::echoes_svn_status>,
               .diff = on_text<shapes::looks_like_svn_diff>,
               .log = on_text_and_capabilities<methods::echoes_or_looks_like_svn_log>,
               .other = other_block},
    .content_cues = kCues,
    .status_operations = {.parsers = kStatusRows, .compactor = run_parser<parser::SvnStatusParser>},
    .diff_operations = {.compactor = compact_text<methods::compact_svn_diff_for_ai>},
    .log_operations = {.parsers = kLogRows, .compactor = compact_text_with_capabilities<methods::compact_svn_log_for_ai>},
    .other_operations = {.parsers = kOtherRows,
                         .compactor = compact_text_with_capabilities<methods::compact_svn_other_for_ai>},
};

}  // namespace quellarix::plugins::vcs_svn_plugin
