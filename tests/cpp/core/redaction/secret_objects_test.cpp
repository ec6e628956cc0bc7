/*
 * Checks that the values under data and stringData of a Kubernetes Secret turn into [SEC] and that
 * the text around them stays byte for byte. The table tests hold pairs of input and expected text
 * and run each input through one helper, which turns the function's "no result" back into the
 * input so that both outcomes compare alike. They go from YAML to JSON to JSON written out inside
 * strings. Further tests cover the list of hidden values, the quick check for a Secret kind, very
 * large or unclosed inputs, and the same masking reached through the redactor.
 */
#include "core/redaction/secret_objects.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../text_builders.hpp"
#include "core/redaction/redactor.hpp"

namespace quellarix::core::redaction {
namespace {

// One row of a table. The rows are filled by position, so a change in the order of these members
// silently swaps input and output, which are both strings.
struct ObjectCase {
  // Streamed into the failure message, as the loops over a table would otherwise not tell which
  // row failed.
  const char* name;
  std::string input;
  // The tables write "" for a text that must stay, and each loop puts the input in its place
  // before it compares. A row can therefore not expect a text to be masked down to nothing.
  std::string output;  // the input itself when nothing is masked
};

// The text as the function leaves it: the input when it changes nothing.
std::string after_masking(std::string_view text) {
  // An empty optional means that nothing was masked. It is kept apart from a returned text so that
  // the two can be told from each other in the next two steps.
  const std::optional<std::string> out = mask_secret_objects(text);
  if (!out) return std::string(text);
  // This holds every caller of the helper to the rule that a returned text differs from the input.
  // It has to be an EXPECT, since gtest's ASSERT macros return without a value and do not compile
  // in a function that returns a string.
  EXPECT_NE(*out, text) << "a result that changes nothing must be no result";
  return *out;
}

// A Secret is known by the kind at its own level, which may stand after its data, so the values
// can only be judged once the object has been read further. The rows put kind before and after
// data, and set objects apart by "---" lines, by list items and by the log lines around them.
TEST(SecretObjectsTest, MasksEveryValueOfASecretInYaml) {
  // Marks around a value stay and only its content goes: user: 'it''s me'  # the login becomes
  // '[SEC]'  # the login, where the doubled quote does not end the value. A block scalar gets one
  // mask for each line that is not blank, at that line's own indent, so "      deeper part" keeps
  // its six blanks. A comment at the left margin leaves the data map open, so PW after it is still
  // masked, while "$ echo done" ends the object and the data after it stays. Kinds match whole:
  // SecretStore and Secrets are left alone.
  const std::vector<ObjectCase> cases = {
      {"kubectl_orders_data_before_kind",
       "apiVersion: v1\n"
       "data:\n"
       "  DATABASE_URL: cG9zdGdyZXM6Ly91OnBAaC9kYg==\n"
       "  tls.crt: bGluZTEKbGluZTIK\n"
       "kind: Secret\n"
       "metadata:\n"
       "  creationTimestamp: null\n"
       "  name: db\n"
       "type: Opaque\n",
       "apiVersion: v1\n"
       "data:\n"
       "  DATABASE_URL: [SEC]\n"
       "  tls.crt: [SEC]\n"
       "kind: Secret\n"
       "metadata:\n"
       "  creationTimestamp: null\n"
       "  name: db\n"
       "type: Opaque\n"},
      {"docker_registry_secret",
       "apiVersion: v1\n"
       "data:\n"
       "  .dockerconfigjson: eyJhdXRocyI6eyJyZWdpc3RyeS5leGFtcGxlLmNvbSI6e319fQ==\n"
       "kind: Secret\n"
       "metadata:\n"
       "  name: regcred\n"
       "type: kubernetes.io/dockerconfigjson\n",
       "apiVersion: v1\n"
       "data:\n"
       "  .dockerconfigjson: [SEC]\n"
       "kind: Secret\n"
       "metadata:\n"
       "  name: regcred\n"
       "type: kubernetes.io/dockerconfigjson\n"},
      {"manifest_with_kind_first_and_plain_string_data",
       "apiVersion: v1\n"
       "kind: Secret\n"
       "metadata:\n"
       "  name: db\n"
       "stringData:\n"
       "  DATABASE_URL: postgres://app:Qx7pw@db:5432/app\n"
       "  ca.crt: \"quoted value\"\n"
       "  user: 'it''s me'  # the login\n"
       "  port: 5432\n",
       "apiVersion: v1\n"
       "kind: Secret\n"
       "metadata:\n"
       "  name: db\n"
       "stringData:\n"
       "  DATABASE_URL: [SEC]\n"
       "  ca.crt: \"[SEC]\"\n"
       "  user: '[SEC]'  # the login\n"
       "  port: [SEC]\n"},
      {"block_scalar_every_line",
       "kind: Secret\n"
       "stringData:\n"
       "  tls.crt: |\n"
       "    -----BEGIN CERTIFICATE-----\n"
       "    MIIBszCCAVmgAwIBAgIU\n"
       "\n"
       "    -----END CERTIFICATE-----\n"
       "  folded: >-\n"
       "    first part\n"
       "      deeper part\n"
       "metadata:\n"
       "  name: tls\n",
       "kind: Secret\n"
       "stringData:\n"
       "  tls.crt: |\n"
       "    [SEC]\n"
       "    [SEC]\n"
       "\n"
       "    [SEC]\n"
       "  folded: >-\n"
       "    [SEC]\n"
       "      [SEC]\n"
       "metadata:\n"
       "  name: tls\n"},
      {"only_the_secret_of_a_multi_document_text",
       "apiVersion: v1\n"
       "data:\n"
       "  LOG_LEVEL: ZGVidWc=\n"
       "kind: ConfigMap\n"
       "metadata:\n"
       "  name: cfg\n"
       "---\n"
       "apiVersion: v1\n"
       "data:\n"
       "  API_TOKEN: c2VjcmV0\n"
       "kind: Secret\n"
       "metadata:\n"
       "  name: api\n"
       "--- # the last one\n"
       "data:\n"
       "  MODE: ZmFzdA==\n"
       "kind: ConfigMap\n",
       "apiVersion: v1\n"
       "data:\n"
       "  LOG_LEVEL: ZGVidWc=\n"
       "kind: ConfigMap\n"
       "metadata:\n"
       "  name: cfg\n"
       "---\n"
       "apiVersion: v1\n"
       "data:\n"
       "  API_TOKEN: [SEC]\n"
       "kind: Secret\n"
       "metadata:\n"
       "  name: api\n"
       "--- # the last one\n"
       "data:\n"
       "  MODE: ZmFzdA==\n"
       "kind: ConfigMap\n"},
      {"list_of_secrets_and_config_maps",
       "apiVersion: v1\n"
       "items:\n"
       "- apiVersion: v1\n"
       "  data:\n"
       "    DATABASE_URL: cG9zdGdyZXM6Ly91OnBAaC9kYg==\n"
       "  kind: Secret\n"
       "  metadata:\n"
       "    name: db\n"
       "  type: Opaque\n"
       "- apiVersion: v1\n"
       "  data:\n"
       "    LOG_LEVEL: debug\n"
       "  kind: ConfigMap\n"
       "  metadata:\n"
       "    name: cfg\n"
       "- apiVersion: v1\n"
       "  data:\n"
       "    ca.crt: LS0tLS1CRUdJTg==\n"
       "  kind: Secret\n"
       "kind: List\n"
       "metadata:\n"
       "  resourceVersion: \"\"\n",
       "apiVersion: v1\n"
       "items:\n"
       "- apiVersion: v1\n"
       "  data:\n"
       "    DATABASE_URL: [SEC]\n"
       "  kind: Secret\n"
       "  metadata:\n"
       "    name: db\n"
       "  type: Opaque\n"
       "- apiVersion: v1\n"
       "  data:\n"
       "    LOG_LEVEL: debug\n"
       "  kind: ConfigMap\n"
       "  metadata:\n"
       "    name: cfg\n"
       "- apiVersion: v1\n"
       "  data:\n"
       "    ca.crt: [SEC]\n"
       "  kind: Secret\n"
       "kind: List\n"
       "metadata:\n"
       "  resourceVersion: \"\"\n"},
      {"indented_list_items",
       "items:\n"
       "  - data:\n"
       "      KEY: dmFsdWU=\n"
       "    kind: Secret\n"
       "  - data:\n"
       "      KEY: dmFsdWU=\n"
       "    kind: ConfigMap\n",
       "items:\n"
       "  - data:\n"
       "      KEY: [SEC]\n"
       "    kind: Secret\n"
       "  - data:\n"
       "      KEY: dmFsdWU=\n"
       "    kind: ConfigMap\n"},
      {"inside_a_ci_log",
       "Step 4/7 : RUN kubectl get secret db -o yaml\n"
       "$ kubectl get secret db -o yaml\n"
       "apiVersion: v1\n"
       "data:\n"
       "  DATABASE_URL: cG9zdGdyZXM6Ly91OnBAaC9kYg==\n"
       "kind: Secret\n"
       "metadata:\n"
       "  name: db\n"
       "$ echo done\n"
       "data:\n"
       "  later: bm90IGEgc2VjcmV0\n"
       "done\n",
       "Step 4/7 : RUN kubectl get secret db -o yaml\n"
       "$ kubectl get secret db -o yaml\n"
       "apiVersion: v1\n"
       "data:\n"
       "  DATABASE_URL: [SEC]\n"
       "kind: Secret\n"
       "metadata:\n"
       "  name: db\n"
       "$ echo done\n"
       "data:\n"
       "  later: bm90IGEgc2VjcmV0\n"
       "done\n"},
      {"crlf_line_ends_stay",
       "apiVersion: v1\r\ndata:\r\n  KEY: dmFsdWU=\r\nkind: Secret\r\n",
       "apiVersion: v1\r\ndata:\r\n  KEY: [SEC]\r\nkind: Secret\r\n"},
      {"masks_and_placeholders_stay",
       "kind: Secret\n"
       "stringData:\n"
       "  DB_URL: ${DB_URL}\n"
       "  password: [SEC]\n"
       "  token: \"{{ .Values.token }}\"\n"
       "  empty: \"\"\n"
       "  none:\n"
       "  real: Qx7value\n",
       "kind: Secret\n"
       "stringData:\n"
       "  DB_URL: ${DB_URL}\n"
       "  password: [SEC]\n"
       "  token: \"{{ .Values.token }}\"\n"
       "  empty: \"\"\n"
       "  none:\n"
       "  real: [SEC]\n"},
      {"a_kind_in_a_nested_map_names_no_object",
       "apiVersion: v1\n"
       "data:\n"
       "  LOG_LEVEL: debug\n"
       "kind: ConfigMap\n"
       "metadata:\n"
       "  ownerReferences:\n"
       "  - kind: Secret\n"
       "    name: db\n",
       ""},
      {"comments_between_members",
       "kind: Secret # created by hand\n"
       "data:\n"
       "  # the URL of the main database\n"
       "  DB: cG9zdGdyZXM=\n"
       "# left margin\n"
       "  PW: aHVudGVyMg==\n",
       "kind: Secret # created by hand\n"
       "data:\n"
       "  # the URL of the main database\n"
       "  DB: [SEC]\n"
       "# left margin\n"
       "  PW: [SEC]\n"},
      {"annotations_block_is_no_structure",
       "kind: ConfigMap\n"
       "metadata:\n"
       "  annotations:\n"
       "    note: |\n"
       "      kind: Secret\n"
       "      data:\n"
       "        KEY: dmFsdWU=\n"
       "data:\n"
       "  KEY: dmFsdWU=\n",
       ""},
      {"other_kinds_stay",
       "kind: SecretStore\ndata:\n  a: Yg==\n---\nkind: ExternalSecret\ndata:\n  a: Yg==\n---\n"
       "kind: Secrets\ndata:\n  a: Yg==\n",
       ""},
      {"empty_data_maps",
       "apiVersion: v1\ndata:\nkind: Secret\n---\ndata: {}\nkind: Secret\nstringData: {}  # none\n",
       ""},
      {"secret_without_data", "apiVersion: v1\nkind: Secret\nmetadata:\n  name: empty\ntype: Opaque\n", ""},
  };
  // By reference, since a row holds whole texts that need no copy.
  for (const ObjectCase& c : cases) {
    // EXPECT lets the remaining rows run after a failure. An empty output stands for the input
    // here, so those rows fail as soon as a single byte is changed.
    EXPECT_EQ(after_masking(c.input), c.output.empty() ? c.input : c.output) << c.name;
  }
}

// JSON comes in three shapes here: spread over lines, on one line after other words or beside
// another object, and as the applied copy that kubectl keeps in an annotation. The copy is masked
// in a YAML block scalar too, although YAML lines in such a block count as plain text in the test
// above.
TEST(SecretObjectsTest, MasksEveryValueOfASecretInJson) {
  // In a copy held in a string the quotes carry backslashes, and their number tells where a value
  // ends. In \"Qx7\\\"q\" the quote after three backslashes belongs to the value and the one after
  // a single backslash closes it, so the whole of it becomes one [SEC]. The last row cuts objects
  // off at the line's end: with the kind read first, A and the unfinished K are both masked, while
  // a kind cut to "Secr" names no Secret and its data stays.
  const std::vector<ObjectCase> cases = {
      {"kubectl_get_json",
       "{\n"
       "    \"apiVersion\": \"v1\",\n"
       "    \"data\": {\n"
       "        \"DATABASE_URL\": \"cG9zdGdyZXM6Ly91OnBAaC9kYg==\",\n"
       "        \"tls.crt\": \"bGluZTEKbGluZTIK\"\n"
       "    },\n"
       "    \"kind\": \"Secret\",\n"
       "    \"metadata\": {\n"
       "        \"name\": \"db\"\n"
       "    },\n"
       "    \"type\": \"Opaque\"\n"
       "}\n",
       "{\n"
       "    \"apiVersion\": \"v1\",\n"
       "    \"data\": {\n"
       "        \"DATABASE_URL\": \"[SEC]\",\n"
       "        \"tls.crt\": \"[SEC]\"\n"
       "    },\n"
       "    \"kind\": \"Secret\",\n"
       "    \"metadata\": {\n"
       "        \"name\": \"db\"\n"
       "    },\n"
       "    \"type\": \"Opaque\"\n"
       "}\n"},
      {"dry_run_json_with_kind_first_and_empty_data",
       "{\n"
       "    \"kind\": \"Secret\",\n"
       "    \"apiVersion\": \"v1\",\n"
       "    \"data\": {},\n"
       "    \"stringData\": {\n"
       "        \"user\": \"ci\",\n"
       "        \"escaped\": \"a\\\"b\"\n"
       "    }\n"
       "}",
       "{\n"
       "    \"kind\": \"Secret\",\n"
       "    \"apiVersion\": \"v1\",\n"
       "    \"data\": {},\n"
       "    \"stringData\": {\n"
       "        \"user\": \"[SEC]\",\n"
       "        \"escaped\": \"[SEC]\"\n"
       "    }\n"
       "}"},
      {"list_of_a_secret_and_a_config_map",
       "{\n"
       "    \"apiVersion\": \"v1\",\n"
       "    \"items\": [\n"
       "        {\n"
       "            \"apiVersion\": \"v1\",\n"
       "            \"data\": {\n"
       "                \"LOG_LEVEL\": \"debug\"\n"
       "            },\n"
       "            \"kind\": \"ConfigMap\"\n"
       "        },\n"
       "        {\n"
       "            \"apiVersion\": \"v1\",\n"
       "            \"data\": {\n"
       "                \"API_TOKEN\": \"c2VjcmV0\"\n"
       "            },\n"
       "            \"kind\": \"Secret\"\n"
       "        }\n"
       "    ],\n"
       "    \"kind\": \"List\"\n"
       "}\n",
       "{\n"
       "    \"apiVersion\": \"v1\",\n"
       "    \"items\": [\n"
       "        {\n"
       "            \"apiVersion\": \"v1\",\n"
       "            \"data\": {\n"
       "                \"LOG_LEVEL\": \"debug\"\n"
       "            },\n"
       "            \"kind\": \"ConfigMap\"\n"
       "        },\n"
       "        {\n"
       "            \"apiVersion\": \"v1\",\n"
       "            \"data\": {\n"
       "                \"API_TOKEN\": \"[SEC]\"\n"
       "            },\n"
       "            \"kind\": \"Secret\"\n"
       "        }\n"
       "    ],\n"
       "    \"kind\": \"List\"\n"
       "}\n"},
      {"one_line_json",
       "secret.json {\"apiVersion\":\"v1\",\"data\":{\"K\":\"dmFsdWU=\",\"P\":\"${P}\"},\"kind\":\"Secret\"} "
       "{\"data\":{\"K\":\"dmFsdWU=\"},\"kind\":\"ConfigMap\"}\n",
       "secret.json {\"apiVersion\":\"v1\",\"data\":{\"K\":\"[SEC]\",\"P\":\"${P}\"},\"kind\":\"Secret\"} "
       "{\"data\":{\"K\":\"dmFsdWU=\"},\"kind\":\"ConfigMap\"}\n"},
      {"last_applied_copy_in_yaml",
       "apiVersion: v1\n"
       "data:\n"
       "  DATABASE_URL: cG9zdGdyZXM=\n"
       "kind: Secret\n"
       "metadata:\n"
       "  annotations:\n"
       "    kubectl.kubernetes.io/last-applied-configuration: |\n"
       "      {\"apiVersion\":\"v1\",\"data\":{\"DATABASE_URL\":\"cG9zdGdyZXM=\"},\"kind\":\"Secret\","
       "\"metadata\":{\"annotations\":{},\"name\":\"db\"}}\n"
       "  name: db\n",
       "apiVersion: v1\n"
       "data:\n"
       "  DATABASE_URL: [SEC]\n"
       "kind: Secret\n"
       "metadata:\n"
       "  annotations:\n"
       "    kubectl.kubernetes.io/last-applied-configuration: |\n"
       "      {\"apiVersion\":\"v1\",\"data\":{\"DATABASE_URL\":\"[SEC]\"},\"kind\":\"Secret\","
       "\"metadata\":{\"annotations\":{},\"name\":\"db\"}}\n"
       "  name: db\n"},
      {"last_applied_copy_in_json",
       "{\n"
       "    \"metadata\": {\n"
       "        \"annotations\": {\n"
       "            \"kubectl.kubernetes.io/last-applied-configuration\": \"{\\\"apiVersion\\\":\\\"v1\\\","
       "\\\"stringData\\\":{\\\"pw\\\":\\\"Qx7\\\\\\\"q\\\"},\\\"kind\\\":\\\"Secret\\\"}\\n\"\n"
       "        }\n"
       "    }\n"
       "}\n",
       "{\n"
       "    \"metadata\": {\n"
       "        \"annotations\": {\n"
       "            \"kubectl.kubernetes.io/last-applied-configuration\": \"{\\\"apiVersion\\\":\\\"v1\\\","
       "\\\"stringData\\\":{\\\"pw\\\":\\\"[SEC]\\\"},\\\"kind\\\":\\\"Secret\\\"}\\n\"\n"
       "        }\n"
       "    }\n"
       "}\n"},
      {"one_line_config_map_stays_a_cut_secret_is_masked_as_far_as_it_goes",
       "{\"data\":{\"K\":\"dmFsdWU=\"},\"kind\":\"ConfigMap\",\"note\":\"Secret\"}\n"
       "{\"kind\":\"Secret\",\"data\":{\"A\":\"YWJj\",\"K\":\"dmFsd\n"
       "{\"data\":{\"K\":\"dmFsdWU=\"},\"kind\":\"Secr\n",
       "{\"data\":{\"K\":\"dmFsdWU=\"},\"kind\":\"ConfigMap\",\"note\":\"Secret\"}\n"
       "{\"kind\":\"Secret\",\"data\":{\"A\":\"[SEC]\",\"K\":\"[SEC]\n"
       "{\"data\":{\"K\":\"dmFsdWU=\"},\"kind\":\"Secr\n"},
  };
  // The rows share no state, so one can be added or moved without touching the others.
  for (const ObjectCase& c : cases) {
    // The one-line row with two objects shows why the whole text is compared: the Secret changes
    // and the ConfigMap right behind it on the same line must not.
    EXPECT_EQ(after_masking(c.input), c.output.empty() ? c.input : c.output) << c.name;
  }
}

// An object written out as a JSON string among the values of a one-line
// object: the applied copy in what `kubectl get -o json | jq -c` prints, the
// object a log record holds. The string ends what is read of it.
TEST(SecretObjectsTest, MasksASecretHeldInAStringOfAOneLineObject) {
  // Raw strings show the backslashes as the text holds them; a real line feed is therefore added
  // as an ordinary "\n" literal, while the \n inside a raw string is JSON's two-character escape.
  // Bare values lose their digits or words without gaining quotes, so "port":5432 becomes
  // "port":[SEC], and null stays. In the row where the string ends the held object, its braces are
  // never closed, yet the outer data after it keeps "Yg==", because the Secret kind seen inside
  // the string does not reach out of it.
  const std::vector<ObjectCase> cases = {
      {"jq_compact_secret_with_its_applied_copy",
       R"({"apiVersion":"v1","data":{"DATABASE_URL":"cG9zdGdyZXM6Ly9hcHA6UXg3@ZGI=","tls.crt":"bGluZTEK"},)"
       R"("kind":"Secret","metadata":{"annotations":{"kubectl.kubernetes.io/last-applied-configuration":)"
       R"("{\"apiVersion\":\"v1\",\"data\":{\"DATABASE_URL\":\"cG9zdGdyZXM6Ly9hcHA6UXg3@ZGI=\",)"
       R"(\"tls.crt\":\"bGluZTEK\"},\"kind\":\"Secret\",\"metadata\":{\"annotations\":{},\"name\":\"db\",)"
       R"(\"namespace\":\"shop\"},\"type\":\"Opaque\"}\n"},"creationTimestamp":"2024-05-02T10:11:12Z",)"
       R"("name":"db","namespace":"shop","resourceVersion":"48213","uid":"6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f"},)"
       R"("type":"Opaque"})"
       "\n",
       R"({"apiVersion":"v1","data":{"DATABASE_URL":"[SEC]","tls.crt":"[SEC]"},)"
       R"("kind":"Secret","metadata":{"annotations":{"kubectl.kubernetes.io/last-applied-configuration":)"
       R"("{\"apiVersion\":\"v1\",\"data\":{\"DATABASE_URL\":\"[SEC]\",)"
       R"(\"tls.crt\":\"[SEC]\"},\"kind\":\"Secret\",\"metadata\":{\"annotations\":{},\"name\":\"db\",)"
       R"(\"namespace\":\"shop\"},\"type\":\"Opaque\"}\n"},"creationTimestamp":"2024-05-02T10:11:12Z",)"
       R"("name":"db","namespace":"shop","resourceVersion":"48213","uid":"6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f"},)"
       R"("type":"Opaque"})"
       "\n"},
      {"applied_from_string_data_in_plain_text",
       R"({"apiVersion":"v1","data":{"password":"UXg3cHc="},"kind":"Secret","metadata":{"annotations":)"
       R"({"kubectl.kubernetes.io/last-applied-configuration":"{\"apiVersion\":\"v1\",\"kind\":\"Secret\",)"
       R"(\"metadata\":{\"annotations\":{},\"name\":\"db\"},\"stringData\":{\"password\":\"Qx7\\\\pw\\\"x\",)"
       R"(\"user\":\"${DB_USER}\"}}\n"},"name":"db"},"type":"Opaque"})",
       R"({"apiVersion":"v1","data":{"password":"[SEC]"},"kind":"Secret","metadata":{"annotations":)"
       R"({"kubectl.kubernetes.io/last-applied-configuration":"{\"apiVersion\":\"v1\",\"kind\":\"Secret\",)"
       R"(\"metadata\":{\"annotations\":{},\"name\":\"db\"},\"stringData\":{\"password\":\"[SEC]\",)"
       R"(\"user\":\"${DB_USER}\"}}\n"},"name":"db"},"type":"Opaque"})"},
      {"log_record_holding_a_secret",
       R"(2024-05-02T10:11:12Z {"level":"info","msg":"applied","object":"{\"apiVersion\":\"v1\",)"
       R"(\"kind\":\"Secret\",\"metadata\":{\"name\":\"db\"},\"stringData\":{\"DB_HOST\":\"db.shop\",)"
       R"(\"pin\":4711,\"debug\":true,\"none\":null,\"token\":\"\\u0026Qx7\"}}","caller":"apply.go:88"})"
       "\n",
       R"(2024-05-02T10:11:12Z {"level":"info","msg":"applied","object":"{\"apiVersion\":\"v1\",)"
       R"(\"kind\":\"Secret\",\"metadata\":{\"name\":\"db\"},\"stringData\":{\"DB_HOST\":\"[SEC]\",)"
       R"(\"pin\":[SEC],\"debug\":[SEC],\"none\":null,\"token\":\"[SEC]\"}}","caller":"apply.go:88"})"
       "\n"},
      {"object_after_words_of_a_message",
       R"({"msg":"applying {\"data\":{\"K\":\"dmFsdWU=\"},\"kind\":\"Secret\"} to shop","n":[1,"{\"kind\":)"
       R"(\"Secret\",\"data\":{\"K\":\"YQ==\"}}"]})",
       R"({"msg":"applying {\"data\":{\"K\":\"[SEC]\"},\"kind\":\"Secret\"} to shop","n":[1,"{\"kind\":)"
       R"(\"Secret\",\"data\":{\"K\":\"[SEC]\"}}"]})"},
      {"bare_values_of_a_compact_secret",
       R"({"kind":"Secret","stringData":{"port":5432, "on":true,"off":null,"ratio":-1.5e3}})",
       R"({"kind":"Secret","stringData":{"port":[SEC], "on":[SEC],"off":null,"ratio":[SEC]}})"},
      {"line_ends_inside_the_held_object",
       R"({"msg":"applied","object":"{\"kind\":\"Secret\",\"data\":{\"A\":\"YWJj\",\"K\":\"dmFsd)",
       R"({"msg":"applied","object":"{\"kind\":\"Secret\",\"data\":{\"A\":\"[SEC]\",\"K\":\"[SEC])"},
      {"the_string_ends_the_held_object",
       R"({"object":"{\"kind\":\"Secret\",\"data\":{\"K\":\"YQ==\"","data":{"K":"Yg=="},"n":"Secret"})",
       R"({"object":"{\"kind\":\"Secret\",\"data\":{\"K\":\"[SEC]\"","data":{"K":"Yg=="},"n":"Secret"})"},
      {"a_secret_held_in_a_config_map_value",
       R"({"data":{"secret.json":"{\"kind\":\"Secret\",\"data\":{\"K\":\"YQ==\"}}"},"kind":"ConfigMap"})",
       R"({"data":{"secret.json":"{\"kind\":\"Secret\",\"data\":{\"K\":\"[SEC]\"}}"},"kind":"ConfigMap"})"},
      {"a_secret_held_in_a_secret_value_is_masked_whole",
       R"({"data":{"inner.json":"{\"kind\":\"Secret\",\"data\":{\"K\":\"YQ==\"}}","B":"Yg=="},"kind":"Secret"})",
       R"({"data":{"inner.json":"[SEC]","B":"[SEC]"},"kind":"Secret"})"},
      // Near misses: the kind of the record is not the kind of the object it
      // holds, and a config map's copy stays as it is.
      {"record_kind_is_not_the_held_kind",
       R"({"kind":"Secret","msg":"{\"data\":{\"K\":\"dmFsdWU=\"},\"kind\":\"ConfigMap\"}"})", ""},
      {"held_secret_kind_is_not_the_record_kind",
       R"({"data":{"K":"dmFsdWU="},"msg":"{\"kind\":\"Secret\"}","kind":"ConfigMap"})", ""},
      {"jq_compact_config_map_with_its_applied_copy",
       R"({"apiVersion":"v1","data":{"LOG_LEVEL":"debug"},"kind":"ConfigMap","metadata":{"annotations":)"
       R"({"kubectl.kubernetes.io/last-applied-configuration":"{\"apiVersion\":\"v1\",\"data\":)"
       R"({\"LOG_LEVEL\":\"debug\"},\"kind\":\"ConfigMap\",\"metadata\":{\"annotations\":{},)"
       R"(\"name\":\"settings\"}}\n"},"name":"settings","note":"Secret"}})",
       ""},
  };
  // The near misses at the table's end have an empty output: a kind counts only at the level where
  // it stands, in both directions between a record and the object it holds.
  for (const ObjectCase& c : cases) {
    // A row with an applied copy passes only if the outer object and the copy are both masked,
    // since a value left in either shows up as a difference in the full text.
    EXPECT_EQ(after_masking(c.input), c.output.empty() ? c.input : c.output) << c.name;
  }
}

