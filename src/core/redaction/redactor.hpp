// Masks secrets in text: the built-in rules, then the user's own patterns
// with their allow-list. Used by the privacy plugin, by the core's secret net
// over every slice result, by the audit record and by the SQL plugin.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/redaction/private_keys.hpp"
#include "core/regex/regex.hpp"

namespace quellarix::core::redaction {

// The user files, looked up in the working directory.
inline constexpr std::string_view kUserPatternFile = ".quellarix-redact.toml";
inline constexpr std::string_view kAllowlistFile = ".quellarix-redact-allowlist";

// Immutable after construction; safe for concurrent use by multiple threads.
// Copyable (copies share the compiled patterns).
class Redactor {
 public:
  // The built-in rules alone: no user patterns, an empty allow-list.
  Redactor() = default;
  // The built-in rules plus the user files of the current working directory,
  // read now.
  [[nodiscard]] static Redactor from_working_directory();
  // The built-in rules plus the given user patterns and allow-list.
  Redactor(std::vector<regex::Regex> user_patterns, std::unordered_set<std::string> allowlist)
      : user_patterns_(std::move(user_patterns)), allowlist_(std::move(allowlist)) {}

  // The text with every secret replaced by its marker: the built-in rules in
  // order (a private-key block cut short loses its key material too), then
  // each user pattern, whose whole match is kept when it is an allow-list
  // entry. Never fails; a text without secrets comes back unchanged.
  [[nodiscard]] std::string redact(std::string_view text) const;
  // redact(text) when that differs from the text; nothing when no rule
  // changes it (most texts: then no copy is made).
  [[nodiscard]] std::optional<std::string> redact_changed(std::string_view text) const;
  // redact_changed(text), and the stretches of `text` the masks stand for
  // (what a reader must not see elsewhere either) appended to `hidden`; a
  // stretch that a later rule masked again is named as the earlier rule
  // found it.
  [[nodiscard]] std::optional<std::string> redact_changed(std::string_view text,
                                                          std::vector<std::string>& hidden) const;
  // redact(text), long texts searched in pieces through `run` (which may
  // run them on several threads at once): the same text.
  [[nodiscard]] std::string redact(std::string_view text, const regex::RunEach& run) const;
  // redact(text, run) for a long text, without the whole masked text: the
  // text is masked in stretches of about a megabyte, after line feeds no
  // match of any rule can run over, one after another, and `changed` is
  // given each stretch masking changes (its start, its end, what masking
  // makes of it), in order, and tells whether the masked stretch holds the
  // stretch's line feeds. Where one does not, a mask hid a line feed, and
  // the stretches may no longer stand apart. False, having given `changed`
  // none or only some of the stretches, where the text is not taken so: a
  // short text, user patterns (which may match anything anywhere), a private
  // key or a Secret object (whose parts may lie any distance apart), or a
  // stretch `changed` turned down.
  [[nodiscard]] bool redact_in_stretches(std::string_view text, const regex::RunEach& run,
                                         const std::function<bool(size_t, size_t, std::string_view)>& changed) const;
  // False only when no rule can match anywhere in the text: one pass over
  // the rules' cue literals. Always true while user patterns are loaded.
  [[nodiscard]] bool may_hold_secret(std::string_view text) const;

  [[nodiscard]] size_t user_rule_count() const { return user_patterns_.size(); }

  // One regular expression per entry line; entries that do not compile are
  // dropped. A missing, unreadable or non-UTF-8 file gives no patterns.
  [[nodiscard]] static std::vector<regex::Regex> load_patterns(const std::filesystem::path& path);
  // One exact text per entry line. A missing, unreadable or non-UTF-8 file
  // gives an empty set.
  [[nodiscard]] static std::unordered_set<std::string> load_allowlist(const std::filesystem::path& path);

 private:
  // True when the one-pass tests clear the text: no user pattern, and no
  // rule whose cues it holds can match.
  [[nodiscard]] bool cleared(std::string_view text) const;
  // redact(text) for a text the one-pass tests could not clear; with
  // `hidden`, what the masks stand for is appended to it.
  [[nodiscard]] std::string redact_gated(std::string_view text, std::vector<std::string>* hidden = nullptr) const;
  // redact(text, run) for a long text that holds no Secret object, `cuts` its
  // pieces (line_pieces): nothing when no rule changes it.
  [[nodiscard]] std::optional<std::string> redact_in_pieces(std::string_view text, const std::vector<size_t>& cuts,
                                                            const regex::RunEach& run) const;
  // What a user pattern's match becomes: kept when the allow-list holds it.
  [[nodiscard]] std::string user_rule_replacement(const regex::Captures& match) const;

  std::vector<regex::Regex> user_patterns_;
  std::unordered_set<std::string> allowlist_;
};

// How many bytes a piece of a text holds at least when the text is masked
// in pieces: pieces that hold no cue of a rule are not searched for it.
inline constexpr size_t kMaskPieceBytes = size_t{1} << 13;

// The text with every secret that runs over a line feed masked, or nothing
// when it holds none: its private keys (as mask_private_keys masks them),
// the values of its Secret objects (mask_secret_objects), then, rule after
// rule, each match of a built-in rule that holds a line feed between its
// first and last byte (a .netrc entry over three lines, a name and its value
// on the next line). Whoever cuts a text into lines or slices masks these
// first: a secret cut apart is one no rule recognises. The matches that stay
// on one line are left to the rules' own passes over the cut text. Each
// step masks what the steps before it left.
[[nodiscard]] std::optional<std::string> mask_secrets_across_lines(std::string_view text);
// The same, the text searched in pieces of about `piece_bytes` bytes through
// `run` (which may run them on several threads at once; one after another
// on the calling thread when empty), each seen as far as any match that
// starts in it can reach: the same text.
[[nodiscard]] std::optional<std::string> mask_secrets_across_lines(std::string_view text, const regex::RunEach& run,
                                                                   size_t piece_bytes = kMaskPieceBytes);

// A process-wide redactor with the built-in rules only (user files never
// apply), built once on first use.
[[nodiscard]] const Redactor& builtin_redactor();

// Builds the one set of every built-in rule's pattern that the rules' one
// pass searches (a text none of them occurs in is left as it is), where it
// is not built yet; otherwise it is built where a text first needs it. It
// is kept for the process, its compiled program in one block of some
// hundreds of kilobytes.
void build_rule_set();

}  // namespace quellarix::core::redaction
