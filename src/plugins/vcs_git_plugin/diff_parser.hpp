// Reading git diff: each file's header as one "DIFF://{path}" line, at most
// 100 counted lines per file (the cut marked "<TRUNCATED>"), stat and
// summary lines compacted, and the lists of --name-only and --name-status
// as file lines. Stateless; safe on any thread.
#pragma once

#include <optional>
#include <string_view>

#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_git_plugin::parser {

class GitDiffParser final : public vcs_plugin::kit::VcsParser {
 public:
  [[nodiscard]] std::optional<vcs_plugin::kit::VcsDocument> parse(std::string_view text) const override;
};

}  // namespace quellarix::plugins::vcs_git_plugin::parser
