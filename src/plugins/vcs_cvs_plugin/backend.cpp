/*
 * Describes the cvs backend as one constant table that ties detectors to routes and routes to the
 * code that shortens their output. The status and log operations pair some subcommands with a
 * parser of their own and also name a compactor; the diff, other and history operations name a
 * compactor alone.
 */
#include "plugins/vcs_cvs_plugin/backend.hpp"

#include "plugins/vcs_cvs_plugin/methods.hpp"
#include "plugins/vcs_cvs_plugin/parser.hpp"
#include "plugins/vcs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_cvs_plugin {

using namespace vcs_plugin;
namespace shapes = vcs_plugin::methods;

namespace {

constexpr BlockDetector kLogAndDiffShapes[] = {on_text<shapes::looks_like_cvs_log>,
                                               on_text<shapes::looks_like_cvs_diff>};
constexpr BlockDetector kStatusShapes[] = {on_text<shapes::looks_like_cvs_status>};
constexpr ContentCue kCues[] = {{4, kLogAndDiffShapes}, {14, kStatusShapes}};

// ---- AI-compact operations ----

template <class Parser>
std::string run_parser(const BackendCall& call) {
  // Being a template, this gives each parser type a plain function of the same signature, so the
  // rows below can name it in a constant table; the parser itself is built afresh on each call.
  return parser::process_parser(Parser{}, call.text());
}

constexpr SubcommandParser kStatusRows[] = {
    {"update", run_parser<parser::CvsUpdateParser>},
    {"edit", run_parser<parser::CvsEditParser>},
};

constexpr SubcommandParser kLogRows[] = {
    {"commit", run_parser<parser::CvsCommitParser>},
    {"tag", run_parser<parser::CvsTagParser>},
};

}  // namespace

// constinit makes the compiler reject any initializer that would need to run at startup, so other
// static initializers can read the table whatever their order. The designated fields must stay in
// the order VcsBackend declares them. The diff route judges the text alone, while status and log
// are also given the call's capabilities.
constinit const VcsBackend kBackend{
    .tool = VcsTool::Cvs,
    .client = "cvs",
    .routes = {.status = on_text_and_capabilities<methods::echoes_cvs_status>,
               .diff = on_text<shapes::looks_like_cvs_diff>,
               .log = on_text_and_capabilities<methods::echoes_cvs_log>},
    .history_subcommand = "history",
    .content_cues = kCues,
    .status_operations = {.parsers = kStatusRows,
                          .compactor = compact_text_with_capabilities<methods::compact_cvs_status_for_ai>},
    .diff_operations = {.compactor = compact_text<methods::compact_cvs_diff_for_ai>},
    .log_operations = {.parsers = kLogRows,
                       .compactor = compact_text_with_capabilities<methods::compact_cvs_log_family_for_ai>},
    .other_operations = {.compactor = compact_text_with_capabilities<methods::compact_cvs_other_for_ai>},
    .history_operations = {.compactor = compact_text<methods::compact_cvs_history_lines>},
};

}  // namespace quellarix::plugins::vcs_cvs_plugin
