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
    // What a mask stands for is readable nowhere: not in the tokens, not in
    // the dictionary, not in the restore.
    std::vector<std::string> hidden;
    core::redaction::append_hidden(row.line, row.expected, hidden);
    if (hidden.empty()) continue;
    EXPECT_EQ(compact, row.expected + "\n");
    for (const std::string& credential : hidden) {
      EXPECT_EQ(out.json.find(credential), std::string::npos) << credential;
      EXPECT_EQ(out.restored.find(credential), std::string::npos) << credential;
    }
  }
}

}  // namespace
}  // namespace quellarix
