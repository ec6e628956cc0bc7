// Text rules the six code-hosting client backends (gh, az, glab, bitbucket,
// gerrit, repo) have in common: how they read lines, mark failure lines,
// shorten the services' web addresses and read a JSON field without parsing.
// The host names live here once; each backend applies its own rows in its
// own order. Everything here is a pure function, safe on any thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/plugin_config_loader/command_words.hpp"

namespace quellarix::plugins::vcs_gh_plugin::hosting {

// ---- The services' address prefixes -----------------------------------------

namespace hosts {
inline constexpr std::string_view kGithubWeb = "https://github.com/";
inline constexpr std::string_view kGitlabWeb = "https://gitlab.com/";
inline constexpr std::string_view kAzureDevOps = "https://dev.azure.com/";
inline constexpr std::string_view kBitbucketWeb = "https://bitbucket.org/";
inline constexpr std::string_view kGithubGist = "https://gist.github.com/";
inline constexpr std::string_view kGithubApiRepos = "https://api.github.com/repos/";
// The review server's web and ssh faces are deployment-specific; these are
// the placeholder hosts the review backend knows.
inline constexpr std::string_view kReviewWeb = "https://review.example.com/";
inline constexpr std::string_view kReviewSsh = "ssh://gerrit.example.com:29418/";
}  // namespace hosts

// One row of an address abbreviation: every occurrence of `prefix` (matched
// byte for byte) becomes `tag`.
struct UrlAbbreviation {
  std::string_view prefix;
  std::string_view tag;
};

// The rows applied one after another to the whole text.
[[nodiscard]] std::string abbreviate_urls(std::string_view text, std::span<const UrlAbbreviation> rows);

// ---- Lines ------------------------------------------------------------------

// The text cut at "\n" (a final "\n" starts no line), each piece trimmed of
// Unicode white space, carriage returns included; blank pieces stay as empty
// views. Views into `text`.
[[nodiscard]] std::vector<std::string_view> trimmed_lines(std::string_view text);
// The same without the empty pieces.
[[nodiscard]] std::vector<std::string_view> content_lines(std::string_view text);

[[nodiscard]] std::string join(std::span<const std::string> parts, std::string_view separator);

// Whether the line says "error", "fatal", "panic", "exception" or
// "uncaught" in any case: a line of a hosting tool's output that stays.
[[nodiscard]] bool line_has_preserved_keyword(std::string_view line);

// The line without its leading run of check marks (U+2713), trimmed again.
[[nodiscard]] std::string_view drop_check_marks(std::string_view line);

// A line of at least 10 bytes made only of bytes from `rule_bytes`.
[[nodiscard]] bool is_rule_line(std::string_view line, std::string_view rule_bytes);

// A table's header row: at least three words of two or more capitals A-Z, or,
// when `column_names` is set, at least three words that are column names
// (ASCII case ignored). Lines of fewer than three words never are.
[[nodiscard]] bool is_table_header(std::string_view line, bool column_names);

// The word when it reads as an unsigned decimal number not above `max`
// (digits, one optional leading "+").
[[nodiscard]] bool reads_as_unsigned(std::string_view word, uint64_t max);

// The key (trimmed, ASCII-lower-cased) and the value (trimmed) around the
// line's first ":"; nullopt without one.
[[nodiscard]] std::optional<std::pair<std::string, std::string_view>> split_key_value(std::string_view line);

// A reviewer list: the value cut at ",", each piece cut before its first "("
// and trimmed, joined with "," (empty pieces stay).
[[nodiscard]] std::string reviewer_list(std::string_view value);

// ---- Failure lines ----------------------------------------------------------

// The alert marking of the lines a pass keeps anyway: its lower-cased form
// holds "conflict", "error:", "failed" or "rejected". A line can be a failure
// line by the backend kit's rule without this mark; it is kept all the same.
[[nodiscard]] bool reports_failure(std::string_view line);
// The alert form of a line: "!" and the line without leading white space,
// unless it already starts with "!".
[[nodiscard]] std::string alert_line(std::string_view line);
// The alert form when the line reports a failure.
[[nodiscard]] std::optional<std::string> alert_if_failure(std::string_view line);
// What a compactor writes for a line it drops: the line's alert form when it
// is a failure line by the backend kit's rule; nullopt for any other line.
[[nodiscard]] std::optional<std::string> kept_failure(std::string_view line);

// Appends the kept_failure form of a line the caller drops, if it has one.
void keep_failure(std::vector<std::string>& out, std::string_view line);

// A compaction is only worth its loss when it says more than the command: a
// result whose lines are all blank or copies of the input's command lines
// (its lines starting with one of `command_prefixes`) gives `input` back.
[[nodiscard]] std::string result_or_input(std::string_view input, std::string result,
                                          std::initializer_list<std::string_view> command_prefixes);

// ---- Commands, JSON and diagnostics ------------------------------------------

// Records at debug level, on `module`'s logger ("plugins::vcs_gh_plugin::methods"),
// that `function` runs. The library installs no sink, so nobody reads it
// unless a host adds one.
void debug_span(const char* module, std::string_view function);

// The command words of the text's first non-blank line, trimmed.
[[nodiscard]] std::optional<core::plugin_config_loader::VcsCommandWords> echoed_command(
    std::string_view text, core::plugin_config_loader::RouteCapabilities capabilities);

// A field's value read by plain text search: the first occurrence of the key
// in double quotes, the colons right after it, white space; then a quoted
// value up to the next double quote (no escapes), or an unquoted one up to
// the first "," or "}" (trimmed, not empty). nullopt when missing.
[[nodiscard]] std::optional<std::string> extract_json_field(std::string_view text, std::string_view key);

}  // namespace quellarix::plugins::vcs_gh_plugin::hosting
