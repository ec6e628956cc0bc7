#include "core/redaction/redactor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../../text_builders.hpp"
#include "core/redaction/rules.hpp"
#include "core/text/text.hpp"
#include "one_walk.hpp"
#include "three_threads.hpp"

namespace quellarix::core::redaction {
namespace {

using testing::across_lines_in_one_walk;
using testing::on_three_threads;

struct RedactCase {
  const char* name;
  std::string input;
  std::string output;
};

using testing::kBackwards;

// One row per built-in rule, with the near misses each must leave alone.
TEST(RedactorTest, BuiltInRules) {
  const std::string pem_body = "MIIEowIBAAKCAQEA7\nq1w2e3r4t5y6\n";
  const std::vector<RedactCase> cases = {
      {"nothing_to_redact", "build finished in 3.2s\n", "build finished in 3.2s\n"},
      {"pem_block_with_type", "before\n-----BEGIN RSA PRIVATE KEY-----\n" + pem_body +
                                  "-----END RSA PRIVATE KEY-----\nafter",
       "before\n[PK]\nafter"},
      {"pem_block_without_type", "-----BEGIN PRIVATE KEY-----\nabc\n-----END PRIVATE KEY-----",
       "[PK]"},
      {"pem_two_blocks_each_shortest",
       "-----BEGIN EC PRIVATE KEY-----\na\n-----END EC PRIVATE KEY-----\nmid\n"
       "-----BEGIN PRIVATE KEY-----\nb\n-----END PRIVATE KEY-----",
       "[PK]\nmid\n[PK]"},
      {"aws_secret_assignment", "aws_secret_access_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
       "aws_secret_access_key = [AWSKEY]"},
      {"aws_secret_case_insensitive", "AWS_SECRET_KEY:abcdefghijklmnopqrstuvwx",
       "AWS_SECRET_KEY:[AWSKEY]"},
      {"aws_access_key_id", "key AKIAIOSFODNN7EXAMPLE used", "key [AWSID] used"},
      {"aws_temporary_key_id", "ASIAABCDEFGHIJKLMNOP", "[AWSID]"},
      {"aws_id_too_short", "AKIAIOSFODNN7EXAMPL", "AKIAIOSFODNN7EXAMPL"},
      {"aws_id_lower_case_prefix", "akiaIOSFODNN7EXAMPLE", "akiaIOSFODNN7EXAMPLE"},
      {"aws_id_glued_to_word", "xAKIAIOSFODNN7EXAMPLE", "xAKIAIOSFODNN7EXAMPLE"},
      {"github_personal_token", "push with ghp_abcdefghijklmnopqrstuvwxyz0123456789 now",
       "push with [GHTOK] now"},
      {"github_refresh_token", "ghr_ABCDEFGHIJKLMNOPQRST", "[GHTOK]"},
      {"github_token_too_short", "ghp_abcdefghijklmnopqrs", "ghp_abcdefghijklmnopqrs"},
      {"github_unknown_kind", "ghx_abcdefghijklmnopqrstuvwxyz", "ghx_abcdefghijklmnopqrstuvwxyz"},
      {"bearer_header", "Authorization: Bearer abcdefgh12345", "Authorization: Bearer [BEARER]"},
      {"bearer_case_insensitive", "authorization:bearer   A.b-c_d~e+f/g=", "authorization:bearer   [BEARER]"},
      {"bearer_short_token_stays", "Authorization: Bearer abc1234", "Authorization: Bearer abc1234"},
      {"jwt", "t eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sflKxwRJSMeKKF2QT4fw x",
       "t [JWT] x"},
      {"jwt_short_segment", "eyJhbGciOiJIUzI1NiJ9.abcd.efghijk", "eyJhbGciOiJIUzI1NiJ9.abcd.efghijk"},
      {"db_credentials", "DATABASE_URL postgres://admin:s3cr3t@db.example.com:5432/app",
       "DATABASE_URL postgres://[DBCRED]@db.example.com:5432/app"},
      {"db_mongodb_srv", "MONGODB+SRV://u:p@cluster0/x", "MONGODB+SRV://[DBCRED]@cluster0/x"},
      {"db_without_user_info", "postgres://db.example.com/app@v2", "postgres://db.example.com/app@v2"},
      {"db_password_with_at", "mongodb://u:p@ss@h1,h2/x", "mongodb://[DBCRED]@h1,h2/x"},
      {"db_at_in_query_stays", "redis://u:p@cache?client=a@b", "redis://[DBCRED]@cache?client=a@b"},
      {"url_password", "fetch https://admin:hunter22@api.example/v1", "fetch https://admin:[DBCRED]@api.example/v1"},
      {"url_without_password", "fetch https://admin@api.example/v1", "fetch https://admin@api.example/v1"},
      {"llm_key_env", "OPENAI_API_KEY=sk-proj-abc123", "OPENAI_API_KEY=[LLMKEY]"},
      {"llm_key_json_quotes_stay", "{\"anthropic_api_key\": \"sk-ant-xyz\", \"n\": 1}",
       "{\"anthropic_api_key\": \"[LLMKEY]\", \"n\": 1}"},
      {"llm_key_token_form", "groq-token: gsk_123", "groq-token: [LLMKEY]"},
      {"generic_password", "password=hunter22", "password=[SEC]"},
      {"generic_prefixed_name", "db.client_secret: 'abc,def'", "db.client_secret: '[SEC],def'"},
      {"generic_no_value", "password=", "password="},
      {"flag_with_equals", "run --token=abc123 now", "run --token=[SEC] now"},
      {"flag_with_blank", "login --password hunter2 -v", "login --password [SEC] -v"},
      {"flag_one_char_value_stays", "--secret x", "--secret x"},
  };
  const Redactor r;
  for (const RedactCase& c : cases) EXPECT_EQ(r.redact(c.input), c.output) << c.name;
}

// Credentials written in forms no key name announces, and named secrets
// whose values or quoting the plain assignment misses: each beside its near
// miss, which stays as it is.
TEST(RedactorTest, CredentialsInEveryCommonForm) {
  const std::vector<RedactCase> cases = {
      {"key_id_with_its_secret_after_it",
       "upload using credentials AKIAIOSFODNN7EXAMPLQ:wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEYAB to s3://bucket/x",
       "upload using credentials [AWSID]:[AWSKEY] to s3://bucket/x"},
      {"key_id_then_blank_then_secret", "AKIAIOSFODNN7EXAMPLQ wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKE/",
       "[AWSID] [AWSKEY]"},
      {"key_id_with_no_secret_after_it", "AKIAIOSFODNN7EXAMPLQ:us-east-1 ok", "[AWSID]:us-east-1 ok"},
      {"key_id_before_a_longer_word", "AKIAIOSFODNN7EXAMPLQ:wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEYABCD",
       "[AWSID]:wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEYABCD"},
      {"hash_is_no_secret", "commit 9f8e7d6c5b4a39281706f5e4d3c2b1a0ffeeddcc merged",
       "commit 9f8e7d6c5b4a39281706f5e4d3c2b1a0ffeeddcc merged"},
      {"basic_authorization", "Authorization: Basic dXNlcjpzM2NyZXRQYXNzd29yZDEyMw==",
       "Authorization: Basic [SEC]"},
      {"token_authorization", "Authorization: token 9f8e7d6c5b4a39281706f5e4d3c2b1a0ffeeddcc",
       "Authorization: token [SEC]"},
      {"quoted_bearer_authorization", "{\"Authorization\": \"Bearer abcdefgh12345\"}",
       "{\"Authorization\": \"Bearer [BEARER]\"}"},
      {"challenge_is_no_credential", "WWW-Authenticate: Basic realm=\"api\"", "WWW-Authenticate: Basic realm=\"api\""},
      {"curl_user_password", "curl -u deploy:Hunter2Sup3rSecret https://api.example.test/x",
       "curl -u deploy:[SEC] https://api.example.test/x"},
      {"curl_long_user_option", "curl -sS --user=ci:Hunter2Sup3rSecret https://x",
       "curl -sS --user=ci:[SEC] https://x"},
      {"curl_user_without_password", "curl -u deploy https://api.example.test/x",
       "curl -u deploy https://api.example.test/x"},
      {"user_and_group_ids", "docker run -u 1000:1000 img", "docker run -u 1000:1000 img"},
      {"passwd_assignment", "passwd = Hunter2Sup3rSecret", "passwd = [SEC]"},
      {"passwd_file_path", "GET /etc/passwd:1,GET /index.html:2", "GET /etc/passwd:1,GET /index.html:2"},
      {"secret_file_before_a_colon", "cat: /run/secrets/db_password: No such file",
       "cat: /run/secrets/db_password: No such file"},
      {"path_segment_assigning_a_token", "GET /tmp/token=abcdef12", "GET /tmp/token=[SEC]"},
      {"stripe_secret_key", "charge with sk_live_4eC39HqLyjWDarjtT1zdp7dc now", "charge with [SEC] now"},
      {"stripe_key_too_short", "sk_live_4eC39Hq", "sk_live_4eC39Hq"},
      {"google_api_key", "maps key AIzaSyA1b2C3d4E5f6G7h8I9j0KlMnOpQrStUvW loaded", "maps key [SEC] loaded"},
      {"google_key_too_short", "AIzaSyA1b2C3d4", "AIzaSyA1b2C3d4"},
      {"gitlab_token", "using glpat-xYz12AbCdEf34GhIjKl5 for push", "using [SEC] for push"},
      {"gitlab_prefix_alone", "see glpat-docs", "see glpat-docs"},
      {"slack_token", "slack xoxb-1234567890-0987654321-AbCdEfGhIjKlMnOpQrStUvWx posted", "slack [SEC] posted"},
      {"slack_prefix_alone", "xoxb-12", "xoxb-12"},
      {"value_opening_with_slash", "{\"SecretAccessKey\": \"/wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEYAB\"}",
       "{\"SecretAccessKey\": \"[SEC]\"}"},
      {"value_opening_with_plus", "{\"password\": \"+Hunter2Sup3rSecret\"}", "{\"password\": \"[SEC]\"}"},
      {"lone_slash_is_no_value", "{\"secret\": \"/\"}", "{\"secret\": \"/\"}"},
      {"pair_in_json_held_in_json", "\"detail\": \"{\\\"client_secret\\\": \\\"Hunter2Sup3rSecret\\\"}\"",
       "\"detail\": \"{\\\"client_secret\\\": \\\"[SEC]\\\"}\""},
      {"other_pair_in_json_held_in_json", "\"detail\": \"{\\\"client_id\\\": \\\"web-app\\\"}\"",
       "\"detail\": \"{\\\"client_id\\\": \\\"web-app\\\"}\""},
  };
  const Redactor r;
  for (const RedactCase& c : cases) EXPECT_EQ(r.redact(c.input), c.output) << c.name;
}

// Credentials in forms of their own: keys of connection strings, passwords
// of logged command lines, credential files and headers, and tokens known
// by their prefix. The value goes, its name and the words around it stay;
// each beside the near miss that stays as it is.
TEST(RedactorTest, CredentialFormsOfTheirOwn) {
  const std::vector<RedactCase> cases = {
      {"pgp_private_key",
       "gpg out\n-----BEGIN PGP PRIVATE KEY BLOCK-----\nVersion: GnuPG v2\n\nlQOYBGXq7Pl4nT3d\n=Qx7P\n"
       "-----END PGP PRIVATE KEY BLOCK-----\ndone",
       "gpg out\n[PK]\ndone"},
      {"pgp_private_key_cut_short", "-----BEGIN PGP PRIVATE KEY BLOCK-----\nVersion: GnuPG v2\n\nlQOYBGXq7Pl4\ngpg: done",
       "[PK]\ngpg: done"},
      {"pgp_public_key_stays", "-----BEGIN PGP PUBLIC KEY BLOCK-----\nmQINBGXq\n-----END PGP PUBLIC KEY BLOCK-----",
       "-----BEGIN PGP PUBLIC KEY BLOCK-----\nmQINBGXq\n-----END PGP PUBLIC KEY BLOCK-----"},
      {"odbc_password", "Driver={ODBC Driver 18};Server=db;Uid=app;Pwd=Qx7OdbcPass9;Encrypt=yes;",
       "Driver={ODBC Driver 18};Server=db;Uid=app;Pwd=[SEC];Encrypt=yes;"},
      {"odbc_braced_password", "DSN=shop; UID=app; PWD={Qx7;Odbc=Pass};", "DSN=shop; UID=app; PWD=[SEC];"},
      {"working_directory_stays", "PWD=/home/dev/app\nOLDPWD=/home/dev", "PWD=/home/dev/app\nOLDPWD=/home/dev"},
      {"braced_password", "Server=tcp:db;Initial Catalog=app;User ID=svc;Password={Qx7;Brace};Encrypt=yes",
       "Server=tcp:db;Initial Catalog=app;User ID=svc;Password=[SEC];Encrypt=yes"},
      {"braced_password_before_its_key", "PASSWORD={Qx7;Brace};Data Source=db", "PASSWORD=[SEC];Data Source=db"},
      {"braced_password_in_a_jdbc_tail", "jdbc:sqlserver://db:1433;databaseName=app;user=svc;password={Qx7;Jdbc}",
       "jdbc:sqlserver://db:1433;databaseName=app;user=svc;password=[SEC]"},
      {"password_slots_among_slots_stay", "Server={host};User ID={user};Password={password}",
       "Server={host};User ID={user};Password={password}"},
      {"password_slots_in_a_jdbc_tail_stay", "jdbc:sqlserver://db:1433;user={user};password={password}",
       "jdbc:sqlserver://db:1433;user={user};password={password}"},
      {"password_slot_in_an_interpolated_string_stays", R"(var cs = $"Data Source={host};Password={pwd}";)",
       R"(var cs = $"Data Source={host};Password={pwd}";)"},
      {"password_slot_beside_a_value_stays", "Server=db;User ID={user};Password={pwd}",
       "Server=db;User ID={user};Password={pwd}"},
      {"braced_password_among_slots", "Server={host};User ID={user};Password={Qx7pwd}",
       "Server={host};User ID={user};Password=[SEC]"},
      {"format_string_without_a_connection_key_stays", R"(log.info("Password={}", pw))",
       R"(log.info("Password={}", pw))"},
      // A password stands any number of pairs from the key that tells the
      // string, and the keys and signatures of other rules among them go too.
      {"password_far_after_its_key", "Server=db;" + test_support::repeat("Opt=1;", 40) + "Pwd=Qx7Far",
       "Server=db;" + test_support::repeat("Opt=1;", 40) + "Pwd=[SEC]"},
      {"password_far_before_its_key", "Pwd=Qx7Far;" + test_support::repeat("Opt=1;", 40) + "Uid=app",
       "Pwd=[SEC];" + test_support::repeat("Opt=1;", 40) + "Uid=app"},
      {"account_key_and_password_of_one_string", "Server=db;AccountKey=Qx7Az+Key==;Uid=app;Pwd=Qx7Odbc",
       "Server=db;AccountKey=[SEC];Uid=app;Pwd=[SEC]"},
      {"signature_and_password_of_one_string", "Server=db;Blob=https://a.example/c?sv=1&sig=Qx7Sig;Uid=app;Pwd=Qx7Odbc",
       "Server=db;Blob=https://a.example/c?sv=1&sig=[SEC];Uid=app;Pwd=[SEC]"},
      {"braced_values_before_the_password", "Driver={ODBC 18};Server=db;Dbq={C:\\a;b.mdb};Opt={k=v};Pwd=Qx7Odbc",
       "Driver={ODBC 18};Server=db;Dbq={C:\\a;b.mdb};Opt={k=v};Pwd=[SEC]"},
      {"azure_account_key", "AccountName=shop;AccountKey=Qx7Az+Key/0123456789==;EndpointSuffix=core.windows.net",
       "AccountName=shop;AccountKey=[SEC];EndpointSuffix=core.windows.net"},
      {"azure_shared_access_key",
       "Endpoint=sb://shop.servicebus.windows.net/;SharedAccessKeyName=RootManageSharedAccessKey;"
       "SharedAccessKey=Qx7SbusKey0123=",
       "Endpoint=sb://shop.servicebus.windows.net/;SharedAccessKeyName=RootManageSharedAccessKey;"
       "SharedAccessKey=[SEC]"},
      {"sas_signature", "GET /c/b.txt?sv=2021-08-06&sp=rl&sig=Qx7Sig%2Babc%3D HTTP/1.1",
       "GET /c/b.txt?sv=2021-08-06&sp=rl&sig=[SEC] HTTP/1.1"},
      {"signature_named_otherwise_stays", "GET /x?signature=abc&sigma=2", "GET /x?signature=abc&sigma=2"},
      {"az_login", "az login --service-principal -u http://ci -p Qx7AzPass --tenant t1",
       "az login --service-principal -u http://ci -p [SEC] --tenant t1"},
      {"docker_login", "docker login -u ci-bot -p Qx7DockerPass registry.example.com",
       "docker login -u ci-bot -p [SEC] registry.example.com"},
      {"docker_login_equals", "docker login -u ci-bot -p=Qx7DockerPass reg", "docker login -u ci-bot -p=[SEC] reg"},
      {"docker_login_short_password", "docker login -u ci -p ab reg", "docker login -u ci -p [SEC] reg"},
      {"docker_login_variable_stays", "docker login -u ci -p \"$REGISTRY_PASSWORD\" reg",
       "docker login -u ci -p \"$REGISTRY_PASSWORD\" reg"},
      {"docker_login_masked_by_ci_stays", "docker login -u ci -p *** reg", "docker login -u ci -p *** reg"},
      {"docker_run_port_stays", "docker run -p 8080:80 nginx", "docker run -p 8080:80 nginx"},
      {"port_after_a_login_stays",
       "docker login -u ci --password-stdin reg && docker run -p 8080:80 nginx",
       "docker login -u ci --password-stdin reg && docker run -p 8080:80 nginx"},
      {"mysql_attached_password", "mysql -h db -u root -pQx7MyPass shop", "mysql -h db -u root -p[SEC] shop"},
      {"mysqldump_quoted_password", "mysqldump -u root -p'Qx7 My Pass' shop", "mysqldump -u root -p'[SEC]' shop"},
      {"mysql_port_and_prompt_stay", "mysql -h db -P 3306 -u root -p shop", "mysql -h db -P 3306 -u root -p shop"},
      {"sshpass", "sshpass -p 'Qx7Ssh Pass' ssh deploy@host uptime", "sshpass -p '[SEC]' ssh deploy@host uptime"},
      {"sshpass_attached", "sshpass -pQx7SshPass scp a host:", "sshpass -p[SEC] scp a host:"},
      {"sshpass_from_file_stays", "sshpass -f ~/.pass ssh host", "sshpass -f ~/.pass ssh host"},
      {"login_password_many_words_on",
       "podman login --tls-verify=false --authfile /run/auth.json --cert-dir /etc/certs --username ci -p Qx7Pass reg",
       "podman login --tls-verify=false --authfile /run/auth.json --cert-dir /etc/certs --username ci -p [SEC] reg"},
      {"sshpass_after_a_login_with_no_separator",
       "[run] docker login -u ci reg --password-stdin [run] sshpass -pQx7SshPass ssh deploy@host uptime",
       "[run] docker login -u ci reg --password-stdin [run] sshpass -p[SEC] ssh deploy@host uptime"},
      {"login_and_sshpass_reading_one_password", "docker login -u ci reg sshpass -p Qx7Pass ssh deploy@host",
       "docker login -u ci reg sshpass -p [SEC] ssh deploy@host"},
      {"netrc_one_line", "machine api.example.test login ci-bot password Qx7NetrcPass",
       "machine api.example.test login ci-bot password [SEC]"},
      {"netrc_lines", "machine api.example.test\n  login ci-bot\n  password Qx7NetrcPass\n",
       "machine api.example.test\n  login ci-bot\n  password [SEC]\n"},
      {"netrc_in_a_json_string", R"({"msg":"machine h\nlogin u\npassword Qx7NetrcPass"})",
       R"({"msg":"machine h\nlogin u\npassword [SEC]"})"},
      {"netrc_account_and_login", "machine h account a1 login u password Qx7NetrcPass login2",
       "machine h account a1 login u password [SEC] login2"},
      {"netrc_in_an_echo", "+ echo 'machine api.heroku.com login ci@example.com password Qx7NetrcPass' >> ~/.netrc",
       "+ echo 'machine api.heroku.com login ci@example.com password [SEC]' >> ~/.netrc"},
      {"netrc_placeholder_stays",
       "+ echo 'machine api.heroku.com login ci@example.com password $HEROKU_API_KEY' >> ~/.netrc",
       "+ echo 'machine api.heroku.com login ci@example.com password $HEROKU_API_KEY' >> ~/.netrc"},
      // An entry names its login or account before its password.
      {"machine_learning_stays", "Fix machine learning password strength model",
       "Fix machine learning password strength model"},
      {"netrc_without_login_stays", "machine h\npassword Qx7NetrcPass", "machine h\npassword Qx7NetrcPass"},
      {"password_prompt_stays", "password: \n[sudo] password for ci:", "password: \n[sudo] password for ci:"},
      {"npmrc_auth", "//registry.npmjs.org/:_auth = Y2k6UXg3TnBtUGFzczk=\nalways-auth=true",
       "//registry.npmjs.org/:_auth = [SEC]\nalways-auth=true"},
      {"npmrc_auth_at_line_start", "_auth=\"Y2k6UXg3TnBtUGFzczk=\"", "_auth=\"[SEC]\""},
      // Base64 of no "user:password" is no credential, at a line's start too.
      {"npmrc_auth_without_a_pair", "//registry.npmjs.org/:_auth = UXg3TnBtcmM=\n_auth = None",
       "//registry.npmjs.org/:_auth = UXg3TnBtcmM=\n_auth = None"},
      {"docker_config_auth", R"({"auths": {"reg.example.com": {"auth": "Y2ktYm90OlF4N1Bhc3M="}}})",
       R"({"auths": {"reg.example.com": {"auth": "[SEC]"}}})"},
      {"auth_mode_stays", R"({"auth": "none", "authMode": "basic"})", R"({"auth": "none", "authMode": "basic"})"},
      {"auth_word_stays", R"({"auth": "required"})", R"({"auth": "required"})"},
      {"cookie_header", "Cookie: sessionid=Qx7Sess01; theme=dark", "Cookie: sessionid=[SEC]; theme=[SEC]"},
      {"cookie_in_curl", "curl -H 'Cookie: sid=Qx7Sess01' https://x", "curl -H 'Cookie: sid=[SEC]' https://x"},
      {"set_cookie_attributes_stay", "Set-Cookie: sessionid=Qx7Sess02; Path=/; HttpOnly",
       "Set-Cookie: sessionid=[SEC]; Path=/; HttpOnly"},
      {"cookie_word_stays", "Sending cookies.  Check SNMP counters.", "Sending cookies.  Check SNMP counters."},
      {"google_access_token", "token ya29.a0AfQx7PlantedAccessToken01 ok", "token [SEC] ok"},
      {"google_client_secret", "secret GOCSPX-Qx7PlantedClientSecret01 ok", "secret [SEC] ok"},
      {"github_fine_grained", "github_pat_11QX7PLANTED0_abcdefghijklmnopqrstuv ok", "[GHTOK] ok"},
      {"npm_token", "npm_Qx7PlantedNpmToken0123456789abcdefgh ok", "[SEC] ok"},
      {"npm_names_stay", "npm_config_cache=/home/ci/.npm npm_lifecycle_event=test",
       "npm_config_cache=/home/ci/.npm npm_lifecycle_event=test"},
      {"openai_project_key", "key sk-proj-Qx7PlantedOpenAiKey0123456 ok", "key [LLMKEY] ok"},
      {"anthropic_key", "key sk-ant-api03-Qx7PlantedAnthropicKey01 ok", "key [LLMKEY] ok"},
      {"vault_token", "token hvs.CAESIQx7PlantedVaultToken0123 ok", "token [SEC] ok"},
      {"sendgrid_key", "SG.Qx7PlantedSendGrid0123.Qx7abcdefghijklmnopqrstuvwxyz0123456789ABCD ok", "[SEC] ok"},
      {"host_names_stay", "resolved sg.example.com; msg.payload=ok; hvs.example.org",
       "resolved sg.example.com; msg.payload=ok; hvs.example.org"},
      {"slack_webhook", "POST https://hooks.slack.com/services/T0QX7PLANT/B0QX7PLANT/Qx7WebhookSecret01 200",
       "POST https://hooks.slack.com/services/[SEC] 200"},
      {"curl_client_name_is_no_command", "\"curl/8.0\" az login -u http://ci --tenant t",
       "\"curl/8.0\" az login -u http://ci --tenant t"},
  };
  const Redactor r;
  for (const RedactCase& c : cases) EXPECT_EQ(r.redact(c.input), c.output) << c.name;
}

// The MySQL clients' "-p" where the client is the program a command runs:
// the first word after a prompt or a command prefix, or after any other
// word, by any path. An option's value, a path given to a program that acts
// on it and a word a prefix's option takes are no client.
TEST(RedactorTest, TheMySqlClientIsTheProgramACommandRuns) {
  const std::vector<RedactCase> cases = {
      {"after_sudo_by_any_path", "sudo ./mysql -uroot -pQx7Pw shop", "sudo ./mysql -uroot -p[SEC] shop"},
      {"after_sudo_and_a_flag", "sudo -E mysql -uroot -pQx7Pw", "sudo -E mysql -uroot -p[SEC]"},
      {"after_sudo_and_an_attached_user", "sudo -uroot /opt/mysql/mysql -pQx7Pw", "sudo -uroot /opt/mysql/mysql -p[SEC]"},
      {"after_env_and_its_variables", "env -i HOME=/root MYSQL_HOST=db ./mysql -pQx7Pw",
       "env -i HOME=/root MYSQL_HOST=db ./mysql -p[SEC]"},
      {"after_watch_and_an_attached_interval", "watch -n5 -d ./mysqladmin -pQx7Pw status",
       "watch -n5 -d ./mysqladmin -p[SEC] status"},
      {"after_nohup_time_and_exec", "nohup ./mysql -pQx7Pw & time ../bin2/mysql -pQx7Pw && exec ~/mysql -pQx7Pw",
       "nohup ./mysql -p[SEC] & time ../bin2/mysql -p[SEC] && exec ~/mysql -p[SEC]"},
      {"after_the_dashes_of_kubectl_exec", "kubectl exec mysql-0 -c db -- /opt/mysql/mysql -pQx7Pw",
       "kubectl exec mysql-0 -c db -- /opt/mysql/mysql -p[SEC]"},
      {"after_the_dashes_of_ssh", "ssh -p 2222 db1 -- mysql -pQx7Pw", "ssh -p 2222 db1 -- mysql -p[SEC]"},
      {"after_a_prompt_in_a_string", "'$ ./mysql -pQx7Pw'", "'$ ./mysql -p[SEC]'"},
      {"command_a_string_holds", "sh -c \"/opt/mysql/mysql -uroot -pQx7Pw\"",
       "sh -c \"/opt/mysql/mysql -uroot -p[SEC]\""},
      {"quoted_name_after_a_word", "ssh db1 \"mysql\" -pQx7Pw", "ssh db1 \"mysql\" -p[SEC]"},
      {"quoted_path_opening_a_line", "'/opt/mysql/mysql' -pQx7Pw", "'/opt/mysql/mysql' -p[SEC]"},
      {"quoted_path_after_a_prefix", "sudo -E \"./mysql\" -pQx7Pw", "sudo -E \"./mysql\" -p[SEC]"},
      {"quoted_bin_path_after_a_word", "docker exec -i db \"/usr/bin/mysql\" -pQx7Pw",
       "docker exec -i db \"/usr/bin/mysql\" -p[SEC]"},
      {"quoted_windows_path_after_a_word", "cmd /c \"C:\\Tools\\mysql.exe\" -pQx7Pw",
       "cmd /c \"C:\\Tools\\mysql.exe\" -p[SEC]"},
      {"after_the_dashes_of_another_command", "git log -- /opt/mysql/mysql -pretty",
       "git log -- /opt/mysql/mysql -p[SEC]"},
      {"after_a_word_holding_a_prefix", "visudo ./mysql -pQx7Pw", "visudo ./mysql -p[SEC]"},
      // No client.
      {"user_a_sudo_option_takes", "sudo -u mysql mkdir -p /var/lib/mysql/x",
       "sudo -u mysql mkdir -p /var/lib/mysql/x"},
      {"group_a_clustered_option_takes", "sudo -Eg mysql cp -p a b", "sudo -Eg mysql cp -p a b"},
      {"quoted_path_given_to_another_program", "find \"/var/lib/mysql\" -name x -print",
       "find \"/var/lib/mysql\" -name x -print"},
      {"path_given_to_a_prefixed_program", "sudo find /var/lib/mysql -name x -print",
       "sudo find /var/lib/mysql -name x -print"},
  };
  const Redactor r;
  for (const RedactCase& c : cases) EXPECT_EQ(r.redact(c.input), c.output) << c.name;
}

// The default a shell expansion gives a secret's name is a value: it goes
// and the operator stays. A default that is none, another variable or a
// placeholder stays, and so do an alternate (":+") and a check's message
// (":?"), which are no defaults.
TEST(RedactorTest, AnExpansionsDefaultIsAValue) {
  const std::vector<RedactCase> cases = {
      {"after_colon_dash", "${DB_PASSWORD:-Qx7Default1}", "${DB_PASSWORD:-[SEC]}"},
      {"after_colon_equals", "${DB_PASSWORD:=Qx7Default1}", "${DB_PASSWORD:=[SEC]}"},
      {"after_dash", "${DB_PASSWORD-Qx7Default1}", "${DB_PASSWORD-[SEC]}"},
      {"after_equals", "${DB_PASSWORD=Qx7Default1}", "${DB_PASSWORD=[SEC]}"},
      {"of_an_aws_key", "${AWS_SECRET_ACCESS_KEY:=wJalrXUtnFEMIK7MDENGbPxRfiCYQX7PLANTED1}",
       "${AWS_SECRET_ACCESS_KEY:=[SEC]}"},
      {"of_a_vendor_key", "${GROQ_API_KEY:-Qx7Default1}", "${GROQ_API_KEY:-[SEC]}"},
      {"none", "${DB_PASSWORD:-} ${GROQ_API_KEY:-} ${TOKEN-} ${TOKEN=}",
       "${DB_PASSWORD:-} ${GROQ_API_KEY:-} ${TOKEN-} ${TOKEN=}"},
      {"another_variable", "${DB_PASSWORD:-$FALLBACK} ${TOKEN:=${VAULT_TOKEN}} ${SECRET-$(cat /run/s)}",
       "${DB_PASSWORD:-$FALLBACK} ${TOKEN:=${VAULT_TOKEN}} ${SECRET-$(cat /run/s)}"},
      {"placeholder", "${API_KEY:-xxxxxxxx} ${TOKEN:-<token>}", "${API_KEY:-xxxxxxxx} ${TOKEN:-<token>}"},
      {"alternate_and_message", "${TOKEN:+Qx7Alternate} ${DB_PASSWORD:?Qx7Message}",
       "${TOKEN:+Qx7Alternate} ${DB_PASSWORD:?Qx7Message}"},
      {"default_of_no_secret", "${LOG_LEVEL:-debug} ${PORT-8080}", "${LOG_LEVEL:-debug} ${PORT-8080}"},
  };
  const Redactor r;
  for (const RedactCase& c : cases) EXPECT_EQ(r.redact(c.input), c.output) << c.name;
  // The mask stands for the default alone.
  std::vector<std::string> hidden;
  EXPECT_EQ(r.redact_changed("${TOKEN:-Qx7Default1}", hidden), "${TOKEN:-[SEC]}");
  EXPECT_EQ(hidden, std::vector<std::string>{"Qx7Default1"});
}

// A file written on Windows ends its lines with CR LF: a mask that ends a
// line keeps the carriage return after it, whichever rule wrote it.
TEST(RedactorTest, CarriageReturnsStayBesideTheMasks) {
  const std::vector<RedactCase> cases = {
      {"npmrc_auth", "_auth = dXNlcjpwYXNzd29yZA==\r\nregistry=x\r\n", "_auth = [SEC]\r\nregistry=x\r\n"},
      {"npmrc_auth_as_a_word", "  _auth=dXNlcjpwYXNzd29yZA==\r\n", "  _auth=[SEC]\r\n"},
      {"npmrc_registry_auth", "//registry.npmjs.org/:_auth=Y2k6UXg3TnBtUGFzczk=\r\n",
       "//registry.npmjs.org/:_auth=[SEC]\r\n"},
      {"mysql_after_a_windows_prompt", "C:\\deploy>mysql -u root -pR00tPassw0rd9\r\nC:\\deploy>exit\r\n",
       "C:\\deploy>mysql -u root -p[SEC]\r\nC:\\deploy>exit\r\n"},
      {"password_ending_a_query", "GET /login?user=app&password=Jd7Xk2Lq9Zm4Wp\r\n",
       "GET /login?user=app&password=[SEC]\r\n"},
      {"password_assigned", "password=Jd7Xk2Lq9Zm4Wp\r\nuser=app\r\n", "password=[SEC]\r\nuser=app\r\n"},
  };
  const Redactor r;
  for (const RedactCase& c : cases) EXPECT_EQ(r.redact(c.input), c.output) << c.name;
}

// What the masks stand for: each rule's match less what its mask kept, as
// the rule found it, a key's lines included.
// What a rule would hide is kept when it is a slot, a value already hidden
// or an example; a literal value of the same shape still goes.
TEST(RedactorTest, PlaceholdersAreNoValues) {
  const std::vector<std::pair<std::string, bool>> values = {
      {"$HEROKU_API_KEY", true}, {"${DB_PASSWORD}", true}, {"$1", true},  {"$env:AZURE_KEY", true},
      {"%DB_PASS%", true},        {"%s", true},             {"%(password)s", true}, {"%-8d", true},
      {"{pwd}", true},            {"{0}", true},            {"{}", true},  {"{{ db.password }}", true},
      {"<password>", true},       {"<your-api-key>", true}, {"***", true}, {"********", true},
      {"(protected)", true},      {"null", true},           {"NULL", true}, {"'$X'", true},
      {"\"{pwd}\"", true},      {"xxxxxxxx", true},       {"0000-0000", true}, {"sk_live_XXXXXXXXXXXX", true},
      {"[SEC]", true},            {"[REDACTED]", true},
      {"hunter22", false},        {"$", false},             {"{p@ss!}", false}, {"nullable", false},
      {"x", false},               {"Tx00000", false},       {"abcx0000", false}, {"xxxx-1234", false},
      {"(", false},               {"<", false},             {"%", false},  {"%notaformat%x", false},
      {"", false},
      {"$(System.AccessToken)", true}, {"$(cat pw)", false}, {"$()", false},
      {"$(github-pat)", true}, {"$(sql-admin-password)", true}, {"$(github-pat", false},
      {"null,", true}, {"null)", true}, {"NULL),", true}, {"nullx)", false}, {"null;", false},
      {"VALUE_SPECIFIED_IN_NO_LOG_PARAMETER", true}, {"VALUE_SPECIFIED_IN_NO_LOG", false},
      {"AKIAXXXXXXXXXXXXXXXX", true}, {"xoxb-0000000000-xxxxxxxx", true}, {"SG.xxxx.xxxx", true},
      {"Welcome_0000", false}, {"Tr0ub4dor-xxxx", false}, {"sk_live_Qx7XXXXXXXX", false}, {"ak_live_XXXXXXXX", false},
      {"T00000000/B00000000/XXXXXXXXXXXXXXXXXXXXXXXX", true}, {"T00000000/B00000000/Qx7WebhookSecret", false},
      {"T0QX7PLANT/B00000000/XXXXXXXX", false}, {"X00000000/B00000000/XXXXXXXX", false},
      // A name in braces is a slot; a word in them that mixes letters and
      // digits is a value, in doubled braces too.
      {"{db_password}", true}, {"{args[0]}", true}, {"{0:d}", true}, {"{{ .Values.db.password }}", true},
      {"{{ .Values.db.password | quote }}", true}, {"{Qx7real}", false}, {"{hunter2}", false},
      {"{{Qx7real}}", false}, {"{ .Values.db.password | quote }", false}, {"{{ db.password }", false},
      // Other languages' and templates' expressions are slots too: "?." and
      // "??" (blanks around it), variables, a debug format, statements, a
      // store's path and a dynamic reference, whatever words these two hold.
      {"{settings?.Db?.Password}", true}, {"{get()?.Pw}", true}, {"{pw ?? string.Empty}", true},
      {"{pw ?? ''}", true}, {"{$config['db']['password']}", true}, {"{$pw}", true}, {"{{ $.Values.pw }}", true},
      {"{pw:?}", true}, {"{pw:#?}", true}, {"{:?}", true}, {"{% if db_password is defined %}", true},
      {"{{ with secret \"kv/data/shop2/db\" }}", true},
      {"{{ with secret \"kv/data/shop2/db\" }}{{ .Data.data.password }}{{ end }}", true},
      {"{% if prod %}{{ pw }}{% endif %}", true}, {"{{resolve:ssm-secure:/shop2/prod/db-pw:3}}", true},
      {"{{resolve:ssm:/shop2/prod/api-token:12}}", true},
      {"{{resolve:secretsmanager:MyRDSSecret:SecretString:password::}}", true},
      // A "?" or a "$" no expression places so, a word mixing letters and
      // digits outside a store's path, text between actions: values.
      {"{S3cr3t??}", false}, {"{p@ss?word1}", false}, {"{pass??word}", false}, {"{pw ??}", false},
      {"{?? pw}", false}, {"{pw?}", false}, {"{pw:?x}", false}, {"{?.pw}", false}, {"{pw?.2}", false},
      {"{Qx7?.real}", false}, {"{$}", false}, {"{p$ss}", false}, {"{$Qx7real}", false}, {"{% %}", false},
      {"{%Qx7%}", false}, {"{{ secret \"kv/a\" | default \"Qx7real\" }}", false},
      {"{{ secrets \"kv/shop2\" }}", false}, {"{{ with secret \"kv/a\" }}{{ Qx7real }}", false},
      {"{{ a }}Qx7{{ b }}", false}, {"{{ a }} {{ b }}", false}, {"{{resolve:ssm-secure:Qx7 real}}", false},
      {"{{resolve:vault:/shop2:3}}", false}, {"{{resolve:ssm:/a b}}", false}, {"{{resolve:ssm:Qx7}}x", false},
  };
  for (const auto& [value, placeholder] : values) EXPECT_EQ(is_placeholder(value), placeholder) << value;

  const Redactor r;
  for (const char* kept : {"password=${DB_PASSWORD}", "token: null", "password: '***'", "--password <password>",
                           "api_key = \"{0}\"", "secret=xxxxxxxx"}) {
    EXPECT_EQ(r.redact(kept), kept);
  }
  EXPECT_EQ(r.redact("token: nullable9"), "token: [SEC]");
  EXPECT_EQ(r.redact("--password hunter22"), "--password [SEC]");
  std::vector<std::string> hidden;
  EXPECT_EQ(r.redact_changed("password=$X and token=abc123", hidden), "password=$X and token=[SEC]");
  EXPECT_EQ(hidden, std::vector<std::string>{"abc123"});
}

TEST(RedactorTest, TellsWhatItsMasksStandFor) {
  const Redactor r;
  std::vector<std::string> hidden;
  const std::optional<std::string> masked = r.redact_changed(
      "Cookie: sid=Qx7a; theme=dark\npostgres://app:Qx7pw@db/x\n-----BEGIN EC PRIVATE KEY-----\nQx7body\n"
      "-----END EC PRIVATE KEY-----\n-----BEGIN PRIVATE KEY-----\nQx7cut\n",
      hidden);
  ASSERT_TRUE(masked);
  EXPECT_EQ(*masked, "Cookie: sid=[SEC]; theme=[SEC]\npostgres://[DBCRED]@db/x\n[PK]\n[PK]\n");
  std::sort(hidden.begin(), hidden.end());
  EXPECT_EQ(hidden, (std::vector<std::string>{
                        "-----BEGIN EC PRIVATE KEY-----\nQx7body\n-----END EC PRIVATE KEY-----",
                        "-----BEGIN PRIVATE KEY-----\nQx7cut", "Qx7a", "app:Qx7pw", "dark"}));
  hidden.clear();
  EXPECT_FALSE(r.redact_changed("nothing to hide\n", hidden));
  EXPECT_TRUE(hidden.empty());
}

TEST(RedactorTest, FindsWhatEachMaskOfARewriteStandsFor) {
  const auto stretches = [](std::string_view original, std::string_view masked) {
    std::vector<std::string> hidden;
    append_hidden(original, masked, hidden);
    return hidden;
  };
  using Texts = std::vector<std::string>;
  EXPECT_EQ(stretches("password=abc", "password=[SEC]"), Texts{"abc"});
  EXPECT_EQ(stretches("AKIAIOSFODNN7EXAMPLQ:wJalr", "[AWSID]:[AWSKEY]"), (Texts{"AKIAIOSFODNN7EXAMPLQ", "wJalr"}));
  EXPECT_EQ(stretches("'abc'", "'[SEC]'"), Texts{"abc"});
  EXPECT_EQ(stretches("a=1; b=2; c=3", "a=[SEC]; b=2; c=[SEC]"), (Texts{"1", "3"}));
  EXPECT_EQ(stretches("kept as it was", "kept as it was"), Texts{});
  // A mask whose surroundings the original does not open with stands for
  // the whole original.
  EXPECT_EQ(stretches("xyz", "ab[SEC]"), Texts{"xyz"});
}

// A key word is a key only as a word of the name: inside a longer word, in
// a file name or a field below the key, or before a Debian architecture it
// names no secret.
TEST(RedactorTest, KeyWordsInsideLongerNamesAreNoKeys) {
  const std::vector<RedactCase> cases = {
      {"debian_package_with_architecture", "Setting up libsecret-1-0:amd64 (0.20.5-3) ...",
       "Setting up libsecret-1-0:amd64 (0.20.5-3) ..."},
      {"word_inside_package_name", "Unpacking python3-secretstorage:all (3.3.3-1) ...",
       "Unpacking python3-secretstorage:all (3.3.3-1) ..."},
      {"key_word_part_before_architecture", "Setting up librust-secret-service-dev:arm64 (2.0.2-1) ...",
       "Setting up librust-secret-service-dev:arm64 (2.0.2-1) ..."},
      {"test_file_position", "    client_secret_test.go:42: got 3 want 4",
       "    client_secret_test.go:42: got 3 want 4"},
      {"field_below_a_key", "token.ttl=3600 tokenizer: bert", "token.ttl=3600 tokenizer: bert"},
      {"plain_secret_key", "secret: x", "secret: [SEC]"},
      {"prefixed_secret_key", "client_secret=x", "client_secret=[SEC]"},
      {"quoted_secret_key", "\"secret\": \"x\"", "\"secret\": \"[SEC]\""},
      {"camel_case_key", "clientSecret: abc dbPassword=def", "clientSecret: [SEC] dbPassword=[SEC]"},
      {"plural_and_numbered_keys", "secrets: a token2=b PASSWORD_FILE=c",
       "secrets: [SEC] token2=[SEC] PASSWORD_FILE=[SEC]"},
      {"qualifier_glued_to_the_key", "authtoken: abc123 dbpassword=def456", "authtoken: [SEC] dbpassword=[SEC]"},
      {"other_word_glued_to_the_key", "\"jsonwebtoken\": \"9.0.2\", libsecret=0.20",
       "\"jsonwebtoken\": \"9.0.2\", libsecret=0.20"},
      {"key_after_an_escaped_line_end", "\"msg\": \"env\\nTOKEN=abcdef12\\npassword=hunter22\"",
       "\"msg\": \"env\\nTOKEN=[SEC]\\npassword=[SEC]\""},
      {"names_in_capitals", "PGPASSWORD=hunter22 cc -DAPI_KEY=abc123 -c a.c",
       "PGPASSWORD=[SEC] cc -DAPI_KEY=[SEC] -c a.c"},
      {"dotted_name_ending_in_the_key", "spring.datasource.password=hunter22",
       "spring.datasource.password=[SEC]"},
      {"secret_value_named_like_an_architecture", "password: amd64", "password: [SEC]"},
  };
  const Redactor r;
  for (const RedactCase& c : cases) EXPECT_EQ(r.redact(c.input), c.output) << c.name;
}

// Private-key blocks, masked in a whole text before it is cut apart: two
// keys of one kind, and a block cut short; a text without one gives nothing.
TEST(RedactorTest, MasksPrivateKeyBlocksOfAWholeText) {
  const std::string two_keys =
      "a\n-----BEGIN PRIVATE KEY-----\nMIIEvQone\n-----END PRIVATE KEY-----\nb\n"
      "-----BEGIN PRIVATE KEY-----\nMIIEvQtwo\n-----END PRIVATE KEY-----\nc\n";
  EXPECT_EQ(mask_private_keys(two_keys), std::optional<std::string>("a\n[PK]\nb\n[PK]\nc\n"));
  EXPECT_EQ(mask_private_keys("x\n-----BEGIN EC PRIVATE KEY-----\nMHcCAQEE\n"),
            std::optional<std::string>("x\n[PK]\n"));
  EXPECT_EQ(mask_private_keys("no key here; PRIVATE KEY----- alone\n"), std::nullopt);
  EXPECT_EQ(mask_private_keys("-----BEGIN PUBLIC KEY-----\nMIIBIjAN\n-----END PUBLIC KEY-----\n"), std::nullopt);
}

// The look in front of the private-key passes: a "PRIVATE KEY" that a begin
// or end line's dashes follow, wherever it stands, after others that none
// follow, beside other capitals; and, for texts made of its parts, what a
// search for every "PRIVATE KEY" says.
TEST(RedactorTest, TellsTextsThatNameAPrivateKey) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"PRIVATE KEY-----", true},
      {"-----BEGIN PGP PRIVATE KEY BLOCK-----", true},
      {"x\n-----END RSA PRIVATE KEY-----", true},
      {"PRIVATE KEY", false},
      {"PRIVATE KEY----", false},
      {"PRIVATE KEYS-----", false},
      {"PRIVATE KE-----", false},
      {"RIVATE KEY-----", false},
      {"", false},
      {"Y", false},
      {"YYYY PRIVATE KEY BLOCK----- Y", true},
      {"PRIVATE KEY: PRIVATE KEY-----", true},
      {"MY KEY-----, ANY KEY-----", false},
  };
  for (const auto& [text, names] : cases) EXPECT_EQ(names_private_key(text), names) << text;
  const auto by_search = [](std::string_view text) {
    for (size_t at = text.find("PRIVATE KEY"); at != std::string_view::npos; at = text.find("PRIVATE KEY", at + 1)) {
      const std::string_view rest = text.substr(at + 11);
      if (rest.starts_with("-----") || rest.starts_with(" BLOCK-----")) return true;
    }
    return false;
  };
  const std::vector<std::string> parts = {"PRIVATE KEY", "PRIVATE KE", "Y", "YY", "-----", "----", " BLOCK",
                                          "-----BEGIN ", "KEY", " ", "\n", "x", "P"};
  std::mt19937 rng(20261217);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    for (size_t n = rng() % 12; n > 0; --n) text += parts[rng() % parts.size()];
    ASSERT_EQ(names_private_key(text), by_search(text)) << text;
  }
}

