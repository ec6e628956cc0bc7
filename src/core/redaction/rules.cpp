#include "core/redaction/rules.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include <openssl/evp.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/redaction/log_prefix.hpp"
#include "core/text/number.hpp"
#include "core/text/text.hpp"

namespace quellarix::core::redaction {
namespace {

// A byte of an assigned value: anything but white space, a comma, a quote,
// a closing bracket or a backslash; a backslash with the byte it escapes
// counts as one, but an escaped quote ends the value, as it closes a string
// held inside a JSON string, and so does an escaped line end or tab, as
// white space does.
constexpr std::string_view kValueByte = R"((?:[^\s,"'}\]\\]|\\[^\s"'nrt]))";
// The same in a URL's query or fragment, where "&" separates the values and
// "#" opens the fragment: either ends the value.
constexpr std::string_view kQueryValueByte = R"((?:[^\s,"'}\]\\&#]|\\[^\s"'nrt&#]))";
// The key names that mark an assignment or a flag as a secret.
constexpr std::string_view kSecretWords =
    R"((?:api[_-]?key|token|secret|passwd|password|client[_-]?secret|private[_-]?key))";
// The same words as the second word of a camel-case name ("clientSecret",
// "dbPassword"), where they start with a capital letter.
constexpr std::string_view kCapitalSecretWords =
    R"((?-i:Api[_-]?[Kk]ey|Token|Secret|Passwd|Password|Client[_-]?Secret|Private[_-]?Key))";

// The words that qualify a secret word glued to it in small letters
// ("authtoken", "dbpassword", "clientsecret"), where the secret word ends
// the name; other words glued to one make a name of their own
// ("jsonwebtoken", "libsecret").
constexpr std::string_view kGluedQualifiers =
    R"((?:access|admin|api|app|auth|bot|client|csrf|db|id|master|my|oauth|refresh|root|session|shared|user|)"
    R"(webhook|xsrf))";

// The value of an assignment: a letter, digit, "_" or "-", then any value
// bytes (`byte`); or a "/" or "+" (as a third of base64 secrets start) and
// at least one value byte more.
std::string assigned_value(std::string_view value_byte = kValueByte) {
  const std::string byte(value_byte);
  return "([A-Za-z0-9_-]" + byte + "*|[/+]" + byte + "+)";
}

// The words of a name before a secret word, the last of them ending in "_",
// "-" or "."; and before the capitalised secret word of a camel-case name.
constexpr std::string_view kWordsBefore = R"([A-Za-z0-9_][A-Za-z0-9_.-]*[_.-])";
constexpr std::string_view kCamelCaseStart = R"([A-Za-z0-9_][A-Za-z0-9_.-]*(?-i:[a-z0-9]))";
// What may follow a secret word in its name: a plural "s", digits, "_" or
// "-" and more letters, or a capitalised word.
constexpr std::string_view kNameEnd = R"(s?[0-9]*(?:[_-][A-Za-z0-9]+|(?-i:[A-Z])[A-Za-z0-9]*)*)";

// A key name that holds a secret word as a word of its own: the name starts
// with it (what stands before it, no letter, digit or "_", or the escaped
// line end of a text held in a string, is kept with the name), or a "_",
// "-" or "." stands before it, or it is the capitalised word of a camel-case
// name, or the end of a name in capitals ("PGPASSWORD", "-DAPI_KEY"), or the
// end of a name that a qualifier glued to it starts ("authtoken"). After it
// the name may go on (kNameEnd), but not with small letters
// ("secretstorage") and not with a "." ("token.ttl",
// "client_secret_test.go": a field of the key or a file name). So
// "libsecret" or "jsonwebtoken" are no keys. `boundary` is what may stand
// right before a name that a secret word starts; a pattern that places the
// name's start itself passes "".
std::string secret_key_name(std::string_view boundary = R"((?:^|[^A-Za-z0-9_]|\\[nrt]))") {
  const std::string words(kSecretWords);
  const std::string name_start = "(?:" + std::string(boundary) + "|" + std::string(kWordsBefore) + ")";
  return "(?:(?:" + name_start + words + "|" + std::string(kCamelCaseStart) + std::string(kCapitalSecretWords) +
         R"(|(?-i:[A-Z][A-Z0-9]*(?:API_?KEY|TOKEN|SECRET|PASSWD|PASSWORD|PRIVATE_?KEY)))" + ")" +
         std::string(kNameEnd) + "|" + name_start + std::string(kGluedQualifiers) + words + "s?)";
}

// The key name of a URL's query or fragment, right after `opening`: the
// secret word as a word of its own or the capitalised word of a camel-case
// name ("access_token", "apiKey"), read as secret_key_name reads them. A
// name in capitals or glued to a qualifier, rare there, is left to the
// assignment read elsewhere, whose value runs past "&": more is masked,
// never less. Each form more makes every match of the rule dearer to read.
std::string query_key_name(std::string_view opening) {
  const std::string open(opening);
  return open + "(?:(?:" + std::string(kWordsBefore) + ")?" + std::string(kSecretWords) + "|" +
         std::string(kCamelCaseStart) + std::string(kCapitalSecretWords) + ")" + std::string(kNameEnd);
}

// The white space between the parts of a secret (its name, a ":" or "=",
// its value) may run onto a later line, past a blank one, but no further: a
// match then holds a bounded number of line feeds (Rule::line_feeds), and a
// long text can be searched in pieces.
constexpr size_t kGapLineFeeds = 2;
// One byte of white space other than a line feed.
constexpr std::string_view kBlank = R"([^\S\n])";

// White space holding at most kGapLineFeeds line feeds, as `\s*` (or `\s+`
// when `at_least_one`) reads it up to there, `blank` standing for one unit
// of it that is no line feed. Each part is greedy: the longest run is tried
// first, as `\s*` tries it.
std::string gap(bool at_least_one = false, std::string_view blank = kBlank) {
  const std::string b(blank);
  const std::string feeds = "(?:\\n" + b + "*)";
  const std::string most = std::to_string(kGapLineFeeds);
  if (!at_least_one) return b + "*" + feeds + "{0," + most + "}";
  return "(?:" + b + "+" + feeds + "{0," + most + "}|" + feeds + "{1," + most + "})";
}

// What stands between a key name and its value on the same line: an
// optional closing quote (escaped when the pair sits in a JSON string, once
// per level it is held in), ":" or "=" with blanks around, an optional
// opening quote.
std::string assignment() {
  const std::string b(kBlank);
  return R"((?:\\*["']?))" + b + "*[:=]" + b + R"(*(?:\\*["'])?)";
}

// A value that stands alone on its line, up to the line end (patterns
// using it read (?m)): a value as assigned_value reads it, with a closing
// quote and blanks after it, or one that does not end in ":", with blanks
// after it: a line that does ("db_password:") is a key of a nested map, and
// the line after it may hold that key's value. Its groups, numbered for a
// pattern that has one group before it: 2 and 3 the quoted value and what
// closes it, or 4 and 5 the bare value and the blanks.
std::string value_alone_on_its_line() {
  const std::string byte(kValueByte), b(kBlank);
  const std::string last = R"((?:[^\s,"'}\]\\:]|\\[^\s"'nrt]))";
  return "(?:" + assigned_value() + R"((\\*["'])" + b + "*)|([A-Za-z0-9_-](?:" + byte + "*" + last + ")?|[/+]" +
         byte + "*" + last + ")(" + b + "*))$";
}

// A key with its value on a later line, past a blank one at most
// ("password:" and "  hunter2" on the next line, as YAML continues a plain
// value), `key_name` a pattern of the key without groups. The key's line
// holds the key alone, as a map writes it: indentation, a list item's dash
// and quotes around the key may stand with it, and after the ":" or "="
// only blanks. A line that holds more ("if token:", "class TokenStore:", a
// diff's hunk heading that ends in a key) is a line of a program or of a
// tool, and what follows it is no value. The value stands alone on its line
// (value_alone_on_its_line), quoted or not. Group 1 the key's line and what
// leads to the value, then the groups of value_alone_on_its_line.
std::string assignment_on_a_later_line(std::string_view key_name) {
  const std::string b(kBlank);
  return "(?im)(^" + b + "*(?:-" + b + R"(+)?(?:\\*["'])?)" + std::string(key_name) + R"((?:\\*["']?))" + b +
         "*[:=]" + b + "*(?:\\n" + b + "*){1," + std::to_string(kGapLineFeeds) + R"(}(?:\\*["'])?))" +
         value_alone_on_its_line();
}

// Whether a match of assignment_on_a_later_line may run over the line feed
// after `line` (`after` the text after that line feed), read as the pattern
// reads the two: the line holds the key alone (blanks and a list item's
// dash, then no white space up to the ":" or "=", then blanks), and the
// next line, or past a blank one the line after it, the value alone (no
// white space between its first and last byte, and no bare ":" last, which
// makes it a nested map's key). A schema or a map of maps ends nearly every
// line in a key, and a line of a program or of a log holds more than one
// word: this turns most of them away before the pattern reads them. Lines
// are judged on ASCII alone: another byte may be white space to the pattern
// (Unicode's), and such a line passes.
bool may_run_to_a_later_value(std::string_view line, std::string_view after) {
  const auto blank = [](char c) { return c != '\n' && text::is_ascii_space_byte(c); };
  const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  const auto past_blanks = [&](std::string_view s, size_t at) {
    while (at < s.size() && blank(s[at])) ++at;
    return at;
  };
  // Where the run of bytes from `at` that holds no ASCII white space ends;
  // npos when it holds another byte.
  const auto run_end = [&](std::string_view s, size_t at) {
    for (; at < s.size() && !blank(s[at]); ++at) {
      if (!ascii(s[at])) return std::string_view::npos;
    }
    return at;
  };
  // The key's line: after its blanks and a list item's dash, a run that
  // ends in ":" or "=", or a run and the separator apart, then blanks.
  size_t at = past_blanks(line, 0);
  if (at + 1 < line.size() && line[at] == '-' && blank(line[at + 1])) at = past_blanks(line, at + 1);
  const size_t key = at;
  if (const size_t end = run_end(line, key); end != std::string_view::npos) {
    at = past_blanks(line, end);
    if (at == line.size()) {
      if (end - key < 2 || (line[end - 1] != ':' && line[end - 1] != '=')) return false;
    } else if (!ascii(line[at])) {
      // White space of another kind may stand there.
    } else if (end == key || (line[at] != ':' && line[at] != '=')) {
      return false;
    } else if (const size_t rest = past_blanks(line, at + 1); rest < line.size() && ascii(line[rest])) {
      return false;
    }
  }
  // The value's line: the next, or past a blank one the line after it; a
  // run, then blanks, and no bare ":" last.
  for (int lines = 0; lines < 2; ++lines) {
    const size_t line_end = std::min(after.find('\n'), after.size());
    const std::string_view next = after.substr(0, line_end);
    const size_t value = past_blanks(next, 0);
    if (value == next.size()) {
      if (line_end == after.size()) return false;
      after.remove_prefix(line_end + 1);
      continue;
    }
    const size_t end = run_end(next, value);
    if (end == std::string_view::npos) return true;
    if (const size_t rest = past_blanks(next, end); rest < next.size()) return !ascii(next[rest]);
    return next[end - 1] != ':' || (end - value >= 2 && next[end - 2] == '\\');
  }
  return false;
}

// Whether a match of the assignment rule (a key's name and its value on one
// line) may run over the line feed after `line` (`after` the text after
// that line feed). The only line feed such a match holds is the byte its
// key's name stands after, with a quote, "/" or "$" before it; the name
// then opens with a secret word or a word glued before one, whose first
// byte is a letter, or a byte of a character that case folding takes for
// one (the long s for "s"). The lines of a request log end in a quote, and
// the next opens with an address or a date: no name.
bool may_run_to_a_key_name(std::string_view /*line*/, std::string_view after) {
  return !after.empty() && (text::is_ascii_letter(after.front()) || static_cast<unsigned char>(after.front()) >= 0x80);
}

// Whether some line of `text` may begin a match of assignment_on_a_later_line:
// a line a line feed ends that ends in ":" or "=" (blanks aside, or in a
// byte of another character, which may be white space to the pattern), and
// that may_run_to_a_later_value passes. One look at each line's end; the
// few lines that end so are read further.
bool may_hold_a_later_value(std::string_view text) {
  for (size_t start = 0; start < text.size();) {
    const void* lf = std::memchr(text.data() + start, '\n', text.size() - start);
    if (lf == nullptr) return false;
    const auto at = static_cast<size_t>(static_cast<const char*>(lf) - text.data());
    size_t end = at;
    while (end > start && text::is_ascii_space_byte(text[end - 1])) --end;
    if (end > start) {
      const auto last = static_cast<unsigned char>(text[end - 1]);
      if ((last == ':' || last == '=' || last >= 0x80) &&
          may_run_to_a_later_value(text.substr(start, at - start), text.substr(at + 1))) {
        return true;
      }
    }
    start = at + 1;
  }
  return false;
}

// Whether a value alone on its line reads as a line of a program: a call
// ("refresh()", "os.getenv(name);") or a statement a ";" ends.
bool reads_as_code(std::string_view value) {
  if (value.ends_with(';')) return true;
  const size_t open = value.find('(');
  if (open == std::string_view::npos || open == 0 || !value.ends_with(')')) return false;
  const std::string_view callee = value.substr(0, open);
  return !text::is_ascii_digit(callee.front()) &&
         std::all_of(callee.begin(), callee.end(), [](char c) { return text::is_ascii_word_byte(c) || c == '.'; });
}

// Whether a value alone on its line assigns a value itself ("DB_HOST=db",
// the next line of an .env file whose key before it was left empty): a
// name, "=" and a byte that is no "=". Base64 pads only at its end, so no
// encoded secret reads so.
bool assigns_a_value(std::string_view value) {
  const size_t eq = value.find('=');
  if (eq == 0 || eq == std::string_view::npos || eq + 1 == value.size() || value[eq + 1] == '=') return false;
  const std::string_view name = value.substr(0, eq);
  return !text::is_ascii_digit(name.front()) && std::all_of(name.begin(), name.end(), [](char c) {
    return text::is_ascii_word_byte(c) || c == '.' || c == '-';
  });
}

// The mask of a match of assignment_on_a_later_line: the value goes, the
// key's line and what closes the value's line stay; a line of a program,
// or one that assigns a value of its own, stays as it is.
std::string mask_value_on_a_later_line(const regex::Captures& c, std::string_view marker) {
  const size_t value = c.group(2) ? 2 : 4;
  if (reads_as_code(c.str(value)) || assigns_a_value(c.str(value))) return std::string(c.str(0));
  return std::string(c.str(1)).append(marker).append(c.str(value + 1));
}

std::string mask_llm_key_on_a_later_line(const regex::Captures& c) { return mask_value_on_a_later_line(c, "[LLMKEY]"); }
std::string mask_secret_on_a_later_line(const regex::Captures& c) { return mask_value_on_a_later_line(c, "[SEC]"); }

// A byte of a JSON string's content: any but a quote, a backslash or a
// line end, or a run of backslashes before such a byte (an escape, "\n",
// kept with the value). A quote after backslashes closes the string, whose
// quotes are escaped once per level it is held in ("{\"value\":\"...\"}").
constexpr std::string_view kJsonStringByte = R"((?:[^"\\\n]|\\+[^"\\\n]))";

// A JSON member, its key and its string value, quotes maybe escaped.
std::string json_member(std::string_view key, std::string_view value) {
  return R"(\\*")" + std::string(key) + R"(\\*"[ \t]*:[ \t]*\\*")" + std::string(value) + R"(\\*")";
}

// The match with what group `value` took masked, the rest kept.
std::string mask_group(const regex::Captures& c, size_t value) {
  const regex::Match& whole = c.whole();
  const regex::Match& masked = *c.group(value);
  return std::string(whole.text.substr(0, masked.start - whole.start))
      .append("[SEC]")
      .append(whole.text.substr(masked.end - whole.start));
}

// A value named by its pair's name on one line: group 1 the value after
// the name, group 2 the value before it.
std::string mask_pair_value(const regex::Captures& c) { return mask_group(c, c.group(1) ? 1 : 2); }

// Whether a pair's value hides no secret: a placeholder, or a value with no
// letter or digit in it ("...", "…", "-"), which a document writes where it
// leaves the value out, as an assignment's value must start with one.
bool is_no_pair_secret(std::string_view value) {
  if (is_placeholder(value)) return true;
  constexpr std::string_view kEllipsis = "\u2026";
  for (size_t at = 0; at < value.size(); ++at) {
    const char c = value[at];
    if (value.substr(at).starts_with(kEllipsis)) {
      at += kEllipsis.size() - 1;
    } else if (static_cast<unsigned char>(c) >= 0x80 || text::is_ascii_letter(c) || text::is_ascii_digit(c)) {
      return false;
    }
  }
  return true;
}

// Whether a match of a pair's rule hides no secret: its value, the first of
// the groups `values` that took one, hides none.
template <size_t... values>
bool pair_value_hides_nothing(const regex::Captures& c) {
  for (const size_t value : {values...}) {
    if (c.group(value)) return is_no_pair_secret(c.str(value));
  }
  return true;
}

// How far apart a pair's name and its value may stand: the lines between
// them in an indented object (the cloud CLIs' JSON, a YAML list's items),
// and the members between them on one line. An object's members, never a
// document's: a match holds a bounded number of line feeds, and a search
// begun at a name reads no further than this past it.
constexpr size_t kPairLinesApart = 8;
constexpr size_t kPairMembersApart = 8;

// A pair's name that names a secret: a key name as the assignments read
// one, whole, or the last part of a path ("/prod/db/password", as a
// parameter store names its parameters).
std::string pair_name() { return R"((?:/?(?:[A-Za-z0-9_.@-]+/)+)?)" + secret_key_name(""); }

// A run of bytes, none of them among `outside` (a class's inside, as after
// "[^"), that is none of `words` (ASCII case aside; their first bytes
// differ, and no byte of theirs is among `outside`): RE2 reads no
// look-ahead, so the runs are spelt out, a byte of each word at a time.
std::string other_than(const std::vector<std::string_view>& words, std::string_view outside) {
  const std::string any = "[^" + std::string(outside) + "]";
  if (words.size() == 1 && words.front().empty()) return any + "+";
  std::string firsts;
  for (const std::string_view word : words) {
    firsts.append({text::ascii_to_lower(word.front()), text::ascii_to_upper(word.front())});
  }
  std::string out = "(?:|[^" + std::string(outside) + firsts + "]" + any + "*";
  for (const std::string_view word : words) {
    out += "|[" + std::string{text::ascii_to_lower(word.front()), text::ascii_to_upper(word.front())} + "]" +
           other_than({word.substr(1)}, outside);
  }
  return out + ")";
}

// The members that may stand between a pair's name and its value in a
// one-line object, each after a comma: at most kPairMembersApart, each a
// key with a string, a bare value (a number, true, null), or a flat list or
// object whose own members name no pair ("tags": {"env": "prod"}), so that
// a pair inside one is left to a search of its own. Quotes maybe escaped,
// as json_member reads them.
std::string members_between_pair_keys(std::string_view comma) {
  const std::string string = R"(\\*")" + std::string(kJsonStringByte) + R"(*\\*")";
  const std::string scalar = "(?:" + string + R"(|[^ \t\r\n,"\\{}\[\]]+))";
  const std::string key = R"(\\*"[^"\\\n]*\\*"[ \t]*:[ \t]*)";
  const std::string inner = R"(\\*")" + other_than({"name", "value"}, R"("\\\n)") + R"(\\*"[ \t]*:[ \t]*)" + scalar;
  const std::string flat = R"(\[[^\[\]{}\n]*\]|\{[ \t]*(?:)" + inner + "(?:" + std::string(comma) + inner +
                           R"()*)?[ \t]*\})";
  return "(?:" + std::string(comma) + key + "(?:" + scalar + "|" + flat + ")){0," +
         std::to_string(kPairMembersApart) + "}?";
}

