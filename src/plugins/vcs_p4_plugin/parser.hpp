// The Perforce backend's record parsers and the small line readers they
// share: each parser turns one p4 command's output into records that the
// backend writes in the verbose record style.
//
// The parsers hold no state; any number of threads may use them at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_p4_plugin::parser {

using vcs_plugin::kit::VcsDocument;
using vcs_plugin::kit::VcsParser;
using vcs_plugin::kit::VcsRecord;

// ---- Line readers -------------------------------------------------------------

// The depot path that starts at the first "//" of `text`, up to the next
// white space; nullopt when there is none.
[[nodiscard]] std::optional<std::string_view> parse_p4_depot_spec(std::string_view text);

// (path, rest) of a "<path> - <rest>" line: the depot path before the first
// " - " (or anywhere in the line, or the bare text before the dash), and the
// trimmed text after it. nullopt without " - " or without a path.
[[nodiscard]] std::optional<std::pair<std::string_view, std::string_view>> parse_p4_action_path_line(
    std::string_view line);

// The number after the line's first word "change" (any case), trailing ":"
// and "." removed; nullopt when that word is missing, last, or not a number.
[[nodiscard]] std::optional<std::string_view> parse_p4_change_number(std::string_view line);

// "{count} {verb}" for a summary "<count> files <verb>[.]" (any case, the
// verb given in lower case); nullopt otherwise.
[[nodiscard]] std::optional<std::string> compact_p4_files_summary(std::string_view line,
                                                                  std::string_view verb);

// A leading "YYYY-MM-DD hh:mm:ss" (either separator in the date) of the
// value, the rest dropped; otherwise the value trimmed.
[[nodiscard]] std::string_view compact_info_timestamp(std::string_view value);

// A plain byte count of a size key ("... size", "...bytes") in units of
// 1024: "512", "2K", "11.8M"; nullopt for other keys or values.
[[nodiscard]] std::optional<std::string> compact_size_metadata_value(std::string_view key,
                                                                     std::string_view value);

// The first white-space-separated token of `text` and what follows it,
// leading white space removed; nullopt for a blank text.
[[nodiscard]] std::optional<std::pair<std::string_view, std::string_view>> split_first_token(
    std::string_view text);

// ---- Parsers --------------------------------------------------------------------

// p4 revert: "R <path>" per reverted file, "<n> reverted" summaries.
class P4RevertParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// p4 resolve: "<method>: <path>" per resolved file, "skip: <path>".
class P4ResolveParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// p4 unshelve: "commit <change>" when the change number changes, then the
// depot paths.
class P4UnshelveParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// p4 info: the client and server report folded into at most six lines.
class P4InfoParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// p4 where: "depot:", "client:" and "local:" lines per mapping.
class P4WhereParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// p4 dirs: the directories as they stand, the echoed command dropped.
class P4DirsParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// p4 labels: "Label <name> <date> [<time>] <description>" without quotes.
class P4LabelsParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

}  // namespace quellarix::plugins::vcs_p4_plugin::parser
