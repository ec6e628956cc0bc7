// The built-in secret rules: what counts as a secret in any text the library
// writes, and the bracketed marker each kind of secret is replaced by. One
// table, so that a new kind of secret is one new row; the privacy plugin, the
// core's secret net, the audit record and the SQL plugin all read it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/regex/regex.hpp"

namespace quellarix::core::redaction {

// One kind of secret. Rules run in table order, each as a replace-all over
// the previous rule's output, so an earlier rule's marker is no secret for the
// later ones.
struct Rule {
  std::string_view legend;       // the rule's name in a legend line
  std::string_view marker;       // what a reader sees in place of the secret
  regex::Regex pattern;
  std::string_view replacement;  // a template: "${1}" keeps the first group
  // Literals (ASCII case ignored) of which every match holds at least one: a
  // text holding none of any rule's cues is skipped in one pass.
  std::vector<std::string_view> cues;
  // When not empty, literals of which every match holds at least one as
  // well: a text holding a cue but none of these is not searched by the rule.
  std::vector<std::string_view> also = {};
  // Set for a rule whose mask depends on what it matched: gives each match's
  // replacement, and the template is not used.
  std::string (*rewrite)(const regex::Captures&) = nullptr;
  // When set, a test every text holding a match passes, finer than the cues:
  // a text holding the cues that it turns away is not searched by the rule.
  bool (*may_hold)(std::string_view) = nullptr;
  // For a rule whose matches may hold a line feed: the most line feeds one
  // match holds (every such rule has a bound). A long text is searched in
  // pieces, each seen as far as that many lines past its end, where any
  // match that starts in it ends.
  size_t line_feeds = 0;
  // For a rule whose matches may hold a line feed: what a match needs before
  // the first line feed it runs over (one it holds between its first and its
  // last byte), as endings of which the line of that line feed ends in one,
  // white space aside, ASCII case ignored (a key's separator, ":" or "=").
  // Empty when any line may end so. No match of such a rule ends with a line
  // feed. A long text is searched for the matches that run over a line feed
  // only near the lines that end so.
  std::vector<std::string_view> line_endings = {};
  // Set when every match runs over a line feed (a value alone on a later
  // line): a long text is then searched for the rule only near the lines
  // that end in one of its line endings.
  bool always_over_lines = false;
  // When set, whether a match hides no credential, judged in the setting the
  // match gives (a connection string's other values, a URL's password apart
  // from its user); it takes the place of asking is_placeholder of each
  // stretch the mask would hide.
  bool (*hides_nothing)(const regex::Captures&) = nullptr;
  // For a rule that names line endings: when set, a test finer than them
  // that every match which runs over a line feed passes, of the line whose
  // line feed it runs over first (`line`, without its line feed) and of the
  // text after that line feed (`after`). A long text is searched for those
  // matches only near the lines that pass it.
  bool (*may_run_over)(std::string_view line, std::string_view after) = nullptr;
  // When not empty, a pattern every text that holds a match of the rule
  // holds a match of, far simpler than the rule's own: the one pass over
  // every rule's pattern that tells a text no rule changes (the redactor's)
  // looks for it in place of the rule's, which would cost that pass more
  // than all of the rule's searches do.
  std::string one_pass_pattern = {};
};

// What follows "-----BEGIN" or "-----END" on the lines that open and close a
// private key: PEM, and armoured PGP keys, whose lines say "PRIVATE KEY
// BLOCK". The first rule's matches run from a begin line, which its pattern
// finds; where they end, no pattern tells (mask_private_keys).
inline constexpr std::string_view kPrivateKeyLineTail = R"( (?:[A-Z0-9 ]* )?PRIVATE KEY(?: BLOCK)?-----)";

// The built-in rules in the order they run; built once per process.
[[nodiscard]] std::span<const Rule> builtin_rules();

// A program that runs the command after its own words ("stdbuf -oL mysql",
// "systemd-run -p Nice=10 --wait mysqldump", "timeout -s KILL 10 mysql"),
// and how those words read: the short options that take a value, glued
// ("-oL") or the word after ("-o L"), and the long ones that may take the
// word after ("--unit backup"), those space-separated; then the words of no
// option it takes (a duration, a root directory, a lock file), and whether
// variables it sets may stand among them ("env A=1"). Every other option
// stands alone, a long one's "=" holding its value ("--signal=KILL"), and
// "--" ends them.
struct CommandWrapper {
  std::string_view name;
  std::string_view value_letters;
  std::string_view value_words;
  size_t operands = 0;
  bool sets_variables = false;
};

// The wrappers the MySQL rules know, one maybe running the next ("sudo -E
// env A=1 ./mysql", "nice -n 10 ionice -c2 stdbuf -oL mysqldump").
[[nodiscard]] std::span<const CommandWrapper> command_wrappers();

// Whether a value a rule would hide is no credential: a variable or
// template slot ("$X", "${X}", "$(X)" and "$(db-password)" as Azure
// Pipelines name their variables, "%X%", "%s", "{name}", "{0}", "{}",
// "{{ .Values.db.password }}", "{password!r}", "{%d}", "{{ lookup('env',
// 'DB_PASSWORD') }}", "{settings?.Db?.Password}", "{pw ?? string.Empty}",
// "{$config['db']}", "{pw:?}", "{% if db_password is defined %}": an
// expression in braces, of names, paths, strings, calls, variables, "?."
// and "??" (blanks around it), a conversion, a format (a debug "?" last),
// a template's filters, keywords and statements, none of whose words
// mixes letters and digits, as "{Qx7real}" and "{hunter(2)}" do, the path
// a template reads a secret store at aside ("{{ with secret
// \"kv/data/shop2/db\" }}"); a template's actions one after another with
// nothing between; a CloudFormation dynamic reference, whose words name a
// parameter or a secret, its path, version and fields, whatever they hold
// ("{{resolve:ssm-secure:/shop2/prod/db-pw:3}}"); "<password>"), a value
// the program already hid ("***", "(protected)",
// Ansible's "VALUE_SPECIFIED_IN_NO_LOG_PARAMETER"), "null" (also as a
// printed object's field, "null," or "null)"), or a documentation example
// made of zeros and "x"s, alone or after a vendor's fixed prefix
// ("xxxx-xxxx", "sk_live_XXXXXXXXXXXX"). Quotes around the value are looked
// through.
[[nodiscard]] bool is_placeholder(std::string_view value);

// What one match of a built-in rule becomes: its mask (the rule's rewrite,
// or its template), or the match unchanged when every stretch the mask would
// hide is a placeholder (or the rule's own test, Rule::hides_nothing, says
// the match hides nothing); what the mask stands for is appended to `hidden`
// when given. Every road applies the rules through this.
[[nodiscard]] std::string mask_match(const Rule& rule, const regex::Captures& match,
                                     std::vector<std::string>* hidden = nullptr);

// A rule's replacement template for one match: "${N}" stands for group N
// (nothing when it took no part), every other byte for itself.
[[nodiscard]] std::string expand_template(std::string_view templ, const regex::Captures& match);

// The marker of a user pattern's match, and its legend name.
inline constexpr std::string_view kUserRuleMarker = "[UR]";
inline constexpr std::string_view kUserRuleLegend = "user-rule-redaction";
// The mask of plugins that hide secret values themselves (the shell-session
// plugin's secret environment values).
inline constexpr std::string_view kValueMask = "[REDACTED]";

// How many masks a text shows: markers of the rules, of user patterns and
// the value mask (not counting a marker that a legend line names, "[SEC]=").
// A rewrite with more masks than its input hid something.
[[nodiscard]] size_t count_masks(std::string_view text);

// The stretches of `original` that the masks in `masked` (what a rule wrote
// for it) stand for, appended to `hidden`: the text between the masks is
// what the rule kept of the original, in order. Empty stretches are left
// out.
void append_hidden(std::string_view original, std::string_view masked, std::vector<std::string>& hidden);

}  // namespace quellarix::core::redaction
