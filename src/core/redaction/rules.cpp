#include "core/redaction/rules.hpp"

#include <string>

namespace quellarix::core::redaction {
namespace {

// The value of an assignment: a letter, digit, "_" or "-", then anything up
// to white space, a comma, a quote or a closing bracket.
constexpr std::string_view kAssignedValue = R"(([A-Za-z0-9_-][^\s,"'}\]]*))";
// The key names that mark an assignment or a flag as a secret.
constexpr std::string_view kSecretWords =
    R"((?:api[_-]?key|token|secret|password|client[_-]?secret|private[_-]?key))";

std::vector<Rule> make_rules() {
  const std::vector<std::string_view> secret_cues = {"api", "token", "secret", "password", "private"};
  std::vector<Rule> r;
  r.push_back({"private-key-redaction", "[PK]",
               regex::Regex(R"((?s)-----BEGIN (?:[A-Z0-9 ]* )?PRIVATE KEY-----)"
                            R"(.*?-----END (?:[A-Z0-9 ]* )?PRIVATE KEY-----)"),
               "[PK]", {"private key"}});
  r.push_back({"aws-secret-key-redaction", "[AWSKEY]",
               regex::Regex(R"((?im)\b((?:aws_)?secret(?:_access)?_key\s*[=:]\s*)([A-Za-z0-9/+=]{24,}))"),
               "${1}[AWSKEY]", {"secret"}});
  // Long-term (AKIA) and temporary (ASIA) access-key identifiers.
  r.push_back({"aws-access-key-id-redaction", "[AWSID]", regex::Regex(R"(\b(?:AKIA|ASIA)[A-Z0-9]{16}\b)"),
               "[AWSID]", {"akia", "asia"}});
  // ghp_ personal access, gho_ OAuth, ghu_ user-to-server, ghs_
  // server-to-server, ghr_ refresh tokens.
  r.push_back({"github-token-redaction", "[GHTOK]", regex::Regex(R"(\bgh[pousr]_[A-Za-z0-9_]{20,}\b)"),
               "[GHTOK]", {"ghp_", "gho_", "ghu_", "ghs_", "ghr_"}});
  r.push_back({"bearer-token-redaction", "[BEARER]",
               regex::Regex(R"((?i)(authorization\s*:\s*bearer\s+)([A-Za-z0-9._~+/=-]{8,}))"),
               "${1}[BEARER]", {"bearer"}});
  // "eyJ" is the base64url form of the bytes `{"` that open a JSON header.
  r.push_back({"jwt-redaction", "[JWT]",
               regex::Regex(R"(\beyJ[A-Za-z0-9_-]{2,}\.[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{5,}\b)"), "[JWT]",
               {"eyj"}});
  r.push_back({"db-credential-redaction", "[DBCRED]",
               regex::Regex(R"((?i)\b((?:postgres(?:ql)?|mysql|mongodb(?:\+srv)?|redis|mssql)://)[^@\s/]+@)"),
               "${1}[DBCRED]@", {"://"}});
  r.push_back({"llm-api-key-redaction", "[LLMKEY]",
               regex::Regex(std::string(R"((?im)((?:["']?)(?:openai|deepseek|anthropic|gemini|google|)"
                                        R"(azure[_-]?openai|groq|mistral|cohere|huggingface|openrouter|)"
                                        R"(xai|replicate)[_-]?(?:api[_-]?key|token)(?:["']?)\s*[:=]\s*)"
                                        R"(["']?))") +
                            std::string(kAssignedValue)),
               "${1}[LLMKEY]", {"api", "token"}});
  r.push_back({"secret-redaction", "[SEC]",
               regex::Regex(std::string(R"((?im)((?:["']?)(?:[A-Za-z_][A-Za-z0-9_.-]*)?)") +
                            std::string(kSecretWords) + R"([A-Za-z0-9_.-]*(?:["']?)\s*[:=]\s*["']?))" +
                            std::string(kAssignedValue)),
               "${1}[SEC]", secret_cues});
  r.push_back({"secret-redaction", "[SEC]",
               regex::Regex(std::string(R"((?i)(--)") + std::string(kSecretWords) +
                            R"((?:=|\s+))([A-Za-z0-9_-][^\s]+))"),
               "${1}[SEC]", secret_cues});
  return r;
}

}  // namespace

std::span<const Rule> builtin_rules() {
  static const std::vector<Rule> rules = make_rules();
  return rules;
}

size_t count_masks(std::string_view text) {
  static const regex::Regex masks = [] {
    std::vector<std::string_view> markers = {kUserRuleMarker, kValueMask};
    for (const Rule& rule : builtin_rules()) markers.push_back(rule.marker);
    std::string alternation;
    for (std::string_view m : markers) {
      if (!alternation.empty()) alternation.push_back('|');
      alternation += regex::escape(m);
    }
    return regex::Regex(alternation);
  }();
  if (text.find('[') == std::string_view::npos) return 0;
  // A marker followed by "=" names its kind in a legend line; it hides nothing.
  size_t n = 0;
  for (const regex::Match& m : masks.find_all(text)) n += m.end < text.size() && text[m.end] == '=' ? 0 : 1;
  return n;
}

}  // namespace quellarix::core::redaction