// The second argument collects the texts that the masks replaced, in the order of the text and
// with one entry for each mask.
TEST(SecretObjectsTest, TellsWhatEachMaskStandsFor) {
  std::vector<std::string> hidden;
  // One plain value and a block scalar of two lines make three masks, so three entries are due
  // from only two keys.
  const std::optional<std::string> out = mask_secret_objects(
      "kind: Secret\nstringData:\n  a: one\n  b: |\n    two\n    three\n", &hidden);
  // Has to stop the test on failure, because the next line reads through the optional.
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "kind: Secret\nstringData:\n  a: [SEC]\n  b: |\n    [SEC]\n    [SEC]\n");
  // The block's lines are told without their indent, and its "|" is not told, as both stay in the
  // text. The extra parentheses keep the commas of the braced list from splitting the macro's
  // arguments.
  EXPECT_EQ(hidden, (std::vector<std::string>{"one", "two", "three"}));

  // A Secret held in a value of a Secret is told once, within that value.
  hidden.clear();
  // The list was emptied just before, so it can hold only what this call tells. The inner object
  // is itself a Secret with a value of its own, YQ==, which must not be listed a second time.
  ASSERT_TRUE(mask_secret_objects(R"({"kind":"Secret","data":{"a":"{\"kind\":\"Secret\",\"data\":{\"K\":\"YQ==\"}}"}})",
                                  &hidden));
  // The entry is the value as it stands in the text, with its backslashes and not unescaped, so it
  // can be found in the input as it is.
  EXPECT_EQ(hidden, (std::vector<std::string>{R"({\"kind\":\"Secret\",\"data\":{\"K\":\"YQ==\"}})"}));
}

