// The darcs backend's parsers for the AI-compact mode: the generic log and
// status parsers bound to the darcs commands whose output they read, and the
// diff parser. Records render in the verbose record style.
//
// Every parser is stateless: one value serves any number of calls on any
// thread.
#pragma once

#include <optional>
#include <string_view>

#include "plugins/vcs_darcs_plugin/generic_parsers.hpp"

namespace quellarix::plugins::vcs_darcs_plugin::parser {

// The generic log parser, dropping "darcs record" lines.
class DarcsRecordParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// The generic log parser, dropping "darcs amend" lines.
class DarcsAmendParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// The generic log parser, dropping "darcs obliterate" lines.
class DarcsObliterateParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// The generic status parser, dropping "darcs whatsnew" lines.
class DarcsWhatsnewParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// The generic status parser, dropping "darcs status" and "darcs whatsnew"
// lines.
class DarcsStatusParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// darcs diff: "Index: " headers as a file pair, hunk lines as their path,
// hunk headers, changed and context lines (as they stand), file headers and
// paths; the echoed command and separator rows outside a hunk make nothing.
// Kind Diff.
class DarcsDiffParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

}  // namespace quellarix::plugins::vcs_darcs_plugin::parser
