// The git parsers for the commands that merge or rewrite history: merge,
// rebase, cherry-pick, revert and bisect. Errors and conflicts become short
// marked lines ("!CONFLICT:src/main.rs"), progress and advice go. Every
// parser is stateless; one value serves any number of calls and threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_git_plugin::parser {

using vcs_plugin::kit::VcsDocument;
using vcs_plugin::kit::VcsParser;

// "fatal: x" -> "!fatal:x", "error: x" -> "!error:x", a "CONFLICT" line ->
// "!CONFLICT:" and the path after its last " in " (else all after the word),
// trimmed. Any other line comes back unchanged.
[[nodiscard]] std::string normalize_error_line(std::string_view line);

// "Bisecting: 12 revisions left to test after this (roughly 4 steps)" ->
// "Bisecting: 12 left (~4)"; nullopt when the line holds no count of
// revisions or of steps.
[[nodiscard]] std::optional<std::string> compact_bisecting_line(std::string_view line);

class GitMergeParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// Also reads what is left of an interactive rebase's instruction list.
class GitRebaseParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// Keeps only what it recognises: errors, conflicts, the first "From "/"To "
// header, ref updates, the "[branch hash] subject" summary and the outcome
// sentences; of the rest, only the failure lines (the backend kit's rule),
// marked with "!".
class GitCherryPickParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// The first "Reverted commit" line carries the parent the block names
// ("with parent X") and the original commit date when one was given.
class GitRevertParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

class GitBisectParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

}  // namespace quellarix::plugins::vcs_git_plugin::parser