// The check has to accept each way of quoting that the masking reads, or such a text would be
// passed over by a caller that asks it first: bare, in quotes, and in quotes with backslashes.
TEST(SecretObjectsTest, NamesOnlyTextsWithASecretKind) {
  EXPECT_TRUE(may_hold_secret_object("kind: Secret"));
  EXPECT_TRUE(may_hold_secret_object("  \"kind\": \"Secret\","));
  EXPECT_TRUE(may_hold_secret_object("{\\\"kind\\\":\\\"Secret\\\"}"));
  // Both words are there, but Secret is not the value of kind.
  EXPECT_FALSE(may_hold_secret_object("the Secret of kind: a story"));
  // Case counts: "secret" in a command line is no kind.
  EXPECT_FALSE(may_hold_secret_object("kubectl get secret db"));
  // This one goes to the masking itself: Secret is the value of note, and the kind at that level
  // is ConfigMap, so there is no result.
  EXPECT_FALSE(mask_secret_objects("data:\n  KEY: dmFsdWU=\nkind: ConfigMap\nnote: Secret\n"));
}

// Deep nesting, many objects and unclosed quotes cost a pass over the text
// and no recursion.
TEST(SecretObjectsTest, HostileInputIsReadInOnePass) {
  using test_support::repeat;
  // Each line is indented one blank more than the line before, which opens 3000 nested maps. The
  // blanks alone come to 0 + 1 + ... + 2999 = 4,498,500 bytes, so the depth cannot be raised much
  // without the text growing with its square.
  std::string deep;
  for (size_t i = 0; i < 3000; ++i) deep += std::string(i, ' ') + "k:\n";
  // Back at the left margin, this line closes all the nested maps at once and gives the outermost
  // one its kind.
  deep += "kind: Secret\n";
  // The object is a Secret but has no data, so there is nothing to mask.
  EXPECT_FALSE(mask_secret_objects(deep));

  // 100,000 objects are opened and none is closed. The only string value, "x", lies in the
  // innermost one and not directly in data, so no mask is due even though the kind is Secret.
  const std::string brackets = "{\"kind\":\"Secret\",\"data\":" + repeat("{\"a\":", 100000) + "\"x\"\n";
  EXPECT_FALSE(mask_secret_objects(brackets));

  // Each of the 20,000 documents has its data before its kind, so what was read of one must be
  // settled and dropped at its "---" before the next begins.
  const std::string many = repeat("data:\n  K: dmFsdWU=\nkind: Secret\n---\n", 20000);
  const std::optional<std::string> out = mask_secret_objects(many);
  // Guards the read through the optional on the next line.
  ASSERT_TRUE(out);
  // Comparing with the repeated masked document shows that the last one is treated like the first.
  EXPECT_EQ(*out, repeat("data:\n  K: [SEC]\nkind: Secret\n---\n", 20000));

  // Every quote after the first has a backslash before it, so the value never closes and runs on
  // to the end of the line.
  const std::string quotes = "kind: Secret\ndata:\n  K: \"" + repeat("\\\"", 100000) + "\n";
  // The unclosed value gets one mask, no closing quote is added, and the line feed stays.
  // Comparing the optional with a text also fails when there is no result, so no ASSERT is needed.
  EXPECT_EQ(mask_secret_objects(quotes), "kind: Secret\ndata:\n  K: \"[SEC]\n");

  // Objects opened in strings, deep and many, in a value of a Secret and in
  // a log record.
  const std::string held = repeat(R"({\"a\":)", 100000);
  // The held objects are part of a value of the outer Secret, so they go under a single mask. The
  // bare quote behind them ends the string however many braces are still open within it.
  EXPECT_EQ(mask_secret_objects(R"({"kind":"Secret","data":{"m":")" + held + "\"}}\n"),
            "{\"kind\":\"Secret\",\"data\":{\"m\":\"[SEC]\"}}\n");
  // Here the held text names a Secret kind but has no data, and the string under "n" opens as many
  // objects again after the first string has ended. Nothing is masked in either.
  EXPECT_FALSE(mask_secret_objects(R"({"msg":")" + held + R"(\"kind\":\"Secret\"","n":")" + held + "\"}\n"));
  // The raw string and the "\n" beside it are joined into one literal before repeat sees them, so
  // each record ends in a real line feed.
  const std::string records = repeat(R"({"o":"{\"kind\":\"Secret\",\"data\":{\"K\":\"YQ==\"}}"})" "\n", 20000);
  // Each record is a line of its own whose held object must be found and masked anew, 20,000
  // times.
  EXPECT_EQ(mask_secret_objects(records), repeat(R"({"o":"{\"kind\":\"Secret\",\"data\":{\"K\":\"[SEC]\"}}"})" "\n", 20000));
}

