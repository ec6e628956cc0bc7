#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/logging.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "plugins/privacy_plugin/types.hpp"

namespace quellarix::plugins::privacy_plugin {

using core::plugin::CompressResult;
using core::plugin::Detection;
using core::regex::Regex;

namespace {

constexpr std::string_view kPrivateKeyBegin = R"(-----BEGIN (?:[A-Z0-9 ]* )?PRIVATE KEY-----)";
constexpr std::string_view kPrivateKeyMarker = "[PK]";

struct BuiltinRule {
  Regex pattern;
  std::string_view replacement;  // "${1}" keeps the first group in place
};

// The built-in rules in the order they run: an earlier rule's marker is no
// longer a secret for the later ones, so provider API keys are named as such
// before the generic assignment rule sees them.
const std::vector<BuiltinRule>& builtin_rules() {
  static const std::vector<BuiltinRule> rules = [] {
    // Values are classes of ASCII characters; the shared tail of the two
    // assignment rules stops a value at white space, a comma, a quote or a
    // closing bracket.
    constexpr std::string_view kValue = R"(([A-Za-z0-9_-][^\s,"'}\]]*))";
    std::vector<BuiltinRule> r;
    r.push_back({Regex(std::string(R"((?s))") + std::string(kPrivateKeyBegin) +
                       R"(.*?-----END (?:[A-Z0-9 ]* )?PRIVATE KEY-----)"),
                 kPrivateKeyMarker});
    r.push_back({Regex(R"((?im)\b((?:aws_)?secret(?:_access)?_key\s*[=:]\s*)([A-Za-z0-9/+=]{24,}))"),
                 "${1}[AWSKEY]"});
    // Long-term (AKIA) and temporary (ASIA) access-key identifiers.
    r.push_back({Regex(R"(\b(?:AKIA|ASIA)[A-Z0-9]{16}\b)"), "[AWSID]"});
    // ghp_ personal access, gho_ OAuth, ghu_ user-to-server, ghs_
    // server-to-server, ghr_ refresh tokens.
    r.push_back({Regex(R"(\bgh[pousr]_[A-Za-z0-9_]{20,}\b)"), "[GHTOK]"});
    r.push_back({Regex(R"((?i)(authorization\s*:\s*bearer\s+)([A-Za-z0-9._~+/=-]{8,}))"),
                 "${1}[BEARER]"});
    // "eyJ" is the base64url form of the bytes `{"` that open a JSON header.
    r.push_back({Regex(R"(\beyJ[A-Za-z0-9_-]{2,}\.[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{5,}\b)"),
                 "[JWT]"});
    r.push_back({Regex(R"((?i)\b((?:postgres(?:ql)?|mysql|mongodb(?:\+srv)?|redis|mssql)://)[^@\s/]+@)"),
                 "${1}[DBCRED]@"});
    r.push_back({Regex(std::string(R"((?im)((?:["']?)(?:openai|deepseek|anthropic|gemini|google|)"
                                   R"(azure[_-]?openai|groq|mistral|cohere|huggingface|openrouter|)"
                                   R"(xai|replicate)[_-]?(?:api[_-]?key|token)(?:["']?)\s*[:=]\s*)"
                                   R"(["']?))") + std::string(kValue)),
                 "${1}[LLMKEY]"});
    r.push_back({Regex(std::string(R"((?im)((?:["']?)(?:[A-Za-z_][A-Za-z0-9_.-]*)?(?:api[_-]?key|)"
                                   R"(token|secret|password|client[_-]?secret|private[_-]?key))"
                                   R"([A-Za-z0-9_.-]*(?:["']?)\s*[:=]\s*["']?))") +
                       std::string(kValue)),
                 "${1}[SEC]"});
    r.push_back({Regex(R"((?i)(--(?:api[_-]?key|token|secret|password|client[_-]?secret|)"
                       R"(private[_-]?key)(?:=|\s+))([A-Za-z0-9_-][^\s]+))"),
                 "${1}[SEC]"});
    return r;
  }();
  return rules;
}

// A private-key begin line that no end line follows once complete blocks are
// gone: a paste cut short. Its begin line and the key material after it go.
const Regex& private_key_begin() {
  static const Regex re{std::string(kPrivateKeyBegin)};
  return re;
}

bool is_base64_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=';
}

// A line of key material (trailing white space already cut): base64 only.
bool is_base64_line(std::string_view line) {
  return !line.empty() && std::all_of(line.begin(), line.end(), is_base64_byte);
}

// A header line of an encrypted key ("Proc-Type: 4,ENCRYPTED"): a name of
// letters and hyphens, a colon, a value.
bool is_pem_header_line(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  return std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
  });
}

