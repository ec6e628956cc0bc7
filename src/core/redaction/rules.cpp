#include "core/redaction/rules.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>

#include <openssl/evp.h>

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
// bytes; or a "/" or "+" (as a third of base64 secrets start) and at least
// one value byte more.
std::string assigned_value() {
  const std::string byte(kValueByte);
  return "([A-Za-z0-9_-]" + byte + "*|[/+]" + byte + "+)";
}

// A key name that holds a secret word as a word of its own: the name starts
// with it (what stands before it, no letter, digit or "_", or the escaped
// line end of a text held in a string, is kept with the name), or a "_",
// "-" or "." stands before it, or it is the capitalised word of a camel-case
// name, or the end of a name in capitals ("PGPASSWORD", "-DAPI_KEY"), or the
// end of a name that a qualifier glued to it starts ("authtoken"). After it
// the name may go on with a plural "s", digits, "_" or "-" and more letters,
// or a capitalised word, but not with small letters ("secretstorage") and
// not with a "." ("token.ttl", "client_secret_test.go": a field of the key
// or a file name). So "libsecret" or "jsonwebtoken" are no keys.
std::string secret_key_name() {
  const std::string words(kSecretWords);
  const std::string name_start = R"((?:(?:^|[^A-Za-z0-9_]|\\[nrt])|[A-Za-z0-9_][A-Za-z0-9_.-]*[_.-]))";
  return "(?:(?:" + name_start + words + R"(|[A-Za-z0-9_][A-Za-z0-9_.-]*(?-i:[a-z0-9]))" +
         std::string(kCapitalSecretWords) +
         R"(|(?-i:[A-Z][A-Z0-9]*(?:API_?KEY|TOKEN|SECRET|PASSWD|PASSWORD|PRIVATE_?KEY)))" +
         R"()s?[0-9]*(?:[_-][A-Za-z0-9]+|(?-i:[A-Z])[A-Za-z0-9]*)*|)" + name_start + std::string(kGluedQualifiers) +
         words + "s?)";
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

// The same with the value on a later line, past a blank one at most
// ("password:" and "  hunter2" on the next line, as YAML continues a plain
// value). Such a value stands alone on its line: a pattern reading this
// follows its value with kLaterLineValueEnd. A word that opens the next line
// of a program ("if token:", then "return token") or a nested key
// ("secrets:", then "db: x") is no value.
std::string assignment_to_later_line() {
  const std::string b(kBlank);
  return R"((?:\\*["']?))" + b + "*[:=]" + b + "*(?:\\n" + b + "*){1," + std::to_string(kGapLineFeeds) +
         R"(}(?:\\*["'])?)";
}

// A group of what closes a value that stands alone on its line: a closing
// quote and blanks, up to the line end. Patterns using it read (?m).
constexpr std::string_view kLaterLineValueEnd = R"((\\*["']?[^\S\n]*)$)";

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
bool assigns_nothing(std::string_view head, std::string_view value) {
  const std::string_view separator = text::trim_end(head.substr(0, head.find_last_not_of("\\\"'") + 1));
  if (!separator.ends_with(':')) return false;
  const bool file = head.starts_with('/');
  const bool qualified = separator.size() == head.size() && is_debian_architecture(value) && head.size() >= 2 &&
                         !text::is_ascii_space_byte(head[head.size() - 2]);
  return file || qualified;
}

std::string mask_assigned_secret(const regex::Captures& c) {
  if (assigns_nothing(c.str(1), c.str(2))) return std::string(c.str(0));
  return std::string(c.str(1)) + "[SEC]";
}

// The same for a value on a later line; group 3 what closes its line.
std::string mask_assigned_secret_on_later_line(const regex::Captures& c) {
  if (assigns_nothing(c.str(1), c.str(2))) return std::string(c.str(0));
  return std::string(c.str(1)) + "[SEC]" + std::string(c.str(3));
}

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

// Group 1 what stands before a password option's value, group 2 the value,
// quoted or not: the quotes stay around the mask. A shell variable
// ("$REGISTRY_PASSWORD") and a value the CI already masked ("***") hide
// nothing.
std::string mask_option_value(const regex::Captures& c) {
  const std::string_view value = c.str(2);
  const bool quoted = value.size() >= 2 && (value.front() == '\'' || value.front() == '"');
  const std::string_view bare = quoted ? value.substr(1, value.size() - 2) : value;
  if (bare.empty() || bare.front() == '$' || bare.find_first_not_of('*') == std::string_view::npos) {
    return std::string(c.str(0));
  }
  std::string out(c.str(1));
  if (quoted) out.push_back(value.front());
  out.append("[SEC]");
  if (quoted) out.push_back(value.back());
  return out;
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
// "||", ";" and "|" end it; a lone "&" stands in a URL's query as often as
// it sends a command to the background.
constexpr std::string_view kSameCommandByte = R"((?:[^\n;&|]|&[^\n;&|]))";

// Where a command's word may stand, with what stands before it: where a
// command starts (a line's start, a carriage return that redraws the line,
// a shell separator, an opening bracket or quote, each with blanks after
// it), or after a word that is no option (a prompt's "$", a trace's "+",
// "sudo", "echo", a container's name), so that an option's value ("-o
// mysql") is no command. An optional path leads to the command
// ("/usr/bin/", "C:\Tools\").
constexpr std::string_view kCommandWordStart =
    R"((?:(?:^|[\r;&|(`"'])[ \t]*|(?:^|[ \t])[^-\s;&|][^\s;&|]*[ \t]+))"
    R"((?:[^-\s;&|'"`][^\s;&|'"`]*[/\\])?)";