// Through the redactor: the objects' values are masked before the rules
// run, and what the masks stand for is told.
TEST(SecretObjectsTest, TheRedactorMasksSecretObjects) {
  // The note lies under metadata and not under data, so masking the object leaves it alone; its
  // password=hunter22 is there for the rules to find.
  const std::string text =
      "apiVersion: v1\n"
      "data:\n"
      "  DATABASE_URL: cG9zdGdyZXM6Ly91OnBAaC9kYg==\n"
      "  password: aHVudGVyMjI=\n"
      "kind: Secret\n"
      "metadata:\n"
      "  name: db\n"
      "  note: password=hunter22\n";
  // The first two masks stand for the object's values and the third for the rules' find, so the
  // text comes out like this only if both steps ran.
  const std::string expected =
      "apiVersion: v1\n"
      "data:\n"
      "  DATABASE_URL: [SEC]\n"
      "  password: [SEC]\n"
      "kind: Secret\n"
      "metadata:\n"
      "  name: db\n"
      "  note: password=[SEC]\n";
  // Built with its defaults and used for all the calls below, which is possible on a const object.
  const Redactor redactor;
  EXPECT_EQ(redactor.redact(text), expected);
  std::vector<std::string> hidden;
  // The form that tells what it hid must give the same text as the plain one.
  EXPECT_EQ(redactor.redact_changed(text, hidden), expected);
  // Exactly three entries: the line "password: [SEC]" left by the first step also looks like a
  // password to a reader, yet the mask itself must not be told as a hidden value.
  EXPECT_EQ(hidden, (std::vector<std::string>{"cG9zdGdyZXM6Ly91OnBAaC9kYg==", "aHVudGVyMjI=", "hunter22"}));
  // A config map's values stay, as in any text.
  EXPECT_FALSE(redactor.redact_changed("data:\n  DATABASE_URL: cG9zdGdyZXM=\nkind: ConfigMap\n"));
}

}  // namespace
}  // namespace quellarix::core::redaction