// Where the key material of a truncated block ends: past the base64 that
// follows the begin marker on its own line (a literal "\\n" included, as in
// keys pasted from JSON), then, when that line holds nothing more, past each
// following line of key material; the header lines of an encrypted key and
// the blank line closing them count while no material has come yet. The
// line break and trailing blanks of the last line taken stay. Each byte is
// looked at a bounded number of times.
size_t truncated_key_end(std::string_view text, size_t after_marker) {
  size_t end = after_marker;
  while (end < text.size() && (is_base64_byte(text[end]) || text[end] == '\\')) ++end;
  size_t line_end = std::min(text.find('\n', end), text.size());
  if (!core::text::trim(text.substr(end, line_end - end)).empty()) return end;
  bool in_headers = end == after_marker;
  bool saw_header = false;
  while (line_end < text.size()) {
    const size_t start = line_end + 1;
    line_end = std::min(text.find('\n', start), text.size());
    const std::string_view line = core::text::trim_end(text.substr(start, line_end - start));
    if (is_base64_line(line)) {
      in_headers = false;
    } else if (in_headers && is_pem_header_line(line)) {
      saw_header = true;
    } else if (in_headers && saw_header && line.empty()) {
      in_headers = false;
    } else {
      break;
    }
    end = start + line.size();
  }
  return end;
}

// Replaces each begin marker left after the complete-block rule, with the
// key material after it, by the private-key marker.
std::string redact_truncated_private_keys(std::string text) {
  if (!private_key_begin().is_match(text)) return text;
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (std::optional<core::regex::Match> m = private_key_begin().find_at(text, pos)) {
    out.append(text, pos, m->start - pos);
    out.append(kPrivateKeyMarker);
    pos = truncated_key_end(text, m->end);
  }
  out.append(text, pos);
  return out;
}

struct MarkerName {
  std::string_view marker;
  std::string_view legend;
};

// The order in which markers are counted and named in the legend line.
constexpr std::array<MarkerName, 10> kMarkers = {{
    {"[UR]", "user-rule-redaction"},
    {"[SEC]", "secret-redaction"},
    {"[LLMKEY]", "llm-api-key-redaction"},
    {"[AWSKEY]", "aws-secret-key-redaction"},
    {"[AWSID]", "aws-access-key-id-redaction"},
    {"[GHTOK]", "github-token-redaction"},
    {"[BEARER]", "bearer-token-redaction"},
    {"[JWT]", "jwt-redaction"},
    {"[DBCRED]", "db-credential-redaction"},
    {"[PK]", "private-key-redaction"},
}};

constexpr std::string_view kUserMarker = "[UR]";
constexpr size_t kLegendThreshold = 3;

const std::shared_ptr<spdlog::logger>& privacy_log() {
  static const std::shared_ptr<spdlog::logger> logger =
      core::logging::logger("plugins::privacy_plugin::methods");
  return logger;
}

