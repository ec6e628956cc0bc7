// The Mercurial output parsers: one stateless parser per hg command output,
// each turning the output into records that the hg record display writes
// one per line ("CH:", "CM:", "DIFF://{path}", "M src/a.rs", ...). An echoed
// command line and lines that carry nothing are dropped; a line no rule of a
// parser claims is kept as it stands, trimmed. A parser that keeps no line
// gives nullopt.
//
// Every parser is stateless: one instance serves any number of calls on any
// number of threads.
#pragma once

#include <optional>
#include <string_view>

#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_hg_plugin::parser {

using vcs_plugin::kit::VcsDocument;
using vcs_plugin::kit::VcsParser;

#define QX_HG_PARSER(Name)                                                             \
  class Name final : public VcsParser {                                                \
   public:                                                                             \
    [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override; \
  }

// hg log: changeset blocks, or the one-line form of a "--style" log with the
// shared author and date hoisted into one "OW:{} DT:{}" line.
QX_HG_PARSER(HgLogParser);
// Changeset blocks of hg heads, parents, incoming and outgoing.
QX_HG_PARSER(HgHeadsParser);
QX_HG_PARSER(HgParentsParser);
QX_HG_PARSER(HgIncomingParser);
QX_HG_PARSER(HgOutgoingParser);

// hg diff: one "DIFF://{path} ({revisions})" per file header, hunk headers
// and changed lines as they are.
QX_HG_PARSER(HgDiffParser);
// hg status: "{letter} {path}" per line.
QX_HG_PARSER(HgStatusParser);

// Working-copy actions: "CH:" for a new changeset, "merge {}", "update {}",
// "wd {}", "backout target: {}", "rollback {}", "copy {} -> {}",
// "move {} -> {}", "D {path}" for purged files.
QX_HG_PARSER(HgCommitParser);
QX_HG_PARSER(HgMergeParser);
QX_HG_PARSER(HgUpdateParser);
QX_HG_PARSER(HgBackoutParser);
QX_HG_PARSER(HgRollbackParser);
QX_HG_PARSER(HgCopyParser);
QX_HG_PARSER(HgMoveParser);
QX_HG_PARSER(HgPurgeParser);

// Transfers: "pull: {}" (and "no changes"), "push: {}" first, "dest: {}"
// and "branch: {}" for a clone; remotes as "{name}={url}".
QX_HG_PARSER(HgPullParser);
QX_HG_PARSER(HgPushParser);
QX_HG_PARSER(HgCloneParser);
QX_HG_PARSER(HgPathsParser);

// Listings and repository information: aligned columns closed up, "~" for
// an inactive branch, "*" for the active bookmark, key-value lines as
// "{key}={value}".
QX_HG_PARSER(HgBranchesParser);
QX_HG_PARSER(HgBookmarksParser);
QX_HG_PARSER(HgTagParser);
QX_HG_PARSER(HgPhaseParser);
QX_HG_PARSER(HgIdentifyParser);
QX_HG_PARSER(HgSummarizeParser);
QX_HG_PARSER(HgConfigParser);

// hg verify: only its failure lines (the backend kit's rule) and "verified
// {}" when the result line is there; archive, shelve and transplant results
// in short forms.
QX_HG_PARSER(HgVerifyParser);
QX_HG_PARSER(HgArchiveParser);
QX_HG_PARSER(HgShelveParser);
QX_HG_PARSER(HgTransplantParser);

#undef QX_HG_PARSER

}  // namespace quellarix::plugins::vcs_hg_plugin::parser
