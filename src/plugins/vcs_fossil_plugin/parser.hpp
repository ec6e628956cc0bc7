// The Fossil backend's parsers for the AI-compact mode: the generic log and
// status parsers (shared with the darcs backend, which also reads darcs hunk
// lines; Fossil's status parser does not) bound to the fossil commands whose
// output they read, and the diff parser. Records render in the abbreviated
// record style.
//
// Every parser is stateless: one value serves any number of calls on any
// thread.
#pragma once

#include <optional>
#include <string_view>

#include "plugins/vcs_darcs_plugin/generic_parsers.hpp"

namespace quellarix::plugins::vcs_fossil_plugin::parser {

using vcs_darcs_plugin::parser::CommandPrefixes;
using vcs_darcs_plugin::parser::parse_generic_log_for_tool;
using vcs_plugin::kit::VcsDocument;
using vcs_plugin::kit::VcsParser;
using vcs_plugin::kit::VcsRecord;

// The shared status parser without the darcs hunk step.
[[nodiscard]] std::optional<VcsDocument> parse_generic_status_for_tool(std::string_view text, CommandPrefixes prefixes);

// The generic status parser, dropping "fossil changes" lines.
class FossilChangesParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// The generic log parser, dropping "fossil timeline" lines.
class FossilTimelineParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// The generic log parser, dropping "fossil undo" lines.
class FossilUndoParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// The generic log parser, dropping "fossil stash" lines.
class FossilStashParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// The generic log parser, dropping "fossil merge" lines.
class FossilMergeParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// The generic log parser, dropping "fossil sync" lines.
class FossilSyncParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// fossil diff: "Index: {path}" as "DIFF://{path}", file and hunk headers,
// changed and context lines (as they stand), paths; the echoed command and
// separator rows outside a hunk make nothing. Kind Diff.
class FossilDiffParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

}  // namespace quellarix::plugins::vcs_fossil_plugin::parser