// The entry lines of a user file: trimmed, blank and "#" lines skipped.
// Missing, unreadable and non-UTF-8 files have none.
std::vector<std::string> read_entries(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad() || buffer.fail()) return {};
  const std::string content = std::move(buffer).str();
  if (!core::text::is_valid_utf8(content)) return {};
  std::vector<std::string> entries;
  for (std::string_view line : core::text::split_lines(content)) {
    const std::string_view entry = core::text::trim(line);
    if (entry.empty() || entry.starts_with('#')) continue;
    entries.emplace_back(entry);
  }
  return entries;
}

}  // namespace

PrivacyPlugin::PrivacyPlugin()
    : user_patterns_(load_custom_patterns(kUserPatternFile)),
      allowlist_(load_allowlist(kAllowlistFile)) {}

PrivacyPlugin PrivacyPlugin::base() { return PrivacyPlugin(BaseTag{}); }

const PrivacyPlugin& BUILTIN_REDACTOR() {
  static const PrivacyPlugin redactor = PrivacyPlugin::base();
  return redactor;
}

std::vector<Regex> PrivacyPlugin::load_custom_patterns(const std::filesystem::path& path) {
  std::vector<Regex> patterns;
  for (const std::string& entry : read_entries(path)) {
    if (std::optional<Regex> re = Regex::compile(entry)) patterns.push_back(std::move(*re));
  }
  return patterns;
}

std::unordered_set<std::string> PrivacyPlugin::load_allowlist(const std::filesystem::path& path) {
  std::vector<std::string> entries = read_entries(path);
  return {std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end())};
}

std::string PrivacyPlugin::redact_text(std::string_view text) const {
  std::string out(text);
  for (const BuiltinRule& rule : builtin_rules()) {
    // Most texts hold no secret: a rule that finds nothing costs no copy.
    if (rule.pattern.is_match(out)) out = rule.pattern.replace_all(out, rule.replacement);
    // Complete blocks are gone after the first rule; a begin line left now
    // has no end line after it, and its key material must not survive.
    if (&rule == &builtin_rules().front()) out = redact_truncated_private_keys(std::move(out));
  }
  for (const Regex& pattern : user_patterns_) {
    if (!pattern.is_match(out)) continue;
    out = pattern.replace_all_with(out, [&](const core::regex::Captures& c) {
      const std::string_view whole = c.str(0);
      return allowlist_.contains(std::string(whole)) ? std::string(whole)
                                                     : std::string(kUserMarker);
    });
  }
  // Sizes only: the matched text itself must never reach a log.
  privacy_log()->debug("redact_text: {} bytes in, {} bytes out", text.size(), out.size());
  return out;
}

std::string PrivacyPlugin::redact_with_legend(std::string_view text) const {
  std::string out = redact_text(text);
  size_t total = 0;
  std::string legend = "[legend]";
  for (const MarkerName& m : kMarkers) {
    const size_t n = core::text::count_occurrences(out, m.marker);
    if (n == 0) continue;
    total += n;
    legend.append(" ").append(m.marker).append("=").append(m.legend);
  }
  if (total < kLegendThreshold) return out;
  legend += " (irreversible)";
  out.push_back('\n');
  out += legend;
  return out;
}

Detection PrivacyPlugin::detect(const core::text_slicer::Slice& slice) const {
  if (redact_text(slice.content) != slice.content) return 1.0f;
  return std::nullopt;
}

CompressResult PrivacyPlugin::compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& /*ctx*/) const {
  CompressResult result;
  std::string out = redact_with_legend(slice.content);
  // Sizes only, as in redact_text.
  privacy_log()->debug("compress: {} bytes in, {} bytes out", slice.content.size(), out.size());
  result.tokens.push_back(core::compression::Token::text_owned(std::move(out)));
  result.plugin_name = name();
  result.metadata = core::plugin::MetadataMap{
      {"privacy.redacted", "true"},
      {"privacy.mode", "irreversible"},
      {"privacy.user_rule_count", std::to_string(user_patterns_.size())},
  };
  return result;
}

}  // namespace quellarix::plugins::privacy_plugin