// The lines that may stand between a pair's name and its value in an
// indented object, as one group: at most kPairLinesApart, none blank. Which
// of them belong to the pair's object, the masks tell
// (pair_sibling_before_last).
std::string lines_between_pair_keys() {
  return R"(((?:[ \t\r]*[^ \t\r\n][^\n]*\n){0,)" + std::to_string(kPairLinesApart) + "}?)";
}

// A YAML line's "name" key and a secret's name, to its line's end; the
// sign, blanks and dash before it not included.
std::string yaml_pair_name() { return R"(name[ \t]*:[ \t]*["']?)" + pair_name() + R"(["']?[ \t]*\r?)"; }

// A YAML value of a pair's "value" key after the key's ":": double-quoted,
// single-quoted or plain up to a comment, the three forms' contents groups
// of their own. `after_quote` follows a quoted form, `line_end` a plain
// one's comment.
std::string yaml_pair_value(std::string_view after_quote, std::string_view line_end) {
  const std::string after(after_quote);
  return R"re(value:[ \t]*(?:"()re" + std::string(kJsonStringByte) + R"re(+)")re" + after +
         R"re(|'((?:[^'\n]|'')+)')re" + after +
         R"re(|([^ \t\r\n"'#|>&*!%@`{\[~][^\n]*?)[ \t]*(?:[ \t]#[^\n]*)?)re" + std::string(line_end) + ")";
}

// A JSON line's "name" member and a secret's name; its "value" member
// with the value a group.
std::string json_pair_name() { return R"("name"[ \t]*:[ \t]*")" + pair_name() + "\""; }
std::string json_pair_value() { return R"("value"[ \t]*:[ \t]*"()" + std::string(kJsonStringByte) + "+)\""; }

// A sign, blanks, and for a YAML key a list item's dash with blanks after
// it: what may stand on a pair's line before its key.
constexpr std::string_view kPairSign = R"([+-]?[ \t]*)";
constexpr std::string_view kPairDash = R"((?:-[ \t]+)?)";

// One line of a pair as a whole, for a line of an object found between
// the pair's lines: YAML's and JSON's name lines that name a secret, and
// value lines with the value a group (YAML's forms 1 to 3, JSON's 4).
const regex::Regex& pair_name_line() {
  static const regex::Regex re("(?i)^(?:" + std::string(kPairSign) + std::string(kPairDash) + yaml_pair_name() +
                               "|" + std::string(kPairSign) + json_pair_name() + R"([ \t]*,?[ \t]*\r?)" + ")$");
  return re;
}
const regex::Regex& pair_value_line() {
  static const regex::Regex re("(?i)^(?:" + std::string(kPairSign) + std::string(kPairDash) +
                               yaml_pair_value(R"([ \t]*(?:#.*)?\r?)", R"(\r?)") + "|" + std::string(kPairSign) +
                               json_pair_value() + R"([ \t]*,?[ \t]*\r?)" + ")$");
  return re;
}

// What stands before a pair's key on a line a log gave its prefix (a time,
// a host and a unit, a service's bar, a build step's number and time): the
// prefix, the first byte of which past a diff's sign and blanks is neither
// a sign nor a list item's dash, up to blanks before the key (the object's
// indentation, and a list item's dash where one follows). What the prefix
// is, and that every line of a match carries it, the masks tell
// (mask_pair_value_under_a_prefix).
constexpr std::string_view kLogPrefixLead = R"([+-]?[ \t]*[^ \t\r\n+-][^\n]*?[ \t])";

// Each ":" of `line` at or after `from` that may end a pair's key, in
// order, its offset given to `visit` until it returns true: the byte before
// it an "e" (either case, as both keys end), a quote or a blank. Asked of
// nearly every line near a secret's word, which holds a few ":" (a time's,
// a logger's) and seldom one of these: sixteen bytes are compared at once
// where the processor can.
template <typename Visit>
void for_each_key_colon(std::string_view line, size_t from, Visit&& visit) {
  const char* const p = line.data();
  const size_t n = line.size();
  size_t at = std::max<size_t>(from, 1);
#if defined(__SSE2__)
  if (n > 16 && at < n) {
    const __m128i colon = _mm_set1_epi8(':');
    const __m128i e = _mm_set1_epi8('e');
    const __m128i small = _mm_set1_epi8(0x20);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const auto colons_at = [&](size_t i) {
      const __m128i colons = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), colon);
      if (_mm_movemask_epi8(colons) == 0) return 0u;
      const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
      const __m128i ends = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(before, small), e), _mm_cmpeq_epi8(before, quote)),
          _mm_or_si128(_mm_cmpeq_epi8(before, space), _mm_cmpeq_epi8(before, tab)));
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(colons, ends)));
    };
    const auto visit_each = [&](size_t base, unsigned mask) {
      for (; mask != 0; mask &= mask - 1) {
        if (visit(base + static_cast<size_t>(std::countr_zero(mask)))) return true;
      }
      return false;
    };
    for (; n - at >= 16; at += 16) {
      if (visit_each(at, colons_at(at))) return;
    }
    // The last sixteen bytes, overlapping those already read (whose bits
    // are dropped).
    if (at < n) visit_each(n - 16, colons_at(n - 16) & (~0u << (at - (n - 16))));
    return;
  }
#endif
  // A short line: from one ":" to the next.
  for (const void* colon = at < n ? std::memchr(p + at, ':', n - at) : nullptr; colon != nullptr;
       colon = at < n ? std::memchr(p + at, ':', n - at) : nullptr) {
    const auto i = static_cast<size_t>(static_cast<const char*>(colon) - p);
    const char before = p[i - 1];
    if (((before | 0x20) == 'e' || before == '"' || text::is_ascii_blank(before)) && visit(i)) return;
    at = i + 1;
  }
}

// Each pair key ("name" or "value") that stands on `line` after what
// kLogPrefixLead reads, in order, given to `visit` with where it starts
// (at its quote where quoted) and whether quoted, until `visit` returns
// true. A key is found from the ":" after it, blanks between, and has a
// blank before it; the line's first byte past a diff's sign and blanks is
// neither a sign nor a dash and stands before the key. Most lines hold no
// ":" after such a word.
template <typename Visit>
void for_each_pair_key_after_a_prefix(std::string_view line, Visit&& visit) {
  size_t lead = !line.empty() && (line.front() == '+' || line.front() == '-') ? 1 : 0;
  while (lead < line.size() && text::is_ascii_blank(line[lead])) ++lead;
  if (lead == line.size() || line[lead] == '+' || line[lead] == '-' || line[lead] == '\r') return;
  for_each_key_colon(line, lead, [&](size_t colon) {
    size_t end = colon;
    while (end > lead && text::is_ascii_blank(line[end - 1])) --end;
    const bool quoted = end > lead && line[end - 1] == '"';
    if (quoted) --end;
    // Both keys end in an "e": most colons follow another byte.
    if (end == lead || text::ascii_to_lower(line[end - 1]) != 'e') return false;
    for (const std::string_view key : {std::string_view("name"), std::string_view("value")}) {
      const size_t width = key.size() + (quoted ? 1 : 0);
      if (end < lead + 1 + width) continue;
      const size_t start = end - width;
      if ((quoted && line[start] != '"') || !text::is_ascii_blank(line[start - 1])) continue;
      if (!text::eq_ignore_ascii_case(line.substr(end - key.size(), key.size()), key)) continue;
      if (visit(start, key, quoted)) return true;
    }
    return false;
  });
}

// `pattern` with its groups made non-capturing: a rule that reads its
// matches by its own means pays for no submatches, which the engine finds
// in a slower pass than a match's bounds.
std::string without_groups(std::string_view pattern) {
  std::string out;
  bool in_class = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    out += c;
    if (c == '\\' && i + 1 < pattern.size()) {
      out += pattern[++i];
    } else if (in_class) {
      in_class = c != ']';
    } else if (c == '[') {
      in_class = true;
      // A "]" that opens a class, after its "^" or not, is one of its bytes.
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') out += pattern[++i];
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') out += pattern[++i];
    } else if (c == '(' && (i + 1 == pattern.size() || pattern[i + 1] != '?')) {
      out += "?:";
    }
  }
  return out;
}

// The patterns of a pair over lines, from its name or from its value, in
// YAML or indented JSON: `lead` (a group) before each line's key, and on
// the first line of YAML `first_lead` (a group) before a list item's dash
// (a group). The groups are those the masks name.
std::string pair_from_its_name(std::string_view first_lead, std::string_view lead) {
  const std::string sign = "(" + std::string(lead) + ")";
  const std::string lines = lines_between_pair_keys();
  return "(" + std::string(first_lead) + R"()(-[ \t]+)?)" + yaml_pair_name() + R"(\n)" + lines + sign +
         yaml_pair_value("", R"(\r?$)") + "|" + sign + json_pair_name() + R"([ \t]*,[ \t]*\r?\n)" + lines + sign +
         json_pair_value();
}
std::string pair_from_its_value(std::string_view first_lead, std::string_view lead) {
  const std::string sign = "(" + std::string(lead) + ")";
  const std::string lines = lines_between_pair_keys();
  return "(" + std::string(first_lead) + R"()(-[ \t]+)?)" +
         yaml_pair_value(R"([ \t]*(?:#[^\n]*)?\r?\n)", R"(\r?\n)") + lines + sign + yaml_pair_name() + "$|" + sign +
         json_pair_value() + R"([ \t]*,[ \t]*\r?\n)" + lines + sign + json_pair_name();
}

// The two where a diff's sign and blanks alone stand before the keys (a
// YAML item's dash read as such before it is read as a sign), and the two
// under a log's prefix, which find where a match stands and leave the
// reading of it to the first two (mask_pair_value_under_a_prefix).
const regex::Regex& pair_name_first() {
  static const regex::Regex re("(?im)^(?:" + pair_from_its_name(R"([+-]??[ \t]*)", kPairSign) + ")");
  return re;
}
const regex::Regex& pair_value_first() {
  static const regex::Regex re("(?im)^(?:" + pair_from_its_value(R"([+-]??[ \t]*)", kPairSign) + ")");
  return re;
}
const regex::Regex& pair_name_first_under_a_prefix() {
  static const regex::Regex re(without_groups("(?im)^(?:" + pair_from_its_name(kLogPrefixLead, kLogPrefixLead) + ")"));
  return re;
}
const regex::Regex& pair_value_first_under_a_prefix() {
  static const regex::Regex re(
      without_groups("(?im)^(?:" + pair_from_its_value(kLogPrefixLead, kLogPrefixLead) + ")"));
  return re;
}

// What every match of a rule of a pair under a log's prefix holds: the
// name's line, its key after a prefix and a secret's name, the line ending
// after it where the name comes first, a line ending before it where the
// value does. The one pass over the rules' patterns looks for this alone:
// the rule's own pattern, which may begin a pair's key after any blank of
// any line and read the lines after it, makes that pass's automaton too
// large to keep.
std::string pair_name_line_under_a_prefix(bool value_first) {
  const std::string line = std::string(kLogPrefixLead) + R"("?name"?[ \t]*:[ \t]*["']?)" + pair_name();
  return value_first ? R"((?im)\n)" + line : "(?im)^" + line + R"(["']?[ \t]*,?[ \t]*\r?\n)";
}

// Where a line of an indented object stands: the column of its first byte
// past a diff's sign (`sign`: a "+", "-" or " " first is one) and blanks,
// whether a list item's dash stands there (never in JSON), and the column
// of its key, past the dash and the blanks after it.
struct PairLine {
  size_t first = 0;
  bool dash = false;
  size_t key = 0;
};

PairLine pair_line(std::string_view line, bool sign, bool json) {
  const auto past_blanks = [&](size_t at) {
    while (at < line.size() && text::is_ascii_blank(line[at])) ++at;
    return at;
  };
  const bool signed_line = !line.empty() && (json ? line.front() == '+' || line.front() == '-'
                                                  : sign && (line.front() == '+' || line.front() == '-' ||
                                                             line.front() == ' '));
  PairLine l;
  l.first = l.key = past_blanks(signed_line ? 1 : 0);
  if (!json && l.first + 1 < line.size() && line[l.first] == '-' && text::is_ascii_blank(line[l.first + 1])) {
    l.dash = true;
    l.key = past_blanks(l.first + 1);
  }
  return l;
}

// Whether `rest` opens with the key `key` ("name", "value"), quoted in
// JSON, and its ":", ASCII case aside.
bool opens_with_pair_key(std::string_view rest, std::string_view key, bool json) {
  if (json) {
    if (!rest.starts_with('"')) return false;
    rest.remove_prefix(1);
  }
  if (!text::starts_with_ignore_ascii_case(rest, key)) return false;
  rest.remove_prefix(key.size());
  if (json) {
    if (!rest.starts_with('"')) return false;
    rest.remove_prefix(1);
  }
  return rest.substr(text::run_end(rest, 0, text::is_ascii_blank)).starts_with(':');
}

// Whether `rest` opens with a member of an object: a key and its ":" (a
// blank or the line's end after it in YAML), or the bracket that closes a
// member's value written over lines.
bool opens_a_member(std::string_view rest) {
  if (rest.starts_with('}') || rest.starts_with(']')) return true;
  if (rest.starts_with('"') || rest.starts_with('\'')) {
    size_t at = 1;
    while (at < rest.size() && rest[at] != rest.front()) at += rest[at] == '\\' && rest.front() == '"' ? 2 : 1;
    if (at >= rest.size()) return false;
    const std::string_view after = rest.substr(at + 1);
    return after.substr(text::run_end(after, 0, text::is_ascii_blank)).starts_with(':');
  }
  for (size_t at = rest.find(':'); at != std::string_view::npos; at = rest.find(':', at + 1)) {
    if (at + 1 == rest.size() || text::is_ascii_space_byte(rest[at + 1])) return at > 0;
  }
  return false;
}

// Of the lines of a match of a pair's rule over lines (`lines`, the last
// one its name or value, the first the other's key that began the
// search), the one before the last that stands in the last one's object
// with the key `key`: a member at the last one's key column, with the
// lines between members of that object (a key at that column, a
// bracket closing a member's value) or deeper (a member's own value) or
// comments. A line further left, a list item's dash at the column's left
// (a new item), or a line of another kind at the column (a log's) ends the
// object; npos then. The lines of a log whose time stamps were taken off
// with the blanks after them (as the next-line rule reads them too) stand
// at one column: there the brackets of a member's value over lines tell
// its lines (a key in them is the value's, not the object's), a YAML key
// with nothing after its ":" holds the lines after it, and a YAML item's
// dash at the column, which in an indented list holds a list of a
// member's, opens the item the last line's key belongs to. `sign`: a YAML
// diff's lines, whose first byte is each one's sign.
size_t pair_sibling_before_last(const std::vector<std::string_view>& lines, std::string_view key, bool json,
                                bool sign) {
  const PairLine last = pair_line(lines.back(), sign, json);
  if (last.dash) return std::string_view::npos;
  const size_t column = last.key;
  bool flat = true;      // every line after this one at the column, none a dash's
  size_t brackets = 0;   // those closed at the column after this line, not yet opened
  for (size_t i = lines.size() - 1; i-- > 0;) {
    const std::string_view line = lines[i];
    const PairLine l = pair_line(line, sign, json);
    if (l.first >= line.size() || line[l.first] == '#') continue;
    if (l.first == column && l.dash) {
      if (flat && brackets == 0 && opens_with_pair_key(line.substr(l.key), key, json)) return i;
      flat = false;
      continue;
    }
    if (l.first > column) {
      flat = false;
      continue;
    }
    if (l.key != column) return std::string_view::npos;
    const std::string_view rest = line.substr(column);
    const std::string_view body = text::trim_ascii_end(rest);
    if (body.starts_with('}') || body.starts_with(']')) {
      ++brackets;
      continue;
    }
    if (body.ends_with('{') || body.ends_with('[')) {
      if (brackets == 0) return std::string_view::npos;
      --brackets;
      continue;
    }
    if (brackets > 0) continue;
    if (opens_with_pair_key(rest, key, json)) return i;
    if (l.dash || !opens_a_member(rest)) return std::string_view::npos;
    if (!json && body.ends_with(':') && pair_line(lines[i + 1], sign, json).first <= column) {
      return std::string_view::npos;
    }
  }
  return std::string_view::npos;
}

// The lines of a match, without their line feeds.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t at = 0;;) {
    const size_t lf = text.find('\n', at);
    lines.push_back(text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at));
    if (lf == std::string_view::npos) return lines;
    at = lf + 1;
  }
}

// The value a match of pair_name_first hides, or nothing: a value after the
// name of its pair, at most kPairLinesApart lines apart. In YAML, group 1 what
// stands before the name's line's dash, group 2 the dash and the blanks after
// it, group 3 the lines between, group 4 what stands before the value's key,
// groups 5 to 7 the value (double-quoted, single-quoted, plain); in JSON, group
// 8 what stands before the name's key, group 9 the lines between, group 10 what
// stands before the value's key, group 11 the value. On the next line, the
// value's key is the next of the same item only where it stands in the name's
// column: a deeper one goes on the name's text, one further left is a key of
// what holds the list. In YAML it may also stand where the item's dash stands,
// as it does on the lines of a log whose time stamps were taken off with the
// blanks after them. With lines between, the value's name is the member of its
// object that stands before it with the key "name" (pair_sibling_before_last),
// and it must name a secret: the search began at a name that does, but a later
// one, of the value's own object, may stand between.
std::optional<std::string_view> pair_value_after_its_name(const regex::Captures& c) {
  const bool yaml = c.group(1).has_value();
  const std::string_view between = c.str(yaml ? 3 : 9);
  const std::vector<std::string_view> lines = lines_of(c.str(0));
  const bool sign = yaml && !c.str(1).empty() && (c.str(1).front() == '+' || c.str(1).front() == '-');
  if (between.empty()) {
    // A name that opens no item of its own stands in a map, where a value
    // that opens an item is another's.
    const size_t key = c.str(1).size() + c.str(2).size();
    const bool same_item =
        yaml ? c.group(2) ? c.str(4).size() == key || c.str(4).size() == c.str(1).size()
                          : c.str(4).size() == key && !pair_line(lines.back(), sign, false).dash
             : c.str(10).size() == c.str(8).size();
    if (!same_item) return std::nullopt;
  } else {
    const size_t name = pair_sibling_before_last(lines, "name", !yaml, sign);
    if (name == std::string_view::npos || (name > 0 && !pair_name_line().is_match(lines[name]))) {
      return std::nullopt;
    }
  }
  for (const size_t value : {5, 6, 7, 11}) {
    if (c.group(value)) return c.str(value);
  }
  return std::nullopt;
}

