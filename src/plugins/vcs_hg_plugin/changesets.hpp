// Mercurial changeset blocks ("changeset:", "branch:", "user:", "date:",
// "summary:" ... lines) turned into one compact record line per changeset,
// and the field readers behind it. The log, heads, parents, incoming and
// outgoing parsers read their outputs with these. Pure functions; safe on
// any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_hg_plugin::parser {

using vcs_plugin::kit::VcsRecord;

// The records of an output made of changeset blocks: each block one Raw
// record "CH:{rev:node} BR:{} tag:{} OW:{author} DT:{date} CM:{summary} ..."
// (fields in input order); every other line a record of its own ("DIFF://"
// for a "diff -r" header, a shortened "---"/"+++" header, a path, or the
// line). Lines whose lower-cased form begins with one of `skip_prefixes`
// (lower-case texts: the echoed command) are dropped, as are the remote
// banners "comparing with " and "searching for changes".
[[nodiscard]] std::vector<VcsRecord> parse_hg_changeset_like_records(std::string_view text,
                                                                     std::span<const std::string_view> skip_prefixes);

// A line feed put before each "changeset:" glued to the end of a line when
// the word after it reads "{rev}:{node}"; every other byte copied.
[[nodiscard]] std::string enforce_hg_changeset_boundaries(std::string_view text);

// The rest of `line` after `prefix`, leading white space removed; nullopt
// when the line does not begin with the prefix.
[[nodiscard]] std::optional<std::string_view> strip_hg_field_prefix(std::string_view line, std::string_view prefix);

// A "user:" value as an owner token: "@" and the part before "@" of the
// address in angle brackets ("Alice <alice@x.org>" -> "@alice"), else "@"
// and the part before a bare "@", else the trimmed text itself.
[[nodiscard]] std::string extract_hg_author(std::string_view value);

// A "date:" value "Tue Jan 02 10:00:00 2024 +0000" as "2024-01-02 10:00:00"
// (weekday optional, zone ignored); nullopt for any other shape.
[[nodiscard]] std::optional<std::string> compact_hg_date_value(std::string_view value);

// Whole-word tests of hg's date words, case-sensitive.
[[nodiscard]] std::optional<uint32_t> hg_month_number(std::string_view word);  // "Jan" 1 .. "Dec" 12
[[nodiscard]] bool looks_like_hg_weekday(std::string_view word);               // "Mon" .. "Sun"
[[nodiscard]] bool looks_like_hg_time_token(std::string_view word);            // "HH:MM:SS"
[[nodiscard]] bool looks_like_hg_year(std::string_view word);                  // four digits

// Whether the text is a one-line-per-changeset log made with a style: an
// echoed "hg log" line holding "--style", and every other non-blank line an
// entry that begins with a digit and holds " (".
[[nodiscard]] bool is_hg_log_compact_oneline(std::string_view text);

}  // namespace quellarix::plugins::vcs_hg_plugin::parser