// A block cut short before its end line still loses its key material: the
// begin line and the base64 lines after it become the marker, up to the first
// line that is no key material.
TEST(RedactorTest, TruncatedPrivateKeyBlocks) {
  const std::vector<RedactCase> cases = {
      {"body_to_end_of_text", "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADAN\nBgkqhkiG9w0B", "[PK]"},
      {"body_then_final_line_feed", "-----BEGIN PRIVATE KEY-----\nMIIEvQ==\n", "[PK]\n"},
      {"stops_at_first_other_line",
       "paste:\n-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA7\nq1w2+e3r/4t5y6\n$ ls -la\nMIIE",
       "paste:\n[PK]\n$ ls -la\nMIIE"},
      {"crlf_lines_keep_their_breaks",
       "-----BEGIN EC PRIVATE KEY-----\r\nMHcCAQEE\r\nabc def\r\n", "[PK]\r\nabc def\r\n"},
      // A begin marker inside a line begins a key only with key material
      // after it; one that opens its line needs material too when cut short.
      {"begin_marker_after_a_name_alone", "key: -----BEGIN PRIVATE KEY-----", "key: -----BEGIN PRIVATE KEY-----"},
      {"begin_marker_after_a_name_then_material", "key: -----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0B\n",
       "key: [PK]\n"},
      {"begin_line_then_no_material", "  -----BEGIN PRIVATE KEY-----\n$ ls\n", "  -----BEGIN PRIVATE KEY-----\n$ ls\n"},
      {"indented_in_a_yaml_block",
       "  tls_key: |\n    -----BEGIN EC PRIVATE KEY-----\n    MHcCAQEEIBq7Pl4nT3dK9vR2\n    mZs8YwQ1bE5uF7hJ\n  name: web\n",
       "  tls_key: |\n    [PK]\n  name: web\n"},
      {"blank_line_ends_the_body", "-----BEGIN PRIVATE KEY-----\nMIIE\n\nMIIE", "[PK]\n\nMIIE"},
      {"escaped_line_breaks_on_one_line",
       "{\"key\": \"-----BEGIN PRIVATE KEY-----\\nMIIEvQIB\\nADAN\", \"n\": 1}",
       "{\"key\": \"[PK]\", \"n\": 1}"},
      {"encrypted_key_headers",
       "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,A1B2\n\n"
       "MIIEpAIB\nAAKCAQEA\nnext command",
       "[PK]\nnext command"},
      {"armoured_key_blank_line_then_material",
       "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQOYBGQx7PlantedPgpKeyMaterial0123\nZm9vYmFyYmF6cXV4\ngpg: done\n",
       "[PK]\ngpg: done\n"},
      {"armoured_key_blank_line_then_no_material", "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\ngpg: no key\n",
       "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\ngpg: no key\n"},
      {"headers_only_right_after_begin",
       "-----BEGIN PRIVATE KEY-----\nMIIE\nProc-Type: 4,ENCRYPTED\n", "[PK]\nProc-Type: 4,ENCRYPTED\n"},
      // A complete block goes as before; a cut one after it goes as well.
      {"complete_then_truncated",
       "-----BEGIN PRIVATE KEY-----\na\n-----END PRIVATE KEY-----\nmid\n"
       "-----BEGIN PRIVATE KEY-----\nMIIE\nQUJD",
       "[PK]\nmid\n[PK]"},
      {"two_truncated", "-----BEGIN PRIVATE KEY-----\nMIIE\n-----BEGIN PRIVATE KEY-----\nQUJD\nend.",
       "[PK]\n[PK]\nend."},
      // A line of base64 letters cannot be told from key material: it goes.
      {"word_of_base64_letters_goes", "-----BEGIN PRIVATE KEY-----\nMIIE\ndone\n$ ls\n",
       "[PK]\n$ ls\n"},
      {"public_key_stays", "-----BEGIN PUBLIC KEY-----\nMIIBIjAN\n", "-----BEGIN PUBLIC KEY-----\nMIIBIjAN\n"},
  };
  const Redactor r;
  for (const RedactCase& c : cases) EXPECT_EQ(r.redact(c.input), c.output) << c.name;
  EXPECT_EQ(r.redact("-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXk"), "[PK]");
}

