/*
 * Builds the constant table that stands for darcs in the plugin: cues that recognise an output by
 * its content, tests that choose its route, and the parsers and compactors for each kind of
 * operation. Small templates and wrappers fit the darcs functions to the signatures the table
 * expects. The status and log routes go by the echoed command, the diff route by the shape of the
 * text alone.
 */
#include "plugins/vcs_darcs_plugin/backend.hpp"

#include "plugins/vcs_darcs_plugin/methods.hpp"
#include "plugins/vcs_darcs_plugin/parser.hpp"
#include "plugins/vcs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_darcs_plugin {

using namespace vcs_plugin;
namespace shapes = vcs_plugin::methods;

namespace {

// Unlike the other status shapes it reads the echoed command: a history
// listing is never a status.
bool status_shape(const BackendCall& call) {
  return shapes::looks_like_darcs_status(call.text(), call.routes());
}

constexpr BlockDetector kLogAndDiffShapes[] = {on_text<shapes::looks_like_darcs_log>,
                                               on_text<shapes::looks_like_darcs_diff>};
constexpr BlockDetector kStatusShapes[] = {status_shape};
constexpr ContentCue kCues[] = {{7, kLogAndDiffShapes}, {17, kStatusShapes}};

// ---- AI-compact operations ----

template <class Parser>
std::string run_parser(const BackendCall& call) {
  // Inside this namespace `methods` means the darcs functions and hides the plugin's own namespace
  // of that name, which is why the latter is reached through the `shapes` alias.
  return methods::process_parser(Parser{}, call.text());
}

constexpr SubcommandParser kStatusRows[] = {{"whatsnew", run_parser<parser::DarcsWhatsnewParser>}};

// The "whatsnew" row stands here as well as in the status rows, so both operations name the same
// parser for it.
constexpr SubcommandParser kLogRows[] = {
    {"record", run_parser<parser::DarcsRecordParser>},
    {"amend", run_parser<parser::DarcsAmendParser>},
    {"obliterate", run_parser<parser::DarcsObliterateParser>},
    {"whatsnew", run_parser<parser::DarcsWhatsnewParser>},
};

}  // namespace

constinit const VcsBackend kBackend{
    .tool = VcsTool::Darcs,
    .client = "darcs",
    .routes = {.status = on_text_and_capabilities<methods::echoes_darcs_status>,
               .diff = on_text<shapes::looks_like_darcs_diff>,
               .log = on_text_and_capabilities<methods::echoes_darcs_log>},
    .content_cues = kCues,
    .status_operations = {.parsers = kStatusRows, .compactor = compact_text<methods::compact_darcs_status_for_ai>},
    .diff_operations = {.compactor = compact_text<methods::compact_darcs_diff_for_ai>},
    .log_operations = {.parsers = kLogRows,
                       .compactor = compact_text_with_capabilities<methods::compact_darcs_log_family_for_ai>},
    .other_operations = {.compactor = compact_text_with_capabilities<methods::compact_darcs_other_for_ai>},
};

}  // namespace quellarix::plugins::vcs_darcs_plugin
