// Passwords given on a command line, through the whole pipeline: a MySQL
// client's attached "-p" wherever the client is the program a command runs,
// and the password of curl's user options in every spelling. Beside each
// credential stand the look-alikes that hold none (a name or a path another
// command acts on, an option's value, a placeholder), and every line is also
// read under the prefixes logs give a command's line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/app.hpp"
#include "core/compression/output.hpp"
#include "core/redaction/redactor.hpp"
#include "core/redaction/rules.hpp"
#include "document_round_trip.hpp"

namespace quellarix {
namespace {

struct CommandRow {
  const char* name;
  std::string line;      // the input, without its line feed
  std::string expected;  // what a reader gets: the line itself where it holds no credential
};

struct LogPrefix {
  const char* name;
  std::string text;
  bool time_stamp;  // a CI runner's, which a log's plugin may take off a line it rewrites
};

const std::vector<LogPrefix>& log_prefixes() {
  static const std::vector<LogPrefix> prefixes = {
      {"bare", "", false},
      {"journald", "Dec 17 12:00:01 host app[123]: ", false},
      {"compose", "app_1  | ", false},
      {"ci_time_stamp", "2026-12-17T12:00:01.1234567Z ", true},
      {"buildkit", "#8 0.512 ", false},
  };
  return prefixes;
}

std::string compact_text(const core::compression::CompressionOutput& doc) {
  std::string out;
  for (const core::compression::Token& t : doc.tokens) out.append(t.str());
  return out;
}

// Each row under each prefix: the rules alone give the expected line exactly;
// through the pipeline a credential's line reads as expected in the compact
// text and the restore, and what its masks stand for is in neither nor in
// the document; a look-alike comes back as it went in (a CI time stamp
// aside, where a plugin takes it off) with no mask.
void expect_each_row_under_each_prefix(const std::vector<CommandRow>& rows) {
  const core::redaction::Redactor redactor;
  for (const CommandRow& row : rows) {
    for (const LogPrefix& prefix : log_prefixes()) {
      SCOPED_TRACE(std::string(row.name) + " under " + prefix.name);
      const std::string input = prefix.text + row.line + "\n";
      const std::string expected = prefix.text + row.expected + "\n";
      EXPECT_EQ(redactor.redact(input), expected);
      const test_support::DocumentRoundTrip out = test_support::document_round_trip(input, cli::app::standard_config());
      const std::string compact = compact_text(out.document);
      EXPECT_EQ(out.restored, compact);
      if (row.expected == row.line) {
        EXPECT_EQ(core::redaction::count_masks(compact), 0u) << compact;
        EXPECT_TRUE(compact == input || (prefix.time_stamp && compact == row.line + "\n")) << compact;
        continue;
      }
      EXPECT_EQ(compact, expected);
      std::vector<std::string> hidden;
      core::redaction::append_hidden(row.line, row.expected, hidden);
      ASSERT_FALSE(hidden.empty());
      for (const std::string& credential : hidden) {
        EXPECT_EQ(out.json.find(credential), std::string::npos) << credential;
        EXPECT_EQ(out.restored.find(credential), std::string::npos) << credential;
      }
    }
  }
}

// The client is the program after any word (a crontab's schedule, a build
// step's "RUN", a trace's "+", a bracketed time or name, a key, a program
// that runs the next: chroot, flock, gosu, "--", sudo's long options, time's
// "-p", an option holding its value), by its name or a path, quoted with
// blanks in it or not. Not where the command it stands in takes it as a name
// or a path (find, systemctl, journalctl, a package manager's install), nor
// as an option's value; a password a text leaves out stays.
TEST(CommandCredentialsTest, MySqlClientAfterAnyWord) {
  expect_each_row_under_each_prefix({
      {"crontab_line", "15 3 * * * /usr/bin/mysqldump -uroot -pQx7CronPw --all-databases > /backup/all.sql",
       "15 3 * * * /usr/bin/mysqldump -uroot -p[SEC] --all-databases > /backup/all.sql"},
      {"docker_build_step", "Step 3/5 : RUN mysql -uroot -pQx7StepPw -e 'CREATE DATABASE shop'",
       "Step 3/5 : RUN mysql -uroot -p[SEC] -e 'CREATE DATABASE shop'"},
      {"trace_line", "+ mysql -h db -uroot -pQx7TracePw shop", "+ mysql -h db -uroot -p[SEC] shop"},
      {"trace_after_a_bracketed_time", "[12:00:01] + mysql -uroot -pQx7StampPw shop",
       "[12:00:01] + mysql -uroot -p[SEC] shop"},
      {"prompt_after_a_bracketed_name", "[db] $ mysql -uroot -pQx7BracketPw shop", "[db] $ mysql -uroot -p[SEC] shop"},
      {"value_of_a_key", "command: mysql -uroot -pQx7CommandPw shop", "command: mysql -uroot -p[SEC] shop"},
      {"chroot", "chroot /srv/jail mysql -uroot -pQx7ChrootPw shop", "chroot /srv/jail mysql -uroot -p[SEC] shop"},
      {"flock", "flock -n /var/lock/backup.lock mysqldump -uroot -pQx7FlockPw shop",
       "flock -n /var/lock/backup.lock mysqldump -uroot -p[SEC] shop"},
      {"gosu", "gosu mysql mysql -uroot -pQx7GosuPw shop", "gosu mysql mysql -uroot -p[SEC] shop"},
      {"after_the_dashes", "lxc exec db01 -- mysql -uroot -pQx7LxcPw shop",
       "lxc exec db01 -- mysql -uroot -p[SEC] shop"},
      {"sudo_long_options", "sudo --user=backup --preserve-env mysqldump -uroot -pQx7SudoPw shop",
       "sudo --user=backup --preserve-env mysqldump -uroot -p[SEC] shop"},
      {"time_portable", "time -p mysqldump -uroot -pQx7TimePw shop", "time -p mysqldump -uroot -p[SEC] shop"},
      {"option_holding_its_value", "nice -n 19 ionice -c3 mysqldump -uroot -pQx7IonicePw shop",
       "nice -n 19 ionice -c3 mysqldump -uroot -p[SEC] shop"},
      {"quoted_path_with_blanks", R"("C:\Program Files\MariaDB 11.2\bin\mysql.exe" -uroot -pQx7WinPathPw shop)",
       R"("C:\Program Files\MariaDB 11.2\bin\mysql.exe" -uroot -p[SEC] shop)"},
      {"powershell_call", R"(& "C:\Program Files\MariaDB 11.2\bin\mysql.exe" -uroot -pQx7PwshPw shop)",
       R"(& "C:\Program Files\MariaDB 11.2\bin\mysql.exe" -uroot -p[SEC] shop)"},
      {"quoted_path_with_blanks_after_a_word",
       R"(cmd /c "C:\Program Files\MySQL\MySQL Server 8.0\bin\mysql.exe" -uroot -pQx7CmdPw)",
       R"(cmd /c "C:\Program Files\MySQL\MySQL Server 8.0\bin\mysql.exe" -uroot -p[SEC])"},
      {"after_a_command_that_names_it", "systemctl stop mysql && mysqldump -uroot -pQx7AfterStopPw shop",
       "systemctl stop mysql && mysqldump -uroot -p[SEC] shop"},
      {"command_quoted_to_grep", "history | grep 'mysql -uroot -pQx7HistoryPw'",
       "history | grep 'mysql -uroot -p[SEC]'"},
      {"after_an_option_of_a_runner", "ssh deploy@db -t mysql -uroot -pQx7SshTtyPw shop",
       "ssh deploy@db -t mysql -uroot -p[SEC] shop"},
      {"after_an_option_of_xargs", "ls *.sql | xargs -r mysql -uroot -pQx7XargsPw shop",
       "ls *.sql | xargs -r mysql -uroot -p[SEC] shop"},
      // No client: the name is what another command acts on, or an option's value.
      {"name_find_looks_for", "find mysql -name '*.frm' -print", "find mysql -name '*.frm' -print"},
      {"unit_systemctl_shows", "systemctl show mysql -pMainPID", "systemctl show mysql -pMainPID"},
      {"directory_a_prefixed_find_walks", "sudo find /srv/backup/mysql -type f -perm 600 -delete",
       "sudo find /srv/backup/mysql -type f -perm 600 -delete"},
      {"quoted_directory_of_find", R"(find "/var/lib/mysql" -name '*.ibd' -print)",
       R"(find "/var/lib/mysql" -name '*.ibd' -print)"},
      {"unit_of_journalctl", "journalctl -u mysql -perr --since today", "journalctl -u mysql -perr --since today"},
      {"package_choco_installs", R"(choco install mysql -params '"/port:3307"')",
       R"(choco install mysql -params '"/port:3307"')"},
      {"output_of_a_compiler", "g++ -o mysql -pthread main.o", "g++ -o mysql -pthread main.o"},
      {"password_a_text_leaves_out", "docker exec db mysql -uroot -p\u2026 shop",
       "docker exec db mysql -uroot -p\u2026 shop"},
      {"name_of_a_container", "docker run -d --name mysql -p3306:3306 mysql:8.0",
       "docker run -d --name mysql -p3306:3306 mysql:8.0"},
  });
}

// curl's user options, the server's and the proxy's, given after blanks,
// after "=" or glued to the short option, their pair quoted or not: the
// whole password goes, blanks, separators and escaped quotes inside its
// quotes included; the user name stays. A placeholder, a user with no
// password, a user agent and another command's "-u" stay.
TEST(CommandCredentialsTest, CurlUserOptionsInEverySpelling) {
  expect_each_row_under_each_prefix({
      {"glued", "curl -uadmin:Qx7GluedPw https://example.com/api", "curl -uadmin:[SEC] https://example.com/api"},
      {"glued_among_options", "curl -fsS -uadmin:Qx7GluedPw2 -o out.json https://example.com/api",
       "curl -fsS -uadmin:[SEC] -o out.json https://example.com/api"},
      {"proxy_user", "curl --proxy-user proxy:Qx7ProxyPw -x http://proxy:3128 https://example.com/api",
       "curl --proxy-user proxy:[SEC] -x http://proxy:3128 https://example.com/api"},
      {"proxy_user_with_equals", "curl --proxy-user=proxy:Qx7ProxyEqPw https://example.com/api",
       "curl --proxy-user=proxy:[SEC] https://example.com/api"},
      {"proxy_short", "curl -U proxy:Qx7ProxyShortPw https://example.com/api",
       "curl -U proxy:[SEC] https://example.com/api"},
      {"proxy_short_glued", "curl -Uproxy:Qx7ProxyGluedPw https://example.com/api",
       "curl -Uproxy:[SEC] https://example.com/api"},
      {"single_quoted_with_a_blank", "curl -u 'ops:Qs7Lm2 Wz9Kp4' https://example.com/api",
       "curl -u 'ops:[SEC]' https://example.com/api"},
      {"double_quoted_with_a_blank", R"(curl -u "ops:Qs7Lm3 Wz9Kp5" https://example.com/api)",
       R"(curl -u "ops:[SEC]" https://example.com/api)"},
      {"user_with_equals_single_quoted", "curl --user='ops:Qs7Lm4 Wz9Kp6' https://example.com/api",
       "curl --user='ops:[SEC]' https://example.com/api"},
      {"user_with_equals_double_quoted", R"(curl --user="ops:Qs7Lm5 Wz9Kp7" https://example.com/api)",
       R"(curl --user="ops:[SEC]" https://example.com/api)"},
      {"proxy_user_quoted", "curl --proxy-user 'proxy:Qs7Lm6 Wz9Kp8' https://example.com/api",
       "curl --proxy-user 'proxy:[SEC]' https://example.com/api"},
      {"proxy_short_double_quoted", R"(curl -U "proxy:Qs7Lm7 Wz9Kp9" https://example.com/api)",
       R"(curl -U "proxy:[SEC]" https://example.com/api)"},
      {"server_and_proxy", "curl -u admin:Qx7ServerPw -U proxy:Qx7ProxyPw2 https://example.com/api",
       "curl -u admin:[SEC] -U proxy:[SEC] https://example.com/api"},
      {"separator_inside_the_quotes", "curl -u 'ops:Qx7;semi Qx7colon' https://example.com/api",
       "curl -u 'ops:[SEC]' https://example.com/api"},
      {"escaped_quote_inside_the_quotes", R"(curl -u "ops:Qx7 a\"b Qx7c" https://example.com/api)",
       R"(curl -u "ops:[SEC]" https://example.com/api)"},
      {"after_quoted_data_holding_a_separator", "curl -d 'a=1;b=2' -u admin:Qx7AfterDataPw https://example.com/api",
       "curl -d 'a=1;b=2' -u admin:[SEC] https://example.com/api"},
      // No password.
      {"variables", R"(curl -u "$CI_USER:$CI_PASS" https://example.com/api)",
       R"(curl -u "$CI_USER:$CI_PASS" https://example.com/api)"},
      {"proxy_variables", R"(curl -U "$PROXY_USER:$PROXY_PASS" https://example.com/api)",
       R"(curl -U "$PROXY_USER:$PROXY_PASS" https://example.com/api)"},
      {"quoted_windows_variable", "curl -u 'ops:%API_PASS%' https://example.com/api",
       "curl -u 'ops:%API_PASS%' https://example.com/api"},
      {"glued_user_alone", "curl -uadmin https://example.com/api", "curl -uadmin https://example.com/api"},
      {"proxy_user_alone", "curl -U proxy -x http://proxy:3128 https://example.com/api",
       "curl -U proxy -x http://proxy:3128 https://example.com/api"},
      {"user_agent", R"re(curl --user-agent "Mozilla/5.0 (X11; Linux x86_64)" https://example.com/api)re",
       R"re(curl --user-agent "Mozilla/5.0 (X11; Linux x86_64)" https://example.com/api)re"},
      {"ids_of_the_next_command",
       "curl -fsSLo tool.tgz https://dl.example.com/tool.tgz && docker run --rm -u 1000:1000 img",
       "curl -fsSLo tool.tgz https://dl.example.com/tool.tgz && docker run --rm -u 1000:1000 img"},
  });
}

}  // namespace
}  // namespace quellarix