TEST(RedactorTest, HostileInputStaysLinear) {
  // Long runs that every assignment rule starts on but none can finish.
  const std::string text = std::string(200000, '"') + std::string(200000, 't') + "oken";
  const Redactor p;
  EXPECT_EQ(p.redact(text), text);
  // Invalid UTF-8 neither starts a value nor breaks the passes around it.
  EXPECT_EQ(p.redact("password=\xFF\xFE tail \xC3"), "password=\xFF\xFE tail \xC3");

  // Many cut blocks, and one with a long body: each byte is scanned a bounded
  // number of times.
  std::string begins;
  std::string markers;
  for (int i = 0; i < 50000; ++i) {
    begins += "-----BEGIN PRIVATE KEY-----\nQUJD\n";
    markers += "[PK]\n";
  }
  EXPECT_EQ(p.redact(begins), markers);
  std::string body = "-----BEGIN PRIVATE KEY-----";
  for (int i = 0; i < 100000; ++i) body += "\nTUlJRXZRSUJBREFO";
  EXPECT_EQ(p.redact(body + "\n$ done"), "[PK]\n$ done");
  // Markers on one long line (the slicer never cuts one), mentions quoted or
  // not and keys cut short: each marker reads what stands next to it, and
  // the line as a whole once.
  std::string quoted;
  std::string unquoted;
  std::string cut_keys;
  std::string cut_masks;
  for (int i = 0; i < 20000; ++i) {
    quoted += "x '-----BEGIN PRIVATE KEY-----' y ";
    unquoted += "x -----BEGIN PRIVATE KEY----- y ";
    cut_keys += "-----BEGIN PRIVATE KEY-----MIIEvQIBADANBgkqhkiG9w0B ";
    cut_masks += "[PK] ";
  }
  EXPECT_EQ(p.redact(quoted), quoted);
  EXPECT_EQ(p.redact(unquoted), unquoted);
  EXPECT_EQ(p.redact(cut_keys), cut_masks);
  // Whole keys on one long line, written with blanks for line breaks or in
  // the strings of a minified JSON file, and begin markers each followed by
  // material: each key's walk reads its own bytes and the marker that stops
  // it, never on to the line's end.
  for (const auto& [key, mask] : std::vector<std::pair<std::string, std::string>>{
           {"-----BEGIN PRIVATE KEY----- MIIEvQIBADANBgkqhkiG9w0BAQEFAASC 8kLw3PnY4vHs6JdE1uGiKoQcVa== "
            "-----END PRIVATE KEY----- ",
            "[PK] "},
           {R"({"name":"tls","key":"-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\n)"
            R"(8kLw3PnY4vHs6JdE1uGiKoQcVa==\n-----END PRIVATE KEY-----\n"},)",
            R"({"name":"tls","key":"[PK]\n"},)"},
           {"-----BEGIN PRIVATE KEY----- MIIEvQIBADANBgkqhkiG9w0B ", "[PK] "},
       }) {
    EXPECT_EQ(p.redact(test_support::repeat(key, 20000)), test_support::repeat(mask, 20000)) << key;
  }
  // Lines that each end in a begin marker after a header's name, a header
  // after each: a key cut short reads the lines up to the next marker, not
  // every later "Name: value" line as its headers.
  std::string named;
  std::string named_masks;
  for (int i = 0; i < 20000; ++i) {
    const std::string fingerprint = "X-Fingerprint: SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8\n";
    named += "X-Key: -----BEGIN PRIVATE KEY-----\n" + fingerprint;
    named_masks += "X-Key: [PK]\n" + fingerprint;
  }
  EXPECT_EQ(mask_private_keys(named), named_masks);

  // Begin markers that only name a key, many on one line (a variable's
  // value echoed after its name, the quoted items of a list), next to a
  // long line of text, of "Name: value" pairs or of material, or before a
  // long run of a list's commas ending their line: each marker asks about
  // what follows it in bounded work, never by reading the line to its end.
  // Only the last marker, whose key's lines the material may be, is walked
  // into the next line.
  const std::string material = test_support::repeat("MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7Qx9fA2bT5mRz ",
                                                     20000);
  for (const auto& [mention, last_marker] : std::vector<std::pair<std::string, std::string>>{
           {"GPG_KEY: -----BEGIN PGP PRIVATE KEY BLOCK----- is set ", "-----BEGIN PGP PRIVATE KEY BLOCK-----"},
           {"\"-----BEGIN OPENSSH PRIVATE KEY-----\", ", "-----BEGIN OPENSSH PRIVATE KEY-----"},
       }) {
    const std::string mentions = test_support::repeat(mention, 20000);
    for (const std::string& long_line :
         {test_support::repeat("INFO worker ConnectionPoolManager resumed after 12 ms ", 20000),
          test_support::repeat("Name: value ", 100000)}) {
      const std::string shown = mention + long_line.substr(0, 20);
      EXPECT_EQ(mask_private_keys(mentions + "\n" + long_line + "\n"), std::nullopt) << shown;
      EXPECT_EQ(mask_private_keys(long_line + "\n" + mentions + "\n"), std::nullopt) << shown;
    }
    EXPECT_EQ(mask_private_keys(mentions + std::string(1 << 20, ',') + "\n"), std::nullopt) << mention;
    const std::string text = mentions + "\n" + material + "\n";
    const size_t last = text.rfind(last_marker);
    EXPECT_EQ(mask_private_keys(text), text.substr(0, last) + "[PK] \n") << mention;
  }

  // On one long line, quoted paths to a MySQL client given to another
  // program (each found and turned away), and a prefix with a long run of
  // options before the client: each is read once.
  std::string arguments;
  std::string options = "sudo";
  for (int i = 0; i < 20000; ++i) {
    arguments += "find \"/var/lib/mysql\" -print ";
    options += " -E -u mysql A=1";
  }
  EXPECT_EQ(p.redact(arguments), arguments);
  EXPECT_EQ(p.redact(options + " ./mysql -pQx7Pw"), options + " ./mysql -p[SEC]");

  // A long authority of "@"-separated pieces: the user-info runs to its last
  // "@", found in one pass.
  std::string pieces;
  for (int i = 0; i < 100000; ++i) pieces += "a:b@";
  EXPECT_EQ(p.redact("https://" + pieces + "host/"), "https://a:[DBCRED]@host/");
  EXPECT_EQ(p.redact("postgres://" + pieces + "host/"), "postgres://[DBCRED]@host/");
  const std::string schemes(200000, 'h');
  EXPECT_EQ(p.redact(schemes + "://" + std::string(200000, 'u') + " x@y"),
            schemes + "://" + std::string(200000, 'u') + " x@y");

  // One long line of connection-string pairs, of commands logged with no
  // separator, and of pairs whose passwords a reading begun at an earlier
  // key passes over (inside a value or inside braces): no search for a
  // match reads on to the line's end.
  const auto each_masked = [&](std::string_view unit, std::string_view masked) {
    EXPECT_EQ(p.redact(test_support::repeat(unit, 20000)), test_support::repeat(masked, 20000)) << unit;
  };
  each_masked("uid=svc;Server=tcp:db;AccountKey=Qx7Key==;Url=https://a.example/b?sv=1&sig=Qx7Sig; ",
              "uid=svc;Server=tcp:db;AccountKey=[SEC];Url=https://a.example/b?sv=1&sig=[SEC]; ");
  each_masked("[run] docker login -u ci reg --password-stdin [run] sshpass -pQx7Pass ssh h uptime ",
              "[run] docker login -u ci reg --password-stdin [run] sshpass -p[SEC] ssh h uptime ");
  each_masked("docker exec db mysql -uroot -pQx7Pass shop ssh deploy@db mysql -pQx7Pass ",
              "docker exec db mysql -uroot -p[SEC] shop ssh deploy@db mysql -p[SEC] ");
  // MySQL clients wrappers run, a wrapper's option whose value is named like
  // a client, and redirections glued to "-p", closed or left open: each
  // wrapper's words are read once, up to the first client's name after
  // them, and an open "<" or "{" no further than the next one.
  each_masked("stdbuf -oL mysql -uroot -pQx7Pw systemd-run -p Nice=10 --wait mysqldump -pQx7Pw "
              "systemd-run -u mysql ls -plh setsid -f mysql -pQx7Pw ",
              "stdbuf -oL mysql -uroot -p[SEC] systemd-run -p Nice=10 --wait mysqldump -p[SEC] "
              "systemd-run -u mysql ls -plh setsid -f mysql -p[SEC] ");
  each_masked(R"x(mysql -p<password>: && mysql -p<in.sql 2>&1 && mysql -p{Qx7 || echo "ERROR 1045 (28000)"; )x",
              R"x(mysql -p<password>: && mysql -p[SEC] 2>&1 && mysql -p[SEC] || echo "ERROR 1045 (28000)"; )x");
  each_masked("Server=a;x=pwd=Qx7p;uid=u; ", "Server=a;x=pwd=[SEC];uid=u; ");
  each_masked("Server=a;x={ Server=b;pwd=Qx7p };", "Server=a;x={ Server=b;pwd=[SEC] };");
  each_masked("Server=a;x={ jdbc:y:z;password={Qx7p};", "Server=a;x={ jdbc:y:z;password=[SEC];");
  // Slots holding other expressions beside values of their shape on one
  // line, and a pair's value of many actions in a row, of many defaults,
  // of many reads of a store, or a long reference: each byte of a value is
  // judged a bounded number of times.
  each_masked("Server=a;Pwd={cfg?.Db?.Pw ?? x};Server=b;Pwd={S3cr3t??}; ",
              "Server=a;Pwd={cfg?.Db?.Pw ?? x};Server=b;Pwd=[SEC]; ");
  const auto pair = [](const std::string& value) { return "- name: DB_PASSWORD\n  value: '" + value + "'"; };
  for (const std::string& value :
       {test_support::repeat("{{ .Values.pw }}", 50000), "{" + test_support::repeat("pw ?? ", 50000) + "pw}",
        "{{ " + test_support::repeat("secret \"kv/shop2\" ", 50000) + "}}",
        "{{resolve:ssm:" + std::string(200000, '1') + "}}"}) {
    EXPECT_EQ(p.redact(pair(value)), pair(value));
  }
  // curl commands on one line, each with its credential options and a
  // certificate whose name holds escaped colons; one command that gives
  // them again and again; groups of short options that end in no user
  // option, and "curl" words with no option at all.
  each_masked("curl -sSLku a:Qx7p -E 'c\\:d\\:e.pem:Qx7e' --pass Qx7f --oauth2-bearer Qx7g h; ",
              "curl -sSLku a:[SEC] -E 'c\\:d\\:e.pem:[SEC]' --pass [SEC] --oauth2-bearer [SEC] h; ");
  // URLs where a certificate would stand, one with a port and one with a
  // user-info, beside a certificate a URL names: each value's scheme and
  // authority are read once.
  each_masked("curl -sE https://a.example/v1/health -kE http://u:Qx7u@[::1]:8080/c.pem:Qx7c -E https://a:1/ h; ",
              "curl -sE https://a.example/v1/health -kE http://u:[DBCRED]@[::1]:8080/c.pem:[SEC] -E https://a:1/ h; ");
  const std::string repeated_options = test_support::repeat(" -kE c.pem:Qx7e -su :Qx7t --proxy-pass Qx7f", 20000);
  const std::string repeated_masks = test_support::repeat(" -kE c.pem:[SEC] -su :[SEC] --proxy-pass [SEC]", 20000);
  EXPECT_EQ(p.redact("curl" + repeated_options), "curl" + repeated_masks);
  const std::string groups = "curl" + test_support::repeat(" -sSLkou", 20000) + " a:b";
  EXPECT_EQ(p.redact(groups), groups);
  const std::string words = test_support::repeat("curl curl.exe 'curl' --cert ", 20000);
  EXPECT_EQ(p.redact(words), words);
  const std::string escapes = "curl --cert " + test_support::repeat("\\:", 100000) + " h";
  EXPECT_EQ(p.redact(escapes), escapes);
}

