// Reading git show and git blame. show: the commit header on one line, each
// file's diff header as one "DIFF://{path}" line, hunks as they are.
// blame: one line per source line, the commit, author and date written only
// where they change ("^" marks the same commit continuing). Stateless; safe
// on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/vcs_git_plugin/log_parser.hpp"

namespace quellarix::plugins::vcs_git_plugin::parser {

// Appends "{hash} @{author} {date} {message}" (empty parts left out) for an
// open commit and empties all four; nothing is appended without a hash.
void flush_git_show_commit(std::vector<VcsRecord>& records, std::string& hash, std::string& author,
                           std::string& date, std::vector<std::string>& message_lines,
                           const PrefixMap& prefixes);

class GitShowParser final : public vcs_plugin::kit::VcsParser {
 public:
  [[nodiscard]] std::optional<vcs_plugin::kit::VcsDocument> parse(std::string_view text) const override;
};

class GitBlameParser final : public vcs_plugin::kit::VcsParser {
 public:
  [[nodiscard]] std::optional<vcs_plugin::kit::VcsDocument> parse(std::string_view text) const override;
};

}  // namespace quellarix::plugins::vcs_git_plugin::parser
