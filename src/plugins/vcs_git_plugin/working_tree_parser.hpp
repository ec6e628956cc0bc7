// Reading the output of the git commands that change the working tree or
// the index: rm, restore, switch, checkout, reset, clean and stash. Each
// parser leaves out the echoed command line (process_parser prints it) and
// turns what git reports into short records ("D src/a.rs", "BR:*topic",
// "? build/"). Stateless; safe on any thread.
#pragma once

#include <optional>
#include <string_view>

#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_git_plugin::parser {

// git's advice lines: "hint: ..." and `(use "git ...`. Takes a trimmed line.
[[nodiscard]] bool is_git_hint_line(std::string_view line);

// "rm 'x'", "remove 'x'" and "deleted: x" as one "D x" per path.
class GitRmParser final : public vcs_plugin::kit::VcsParser {
 public:
  [[nodiscard]] std::optional<vcs_plugin::kit::VcsDocument> parse(std::string_view text) const override;
};

// "Restored: x", "Discarded: x"; other lines as details.
class GitRestoreParser final : public vcs_plugin::kit::VcsParser {
 public:
  [[nodiscard]] std::optional<vcs_plugin::kit::VcsDocument> parse(std::string_view text) const override;
};

// "BR:main", "BR:*{new branch}", "BR:prev@{hash}"; other lines as they are.
class GitSwitchParser final : public vcs_plugin::kit::VcsParser {
 public:
  [[nodiscard]] std::optional<vcs_plugin::kit::VcsDocument> parse(std::string_view text) const override;
};

// As GitSwitchParser, with hint lines left out.
class GitCheckoutParser final : public vcs_plugin::kit::VcsParser {
 public:
  [[nodiscard]] std::optional<vcs_plugin::kit::VcsDocument> parse(std::string_view text) const override;
};

// "CH:{hash}" and the short-form file lines; other lines as details.
class GitResetParser final : public vcs_plugin::kit::VcsParser {
 public:
  [[nodiscard]] std::optional<vcs_plugin::kit::VcsDocument> parse(std::string_view text) const override;
};

// "D x" for what was removed, "? x" for what would be.
class GitCleanParser final : public vcs_plugin::kit::VcsParser {
 public:
  [[nodiscard]] std::optional<vcs_plugin::kit::VcsDocument> parse(std::string_view text) const override;
};

// The saved-state, stat and summary lines, then the status that stash pop
// and apply print, read as git status.
class GitStashParser final : public vcs_plugin::kit::VcsParser {
 public:
  [[nodiscard]] std::optional<vcs_plugin::kit::VcsDocument> parse(std::string_view text) const override;
};

}  // namespace quellarix::plugins::vcs_git_plugin::parser