// The cue pass may only skip texts no rule can change: every text of the
// rule table that redaction changes passes it, and plain text does not.
TEST(RedactorTest, CuesSkipOnlyTextsWithoutSecrets) {
  const Redactor r;
  for (std::string_view secret :
       {"-----BEGIN PRIVATE KEY-----\nabc\n-----END PRIVATE KEY-----", "AWS_SECRET_KEY:abcdefghijklmnopqrstuvwx",
        "key AKIAIOSFODNN7EXAMPLE used", "ghr_ABCDEFGHIJKLMNOPQRST", "Authorization: Bearer abcdefgh12345",
        "t eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sflKxwRJSMeKKF2QT4fw x", "MONGODB+SRV://u:p@cluster0/x",
        "groq-token: gsk_123", "db.client_secret: 'abc,def'", "login --password hunter2 -v",
        "amqp://app:pw@broker/"}) {
    EXPECT_TRUE(r.may_hold_secret(secret)) << secret;
    EXPECT_NE(r.redact(secret), secret) << secret;
  }
  EXPECT_FALSE(r.may_hold_secret("build finished in 3.2s\nall 12 targets up to date\n"));
  EXPECT_FALSE(r.may_hold_secret(""));
}

// A rule is searched only where one of its cues stands; texts holding the
// cues of several rules get every one of them, and a cue spelt with a
// character that only Unicode case folding equates ("ſ" for "s", the Kelvin
// sign for "k") still counts, as the rules' own case-insensitive patterns
// match it.
TEST(RedactorTest, EveryRuleWhoseCueStandsIsSearched) {
  const Redactor r;
  const std::vector<RedactCase> cases = {
      {"three_kinds", "key AKIAIOSFODNN7EXAMPLE token=abc postgres://u:pw@db/x",
       "key [AWSID] token=[SEC] postgres://[DBCRED]@db/x"},
      {"cue_of_another_rule_only", "https://example.org/api/v1 AKIAIOSFODNN7EXAMPLE",
       "https://example.org/api/v1 [AWSID]"},
      {"long_s_folds_to_s", "\xC5\xBF" "ecret=hunter22", "\xC5\xBF" "ecret=[SEC]"},
      {"kelvin_sign_folds_to_k", "to\xE2\x84\xAA" "en=hunter22", "to\xE2\x84\xAA" "en=[SEC]"},
      // A rule's second cues must stand too; a text with only its first is
      // not searched by it, one with both is.
      {"url_without_at", "see https://example.org/a and --verbose", "see https://example.org/a and --verbose"},
      // An "@" counts only where a user-info may end: past a "/" or a blank
      // it is a mail address or a path.
      {"at_past_the_authority", "see https://example.org/a by bob@example.org\nhttps:// x@y https://@h",
       "see https://example.org/a by bob@example.org\nhttps:// x@y https://@h"},
      {"at_ending_the_user_info", "fetch git+ssh://u:pw@h://@x", "fetch git+ssh://u:[DBCRED]@h://@x"},
      {"url_and_flag_with_both", "curl https://u:pw@h/x --token abc123",
       "curl https://u:[DBCRED]@h/x --token [SEC]"},
      {"llm_key_needs_its_provider", "MISTRAL_API_KEY=abc API_KEY=def", "MISTRAL_API_KEY=[LLMKEY] API_KEY=[SEC]"},
      {"bearer_needs_the_header", "AUTHORIZATION: Bearer abcdefgh12345 bearer abcdefgh12345",
       "AUTHORIZATION: Bearer [BEARER] bearer abcdefgh12345"},
      {"aws_secret_key_case_folded", "aws_secret_access_KEY=abcdefghijklmnopqrstuvwxyz",
       "aws_secret_access_KEY=[AWSKEY]"},
      {"truncated_key_after_a_complete_one",
       "-----BEGIN PRIVATE KEY-----\na\n-----END PRIVATE KEY-----\n-----BEGIN PRIVATE KEY-----\nMIIEow\n",
       "[PK]\n[PK]\n"},
  };
  for (const RedactCase& c : cases) EXPECT_EQ(r.redact(c.input), c.output) << c.name;
}

