// A value whose pair's name names a secret, in the layouts the cloud tools
// print: other members of the object between the name and the value (a
// parameter store's "Type", an app setting's "slotSetting", a key vault's
// "tags"), the value first, on one line and over lines, in JSON indented by
// two or four blanks, in one-line JSON and in YAML lists. Through the whole
// pipeline: each credential readable nowhere, the names and the lines
// around it as they were, and a value whose name names no secret, or a
// value of another object, comes back exactly. Each form also stands
// under the prefix a log gives every line, its time changing from line to
// line, and is read past it as without it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/app.hpp"
#include "core/compression_pipeline/pipeline.hpp"
#include "core/redaction/redactor.hpp"
#include "core/redaction/rules.hpp"
#include "document_round_trip.hpp"

namespace quellarix::name_value_pairs_test {
namespace {

struct PairRow {
  const char* name;
  std::string text;      // the input
  std::string expected;  // what a reader gets: the input itself where it holds no credential
};

std::string tokens_in_order(const core::compression::CompressionOutput& doc) {
  std::string out;
  for (const core::compression::Token& t : doc.tokens) out.append(t.str());
  return out;
}

// The stretches the expected text's masks stand for, each readable nowhere:
// not in the document (tokens and dictionary), not in the restore.
std::vector<std::string> expect_hidden_nowhere(const PairRow& row, const test_support::DocumentRoundTrip& out) {
  std::vector<std::string> hidden;
  core::redaction::append_hidden(row.text, row.expected, hidden);
  for (const std::string& credential : hidden) {
    EXPECT_EQ(out.json.find(credential), std::string::npos) << credential;
    EXPECT_EQ(out.restored.find(credential), std::string::npos) << credential;
  }
  return hidden;
}

// The prefixes a log gives its lines, as each gives the `line`-th: a
// journald line's time, a CI runner's stamp and a BuildKit step's time
// change from line to line; none for a text alone.
struct LogPrefix {
  const char* name;
  std::string (*of_line)(size_t line);
};

const std::vector<LogPrefix>& log_prefixes() {
  static const std::vector<LogPrefix> prefixes = {
      {"none", [](size_t) { return std::string(); }},
      {"journald",
       [](size_t line) { return "Dec 17 12:00:" + std::to_string(10 + line) + " host app[123]: "; }},
      {"docker_compose", [](size_t) { return std::string("app_1  | "); }},
      {"ci_runner",
       [](size_t line) {
         return "2026-12-17T12:00:" + std::to_string(10 + line) + "." + std::to_string(1234567 + 1111 * line) + "Z ";
       }},
      // The step's time grows a digit on the way: the prefix's width changes.
      {"buildkit",
       [](size_t line) { return "#8 " + std::to_string(9 + line / 4) + "." + std::to_string(512 + line) + " "; }},
  };
  return prefixes;
}

// `text` with the prefix before each of its lines.
std::string under(const LogPrefix& prefix, std::string_view text) {
  std::string out;
  size_t line = 0;
  for (size_t at = 0; at < text.size(); ++line) {
    const size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    out.append(prefix.of_line(line)).append(text.substr(at, end - at));
    at = end;
  }
  return out;
}

const std::vector<PairRow>& over_lines() {
  static const std::vector<PairRow> rows = {
      // aws ssm get-parameters --with-decryption: "Type" between, four blanks.
      {"parameter_store",
       "{\n"
       "    \"Parameters\": [\n"
       "        {\n"
       "            \"Name\": \"/prod/db/password\",\n"
       "            \"Type\": \"SecureString\",\n"
       "            \"Value\": \"Qx7SsmDbPass\",\n"
       "            \"Version\": 3,\n"
       "            \"LastModifiedDate\": \"2026-12-17T12:00:01.123000+00:00\",\n"
       "            \"ARN\": \"arn:aws:ssm:eu-west-1:123456789012:parameter/prod/db/password\",\n"
       "            \"DataType\": \"text\"\n"
       "        },\n"
       "        {\n"
       "            \"Name\": \"/prod/app/port\",\n"
       "            \"Type\": \"String\",\n"
       "            \"Value\": \"8080\",\n"
       "            \"Version\": 1,\n"
       "            \"DataType\": \"text\"\n"
       "        }\n"
       "    ],\n"
       "    \"InvalidParameters\": []\n"
       "}\n",
       "{\n"
       "    \"Parameters\": [\n"
       "        {\n"
       "            \"Name\": \"/prod/db/password\",\n"
       "            \"Type\": \"SecureString\",\n"
       "            \"Value\": \"[SEC]\",\n"
       "            \"Version\": 3,\n"
       "            \"LastModifiedDate\": \"2026-12-17T12:00:01.123000+00:00\",\n"
       "            \"ARN\": \"arn:aws:ssm:eu-west-1:123456789012:parameter/prod/db/password\",\n"
       "            \"DataType\": \"text\"\n"
       "        },\n"
       "        {\n"
       "            \"Name\": \"/prod/app/port\",\n"
       "            \"Type\": \"String\",\n"
       "            \"Value\": \"8080\",\n"
       "            \"Version\": 1,\n"
       "            \"DataType\": \"text\"\n"
       "        }\n"
       "    ],\n"
       "    \"InvalidParameters\": []\n"
       "}\n"},
      // The same sorted by jq -S, two blanks.
      {"parameter_store_sorted",
       "    {\n"
       "      \"ARN\": \"arn:aws:ssm:eu-west-1:123456789012:parameter/prod/api/token\",\n"
       "      \"DataType\": \"text\",\n"
       "      \"Name\": \"/prod/api/token\",\n"
       "      \"Type\": \"SecureString\",\n"
       "      \"Value\": \"Qx7SsmSortedTok\",\n"
       "      \"Version\": 2\n"
       "    },\n"
       "    {\n"
       "      \"ARN\": \"arn:aws:ssm:eu-west-1:123456789012:parameter/prod/app/region\",\n"
       "      \"DataType\": \"text\",\n"
       "      \"Name\": \"/prod/app/region\",\n"
       "      \"Type\": \"String\",\n"
       "      \"Value\": \"eu-west-1\",\n"
       "      \"Version\": 1\n"
       "    }\n",
       "    {\n"
       "      \"ARN\": \"arn:aws:ssm:eu-west-1:123456789012:parameter/prod/api/token\",\n"
       "      \"DataType\": \"text\",\n"
       "      \"Name\": \"/prod/api/token\",\n"
       "      \"Type\": \"SecureString\",\n"
       "      \"Value\": \"[SEC]\",\n"
       "      \"Version\": 2\n"
       "    },\n"
       "    {\n"
       "      \"ARN\": \"arn:aws:ssm:eu-west-1:123456789012:parameter/prod/app/region\",\n"
       "      \"DataType\": \"text\",\n"
       "      \"Name\": \"/prod/app/region\",\n"
       "      \"Type\": \"String\",\n"
       "      \"Value\": \"eu-west-1\",\n"
       "      \"Version\": 1\n"
       "    }\n"},
      // az webapp config appsettings list: "slotSetting" between.
      {"app_settings",
       "[\n  {\n    \"name\": \"DB_PASSWORD\",\n    \"slotSetting\": false,\n    \"value\": \"Qx7AzDbPass\"\n  },\n"
       "  {\n    \"name\": \"PORT\",\n    \"slotSetting\": false,\n    \"value\": \"8080\"\n  },\n"
       "  {\n    \"name\": \"StripeSecretKey\",\n    \"slotSetting\": true,\n    \"value\": \"Qx7AzStripe\"\n  }\n]\n",
       "[\n  {\n    \"name\": \"DB_PASSWORD\",\n    \"slotSetting\": false,\n    \"value\": \"[SEC]\"\n  },\n"
       "  {\n    \"name\": \"PORT\",\n    \"slotSetting\": false,\n    \"value\": \"8080\"\n  },\n"
       "  {\n    \"name\": \"StripeSecretKey\",\n    \"slotSetting\": true,\n    \"value\": \"[SEC]\"\n  }\n]\n"},
      {"app_settings_crlf",
       "[\r\n  {\r\n    \"name\": \"API_TOKEN\",\r\n    \"slotSetting\": false,\r\n    \"value\": \"Qx7AzCrlf\"\r\n  }\r\n]\r\n",
       "[\r\n  {\r\n    \"name\": \"API_TOKEN\",\r\n    \"slotSetting\": false,\r\n    \"value\": \"[SEC]\"\r\n  }\r\n]\r\n"},
      // az keyvault secret show: a member's value over lines between.
      {"key_vault_secret",
       "{\n  \"attributes\": {\n    \"enabled\": true,\n    \"recoverableDays\": 90\n  },\n  \"contentType\": null,\n"
       "  \"id\": \"https://ops-kv.vault.azure.net/secrets/db-password/0123456789abcdef\",\n  \"kid\": null,\n"
       "  \"managed\": null,\n  \"name\": \"db-password\",\n  \"tags\": {\n    \"env\": \"prod\"\n  },\n"
       "  \"value\": \"Qx7KvSecretPw\"\n}\n",
       "{\n  \"attributes\": {\n    \"enabled\": true,\n    \"recoverableDays\": 90\n  },\n  \"contentType\": null,\n"
       "  \"id\": \"https://ops-kv.vault.azure.net/secrets/db-password/0123456789abcdef\",\n  \"kid\": null,\n"
       "  \"managed\": null,\n  \"name\": \"db-password\",\n  \"tags\": {\n    \"env\": \"prod\"\n  },\n"
       "  \"value\": \"[SEC]\"\n}\n"},
      // The value first, members between or none.
      {"value_first_json",
       "[\n  {\n    \"value\": \"Qx7ValueFirstPw\",\n    \"slotSetting\": false,\n    \"name\": \"DB_PASSWORD\"\n  },\n"
       "  {\n    \"value\": \"8080\",\n    \"slotSetting\": false,\n    \"name\": \"PORT\"\n  }\n]\n",
       "[\n  {\n    \"value\": \"[SEC]\",\n    \"slotSetting\": false,\n    \"name\": \"DB_PASSWORD\"\n  },\n"
       "  {\n    \"value\": \"8080\",\n    \"slotSetting\": false,\n    \"name\": \"PORT\"\n  }\n]\n"},
      {"value_first_next_line_json", "    {\n        \"value\": \"Qx7AdjValueFirst\",\n        \"name\": \"API_TOKEN\"\n    }\n",
       "    {\n        \"value\": \"[SEC]\",\n        \"name\": \"API_TOKEN\"\n    }\n"},
      // The name's object ends before a value: the next object's value is its own.
      {"value_of_the_next_object",
       "  {\n    \"name\": \"API_TOKEN\",\n    \"source\": \"key-vault\"\n  },\n"
       "  {\n    \"name\": \"PORT\",\n    \"value\": \"8080\"\n  }\n",
       "  {\n    \"name\": \"API_TOKEN\",\n    \"source\": \"key-vault\"\n  },\n"
       "  {\n    \"name\": \"PORT\",\n    \"value\": \"8080\"\n  }\n"},
      {"value_of_the_enclosing_object",
       "  \"meta\": {\n    \"kind\": \"setting\",\n    \"name\": \"API_TOKEN\"\n  },\n  \"value\": \"Qx7NotItsOwn\"\n",
       "  \"meta\": {\n    \"kind\": \"setting\",\n    \"name\": \"API_TOKEN\"\n  },\n  \"value\": \"Qx7NotItsOwn\"\n"},
      // YAML lists: helm values, az and aws in YAML, kubectl's environment.
      {"helm_values",
       "extraEnv:\n  - name: DB_PASSWORD\n    description: database password\n    value: Qx7HelmPass\n"
       "  - name: LOG_LEVEL\n    description: verbosity\n    value: debug\n",
       "extraEnv:\n  - name: DB_PASSWORD\n    description: database password\n    value: [SEC]\n"
       "  - name: LOG_LEVEL\n    description: verbosity\n    value: debug\n"},
      {"app_settings_yaml",
       "- name: DB_PASSWORD\n  slotSetting: false\n  value: Qx7AzYamlPass\n- name: PORT\n  slotSetting: false\n"
       "  value: '8080'\n",
       "- name: DB_PASSWORD\n  slotSetting: false\n  value: [SEC]\n- name: PORT\n  slotSetting: false\n"
       "  value: '8080'\n"},
      {"parameter_store_yaml",
       "Parameters:\n- ARN: arn:aws:ssm:eu-west-1:123456789012:parameter/prod/db/password\n  DataType: text\n"
       "  Name: /prod/db/password\n  Type: SecureString\n  Value: Qx7SsmYamlPass\n  Version: 3\n"
       "- ARN: arn:aws:ssm:eu-west-1:123456789012:parameter/prod/app/port\n  DataType: text\n"
       "  Name: /prod/app/port\n  Type: String\n  Value: '8080'\n  Version: 1\n",
       "Parameters:\n- ARN: arn:aws:ssm:eu-west-1:123456789012:parameter/prod/db/password\n  DataType: text\n"
       "  Name: /prod/db/password\n  Type: SecureString\n  Value: [SEC]\n  Version: 3\n"
       "- ARN: arn:aws:ssm:eu-west-1:123456789012:parameter/prod/app/port\n  DataType: text\n"
       "  Name: /prod/app/port\n  Type: String\n  Value: '8080'\n  Version: 1\n"},
      {"value_first_yaml",
       "- value: \"Qx7YamlValueFirst\"  # rotated\n  description: the token\n  name: API_TOKEN\n"
       "- value: debug\n  description: verbosity\n  name: LOG_LEVEL\n",
       "- value: \"[SEC]\"  # rotated\n  description: the token\n  name: API_TOKEN\n"
       "- value: debug\n  description: verbosity\n  name: LOG_LEVEL\n"},
      {"kubectl_environment",
       "      - env:\n        - name: API_TOKEN\n          valueFrom:\n            secretKeyRef:\n              key: token\n"
       "              name: api\n        - name: PORT\n          value: \"8080\"\n        - name: DB_PASSWORD\n"
       "          value: Qx7KubeEnvPw\n        image: nginx\n",
       "      - env:\n        - name: API_TOKEN\n          valueFrom:\n            secretKeyRef:\n              key: token\n"
       "              name: api\n        - name: PORT\n          value: \"8080\"\n        - name: DB_PASSWORD\n"
       "          value: [SEC]\n        image: nginx\n"},
      // A search begun at a name whose item holds no value meets the next
      // item's: that item's own name decides, in either order.
      {"next_item_after_a_value_from",
       "- name: API_TOKEN\n  valueFrom:\n    secretKeyRef:\n      name: db\n- name: DB_PASSWORD\n  value: Qx7NextItem\n"
       "- name: SESSION_SECRET\n  valueFrom:\n    secretKeyRef:\n      name: app\n- value: Qx7ValueFirstItem\n"
       "  name: GITHUB_TOKEN\n",
       "- name: API_TOKEN\n  valueFrom:\n    secretKeyRef:\n      name: db\n- name: DB_PASSWORD\n  value: [SEC]\n"
       "- name: SESSION_SECRET\n  valueFrom:\n    secretKeyRef:\n      name: app\n- value: [SEC]\n"
       "  name: GITHUB_TOKEN\n"},
      {"value_of_a_member_inside_the_item",
       "- name: API_TOKEN\n  config:\n    value: notasecret1\n- name: LOG_LEVEL\n  value: info\n",
       "- name: API_TOKEN\n  config:\n    value: notasecret1\n- name: LOG_LEVEL\n  value: info\n"},
      {"name_holding_no_secret_word", "- name: tokenizer\n  kind: bpe\n  value: cl100k\n",
       "- name: tokenizer\n  kind: bpe\n  value: cl100k\n"},
      {"log_lines_between", "name: api_token\nConnecting to server\nvalue: Qx7LogLine\n",
       "name: api_token\nConnecting to server\nvalue: Qx7LogLine\n"},
      {"placeholder_with_members_between",
       "  {\n    \"name\": \"DB_PASSWORD\",\n    \"slotSetting\": false,\n    \"value\": \"${DB_PASSWORD}\"\n  }\n",
       "  {\n    \"name\": \"DB_PASSWORD\",\n    \"slotSetting\": false,\n    \"value\": \"${DB_PASSWORD}\"\n  }\n"},
      {"diff_of_an_item", "+  - name: DB_PASSWORD\n+    description: x\n+    value: Qx7DiffBetween\n",
       "+  - name: DB_PASSWORD\n+    description: x\n+    value: [SEC]\n"},
      // A log's lines, their time stamps and indentation taken off.
      {"flat_item", "- name: DB_PASSWORD\ndescription: database password\nvalue: Qx7FlatItem\n",
       "- name: DB_PASSWORD\ndescription: database password\nvalue: [SEC]\n"},
      {"flat_item_a_key_holding_the_value", "- name: API_TOKEN\nconfig:\nvalue: notasecret1\n",
       "- name: API_TOKEN\nconfig:\nvalue: notasecret1\n"},
      {"flat_json_a_member_over_lines_between",
       "\"name\": \"db-password\",\n\"tags\": {\n\"env\": \"prod\"\n},\n\"value\": \"Qx7FlatKv\"\n",
       "\"name\": \"db-password\",\n\"tags\": {\n\"env\": \"prod\"\n},\n\"value\": \"[SEC]\"\n"},
      {"flat_json_the_name_of_a_member",
       "\"meta\": {\n\"name\": \"API_TOKEN\",\n\"kind\": \"setting\"\n},\n\"value\": \"notasecret2\"\n",
       "\"meta\": {\n\"name\": \"API_TOKEN\",\n\"kind\": \"setting\"\n},\n\"value\": \"notasecret2\"\n"},
      // Eight lines apart at most: an object's members, not a document's.
      {"eight_lines_apart",
       "- name: DB_PASSWORD\n  k0: v\n  k1: v\n  k2: v\n  k3: v\n  k4: v\n  k5: v\n  k6: v\n  k7: v\n  value: Qx7Eight\n",
       "- name: DB_PASSWORD\n  k0: v\n  k1: v\n  k2: v\n  k3: v\n  k4: v\n  k5: v\n  k6: v\n  k7: v\n  value: [SEC]\n"},
  };
  return rows;
}

const std::vector<PairRow>& on_one_line() {
  static const std::vector<PairRow> rows = {
      {"app_settings_compact",
       R"([{"name":"DB_PASSWORD","slotSetting":false,"value":"Qx7AzOneLine"},{"name":"PORT","slotSetting":false,"value":"8080"}])",
       R"([{"name":"DB_PASSWORD","slotSetting":false,"value":"[SEC]"},{"name":"PORT","slotSetting":false,"value":"8080"}])"},
      {"parameter_store_compact",
       R"({"Parameters":[{"Name":"/prod/db/password","Type":"SecureString","Value":"Qx7SsmOneLine","Version":3,"DataType":"text"}]})",
       R"({"Parameters":[{"Name":"/prod/db/password","Type":"SecureString","Value":"[SEC]","Version":3,"DataType":"text"}]})"},
      {"value_first_compact",
       R"([{"value":"Qx7OneLineValueFirst","slotSetting":false,"name":"API_TOKEN"},{"value":"8080","slotSetting":false,"name":"PORT"}])",
       R"([{"value":"[SEC]","slotSetting":false,"name":"API_TOKEN"},{"value":"8080","slotSetting":false,"name":"PORT"}])"},
      {"key_vault_compact",
       R"({"id":"https://ops-kv.vault.azure.net/secrets/db-password/0123","name":"db-password","tags":{"env":"prod"},"value":"Qx7KvOneLine"})",
       R"({"id":"https://ops-kv.vault.azure.net/secrets/db-password/0123","name":"db-password","tags":{"env":"prod"},"value":"[SEC]"})"},
      {"blanks_after_separators", R"({"name": "SESSION_SECRET", "scopes": ["read", "write"], "value": "Qx7PyDumps"})",
       R"({"name": "SESSION_SECRET", "scopes": ["read", "write"], "value": "[SEC]"})"},
      {"held_in_a_json_string",
       R"("last-applied": "{\"env\":[{\"name\":\"DB_PASSWORD\",\"type\":\"x\",\"value\":\"Qx7Escaped\"}]}")",
       R"("last-applied": "{\"env\":[{\"name\":\"DB_PASSWORD\",\"type\":\"x\",\"value\":\"[SEC]\"}]}")"},
      // A pair inside a member between keeps its own mask.
      {"pair_inside_a_member", R"({"name":"PORT","x":{"name":"DB_PASSWORD","value":"Qx7Inner"},"value":"8080"})",
       R"({"name":"PORT","x":{"name":"DB_PASSWORD","value":"[SEC]"},"value":"8080"})"},
      {"name_holding_no_secret", R"({"name": "PORT", "slotSetting": false, "value": "8080"})",
       R"({"name": "PORT", "slotSetting": false, "value": "8080"})"},
      {"placeholder", R"({"name": "DB_PASSWORD", "slotSetting": false, "value": "***"})",
       R"({"name": "DB_PASSWORD", "slotSetting": false, "value": "***"})"},
      {"path_naming_no_secret", R"({"Name": "/prod/password-policy/length", "Type": "String", "Value": "16"})",
       R"({"Name": "/prod/password-policy/length", "Type": "String", "Value": "16"})"},
      {"eight_members_apart",
       R"({"name":"API_TOKEN","k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"value":"Qx7One8"})",
       R"({"name":"API_TOKEN","k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"value":"[SEC]"})"},
  };
  return rows;
}

// What a reader gets of `row`: each credential readable nowhere, as many
// masks as expected, and where the row masks one, the text as expected
// (`body`, the expected text as the restore holds it: a log's prefix may
// be taken off, or nothing where a plugin writes the lines anew) and,
// where `exact`, the compact text too. A look-alike comes back with no
// mask (a plugin may write it in a compact form of its own).
void expect_read_as(const PairRow& row, const std::string& body, bool exact) {
  const test_support::DocumentRoundTrip out = test_support::document_round_trip(row.text, cli::app::standard_config());
  EXPECT_EQ(core::redaction::count_masks(out.restored), core::redaction::count_masks(row.expected)) << out.restored;
  if (expect_hidden_nowhere(row, out).empty()) return;
  EXPECT_NE(out.restored.find(body), std::string::npos) << out.restored;
  if (exact) {
    EXPECT_EQ(out.restored, row.expected);
    EXPECT_EQ(tokens_in_order(out.document), row.expected);
  }
}

TEST(NameValuePairsTest, ValueMaskedWhereItsSiblingNameNamesASecret) {
  for (const PairRow& row : over_lines()) {
    SCOPED_TRACE(row.name);
    expect_read_as(row, row.expected, true);
  }
  // The one-line forms, alone and after each prefix a log gives its lines.
  for (const PairRow& row : on_one_line()) {
    for (const LogPrefix& prefix : log_prefixes()) {
      SCOPED_TRACE(std::string(row.name) + " under " + prefix.name);
      const std::string alone = row.expected + "\n";
      expect_read_as({row.name, under(prefix, row.text + "\n"), under(prefix, alone)}, alone,
                     prefix.of_line(0).empty());
    }
  }
}

// The forms over lines under each prefix a log gives every line: masked
// exactly as without it, every line's prefix kept, where the masking of
// the whole text puts the masks, and readable nowhere through the pipeline
// (whose plugins may write a log's lines anew: a time stamp or the blanks
// after a prefix taken off).
TEST(NameValuePairsTest, PairsOverLinesReadUnderALogsPrefix) {
  const core::redaction::Redactor redactor;
  for (const PairRow& row : over_lines()) {
    for (const LogPrefix& prefix : log_prefixes()) {
      if (prefix.of_line(0).empty()) continue;
      SCOPED_TRACE(std::string(row.name) + " under " + prefix.name);
      const PairRow prefixed{row.name, under(prefix, row.text), under(prefix, row.expected)};
      EXPECT_EQ(core::redaction::mask_secrets_across_lines(prefixed.text).value_or(prefixed.text), prefixed.expected);
      EXPECT_EQ(redactor.redact(prefixed.text), prefixed.expected);
      expect_read_as(prefixed, "", false);
    }
  }
}

// Objects over lines among many neutral lines, on the sequential and the
// parallel road, where the text is cut into lines and slices: the pairs are
// masked on the whole text before any cut, under a log's prefix too (whose
// lines a plugin may write anew: there the masks are counted).
TEST(NameValuePairsTest, PairsOverLinesMaskedWhereverTheRoadCuts) {
  std::string neutral;
  for (size_t i = 0; neutral.size() < core::compression_pipeline::kSmallInputLimit; ++i) {
    neutral += "worker " + std::to_string(i) + " finished batch " + std::to_string(i * 7) + "\n";
  }
  for (const bool parallel : {false, true}) {
    core::compression_pipeline::PipelineConfig config = cli::app::standard_config();
    if (parallel) config.parallel_threshold_bytes = 1;
    for (const PairRow& row : over_lines()) {
      for (const LogPrefix& prefix : log_prefixes()) {
        SCOPED_TRACE(std::string(row.name) + " under " + prefix.name + (parallel ? " parallel" : " sequential"));
        const std::string text = under(prefix, row.text);
        const std::string expected = under(prefix, row.expected);
        const PairRow around{row.name, neutral + text + neutral, neutral + expected + neutral};
        const test_support::DocumentRoundTrip out = test_support::document_round_trip(around.text, config);
        expect_hidden_nowhere(around, out);
        if (!prefix.of_line(0).empty()) {
          EXPECT_EQ(core::redaction::count_masks(out.restored), core::redaction::count_masks(expected));
          continue;
        }
        // The text is the road's to write: its carriage returns aside.
        const auto without_cr = [](std::string text) {
          std::erase(text, '\r');
          return text;
        };
        EXPECT_NE(without_cr(out.restored).find(without_cr(row.expected)), std::string::npos);
      }
    }
  }
}

}  // namespace
}  // namespace quellarix::name_value_pairs_test