// The value a match of pair_value_first hides, or nothing: a value before the
// name of its pair, at most kPairLinesApart lines apart. In YAML, group 1 what
// stands before the value's line's dash, group 2 the dash and the blanks after
// it, groups 3 to 5 the value, group 6 the lines between, group 7 what stands
// before the name's key; in JSON, group 8 what stands before the value's key,
// group 9 the value, group 10 the lines between, group 11 what stands before
// the name's key. The name's value is the member of its object that stands
// before it with the key "value" (pair_sibling_before_last): the value that
// began the search or a later one between; on the next line, one in the name's
// column, or where a YAML item's dash stands before the value, the name at the
// dash's column (a log's lines, their time stamps taken off). A name that opens
// an item of its own is another item's.
std::optional<std::string_view> pair_value_before_its_name(const regex::Captures& c) {
  const bool yaml = c.group(1).has_value();
  const std::vector<std::string_view> lines = lines_of(c.str(0));
  const bool sign = yaml && !c.str(1).empty() && (c.str(1).front() == '+' || c.str(1).front() == '-');
  size_t value = 0;
  if (lines.size() == 2) {
    const size_t key = c.str(1).size() + c.str(2).size();
    const bool same_item = yaml ? !pair_line(lines.back(), sign, false).dash &&
                                      (c.str(7).size() == key || (c.group(2) && c.str(7).size() == c.str(1).size()))
                                : c.str(11).size() == c.str(8).size();
    if (!same_item) return std::nullopt;
  } else {
    value = pair_sibling_before_last(lines, "value", !yaml, sign);
    if (value == std::string_view::npos) return std::nullopt;
  }
  const std::optional<regex::Captures> line = pair_value_line().captures(lines[value]);
  if (!line) return std::nullopt;
  for (const size_t group : {1, 2, 3, 4}) {
    if (!line->group(group)) continue;
    const std::string_view secret = line->str(group);
    if (is_no_pair_secret(secret)) break;
    return secret;
  }
  return std::nullopt;
}

// `whole` with `secret`, a stretch of it, masked; unchanged for none.
std::string mask_within(std::string_view whole, std::optional<std::string_view> secret) {
  if (!secret) return std::string(whole);
  const auto at = static_cast<size_t>(secret->data() - whole.data());
  return std::string(whole.substr(0, at)).append("[SEC]").append(whole.substr(at + secret->size()));
}

std::string mask_pair_value_after_its_name(const regex::Captures& c) {
  return mask_within(c.str(0), pair_value_after_its_name(c));
}
std::string mask_pair_value_before_its_name(const regex::Captures& c) {
  return mask_within(c.str(0), pair_value_before_its_name(c));
}

// A prefix longer than a log gives its lines is none: each line of a match
// is compared with it in a bounded number of bytes.
constexpr size_t kLongestLogPrefix = 256;

// The masked match of a rule of a pair over lines under a log's prefix,
// from its name or from its value (`key`, that of its first line; `bare`
// the pattern that reads the pair where its lines carry no prefix, `value`
// what it masks there). The prefix is what stands before the first line's
// key, the blanks after it and a YAML item's dash aside; every line of the
// match must carry it (past_log_prefix: its numbers may change from line to
// line), and past it the lines are read as `bare` reads lines that carry
// none, their indentation measured from there, with the same siblings and
// look-alikes. A line that carries another prefix (another unit's, a line
// of another source between) is no line of the object's: the match masks
// nothing.
template <const std::string_view& key, const regex::Regex& (*bare)(),
          std::optional<std::string_view> (*value)(const regex::Captures&)>
std::string mask_pair_value_under_a_prefix(const regex::Captures& c) {
  const std::string_view whole = c.str(0);
  const std::vector<std::string_view> lines = lines_of(whole);
  std::optional<std::string_view> secret;
  std::string past;  // the lines past their prefix
  std::vector<std::pair<size_t, size_t>> starts;  // where each starts there and in `whole`
  // The first line's key that reads as the pair's decides: most lines hold one.
  for_each_pair_key_after_a_prefix(lines.front(), [&](size_t at, std::string_view found, bool quoted) {
    if (found != key) return false;
    std::string_view prefix = text::trim_ascii_end(lines.front().substr(0, at));
    if (!quoted && prefix.ends_with('-') && (prefix.size() == 1 || text::is_ascii_blank(prefix[prefix.size() - 2]))) {
      prefix = text::trim_ascii_end(prefix.substr(0, prefix.size() - 1));
    }
    if (prefix.empty() || prefix.size() > kLongestLogPrefix) return false;
    past.clear();
    starts.clear();
    for (const std::string_view line : lines) {
      const size_t from = past_log_prefix(prefix, line);
      if (from == std::string_view::npos) return false;
      if (!starts.empty()) past += '\n';
      starts.emplace_back(past.size(), static_cast<size_t>(line.data() - whole.data()) + from);
      past.append(line.substr(from));
    }
    const std::optional<regex::Captures> m = bare().captures(past);
    if (!m || m->whole().start != 0) return false;
    secret = value(*m);
    return true;
  });
  if (!secret || is_no_pair_secret(*secret)) return std::string(whole);
  const auto at = static_cast<size_t>(secret->data() - past.data());
  const auto line = std::prev(std::upper_bound(starts.begin(), starts.end(), std::pair(at, std::string_view::npos)));
  return mask_within(whole, whole.substr(line->second + (at - line->first), secret->size()));
}

constexpr std::string_view kNameKeyWord = "name";
constexpr std::string_view kValueKeyWord = "value";

// The bytes a line that holds a pair's name may end in (ASCII case aside):
// the name's last, or the quote or the comma after it; and those a line
// that holds a pair's value may end in: any but white space.
constexpr std::string_view kPairNameLineEnds = "abcdefghijklmnopqrstuvwxyz0123456789\"',";
constexpr std::string_view kPairValueLineEnds =
    "!\"#$%&'()*+,-./0123456789:;<=>?@[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

std::vector<std::string_view> each_byte_of(std::string_view bytes) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < bytes.size(); ++i) out.push_back(bytes.substr(i, 1));
  return out;
}

// Where the key of a line of a pair starts: past a diff's sign, blanks,
// and a list item's dash with blanks after it (a first "-" is read as
// either).
size_t pair_key_start(std::string_view line) {
  const auto past_blanks = [&](size_t at) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    return at;
  };
  size_t at = past_blanks(!line.empty() && (line.front() == '+' || line.front() == '-') ? 1 : 0);
  if (at + 1 < line.size() && line[at] == '-' && (line[at + 1] == ' ' || line[at + 1] == '\t')) {
    at = past_blanks(at + 1);
  }
  return at;
}

// A pair's key ("name" or "value") that opens a line past what
// pair_key_start passes, whole: quoted (JSON), or not and followed by its
// ":" (YAML), ASCII case aside.
struct PairKey {
  std::string_view key;
  bool quoted;
};

std::optional<PairKey> pair_key_of(std::string_view line) {
  // Asked of nearly every line near a secret's word: the first byte past
  // the blanks turns most away, before pair_key_start reads the line.
  size_t first_byte = !line.empty() && (line.front() == '+' || line.front() == '-') ? 1 : 0;
  while (first_byte < line.size() && text::is_ascii_blank(line[first_byte])) ++first_byte;
  if (first_byte == line.size()) return std::nullopt;
  const char lead = text::ascii_to_lower(line[first_byte]);
  if (lead != '-' && lead != '"' && lead != 'n' && lead != 'v') return std::nullopt;
  std::string_view rest = line.substr(pair_key_start(line));
  const bool quoted = rest.starts_with('"');
  rest.remove_prefix(quoted ? 1 : 0);
  if (rest.empty()) return std::nullopt;
  const char first = text::ascii_to_lower(rest.front());
  const std::string_view key = first == 'n' ? "name" : first == 'v' ? "value" : "";
  if (key.empty() || !text::starts_with_ignore_ascii_case(rest, key)) return std::nullopt;
  rest.remove_prefix(key.size());
  if (quoted) return rest.starts_with('"') ? std::optional(PairKey{key, true}) : std::nullopt;
  rest.remove_prefix(text::run_end(rest, 0, text::is_ascii_blank));
  return rest.starts_with(':') ? std::optional(PairKey{key, false}) : std::nullopt;
}

// Whether a match of a rule of a pair over lines, the name first or the
// value first, may run over the line feed after `line` (`after` the text
// after it), read as its pattern reads the lines: one pair's key opens the
// line, and the other one of the kPairLinesApart + 1 lines after it, with
// none blank before it, both quoted (JSON) or neither (YAML), ASCII case
// aside. One test for both rules, so that a line is asked once; most lines
// open with neither key.
bool may_run_between_pair_keys(std::string_view line, std::string_view after) {
  const std::optional<PairKey> first = pair_key_of(line);
  if (!first) return false;
  for (size_t lines = 0; lines <= kPairLinesApart; ++lines) {
    const size_t end = std::min(after.find('\n'), after.size());
    const std::string_view next = after.substr(0, end);
    if (next.find_first_not_of(" \t\r") == std::string_view::npos) return false;
    const std::optional<PairKey> second = pair_key_of(next);
    if (second && second->key != first->key && second->quoted == first->quoted) return true;
    if (end == after.size()) return false;
    after.remove_prefix(end + 1);
  }
  return false;
}

// The pair keys that stand on a line after a log's prefix, a bit each:
// "name" and "value", unquoted (YAML) and quoted (JSON).
constexpr unsigned kNameKey = 1, kQuotedNameKey = 2, kValueKey = 4, kQuotedValueKey = 8;

unsigned pair_keys_after_a_prefix(std::string_view line) {
  unsigned keys = 0;
  for_each_pair_key_after_a_prefix(line, [&](size_t, std::string_view key, bool quoted) {
    const unsigned bit = key == "name" ? kNameKey : kValueKey;
    keys |= quoted ? bit << 1 : bit;
    return false;
  });
  return keys;
}

// The same for the rules of a pair over lines under a log's prefix: one
// pair's key after a prefix on the line, and the other, quoted alike,
// after one on a line of the kPairLinesApart + 1 after it, with none blank
// before it; whether the lines carry the same prefix, the masks tell. A
// test of its own: the lines it lets through are searched for these rules
// alone, and those of a pair with no prefix, which most texts that hold a
// pair hold, for the others.
bool may_run_between_pair_keys_under_a_prefix(std::string_view line, std::string_view after) {
  const unsigned first = pair_keys_after_a_prefix(line);
  if (first == 0) return false;
  // The other key of each, quoted alike.
  const unsigned others = ((first & (kNameKey | kQuotedNameKey)) << 2) | ((first & (kValueKey | kQuotedValueKey)) >> 2);
  for (size_t lines = 0; lines <= kPairLinesApart; ++lines) {
    const size_t end = std::min(after.find('\n'), after.size());
    const std::string_view next = after.substr(0, end);
    if (next.find_first_not_of(" \t\r") == std::string_view::npos) return false;
    if ((pair_keys_after_a_prefix(next) & others) != 0) return true;
    if (end == after.size()) return false;
    after.remove_prefix(end + 1);
  }
  return false;
}

// An authorisation header's name and colon, as written on the wire or quoted
// as in JSON, up to its scheme; two gaps.
std::string authorization_header() { return R"((?i)(authorization["']?)" + gap() + ":" + gap() + R"(["']?)"; }

// Where a line may end inside such a header, before the scheme: its name
// (quoted or not) or its colon, and then each of the `schemes`.
std::vector<std::string_view> header_endings(std::initializer_list<std::string_view> schemes) {
  std::vector<std::string_view> endings = {"authorization", "authorization\"", "authorization'", ":"};
  endings.insert(endings.end(), schemes);
  return endings;
}

// The architectures Debian qualifies package names with ("libfoo:amd64").
bool is_debian_architecture(std::string_view word) {
  static constexpr std::string_view kArchitectures[] = {
      "all",   "any",      "amd64",   "arm64", "armel",  "armhf",   "i386",  "mips64el",
      "mipsel", "ppc64el", "riscv64", "s390x", "x32",    "loong64", "hppa",  "powerpc", "ppc64",
      "sparc64", "alpha",  "m68k",    "sh4",   "ia64"};
  return std::find(std::begin(kArchitectures), std::end(kArchitectures), word) != std::end(kArchitectures);
}

// Group 1 the key name (with the "/" before it, if any) and what
// follows it, group 2 the value. A package name qualified by its
// architecture ("librust-secret-service-dev:amd64") assigns nothing, nor
// does a file name before a colon ("/etc/passwd:1", "/run/secrets/token: No
// such file"); a file name before "=" may be a query's key and still masks.
// Nor does the field of a dynamic reference that a JSON key's name follows,
// glued between the reference's colons
// ("{{resolve:secretsmanager:MyRDSSecret:SecretString:password}}"), where
// no word of that name mixes letters and digits as a value's do.
bool mixes_letters_and_digits(std::string_view name);
bool assigns_nothing(std::string_view head, std::string_view value) {
  const std::string_view separator = text::trim_end(head.substr(0, head.find_last_not_of("\\\"'") + 1));
  if (!separator.ends_with(':')) return false;
  const bool file = head.starts_with('/');
  const bool qualified = separator.size() == head.size() && is_debian_architecture(value) && head.size() >= 2 &&
                         !text::is_ascii_space_byte(head[head.size() - 2]);
  const bool json_key = head == ":SecretString:" && !mixes_letters_and_digits(value.substr(0, value.find(':')));
  return file || qualified || json_key;
}

// A secret's name inside a shell expansion, with an operator that starts
// with ":" ("${TOKEN:-}", "${DB_PASSWORD:-dev}", "${AWS_SECRET_ACCESS_KEY:=...}",
// "${TOKEN:?not set}"): the ":" is no assignment, and what follows it is the
// operator and its operand, not a value of the name. A default is a value
// all the same, which the assignment rule's form for expansions masks, its
// operator kept. `head` is the name with the "${" before it and the ":"
// after it.
bool is_expansion_operand(std::string_view head, std::string_view value) {
  return head.starts_with("${") && head.ends_with(':') && !value.empty() &&
         std::string_view("-=?+").find(value.front()) != std::string_view::npos;
}

// Groups 1 and 2 a key name in a URL's query and its value, where it has
// them; groups 3 and 4 a secret's name in a shell expansion with the
// operator that gives it a default, and the default; groups 5 and 6 a key
// name elsewhere and its value, as above.
std::string mask_assigned_secret(const regex::Captures& c) {
  if (c.group(1)) return std::string(c.str(1)) + "[SEC]";
  if (c.group(3)) return std::string(c.str(3)) + "[SEC]";
  if (assigns_nothing(c.str(5), c.str(6)) || is_expansion_operand(c.str(5), c.str(6))) return std::string(c.str(0));
  return std::string(c.str(5)) + "[SEC]";
}

// Group 1 a key's name and what follows it, group 2 its value, which
// `marker` hides; an expansion's operand is left to the assignment rule,
// which masks a default with its operator kept.
std::string mask_named_value(const regex::Captures& c, std::string_view marker) {
  if (is_expansion_operand(c.str(1), c.str(2))) return std::string(c.str(0));
  return std::string(c.str(1)).append(marker);
}

std::string mask_aws_secret_key(const regex::Captures& c) { return mask_named_value(c, "[AWSKEY]"); }
std::string mask_llm_key(const regex::Captures& c) { return mask_named_value(c, "[LLMKEY]"); }

// Group 1 an access-key id, group 2 what separates it from a secret key
// written straight after it, group 3 that key, group 4 the byte after it.
std::string mask_access_key_pair(const regex::Captures& c) {
  std::string out = "[AWSID]";
  if (c.group(3)) out.append(c.str(2)).append("[AWSKEY]").append(c.str(4));
  return out;
}

// A byte of a URL's user-info as it stands in running text: anything but
// what ends the authority ("/", "?", "#"), white space, a quote, a bracket
// (an IPv6 host opens with "["), the other bytes a URL cannot hold
// unescaped, and "@", which separates the user-info from the host. Quotes
// end it so that a URL in a JSON string or a Python repr stops there.
constexpr std::string_view kUserInfoByte = R"([^\s/?#@"'`<>\[\]{}|\\^])";
// The marker of a URL's user-info or of its password.
constexpr std::string_view kUrlCredentialMarker = "[DBCRED]";

enum class CharClass { Lower, Upper, Digit, Other };

CharClass char_class(char c) {
  if (c >= 'a' && c <= 'z') return CharClass::Lower;
  if (c >= 'A' && c <= 'Z') return CharClass::Upper;
  if (c >= '0' && c <= '9') return CharClass::Digit;
  return CharClass::Other;
}

// Whether a user name is a credential itself (`https://<token>@host`,
// `https://<token>:x-oauth-basic@host`): 16 bytes or more holding letters
// and digits, with the character class changing (lower case, upper case,
// digit) at four places or more between neighbouring letters and digits, as
// in generated tokens. Names ("deploy-bot", "ci-runner-2024", "git") do not.
bool looks_like_token(std::string_view user) {
  constexpr size_t kMinLength = 16;
  constexpr size_t kMinClassChanges = 4;
  if (user.size() < kMinLength) return false;
  bool letter = false, digit = false;
  size_t changes = 0;
  for (size_t i = 0; i < user.size(); ++i) {
    const CharClass c = char_class(user[i]);
    letter = letter || c == CharClass::Lower || c == CharClass::Upper;
    digit = digit || c == CharClass::Digit;
    if (i > 0 && c != CharClass::Other) {
      const CharClass before = char_class(user[i - 1]);
      changes += before != CharClass::Other && before != c ? 1 : 0;
    }
  }
  return letter && digit && changes >= kMinClassChanges;
}

// Group 1 the scheme with "://", group 2 the user-info. The user name runs
// to the first ":", the password is everything after it; an empty password
// hides nothing.
std::string mask_url_user_info(const regex::Captures& c) {
  const std::string_view scheme = c.str(1), user_info = c.str(2);
  const size_t colon = user_info.find(':');
  const std::string_view user = user_info.substr(0, colon);
  std::string out(scheme);
  if (looks_like_token(user)) {
    out.append(kUrlCredentialMarker);
  } else if (colon != std::string_view::npos && colon + 1 < user_info.size()) {
    out.append(user).append(":").append(kUrlCredentialMarker);
  } else {
    out.append(user_info);
  }
  out.push_back('@');
  return out;
}

// Whether a database URL's user-info, which its rule hides whole, holds no
// credential: its password is a placeholder ("app:${DB_PASSWORD}") and its
// user no token; with no password, the user-info is judged whole. Group 1
// the scheme with "://", the match ends with the "@".
bool url_password_hides_nothing(const regex::Captures& c) {
  const std::string_view whole = c.str(0);
  const std::string_view user_info = whole.substr(c.str(1).size(), whole.size() - c.str(1).size() - 1);
  const size_t colon = user_info.find(':');
  if (colon == std::string_view::npos || colon + 1 == user_info.size()) return is_placeholder(user_info);
  return !looks_like_token(user_info.substr(0, colon)) && is_placeholder(user_info.substr(colon + 1));
}

// Whether a URL's user-info may stand in the text: after a "://", a byte
// or more up to an "@", with no white space or "/" between (both URL
// rules allow none of these in a user-info). The "/" of the next "://"
// ends each look, so each byte is looked at about once.
bool may_hold_user_info(std::string_view text) {
  for (size_t at = text.find("://"); at != std::string_view::npos; at = text.find("://", at + 1)) {
    for (size_t i = at + 3; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '@') {
        if (i > at + 3) return true;
        break;
      }
      if (c == '/' || core::text::is_ascii_space_byte(c)) break;
    }
  }
  return false;
}

