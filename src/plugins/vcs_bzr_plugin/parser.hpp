// The Bazaar backend's parsers for the AI-compact mode: one stateless parser
// per bzr command output (diff, pull, push, merge, branch, resolve), each
// reading the output into the record kit's records, which the backend writes
// in the kit's abbreviated style.
//
// Every parser here holds no state: one value serves any number of calls on
// any number of threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_bzr_plugin::parser {

using vcs_plugin::kit::VcsDocument;
using vcs_plugin::kit::VcsParser;
using vcs_plugin::kit::VcsRecord;
// bzr names its files as the kit's rule expects: no variant of its own.
using vcs_plugin::kit::looks_like_vcs_path;

// The count of a line such as "Pulled 3 revisions.": when `line` begins with
// `prefix` (exactly), the first word of what follows, read as an optional
// "+" and one or more ASCII digits that fit in 64 bits; nullopt otherwise.
[[nodiscard]] std::optional<uint64_t> parse_bzr_revision_count_line(std::string_view line,
                                                                    std::string_view prefix);
// The same for "Total 10 revisions".
[[nodiscard]] std::optional<uint64_t> parse_bzr_total_revisions_line(std::string_view line);

// In the parsers below a line is read trimmed (blank lines skipped) and a
// kept line has its inner white space collapsed to single blanks, unless
// the parser says otherwise.

// "bzr diff": the "=== modified file 'a.c'" headers as "DIFF://a.c", the
// unified headers and hunk lines kept, the separator rules and the echoed
// command dropped. Within the line counts of the latest hunk header every
// line is hunk content and keeps its marker and indentation, whatever it
// looks like. Document kind: diff.
class BzrDiffParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// "bzr pull": "pull {pulled}/{total} revs" (or "pull {} revs", "total {}
// revs") first, from the "Pulled N revisions" and "Total N revisions" lines.
class BzrPullParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// "bzr push": "push: no remote[ -> {target}]" or "push {target}" first,
// from the no-remote message and a "bzr push {target}" line; the hint that
// follows the message is dropped.
class BzrPushParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// "bzr merge": "merge {location}", the path lines as they stand, "applied"
// for the success line; no summary.
class BzrMergeParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// "bzr branch": "branch {source and target}" first, "{N} revs" in place of
// "Branched N revisions.".
class BzrBranchParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// "bzr resolve": each path listed under "Resolved conflicts in:" as
// "ST:resolved {path}"; the list ends at the first line that is no path.
// Document kind: status-like.
class BzrResolveParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

}  // namespace quellarix::plugins::vcs_bzr_plugin::parser
