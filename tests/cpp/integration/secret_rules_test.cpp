// The one-line secret rules through the whole pipeline: each credential is
// masked in the setting that gives it meaning, its names and neighbours
// staying as they were, and a line that holds no credential (a compiler's
// "-pthread", a shell's working directory, a class name, a variable or
// template slot in place of the value, a program's next line after a name)
// comes back exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/app.hpp"
#include "core/compression_pipeline/pipeline.hpp"
#include "core/redaction/rules.hpp"
#include "document_round_trip.hpp"

namespace quellarix {
namespace {

struct SecretRuleRow {
  const char* name;
  std::string line;      // the input, without its last line feed
  std::string expected;  // the line as a reader gets it: the line itself where it holds no credential
};

// What the document's tokens say, in order: for one line, the compact text.
std::string tokens_in_order(const core::compression::CompressionOutput& doc) {
  std::string out;
  for (const core::compression::Token& t : doc.tokens) out.append(t.str());
  return out;
}

// The stretches of a row's line that its masks stand for, each checked to
// be readable nowhere: not in the tokens, not in the dictionary, not in the
// restore.
std::vector<std::string> expect_hidden_nowhere(const SecretRuleRow& row, const test_support::DocumentRoundTrip& out) {
  std::vector<std::string> hidden;
  core::redaction::append_hidden(row.line, row.expected, hidden);
  for (const std::string& credential : hidden) {
    EXPECT_EQ(out.json.find(credential), std::string::npos) << credential;
    EXPECT_EQ(out.restored.find(credential), std::string::npos) << credential;
  }
  return hidden;
}

TEST(SecretRulesTest, MaskCredentialsAndNothingElse) {
  const std::string sendgrid_key =
      "SG.Qx7PlantedSendGrid0123.Qx7abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  const std::vector<SecretRuleRow> rows = {
      // MySQL clients: their own attached "-p", where the client is the command.
      {"mysql_password", "mysql -pQx7MyPass", "mysql -p[SEC]"},
      {"mysql_password_after_options", "mysql -u root -pS3cret db", "mysql -u root -p[SEC] db"},
      {"mysql_password_variable", "mysql -u root -p\"$MYSQL_ROOT_PASSWORD\" db",
       "mysql -u root -p\"$MYSQL_ROOT_PASSWORD\" db"},
      {"mysql_after_trace_marker", "+ mysql -h db -u root -pS3cret shop", "+ mysql -h db -u root -p[SEC] shop"},
      {"mysqldump_after_separator_and_sudo", "cd /srv && sudo mysqldump -u root -pS3cret shop > shop.sql",
       "cd /srv && sudo mysqldump -u root -p[SEC] shop > shop.sql"},
      {"mysql_after_a_redrawn_progress_line", "Writing objects:  57% (30/52)\rmysql -u root -pS3cret shop",
       "Writing objects:  57% (30/52)\rmysql -u root -p[SEC] shop"},
      {"mysql_in_a_container", "docker exec -i db mysql -uroot -pS3cret shop",
       "docker exec -i db mysql -uroot -p[SEC] shop"},
      {"mysql_by_its_path", "/usr/bin/mysql -uroot -pS3cret", "/usr/bin/mysql -uroot -p[SEC]"},
      {"mysql_exe_quoted", "\"C:\\Tools\\mysql.exe\" -u root -pS3cret", "\"C:\\Tools\\mysql.exe\" -u root -p[SEC]"},
      {"mysql_inside_an_include_dir", "gcc -I/usr/include/mysql -pthread -c db.c -o db.o",
       "gcc -I/usr/include/mysql -pthread -c db.c -o db.o"},
      {"mysql_as_an_option_value", "libtool: link: g++ -o mysql -pthread main.o",
       "libtool: link: g++ -o mysql -pthread main.o"},
      {"port_of_the_next_command", "mysql -u root shop && pg_dump -p5432 app",
       "mysql -u root shop && pg_dump -p5432 app"},
      {"mysql_port_and_prompt", "mysql -h db -P 3306 -u root -p shop", "mysql -h db -P 3306 -u root -p shop"},
      // sshpass: its own "-p", among the options before the command it runs.
      {"sshpass_password", "sshpass -p 'Qx7Ssh Pass' ssh -p 2222 deploy@host.example.com",
       "sshpass -p '[SEC]' ssh -p 2222 deploy@host.example.com"},
      {"sshpass_password_after_options", "sshpass -v -P assword -pQx7SshPass scp a host:",
       "sshpass -v -P assword -p[SEC] scp a host:"},
      {"sshpass_password_variable", "sshpass -p \"$DEPLOY_PASS\" ssh deploy@host.example.com",
       "sshpass -p \"$DEPLOY_PASS\" ssh deploy@host.example.com"},
      {"sshpass_from_file_then_ssh_port", "sshpass -f /run/secrets/pw ssh -p 2222 deploy@host.example.com",
       "sshpass -f /run/secrets/pw ssh -p 2222 deploy@host.example.com"},
      {"sshpass_from_environment_then_ssh_port", "sshpass -e ssh -p 2222 deploy@host.example.com",
       "sshpass -e ssh -p 2222 deploy@host.example.com"},
      // ODBC's password, beside a key of its connection string.
      {"odbc_password", "Driver={ODBC Driver 18};Server=db;Uid=app;Pwd=Qx7OdbcPass9;Encrypt=yes;",
       "Driver={ODBC Driver 18};Server=db;Uid=app;Pwd=[SEC];Encrypt=yes;"},
      {"odbc_password_in_code", R"(var cs = $"Server=db01;Database=shop;User Id=app;Pwd=Qx7OdbcPass9;";)",
       R"(var cs = $"Server=db01;Database=shop;User Id=app;Pwd=[SEC];";)"},
      {"odbc_password_template_slot", R"(var cs = $"Server={server};Database={db};User Id={user};Pwd={pwd};";)",
       R"(var cs = $"Server={server};Database={db};User Id={user};Pwd={pwd};";)"},
      {"odbc_password_before_its_keys", "Pwd={Qx7;Odbc=Pass};Uid=app;Data Source=db",
       "Pwd=[SEC];Uid=app;Data Source=db"},
      {"working_directory_after_a_separator", "+ cd /srv/app; PWD=/srv/app make install",
       "+ cd /srv/app; PWD=/srv/app make install"},
      // Azure connection strings and shared access signatures.
      {"azure_account_key",
       "+ az storage blob upload --connection-string \"AccountName=stdev01;AccountKey=Qx7AzKey0123456789==\" -f a.txt",
       "+ az storage blob upload --connection-string \"AccountName=stdev01;AccountKey=[SEC]\" -f a.txt"},
      {"azure_account_key_variable",
       "+ az storage blob upload --connection-string \"AccountName=stdev01;AccountKey=$AZURE_STORAGE_KEY\" -f a.txt",
       "+ az storage blob upload --connection-string \"AccountName=stdev01;AccountKey=$AZURE_STORAGE_KEY\" -f a.txt"},
      {"sas_signature", "GET /c/b.txt?sv=2021-08-06&sp=rl&sig=Qx7Sig%2Babc%3D HTTP/1.1",
       "GET /c/b.txt?sv=2021-08-06&sp=rl&sig=[SEC] HTTP/1.1"},
      {"sas_signature_masked_by_ci", "GET /c/b.txt?sv=2021-08-06&sp=rl&sig=*** HTTP/1.1",
       "GET /c/b.txt?sv=2021-08-06&sp=rl&sig=*** HTTP/1.1"},
      // .npmrc's "_auth" setting and a Docker config's "auth": base64 of "user:password".
      {"npmrc_auth", "_auth=Y2ktYm90OlF4N05wbVBhc3M=", "_auth=[SEC]"},
      {"npmrc_registry_auth", "//registry.npmjs.org/:_auth = \"Y2ktYm90OlF4N05wbVBhc3M=\"",
       "//registry.npmjs.org/:_auth = \"[SEC]\""},
      {"npmrc_auth_after_a_redrawn_line", "progress 50%\r_auth=Y2ktYm90OlF4N05wbVBhc3M=", "progress 50%\r_auth=[SEC]"},
      {"npmrc_auth_variable", "_auth=${NPM_AUTH}", "_auth=${NPM_AUTH}"},
      {"python_auth_attribute", "    _auth = HTTPBasicAuth(user, token)", "    _auth = HTTPBasicAuth(user, token)"},
      {"python_auth_assigned_a_name", "_auth = token", "_auth = token"},
      {"docker_config_auth", R"({"auths": {"reg.example.com": {"auth": "ZGVwbG95OlF4N0RvY2tlclBhc3M="}}})",
       R"({"auths": {"reg.example.com": {"auth": "[SEC]"}}})"},
      {"docker_config_auth_variable", R"({"auths": {"reg.example.com": {"auth": "${DOCKER_AUTH}"}}})",
       R"({"auths": {"reg.example.com": {"auth": "${DOCKER_AUTH}"}}})"},
      {"auth_scheme_word", R"({"auth": "Kerberos", "user": "bob"})", R"({"auth": "Kerberos", "user": "bob"})"},
      {"auth_scheme_base64_without_a_pair", R"({"auth": "dG9rZW4tb25seS12YWx1ZQ=="})",
       R"({"auth": "dG9rZW4tb25seS12YWx1ZQ=="})"},
      // SendGrid keys have their own shape; a class name after "SG." does not.
      {"sendgrid_key", "mail key " + sendgrid_key + " set", "mail key [SEC] set"},
      {"sendgrid_key_example", "mail key SG.xxxxxxxxxxxxxxxxxxxxxx.xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx set",
       "mail key SG.xxxxxxxxxxxxxxxxxxxxxx.xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx set"},
      {"sendgrid_key_longer_than_its_shape", "mail key " + sendgrid_key + "E set",
       "mail key " + sendgrid_key + "E set"},
      {"java_frame_in_namespace_sg",
       "\tat SG.ContractValidationService.validateContract(ContractValidationService.java:42)",
       "\tat SG.ContractValidationService.validateContract(ContractValidationService.java:42)"},
      // curl's user option: the command by any name, up to its end.
      {"curl_user", "curl -u admin:Qx7CurlPass https://example.com/api", "curl -u admin:[SEC] https://example.com/api"},
      {"curl_user_variables", "+ curl -sS -u \"$CI_USER:$CI_PASS\" https://repo.example.com/api",
       "+ curl -sS -u \"$CI_USER:$CI_PASS\" https://repo.example.com/api"},
      {"curl_exe_user", "curl.exe -u admin:hunter2 https://example.com/api",
       "curl.exe -u admin:[SEC] https://example.com/api"},
      {"curl_exe_user_variable", "curl.exe -u admin:%API_PASS% https://example.com/api",
       "curl.exe -u admin:%API_PASS% https://example.com/api"},
      {"curl_by_its_windows_path", "C:\\Windows\\System32\\curl.exe --user deploy:S3cr3tPw https://example.com/api",
       "C:\\Windows\\System32\\curl.exe --user deploy:[SEC] https://example.com/api"},
      {"curl_by_its_path_quoted", "'/usr/bin/curl' --user=ci:Qx7CurlPass https://example.com/api",
       "'/usr/bin/curl' --user=ci:[SEC] https://example.com/api"},
      {"curl_user_after_a_query", "curl \"https://example.com/api?a=1&b=2\" -u admin:Qx7CurlPass",
       "curl \"https://example.com/api?a=1&b=2\" -u admin:[SEC]"},
      {"curl_then_docker_run_ids",
       "RUN curl -fsSLo tool.tgz https://dl.example.com/tool.tgz && docker run --rm -u 1000:1000 img",
       "RUN curl -fsSLo tool.tgz https://dl.example.com/tool.tgz && docker run --rm -u 1000:1000 img"},
      {"curl_user_agent", "10.0.0.9 - [01/May/2024:10:01:00 +0000] \"GET /x HTTP/1.1\" 200 \"curl/8.0\" -u 10.0.0.5:80",
       "10.0.0.9 - [01/May/2024:10:01:00 +0000] \"GET /x HTTP/1.1\" 200 \"curl/8.0\" -u 10.0.0.5:80"},
      // A value on the line after its name stands alone there, as YAML
      // continues a plain value; a nested key is an assignment of its own.
      {"value_alone_on_the_next_line", "db_password:\n  Qx7NextLinePass", "db_password:\n  [SEC]"},
      {"nested_key_under_a_secret_word", "secrets:\n  db_password: Qx7NestedPass",
       "secrets:\n  db_password: [SEC]"},
      {"llm_key_alone_on_the_next_line", "openai_api_key =\n  'sk-Qx7OpenAiNext'", "openai_api_key =\n  '[LLMKEY]'"},
      {"nested_map_under_a_secret_word", "secrets:\n  db: primary", "secrets:\n  db: primary"},
      {"program_line_after_a_condition", "    if token:\n        return token", "    if token:\n        return token"},
      {"program_line_after_a_class", "class TokenLimit:\n    raise ValueError('x')",
       "class TokenLimit:\n    raise ValueError('x')"},
      {"call_on_the_next_line", "    api_key =\n        os.environ['API_KEY']", "    api_key =\n        os.environ['API_KEY']"},
      {"option_then_its_description", "  --token\n          Read the token from standard input",
       "  --token\n          Read the token from standard input"},
      // A value on a later line: under a line that holds its key alone, and no key, statement or call itself.
      {"value_under_a_nested_key", "secrets:\n  db_password:\n    hunter22x", "secrets:\n  db_password:\n    [SEC]"},
      {"nested_key_then_its_value_past_a_blank_line", "secrets:\n  NPM_TOKEN:\n\n    Qx7NpmLater",
       "secrets:\n  NPM_TOKEN:\n\n    [SEC]"},
      {"value_under_a_bare_key", "password:\n  hunter2", "password:\n  [SEC]"},
      {"slot_under_a_bare_key", "api_key:\n  <value>", "api_key:\n  <value>"},
      {"value_under_a_list_item_key", "- password:\n    Qx7ListPass", "- password:\n    [SEC]"},
      {"quoted_value_under_a_quoted_key", "  \"client_secret\":\n    \"Qx7QuotedLater\"",
       "  \"client_secret\":\n    \"[SEC]\""},
      {"quoted_value_ending_in_a_colon", "password:\n  'Qx7Colon:'", "password:\n  '[SEC]'"},
      {"llm_key_at_the_end_of_a_longer_name", "VITE_OPENAI_API_KEY:\n  Qx7ViteLater",
       "VITE_OPENAI_API_KEY:\n  [LLMKEY]"},
      {"call_after_a_condition", "if token:\n    refresh()", "if token:\n    refresh()"},
      {"statement_in_a_class", "class TokenStore:\n    pass", "class TokenStore:\n    pass"},
      {"call_under_a_bare_key", "  token:\n    fetch_token()", "  token:\n    fetch_token()"},
      {"statement_under_a_bare_key", "token =\n  current_token;", "token =\n  current_token;"},
      {"workflow_secret_input", "    secrets:\n      NPM_TOKEN:\n        required: true",
       "    secrets:\n      NPM_TOKEN:\n        required: true"},
      {"value_from_a_secret_reference", "  password:\n    valueFrom:\n      secretKeyRef:\n        name: db",
       "  password:\n    valueFrom:\n      secretKeyRef:\n        name: db"},
      {"make_target_after_a_hunk_heading", "@@ -153,3 +153,6 @@ ledger_token:\n \n webhook_sync:",
       "@@ -153,3 +153,6 @@ ledger_token:\n \n webhook_sync:"},
      {"make_target_after_a_target_line", "ledger_token:\n\nwebhook_sync:", "ledger_token:\n\nwebhook_sync:"},
      {"env_file_line_after_an_empty_key", "DB_PASSWORD=\nDB_HOST=db.internal", "DB_PASSWORD=\nDB_HOST=db.internal"},
      {"padded_base64_under_its_key", "password:\n  cXg3UGFkZGVkQmFzZTY0==", "password:\n  [SEC]"},
      // Placeholders judged where they stand, each beside the true form in the same place.
      {"odbc_braced_password",
       "Driver={ODBC Driver 18 for SQL Server};Server=tcp:db.example.net,1433;Database=shop;Uid=app;"
       "Pwd={Qz7odbcPassw0rd};",
       "Driver={ODBC Driver 18 for SQL Server};Server=tcp:db.example.net,1433;Database=shop;Uid=app;Pwd=[SEC];"},
      {"odbc_braced_password_before_its_keys", "Pwd={Qz7odbcPassw0rd};Uid=app;Server=db01",
       "Pwd=[SEC];Uid=app;Server=db01"},
      {"odbc_slot_beside_literal_values", "Server=db01;Database=shop;User Id=app;Pwd={pwd};",
       "Server=db01;Database=shop;User Id=app;Pwd={pwd};"},
      {"odbc_slot_beside_one_literal_value", "Server={server};Uid=app;Pwd={pwd}", "Server={server};Uid=app;Pwd={pwd}"},
      {"odbc_slot_in_a_plain_string", R"(conn = pyodbc.connect("Pwd={pwd};Uid=app;Server=db01"))",
       R"(conn = pyodbc.connect("Pwd={pwd};Uid=app;Server=db01"))"},
      {"odbc_braced_value_in_a_plain_string", R"(conn = pyodbc.connect("Pwd={Qz7odbc};Uid=app;Server=db01"))",
       R"(conn = pyodbc.connect("Pwd=[SEC];Uid=app;Server=db01"))"},
      {"odbc_slots_only", "Server={server};Database={db};User Id={user};Pwd={pwd}",
       "Server={server};Database={db};User Id={user};Pwd={pwd}"},
      {"odbc_slots_only_password_first", "Pwd={pwd};Uid={user};Server={server}",
       "Pwd={pwd};Uid={user};Server={server}"},
      {"odbc_slots_beside_a_braced_driver", "Driver={ODBC Driver 18};Server={0};Uid={1};Pwd={2}",
       "Driver={ODBC Driver 18};Server={0};Uid={1};Pwd={2}"},
      {"odbc_slot_in_an_f_string", R"(conn = pyodbc.connect(f"Server=db01;Uid=app;Pwd={pwd}"))",
       R"(conn = pyodbc.connect(f"Server=db01;Uid=app;Pwd={pwd}"))"},
      {"odbc_slot_in_an_interpolated_string_password_first", R"(var cs = $"Pwd={pwd};Uid=app;Server=db01";)",
       R"(var cs = $"Pwd={pwd};Uid=app;Server=db01";)"},
      {"odbc_slot_in_a_verbatim_interpolated_string", R"(var cs = $@"Database=shop;Server=db01;Uid=app;Pwd={pwd};";)",
       R"(var cs = $@"Database=shop;Server=db01;Uid=app;Pwd={pwd};";)"},
      {"example_is_no_word_then_zeros", "password=Welcome_0000", "password=[SEC]"},
      {"example_is_no_word_then_xs", "  password: Tr0ub4dor-xxxx", "  password: [SEC]"},
      {"example_filling", "password=xxxx-xxxx", "password=xxxx-xxxx"},
      {"example_after_a_vendor_prefix", "STRIPE_SECRET_KEY=sk_live_XXXXXXXXXXXXXXXXXXXXXXXX",
       "STRIPE_SECRET_KEY=sk_live_XXXXXXXXXXXXXXXXXXXXXXXX"},
      {"vendor_key_with_zeros_in_it", "STRIPE_SECRET_KEY=sk_live_Qx7000000000000000000000",
       "STRIPE_SECRET_KEY=[SEC]"},
      {"example_access_key_id", "aws_access_key_id = AKIAXXXXXXXXXXXXXXXX", "aws_access_key_id = AKIAXXXXXXXXXXXXXXXX"},
      {"access_key_id", "aws_access_key_id = AKIAQX7PLANTED000001", "aws_access_key_id = [AWSID]"},
      {"example_slack_bot_token", "SLACK_BOT_TOKEN=xoxb-0000000000-xxxxxxxx",
       "SLACK_BOT_TOKEN=xoxb-0000000000-xxxxxxxx"},
      {"example_github_token", "GITHUB_TOKEN=ghp_000000000000000000000000000000000000",
       "GITHUB_TOKEN=ghp_000000000000000000000000000000000000"},
      {"null_field_of_a_printed_object", "StorageProperties(accountName=stdev01, accountKey=null, container=logs)",
       "StorageProperties(accountName=stdev01, accountKey=null, container=logs)"},
      {"key_field_of_a_printed_object",
       "StorageProperties(accountName=stdev01, accountKey=Qx7AzKey0123456789==, container=logs)",
       "StorageProperties(accountName=stdev01, accountKey=[SEC] container=logs)"},
      {"null_last_field_of_a_printed_object",
       "DataSourceProperties(url=jdbc:postgresql://db/app, username=app, password=null)",
       "DataSourceProperties(url=jdbc:postgresql://db/app, username=app, password=null)"},
      {"password_field_of_a_printed_object", "DataSourceProperties(password=Qx7Spring9, username=app)",
       "DataSourceProperties(password=[SEC], username=app)"},
      {"slack_webhook_documented_example",
       "curl -X POST https://hooks.slack.com/services/T00000000/B00000000/XXXXXXXXXXXXXXXXXXXXXXXX",
       "curl -X POST https://hooks.slack.com/services/T00000000/B00000000/XXXXXXXXXXXXXXXXXXXXXXXX"},
      {"slack_webhook", "curl -X POST https://hooks.slack.com/services/T0QX7PLANT/B0QX7PLANT/Qx7WebhookSecret01",
       "curl -X POST https://hooks.slack.com/services/[SEC]"},
      {"slack_webhook_secret_after_example_ids",
       "curl -X POST https://hooks.slack.com/services/T00000000/B00000000/Qx7WebhookSecret01",
       "curl -X POST https://hooks.slack.com/services/[SEC]"},
      {"pipeline_variable_as_odbc_password", "Server=tcp:db.example.net;Uid=app;Pwd=$(SqlPassword);",
       "Server=tcp:db.example.net;Uid=app;Pwd=$(SqlPassword);"},
      {"odbc_password", "Server=tcp:db.example.net;Uid=app;Pwd=Qx7SqlPass9;",
       "Server=tcp:db.example.net;Uid=app;Pwd=[SEC];"},
      {"pipeline_variable_as_url_password", "git clone https://build:$(System.AccessToken)@dev.azure.com/org/_git/repo",
       "git clone https://build:$(System.AccessToken)@dev.azure.com/org/_git/repo"},
      {"url_password", "git clone https://build:Qx7AzDevOpsPat9@dev.azure.com/org/_git/repo",
       "git clone https://build:[DBCRED]@dev.azure.com/org/_git/repo"},
      {"expansion_with_an_empty_default", R"(export AWS_SECRET_ACCESS_KEY="${AWS_SECRET_ACCESS_KEY:-}")",
       R"(export AWS_SECRET_ACCESS_KEY="${AWS_SECRET_ACCESS_KEY:-}")"},
      {"expansion_with_a_default", R"(DB_PASSWORD="${DB_PASSWORD:-changeme}")",
       R"(DB_PASSWORD="${DB_PASSWORD:-[SEC]}")"},
      {"expansion_with_a_variable_as_its_default", R"(DB_PASSWORD="${DB_PASSWORD:-$FALLBACK_PASSWORD}")",
       R"(DB_PASSWORD="${DB_PASSWORD:-$FALLBACK_PASSWORD}")"},
      {"expansion_assigning_a_default",
       R"(export AWS_SECRET_ACCESS_KEY="${AWS_SECRET_ACCESS_KEY:=wJalrXUtnFEMIK7MDENGbPxRfiCYQX7PLANTED1}")",
       R"(export AWS_SECRET_ACCESS_KEY="${AWS_SECRET_ACCESS_KEY:=[SEC]}")"},
      {"make_assignment_of_a_secret_key", "AWS_SECRET_ACCESS_KEY:=wJalrXUtnFEMIK7MDENGbPxRfiCYQX7PLANTED1",
       "AWS_SECRET_ACCESS_KEY:[AWSKEY]"},
      {"braces_without_an_expansion", "{password:-Qx7NotAnExpansion}", "{password:[SEC]}"},
      {"database_url_password_variable", "postgresql://app:${DB_PASSWORD}@db.example.com:5432/orders",
       "postgresql://app:${DB_PASSWORD}@db.example.com:5432/orders"},
      {"database_url_password", "postgresql://app:Qx7PgPass9@db.example.com:5432/orders",
       "postgresql://[DBCRED]@db.example.com:5432/orders"},
      {"database_url_token_user_beside_a_variable",
       "postgresql://Qx7aB9cD2eF4gH6iJ8:${DB_PASSWORD}@db.example.com/orders",
       "postgresql://[DBCRED]@db.example.com/orders"},
      {"ansible_no_log_value",
       R"(ok: [web1] => {"invocation": {"module_args": {"password": "VALUE_SPECIFIED_IN_NO_LOG_PARAMETER"}}})",
       R"(ok: [web1] => {"invocation": {"module_args": {"password": "VALUE_SPECIFIED_IN_NO_LOG_PARAMETER"}}})"},
      {"ansible_module_password",
       R"(ok: [web1] => {"invocation": {"module_args": {"password": "Qx7AnsiblePass"}}})",
       R"(ok: [web1] => {"invocation": {"module_args": {"password": "[SEC]"}}})"},
      // A Secret on one line (jq -c, a log record): the object it holds as a JSON string is read too.
      {"secret_one_line_with_its_applied_copy",
       R"({"apiVersion":"v1","data":{"DATABASE_URL":"cG9zdGdyZXM6Ly9hcHA6UXg3@ZGI="},"kind":"Secret","metadata":)"
       R"({"annotations":{"kubectl.kubernetes.io/last-applied-configuration":"{\"apiVersion\":\"v1\",)"
       R"(\"kind\":\"Secret\",\"metadata\":{\"annotations\":{},\"name\":\"db\",\"namespace\":\"shop\"},)"
       R"(\"stringData\":{\"DATABASE_URL\":\"db.shop:5432/app\",\"user\":\"${DB_USER}\"},\"type\":\"Opaque\"}\n"},)"
       R"("creationTimestamp":"2024-05-02T10:11:12Z","name":"db","namespace":"shop","resourceVersion":"48213"},)"
       R"("type":"Opaque"})",
       R"({"apiVersion":"v1","data":{"DATABASE_URL":"[SEC]"},"kind":"Secret","metadata":)"
       R"({"annotations":{"kubectl.kubernetes.io/last-applied-configuration":"{\"apiVersion\":\"v1\",)"
       R"(\"kind\":\"Secret\",\"metadata\":{\"annotations\":{},\"name\":\"db\",\"namespace\":\"shop\"},)"
       R"(\"stringData\":{\"DATABASE_URL\":\"[SEC]\",\"user\":\"${DB_USER}\"},\"type\":\"Opaque\"}\n"},)"
       R"("creationTimestamp":"2024-05-02T10:11:12Z","name":"db","namespace":"shop","resourceVersion":"48213"},)"
       R"("type":"Opaque"})"},
      {"log_record_holding_a_secret",
       R"({"level":"info","msg":"applied","object":"{\"apiVersion\":\"v1\",\"data\":{\"SMTP_HOST\":)"
       R"(\"c210cC5zaG9w\",\"PORT\":587},\"kind\":\"Secret\",\"metadata\":{\"name\":\"mail\"}}"})",
       R"({"level":"info","msg":"applied","object":"{\"apiVersion\":\"v1\",\"data\":{\"SMTP_HOST\":)"
       R"(\"[SEC]\",\"PORT\":[SEC]},\"kind\":\"Secret\",\"metadata\":{\"name\":\"mail\"}}"})"},
      {"log_record_holding_a_config_map",
       R"({"kind":"Secret","level":"info","msg":"applied","object":"{\"apiVersion\":\"v1\",\"data\":)"
       R"({\"SMTP_HOST\":\"c210cC5zaG9w\"},\"kind\":\"ConfigMap\",\"metadata\":{\"name\":\"mail\"}}"})",
       R"({"kind":"Secret","level":"info","msg":"applied","object":"{\"apiVersion\":\"v1\",\"data\":)"
       R"({\"SMTP_HOST\":\"c210cC5zaG9w\"},\"kind\":\"ConfigMap\",\"metadata\":{\"name\":\"mail\"}}"})"},
      // .npmrc "_auth" as a word anywhere, prompts start commands, paths as arguments, query values end at "&".
      {"npmrc_auth_crlf", "_auth = Y2ktYm90OlF4N05wbVBhc3M=\r", "_auth = [SEC]\r"},
      {"npmrc_registry_auth_crlf", "//registry.npmjs.org/:_auth=\"Y2ktYm90OlF4N05wbVBhc3M=\"\r",
       "//registry.npmjs.org/:_auth=\"[SEC]\"\r"},
      {"npmrc_auth_indented", "  _auth=Y2ktYm90OlF4N05wbVBhc3M=", "  _auth=[SEC]"},
      {"npmrc_auth_echoed", "+ echo \"_auth=Y2ktYm90OlF4N05wbVBhc3M=\" >> ~/.npmrc",
       "+ echo \"_auth=[SEC]\" >> ~/.npmrc"},
      {"npmrc_auth_set_by_npm", "npm config set _auth Y2ktYm90OlF4N05wbVBhc3M=", "npm config set _auth [SEC]"},
      {"indented_auth_without_a_pair", "  _auth=UXg3TnBtcmM=", "  _auth=UXg3TnBtcmM="},
      {"npm_auth_without_a_pair", "npm config set _auth dG9rZW4tb25seS12YWx1ZQ==",
       "npm config set _auth dG9rZW4tb25seS12YWx1ZQ=="},
      {"auth_attribute_of_an_object", "        self._auth = auth_handler", "        self._auth = auth_handler"},
      {"auth_named_in_prose", "set the _auth value in your .npmrc", "set the _auth value in your .npmrc"},
      {"mysql_after_a_windows_prompt", "C:\\deploy>mysql -u root -pR00tPassw0rd9 -e \"SOURCE schema.sql\"",
       "C:\\deploy>mysql -u root -p[SEC] -e \"SOURCE schema.sql\""},
      {"mysql_after_a_powershell_prompt_crlf", "PS C:\\deploy> mysql -u root -pR00tPassw0rd9 shop\r",
       "PS C:\\deploy> mysql -u root -p[SEC] shop\r"},
      {"mysql_exe_after_a_prompt_with_blanks_in_its_path",
       "C:\\Program Files\\MySQL\\MySQL Server 8.0\\bin>mysql.exe -u root -pR00tPassw0rd9",
       "C:\\Program Files\\MySQL\\MySQL Server 8.0\\bin>mysql.exe -u root -p[SEC]"},
      {"mysql_asks_after_a_windows_prompt", "C:\\deploy>mysql -u root -p shop", "C:\\deploy>mysql -u root -p shop"},
      {"mysql_data_directory_of_find", "+ find /var/lib/mysql -name '*.ibd' -print",
       "+ find /var/lib/mysql -name '*.ibd' -print"},
      {"mysql_directory_of_another_command", "sudo find /srv/backup/mysql -type f -perm 600 -delete",
       "sudo find /srv/backup/mysql -type f -perm 600 -delete"},
      {"mysql_by_its_bin_path_after_sudo", "sudo /usr/bin/mysql -uroot -pS3cret shop",
       "sudo /usr/bin/mysql -uroot -p[SEC] shop"},
      {"mysql_by_its_bin_path_in_a_container", "docker exec -i db /usr/local/mysql/bin/mysql -uroot -pS3cret shop",
       "docker exec -i db /usr/local/mysql/bin/mysql -uroot -p[SEC] shop"},
      {"mysql_by_any_path_after_a_trace_marker", "+ /opt/mysql/mysql -uroot -pS3cret shop",
       "+ /opt/mysql/mysql -uroot -p[SEC] shop"},
      {"mysql_exe_by_its_path_after_a_word", "cmd /c C:\\Tools\\mysql.exe -uroot -pS3cret",
       "cmd /c C:\\Tools\\mysql.exe -uroot -p[SEC]"},
      {"password_in_a_jdbc_query", "jdbc:mysql://db.example.com:3306/shop?user=app&password=Jd7Xk2Lq9Zm4Wp&useSSL=true",
       "jdbc:mysql://db.example.com:3306/shop?user=app&password=[SEC]&useSSL=true"},
      {"token_first_in_a_query_crlf", "GET /api/items?token=Qx7QueryTok9&page=2 HTTP/1.1\r",
       "GET /api/items?token=[SEC]&page=2 HTTP/1.1\r"},
      {"two_secrets_in_one_query", "GET /login?password=Qx7QueryPass1&api_key=Qx7QueryKey2&page=2 HTTP/1.1",
       "GET /login?password=[SEC]&api_key=[SEC]&page=2 HTTP/1.1"},
      {"camel_case_key_in_a_query", "GET /cb?accessToken=Qx7CamelTok42&state=xyz HTTP/1.1",
       "GET /cb?accessToken=[SEC]&state=xyz HTTP/1.1"},
      {"glued_key_in_a_query_masks_to_the_value_end", "GET /x?authtoken=Qx7GluedTok42&page=2 HTTP/1.1",
       "GET /x?authtoken=[SEC] HTTP/1.1"},
      {"token_in_a_fragment", "redirect https://app.example.com/cb#access_token=Qx7FragTok12345&state=xyz",
       "redirect https://app.example.com/cb#access_token=[SEC]&state=xyz"},
      {"token_in_an_html_escaped_query", "<a href=\"/reset?user=bob&amp;token=Qx7Reset123&amp;lang=en\">",
       "<a href=\"/reset?user=bob&amp;token=[SEC]&amp;lang=en\">"},
      {"password_in_a_form_body", "grant_type=password&username=bob&password=Qx7FormPass&scope=all",
       "grant_type=password&username=bob&password=[SEC]&scope=all"},
      {"ampersand_in_a_value_outside_a_url", "DB_PASSWORD=Qx7p&ss=w0rd", "DB_PASSWORD=[SEC]"},
      {"ampersand_in_a_quoted_value", "password: \"Qx7&Pass\"", "password: \"[SEC]\""},
      // A private key's markers open their lines; inside a line, with no key
      // material next to it, a marker only names a key.
      {"key_marker_in_a_check", "checking signing.asc header: -----BEGIN PGP PRIVATE KEY BLOCK-----\nOK\nDone",
       "checking signing.asc header: -----BEGIN PGP PRIVATE KEY BLOCK-----\nOK\nDone"},
      {"key_marker_in_a_hint",
       "hint: the key file must start with -----BEGIN OPENSSH PRIVATE KEY----- and end with a newline",
       "hint: the key file must start with -----BEGIN OPENSSH PRIVATE KEY----- and end with a newline"},
      {"key_markers_in_a_line_range",
       "+ sed -n '/-----BEGIN PRIVATE KEY-----/,/-----END PRIVATE KEY-----/p' bundle.pem > tls.key",
       "+ sed -n '/-----BEGIN PRIVATE KEY-----/,/-----END PRIVATE KEY-----/p' bundle.pem > tls.key"},
      {"key_after_a_check_of_its_header",
       "checking key.pem header: -----BEGIN PRIVATE KEY-----\nOK\n-----BEGIN PRIVATE KEY-----\n"
       "MIIEvQIBADANQx7AfterCheck0123\n-----END PRIVATE KEY-----",
       "checking key.pem header: -----BEGIN PRIVATE KEY-----\nOK\n[PK]"},
      {"key_in_a_yaml_block",
       "  private_key: |\n    -----BEGIN RSA PRIVATE KEY-----\n    MIIEowIBAAKCAQEAQx7YamlLine0123\n"
       "    -----END RSA PRIVATE KEY-----\n  name: web",
       "  private_key: |\n    [PK]\n  name: web"},
      {"key_in_a_json_string",
       R"({"key": "-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEAQx7JsonLine0123\n-----END RSA PRIVATE KEY-----\n"})",
       R"({"key": "[PK]\n"})"},
      {"key_after_a_note", "   = note: embedded text: -----BEGIN EC PRIVATE KEY-----\nMHcCAQEEIQx7NoteLine0123\n"
       "-----END EC PRIVATE KEY-----",
       "   = note: embedded text: [PK]"},
  };
  for (const SecretRuleRow& row : rows) {
    SCOPED_TRACE(row.name);
    const test_support::DocumentRoundTrip out =
        test_support::document_round_trip(row.line + "\n", cli::app::standard_config());
    EXPECT_EQ(out.restored, row.expected + "\n");
    const std::string compact = tokens_in_order(out.document);
    EXPECT_EQ(core::redaction::count_masks(compact), core::redaction::count_masks(row.expected)) << compact;
    if (!expect_hidden_nowhere(row, out).empty()) {
      EXPECT_EQ(compact, row.expected + "\n");
    }
  }
}