// A password option's value, quoted or not, masked: the quotes stay around
// the mask. A shell variable ("$REGISTRY_PASSWORD") and a value the CI
// already masked ("***") hide nothing, and stay.
std::string masked_option_value(std::string_view value) {
  const bool quoted = value.size() >= 2 && (value.front() == '\'' || value.front() == '"');
  const std::string_view bare = quoted ? value.substr(1, value.size() - 2) : value;
  if (bare.empty() || bare.front() == '$' || bare.find_first_not_of('*') == std::string_view::npos) {
    return std::string(value);
  }
  std::string out;
  if (quoted) out.push_back(value.front());
  out.append("[SEC]");
  if (quoted) out.push_back(value.back());
  return out;
}

// Group 1 what stands before a password option's value, the last group the
// value (masked_option_value).
std::string mask_option_value(const regex::Captures& c) {
  return std::string(c.str(1)).append(masked_option_value(c.str(c.size() - 1)));
}

// Whether a value is base64 of "user:password", as basic credentials are
// written: whole quads of the alphabet with at most two "=" of padding at
// the end, decoding to text that holds a ":" and no control byte. A word
// ("Kerberos", "required") names a mode; a token is no pair.
bool is_basic_credential(std::string_view value) {
  const size_t last = value.find_last_not_of('=');
  if (last == std::string_view::npos || value.size() % 4 != 0 || value.size() - last - 1 > 2) return false;
  const size_t padding = value.size() - last - 1;
  std::string decoded(value.size() / 4 * 3, '\0');
  const int size =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                      reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
  // The block decoder writes the padding out as zero bytes.
  if (size < 0 || static_cast<size_t>(size) != decoded.size()) return false;
  decoded.resize(decoded.size() - padding);
  return decoded.find(':') != std::string::npos && std::none_of(decoded.begin(), decoded.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
}

// Group 1 what stands before a base64 credential, group 2 the credential,
// group 3 what closes it; a value that is no "user:password" stays.
std::string mask_basic_credential(const regex::Captures& c) {
  if (!is_basic_credential(c.str(2))) return std::string(c.str(0));
  return std::string(c.str(1)) + "[SEC]" + std::string(c.str(3));
}

// Group 1 a cookie header's name and what follows it, group 2 the "set-"
// of a Set-Cookie header, group 3 its "name=value" pairs. Every value of a
// Cookie header goes; a Set-Cookie header sets one cookie, its first pair,
// and the pairs after it are attributes ("Path=/"). A value an earlier rule
// masked keeps its marker.
std::string mask_cookie_values(const regex::Captures& c) {
  std::string out(c.str(1));
  const bool sets_one = c.group(2).has_value();
  std::string_view pairs = c.str(3);
  for (bool first = true; !pairs.empty(); first = false) {
    const size_t end = std::min(pairs.find(';'), pairs.size());
    const std::string_view pair = pairs.substr(0, end);
    const size_t eq = pair.find('=');
    const std::string_view value = pair.substr(eq + 1);
    const bool masked = value.starts_with('[') && count_masks(value) == 1;
    if ((first || !sets_one) && !value.empty() && !masked) {
      out.append(pair.substr(0, eq + 1)).append("[SEC]");
    } else {
      out.append(pair);
    }
    size_t next = end;
    if (next < pairs.size()) ++next;
    while (next < pairs.size() && (pairs[next] == ' ' || pairs[next] == '\t')) ++next;
    out.append(pairs.substr(end, next - end));
    pairs.remove_prefix(next);
  }
  return out;
}

// A byte of the same shell command: a line end and the separators "&&",
// "||", ";" and "|" end it, and a lone "&" before white space, which sends
// the command to the background; a lone "&" before another byte stands in
// a URL's query. A quoted string is read whole, what it holds is its own
// ("-d 'a;b'"); a quote that no other closes on the line is a byte as any.
constexpr std::string_view kSameCommandByte =
    R"((?:[^\n;&|'"]|&[^\s;&|]|'[^'\n]*'|"(?:[^"\\\n]|\\.)*"|["']))";

// An option of curl's that takes a credential, after a blank: a user option,
// the server's ("-u", "--user") or the proxy's ("-U", "--proxy-user"), whose
// value is "user:password"; a client certificate, the server's ("-E",
// "--cert") or the proxy's ("--proxy-cert"), whose value is
// "file:password"; a private key's pass phrase ("--pass", "--proxy-pass")
// and an OAuth bearer token ("--oauth2-bearer"), secrets whole. A short
// option may close a group of options that take no value ("-sSLku"; in
// "-ou" the "u" is the output file's name), told apart by case ("-e" takes
// a referer, "-O" no value). Its value follows after blanks, after "=" or
// glued to a short option ("-uadmin:...").
constexpr std::string_view kCurlCredentialOption =
    R"([ \t](?:-(?-i:[0-46#:BGIJLMNORSVZafgijklnpqsv]*[uUE])(?:[ \t]+|=)?|)"
    R"(--(?:(?:proxy-)?(?:user|cert|pass)|oauth2-bearer)(?:[ \t]+|=)))";
// The value of such an option, quoted (its secret may hold blanks) or not:
// then it ends where a string holding the command escapes its line end
// ("curl -u a:pw\n"), and a template slot is read whole
// ("${{ secrets.PW }}"). It opens with no "-", which would be an option,
// and what quotes it with no blank or quote: there a program's string that
// builds the command closes ("curl --pass " + phrase + " ...").
constexpr std::string_view kCurlOptionValue =
    R"re('([^\s'"][^'\n]*)'|"((?:[^\s"'\\]|\\.)(?:[^"\\\n]|\\.)*)"|)re"
    R"re(["']?((?:\$?\{\{[^{}\n]*\}\}|[^\s"'\\-]|\\[^\s"'nr]))re"
    R"re((?:\$?\{\{[^{}\n]*\}\}|[^\s"'\\]|\\[^\s"'nr])*))re";

// Where a client certificate's value may start to hold its password: past
// the scheme and authority of a URL, whose colons are the URL's own. A URL
// stands where a certificate would when an option group was mistyped
// ("curl -sE https://host/x"); a certificate named by a URL keeps its
// password after a later colon ("https://host/c.pem:pw"). The authority may
// hold a user-info ("u:pw@", which the URL rules judge), a host in brackets
// ("[::1]") and a port of digits; one of another shape ("https://host:pw")
// is no URL's, and its colon may part a password. 0 where the value opens
// with no "scheme://".
size_t past_url_authority(std::string_view value) {
  size_t at = 0;
  while (at < value.size() &&
         (text::is_ascii_letter(value[at]) ||
          (at > 0 && (text::is_ascii_digit(value[at]) || value[at] == '+' || value[at] == '.' || value[at] == '-')))) {
    ++at;
  }
  if (at == 0 || value.substr(at, 3) != "://") return 0;
  at += 3;
  const std::string_view authority = value.substr(at, value.find('/', at) - at);
  const size_t at_sign = authority.rfind('@');
  std::string_view port = authority.substr(at_sign == std::string_view::npos ? 0 : at_sign + 1);
  if (port.starts_with('[')) {
    const size_t close = port.find(']');
    if (close == std::string_view::npos) return at;
    port.remove_prefix(close + 1);
  } else {
    port.remove_prefix(std::min(port.find(':'), port.size()));
  }
  if (!port.empty() && (port.front() != ':' || !text::is_ascii_digits(port.substr(1)))) return at;
  return at + authority.size();
}

// The password of a client certificate's "file:password": after the first
// colon that no backslash escapes ("my\:cert.pem") and that is neither a
// Windows drive's ("C:\certs\client.pem") nor a URL's before its path
// (past_url_authority); none in a PKCS#11 URI, which names a certificate
// whole.
std::string_view certificate_password(std::string_view value) {
  if (text::starts_with_ignore_ascii_case(value, "pkcs11:")) return {};
  const bool drive =
      value.size() >= 3 && text::is_ascii_letter(value[0]) && value[1] == ':' && (value[2] == '\\' || value[2] == '/');
  for (size_t at = drive ? 2 : past_url_authority(value); at < value.size(); ++at) {
    if (value[at] == '\\') {
      ++at;
    } else if (value[at] == ':') {
      return value.substr(at + 1);
    }
  }
  return {};
}

// The secret of a credential option's value (`option` as
// kCurlCredentialOption reads it): a user's password after its name's ":",
// which may be empty ("-u :token"), a certificate's password, or the value
// whole.
std::string_view curl_secret(std::string_view option, std::string_view value) {
  const std::string_view name = option.substr(0, option.find_last_not_of(" \t=") + 1);
  const bool long_option = name.find("--") != std::string_view::npos;
  const auto named = [&](std::string_view end) { return long_option && text::ends_with_ignore_ascii_case(name, end); };
  if (named("pass") || named("bearer")) return value;
  if (named("cert") || (!long_option && name.ends_with('E'))) return certificate_password(value);
  const size_t colon = value.find(':');
  return colon == std::string_view::npos ? std::string_view{} : value.substr(colon + 1);
}

// A match of curl's rule, a command from its name to its end: the secret of
// each credential option it gives goes, a user's or a certificate file's
// name stays; a quoted secret runs to its closing quote ("-u 'ops:Qs7
// Wz9'"), blanks and all. A placeholder ("$CI_PASS", "%API_PASS%") stays.
std::string mask_curl_passwords(const regex::Captures& c) {
  static const regex::Regex kOption("(?i)(" + std::string(kCurlCredentialOption) + ")(?:" +
                                    std::string(kCurlOptionValue) + ")");
  return kOption.replace_all_with(c.str(0), [](const regex::Captures& option) {
    const std::string_view whole = option.str(0);
    const std::string_view value = option.get(2) ? option.str(2) : option.get(3) ? option.str(3) : option.str(4);
    const std::string_view secret = curl_secret(option.str(1), value);
    if (secret.empty() || is_placeholder(secret)) return std::string(whole);
    const size_t at = static_cast<size_t>(secret.data() - whole.data());
    return std::string(whole.substr(0, at)).append("[SEC]").append(whole.substr(at + secret.size()));
  });
}

// The patterns below read a command's words as the shell splits them, at
// blanks and line ends (bytes 0x09 to 0x0D and the space) and its
// separators ";", "&" and "|": white space beyond ASCII is part of a word.
// A class that left out Unicode's white space would cost some thirty
// instructions more each, past what the MySQL rules may spend.

// Where a command starts: where a line opens or a carriage return redraws
// it, a shell separator or an opening bracket, each with blanks after it.
constexpr std::string_view kCommandStart = R"((?:^|[\r;&|(`])[ \t]*)";
// Where a word starts: where a command starts or after a blank.
constexpr std::string_view kWordStart = R"((?:^|[\t\r ;&|(`]))";
// A word that may stand right before the program a command runs, and the
// blanks after it: any word but an option that may take the next word for
// its value ("-o mysql", "--name mysql", "-u mysql"). So a lone "-" (a YAML
// list item's, a script's step), "--", after which a program's own options
// end ("lxc exec db01 -- mysql"), and an option that holds its value, a
// digit or a "=" in it ("ionice -c3", "nice -19", "--network=ci"). A time
// stamp, a prompt ("+", "$", "user@host:~$"), a log's prefix ("[db]",
// "command:", "RUN") and a word that runs the next ("chroot DIR", "gosu
// mysql") are words like any other. Where a wrapper's option stands right
// before the program, the wrapper's reading tells (kCommandWrappers).
constexpr std::string_view kWordBeforeProgram =
    R"((?:(?:[^-\t-\r ;&|]|-[^\t-\r ;&|]*[0-9=])[^\t-\r ;&|]*|--?)[ \t]+)";