// What the rules make of a text when each runs over the whole of it, with
// no cue or other test in front (texts without a private-key begin line).
std::string every_rule_in_turn(std::string text) {
  for (const Rule& rule : builtin_rules()) {
    text = rule.rewrite ? rule.pattern.replace_all_with(text, rule.rewrite)
                        : rule.pattern.replace_all(text, rule.replacement);
  }
  return text;
}

// The tests in front of the rules (the cues, the one pass over every
// pattern) skip only texts no rule changes: mutated secret and log lines
// come out as the rules alone make them.
TEST(RedactorTest, SkippingNeverChangesWhatTheRulesMake) {
  const Redactor r;
  const std::vector<std::string> lines = {
      "token=abc123 user=bob", "export AWS_SECRET_ACCESS_KEY=abcdefghijklmnopqrstuvwxyz12",
      "Authorization: Bearer abcdefgh12345", "clone https://deploy:s3cr3t@git.example.org/x.git",
      "postgres://app:pw@db:5432/main", "OPENAI_API_KEY: 'sk-abc'", "SyntaxError: Unexpected token '}'",
      "private static final int API_VERSION = 3;", "see https://example.org/api --verbose",
      "run --password hunter2 --token=xyz", "key AKIAIOSFODNN7EXAMPLE ghp_ABCDEFGHIJKLMNOPQRSTU",
      "jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sflKxwRJSMeKKF2QT4fw"};
  const std::vector<std::string> pieces = {
      "token", "secret", "password", "api_key", "private_key", "=", ":", " ", "\n", "\"", "'", "@", "://",
      "--", "_key", "AKIA", "ASIA", "ghs_", "eyJ", "bearer ", "authorization", "openai_", "mistral-", "x",
      "0123456789abcdefghijklmnop", "\xC5\xBF", "\xE2\x84\xAA", "mongodb+srv://", ",", "}"};
  std::mt19937 rng(20261215);
  for (int round = 0; round < 4000; ++round) {
    std::string text = test_support::edit_with_pieces(lines[rng() % lines.size()], pieces, rng);
    if (round % 3 == 0) text += "\n" + test_support::edit_with_pieces(lines[rng() % lines.size()], pieces, rng);
    const std::string expected = every_rule_in_turn(text);
    ASSERT_EQ(r.redact(text), expected) << text;
    // The no-copy form answers nothing exactly when the rules leave the text.
    const std::optional<std::string> changed = r.redact_changed(text);
    ASSERT_EQ(changed.has_value(), expected != text) << text;
    if (changed) {
      ASSERT_EQ(*changed, expected) << text;
    }
  }
}

// The key names "api key" and "private key" are cues only as the rules spell
// them ("apikey", "api_key", "api-key"): texts built from their parts in any
// order and case come out as the rules alone make them, and the cue pass
// lets every one through that a rule changes.
TEST(RedactorTest, KeyNameCuesCoverEverySpelling) {
  const Redactor r;
  const std::vector<std::string> lines = {"API_KEY=abc123", "openai-api-key: 'sk-abc'", "--apikey xyz123",
                                          "private-key=abcdef", "GET /api/v1/keys private", "privateKey: \"s3\""};
  const std::vector<std::string> pieces = {"api", "API", "Api", "key", "KEY", "Key", "private", "PRIVATE", "_",
                                           "-", "=", ":", " ", "\"", "--", "groq", "x1y2z3", "\xE2\x84\xAA"};
  std::mt19937 rng(20261216);
  for (int round = 0; round < 4000; ++round) {
    const std::string text = test_support::edit_with_pieces(lines[rng() % lines.size()], pieces, rng);
    const std::string ruled = every_rule_in_turn(text);
    ASSERT_EQ(r.redact(text), ruled) << text;
    if (ruled != text) {
      ASSERT_TRUE(r.may_hold_secret(text)) << text;
    }
  }
  EXPECT_FALSE(r.may_hold_secret("GET /api/v1/orders 200\nprivate static int x;\n"));
}

TEST(RedactorTest, UserPatternsKeepWholeAllowlistMatches) {
  const Redactor r({regex::Regex("ACME-[0-9]+")}, {"ACME-42"});
  EXPECT_EQ(r.user_rule_count(), 1u);
  EXPECT_EQ(r.redact("ACME-42 ACME-43 ACME-420"), "ACME-42 [UR] [UR]");
  // User patterns have no cues: every text is searched.
  EXPECT_TRUE(r.may_hold_secret("plain"));
  EXPECT_EQ(builtin_redactor().user_rule_count(), 0u);
  EXPECT_EQ(&builtin_redactor(), &builtin_redactor());
}

TEST(RedactorTest, CountsTheMasksATextShows) {
  EXPECT_EQ(count_masks("key [AWSID] password=[SEC] DB_PASS=[REDACTED] [INFO] [UR]"), 4u);
  // A legend line names kinds of masks; it hides nothing itself.
  EXPECT_EQ(count_masks("[legend] [SEC]=secret-redaction [PK]=private-key-redaction (irreversible)"), 0u);
  EXPECT_EQ(count_masks("no masks [] here"), 0u);
  EXPECT_EQ(count_masks("[[SEC][SEC]=[PK]"), 2u);
  EXPECT_EQ(count_masks("[SEC"), 0u);
  EXPECT_EQ(count_masks("[UR]"), 1u);
}

// The count against a search for every marker at once (one alternation,
// leftmost matches), over texts of markers, their pieces and brackets.
TEST(RedactorTest, CountsMasksAsASearchForEveryMarkerDoes) {
  std::vector<std::string> markers = {std::string(kUserRuleMarker), std::string(kValueMask)};
  for (const Rule& rule : builtin_rules()) markers.emplace_back(rule.marker);
  std::string alternation;
  for (const std::string& m : markers) alternation += (alternation.empty() ? "" : "|") + regex::escape(m);
  const regex::Regex search(alternation);
  const std::vector<std::string> pieces = {"[", "]", "=", " ", "SEC", "[SE", "x\n", "\xC3\xA9", "[["};
  std::mt19937 rng(3);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    for (size_t i = rng() % 12; i > 0; --i) {
      text += rng() % 3 == 0 ? markers[rng() % markers.size()] : pieces[rng() % pieces.size()];
    }
    size_t expected = 0;
    for (const regex::Match& m : search.find_all(text)) expected += m.end < text.size() && text[m.end] == '=' ? 0 : 1;
    ASSERT_EQ(count_masks(text), expected) << text;
  }
}

// Every rule has a marker and a legend name, and its cues are literals.
TEST(RedactorTest, RuleTableIsComplete) {
  ASSERT_EQ(builtin_rules().size(), 36u);
  for (const Rule& rule : builtin_rules()) {
    EXPECT_TRUE(rule.marker.starts_with('[') && rule.marker.ends_with(']')) << rule.legend;
    EXPECT_FALSE(rule.legend.empty());
    EXPECT_FALSE(rule.cues.empty()) << rule.legend;
    // Masking never makes a cue for a later rule: no cue holds a marker's
    // bracket, and no marker holds the cue of a rule after its own. The cues
    // of a text stand for the cues of every rule's input.
    for (const std::vector<std::string_view>* list : {&rule.cues, &rule.also}) {
      for (std::string_view cue : *list) EXPECT_EQ(cue.find_first_of("[]"), std::string_view::npos) << cue;
    }
    if (!rule.rewrite) {
      EXPECT_NE(rule.replacement.find(rule.marker), std::string_view::npos) << rule.legend;
    }
  }
  const std::span<const Rule> rules = builtin_rules();
  for (size_t i = 0; i < rules.size(); ++i) {
    for (size_t j = i + 1; j < rules.size(); ++j) {
      for (const std::vector<std::string_view>* list : {&rules[j].cues, &rules[j].also}) {
        for (std::string_view cue : *list) {
          EXPECT_FALSE(regex::LiteralSet({std::string(cue)}, true).contains_any(rules[i].marker))
              << rules[i].marker << " " << cue;
        }
      }
    }
  }
}

// A long text masked in stretches reads as the one walk masks it, secrets
// that span lines and stretch ends included; user patterns and private keys
// too.
TEST(RedactorTest, StretchedRedactionMasksAsOneWalk) {
  const std::vector<std::string> lines = {
      "password:\n\n   hunter2hunter2\n",
      "export AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY\n",
      "curl -s https://example.org \\\n  --user admin:s3cr3tpass\n",
      "Authorization: Bearer abcdefghijklmnop.qrstuv\n",
      "postgres://app:pa55word@db.internal:5432/app\n",
      "ok line without anything\n",
      "token\n=\nvaluevaluevalue\n",
      "machine api.example.test\n  login ci\n  password s3cr3tpass\n",
      "docker login -u ci -p s3cr3tpass reg && docker run -p 8080:80 img\n",
      "Cookie: sid=s3cr3t; theme=dark\n",
      "x token=one1one\n/\npassword=two2two\n",
      "password:\npassword:\n  hunter3hunter3\n",
      "api_key = \u00a0\n  Qx7AfterNbsp\n",
      "\"\ntoken: Qx7AfterQuote\n",
      "\"\n\u017Fecret: Qx7AfterQuoteLongS\n",
      "'\nAUTHTOKEN=Qx7AfterQuoteCapitals\n",
      "Steps:\n",
  };
  std::string text;
  std::mt19937 random(11);
  while (text.size() < (size_t{3} << 20)) text += lines[random() % lines.size()];
  const Redactor builtin;
  EXPECT_EQ(builtin.redact(text, kBackwards), builtin.redact(text));
  const Redactor user({regex::Regex(R"(hunter\d+\s*)"), regex::Regex(R"(o*)")}, {"hunter2"});
  EXPECT_EQ(user.redact(text, kBackwards), user.redact(text));
  const std::string key = "-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA\n-----END RSA PRIVATE KEY-----\n";
  const std::string with_key = text + key;
  EXPECT_EQ(builtin.redact(with_key, kBackwards), builtin.redact(with_key));
}

// Rules whose matches hold no line feed are searched in stretches cut
// after line feeds, on threads at once; the others take one walk. Texts
// made of one unit repeated put a match against every line feed, so
// whichever line feeds the stretches end at, matches stand on both sides of
// the seam, or cross it, or there is nothing at all.
TEST(RedactorTest, StretchSeamsNeverChangeTheMasks) {
  const regex::RunEach on_threads = [](size_t count, const std::function<void(size_t)>& work) {
    std::vector<std::thread> threads;
    for (size_t i = count; i-- > 0;) threads.emplace_back([&work, i] { work(i); });
    for (std::thread& t : threads) t.join();
  };
  struct Case {
    const char* name;
    std::string unit;
  };
  const std::vector<Case> cases = {
      {"tokens at both ends of every line", "ghp_" + std::string(24, 'a') + " ok " + "ghs_" + std::string(22, 'b') + "\n"},
      {"a credential at a line's start and end", "postgres://app:pa55@db x https://u:pw@host\n"},
      {"a secret spanning the line feed at every other seam", "app_password:\n  hunter2hunter2\nand more\n"},
      {"a key name on one line and its value on the next", "token:\n  valuevaluevalue\n"},
      {"none at all", "plain line without anything 12345\n"},
  };
  const Redactor redactor;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    while (text.size() < (size_t{3} << 20)) text += c.unit;
    const std::string walked = redactor.redact(text);
    const std::string stretched = redactor.redact(text, on_threads);
    // Where the two first differ: a diff of megabytes would not fit a report.
    const auto differs = std::mismatch(walked.begin(), walked.end(), stretched.begin(), stretched.end());
    EXPECT_EQ(differs.first - walked.begin(), static_cast<std::ptrdiff_t>(walked.size()));
    EXPECT_EQ(walked.size(), stretched.size());
    EXPECT_EQ(walked == text, std::string(c.name) == "none at all");
  }
}