// A connection string's "Key=value" (a braced value may hold ";"), and the
// keys that tell a connection string from other text with ";" in it.
constexpr std::string_view kConnectionValue = R"((?:\{[^}\n]*\}|[^;\n"'{]*))";
constexpr std::string_view kConnectionKey = R"((?:driver|server|data source|uid|user id)[ \t]*=)";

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
  // redactor takes the key from there, mask_private_keys).
  r.push_back({"private-key-redaction", "[PK]", regex::Regex("-----BEGIN" + std::string(kPrivateKeyLineTail)),
               "[PK]", {"private key"}});
  r.push_back({"aws-secret-key-redaction", "[AWSKEY]",
               regex::Regex(R"((?im)\b((?:aws_)?secret(?:_access)?_key)" + gap() + "[=:]" + gap() +
                            ")([A-Za-z0-9/+=]{24,})"),
               "${1}[AWSKEY]", {"secret"}, {"_key"}, nullptr, nullptr, 2 * kGapLineFeeds, {"_key", "=", ":"}});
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
  r.push_back({"db-credential-redaction", "[DBCRED]",
               regex::Regex(R"((?i)\b((?:postgres(?:ql)?|mysql|mongodb(?:\+srv)?|redis|mssql)://)[^@\s/]+)" +
                            later_pieces + "@"),
               "${1}[DBCRED]@", {"://"}, {"@"}, nullptr, may_hold_user_info});
  // Any other scheme: the password goes, the user name stays unless it is a
  // token itself. Database URIs are masked whole by the rule above.
  r.push_back({"db-credential-redaction", "[DBCRED]",
               regex::Regex("([A-Za-z0-9+.-]+://)(" + std::string(kUserInfoByte) + "+" + later_pieces + ")@"), "",
               {"://"}, {"@"}, mask_url_user_info, may_hold_user_info});
  // Each assignment rule reads a value on the line of its name first, then
  // a value alone on a later line, so that a nested key ("secrets:\n
  // db_password: x") is read as the assignment it is.
  const std::string llm_key_name =
      R"((?im)((?:["']?)(?:openai|deepseek|anthropic|gemini|google|azure[_-]?openai|groq|mistral|cohere|)"
      R"(huggingface|openrouter|xai|replicate)[_-]?(?:api[_-]?key|token))";
  const std::vector<std::string_view> llm_names = {"openai", "deepseek", "anthropic",   "gemini",     "google",
                                                   "azure",  "groq",     "mistral",     "cohere",     "huggingface",
                                                   "openrouter", "xai",  "replicate"};
  r.push_back({"llm-api-key-redaction", "[LLMKEY]", regex::Regex(llm_key_name + assignment() + ")" + assigned_value()),
               "${1}[LLMKEY]", llm_cues, llm_names});
  r.push_back({"llm-api-key-redaction", "[LLMKEY]",
               regex::Regex(llm_key_name + assignment_to_later_line() + ")" + assigned_value() +
                            std::string(kLaterLineValueEnd)),
               "${1}[LLMKEY]${3}", llm_cues, llm_names, nullptr, nullptr, kGapLineFeeds, {":", "="}, true});
  // The keys of OpenAI projects and of Anthropic, known by their prefix
  // where no key name announces them.
  r.push_back({"llm-api-key-redaction", "[LLMKEY]", regex::Regex(R"(\bsk-(?:proj|ant)-[A-Za-z0-9_-]{20,})"),
               "[LLMKEY]", {"sk-proj-", "sk-ant-"}});
  // The byte before a name may be the line feed that ends the line before,
  // after a "/" or a quote there.
  const std::string secret_name = R"((?im)((?:/?["']?))" + secret_key_name();
  r.push_back({"secret-redaction", "[SEC]", regex::Regex(secret_name + assignment() + ")" + assigned_value()), "",
               secret_cues, {}, mask_assigned_secret, nullptr, 1, {"/", "\"", "'"}});
  r.push_back({"secret-redaction", "[SEC]",
               regex::Regex(secret_name + assignment_to_later_line() + ")" + assigned_value() +
                            std::string(kLaterLineValueEnd)),
               "", secret_cues, {}, mask_assigned_secret_on_later_line, nullptr, 1 + kGapLineFeeds,
               {"/", "\"", "'", ":", "="}, true});
  // An option's value follows it on its line: in a help text the line after
  // "--token" describes it.
  r.push_back({"secret-redaction", "[SEC]",
               regex::Regex(std::string(R"((?i)(--)") + std::string(kSecretWords) + "(?:=|" + std::string(kBlank) +
                            R"(+))([A-Za-z0-9_-][^\s]+))"),
               "${1}[SEC]", secret_cues, {"--"}});
  // Credentials that no key name announces: the tokens of vendors whose
  // tokens carry a fixed prefix (Stripe secret and restricted keys, Google
  // API keys, OAuth access tokens and OAuth client secrets, GitLab personal
  // access tokens, Slack tokens, npm access tokens, which are exactly 36
  // letters and digits, unlike npm's own "npm_config_cache" names, Vault
  // service tokens, SendGrid keys, 22 and 43 base64url bytes after their
  // "SG.", unlike a class name after a namespace "SG.") and a Slack webhook's
  // path, which is its credential (the host stays); the basic and token
  // schemes of an authorisation header, and the password of curl's user
  // option.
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
  // client named "curl/8.0" in a request log; its user option up to the
  // command's end, where "docker run -u 1000:1000" names ids.
  r.push_back({"secret-redaction", "[SEC]",
               regex::Regex(R"((?i)(\bcurl(?:\.exe)?["']?[ \t](?:)" + std::string(kSameCommandByte) +
                            R"(*?[ \t])?(?:-u|--user)(?:[ \t]+|=)["']?[^\s:"'-][^\s:"']*:)([^\s"']+))"),
               "${1}[SEC]", {"curl"}, {"-u"}});
  // The keys of connection strings: ODBC's password, which may be braced,
  // where a driver, server, data source or user of the same string stands
  // before or after it (a shell's "cd /srv; PWD=/srv make" sets a working
  // directory), Azure storage account and service bus keys, and a shared
  // access signature in a URL's query. One of the three forms takes part in
  // a match: the template writes the groups of all, the others' empty.
  {
    const std::string value = R"((\{[^}\r\n]*\}|[^;&\s"'\\{][^;&\s"'\\]*))";
    const std::string key(kConnectionKey), key_value(kConnectionValue);
    const std::string pair = R"([ \t]*[^;=\n"'{}]+=)" + key_value;
    const std::string password_after_key = R"((\b)" + key + key_value + ";(?:" + pair + R"(;)*?[ \t]*pwd=))" + value;
    const std::string password_before_key =
        R"(((?:^|[;"'=])[ \t]*pwd=))" + value + "((?:;" + pair + R"()*?;[ \t]*)" + key + ")";
    const std::string azure = R"(((?:^|[;"' \t])(?:accountkey|sharedaccesskey)=|[?&]sig=))" + value;
    r.push_back({"secret-redaction", "[SEC]",
                 regex::Regex("(?im)" + password_after_key + "|" + password_before_key + "|" + azure),
                 "${1}${3}${6}[SEC]${5}", {"pwd=", "accountkey=", "sharedaccesskey=", "sig="}});
  }
  // A password given by a short option on a logged command line: after
  // "-p" of a registry or cloud login; for sshpass, its own "-p" among the
  // options before the command it runs ("-f", "-d" and "-P" take a value);
  // attached to "-p" for the MySQL clients (whose "-p" alone asks for it and
  // "-P" is the port) where the client is the command, not a word inside
  // another ("-I/usr/include/mysql") nor an option's value ("-o mysql").
  // Only within the command: "docker login ... && docker run -p 8080:80"
  // publishes a port.
  r.push_back({"secret-redaction", "[SEC]",
               regex::Regex(R"((?m)((?:\b(?:az|docker|podman|buildah|skopeo|oc|helm registry) login\b[^\n;&|]*?[ \t]-p(?:[ \t]+|=)|)"
                            R"(\bsshpass(?:[ \t]+(?:-[fdP][ \t]*[^\s;&|]+|-[evhV][^\s;&|]*))*[ \t]+-p[ \t]*|)" +
                            std::string(kCommandWordStart) +
                            R"((?:mysql|mysqldump|mysqladmin|mysqlimport|mysqlcheck|mysqlshow|mariadb|mariadb-dump))"
                            R"((?:\.exe)?["']?[ \t](?:[^\n;&|]*?[ \t])?-p)))"
                            R"(('[^'\n]*'|"[^"\n]*"|[^\s"'\\]+))"),
               "", {" login", "sshpass", "mysql", "mariadb"}, {}, mask_option_value});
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
  // The base64 credential of an .npmrc: a setting that opens a line, after
  // a line feed or a carriage return ("_auth=", or a registry's
  // "//host/:_auth=" anywhere), whose value is
  // base64, whole quads with their padding (a Python "_auth =
  // HTTPBasicAuth(...)" or "_auth = token" assigns no such value).
  r.push_back({"secret-redaction", "[SEC]",
               regex::Regex(R"((?m)((?:^|\r|\\[nr]|//[^\s"'\\]*:)_auth[ \t]*=[ \t]*["']?))"
                            R"(((?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{4}|[A-Za-z0-9+/]{3}=|[A-Za-z0-9+/]{2}==)))"
                            R"((["' \t\\]|$))"),
               "${1}[SEC]${3}", {"_auth"}});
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