// A Windows console's prompt, which the command follows with no blank
// ("C:\deploy>", PowerShell's "PS C:\deploy> "), whose path may hold
// blanks; a shell's prompt is a word before the program.
std::string prompt() { return R"((?:^|[\r\t "'`])(?:PS[ \t]+)?[A-Za-z]:\\[^\n\r<>:"|?*]*>[ \t]*)"; }

// An option of the programs below, with the blanks before it, and the word
// after it, which may be its value ("-u root", "-it", "--namespace=prod").
constexpr std::string_view kRunnerOption = R"((?:[ \t]+-[^\t-\r ;&|]*(?:[ \t]+[^-\t-\r ;&|][^\t-\r ;&|]*)?))";

// The programs that run the command whose words follow theirs, up to an
// option of theirs that stands right before its first word, where no word
// before it tells the program (kWordBeforeProgram reads the rest): where a
// container, a pod or a host runs it, after the word that names which, each
// option maybe with a value ("docker exec db -i", "docker compose exec db
// -T", "ssh -p 2222 deploy@db -t"). Each option and word is read once, and a
// reading ends at the first word that is none of these: none begun at one
// of these programs goes on along the line. And find, whose "-exec",
// "-execdir", "-ok" and "-okdir" run the word after them for each file it
// finds, after any of its words up to the command's end ("find /backups
// -name '*.sql' -exec", a "\;" that ends an earlier "-exec" among them):
// read from "find" and a blank, not from a word that ends so (".find(",
// "find_if"), which would keep a reading going along many a line of code.
std::string command_runner() {
  const std::string option = "(?:" + std::string(kRunnerOption) + ")*";
  return R"((?:(?:\b(?:(?:(?:docker|podman)(?:-compose)?|kubectl|oc)(?:)" + std::string(kRunnerOption) +
         R"(|[ \t]+compose)*[ \t]+(?:exec|run)|\bssh))" + option + R"([ \t]+[^-\t-\r ;&|][^\t-\r ;&|]*)" + option +
         R"()[ \t]+-[^\t-\r ;&|]*|\bfind[ \t](?:(?:[^\n;&|]|\\;)*?[ \t])?-(?:exec|ok)(?:dir)?)[ \t]+)";
}
// A path to a command, up to its last "/" or "\" ("/usr/bin/", "C:\Tools\").
constexpr std::string_view kPathToCommand = R"((?:[^-\t-\r ;&|'"`][^\t-\r ;&|'"`]*[/\\]))";
// The same in double quotes where it holds blanks, from a drive, the root
// or a variable ("C:\Program Files\MariaDB 11.2\bin\", "%ProgramFiles%\"):
// a quoted string of words is no path ("docker run -v /data:/var/lib/").
constexpr std::string_view kQuotedPathToCommand =
    R"("(?:[A-Za-z]:|[$%~.][^"\n/\\]*)?[/\\][^"\n]*[ \t][^"\n]*[/\\])";

// What stands before one of the programs a rule names: `where` (an
// alternation) and a path to it, quoted or not, maybe quoted whole.
std::string path_to_a_program(std::string_view where) {
  return "(?:" + std::string(where) + R"()["']?)" + std::string(kPathToCommand) + "?";
}

// One of the commands `names` (an alternation), the group "client", where
// it is the program a command runs, with what stands before it (`before`,
// an alternation), ".exe" after it optional, and a quote that closes it, the
// group "closing".
std::string command_word(std::string_view before, std::string_view names) {
  return "(?:" + std::string(before) + ")(?P<client>" + std::string(names) + R"()(?:\.exe)?(?P<closing>["'])?)";
}

// The commands that take a MySQL client's name, or a path ending in one, as
// a name or a path they act on, not as a program they run ("find mysql
// -name x -print", "systemctl show mysql -pMainPID", "apt-get install
// mysql"), a subcommand first where they have several, from where their
// word starts (a path or a quote may open it) up to the first word that
// holds such a name ("mysql", "mariadb", also inside a path or after a
// quote): "-p" after it is theirs. Read where a client after a word is
// read, from the same byte, so that where both read a name this one,
// listed first, wins.
constexpr std::string_view kCommandNamingAClient =
    R"((?:^|[\t\r ;&|(`])(?:[^\t-\r ;&|]*[^-0-9A-Z_a-z\t-\r ;&|])?(?:find|ls|cd|du|grep|service|systemctl|)"
    R"(journalctl|(?:apt(?:-get)?|yum|dnf|apk|brew|zypper|choco|docker|podman|kubectl)[ \t]+)"
    R"((?:install|remove|purge|add|del|uninstall|upgrade|logs|restart|stop|start|describe|get)))"
    R"((?:[ \t]+[^\t-\r ;&|]+)*?[ \t]+["']?(?:[^\t-\r ;&|'"`]*[/\\])?(?:mysql|mariadb))";

// The wrappers (command_wrappers): sudo, env, nice, nohup, time, timeout,
// watch, xargs and the tracers among them.
constexpr CommandWrapper kCommandWrappers[] = {
    {"sudo", "CDRTUghprtu",
     "chdir chroot close-from command-timeout group host login-class other-user prompt role type user", 0, true},
    {"doas", "Cu", ""},
    {"env", "CSu", "chdir split-string unset", 0, true},
    {"nice", "n", "adjustment"},
    {"ionice", "Pcnpu", "class classdata pgid pid uid"},
    {"nohup", "", ""},
    {"time", "fo", "format output"},
    {"timeout", "ks", "kill-after signal", 1},
    {"stdbuf", "eio", "error input output"},
    {"chroot", "", "groups userspec", 1},
    {"setsid", "", ""},
    {"unshare", "GRSw", "map-group map-groups map-user map-users propagation root setgid setgroups setuid wd"},
    {"systemd-run", "EHMpu",
     "description gid host machine nice on-active on-boot on-calendar on-startup on-unit-active on-unit-inactive "
     "path-property property service-type setenv slice socket-property timer-property uid unit working-directory"},
    {"xargs", "EILPadns", "arg-file delimiter max-args max-chars max-procs process-slot-var"},
    {"watch", "n", "interval"},
    {"flock", "Ew", "conflict-exit-code timeout", 1},
    {"taskset", "", "", 1},
    {"chrt", "DPT", "sched-deadline sched-period sched-runtime", 1},
    {"nsenter", "GSt", "setgid setuid target"},
    {"numactl", "CNimp", "cpunodebind interleave membind physcpubind preferred"},
    {"strace", "EIOPSUXabeopsu", "output"},
    {"ltrace", "ADFaelnopsuwx", "output"},
    {"valgrind", "", ""},
    {"unbuffer", "", ""},
};

// Where a wrapper's word starts, a path to it maybe, its name the group
// "wrapper", and its words up to one that holds the program a rule names,
// read lazily: which of them runs it, wrapper_runs_the_client tells.
std::string wrapper_and_its_words() {
  std::string names;
  for (const CommandWrapper& wrapper : kCommandWrappers) {
    names.append(names.empty() ? "" : "|").append(regex::escape(wrapper.name));
  }
  return R"((?:^|[\r;&|(`"' \t])(?:[^\t-\r ;&|'"`]*/)?(?P<wrapper>)" + names +
         R"()(?:[ \t]+[^\t-\r ;&|]+)*?[ \t]+)";
}

// A program after a word that may stand before one (kWordBeforeProgram).
std::string after_a_word() {
  return path_to_a_program(std::string(kWordStart) + std::string(kWordBeforeProgram));
}

// A program where no such word stands before it: where a command starts,
// after a Windows console's prompt, a wrapper and its words, or a quote
// that may open a command the string holds ("echo '/opt/mysql/mysql
// -u…'"), that quote the group "quote"; and by a quoted path that holds
// blanks, there or after any word.
std::string command_opening() {
  return path_to_a_program(std::string(kCommandStart) + "|" + prompt() + "|" + wrapper_and_its_words() +
                           R"(|(?P<quote>["'`])[ \t]*)") +
         "|" + std::string(kWordStart) + "[ \\t]*" + std::string(kQuotedPathToCommand);
}

// The MySQL clients: every "mysql…" and "mariadb…" program ("mysqldump",
// "mysqlsh", "mariadb-admin", "mariadb-check"). A name that goes on with
// "_" or a digit is another tool's ("mysql_config", "mysqld_safe").
constexpr std::string_view kClients = "mysql[a-z]*|mariadb[-a-z]*";

// The name of the program a command's word runs: a path to it or a quote
// that opens the command may stand before ("/usr/bin/stdbuf", "'sudo").
std::string_view program_name(std::string_view word) {
  const size_t cut = word.find_last_of("/\\\"'");
  return cut == std::string_view::npos ? word : word.substr(cut + 1);
}

// The words of a command's text, as blanks part them.
std::vector<std::string_view> blank_separated_words(std::string_view text) {
  std::vector<std::string_view> words;
  for (size_t at = text.find_first_not_of(" \t"); at != std::string_view::npos;) {
    const size_t end = std::min(text.find_first_of(" \t", at), text.size());
    words.push_back(text.substr(at, end - at));
    at = text.find_first_not_of(" \t", end);
  }
  return words;
}

// The programs that run a command in a container or a pod they name
// ("docker exec db ls", "kubectl exec mysql-0 -c mysql -- ls") or made from
// an image they name ("docker run mysql:8 ls"), as a command's word gives
// them: a path or an opening quote may stand before.
bool is_container_runner(std::string_view word) {
  word = program_name(word);
  return word == "docker" || word == "podman" || word == "docker-compose" || word == "podman-compose" ||
         word == "kubectl" || word == "oc";
}

// The options of those programs' exec and run that take the next word for
// their value: the environment, the user, the directory, kubectl's
// namespace, file and container; run's name, volumes, network, entry point,
// labels, ports, platform and host name.
constexpr std::string_view kRunnerValueOptions[] = {
    "-e", "--env", "--env-file", "-u", "--user", "-w", "--workdir", "--detach-keys", "-n", "--namespace", "-f",
    "--filename", "-c", "--container", "--name", "-v", "--volume", "--network", "--entrypoint", "-l", "--label", "-p",
    "--publish", "--platform", "-h", "--hostname"};

// Whether the words of a command before one of its words (`before`, from
// where the command starts) make that word what docker's, podman's or
// kubectl's exec or run names, not the program they run: the container, the
// pod or the image, the first word after their options ("docker exec -it
// mysql", "docker exec -u root mysql"), or an option's value there
// ("kubectl exec mysql-0 -c mysql", "docker exec -u mysql db"). An option
// not listed is read as one that takes no value: where it takes one, the
// word it reads there is taken for the container's name and the one after
// it for the program, which is read again as one (names_a_container).
bool is_named_by_a_runner(std::string_view before) {
  const std::vector<std::string_view> words = blank_separated_words(before);
  const auto runner = std::find_if(words.rbegin(), words.rend(), is_container_runner);
  if (runner == words.rend()) return false;
  const auto subcommand =
      std::find_if(runner.base(), words.end(), [](std::string_view w) { return w == "exec" || w == "run"; });
  if (subcommand == words.end()) return false;
  bool named = false, value = false;
  for (auto word = subcommand + 1; word != words.end(); ++word) {
    if (value) {
      value = false;
    } else if (*word == "--") {
      return false;
    } else if (word->starts_with('-')) {
      value = std::find(std::begin(kRunnerValueOptions), std::end(kRunnerValueOptions), *word) !=
              std::end(kRunnerValueOptions);
    } else if (named) {
      return false;
    } else {
      named = true;
    }
  }
  return value || !named;
}

// How far before a client's name its command's words are read for a
// program that names a container (is_named_by_a_runner).
constexpr size_t kCommandContextBytes = 256;

// The text of the command a client's name (group "client" of a match of the
// MySQL rules) stands in, before that name: read in the text searched,
// which the match's offset tells, back to where the command starts on its
// line, at most kCommandContextBytes.
std::string_view command_before_the_client(const regex::Captures& c) {
  const regex::Match& whole = c.whole();
  const size_t start = static_cast<size_t>(c.name("client")->data() - whole.text.data());
  const size_t seen = std::min<size_t>(whole.start + start, kCommandContextBytes);
  const std::string_view before(whole.text.data() + start - seen, seen);
  const size_t cut = before.find_last_of("\n\r;&|(`");
  return cut == std::string_view::npos ? before : before.substr(cut + 1);
}

// Whether a client's name in a match of the MySQL rules (group "client")
// names the container, pod or image in which another program runs, that
// program's words after it ("ls -plh", "-- ls -plh"): a bare word where a
// program that runs commands in containers names one (is_named_by_a_runner:
// "docker exec mysql ls -plh", "kubectl exec mysql-0 -c mysql -- ls -plh"),
// before a word that is no option, maybe after a lone "--". A name before
// an option is the client's ("docker exec mysql -uroot -p…", where the
// container's name was left out). The command's words before the name are
// read as command_before_the_client gives them.
bool names_a_container(const regex::Captures& c) {
  const regex::Match& whole = c.whole();
  const std::string_view name = *c.name("client");
  const size_t start = static_cast<size_t>(name.data() - whole.text.data()), end = start + name.size();
  if (start == 0 || !text::is_ascii_blank(whole.text[start - 1]) || end == whole.text.size() ||
      !text::is_ascii_blank(whole.text[end])) {
    return false;
  }
  const auto word_from = [&](size_t at) {
    at = std::min(whole.text.find_first_not_of(" \t", at), whole.text.size());
    return whole.text.substr(at, whole.text.find_first_of(" \t", at) - at);
  };
  std::string_view program = word_from(end);
  if (program == "--") program = word_from(static_cast<size_t>(program.data() - whole.text.data()) + program.size());
  if (program.empty() || program.starts_with('-')) return false;
  return is_named_by_a_runner(command_before_the_client(c));
}

// Whether `word` is one of `list`'s space-separated words.
bool is_listed(std::string_view list, std::string_view word) {
  for (size_t at = 0; at <= list.size();) {
    const size_t end = std::min(list.find(' ', at), list.size());
    if (list.substr(at, end - at) == word) return true;
    at = end + 1;
  }
  return false;
}

// Whether `words`, those after a wrapper's name up to a word of its
// command, are its own (CommandWrapper): its options with their values,
// then the words of no option it takes. The word after them is then the
// program it runs.
bool are_words_of(const CommandWrapper& wrapper, std::span<const std::string_view> words) {
  size_t at = 0;
  bool value = false;  // the word at `at` is an option's value
  for (; at < words.size(); ++at) {
    const std::string_view word = words[at];
    if (value) {
      value = false;
      continue;
    }
    if (word == "--") {
      ++at;
      break;
    }
    if (word.size() < 2 || word.front() != '-') break;
    value = word.starts_with("--")
                ? word.find('=') == std::string_view::npos && is_listed(wrapper.value_words, word.substr(2))
                : word.find_first_of(wrapper.value_letters, 1) == word.size() - 1;
  }
  if (value) return false;
  size_t operands = 0;
  for (; at < words.size(); ++at) {
    const size_t equals = words[at].find('=');
    if (!(wrapper.sets_variables && equals != std::string_view::npos && equals > 0)) ++operands;
  }
  return operands == wrapper.operands;
}

// The wrapper a command's word names, or nullptr.
const CommandWrapper* wrapper_named(std::string_view word) {
  const std::string_view name = program_name(word);
  for (const CommandWrapper& wrapper : kCommandWrappers) {
    if (wrapper.name == name) return &wrapper;
  }
  return nullptr;
}

// Whether a client's name after a wrapper and its words (the groups
// "wrapper" and "client" of a match of the MySQL rules) is the program the
// wrapper runs: the words after the last wrapper among them (one runs the
// next) are all that wrapper's own. Not where an option takes the name for
// its value ("sudo -u mysql", "systemd-run --unit mysql"), nor where
// another program stands between ("stdbuf -oL ls /var/lib/mysql").
bool wrapper_runs_the_client(const regex::Captures& c) {
  const std::string_view wrapper = *c.name("wrapper"), name = *c.name("client");
  const char* const end = wrapper.data() + wrapper.size();
  std::string_view between(end, static_cast<size_t>(name.data() - end));
  between.remove_suffix(between.size() - std::min(between.find_last_of(" \t") + 1, between.size()));
  const std::vector<std::string_view> words = blank_separated_words(between);
  for (size_t i = words.size(); i-- > 0;) {
    if (const CommandWrapper* inner = wrapper_named(words[i])) {
      return are_words_of(*inner, std::span(words).subspan(i + 1));
    }
  }
  return are_words_of(*wrapper_named(wrapper), words);
}

const std::array<regex::Regex, 3>& client_password_patterns();

// How many times a command a container runs is read inside another's, or
// the words after a wrapper's that name no client it runs (mask_client_command):
// "docker exec mysql docker exec mysql ..." is read so far, and past that
// each client's name as the client's.
constexpr int kContainerDepth = 3;

// A template's slot or a name in angle brackets that closes on its line
// ("{{ mysql_root_password }}", "{pw}", "<your password>"): the MySQL rules
// read it as one word with what is glued after it, blanks inside it and
// all. Angle brackets hold only what a name to fill in holds (is_placeholder):
// one glued to "-p" and left open or closing further on is a redirection's
// ("-p<backup.sql && echo restored"), which ends where its word does.
constexpr std::string_view kClosedSlot = R"((?:\{\{?[ -z|~]*\}\}?|<[-. 0-:A-Z_a-z]*>))";

// The closed slot a client's password (the last group, unquoted) opens
// with, if any.
std::optional<std::string_view> opening_slot(std::string_view password) {
  static const regex::Regex kSlot("^" + std::string(kClosedSlot));
  const std::optional<regex::Match> slot = kSlot.find(password);
  return slot ? std::optional(slot->text) : std::nullopt;
}

// Whether words in angle brackets glued to "-p" read as the shell's rather
// than as a name to fill in: a ">" after a blank or after a file
// descriptor's number ("-p<in.sql >out.sql", "-p<in.sql 2>&1"), or an
// option among them. The "<" then redirects the client's input.
bool reads_as_shell_words(std::string_view slot) {
  const std::string_view inside = slot.substr(1, slot.size() - 2);
  const size_t last = inside.find_last_not_of("0123456789");
  return slot.front() == '<' && ((last != std::string_view::npos && inside[last] == ' ') ||
                                 inside.starts_with(' ') || inside.find(" -") != std::string_view::npos);
}

// Whether a client's password is a closed slot that hides nothing, alone or
// with punctuation glued after it as prose writes it ("-p<password>:",
// "-p{{ x }},"). A value written in or around a slot is one
// ("{{Qx7real}}", "{{ x }}Glued").
bool is_slot_alone(std::string_view password) {
  const std::optional<std::string_view> slot = opening_slot(password);
  return slot && !reads_as_shell_words(*slot) && is_placeholder(*slot) &&
         password.find_first_not_of(".,:;!?)]", slot->size()) == std::string_view::npos;
}

// Where the word a client's password is ends, when angle brackets with
// blanks in them open it and it is no slot alone: at its first blank, the
// "<" being a redirection's ("-p<in.sql 2>&1"). npos for any other password,
// which is one word whole, a slot in braces with its blanks too.
size_t redirection_word_end(std::string_view password) {
  const std::optional<std::string_view> slot = opening_slot(password);
  return slot && slot->front() == '<' ? slot->find(' ') : std::string_view::npos;
}

std::string mask_client_command(const regex::Captures& c, int depth, bool& client);

// A match's text from `at` on, read as a command of its own at `depth`
// containers in: what follows a name that is no client, or a wrapper whose
// words run no client, may hold a client of its own.
std::string mask_clients_from(const regex::Captures& c, size_t at, int depth) {
  std::string rest(c.str(0).substr(at));
  if (rest.find("mysql") == std::string::npos && rest.find("mariadb") == std::string::npos) return rest;
  for (const regex::Regex& pattern : client_password_patterns()) {
    rest = pattern.replace_all_with(rest, [depth](const regex::Captures& m) {
      bool client = false;
      return mask_client_command(m, depth, client);
    });
  }
  return rest;
}

// A client's password word as the MySQL rules read it after "-p": quoted;
// a closed slot (kClosedSlot), blanks and all, with the rest of its word
// glued after it, as the shell parts words ("-p{{ mysql_root_password }}",
// "-p<your password>", "-p{{ prefix }}Qx7"); or a bare word. The shell ends
// a bare word at a blank (white space beyond ASCII is part of a word), a
// quote, a backslash and its operators ";", "|", "&&" and ")": "-pA;mysql
// -pB" gives the next command "mysql -pB". An "&" or a ")" with more of a
// word after it is no operator a command is written with ("-pP&ss)w0rd"):
// where it is unsure, the mask takes more. A slot left open ends where its
// word does ("-p<backup.sql").
std::string client_password_word() {
  return R"(('[^'\n]*'|"[^"\n]*"|)" + std::string(kClosedSlot) +
         R"([^\t-\r "'\\;&|)]*|(?:[^\t-\r "'\\;&|)]|[&)][^\t-\r "'\\;&|)])+))";
}

// A client's password (the value after "-p" that client_password_word
// reads) as a reader gets it: whole where it hides nothing, an ellipsis
// ("-p…", "-p...") a text leaves it out with, a slot alone (is_slot_alone)
// one a text is yet to fill in, a variable or a CI's own mask
// (masked_option_value); else masked, its quotes kept, and where angle
// brackets glued to "-p" redirect the client's input, masked up to the end
// of the word they open ("-p<in.sql 2>&1").
std::string masked_client_password(std::string_view password) {
  constexpr std::string_view kEllipsis = "\u2026";
  std::string_view value = password;
  while (value.starts_with('.') || value.starts_with(kEllipsis)) {
    value.remove_prefix(value.starts_with('.') ? 1 : kEllipsis.size());
  }
  if (value.empty() || is_slot_alone(value)) return std::string(password);
  const size_t word = std::min(redirection_word_end(password), password.size());
  return masked_option_value(password.substr(0, word)).append(password.substr(word));
}

// A match of the MySQL rules at `depth` containers in, as a reader gets it;
// `client` tells whether it is a client's command, whose words go on after
// it.
std::string mask_client_command(const regex::Captures& c, int depth, bool& client) {
  const std::string_view whole = c.str(0);
  client = false;
  if (!c.group(1) || (c.name("quote") && c.name("closing"))) return std::string(whole);
  const auto end_of = [&](std::string_view group) {
    return static_cast<size_t>(group.data() - whole.data()) + group.size();
  };
  if (depth < kContainerDepth) {
    // A wrapper whose words run no client leaves its words to the other
    // readings of a command: one may open where a quote does, as a shell
    // the wrapper runs reads its string ("sudo sh -c 'mysql -u…'"). A
    // container's name leaves the words after it.
    std::optional<size_t> read_again;
    if (c.name("wrapper") && !wrapper_runs_the_client(c)) {
      read_again = end_of(*c.name("wrapper"));
    } else if (names_a_container(c)) {
      read_again = end_of(*c.name("client"));
    }
    if (read_again) {
      std::string read = std::string(whole.substr(0, *read_again)).append(mask_clients_from(c, *read_again, depth + 1));
      client = read != whole;  // a client in the words of one that is none goes on after them
      return read;
    }
  }
  client = true;
  return std::string(c.str(1)).append(masked_client_password(c.str(c.size() - 1)));
}

// Group 1 a MySQL client's command up to its first "-p", the groups
// "client", "quote" and "closing" as command_word and command_opening read
// them, the last group the password; no group 1 where the client's name is
// a name another command acts on (kCommandNamingAClient). A name quoted
// alone after a quote where no command starts (its quote closes right after
// the name) is an argument of the word before it ("find "/var/lib/mysql"
// -name x"), not the client. A name that names a container
// (names_a_container) or that a wrapper's words take otherwise
// (wrapper_runs_the_client) is no client either: the words after it, or
// after the wrapper's name, are read again for one, as a command of their
// own. The passwords after the first are the next rule's
// (mask_passwords_after_the_first).
std::string mask_client_password(const regex::Captures& c) {
  bool client = false;
  return mask_client_command(c, 0, client);
}

// The patterns of the MySQL rules (make_rules tells them apart), in the
// order the rules run: the client's name, its words up to its first "-p",
// and the password there (client_password_word).
const std::array<regex::Regex, 3>& client_password_patterns() {
  static const std::array<regex::Regex, 3> patterns = [] {
    const std::string password = R"([ \t](?:[^\n;&|]*?[ \t])??-p))" + client_password_word();
    return std::array<regex::Regex, 3>{
        regex::Regex("(?m)" + std::string(kCommandNamingAClient) + "|(" + command_word(after_a_word(), kClients) +
                     password),
        regex::Regex("(?m)(" + command_word(command_opening(), kClients) + password),
        regex::Regex("(?m)(" + command_word(path_to_a_program(command_runner()), kClients) + password)};
  }();
  return patterns;
}

// The next match of `pattern` in `text` at or after `from`, searched for
// again only where the last one found (`next`) starts before `from`: a
// walk that asks so at rising offsets reads the text once.
const regex::Captures* next_match(const regex::Regex& pattern, std::string_view text, size_t from,
                                  std::optional<regex::Captures>& next, bool& exhausted) {
  if (exhausted) return nullptr;
  if (!next || next->whole().start < from) {
    next = pattern.captures_at(text, from);
    exhausted = !next;
  }
  return next ? &*next : nullptr;
}

// The mask of a client's password, which the MySQL rules write
// (masked_client_password), in the quotes of a quoted password or not.
constexpr std::string_view kMaskedPassword = R"(["']?\[SEC\]["']?)";

// Whether a password (client_password_word) is one the rules masked,
// quoted or not.
bool is_masked_password(std::string_view password) {
  if (password.size() >= 2 && (password.front() == '\'' || password.front() == '"') &&
      password.back() == password.front()) {
    password = password.substr(1, password.size() - 2);
  }
  return password == "[SEC]";
}

// Where the first password the rules masked ends in a match of
// passwords_after_the_first_pattern, which holds one: "-p[SEC]", its
// quotes around it where it was quoted.
size_t end_of_first_mask(std::string_view command) {
  constexpr std::string_view kMask = "[SEC]";
  for (size_t at = command.find(kMask); at != std::string_view::npos; at = command.find(kMask, at + 1)) {
    const size_t quote = at > 0 && (command[at - 1] == '\'' || command[at - 1] == '"') ? 1 : 0;
    if (command.substr(0, at - quote).ends_with("-p")) {
      const size_t end = at + kMask.size();
      return end + (quote != 0 && end < command.size() && command[end] == command[at - 1] ? 1 : 0);
    }
  }
  return 0;
}

// Whether `words` hold a "-p" after a blank with a value glued to it that
// the rules have not masked: most commands give one password, and then
// hold none.
bool holds_unmasked_password(std::string_view words) {
  for (size_t at = words.find("-p"); at != std::string_view::npos; at = words.find("-p", at + 2)) {
    if (at == 0 || (words[at - 1] != ' ' && words[at - 1] != '\t')) continue;
    const std::string_view value = words.substr(at + 2);
    if (value.empty() || value.front() == ' ' || value.front() == '\t') continue;
    const size_t quote = value.front() == '\'' || value.front() == '"' ? 1 : 0;
    if (!value.substr(quote).starts_with("[SEC]")) return true;
  }
  return false;
}