// A long text masked in stretches reads, stretch by stretch, as the text
// masked whole: secrets on one line and over several, near any place a
// stretch may end, and runs of lines that name secrets all through, where
// no stretch can end. What cannot be masked apart is not: user patterns, a
// private key, a Secret object, a short text.
TEST(RedactorTest, MasksInStretchesAsTheWholeText) {
  const std::vector<std::string> lines = {
      "password:\n\n   hunter2hunter2\n",
      "export AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY\n",
      "Authorization:\r\n  Bearer abcdefghijklmnop.qrstuv\r\n",
      "machine api.example.test\n  login ci\n  password s3cr3tpass\n",
      "postgres://app:pa55word@db.internal:5432/app\n",
      "token is read from the vault, token expires soon\n",
  };
  const std::string filler = "ok line without anything at all, 1234567890\n";
  std::mt19937 random(12);
  std::string text;
  while (text.size() < (size_t{3} << 20)) {
    // Mostly plain lines; now and then a run naming secrets on every line.
    const size_t run = random() % 50 == 0 ? 2000 : 1;
    for (size_t i = 0; i < run; ++i) text += lines[random() % lines.size()];
    for (size_t i = random() % 400; i > 0; --i) text += filler;
  }
  const Redactor redactor;
  const auto stretched = [](const Redactor& r, std::string_view whole) -> std::optional<std::string> {
    std::string out;
    size_t copied = 0;
    const bool taken = r.redact_in_stretches(whole, on_three_threads, [&](size_t start, size_t end, std::string_view masked) {
      EXPECT_GE(start, copied);
      out.append(whole.substr(copied, start - copied)).append(masked);
      copied = end;
      return true;
    });
    if (!taken) return std::nullopt;
    return out.append(whole.substr(copied));
  };
  const std::optional<std::string> masked = stretched(redactor, text);
  ASSERT_TRUE(masked.has_value());
  const std::string walked = redactor.redact(text);
  const auto differs = std::mismatch(walked.begin(), walked.end(), masked->begin(), masked->end());
  EXPECT_EQ(differs.first - walked.begin(), static_cast<std::ptrdiff_t>(walked.size()));
  EXPECT_EQ(masked->size(), walked.size());

  EXPECT_FALSE(stretched(Redactor({regex::Regex("o+")}, {}), text).has_value());
  EXPECT_FALSE(stretched(redactor, text + "-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----\n").has_value());
  EXPECT_FALSE(stretched(redactor, text + "kind: Secret\ndata:\n  key: c2VjcmV0\n").has_value());
  EXPECT_FALSE(stretched(redactor, "password=hunter2hunter2\n").has_value());
  // A stretch turned down ends the masking in stretches.
  EXPECT_FALSE(redactor.redact_in_stretches(text, on_three_threads,
                                           [](size_t, size_t, std::string_view) { return false; }));
}

// A marker quoted whole on a line that holds no key material names a key
// without holding one, as a shell trace shows the command that looks for it:
// it begins no key and ends none. Material on its line, or on the line after
// a begin marker (before an end marker), makes it a key's line again.
TEST(RedactorTest, QuotedKeyMarkersAreMentions) {
  const std::string grep_trace =
      "+ grep -q -- \"-----BEGIN PGP PRIVATE KEY BLOCK-----\" signing.asc\n"
      "+ gpg --batch --import signing.asc\n+ gpg --list-secret-keys\n+ echo imported\nimported\n"
      "+ test -s signing.asc\n+ grep -q -- \"-----END PGP PRIVATE KEY BLOCK-----\" signing.asc\n";
  const std::string key = "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADAN\n-----END PRIVATE KEY-----\n";
  const std::vector<RedactCase> cases = {
      {"grep_trace", grep_trace, grep_trace},
      {"a_value_that_is_the_marker", R"({"begin": "-----BEGIN PRIVATE KEY-----", "n": 1})",
       R"({"begin": "-----BEGIN PRIVATE KEY-----", "n": 1})"},
      {"escaped_quotes", R"({"cmd": "grep \"-----BEGIN PRIVATE KEY-----\" k.pem"})",
       R"({"cmd": "grep \"-----BEGIN PRIVATE KEY-----\" k.pem"})"},
      {"key_after_a_mention", "+ grep -q -- '-----BEGIN PRIVATE KEY-----' k.pem\n" + key,
       "+ grep -q -- '-----BEGIN PRIVATE KEY-----' k.pem\n[PK]\n"},
      {"key_cut_short_before_an_end_mention",
       "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADAN\n+ grep -c -- \"-----END PRIVATE KEY-----\" k.pem\n",
       "[PK]\n+ grep -c -- \"-----END PRIVATE KEY-----\" k.pem\n"},
      {"material_on_the_marker_line",
       "+ printf '%s\\n' '-----BEGIN RSA PRIVATE KEY-----' 'MIIEowIBAAKCAQEA7q1w2e3r4t5y6' "
       "'-----END RSA PRIVATE KEY-----'",
       "+ printf '%s\\n' '[PK]'"},
      {"material_on_the_lines_between",
       "+ echo '-----BEGIN RSA PRIVATE KEY-----'\nMIIEowIBAAKCAQEA7q1w2e3r4t5y6\n"
       "+ echo '-----END RSA PRIVATE KEY-----'\ndone",
       "+ echo '[PK]'\ndone"},
      // Unquoted inside a line, a marker with no material near names a key
      // all the same.
      {"unquoted_marker", "+ grep -- -----BEGIN PRIVATE KEY----- k.pem", "+ grep -- -----BEGIN PRIVATE KEY----- k.pem"},
      {"key_in_a_json_string", R"({"key": "-----BEGIN PRIVATE KEY-----\nMIIEvQIB\n-----END PRIVATE KEY-----\n"})",
       R"({"key": "[PK]\n"})"},
  };
  const Redactor r;
  for (const RedactCase& c : cases) {
    EXPECT_EQ(r.redact(c.input), c.output) << c.name;
    EXPECT_EQ(mask_private_keys(c.input).value_or(c.input), c.output) << c.name;
  }
}

// A key as a reader of its lines tells it, for texts whose key lines each
// hold a marker alone (after blanks), or a marker quoted in a command next
// to a wide run (after it for a begin marker, before it for an end marker):
// from a begin line over the lines that
// carry key material (a wide run anywhere; base64 alone next to a line of
// the key; an armoured key's blank line right after its begin line), up to
// two lines in a row that carry none standing between; through an end line
// that stops the walk there, the lines that carry none left readable (the
// last of them base64 alone: the key's short last line); with none there,
// a key cut short, whose lines of material are as wide as its first, but
// its last; nothing for a begin line with no material after it. Any line
// holding a marker, a mention too, stops the walk.
std::string keys_as_their_lines_tell(const std::vector<std::string>& lines, bool final_line_feed) {
  const auto marker = [](std::string_view line, std::string_view kind) {
    const std::string_view t = text::trim(line);
    return t.starts_with(kind) && (t.ends_with("PRIVATE KEY-----") || t.ends_with("PRIVATE KEY BLOCK-----"));
  };
  const auto base64 = [](std::string_view line) {
    const std::string_view t = text::trim(line);
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
             c == '=';
    });
  };
  const auto wide = [&](std::string_view line) { return base64(line) && text::trim(line).size() >= 16; };
  const auto names_a_key = [](std::string_view line) { return line.find("PRIVATE KEY") != std::string_view::npos; };
  const auto begins_key = [&](size_t i) {
    return marker(lines[i], "-----BEGIN ") ||
           (lines[i].find("-----BEGIN ") != std::string::npos && i + 1 < lines.size() && wide(lines[i + 1]));
  };
  const auto ends_key = [&](size_t i) {
    return marker(lines[i], "-----END ") ||
           (lines[i].find("-----END ") != std::string::npos && i > 0 && wide(lines[i - 1]));
  };
  // Each line's fate: kept, the first line of a mask (its text before the
  // marker kept), or hidden under the mask before it.
  enum class Fate { kKept, kMask, kHidden };
  std::vector<Fate> fate(lines.size(), Fate::kKept);
  for (size_t i = 0; i < lines.size();) {
    if (!begins_key(i)) {
      ++i;
      continue;
    }
    bool blank_allowed = lines[i].ends_with("BLOCK-----");
    bool next_to_key = true;
    size_t last = i;  // the last line of material
    std::vector<size_t> gaps;  // the lines between that carry none, left readable
    std::vector<size_t> part;  // those since the last line of the key
    bool enclosed = false;
    size_t j = i + 1;
    for (; j < lines.size(); ++j) {
      if (names_a_key(lines[j])) {
        enclosed = last > i && ends_key(j);
        break;
      }
      if (blank_allowed && next_to_key && text::trim(lines[j]).empty()) {
        blank_allowed = false;
        continue;
      }
      blank_allowed = false;
      if (wide(lines[j]) || (next_to_key && base64(lines[j]))) {
        last = j;
        gaps.insert(gaps.end(), part.begin(), part.end());
        part.clear();
        next_to_key = true;
        continue;
      }
      next_to_key = false;
      part.push_back(j);
      if (part.size() > 2) break;
    }
    if (!enclosed) {
      // Cut short: its lines are as wide as its first line of material but
      // the last, shorter, which ends it (an armoured key's checksum may
      // follow it); a wider one ends it before it.
      last = i;
      gaps.clear();
      part.clear();
      blank_allowed = lines[i].ends_with("BLOCK-----");
      next_to_key = true;
      size_t width = 0;
      for (size_t k = i + 1; k < lines.size() && !names_a_key(lines[k]); ++k) {
        if (blank_allowed && next_to_key && text::trim(lines[k]).empty()) {
          blank_allowed = false;
          continue;
        }
        blank_allowed = false;
        if (wide(lines[k]) || (next_to_key && base64(lines[k]))) {
          const size_t line_width = text::trim(lines[k]).size();
          if (width != 0 && line_width > width) break;
          last = k;
          gaps.insert(gaps.end(), part.begin(), part.end());
          part.clear();
          next_to_key = true;
          if (width == 0) width = line_width;
          if (line_width == width) continue;
          const std::string_view checksum = k + 1 < lines.size() ? text::trim(lines[k + 1]) : "";
          if (checksum.starts_with('=') && checksum.size() <= 5 && base64(checksum)) last = k + 1;
          break;
        }
        next_to_key = false;
        part.push_back(k);
        if (part.size() > 2) break;
      }
    }
    if (last == i) {
      ++i;
      continue;
    }
    size_t through = last;
    if (enclosed) {
      if (!part.empty() && base64(lines[part.back()])) part.pop_back();
      gaps.insert(gaps.end(), part.begin(), part.end());
      through = j;
    }
    fate[i] = Fate::kMask;
    for (size_t k = i + 1; k <= through; ++k) {
      if (std::find(gaps.begin(), gaps.end(), k) != gaps.end()) {
        fate[k] = Fate::kKept;
      } else {
        fate[k] = fate[k - 1] == Fate::kKept ? Fate::kMask : Fate::kHidden;
      }
    }
    i = through + 1;
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (fate[i] == Fate::kHidden) continue;
    if (fate[i] == Fate::kKept) {
      out += lines[i];
    } else if (lines[i].find("-----BEGIN ") != std::string::npos) {
      out += lines[i].substr(0, lines[i].find("-----")) + "[PK]";
    } else {
      out += "[PK]";  // a mask that starts after the lines left readable: the line's frame goes too
    }
    // The line feed that ends the last line a mask hides.
    size_t k = i + 1;
    while (k < lines.size() && fate[k] == Fate::kHidden) ++k;
    if (k < lines.size() || final_line_feed) out += "\n";
  }
  return out;
}

TEST(RedactorTest, KeysRunOverTheirLinesOfMaterialAlone) {
  const std::vector<std::vector<std::string>> kinds = {
      {"-----BEGIN PRIVATE KEY-----", "  -----BEGIN EC PRIVATE KEY-----", "-----BEGIN PGP PRIVATE KEY BLOCK-----"},
      {"-----END PRIVATE KEY-----", "  -----END EC PRIVATE KEY-----", "-----END PGP PRIVATE KEY BLOCK-----"},
      {"MIIEvQIBADAN", "  QUJD", "=QxP", "Zm9vYmFy+/==", "done", "MIIEvQIBADANBgkqhkiG9w0BAQEF",
       "  Qx7bodyLINEtwo0123"},
      {"", "  ", "raise ValueError(\"error: no key loaded\")", "$ ls -la", "words and spaces", "}",
       "+ grep -- '-----BEGIN PRIVATE KEY-----' k.pem", "hint: end it with -----END PRIVATE KEY-----"},
  };
  std::mt19937 rng(20261217);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> lines;
    for (size_t n = rng() % 16; n > 0; --n) {
      const std::vector<std::string>& kind = kinds[rng() % kinds.size()];
      lines.push_back(kind[rng() % kind.size()]);
    }
    const bool final_line_feed = rng() % 2 == 0;
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += lines[i] + (i + 1 < lines.size() || final_line_feed ? "\n" : "");
    const std::string expected = keys_as_their_lines_tell(lines, final_line_feed);
    ASSERT_EQ(mask_private_keys(text).value_or(text), expected) << text;
    ASSERT_EQ(mask_secrets_across_lines(text, kBackwards, 1 + rng() % 40).value_or(text), expected) << text;
  }
}

// Whether key material stands near a marker is read in the lines around it,
// which the pieces of a long text may hold apart from it: the pieces mask as
// the one walk does, keys and mentions, quoted, escaped, cut short or whole.
TEST(RedactorTest, KeyMarkersReadAsOneWalkInPieces) {
  const std::vector<std::string> pieces = {
      "-----BEGIN PRIVATE KEY-----", "-----END PRIVATE KEY-----", "-----BEGIN RSA PRIVATE KEY-----",
      "MIIEvQIBADANBgkqhkiG9w0B", "Qx7bodyLINEtwo0123", "MIIE", "\n", "\n", "\\n", "\\\\n", " ", "'", "\"", "\\\"",
      "hint: ", "words", "Proc-Type: 4,ENCRYPTED", "  ",
      // Frames of a key's lines, and lines that interrupt one.
      "-", "+", "9:", "10:", "$", "2024-05-01T10:00:00.12Z ", "\",", "\" + tag +", "# rotated 2024-05-01",
      "--More--", "-----BEGIN PGP PRIVATE KEY BLOCK-----", "Version: GnuPG v2", "=Qx7P",
      "-----END PGP PRIVATE KEY BLOCK-----"};
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (size_t n = rng() % 32; n > 0; --n) text += pieces[rng() % pieces.size()];
    const std::optional<std::string> whole = mask_private_keys(text);
    ASSERT_EQ(mask_secrets_across_lines(text, kBackwards, 1 + rng() % 40), whole) << text;
  }
}

