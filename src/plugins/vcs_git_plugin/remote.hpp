// The git parsers for the commands that talk to other repositories or list
// refs: fetch, push, pull, remote, tag, branch and submodule. Transfer
// progress goes, ref updates and what went wrong or is new stay, a remote's
// fetch and push lines fold into one, long submodule commit lists are capped.
// Every parser is stateless; one value serves any number of calls and threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_git_plugin::parser {

using vcs_plugin::kit::VcsDocument;
using vcs_plugin::kit::VcsParser;

// git's object-transfer progress ("Counting objects:", "Total ",
// "remote: Compressing", ...): lines a reader never needs. Takes a trimmed
// line; exact case.
[[nodiscard]] bool is_git_transfer_noise(std::string_view line);

// The Line records of a fetch or push block: the first line starting with
// `header_prefix` ("From ", "To "), ref updates ("a..b  main -> origin/main"),
// and what went wrong or is new (error and fatal lines, rejected refs,
// "[new branch]" and "[new tag]"), each trimmed; command lines and progress
// go. Empty when nothing is kept.
[[nodiscard]] std::vector<vcs_plugin::kit::VcsRecord> parse_git_remote_transfer_records(
    std::string_view text, std::string_view header_prefix);

// The Line records of a pull block: every trimmed line but the echoed
// command, transfer progress and the "Updating a..b" range line.
[[nodiscard]] std::vector<vcs_plugin::kit::VcsRecord> parse_git_pull_records(std::string_view text);

// Every run of blanks (U+0020 only) as one blank; nothing trimmed.
[[nodiscard]] std::string collapse_multi_spaces(std::string_view text);

class GitFetchParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

class GitPushParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

class GitPullParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// "git remote -v": one line per remote and URL, its kinds joined
// ("origin /srv/a (fetch/push)"); any other line with single blanks.
class GitRemoteParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

class GitTagParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

class GitBranchParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// Submodule updates as "path @commit" and "name rest"; after a "Submodule"
// summary line, five commit lines, then "<TRUNCATED>" once.
class GitSubmoduleParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

}  // namespace quellarix::plugins::vcs_git_plugin::parser
