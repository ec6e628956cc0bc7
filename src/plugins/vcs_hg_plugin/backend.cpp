/*
 * Describes the Mercurial client to the version-control plugin as one constant table, `kBackend`.
 * Its routes hold block detectors that judge whether an output is status, diff or log text. Its
 * operation sets pair rows keyed by subcommand with a compactor for the whole family. Rows and
 * compactors are plain functions over the call's text, and nothing here keeps state between calls.
 */
#include "plugins/vcs_hg_plugin/backend.hpp"

#include "plugins/vcs_hg_plugin/compactors.hpp"
#include "plugins/vcs_hg_plugin/methods.hpp"
#include "plugins/vcs_hg_plugin/parsers.hpp"
#include "plugins/vcs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_hg_plugin {

using namespace vcs_plugin;
namespace shapes = vcs_plugin::methods;

namespace {

// Transfers and commits report changesets as a log does.
bool log_block(const BackendCall& call) {
  const std::string_view text = call.text();
  const auto caps = call.capabilities();
  // The command words come first because `commit` or `branches` output may show none of the
  // changeset cues. The heads and parents cue, a text beginning with "changeset:", already
  // satisfies the log test, so those two detectors add only their echoed command words.
  return call.command_is_one_of("hg", {"clone", "pull", "push", "commit", "branches"}) ||
         methods::echoes_or_looks_like_hg_log(text, caps) ||
         methods::echoes_or_looks_like_hg_heads(text, caps) ||
         methods::echoes_or_looks_like_hg_outgoing(text, caps) ||
         methods::echoes_or_looks_like_hg_incoming(text, caps) ||
         methods::echoes_or_looks_like_hg_parents(text, caps);
}

// ---- AI-compact operations ----

template <class Parser>
std::string parsed(const BackendCall& call) {
  // The parsers are stateless, so a temporary per call is enough. When the parser finds nothing,
  // the result is a copy of the text.
  return methods::process_parser(Parser{}, call.text());
}

// `shelve` runs the plain parser here, while the log table's row can also summarise a "--list"
// output.
constexpr SubcommandParser kStatusRows[] = {
    {"clone", parsed<parser::HgCloneParser>},       {"update", parsed<parser::HgUpdateParser>},
    {"merge", parsed<parser::HgMergeParser>},       {"rollback", parsed<parser::HgRollbackParser>},
    {"backout", parsed<parser::HgBackoutParser>},   {"shelve", parsed<parser::HgShelveParser>},
    {"phase", parsed<parser::HgPhaseParser>},       {"bookmarks", parsed<parser::HgBookmarksParser>},
    {"tag", parsed<parser::HgTagParser>},
};

// `pull`, `push`, `commit`, `clone` and `branches` need rows because the family compactor has no
// detector for them. A pull that prints "searching for changes", for example, would be taken there
// for outgoing output.
constexpr SubcommandParser kLogRows[] = {
    {"clone", parsed<parser::HgCloneParser>},
    {"pull", parsed<parser::HgPullParser>},
    {"push", parsed<parser::HgPushParser>},
    {"commit", parsed<parser::HgCommitParser>},
    {"merge", parsed<parser::HgMergeParser>},
    {"rollback", parsed<parser::HgRollbackParser>},
    {"backout", parsed<parser::HgBackoutParser>},
    {"shelve", compact_text<methods::compact_hg_shelve_enhanced>},
    {"graft", compact_text<methods::compact_hg_graft_enhanced>},
    {"histedit", compact_text<methods::compact_hg_histedit_enhanced>},
    {"phase", parsed<parser::HgPhaseParser>},
    {"bookmarks", parsed<parser::HgBookmarksParser>},
    {"tag", parsed<parser::HgTagParser>},
    {"branches", parsed<parser::HgBranchesParser>},
};

// These are the same ten words that `echoes_hg_other` accepts, so a new command belongs in both
// places.
constexpr SubcommandParser kOtherRows[] = {
    {"copy", parsed<parser::HgCopyParser>},         {"move", parsed<parser::HgMoveParser>},
    {"purge", parsed<parser::HgPurgeParser>},       {"archive", parsed<parser::HgArchiveParser>},
    {"verify", parsed<parser::HgVerifyParser>},     {"identify", parsed<parser::HgIdentifyParser>},
    {"paths", parsed<parser::HgPathsParser>},       {"config", parsed<parser::HgConfigParser>},
    {"summarize", parsed<parser::HgSummarizeParser>}, {"transplant", parsed<parser::HgTransplantParser>},
};

constexpr BlockDetector kLogAndDiffShapes[] = {on_text<shapes::looks_like_hg_log>,
                                               on_text<shapes::looks_like_hg_diff>};
constexpr BlockDetector kStatusShapes[] = {on_text<shapes::looks_like_hg_status>};
constexpr ContentCue kCues[] = {{2, kLogAndDiffShapes}, {12, kStatusShapes}};

}  // namespace

// `constinit` guarantees initialisation before any dynamic initialiser runs, so everything named
// here must stay a constant expression. Designated initialisers must also follow the member order
// of `VcsBackend`.
constinit const VcsBackend kBackend{
    .tool = VcsTool::Hg,
    .client = "hg",
    .routes = {.status = on_text_and_capabilities<methods::echoes_or_looks_like_hg_status>,
               .diff = on_text<shapes::looks_like_hg_diff>,
               .log = log_block},
    .content_cues = kCues,
    .status_operations = {.parsers = kStatusRows, .compactor = compact_text<methods::compact_hg_status_for_ai>},
    .diff_operations = {.compactor = compact_text<methods::compact_hg_diff_for_ai>},
    // Transfers and histories mention byte sizes the route's chain shortens
    // only after its other passes: shorten them first.
    .log_operations = {.parsers = kLogRows,
                       .compactor = compact_text_with_capabilities<methods::compact_hg_log_family_for_ai>,
                       .chain = FinishingChain::SizesFirst},
    .other_operations = {.parsers = kOtherRows,
                         .compactor = compact_text_with_capabilities<methods::compact_hg_other_for_ai>},
};

}  // namespace quellarix::plugins::vcs_hg_plugin