// A begin marker inside a line begins a key when key material follows it on
// its line or the next: a run of 16 base64 bytes or more with a capital, a
// small letter and a digit, parted by escaped line breaks ("\n", "\r", their
// backslash doubled or not) and by any other byte but base64, an escaped
// slash counting as a slash. Runs built at random around that length, read
// against the same runs found in the text with its escapes written out.
TEST(RedactorTest, KeyMaterialNextToABeginMarker) {
  const std::vector<std::string> pieces = {"MIIEvQIBADANBgkq", "hkiG9w0BAQEF", "abc", "XYZ", "123", "7", " ", "\\n",
                                           "\\\\n", "\\/", "\\r", "\\t", "=", "+", "-", "\n", "\\"};
  const regex::Regex escapes(R"(\\+[nr]|\\+)");
  const regex::Regex runs(R"([A-Za-z0-9+/]{16,})");
  const auto has_material = [&](std::string_view stretch) {
    std::string plain = regex::Regex(R"(\\+/)").replace_all(stretch, "/");
    plain = escapes.replace_all(plain, " ");
    for (const regex::Match& m : runs.find_all(plain)) {
      const std::string_view run = m.text;
      const auto any = [&](auto test) { return std::any_of(run.begin(), run.end(), test); };
      if (any([](char c) { return c >= 'A' && c <= 'Z'; }) && any([](char c) { return c >= 'a' && c <= 'z'; }) &&
          any([](char c) { return c >= '0' && c <= '9'; })) {
        return true;
      }
    }
    return false;
  };
  std::mt19937 rng(1616);
  for (int round = 0; round < 4000; ++round) {
    std::string after;
    for (size_t n = rng() % 12; n > 0; --n) after += pieces[rng() % pieces.size()];
    const std::string text = "x -----BEGIN PRIVATE KEY-----" + after;
    // Its line and the next.
    const size_t first = after.find('\n');
    const size_t second = first == std::string::npos ? first : after.find('\n', first + 1);
    const bool near = has_material(after.substr(0, second));
    ASSERT_EQ(mask_private_keys(text).has_value(), near) << text;
  }
}

// A key's marker opens its line, or a begin marker opens a quoted value that
// goes on past an escaped line break, or stands in the column of its key's
// lines under a log's prefix; elsewhere on a line a marker only names a key
// (a hint, a check, a command that looks for one) unless key material stands
// next to it. Each mention comes back exactly; the true forms beside it lose
// their key.
TEST(RedactorTest, KeyMarkersOpenTheirLines) {
  const std::string key = "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADAN\n-----END PRIVATE KEY-----\n";
  const std::string sed = "+ sed -n '/-----BEGIN PRIVATE KEY-----/,/-----END PRIVATE KEY-----/p' bundle.pem > tls.key\n";
  const std::vector<RedactCase> cases = {
      {"a_check_then_short_lines", "checking signing.asc header: -----BEGIN PGP PRIVATE KEY BLOCK-----\nOK\nDone\n",
       "checking signing.asc header: -----BEGIN PGP PRIVATE KEY BLOCK-----\nOK\nDone\n"},
      {"a_hint", "hint: the key file must start with -----BEGIN OPENSSH PRIVATE KEY----- and end with a newline\n",
       "hint: the key file must start with -----BEGIN OPENSSH PRIVATE KEY----- and end with a newline\n"},
      {"a_range_of_lines", sed, sed},
      {"a_range_of_lines_then_a_key", sed + key, sed + "[PK]\n"},
      {"a_check_logged_as_json", R"({"msg": "checking header: -----BEGIN PGP PRIVATE KEY BLOCK-----\nOK\nDone"})",
       R"({"msg": "checking header: -----BEGIN PGP PRIVATE KEY BLOCK-----\nOK\nDone"})"},
      {"a_quoted_value_of_the_begin_line_alone", R"({"begin": "-----BEGIN PRIVATE KEY-----\n"})",
       R"({"begin": "-----BEGIN PRIVATE KEY-----\n"})"},
      // A letter n is no escaped line break.
      {"an_n_before_the_marker", "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADAN\nn-----END PRIVATE KEY-----\ndone\n",
       "[PK]\nn-----END PRIVATE KEY-----\ndone\n"},
      {"after_a_redrawn_progress_line",
       "Writing objects:  19% (10/52)\r-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQOYBGXqQx7PgpBody0123\n=Qx7P\n"
       "-----END PGP PRIVATE KEY BLOCK-----\nWriting objects:  21% (11/52)\r",
       "Writing objects:  19% (10/52)\r[PK]\nWriting objects:  21% (11/52)\r"},
      {"in_a_yaml_block",
       "  private_key: |\n    -----BEGIN RSA PRIVATE KEY-----\n    MIIEowIBAAKCAQEA7q1w2e3r4t5y6\n"
       "    -----END RSA PRIVATE KEY-----\n  name: web\n",
       "  private_key: |\n    [PK]\n  name: web\n"},
      {"after_a_note_with_material_below",
       "   = note: embedded text: -----BEGIN EC PRIVATE KEY-----\nMHcCAQEEIQxq7Pl4nT3d\nQx7bodyLINEtwo0123\n"
       "-----END EC PRIVATE KEY-----\ndone\n",
       "   = note: embedded text: [PK]\ndone\n"},
      {"on_one_line_after_a_name",
       "key: -----BEGIN PRIVATE KEY----- MIIEvQIBADANBgkqhkiG9w0BAQEFAASC -----END PRIVATE KEY-----", "key: [PK]"},
      {"in_a_json_string_cut_short", R"({"key": "-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA7q1w\nq1w2e3r4", "n": 1})",
       R"({"key": "[PK]", "n": 1})"},
      {"in_a_json_string_with_an_escaped_slash", R"({"key": "-----BEGIN PRIVATE KEY-----\nMIIEv\/QIBADAN", "n": 1})",
       R"({"key": "[PK]", "n": 1})"},
      {"in_a_json_string_escaped_twice",
       R"("{\"key\": \"-----BEGIN PRIVATE KEY-----\\nMIIEvQIBADAN\\n-----END PRIVATE KEY-----\\n\"}")",
       R"("{\"key\": \"[PK]\\n\"}")"},
      // An armoured key's lines under a log's prefix of one width, each
      // line's own; its header lines after a note's begin marker.
      {"under_a_shell_prefix",
       "$ echo -----BEGIN PGP PRIVATE KEY BLOCK-----\n$ echo Version: GnuPG v2\n$ echo \n"
       "$ echo lQOYBGXq7Pl4nT3dQx7abc0123\n$ echo =Qx7P\n$ echo -----END PGP PRIVATE KEY BLOCK-----\n$ ls\n",
       "$ echo [PK]\n$ ls\n"},
      {"under_times_of_one_width",
       "10:01:00.1234567Z -----BEGIN PGP PRIVATE KEY BLOCK-----\n10:01:00.1234571Z Version: GnuPG v2\n"
       "10:01:00.1234580Z \n10:01:00.1234602Z lQOYBGXq7Pl4nT3dQx7abc0123\n10:01:00.1234633Z =Qx7P\n"
       "10:01:00.1234690Z -----END PGP PRIVATE KEY BLOCK-----\n10:01:01.0000000Z done\n",
       "10:01:00.1234567Z [PK]\n10:01:01.0000000Z done\n"},
      {"headers_after_a_note",
       "   = note: embedded text: -----BEGIN PGP PRIVATE KEY BLOCK-----\nVersion: GnuPG v2\n\n"
       "lQOYBGXq7Pl4nT3dQx7abc0123\n=Qx7P\n-----END PGP PRIVATE KEY BLOCK-----\ndone\n",
       "   = note: embedded text: [PK]\ndone\n"},
      {"headers_after_a_check_then_no_material",
       "checking export: -----BEGIN PGP PRIVATE KEY BLOCK-----\nVersion: 2.4.1\n\nOK\n",
       "checking export: -----BEGIN PGP PRIVATE KEY BLOCK-----\nVersion: 2.4.1\n\nOK\n"},
      {"a_header_in_another_column",
       "+ gpg --export | grep -- -----BEGIN PGP PRIVATE KEY BLOCK-----\nVersion: 2.4.1\n+ echo -----END PGP PRIVATE KEY BLOCK-----\n",
       "+ gpg --export | grep -- -----BEGIN PGP PRIVATE KEY BLOCK-----\nVersion: 2.4.1\n+ echo -----END PGP PRIVATE KEY BLOCK-----\n"},
      {"in_a_json_string_with_crlf_escapes",
       R"({"key": "-----BEGIN PRIVATE KEY-----\r\nMIIEvQIBADAN\r\n-----END PRIVATE KEY-----\r\n"})",
       R"({"key": "[PK]\r\n"})"},
  };
  const Redactor r;
  for (const RedactCase& c : cases) {
    EXPECT_EQ(r.redact(c.input), c.output) << c.name;
    EXPECT_EQ(mask_private_keys(c.input).value_or(c.input), c.output) << c.name;
  }
}

// A key's masks cover its marker lines and the lines between them that
// carry key material; a line or two in a row that carry none (code, words,
// a compiler's line) stay readable between two masks, and a third ends the
// key there as a key cut short, whatever end markers stand further on. What
// each mask stands for is exactly the key's lines taken, the text read whole
// or in pieces.
TEST(RedactorTest, AKeyRunsOverTheLinesThatCarryItsMaterial) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> hidden;  // what each mask stands for, in order
  };
  const std::string a = "MIIEvQIBADANBgkqhkiG9w0BAQEFAASC";
  const std::string b = "Qx7PlantedKeyBodyLine0123456789+/";
  const std::string glued = "-----BEGIN PRIVATE KEY-----" + a + "-----END PRIVATE KEY-----";
  const std::vector<Case> cases = {
      {"code_between_a_quoted_begin_and_end_markers",
       "pem = \"-----BEGIN PRIVATE KEY-----\\n\"\npem += \"-----END PRIVATE KEY-----\\n\"\n"
       "raise ValueError(\"error: no key loaded\")\n    -----END PRIVATE KEY-----\n",
       {}},
      // A line of code inside a key stays readable between its two masks.
      {"code_line_inside_a_key",
       "-----BEGIN PRIVATE KEY-----\n" + a + "\nif (!key) return -1;\n" + b + "\n-----END PRIVATE KEY-----\n",
       {"-----BEGIN PRIVATE KEY-----\n" + a, b + "\n-----END PRIVATE KEY-----"}},
      // Material before the end marker on its line is the key's: the walk
      // stops at that line, not short of it.
      {"material_before_the_end_marker_on_its_line",
       "key = (\"-----BEGIN RSA PRIVATE KEY-----\\n\"\n       \"" + a + "\\n-----END RSA PRIVATE KEY-----\\n\")\n",
       {"-----BEGIN RSA PRIVATE KEY-----\\n\"\n       \"" + a + "\\n-----END RSA PRIVATE KEY-----"}},
      // A string that closes right after its material, with no line break,
      // ends its key there: a token on the next line of code is no key's.
      {"string_closed_after_its_material",
       "{\"cut\", \"-----BEGIN PRIVATE KEY-----\\nabc\"},\n{\"aws\", \"aws_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY\"},\n",
       {"-----BEGIN PRIVATE KEY-----\\nabc"}},
      // A prefix that ends in a name and a colon frames the key's lines; it
      // makes none of them an armoured key's header.
      {"under_a_prefix_ending_in_a_name",
       "ValueError: -----BEGIN PRIVATE KEY-----\nValueError: " + a + "\nValueError: " + b +
           "\nValueError: -----END PRIVATE KEY-----\n",
       {"-----BEGIN PRIVATE KEY-----\nValueError: " + a + "\nValueError: " + b + "\nValueError: -----END PRIVATE KEY-----"}},
      // A header's value on the marker's own line is no key material.
      {"header_in_the_string_after_the_marker",
       "\"X-Key: -----BEGIN PRIVATE KEY-----\\nX-Fingerprint: SHA256:" + a + "\", None\n",
       {"-----BEGIN PRIVATE KEY-----"}},
      {"cut_short_by_three_code_lines",
       "-----BEGIN PRIVATE KEY-----\n" + a + "\nif (!key) {\n  return -1;\n}\n" + b + "\n-----END PRIVATE KEY-----\n",
       {"-----BEGIN PRIVATE KEY-----\n" + a}},
      {"headers_with_no_material_after_them",
       "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,A1B2\n\nerror: bad decrypt\n"
       "-----END RSA PRIVATE KEY-----\n",
       {}},
      {"armoured_key_glued_to_a_line",
       "Receiving objects:  74% (860/1161) -----BEGIN PGP PRIVATE KEY BLOCK-----\n\n" + b +
           "\n=Qx7P\n-----END PGP PRIVATE KEY BLOCK-----\ndone\n",
       {"-----BEGIN PGP PRIVATE KEY BLOCK-----\n\n" + b + "\n=Qx7P\n-----END PGP PRIVATE KEY BLOCK-----"}},
      {"armoured_marker_glued_to_a_line_then_text", "note: -----BEGIN PGP PRIVATE KEY BLOCK-----\n\nOK then\n", {}},
      {"json_string_with_words_between",
       R"({"a": "-----BEGIN PRIVATE KEY-----\n", "msg": "some words\nmore", "b": "\n-----END PRIVATE KEY-----\n"})",
       {}},
      {"json_string_cut_short_by_words", R"({"key": "-----BEGIN PRIVATE KEY-----\n)" + a + R"(\nsome words"})",
       {"-----BEGIN PRIVATE KEY-----\\n" + a}},
      {"one_string_a_line",
       "KEY = (\"-----BEGIN PRIVATE KEY-----\\n\"\n       \"" + a + "\\n\"\n       \"" + b +
           "\\n\"\n       \"-----END PRIVATE KEY-----\\n\")\n",
       {"-----BEGIN PRIVATE KEY-----\\n\"\n       \"" + a + "\\n\"\n       \"" + b +
        "\\n\"\n       \"-----END PRIVATE KEY-----"}},
      {"one_string_a_line_cut_short_by_code",
       "pem = \"-----BEGIN PRIVATE KEY-----\\n\"\npem += \"" + a +
           "\\n\"\npem += body\npem += \"-----END PRIVATE KEY-----\\n\"\n",
       {"-----BEGIN PRIVATE KEY-----\\n\"\npem += \"" + a}},
      {"strings_around_code", "pem = \"-----BEGIN PRIVATE KEY-----\\n\" + body + \"-----END PRIVATE KEY-----\\n\"\n",
       {}},
      {"under_a_prefix_cut_short_by_text",
       "12:00:01 -----BEGIN PRIVATE KEY-----\n12:00:02 " + a + "\n12:00:03 key written\n",
       {"-----BEGIN PRIVATE KEY-----\n12:00:02 " + a}},
      {"material_glued_to_both_markers", glued + "\n", {glued}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> hidden;
    const std::optional<std::string> masked = mask_private_keys_in_pieces(c.input, {}, c.input.size(), &hidden);
    EXPECT_EQ(hidden, c.hidden);
    EXPECT_EQ(masked.has_value(), !c.hidden.empty());
    std::vector<std::string> hidden_in_pieces;
    EXPECT_EQ(mask_private_keys_in_pieces(c.input, kBackwards, 8, &hidden_in_pieces), masked);
    EXPECT_EQ(hidden_in_pieces, c.hidden);
  }
}