// "$NAME", "$1", "$env:NAME", "${...}", "%NAME%" (a Windows variable).
bool is_variable(std::string_view v) {
  if (v.size() >= 2 && v.front() == '$') {
    const std::string_view name = v.substr(1);
    if (name.front() == '{') return name.size() >= 2 && name.back() == '}';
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

// "{name}", "{0}", "{}", "{user.password}", "{{ name }}", "{pwd:s}": a slot
// of a format string or a template. Braces around other bytes ("{p@ss!}")
// quote a literal value, as ODBC does.
bool is_template_slot(std::string_view v) {
  size_t open = 0;
  while (open < v.size() && v[open] == '{') ++open;
  size_t close = 0;
  while (close < v.size() - open && v[v.size() - 1 - close] == '}') ++close;
  if (open == 0 || open != close) return false;
  const std::string_view inner = v.substr(open, v.size() - open - close);
  return std::all_of(inner.begin(), inner.end(), [](char c) {
    return is_identifier_byte(c) || c == '.' || c == '-' || c == ':' || c == ' ' || c == '[' || c == ']';
  });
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

// Zeros and "x"s, at least four, with separators between, after a prefix
// that ends with one ("sk_live_XXXXXXXX", "ghp_000000000000"): an example of
// a credential's shape, not a credential.
bool is_example_value(std::string_view v) {
  const auto example_byte = [](char c) { return c == '0' || c == 'x' || c == 'X' || c == '-' || c == '_' || c == '.'; };
  size_t start = v.size();
  while (start > 0 && example_byte(v[start - 1])) --start;
  const std::string_view body = v.substr(start);
  const size_t filled = static_cast<size_t>(
      std::count_if(body.begin(), body.end(), [](char c) { return c == '0' || c == 'x' || c == 'X'; }));
  if (filled < 4) return false;
  if (start == 0) return true;
  // The body's own separators may not start it, so the prefix ends at one.
  return v[start - 1] == '_' || v[start - 1] == '-' || v[start - 1] == '.' ||
         body.front() == '_' || body.front() == '-' || body.front() == '.';
}

}  // namespace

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
  if (v.size() == 4 && text::ascii_lower(v) == "null") return true;
  if (v.find_first_not_of('*') == std::string_view::npos) return true;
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
  if (!stretches.empty() && std::all_of(stretches.begin(), stretches.end(),
                                        [](const std::string& s) { return is_placeholder(s); })) {
    return std::string(whole);
  }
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