// A client's command from its first password, which the MySQL rules masked,
// up to its last "-p" before the shell ends the command: the passwords
// after the first as a reader gets them. The words after a client's
// command up to where another command opens are its own, each password
// among them masked: one given twice ("mysql -h db -pOld -pNew shop", of
// which the client takes the last), or a client's run right after with
// nothing between ("mysql -uroot -pA mysql -uroot -pB", a log whose line
// feeds were lost); every "-p" word of a MySQL client is its password ("-P"
// is the port). Another command opens where the MySQL rules read one: a
// client's, a wrapper's, a runner's or one that names a client as its
// argument, each read as those rules read it in the text the match was
// found in. The words after a command that runs no client are another
// program's, and stay ("mysqldump -p… systemd-run -u mysql ls -plh"). The
// commands are read only up to the last password not yet masked, each
// reading's next match searched for once it falls behind: a long line of
// commands is read in one walk by each.
std::string mask_passwords_after_the_first(const regex::Captures& c) {
  static const regex::Regex kPassword("([ \\t]-p)" + client_password_word());
  const regex::Match& match = c.whole();
  const std::string_view text(match.text.data() - match.start, match.start + match.text.size());
  const size_t first_end = match.start + end_of_first_mask(match.text);
  if (!holds_unmasked_password(text.substr(first_end))) return std::string(match.text);
  const std::array<regex::Regex, 3>& readings = client_password_patterns();
  std::array<std::optional<regex::Captures>, 3> next_reading;
  std::array<size_t, 3> from{};  // where each reading's next search starts at the earliest
  std::array<bool, 3> exhausted{};
  std::optional<regex::Captures> next_password;
  bool no_password = false;
  // Where a reading's program stands: its wrapper's name or its client's,
  // or where a command that names a client starts.
  const auto opening_of = [&text](const regex::Captures& reading) {
    const std::optional<std::string_view> program = reading.name("wrapper") ? reading.name("wrapper")
                                                                            : reading.name("client");
    return program ? static_cast<size_t>(program->data() - text.data()) : reading.whole().start;
  };
  std::string out(match.text.substr(0, first_end - match.start));
  bool client = true;  // the words at `at` are a client's
  size_t at = first_end;
  while (const regex::Captures* password = next_match(kPassword, text, at, next_password, no_password)) {
    if (is_masked_password(password->str(2))) {
      out.append(text.substr(at, password->whole().end - at));
      at = password->whole().end;
      continue;
    }
    // The next command: the reading whose program stands first (a
    // wrapper's, the client's; the words before it, the word before a
    // client's name too, "-pA1 mysql", are the last command's). A reading
    // is searched for again once its program falls behind.
    const regex::Captures* reading = nullptr;
    size_t opening = text.size();
    for (size_t i = 0; i < readings.size(); ++i) {
      if (!exhausted[i] && (!next_reading[i] || opening_of(*next_reading[i]) < at)) {
        next_reading[i] = readings[i].captures_at(text, std::max(at, from[i]));
        exhausted[i] = !next_reading[i];
      }
      if (!exhausted[i] && opening_of(*next_reading[i]) < opening) {
        reading = &*next_reading[i];
        opening = opening_of(*reading);
      }
    }
    if (password->whole().start < opening) {
      out.append(text.substr(at, password->whole().start - at));
      if (client) {
        out.append(password->str(1)).append(masked_client_password(password->str(2)));
      } else {
        out.append(password->str(0));
      }
      at = password->whole().end;
      continue;
    }
    out.append(text.substr(at, opening - at));
    at = opening;
    // A command that names a client as its argument ("find mysql -name x")
    // keeps the client's reading after a word from its words, not the
    // others: find's "-exec" may run the client there. Its words are
    // another program's.
    if (!reading->group(1)) {
      client = false;
      from[0] = reading->whole().end;
      next_reading[0].reset();
      continue;
    }
    const std::string read = mask_client_command(*reading, 0, client);
    // A client found in the words of one that is none goes on after them.
    client = client || read != reading->str(0);
    out.append(std::string_view(read).substr(opening - reading->whole().start));
    at = reading->whole().end;
  }
  out.append(text.substr(at));
  return out;
}

// The pattern of mask_passwords_after_the_first: a client's name, its
// first password masked, and its words up to the last "-p" with a value
// before the shell ends the command. Only where it ends is wanted of a
// match, which the automata tell without reading groups over a long line.
const regex::Regex& passwords_after_the_first_pattern() {
  static const regex::Regex pattern = regex::Regex::without_captures(
      "(?m)(?:" + std::string(kClients) + R"()(?:\.exe)?["']?[ \t](?:[^\n;&|]*?[ \t])??-p)" +
      std::string(kMaskedPassword) + R"([^\n;&|]*[ \t]-p)" + client_password_word());
  return pattern;
}

// A connection string's "Key=value", and the keys that tell a connection
// string from other text with ";" in it. A braced value may hold ";" or
// "=", not both: every match of the password rules holds a "=" with a ";"
// after it, so a reading of pairs begun at an earlier key cannot go on
// inside braces over such a match ("x={ Server=b;Pwd=c }") and past it, to
// wherever the braces close. A template's doubled braces ("{{ .Values.host
// }}") close with one "}" more.
constexpr std::string_view kConnectionValue = R"((?:\{(?:[^}=\n]*|[^};\n]*)\}\}?|[^;\n"'{]*))";
constexpr std::string_view kConnectionKey = R"((?:driver|server|data source|uid|user id)[ \t]*=)";
// A JDBC URL up to its first ";": the pairs of its tail after it are a
// connection string's too ("jdbc:sqlserver://db:1433;user=app;password=...").
constexpr std::string_view kJdbcUrl = R"(jdbc:[a-z0-9]+:[^;\s"'{}]*)";
// What opens an interpolated string ($"...", $@"...", f"..."), whose braced
// values are the program's slots, not a connection string's quoting.
constexpr std::string_view kInterpolatedStringOpener = R"re((?:(?:\$@?|@\$)"|\b[fF]["']))re";
// A byte of a braced value in ODBC's quoting, where "}}" stands for one "}"
// ("{Qx7}}pass}" holds "Qx7}pass").
constexpr std::string_view kBracedByte = R"((?:[^}\r\n]|\}\}))";
// A braced value of a connection string's key, up to where its braces
// close (`ends`, after its bytes): doubled, a template's ("{{
// .Values.db.password }}"), at the first "}}"; single, ODBC's quoting, at
// the first "}" no second "}" follows. A mask of the value leaves none of
// its braces behind.
std::string braced_key_value(std::string_view ends) {
  return R"(\{(?:\{[^{}\r\n]*\}\}|)" + std::string(kBracedByte) + "*" + std::string(ends) + ")";
}
// Where a braced value ends when it may be left open: at the "}" that
// closes it or, never closed, at its line's end (a carriage return, a CR LF
// line's or a redrawn line's, taken with it: the mask gives it back,
// value_end). A reading of the value then always ends in a match. One that
// died at the line's end would keep every match after its "{" from being
// found until then (RE2 reports the leftmost match once every reading
// begun before it has ended), once per match on a long line
// ("Server=s;Pwd={x;Server=t;Pwd=...;" repeated). A value whose end is not
// known is masked to the line's end.
constexpr std::string_view kOpenValueEnd = R"((?:\}|\r|$))";
// A value of such a key that is not braced.
constexpr std::string_view kBareKeyValue = R"([^;&\s"'\\{][^;&\s"'\\]*)";

// Where the value a mask stands for ends, in the text of a match's group
// that ends with it: before the carriage return that a value left open to
// its line's end took.
size_t value_end(const regex::Match& value) {
  return value.text.ends_with('\r') ? value.end - 1 : value.end;
}

// Whether a value a mask would stand for hides nothing: a placeholder, or
// a brace left open with nothing after it on its line, an expression of an
// interpolated string that goes on on the next ("$\"...;Pwd={").
bool is_no_key_value(std::string_view value) {
  return is_placeholder(value) || (value.starts_with('{') && value.find_first_not_of("{ \t") == std::string_view::npos);
}

// A match of the Azure keys' rule with its value, group 2, masked.
std::string mask_key_value(const regex::Captures& c) {
  const regex::Match& whole = c.whole();
  return std::string(c.str(1)).append("[SEC]").append(whole.text.substr(value_end(*c.group(2)) - whole.start));
}

bool key_value_hides_nothing(const regex::Captures& c) {
  const regex::Match& value = *c.group(2);
  return is_no_key_value(value.text.substr(0, value_end(value) - value.start));
}

bool opens_interpolated_string(std::string_view text) {
  static constexpr std::string_view kOpeners[] = {"$\"", "$@\"", "@$\"", "f\"", "f'", "F\"", "F'"};
  return std::any_of(std::begin(kOpeners), std::end(kOpeners),
                     [&](std::string_view opener) { return text.starts_with(opener); });
}

bool is_interpolated_slot(std::string_view v);

// The parts of a match of a connection-string password rule: group 1 what
// leads to the password, group 2 its "key=value" (group 4 for a braced
// value that holds a key of the string, read to where it ends), and where
// the key that tells the string comes after it, group 3 the pairs up to
// that key and the key's.
struct ConnectionPassword {
  std::string_view head;   // kept before the mask, the password's key included
  std::string_view value;  // what the mask stands for
  std::string_view tail;   // kept after it
};

ConnectionPassword connection_password(const regex::Captures& c) {
  const regex::Match& whole = c.whole();
  const regex::Match& pair = *c.group(c.group(2) ? 2 : 4);
  const size_t start = pair.start + pair.text.find('=') + 1 - whole.start, end = value_end(pair) - whole.start;
  return {whole.text.substr(0, start), whole.text.substr(start, end - start), whole.text.substr(end)};
}

std::string mask_connection_password(const regex::Captures& c) {
  const ConnectionPassword p = connection_password(c);
  return std::string(p.head).append("[SEC]").append(p.tail);
}

// Whether a connection string's password hides nothing. A slot of a format
// string or a template ("{0}", "{}", "{pwd}", "{{ .Values.db.password }}",
// "%s", "{password!r}") is one wherever it stands, beside literal values
// too. Braces around other bytes quote a literal ("{Qx7;pass}",
// "{Qx7real}"), but in an interpolated string, where an expression in
// braces is the program's, whatever words it holds ("$\"...;Pwd={pw2}\"").
bool connection_password_hides_nothing(const regex::Captures& c) {
  const ConnectionPassword p = connection_password(c);
  return is_no_key_value(p.value) || (is_interpolated_slot(p.value) && opens_interpolated_string(p.head));
}