// What a whole text loses before it is cut: its private keys, and the
// matches of the rules that run over a line feed. A secret on one line, and
// a line feed a rule only reads around one, are left to the rules' passes
// over the cut text.
TEST(RedactorTest, MasksWhatRunsOverLineFeedsBeforeTheCut) {
  const std::vector<RedactCase> cases = {
      {"netrc_entry_over_three_lines", "machine api.example.com\n  login ops@example.com\n  password Qx7Pass\nnext\n",
       "machine api.example.com\n  login ops@example.com\n  password [SEC]\nnext\n"},
      {"netrc_entry_on_one_line", "machine h login u password Qx7Pass\n", "machine h login u password Qx7Pass\n"},
      {"value_on_a_later_line", "password:\n\n   Qx7Hunter2\n", "password:\n\n   [SEC]\n"},
      {"assignment_on_its_line", "build\npassword=Qx7Hunter2\n", "build\npassword=Qx7Hunter2\n"},
      {"placeholder_on_the_next_line", "password:\n  $DB_PASSWORD\n", "password:\n  $DB_PASSWORD\n"},
      {"value_three_line_feeds_away", "password:\n\n\n   Qx7Hunter2\n", "password:\n\n\n   Qx7Hunter2\n"},
      {"header_over_lines", "Authorization:\n  Bearer Qx7abcdefgh12345\n", "Authorization:\n  Bearer [BEARER]\n"},
      // An option's value stands on its line; a value on a later line stands
      // alone there.
      {"flag_then_a_later_line", "run --token\n  Qx7abcdef\n", "run --token\n  Qx7abcdef\n"},
      {"word_opening_the_next_line", "    if token:\n        return token\n", "    if token:\n        return token\n"},
      // Its key stands alone on its line, and a line that ends in ":" is a
      // key of its own, whose value may follow.
      {"value_under_a_nested_key", "secrets:\n  db_password:\n    hunter22x\n",
       "secrets:\n  db_password:\n    [SEC]\n"},
      {"call_after_a_condition", "if token:\n    refresh()\n", "if token:\n    refresh()\n"},
      {"statement_in_a_class", "class TokenStore:\n    pass\n", "class TokenStore:\n    pass\n"},
      {"call_under_a_key_alone", "token:\n  fetch_token()\n", "token:\n  fetch_token()\n"},
      {"map_under_a_secret_input", "    secrets:\n      NPM_TOKEN:\n        required: true\n",
       "    secrets:\n      NPM_TOKEN:\n        required: true\n"},
      {"map_under_a_password", "  password:\n    valueFrom:\n      secretKeyRef:\n",
       "  password:\n    valueFrom:\n      secretKeyRef:\n"},
      {"target_after_a_hunk_heading", "@@ -153,3 +153,6 @@ ledger_token:\n \n webhook_sync:\n",
       "@@ -153,3 +153,6 @@ ledger_token:\n \n webhook_sync:\n"},
      {"list_item_key", "  - api_key:\n      Qx7ListValue\n", "  - api_key:\n      [SEC]\n"},
      {"value_with_more_on_its_line", "password:\n  Qx7Hunter2 and more\n", "password:\n  Qx7Hunter2 and more\n"},
      {"quoted_value_alone", "password:\n  \"Qx7Hunter2\"  \r\n", "password:\n  \"[SEC]\"  \r\n"},
      {"key_id_ending_its_line", "AKIAIOSFODNN7EXAMPLQ wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKE/\n",
       "AKIAIOSFODNN7EXAMPLQ wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKE/\n"},
      {"private_key", "a\n-----BEGIN PRIVATE KEY-----\nMIIEvQ\n-----END PRIVATE KEY-----\nb\n", "a\n[PK]\nb\n"},
      {"private_key_on_one_line", R"({"key": "-----BEGIN PRIVATE KEY-----\nMIIEvQ\n-----END PRIVATE KEY-----"})",
       R"({"key": "[PK]"})"},
  };
  for (const RedactCase& c : cases) EXPECT_EQ(mask_secrets_across_lines(c.input).value_or(c.input), c.output) << c.name;
}

// The whole-text pass in pieces: texts of one unit repeated put a secret
// across every line feed a piece may end at, and every piece size from one
// line up, the pieces run on threads or last first, gives what one walk
// gives.
TEST(RedactorTest, MasksAcrossLinesInPiecesAsInOneWalk) {
  const regex::RunEach on_threads = on_three_threads;
  struct Case {
    const char* name;
    std::string unit;
  };
  const std::vector<Case> cases = {
      {"netrc entries", "machine h1\nlogin u\npassword Qx7a\nx\n"},
      {"netrc entries back to back", "machine h\n  login u\n  password Qx7a machine g\n  account a\n  password Qx7b\n"},
      {"values on later lines", "token\n=\nQx7value\npassword:\n\n  Qx7v2\n"},
      {"headers over lines", "Authorization:\n Bearer Qx7abcdefgh\nAuthorization: Basic\n Qx7abcdefgh\n"},
      {"flags and values alone on later lines", "--password\n Qx7a --token=Qx7b\ntoken\n=\nQx7c\napi_key:\n  Qx7d\n"},
      {"keys", "-----BEGIN PRIVATE KEY-----\nMIIEQx7\n-----END PRIVATE KEY-----\nmid\n"},
      {"keys and mentions",
       "+ grep -- \"-----BEGIN PGP PRIVATE KEY BLOCK-----\" k.asc\n-----BEGIN PGP PRIVATE KEY BLOCK-----\n\n"
       "lQOYQx7\n=Qx7P\n-----END PGP PRIVATE KEY BLOCK-----\n"},
      {"keys cut short", "log\n-----BEGIN EC PRIVATE KEY-----\nMHcCQx7\n"},
      {"name and value pairs", "- name: DB_PASSWORD\n  value: Qx7a\n  \"name\": \"API_TOKEN\",\n  \"value\": \"Qx7b\"\n"},
      {"nothing", "plain line\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    while (text.size() < 600) text += c.unit;
    const std::optional<std::string> walked = mask_secrets_across_lines(text);
    EXPECT_EQ(walked.value_or(text), across_lines_in_one_walk(text));
    EXPECT_EQ(walked.has_value(), std::string(c.name) != "nothing");
    for (size_t bytes = 1; bytes <= 64; ++bytes) {
      ASSERT_EQ(mask_secrets_across_lines(text, on_threads, bytes), walked) << bytes;
      ASSERT_EQ(mask_secrets_across_lines(text, kBackwards, bytes), walked) << bytes;
    }
  }
  // Begin lines all through, each with key material and a line of text
  // after it, one end line at the end: each key ends at its line of text
  // but the last, which the end line encloses over it.
  std::string far;
  std::string far_masked;
  for (int i = 0; i < 200; ++i) {
    far += "-----BEGIN PRIVATE KEY-----\nMIIE\nline " + std::to_string(i) + "\n";
    far_masked += "[PK]\nline " + std::to_string(i) + "\n";
  }
  far += "-----END PRIVATE KEY-----\ntail\n";
  far_masked += "[PK]\ntail\n";
  EXPECT_EQ(mask_secrets_across_lines(far, on_threads, 16), far_masked);
  // One key whose material runs over many pieces: its end line is found
  // among the pieces' key lines, far from its begin line.
  std::string long_key = "-----BEGIN PRIVATE KEY-----\n";
  for (int i = 0; i < 200; ++i) long_key += "MIIEvQIBADAN" + std::to_string(i) + "\n";
  long_key += "-----END PRIVATE KEY-----\ntail\n";
  EXPECT_EQ(mask_secrets_across_lines(long_key, on_threads, 16), std::optional<std::string>("[PK]\ntail\n"));
}

// Secrets far apart in long texts: the pieces and the lines near a rule's
// cues are all that is searched for it, and the text comes out as the rules
// make it in one walk each. A rule's cue and its second cue may stand lines
// apart (a header's name and its scheme), and a secret's lines may stand on
// either side of a piece's end.
TEST(RedactorTest, MasksAcrossLinesWhereverTheCuesStand) {
  const std::vector<std::string> secrets = {
      "machine h.example.com\n  login ci\n  password Qx7NetrcPass\n",
      "Authorization:\n\n  Bearer Qx7abcdefgh12345\n",
      "token\n=\n Qx7TokenValue\n",
      "run --password\n  Qx7FlagValue\n",
      "\"aws_secret_access_key\":\n  \"wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEYAB\"\n",
      "openai_api_key =\n  sk-Qx7OpenAi\n",
      "-----BEGIN PRIVATE KEY-----\nMIIEvQQx7\n-----END PRIVATE KEY-----\n",
      "password:\n  $DB_PASSWORD\n",
      "Authorization: token\n\n\n\n\n Qx7TooFarAway\n",
      "secret\nsecret\nsecret\n",
      "authorization\n\n:\n\n\"bearer\n\n Qx7FarApartValue\n",
      "machine h2\n\naccount a\n\n  login u\n\npassword\n\n Qx7Spread\n",
      "Authorization\n",
      "bearer\n  Qx7Orphan12345\n",
      "secrets:\n  db_password:\n\n    Qx7NestedValue\n",
      "if token:\n    refresh()\n",
      // Where a line ends in what a match needs before its line feed: a
      // slash or a quote before a name on the next line, a separator with
      // white space of either kind after it, a line end of either kind, a
      // key named with the Kelvin sign; an assignment on the line above and
      // a key line above another.
      "x token=Qx7OneLine\n/\npassword=Qx7AfterSlash\n",
      "\"\ntoken: Qx7AfterQuote\n",
      "\"\n\u017Fecret: Qx7AfterQuoteLongS\n",
      "'\nAUTHTOKEN=Qx7AfterQuoteCapitals\n",
      "${\ntoken: Qx7AfterExpansion\n",
      "password:\npassword:\n  Qx7KeyUnderKey\n",
      "api_key = \u00a0\n  Qx7AfterNbsp\n",
      "Authorization:\r\n  Bearer Qx7abcdefgh12345\r\n",
      "Authorization: Basic\n  dXNlcjpwYXNzd29yZA==\n",
      "aws_secret_access_\u212Aey =\n  wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEYAB\n",
      "if token is None:\n    return token\n",
      "- name: DB_PASSWORD\n  value: Qx7PairValue\n",
      "    \"name\": \"API_TOKEN\",\n    \"value\": \"Qx7JsonPairValue\"\n",
  };
  // Plain lines, lines that end as a secret's first line may, and lines
  // that name a secret's key and hold none.
  const std::vector<std::string> filler = {"build step ok\n", "compiling unit\n", "\n",
                                           "a somewhat longer line of ordinary log output here\n", "Steps:\n",
                                           "  name: \"unit\"\n", "token=${API_TOKEN} refreshed\n",
                                           "password: ******** accepted\n", "client_secret is <token>\n",
                                           "10.0.0.9 - - \"GET /etc/passwd HTTP/1.1\" 404 9 \"-\" \"curl/8\"\n",
                                           "- name: LOG_LEVEL\n  value: debug\n", "- name: API_TOKEN\n  valueFrom:\n"};
  std::mt19937 rng(20261219);
  for (int round = 0; round < 150; ++round) {
    std::string text;
    while (text.size() < 2000 + static_cast<size_t>(round) * 150) {
      text += rng() % 8 == 0 ? secrets[rng() % secrets.size()] : filler[rng() % filler.size()];
    }
    const std::string expected = across_lines_in_one_walk(text);
    ASSERT_EQ(mask_secrets_across_lines(text).value_or(text), expected) << text;
    const size_t bytes = 1 + rng() % 4096;
    ASSERT_EQ(mask_secrets_across_lines(text, on_three_threads, bytes).value_or(text), expected) << bytes << text;
  }
}

// A rule whose matches may hold a line feed bounds how many one holds, so
// that a long text can be searched in pieces: no match of texts made to
// stretch them (blank lines, white space, escapes and quotes between the
// parts of each secret) holds more.
TEST(RedactorTest, MatchesHoldNoMoreLineFeedsThanTheirRuleSays) {
  const std::vector<std::string> pieces = {
      "password", "token", "aws_secret_access_key", "openai_api_key", "authorization", "bearer", "basic",
      "--token",  "machine", "login", "account", "host", "wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEYAB",
      "AKIAIOSFODNN7EXAMPLQ", ":", "=", "\"", "'", "\\n", "\\", " ", "\t", "\n", "\n", "\n", "\r\n", "x",
      "- ", "name", "value", ","};
  std::mt19937 rng(20261218);
  const std::span<const Rule> rules = builtin_rules();
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (size_t n = rng() % 30; n > 0; --n) text += pieces[rng() % pieces.size()];
    for (const Rule& rule : rules) {
      if (rule.line_feeds == 0) continue;
      for (const regex::Match& m : rule.pattern.find_all(text)) {
        ASSERT_LE(static_cast<size_t>(std::count(m.text.begin(), m.text.end(), '\n')), rule.line_feeds)
            << rule.legend << ": " << text;
      }
    }
  }
}

// Whether a line (without its line feed) ends in one of `endings` as the
// whole-text pass reads them: white space aside, ASCII case aside, a byte of
// another character where an ending is compared standing for its letter.
bool ends_in_one_of(std::string_view line, const std::vector<std::string_view>& endings) {
  const std::string_view kept = text::trim_end(line);
  return std::any_of(endings.begin(), endings.end(), [&](std::string_view ending) {
    if (kept.size() < ending.size()) return false;
    const std::string_view tail = kept.substr(kept.size() - ending.size());
    return std::any_of(tail.begin(), tail.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) ||
           text::eq_ignore_ascii_case(tail, ending);
  });
}

// What the whole-text pass counts on for a rule whose matches may hold a
// line feed, of every match at every place (the one walk's and those a walk
// begun elsewhere meets): none ends with a line feed; one that runs over a
// line feed ends, before the first it runs over, a line that ends in one of
// the rule's line endings, where it names any, and passes the rule's own
// test of that line and the text after it, where it has one; and where it
// says so, every match runs over a line feed. Texts made of the parts of
// these secrets, key names' spellings (the Kelvin sign for "k", the long s
// for "s", capitals, a qualifier glued before the word), quotes, slashes,
// white space of either kind and line ends of either kind.
TEST(RedactorTest, MatchesRunOverLineFeedsOnlyAfterTheirRulesLineEndings) {
  const std::vector<std::string> pieces = {
      "password", "token", "aws_secret_access_key", "secret_\u212Aey", "\u017Fecret", "PASSWORD", "authtoken",
      "openai_api_key", "Authorization",
      "bearer", "Basic", "--token", "machine", "login", "account", "host", "wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEYAB",
      "Qx7value", "dXNlcjpwYXNz", ":", "=", "\"", "'", "/", "\\", "\\n", " ", "\t", "\u00a0", "\n", "\n", "\n",
      "\r\n", "x", "-", "$", "{", "?", "&", "- ", "name", "value", ","};
  std::mt19937 rng(20261220);
  const std::span<const Rule> rules = builtin_rules();
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (size_t n = rng() % 24; n > 0; --n) text += pieces[rng() % pieces.size()];
    for (const Rule& rule : rules) {
      if (rule.line_feeds == 0) continue;
      for (size_t at = 0; at < text.size(); ++at) {
        const std::optional<regex::Match> m = rule.pattern.find_at(text, at);
        if (!m) break;
        if (m->start != at) continue;
        ASSERT_FALSE(m->text.ends_with('\n')) << rule.legend << ": " << text;
        const size_t first = m->text.size() > 2 ? m->text.substr(1, m->text.size() - 2).find('\n') : std::string::npos;
        ASSERT_TRUE(first != std::string::npos || !rule.always_over_lines) << rule.legend << ": " << text;
        if (first == std::string::npos || rule.line_endings.empty()) continue;
        const size_t line_feed = m->start + 1 + first;
        const size_t line_start = text.rfind('\n', line_feed - 1) == std::string::npos ? 0 : text.rfind('\n', line_feed - 1) + 1;
        const std::string_view line = std::string_view(text).substr(line_start, line_feed - line_start);
        ASSERT_TRUE(ends_in_one_of(line, rule.line_endings)) << rule.legend << ": " << text;
        ASSERT_TRUE(rule.may_run_over == nullptr || rule.may_run_over(line, std::string_view(text).substr(line_feed + 1)))
            << rule.legend << ": " << text;
      }
    }
  }
}

}  // namespace
}  // namespace quellarix::core::redaction
