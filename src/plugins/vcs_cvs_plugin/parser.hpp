// The CVS backend's output parsers: update, edit, commit and tag outputs as
// records, written in the record kit's abbreviated style. The parsers hold
// no state; one shared instance of each serves every call on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_cvs_plugin::parser {

using vcs_plugin::kit::VcsDocument;
using vcs_plugin::kit::VcsParser;
using vcs_plugin::kit::VcsRecord;

// File lines ("U src/a.c", "? new.txt", a bare path) as file statuses;
// directory progress dropped. Status-like.
class CvsUpdateParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// Files someone edits ("ST:edited(ann) src/a.c"); the echoed target alone
// as "ST:edit {target}". Status-like.
class CvsEditParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// "Checking in" files as "ST:{revision} {file}" ("checkin" without a
// revision line), the line after each as it stands. Log-like.
class CvsCommitParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// Tagged files under the echoed tag name: "ST:tag(REL_2) src/a.c". Log-like.
class CvsTagParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// The status letter and path of a line whose first word is one byte, one of
// `letters`, followed by a non-empty path.
[[nodiscard]] std::optional<std::pair<char, std::string_view>> parse_single_char_status_path(
    std::string_view line, std::string_view letters);

// The trimmed text between the first `opening` and the next `closing`, when
// it reads as a path.
[[nodiscard]] std::optional<std::string_view> parse_cvs_quoted_path(std::string_view line, char opening,
                                                                    char closing);

// The parser's records, one line each, trimmed; the text unchanged when the
// parser finds nothing.
[[nodiscard]] std::string process_parser(const VcsParser& parser, std::string_view text);

}  // namespace quellarix::plugins::vcs_cvs_plugin::parser