std::vector<Rule> make_rules() {
  // Every match holds one of the key names spelt out: "api" or "private"
  // alone would send each URL path with "/api/" and each "private"
  // declaration through the rules.
  const std::vector<std::string_view> llm_cues = {"apikey", "api_key", "api-key", "token"};
  std::vector<std::string_view> secret_cues = llm_cues;
  secret_cues.insert(secret_cues.end(),
                     {"secret", "passwd", "password", "privatekey", "private_key", "private-key"});
  std::vector<Rule> r;
  // A private key: from its begin line to its end line, or, cut short, as
  // far as its key material goes (the pattern finds the begin line; the
  // redactor takes the key from there, mask_private_keys). A key's tail
  // with no begin line is found from its end line.
  r.push_back({"private-key-redaction", "[PK]", regex::Regex("-----BEGIN" + std::string(kPrivateKeyLineTail)),
               "[PK]", {"private key"}});
  r.back().one_pass_pattern = "-----(?:BEGIN|END)" + std::string(kPrivateKeyLineTail);
  // The "${" of a shell expansion is read with the name, whose operator
  // (":=") is then no assignment.
  r.push_back({"aws-secret-key-redaction", "[AWSKEY]",
               regex::Regex(R"((?im)((?:\$\{)?\b(?:aws_)?secret(?:_access)?_key)" + gap() + "[=:]" + gap() +
                            ")([A-Za-z0-9/+=]{24,})"),
               "", {"secret"}, {"_key"}, mask_aws_secret_key, nullptr, 2 * kGapLineFeeds, {"_key", "=", ":"}});
  // Long-term (AKIA) and temporary (ASIA) access-key identifiers, and the
  // 40-byte secret key when it is written straight after its id
  // ("AKIA...:wJalr..."), which no key name announces.
  r.push_back({"aws-access-key-id-redaction", "[AWSID]",
               regex::Regex(R"((?m)\b((?:AKIA|ASIA)[A-Z0-9]{16})\b)"
                            R"((?:([:;,|=]|[ \t]+)([A-Za-z0-9/+]{40})([^A-Za-z0-9/+=\n]|$))?)"),
               "", {"akia", "asia"}, {}, mask_access_key_pair});
  // ghp_ personal access, gho_ OAuth, ghu_ user-to-server, ghs_
  // server-to-server, ghr_ refresh tokens, and fine-grained personal access
  // tokens.
  r.push_back({"github-token-redaction", "[GHTOK]",
               regex::Regex(R"(\b(?:gh[pousr]|github_pat)_[A-Za-z0-9_]{20,}\b)"), "[GHTOK]",
               {"ghp_", "gho_", "ghu_", "ghs_", "ghr_", "github_pat_"}});
  // The header as written on the wire, or quoted as in JSON.
  r.push_back({"bearer-token-redaction", "[BEARER]",
               regex::Regex(authorization_header() + "bearer" + gap(true) + ")([A-Za-z0-9._~+/=-]{8,})"),
               "${1}[BEARER]", {"bearer"}, {"authorization"}, nullptr, nullptr, 3 * kGapLineFeeds,
               header_endings({"bearer"})});
  // "eyJ" is the base64url form of the bytes `{"` that open a JSON header.
  r.push_back({"jwt-redaction", "[JWT]",
               regex::Regex(R"(\beyJ[A-Za-z0-9_-]{2,}\.[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{5,}\b)"), "[JWT]",
               {"eyj"}});
  // A user-info runs to the last "@" of the authority: a password may hold
  // "@" itself.
  const std::string later_pieces = "(?:@" + std::string(kUserInfoByte) + "+)*";
  Rule database_url{"db-credential-redaction", "[DBCRED]",
                    regex::Regex(R"((?i)\b((?:postgres(?:ql)?|mysql|mongodb(?:\+srv)?|redis|mssql)://)[^@\s/]+)" +
                                 later_pieces + "@"),
                    "${1}[DBCRED]@", {"://"}, {"@"}, nullptr, may_hold_user_info};
  database_url.hides_nothing = url_password_hides_nothing;
  r.push_back(std::move(database_url));
  // Any other scheme: the password goes, the user name stays unless it is a
  // token itself. Database URIs are masked whole by the rule above.
  r.push_back({"db-credential-redaction", "[DBCRED]",
               regex::Regex("([A-Za-z0-9+.-]+://)(" + std::string(kUserInfoByte) + "+" + later_pieces + ")@"), "",
               {"://"}, {"@"}, mask_url_user_info, may_hold_user_info});
  // Each assignment rule reads a value on the line of its name first, then
  // a value alone on a later line, so that a nested key ("secrets:\n
  // db_password: x") is read as the assignment it is.
  const std::string llm_key_name =
      R"((?:openai|deepseek|anthropic|gemini|google|azure[_-]?openai|groq|mistral|cohere|)"
      R"(huggingface|openrouter|xai|replicate)[_-]?(?:api[_-]?key|token))";
  const std::vector<std::string_view> llm_names = {"openai", "deepseek", "anthropic",   "gemini",     "google",
                                                   "azure",  "groq",     "mistral",     "cohere",     "huggingface",
                                                   "openrouter", "xai",  "replicate"};
  // The "${" of a shell expansion is read with the name, as for AWS keys.
  r.push_back({"llm-api-key-redaction", "[LLMKEY]",
               regex::Regex(R"((?im)((?:\$\{)?["']?)" + llm_key_name + assignment() + ")" + assigned_value()), "",
               llm_cues, llm_names, mask_llm_key});
  // On a key's own line the vendor's name may end a longer name
  // ("VITE_OPENAI_API_KEY"), as it may on the line of its value.
  r.push_back({"llm-api-key-redaction", "[LLMKEY]",
               regex::Regex(assignment_on_a_later_line("[A-Za-z0-9_.-]*" + llm_key_name)), "", llm_cues, llm_names,
               mask_llm_key_on_a_later_line, may_hold_a_later_value, kGapLineFeeds, {":", "="}, true, nullptr,
               may_run_to_a_later_value});
  // The keys of OpenAI projects and of Anthropic, known by their prefix
  // where no key name announces them.
  r.push_back({"llm-api-key-redaction", "[LLMKEY]", regex::Regex(R"(\bsk-(?:proj|ant)-[A-Za-z0-9_-]{20,})"),
               "[LLMKEY]", {"sk-proj-", "sk-ant-"}});
  // What may stand before a key name and go with it: a file name's "/", a
  // quote, or on the name's line the "$" or "${" of a shell expansion
  // ("${TOKEN:-}", whose operator is then no assignment). The byte before a
  // name may be the line feed that ends the line before, after one of those.
  const std::string key_name = R"((?:\$\{?|/?["']?))" + secret_key_name();
  // A name in a URL's query or fragment (after "?", "&", its HTML escape
  // "&amp;", or a "#" glued to the URL) has a value that ends at the next
  // "&": that form comes first, so that it wins where both start, and what
  // follows the value ("&useSSL=true") stays. Elsewhere a value may hold
  // "&".
  const std::string query_secret = R"(((?:/?["']?))" + query_key_name(R"((?:[?&]|&amp;|[^\s]#))") + "=)" +
                                   assigned_value(kQueryValueByte);
  // The default a shell expansion gives a secret's name, after ":-", ":=",
  // "-" or "=" ("${DB_PASSWORD:-dev}"), is a value like any other: it goes,
  // the operator stays. That form comes before the plain assignment, which
  // reads the same "${" and name with a ":" after them, and leaves an
  // expansion's operand alone: a default that expands another variable
  // ("${X:-$Y}", whose value would open with "$") or none ("${X:-}") is no
  // value, nor are an alternate (":+") and the message of a check (":?").
  // One rule with the assignment: a text is searched once for both.
  const std::string expansion_default =
      R"((\$\{)" + secret_key_name("") + R"(:?[-=]["']?))" + assigned_value();
  r.push_back({"secret-redaction", "[SEC]",
               regex::Regex("(?im)" + query_secret + "|" + expansion_default + "|(" + key_name + assignment() + ")" +
                            assigned_value()),
               "", secret_cues, {}, mask_assigned_secret, nullptr, 1, {"/", "\"", "'", "$", "${"}, false, nullptr,
               may_run_to_a_key_name});
  r.push_back({"secret-redaction", "[SEC]", regex::Regex(assignment_on_a_later_line(secret_key_name(""))), "",
               secret_cues, {}, mask_secret_on_a_later_line, may_hold_a_later_value, kGapLineFeeds, {":", "="}, true,
               nullptr,
               may_run_to_a_later_value});
  // A value whose pair's name names a secret, as a container's environment,
  // a task definition, a parameter store and an app's settings write it:
  // "- name: DB_PASSWORD" with "value: ..." a later key of the same item
  // (kubectl's and helm's YAML), the "name" member with the "value" member
  // on a later line (kubectl's and the cloud CLIs' indented JSON: "Name",
  // "Type", "Value" from a parameter store, "name", "slotSetting", "value"
  // from an app's settings), the value first (objects whose keys a tool
  // sorted), both members on one line in either order (one-line JSON, also
  // held in a JSON string: the copy of an applied object kept in an
  // annotation), with other members of the same object between them, as
  // many as kPairLinesApart lines or kPairMembersApart members. A diff's
  // sign may open the lines. The name is read as the assignments read a
  // key's, whole, or as the last part of a path; only its value goes
  // ("valueFrom:" is no value). Five rules: on one line, and over lines
  // from the name or from the value, where each line carries a log's prefix
  // and where the lines carry a diff's sign at most, which a long text is
  // searched for only near the lines that hold one pair's key (after a
  // prefix, or opening the line) before one that holds the other's alike.
  // Over lines the two orders are rules of their own: a search begun at a
  // name whose object holds no value of its own ends at the next item's
  // value, which may begin a pair of its own, its name after it. The rules
  // under a prefix run first: a text whose pairs carry none, which they
  // leave as it is, has its lines read once for them and the first rule
  // without (a rule that masks has them read again for the next).
  {
    const std::string comma = R"([ \t]*,[ \t]*)";
    const std::string name = pair_name();
    const std::string value = "(" + std::string(kJsonStringByte) + "+)";
    const std::string between = members_between_pair_keys(comma);
    r.push_back({"secret-redaction", "[SEC]",
                 regex::Regex("(?i)" + json_member("name", name) + between + comma + json_member("value", value) + "|" +
                              json_member("value", value) + between + comma + json_member("name", name)),
                 "", secret_cues, {"\"value"}, mask_pair_value, nullptr, 0, {}, false, pair_value_hides_nothing<1, 2>});
    r.push_back({"secret-redaction", "[SEC]", pair_name_first_under_a_prefix(), "", secret_cues,
                 {"\"value", "value:"},
                 mask_pair_value_under_a_prefix<kNameKeyWord, pair_name_first, pair_value_after_its_name>, nullptr,
                 kPairLinesApart + 1, each_byte_of(kPairNameLineEnds), true, nullptr,
                 may_run_between_pair_keys_under_a_prefix, pair_name_line_under_a_prefix(false)});
    r.push_back({"secret-redaction", "[SEC]", pair_value_first_under_a_prefix(), "", secret_cues,
                 {"\"value", "value:"},
                 mask_pair_value_under_a_prefix<kValueKeyWord, pair_value_first, pair_value_before_its_name>, nullptr,
                 kPairLinesApart + 1, each_byte_of(kPairValueLineEnds), true, nullptr,
                 may_run_between_pair_keys_under_a_prefix, pair_name_line_under_a_prefix(true)});
    r.push_back({"secret-redaction", "[SEC]", pair_name_first(), "", secret_cues, {"\"value", "value:"},
                 mask_pair_value_after_its_name, nullptr, kPairLinesApart + 1, each_byte_of(kPairNameLineEnds), true,
                 pair_value_hides_nothing<5, 6, 7, 11>, may_run_between_pair_keys});
    r.push_back({"secret-redaction", "[SEC]", pair_value_first(), "", secret_cues, {"\"value", "value:"},
                 mask_pair_value_before_its_name, nullptr, kPairLinesApart + 1, each_byte_of(kPairValueLineEnds), true,
                 nullptr, may_run_between_pair_keys});
  }
  // An option's value follows it on its line (in a help text the line after
  // "--token" describes it), quoted (the quotes stay; as for curl's options,
  // a quote followed by a blank or a quote closes a program's string) or
  // not. wget names a password for each protocol and for a proxy
  // ("--http-password", "--proxy-passwd").
  r.push_back({"secret-redaction", "[SEC]",
               regex::Regex(std::string(R"((?i)(--(?:(?:ftp|http|proxy)-)?)") + std::string(kSecretWords) + "(?:=|" +
                            std::string(kBlank) +
                            R"re(+))(?:(')([^\s'"][^'\n]*)(')|(")((?:[^\s"'\\]|\\.)(?:[^"\\\n]|\\.)*)(")|)re"
                            R"re(([A-Za-z0-9_-][^\s]+)))re"),
               "${1}${2}${5}[SEC]${4}${7}", secret_cues, {"--"}});
  // Credentials that no key name announces: the tokens of vendors whose
  // tokens carry a fixed prefix (Stripe secret and restricted keys, Google
  // API keys, OAuth access tokens and OAuth client secrets, GitLab personal
  // access tokens, Slack tokens, npm access tokens, which are exactly 36
  // letters and digits, unlike npm's own "npm_config_cache" names, Vault
  // service tokens, SendGrid keys, 22 and 43 base64url bytes after their
  // "SG.", unlike a class name after a namespace "SG.") and a Slack webhook's
  // path, which is its credential (the host stays); the basic and token
  // schemes of an authorisation header, and the secrets of curl's
  // credential options.
  r.push_back({"secret-redaction", "[SEC]",
               regex::Regex(R"((?m)\b(?:[rs]k_(?:live|test)_[A-Za-z0-9]{16,}|AIza[A-Za-z0-9_-]{35,}|)"
                            R"(ya29\.[A-Za-z0-9_-]{20,}|GOCSPX-[A-Za-z0-9_-]{20,}|)"
                            R"(glpat-[A-Za-z0-9_-]{20,}|xox[abeoprs]-[A-Za-z0-9-]{10,}|npm_[A-Za-z0-9]{36}\b|)"
                            R"(hvs\.[A-Za-z0-9_-]{24,}|SG\.[A-Za-z0-9_-]{22}\.[A-Za-z0-9_-]{43}([^A-Za-z0-9_\n-]|$)|)"
                            R"((hooks\.slack\.com/services/)T[A-Za-z0-9]+/B[A-Za-z0-9]+/[A-Za-z0-9]+))"),
               "${2}[SEC]${1}",
               {"k_live_", "k_test_", "aiza", "ya29.", "gocspx-", "glpat-", "xox", "npm_", "hvs.", "sg.",
                "hooks.slack.com/services/"}});
  r.push_back({"secret-redaction", "[SEC]",
               regex::Regex(authorization_header() + "(?:basic|token)" + gap(true) + ")([A-Za-z0-9._~+/=-]{8,})"),
               "${1}[SEC]", {"basic", "token"}, {"authorization"}, nullptr, nullptr, 3 * kGapLineFeeds,
               header_endings({"basic", "token"})});
  // The command ("curl", "curl.exe", a path to it, quoted or not), not a
  // client named "curl/8.0" in a request log, from its name to its end,
  // where "docker run -u 1000:1000" names ids, if it gives a credential
  // option: it may give several, or hold another curl command's, and every
  // secret goes (mask_curl_passwords). A match that stopped at the first
  // secret would leave the next for a search that starts past the command's
  // name. Its cues are the name with what may follow it, as a request log's
  // client does not; an option holds no literal of its own ("-sSLku").
  r.push_back({"secret-redaction", "[SEC]",
               regex::Regex(R"((?i)\bcurl(?:\.exe)?["']?(?:[ \t])" + std::string(kSameCommandByte) + "*?)?" +
                            std::string(kCurlCredentialOption) + std::string(kSameCommandByte) + "*"),
               "", {"curl ", "curl\t", "curl.exe", "curl\"", "curl'"}, {}, mask_curl_passwords});
  // The password of a connection string where a driver, server, data source
  // or user of the same string stands before it, or a JDBC URL (a shell's
  // "cd /srv; PWD=/srv make" sets a working directory), and in a rule of its
  // own, where one stands after it. A match holds the opening of an
  // interpolated string before its pairs, whose braced values are the
  // program's (connection_password_hides_nothing). The forms, and Azure's
  // keys below, are three rules: with them in one pattern, a reading of
  // pairs that had begun at a key before a match of another form would go
  // on past it to the line's end looking for a password (through
  // "x=pwd=..." or a SAS URL), and the match would not be found until then,
  // each one on a long line of pairs. Alone, each form's reading of the
  // pairs after a key ends at the first password it could take, which is
  // its own match.
  {
    const std::string key(kConnectionKey), key_value(kConnectionValue), opener(kInterpolatedStringOpener);
    const std::string pair = R"([ \t]*[^;=\n"'{}]+=)" + key_value;
    // ODBC's "Pwd", braced or not, and "Password" with a braced value,
    // which the assignments do not read; the "key=value" a group.
    const auto password = [](const std::string& braced) {
      return "((?:pwd=(?:" + braced + "|" + std::string(kBareKeyValue) + ")|password=" + braced + "))";
    };
    // The same second cues for both rules (the URL tells the form before
    // a key only), so that the test in front of the rules looks once.
    const std::vector<std::string_view> password_cues = {"pwd=", "password="};
    const std::vector<std::string_view> key_cues = {"driver", "server", "data source", "uid", "user id", "jdbc:"};
    Rule after_key{"secret-redaction", "[SEC]",
                   regex::Regex("(?im)((?:" + opener + "(?:" + pair + ";)*?)?" + R"(\b(?:)" + key + key_value + "|" +
                                std::string(kJdbcUrl) + ");(?:" + pair + ";)*?[ \\t]*)" +
                                password(braced_key_value(kOpenValueEnd))),
                   "", password_cues, key_cues, mask_connection_password};
    after_key.hides_nothing = connection_password_hides_nothing;
    r.push_back(std::move(after_key));
    // Before its key a braced password must close, and the pairs after it
    // lead to the key; or the value, read as above to where it ends (closed
    // or not), holds the key ("Pwd={x;Uid=app;Server=db", its brace never
    // closed) and is masked whole. Every match of the rule holds a key after
    // a ";", so a reading of a braced value begun before a match and not
    // ended has read that key by the match's end, and ends in a match of its
    // own rather than dying at the line's end. A blank may stand before the
    // password, as after a log's prefix.
    const std::string byte(kBracedByte);
    Rule before_key{"secret-redaction", "[SEC]",
                    regex::Regex(R"((?im)((?:^|[;"'= \t]|)" + opener + R"()[ \t]*)(?:)" +
                                 password(braced_key_value(R"(\})")) + "((?:;" + pair + R"()*?;[ \t]*)" + key +
                                 key_value + R"()|((?:pwd|password)=\{)" + byte + R"(*;[ \t]*)" + key + byte + "*" +
                                 std::string(kOpenValueEnd) + "))"),
                    "", password_cues, key_cues, mask_connection_password};
    before_key.hides_nothing = connection_password_hides_nothing;
    r.push_back(std::move(before_key));
  }
  // Azure storage account and service bus keys, and a shared access
  // signature in a URL's query: braced values, then bare ones. Apart, the
  // bare values' rule reads a match's groups in one pass (a braced value,
  // whose "}" may close it or begin an escaped "}}", takes RE2's slower
  // search for groups at every match: a fifth more for a settings line of
  // pairs), and the braced values' rule is searched only in a text where
  // a brace follows some "=".
  const std::string azure_key = R"(((?:^|[;"' \t])(?:accountkey|sharedaccesskey)=|[?&]sig=))";
  r.push_back({"secret-redaction", "[SEC]",
               regex::Regex("(?im)" + azure_key + "(" + braced_key_value(kOpenValueEnd) + ")"), "",
               {"accountkey=", "sharedaccesskey=", "sig="}, {"={"}, mask_key_value});
  r.back().hides_nothing = key_value_hides_nothing;
  r.push_back({"secret-redaction", "[SEC]", regex::Regex("(?im)" + azure_key + "(" + std::string(kBareKeyValue) + ")"),
               "${1}[SEC]", {"accountkey=", "sharedaccesskey=", "sig="}});
  // A password given by a short option on a logged command line: after
  // "-p" of a registry or cloud login; for sshpass, its own "-p" among the
  // options before the command it runs ("-f", "-d" and "-P" take a value).
  // Only within the command: "docker login ... && docker run -p 8080:80"
  // publishes a port. Two rules: a login's "-p" may stand any words after
  // it, and in one pattern a login logged with no separator before an
  // sshpass ("[run] docker login ... --password-stdin [run] sshpass -p...")
  // kept each sshpass match from being found until the login's reading had
  // run to the line's end. Alone, a login's reading ends at the first "-p"
  // with its value, which is its own match.
  const std::string option_value = R"(('[^'\n]*'|"[^"\n]*"|[^\s"'\\]+))";
  r.push_back({"secret-redaction", "[SEC]",
               regex::Regex(R"((?m)(\b(?:az|docker|podman|buildah|skopeo|oc|helm registry) login\b)"
                            R"([^\n;&|]*?[ \t]-p(?:[ \t]+|=)))" +
                            option_value),
               "", {" login"}, {}, mask_option_value});
  r.push_back({"secret-redaction", "[SEC]",
               regex::Regex(R"((?m)(\bsshpass(?:[ \t]+(?:-[fdP][ \t]*[^\s;&|]+|-[evhV][^\s;&|]*))*[ \t]+-p[ \t]*))" +
                            option_value),
               "", {"sshpass"}, {}, mask_option_value});
  // The password attached to "-p" of the MySQL clients (whose "-p" alone
  // asks for it and "-P" is the port), where the client is the program a
  // command runs, not a word inside another ("-I/usr/include/mysql"), an
  // option's value ("-o mysql"), a name or a path another command acts on
  // ("find mysql", kCommandNamingAClient) nor a container's name
  // (names_a_container), within that command: its first "-p". Rules of
  // their own (client_password_patterns): the client after a word, with the
  // commands that name it in the same pattern so that they come first; where
  // a command starts, after a prompt, a wrapper's words (kCommandWrappers) or
  // a quote; where a program runs it. With the logins' forms, or with each
  // other, a pattern would pass the 512 instructions up to which RE2 reads a
  // match's groups by its bit-state search, and each match would cost three
  // times as much through its NFA.
  for (const regex::Regex& pattern : client_password_patterns()) {
    r.push_back({"secret-redaction", "[SEC]", pattern, "", {"mysql", "mariadb"}, {}, mask_client_password});
  }
  // The passwords of a client's command after its first, which the rules
  // above masked: one given twice, a client's run right after with nothing
  // between (mask_passwords_after_the_first). Only a text the rules above
  // changed holds a match: the one pass over the rules' patterns looks for
  // a mask, and the rule looks only where one stands.
  r.push_back({"secret-redaction", "[SEC]", passwords_after_the_first_pattern(), "", {"mysql", "mariadb"}, {},
               mask_passwords_after_the_first,
               [](std::string_view text) { return text.find("[SEC]") != std::string_view::npos; }});
  r.back().one_pass_pattern = "-p" + std::string(kMaskedPassword);
  // A .netrc entry, on one line or over several: the machine it is for, its
  // login or account (one of them at least: "machine learning password
  // strength" names none), then its password. Its words may also stand
  // apart by the escaped line ends of a text held in a string; seven gaps.
  // Any word may end a line of it; its cues are rare together.
  const std::string netrc_gap = gap(true, R"((?:[^\S\n]|\\[nrt]))");
  const std::string netrc_word = R"([^\s"'\\]+)";
  r.push_back({"secret-redaction", "[SEC]",
               regex::Regex(R"((\bmachine)" + netrc_gap + netrc_word + "(?:" + netrc_gap + "(?:login|account)" +
                            netrc_gap + netrc_word + "){1,2}" + netrc_gap + "password" + netrc_gap + ")(" +
                            netrc_word + ")"),
               "${1}[SEC]", {"machine"}, {"password"}, nullptr, nullptr, 7 * kGapLineFeeds});
  // The credential of an .npmrc's "_auth", base64 of "user:password" as
  // basic credentials are. "_auth" stands as a word (a line's setting, a
  // registry's "//host/:_auth", one after the escaped line end of a text
  // held in a string, "echo \"_auth=...\" >> ~/.npmrc", "npm config set
  // _auth ..."), its name maybe quoted as a command's argument ("npm config
  // set \"//host/:_auth\" ..."), and is set with "=" or given its value
  // after blanks. Elsewhere than in an .npmrc "_auth" may be any program's
  // name, and at a line's start too base64 of no pair assigns no credential
  // ("_auth = None" in Python), nor does what is no base64 ("_auth =
  // HTTPBasicAuth(...)"). What closes the value stays: a quote, a blank, a
  // backslash, the carriage return of a CR LF line.
  r.push_back({"secret-redaction", "[SEC]",
               regex::Regex(R"((?m)((?:\\[nr]|\b)_auth["']?(?:[ \t]*=|[ \t])[ \t]*["']?))"
                            R"(((?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{4}|[A-Za-z0-9+/]{3}=|[A-Za-z0-9+/]{2}==)))"
                            R"((["' \t\\\r]|$))"),
               "", {"_auth"}, {}, mask_basic_credential});
  // A Docker client's config ("auth": "..."), whose value is base64 of
  // "user:password" (not "none", "Kerberos" or a token).
  r.push_back({"secret-redaction", "[SEC]",
               regex::Regex(R"((\\*"auth\\*"[ \t]*:[ \t]*\\*")([A-Za-z0-9+/]{8,}={0,2})(\\*"))"), "",
               {"\"auth"}, {}, mask_basic_credential});
  // The values of a Cookie header (session ids and the like), and the one
  // cookie a Set-Cookie header sets; names and attributes stay.
  r.push_back({"secret-redaction", "[SEC]",
               regex::Regex(R"((?i)(\b(set-)?cookie\\*["']?[ \t]*:[ \t]*\\*["']?))"
                            R"(([^\s;"'\\=]+=[^\s;"'\\]*(?:;[ \t]*[^\s;"'\\=]+=[^\s;"'\\]*)*))"),
               "", {"cookie"}, {}, mask_cookie_values});
  return r;
}

bool is_identifier_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool all_of_bytes(std::string_view text, bool (*test)(char)) {
  return !text.empty() && std::all_of(text.begin(), text.end(), test);
}

// "$NAME", "$1", "$env:NAME", "${...}", "$(System.AccessToken)" (an Azure
// Pipelines variable, or a Key Vault secret's, whose names hold dashes:
// "$(github-pat)"), "%NAME%" (a Windows variable).
bool is_variable(std::string_view v) {
  if (v.size() >= 2 && v.front() == '$') {
    const std::string_view name = v.substr(1);
    if (name.front() == '{') return name.size() >= 2 && name.back() == '}';
    if (name.front() == '(') {
      return name.size() >= 3 && name.back() == ')' &&
             all_of_bytes(name.substr(1, name.size() - 2),
                          [](char c) { return is_identifier_byte(c) || c == '.' || c == '-'; });
    }
    return all_of_bytes(name, [](char c) { return is_identifier_byte(c) || c == ':'; });
  }
  return v.size() >= 3 && v.front() == '%' && v.back() == '%' && all_of_bytes(v.substr(1, v.size() - 2), is_identifier_byte);
}

