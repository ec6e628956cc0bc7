/*
 * Describes the Fossil backend as one constant table that ties recognition to compaction. The
 * status and log routes depend on the echoed command and the run's capabilities, while the diff
 * route looks at the shape of the text. Parser rows are keyed by subcommand, and each operation
 * group also names a compactor. The adapter templates turn functions of differing signatures into
 * entries of one kind, so the table is wiring and the logic stays in the functions it names.
 */
#include "plugins/vcs_fossil_plugin/backend.hpp"

#include "plugins/vcs_fossil_plugin/methods.hpp"
#include "plugins/vcs_fossil_plugin/parser.hpp"
#include "plugins/vcs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_fossil_plugin {

using namespace vcs_plugin;
namespace shapes = vcs_plugin::methods;

namespace {

constexpr BlockDetector kLogAndDiffShapes[] = {on_text<shapes::looks_like_fossil_log>,
                                               on_text<shapes::looks_like_fossil_diff>};
constexpr BlockDetector kStatusShapes[] = {on_text<shapes::looks_like_fossil_status>};
constexpr ContentCue kCues[] = {{6, kLogAndDiffShapes}, {16, kStatusShapes}};

// ---- AI-compact operations ----

template <class Parser>
std::string run_parser(const BackendCall& call) {
  // A fresh parser per call is enough because the parser types are stateless. One instantiation
  // per type gives each row below a plain function to name.
  return methods::process_parser(Parser{}, call.text());
}

constexpr SubcommandParser kStatusRows[] = {{"changes", run_parser<parser::FossilChangesParser>}};

constexpr SubcommandParser kLogRows[] = {
    {"timeline", run_parser<parser::FossilTimelineParser>}, {"undo", run_parser<parser::FossilUndoParser>},
    {"stash", run_parser<parser::FossilStashParser>},       {"merge", run_parser<parser::FossilMergeParser>},
    {"sync", run_parser<parser::FossilSyncParser>},
};

}  // namespace

// constinit makes the compiler reject any initializer that would need to run at start-up, so other
// static tables can refer to this one whatever the initialization order. The declaration in
// backend.hpp gives the const object external linkage; without it the name would be local to this
// translation unit.
constinit const VcsBackend kBackend{
    .tool = VcsTool::Fossil,
    .client = "fossil",
    .routes = {.status = on_text_and_capabilities<methods::echoes_fossil_status>,
               .diff = on_text<shapes::looks_like_fossil_diff>,
               .log = on_text_and_capabilities<methods::echoes_fossil_log>},
    .content_cues = kCues,
    .status_operations = {.parsers = kStatusRows,
                          .compactor = compact_text_with_capabilities<methods::compact_fossil_status_for_ai>},
    .diff_operations = {.compactor = compact_text<methods::compact_fossil_diff_for_ai>},
    .log_operations = {.parsers = kLogRows,
                       .compactor = compact_text_with_capabilities<methods::compact_fossil_log_family_for_ai>},
    .other_operations = {.compactor = compact_text_with_capabilities<methods::compact_fossil_other_for_ai>},
};

}  // namespace quellarix::plugins::vcs_fossil_plugin