// A CR LF line keeps its carriage return beside the mask on every road: a
// small input, and a large one (the line among neutral ones) on the
// sequential and on the parallel road, where the text is cut into lines and
// slices and masked again at the seal.
TEST(SecretRulesTest, CrLfLinesKeepTheirCarriageReturnOnEveryRoad) {
  const std::vector<SecretRuleRow> rows = {
      {"npmrc_auth", "_auth = Y2ktYm90OlF4N05wbVBhc3M=", "_auth = [SEC]"},
      {"npmrc_auth_quoted", "  _auth = \"Y2ktYm90OlF4N05wbVBhc3M=\"", "  _auth = \"[SEC]\""},
      {"mysql_after_a_windows_prompt", "C:\\deploy>mysql -u root -pR00tPassw0rd9", "C:\\deploy>mysql -u root -p[SEC]"},
      {"password_ending_a_query", "jdbc:mysql://db.example.com/shop?user=app&password=Jd7Xk2Lq9Zm4Wp",
       "jdbc:mysql://db.example.com/shop?user=app&password=[SEC]"},
  };
  std::string neutral;
  for (size_t i = 0; neutral.size() < core::compression_pipeline::kSmallInputLimit; ++i) {
    neutral += "worker " + std::to_string(i) + " finished batch " + std::to_string(i * 7) + "\n";
  }
  struct Road {
    const char* name;
    bool large;
    bool parallel;
  };
  const Road roads[] = {{"small", false, false}, {"sequential", true, false}, {"parallel", true, true}};
  for (const SecretRuleRow& row : rows) {
    for (const Road& road : roads) {
      SCOPED_TRACE(std::string(row.name) + " " + road.name);
      const std::string around = road.large ? neutral : "";
      core::compression_pipeline::PipelineConfig config = cli::app::standard_config();
      if (road.parallel) config.parallel_threshold_bytes = 1;
      const test_support::DocumentRoundTrip out =
          test_support::document_round_trip(around + row.line + "\r\nregistry=x\n" + around, config);
      EXPECT_NE(out.restored.find(row.expected + "\r\nregistry=x\n"), std::string::npos) << out.restored;
      expect_hidden_nowhere(row, out);
    }
  }
}

}  // namespace
}  // namespace quellarix