// A printf conversion: "%s", "%d", "%-8s", "%(name)s", "%lu".
bool is_printf_conversion(std::string_view v) {
  if (v.size() < 2 || v.front() != '%') return false;
  size_t i = 1;
  if (v[i] == '(') {
    const size_t close = v.find(')', i);
    if (close == std::string_view::npos) return false;
    i = close + 1;
  }
  while (i < v.size() && std::string_view("-+ #0123456789.*").find(v[i]) != std::string_view::npos) ++i;
  const std::string_view letters = v.substr(i);
  return !letters.empty() && letters.size() <= 3 &&
         std::all_of(letters.begin(), letters.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// A byte of a name or a path in braces ("{user.password}", "{args[0]}",
// "{Db:Password}", "{{ .Values.db-password }}").
bool is_name_byte(char c) {
  return is_identifier_byte(c) || c == '.' || c == '-' || c == ':' || c == ' ' || c == '[' || c == ']';
}

// Whether the byte before `at` ends an operand: a name, an index, a call.
bool ends_operand(std::string_view expression, size_t at) {
  return at > 0 && (is_identifier_byte(expression[at - 1]) || expression[at - 1] == ')' || expression[at - 1] == ']');
}

// Whether the "??" at `at` gives a default for what may be null ("pw ??
// string.Empty"): blanks on both sides and an operand past each. Glued
// between two words it reads as a value's bytes ("pass??word").
bool is_default_operator(std::string_view expression, size_t at) {
  if (!expression.substr(at).starts_with("?? ") || at == 0 || expression[at - 1] != ' ') return false;
  const size_t left = expression.find_last_not_of(' ', at - 1);
  const size_t right = expression.find_first_not_of(' ', at + 2);
  return left != std::string_view::npos && right != std::string_view::npos &&
         (ends_operand(expression, left + 1) || expression[left] == '\'' || expression[left] == '"') &&
         (is_identifier_byte(expression[right]) ||
          std::string_view("$('\"").find(expression[right]) != std::string_view::npos);
}

// The expression a value holds in braces, or nullopt when the braces hold
// other bytes ("{p@ss!}", "{Qx7;pass}"), or none. An expression is names
// and paths ("{pwd}", "{0}", "{}", "{user.password}", "{args[0]}", "{{
// .Values.db.password }}"), with strings of such bytes and calls
// ("{config[\"Db:Password\"]}", "{get_password()}", "{{ lookup('env',
// 'DB_PASSWORD') }}"), variables ("{$config['db']}", "{{ $.Values.pw }}"),
// a member of what may be null and a default for it
// ("{settings?.Db?.Password}", "{pw ?? string.Empty}"), a conversion and a
// format ("{password!r}", "{pwd:s}", "{pwd!s:>10}", a debug format "{pw:?}"
// or "{pw:#?}"), and in a template's action (doubled braces) or statement
// ("{% if db_password is defined %}") its filters after a "|" ("{{
// db_password | default(omit) }}"); or a printf conversion ("{%d}"). A name
// glued after a call or a string ("{Pass(word)1}") makes no expression, nor
// does a "?" or a "$" that no expression's syntax places so ("{S3cr3t??}",
// "{p$ss}").
std::optional<std::string_view> braced_expression(std::string_view v) {
  size_t open = 0;
  while (open < v.size() && v[open] == '{') ++open;
  size_t close = 0;
  while (close < v.size() - open && v[v.size() - 1 - close] == '}') ++close;
  if (open == 0 || open != close) return std::nullopt;
  std::string_view inner = v.substr(open, v.size() - open - close);
  if (is_printf_conversion(text::trim_ascii(inner))) return inner;
  bool action = open >= 2;  // a template's, where filters follow a "|"
  if (open == 1 && inner.size() >= 2 && inner.front() == '%' && inner.back() == '%') {
    inner = inner.substr(1, inner.size() - 2);
    if (text::trim_ascii(inner).empty()) return std::nullopt;
    action = true;
  }
  size_t depth = 0;      // of a call's parentheses
  bool format = false;   // past the ":" of a format, where its fill and alignment may stand
  bool closed = false;   // right after a call's ")" or a string
  for (size_t at = 0; at < inner.size(); ++at) {
    const char c = inner[at];
    const bool glued = std::exchange(closed, false);
    if (c == '\'' || c == '"') {
      const size_t end = inner.find(c, at + 1);
      if (glued || end == std::string_view::npos ||
          !std::all_of(inner.begin() + at + 1, inner.begin() + end, [](char b) { return is_name_byte(b) || b == '/'; })) {
        return std::nullopt;
      }
      at = end;
      closed = true;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth == 0) return std::nullopt;
      --depth;
      closed = true;
    } else if (c == '!') {
      // A conversion ("!r", "!s", "!a"), alone or before a format.
      if (at + 1 == inner.size() || std::string_view("rsa").find(inner[at + 1]) == std::string_view::npos ||
          (at + 2 < inner.size() && inner[at + 2] != ':')) {
        return std::nullopt;
      }
      ++at;
    } else if (c == '?') {
      const bool member = inner.substr(at).starts_with("?.") && ends_operand(inner, at) && at + 2 < inner.size() &&
                          (text::is_ascii_letter(inner[at + 2]) || inner[at + 2] == '_');
      if (member || is_default_operator(inner, at)) {
        ++at;
      } else if (!format || at + 1 != inner.size()) {
        return std::nullopt;
      }
    } else if (c == '$') {
      if ((at > 0 && is_identifier_byte(inner[at - 1])) || at + 1 == inner.size() ||
          !(text::is_ascii_letter(inner[at + 1]) || inner[at + 1] == '_' || inner[at + 1] == '.')) {
        return std::nullopt;
      }
    } else if (!((c == ',' && depth > 0) || (c == '|' && action) ||
                 (format && std::string_view("<>^+#").find(c) != std::string_view::npos) ||
                 (is_name_byte(c) && !(glued && is_identifier_byte(c))))) {
      return std::nullopt;
    }
    if (c == ':' && depth == 0) format = true;
  }
  return depth == 0 ? std::optional(inner) : std::nullopt;
}

// Whether a run of letters and digits in `name` holds both: a program
// names its values in words and indexes ("db_password", "args[0]"), and a
// value mixes them ("Qx7real", "hunter2"). A call's parentheses join its
// name and its arguments in one run ("{hunter(2)}" is a value's shape).
bool mixes_letters_and_digits(std::string_view name) {
  bool letter = false, digit = false;
  for (const char c : name) {
    if (text::is_ascii_letter(c)) {
      letter = true;
    } else if (text::is_ascii_digit(c)) {
      digit = true;
    } else if (c != '(' && c != ')') {
      letter = digit = false;
    }
    if (letter && digit) return true;
  }
  return false;
}

// A slot of an interpolated string: an expression in braces, the program's
// whatever words its names hold ("{pw2}"), unless a string in it mixes
// letters and digits ("{'Qx7real'}" writes a value in place).
bool is_interpolated_slot(std::string_view v) {
  const std::optional<std::string_view> expression = braced_expression(v);
  if (!expression) return false;
  for (size_t at = expression->find_first_of("'\""); at != std::string_view::npos;) {
    const size_t end = expression->find((*expression)[at], at + 1);
    if (mixes_letters_and_digits(expression->substr(at + 1, end - at - 1))) return false;
    at = expression->find_first_of("'\"", end + 1);
  }
  return true;
}

// Whether a word of an expression mixes letters and digits, the path a
// template reads a secret store at aside ("with secret
// \"kv/data/shop2/db\""): the store keeps no entry under a value, so the
// words of its path name where one is kept, whatever they hold.
bool expression_mixes_letters_and_digits(std::string_view expression) {
  constexpr std::string_view kStoreRead = "secret";
  size_t from = 0;  // where the words yet to judge start
  for (size_t at = expression.find(kStoreRead); at != std::string_view::npos;
       at = expression.find(kStoreRead, at + 1)) {
    const size_t path = expression.find_first_not_of(' ', at + kStoreRead.size());
    if ((at > 0 && expression[at - 1] != ' ' && expression[at - 1] != '(') || path == at + kStoreRead.size() ||
        path == std::string_view::npos || expression[path] != '"') {
      continue;
    }
    const size_t end = expression.find('"', path + 1);
    if (end == std::string_view::npos) break;
    if (mixes_letters_and_digits(expression.substr(from, path - from))) return true;
    from = end + 1;
    at = end;
  }
  return mixes_letters_and_digits(expression.substr(from));
}

// A CloudFormation dynamic reference ("{{resolve:ssm-secure:/shop2/prod/db-pw:3}}",
// "{{resolve:secretsmanager:MyRDSSecret:SecretString:password}}"): the
// name of a parameter or a secret of the store the keywords name, with its
// version or its fields. Its words are a path's, a version's, an ARN's:
// the store finds no entry under a value written there.
bool is_dynamic_reference(std::string_view v) {
  constexpr std::string_view kOpen = "{{resolve:", kClose = "}}";
  constexpr std::string_view kStores[] = {"ssm:", "ssm-secure:", "secretsmanager:"};
  if (v.size() < kOpen.size() + kClose.size() || !v.starts_with(kOpen) || !v.ends_with(kClose)) return false;
  const std::string_view reference = v.substr(kOpen.size(), v.size() - kOpen.size() - kClose.size());
  return std::any_of(std::begin(kStores), std::end(kStores), [&](std::string_view store) {
    return reference.starts_with(store) &&
           all_of_bytes(reference.substr(store.size()), [](char c) {
             return is_identifier_byte(c) || std::string_view("./:+=@-").find(c) != std::string_view::npos;
           });
  });
}

// One slot of a format string or a template: an expression in braces none
// of whose words mixes letters and digits ("{pwd}", "{0}", "{}", "{{
// .Values.db.password }}", "{password!r}", "{%d}", "{pw:?}"), or a dynamic
// reference. ODBC quotes a literal value in braces, and a real one mixes
// them ("{Qx7real}", "{{Qx7real}}").
bool is_one_template_slot(std::string_view v) {
  if (is_dynamic_reference(v)) return true;
  const std::optional<std::string_view> expression = braced_expression(v);
  return expression && !expression_mixes_letters_and_digits(*expression);
}

// A slot, or a template's actions and statements one after another with
// nothing between them, each a slot ("{{ with secret \"kv/data/shop/db\"
// }}{{ .Data.data.password }}{{ end }}"): text between them is written as
// it stands ("{% if prod %}{{ pw }}{% else %}Qx7real{% endif %}").
bool is_template_slot(std::string_view v) {
  if (is_one_template_slot(v)) return true;
  size_t actions = 0;
  while (!v.empty()) {
    const std::string_view close = v.starts_with("{{") ? "}}" : v.starts_with("{%") ? "%}" : "";
    const size_t end = close.empty() ? std::string_view::npos : v.find(close, 2);
    if (end == std::string_view::npos || !is_one_template_slot(v.substr(0, end + 2))) return false;
    v.remove_prefix(end + 2);
    ++actions;
  }
  return actions >= 2;
}

// "<password>", "<your-api-key>": a name to fill in.
bool is_angle_slot(std::string_view v) {
  return v.size() >= 3 && v.front() == '<' && v.back() == '>' &&
         all_of_bytes(v.substr(1, v.size() - 2),
                      [](char c) { return is_identifier_byte(c) || c == '-' || c == '.' || c == ' ' || c == ':'; });
}

// "(protected)", "(hidden)": a value the program printed in its place.
bool is_withheld(std::string_view v) {
  return v.size() >= 3 && v.front() == '(' && v.back() == ')' &&
         all_of_bytes(v.substr(1, v.size() - 2), [](char c) { return (c >= 'a' && c <= 'z') || c == ' '; });
}

// Zeros and "x"s, at least four, with separators between ("xxxx-xxxx",
// "0000"): the filling of a documentation example.
bool is_example_filling(std::string_view v) {
  const auto example_byte = [](char c) { return c == '0' || c == 'x' || c == 'X' || c == '-' || c == '_' || c == '.'; };
  return all_of_bytes(v, example_byte) &&
         std::count_if(v.begin(), v.end(), [](char c) { return c == '0' || c == 'x' || c == 'X'; }) >= 4;
}

// The fixed prefixes of the vendor tokens the rules know, which an example
// of such a token keeps before its filling.
constexpr std::string_view kVendorTokenPrefixes[] = {
    "sk_live_", "sk_test_",    "rk_live_", "rk_test_", "AKIA",  "ASIA",  "ghp_",     "gho_",   "ghu_",  "ghs_",
    "ghr_",     "github_pat_", "xoxa-",    "xoxb-",    "xoxe-", "xoxo-", "xoxp-",    "xoxr-",  "xoxs-", "AIza",
    "ya29.",    "GOCSPX-",     "glpat-",   "npm_",     "hvs.",  "SG.",   "sk-proj-", "sk-ant-"};

// The path of a Slack webhook as its documentation writes it
// ("T00000000/B00000000/XXXXXXXX"): its team's and its bot's fixed letter,
// each before a filling, then a filling.
bool is_webhook_path_example(std::string_view v) {
  const size_t team_end = v.find('/');
  if (team_end == std::string_view::npos) return false;
  const size_t bot_end = v.find('/', team_end + 1);
  if (bot_end == std::string_view::npos) return false;
  const std::string_view team = v.substr(0, team_end);
  const std::string_view bot = v.substr(team_end + 1, bot_end - team_end - 1);
  return team.starts_with('T') && bot.starts_with('B') && is_example_filling(team.substr(1)) &&
         is_example_filling(bot.substr(1)) && is_example_filling(v.substr(bot_end + 1));
}

// An example of a credential's shape, not a credential: a filling alone,
// after a vendor's fixed prefix ("sk_live_XXXXXXXX", "ghp_000000000000"),
// or a Slack webhook's path. A word before the filling ("Welcome_0000",
// "Tr0ub4dor-xxxx") makes a value of it.
bool is_example_value(std::string_view v) {
  if (is_example_filling(v) || is_webhook_path_example(v)) return true;
  return std::any_of(std::begin(kVendorTokenPrefixes), std::end(kVendorTokenPrefixes), [&](std::string_view prefix) {
    return v.starts_with(prefix) && is_example_filling(v.substr(prefix.size()));
  });
}

}  // namespace

std::span<const CommandWrapper> command_wrappers() { return kCommandWrappers; }

std::span<const Rule> builtin_rules() {
  static const std::vector<Rule> rules = [] {
    std::vector<Rule> made = make_rules();
    // A long text is searched for a rule whose matches may hold a line feed
    // in pieces seen as far as its bound reaches past their ends.
    for (const Rule& rule : made) {
      if (rule.pattern.may_match_line_feed() && rule.line_feeds == 0) {
        throw std::logic_error("redaction: a rule that may match a line feed needs a bound");
      }
      // A line's ending is read after its white space, ASCII case aside.
      const auto readable = [](std::string_view ending) {
        return !ending.empty() && std::none_of(ending.begin(), ending.end(), [](char c) {
          return static_cast<unsigned char>(c) >= 0x80 || text::is_ascii_space_byte(c);
        });
      };
      if ((!rule.line_endings.empty() && !rule.pattern.may_match_line_feed()) ||
          (rule.always_over_lines && rule.line_endings.empty())) {
        throw std::logic_error("redaction: line endings tell where a match that holds a line feed may start");
      }
      if (!std::all_of(rule.line_endings.begin(), rule.line_endings.end(), readable)) {
        throw std::logic_error("redaction: a line ending is ASCII without white space");
      }
    }
    return made;
  }();
  return rules;
}

bool is_placeholder(std::string_view value) {
  std::string_view v = value;
  while (v.size() >= 2 && (v.front() == '"' || v.front() == '\'' || v.front() == '`') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  if (v.empty()) return false;
  // "null", also as a printed object's field ("accountKey=null,",
  // "password=null)" in a toString), where the value took what closes it.
  if (v.size() >= 4 && text::ascii_lower(v.substr(0, 4)) == "null" &&
      v.find_first_not_of(",)", 4) == std::string_view::npos) {
    return true;
  }
  // A value the program hid itself: a CI's stars, Ansible's no_log text.
  if (v.find_first_not_of('*') == std::string_view::npos || v == "VALUE_SPECIFIED_IN_NO_LOG_PARAMETER") return true;
  // A mask written already, by this library or by the program.
  if (count_masks(v) == 1 && v.front() == '[' && v.back() == ']') return true;
  return is_variable(v) || is_printf_conversion(v) || is_template_slot(v) || is_angle_slot(v) || is_withheld(v) ||
         is_example_value(v);
}

std::string expand_template(std::string_view templ, const regex::Captures& c) {
  std::string out;
  size_t at = 0;
  for (size_t open = templ.find("${"); open != std::string_view::npos; open = templ.find("${", at)) {
    const size_t close = templ.find('}', open);
    if (close == std::string_view::npos) break;
    const std::optional<uint64_t> group = text::parse_u64(templ.substr(open + 2, close - open - 2));
    if (!group) break;
    out.append(templ.substr(at, open - at)).append(c.str(static_cast<size_t>(*group)));
    at = close + 1;
  }
  out.append(templ.substr(at));
  return out;
}

std::string mask_match(const Rule& rule, const regex::Captures& match, std::vector<std::string>* hidden) {
  std::string masked = rule.rewrite ? rule.rewrite(match) : expand_template(rule.replacement, match);
  const std::string_view whole = match.str(0);
  if (masked == whole) return masked;
  std::vector<std::string> stretches;
  append_hidden(whole, masked, stretches);
  const bool hides_nothing =
      rule.hides_nothing != nullptr
          ? rule.hides_nothing(match)
          : !stretches.empty() &&
                std::all_of(stretches.begin(), stretches.end(), [](const std::string& s) { return is_placeholder(s); });
  if (hides_nothing) return std::string(whole);
  if (hidden != nullptr) hidden->insert(hidden->end(), std::make_move_iterator(stretches.begin()),
                                        std::make_move_iterator(stretches.end()));
  return masked;
}

namespace {

// The markers a text may show, each once, and by the byte after their "[",
// which of them open so.
struct Masks {
  Masks() {
    std::vector<std::string_view> all = {kUserRuleMarker, kValueMask};
    for (const Rule& rule : builtin_rules()) all.push_back(rule.marker);
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    if (all.size() > 32) throw std::logic_error("redaction: more masks than bits");
    for (size_t i = 0; i < all.size(); ++i) {
      const std::string_view m = all[i];
      if (m.size() < 2 || !m.starts_with('[') || m.find('[', 1) != std::string_view::npos) {
        throw std::logic_error("redaction: a mask must open with its only bracket");
      }
      by_second[static_cast<unsigned char>(m[1])] |= uint32_t{1} << i;
    }
    markers = std::move(all);
  }

  std::vector<std::string_view> markers;
  std::array<uint32_t, 256> by_second{};
};

// Calls f(start, end) for each marker the text shows, in order.
template <class F>
void for_each_marker(std::string_view text, F f) {
  // Each mask opens with its only "[": the masks a text shows stand at its
  // "[" bytes, none inside another, and one at most at each.
  static const Masks masks;
  for (size_t at = text.find('['); at != std::string_view::npos && at + 1 < text.size();
       at = text.find('[', at + 1)) {
    uint32_t candidates = masks.by_second[static_cast<unsigned char>(text[at + 1])];
    while (candidates != 0) {
      const std::string_view m = masks.markers[static_cast<size_t>(__builtin_ctz(candidates))];
      candidates &= candidates - 1;
      if (text.compare(at, m.size(), m) != 0) continue;
      f(at, at + m.size());
      break;
    }
  }
}

}  // namespace

size_t count_masks(std::string_view text) {
  size_t n = 0;
  for_each_marker(text, [&](size_t, size_t end) {
    // A marker followed by "=" names its kind in a legend line; it hides nothing.
    if (end == text.size() || text[end] != '=') ++n;
  });
  return n;
}

void append_hidden(std::string_view original, std::string_view masked, std::vector<std::string>& hidden) {
  // The kept pieces: before the first marker, between markers, after the
  // last. The first opens the original and the last closes it; each one
  // between is looked for after the piece before it.
  std::vector<std::string_view> kept;
  size_t from = 0;
  for_each_marker(masked, [&](size_t start, size_t end) {
    kept.push_back(masked.substr(from, start - from));
    from = end;
  });
  if (kept.empty()) return;
  const std::string_view last = masked.substr(from);
  if (!original.starts_with(kept.front())) {
    hidden.emplace_back(original);
    return;
  }
  const size_t stop = original.size() >= kept.front().size() + last.size() && original.ends_with(last)
                          ? original.size() - last.size()
                          : original.size();
  size_t at = kept.front().size();
  for (size_t i = 1; i <= kept.size() && at <= stop; ++i) {
    // The stretch a marker stands for ends where the next kept piece starts.
    const size_t next = i < kept.size() && !kept[i].empty() ? original.find(kept[i], at) : stop;
    const size_t end = std::min(next, stop);
    if (end > at) hidden.emplace_back(original.substr(at, end - at));
    if (i < kept.size()) at = end + kept[i].size();
  }
}

}  // namespace quellarix::core::redaction
