// Passwords given on a command line, through the whole pipeline: a MySQL
// client's attached "-p" wherever the client is the program a command runs,
// and the secrets of curl's credential options and wget's passwords in
// every spelling. Beside each credential stand the look-alikes that hold
// none (a name or a path another command acts on, an option's value, a
// placeholder), and every line is also read under the prefixes logs give a
// command's line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/app.hpp"
#include "core/compression/output.hpp"
#include "core/compression_pipeline/pipeline.hpp"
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

// What a credential row's masks stand for is neither in the document nor
// in its restore.
void expect_hidden_nowhere(const CommandRow& row, const test_support::DocumentRoundTrip& out) {
  std::vector<std::string> hidden;
  core::redaction::append_hidden(row.line, row.expected, hidden);
  ASSERT_FALSE(hidden.empty());
  for (const std::string& credential : hidden) {
    EXPECT_EQ(out.json.find(credential), std::string::npos) << credential;
    EXPECT_EQ(out.restored.find(credential), std::string::npos) << credential;
  }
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
      expect_hidden_nowhere(row, out);
    }
  }
}

// Each row under each prefix on the parallel road: the line among neutral
// ones, past the small road's limit, each chunk masked on its own. The
// restore holds the expected line, and what a credential's masks stand for
// is in neither it nor the document; a look-alike's restore shows no mask.
void expect_each_row_on_the_parallel_road(const std::vector<CommandRow>& rows) {
  std::string neutral;
  for (size_t i = 0; neutral.size() < core::compression_pipeline::kSmallInputLimit; ++i) {
    neutral += "fetched artefact " + std::to_string(i) + " of " + std::to_string(i * 3 + 11) + "\n";
  }
  core::compression_pipeline::PipelineConfig config = cli::app::standard_config();
  config.parallel_threshold_bytes = 1;
  for (const CommandRow& row : rows) {
    for (const LogPrefix& prefix : log_prefixes()) {
      SCOPED_TRACE(std::string(row.name) + " under " + prefix.name + " on the parallel road");
      const test_support::DocumentRoundTrip out =
          test_support::document_round_trip(neutral + prefix.text + row.line + "\n" + neutral, config);
      ASSERT_EQ(out.document.metadata.slice_count, 0u) << "the parallel road did not run";
      EXPECT_NE(out.restored.find(row.expected + "\n"), std::string::npos) << out.restored;
      if (row.expected == row.line) {
        EXPECT_EQ(core::redaction::count_masks(out.restored), 0u) << out.restored;
        continue;
      }
      expect_hidden_nowhere(row, out);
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

// The client where find runs it for each file ("-exec", "-execdir", "-ok",
// also after an earlier "-exec" its "\;" ends), after a tracer's options,
// and by any name of the MySQL and MariaDB clients; a template's slot or a
// name in angle brackets after "-p" is read whole, a value written in or
// around a slot is not. Beside them the look-alikes: find running another
// program, a tool whose name only begins like a client's, the slots, and a
// container or a pod named like a client in which another program runs,
// where the same container running the client keeps its password masked.
TEST(CommandCredentialsTest, MySqlClientThatFindOrATracerRunsAndNamesThatAreNoClient) {
  expect_each_row_under_each_prefix({
      {"find_exec", R"(find /backups -name '*.sql' -exec mysql -uroot -pQx7FindPw shop -e 'source {}' \;)",
       R"(find /backups -name '*.sql' -exec mysql -uroot -p[SEC] shop -e 'source {}' \;)"},
      {"find_execdir", R"(find /backups -name '*.sql' -execdir mysql -uroot -pQx7DirPw shop \;)",
       R"(find /backups -name '*.sql' -execdir mysql -uroot -p[SEC] shop \;)"},
      {"find_ok_by_a_path", R"(find /srv/dumps -type f -ok /usr/bin/mysqlimport -uroot -pQx7OkPw shop {} \;)",
       R"(find /srv/dumps -type f -ok /usr/bin/mysqlimport -uroot -p[SEC] shop {} \;)"},
      {"find_second_exec", R"(find . -name '*.sql' -exec gzip -t {} \; -exec mysql -uroot -pQx7SecondPw shop \;)",
       R"(find . -name '*.sql' -exec gzip -t {} \; -exec mysql -uroot -p[SEC] shop \;)"},
      {"strace_options", "strace -f mysql -uroot -pQx7StracePw shop", "strace -f mysql -uroot -p[SEC] shop"},
      {"strace_option_values", "strace -e trace=network -ff mysql -uroot -pQx7TraceNetPw shop",
       "strace -e trace=network -ff mysql -uroot -p[SEC] shop"},
      {"ltrace_options", "ltrace -f mysqldump -uroot -pQx7LtracePw shop", "ltrace -f mysqldump -uroot -p[SEC] shop"},
      {"mariadb_admin", "mariadb-admin -uroot -pQx7AdminPw status", "mariadb-admin -uroot -p[SEC] status"},
      {"mariadb_check", "mariadb-check -uroot -pQx7CheckPw --all-databases",
       "mariadb-check -uroot -p[SEC] --all-databases"},
      {"mysqlbinlog", "mysqlbinlog -uroot -pQx7BinlogPw --read-from-remote-server binlog.000001",
       "mysqlbinlog -uroot -p[SEC] --read-from-remote-server binlog.000001"},
      {"literal_in_template_braces", "mysql -uroot -p{{Qx7real}} shop", "mysql -uroot -p[SEC] shop"},
      {"value_glued_to_a_slot", "mysql -uroot -p{{ prefix }}Qx7Glued shop", "mysql -uroot -p[SEC] shop"},
      {"plain_password", "mysql -uroot -pS3cr3t shop", "mysql -uroot -p[SEC] shop"},
      {"pod_container_running_the_client", "kubectl exec -it mysql-0 -c mysql -- mysql -uroot -pQx7KubePw",
       "kubectl exec -it mysql-0 -c mysql -- mysql -uroot -p[SEC]"},
      {"container_running_the_client", "docker exec mysql mysql -uroot -pQx7DockerPw shop",
       "docker exec mysql mysql -uroot -p[SEC] shop"},
      {"container_running_a_shell", "docker exec -it mysql sh -c 'mysql -uroot -pQx7ShPw shop'",
       "docker exec -it mysql sh -c 'mysql -uroot -p[SEC] shop'"},
      {"compose_service_running_a_client", "docker compose exec mysql mysqldump -uroot -pQx7ComposePw shop",
       "docker compose exec mysql mysqldump -uroot -p[SEC] shop"},
      {"container_name_left_out", "docker exec mysql -uroot -pQx7NoNamePw shop",
       "docker exec mysql -uroot -p[SEC] shop"},
      {"database_before_the_options", "exec mysql shop -uroot -pQx7ExecPw", "exec mysql shop -uroot -p[SEC]"},
      // No client, or no password.
      {"find_running_another_program", R"(find /var/lib/mysql -name '*.ibd' -exec ls -plh {} \;)",
       R"(find /var/lib/mysql -name '*.ibd' -exec ls -plh {} \;)"},
      {"tool_named_like_a_client", "gcc $(mysql_config --cflags) -o app main.c -pthread",
       "gcc $(mysql_config --cflags) -o app main.c -pthread"},
      {"template_slot", "mysql -uroot -p{{ mysql_root_password }} shop",
       "mysql -uroot -p{{ mysql_root_password }} shop"},
      {"angle_placeholder", "mysql -uroot -p<password> shop", "mysql -uroot -p<password> shop"},
      {"angle_placeholder_with_blanks", "mysql -uroot -p<your password> shop",
       "mysql -uroot -p<your password> shop"},
      {"pod_container_running_ls", "kubectl exec -it mysql-0 -c mysql -- ls -plh /var/lib/mysql",
       "kubectl exec -it mysql-0 -c mysql -- ls -plh /var/lib/mysql"},
      {"pod_long_container_option", "kubectl exec mysql-0 --container mysql -- ls -plh /var/lib/mysql",
       "kubectl exec mysql-0 --container mysql -- ls -plh /var/lib/mysql"},
      {"pod_named_like_a_client", "kubectl exec -n db mysql -- ls -plh /var/lib/mysql",
       "kubectl exec -n db mysql -- ls -plh /var/lib/mysql"},
      {"container_running_ls", "docker exec mysql ls -plh /var/lib/mysql", "docker exec mysql ls -plh /var/lib/mysql"},
      {"container_after_a_user", "docker exec -u root mysql ls -plh /var/lib/mysql",
       "docker exec -u root mysql ls -plh /var/lib/mysql"},
      {"compose_service_running_ls", "docker compose exec mysql ls -plh /var/lib/mysql",
       "docker compose exec mysql ls -plh /var/lib/mysql"},
  });
}

// A client's password ends where its word does: a "<" or "{" glued to "-p"
// and left open (a redirection written against the option, as many guides
// do) takes that word only, and what follows on the line, an error text
// too, stays readable. A slot that closes is judged whole, blanks inside it
// and all, also with punctuation after it as prose writes it; a value in or
// around it is masked.
TEST(CommandCredentialsTest, MySqlClientPasswordEndsWhereItsWordEnds) {
  const std::vector<CommandRow> rows = {
      {"redirection_glued_to_the_option",
       R"x(mysql -u root -p<backup.sql && echo restored || echo "ERROR 1045 (28000): Access denied")x",
       R"x(mysql -u root -p[SEC] && echo restored || echo "ERROR 1045 (28000): Access denied")x"},
      {"redirection_then_a_pipe", "mysql -uroot -p<schema.sql 2>&1 | grep -m1 'ERROR 1064 (42000)'",
       "mysql -uroot -p[SEC] 2>&1 | grep -m1 'ERROR 1064 (42000)'"},
      {"redirections_both_ways", R"x(mysql -uroot -p<in.sql >out.log 2>&1; echo "ERROR 1146 (42S02)")x",
       R"x(mysql -uroot -p[SEC] >out.log 2>&1; echo "ERROR 1146 (42S02)")x"},
      {"redirection_of_errors_apart", "mysqldump -uroot -p<opts.cnf 2> dump.err",
       "mysqldump -uroot -p[SEC] 2> dump.err"},
      {"open_brace_before_a_separator",
       R"x(mysqlimport -uroot -p{Qx7Open shop t.csv; echo "ERROR 2002 (HY000): Can't connect")x",
       R"x(mysqlimport -uroot -p[SEC] shop t.csv; echo "ERROR 2002 (HY000): Can't connect")x"},
      {"open_template_slot", "mariadb -uroot -p{{Qx7Half shop -e 'SELECT 1'",
       "mariadb -uroot -p[SEC] shop -e 'SELECT 1'"},
      {"literal_slot_before_a_comma", "mysql -uroot -p{{Qx7real}}, then the migrations",
       "mysql -uroot -p[SEC] then the migrations"},
      {"literal_in_braces_with_blanks", "mysql -uroot -p{{ Qx7real }} shop", "mysql -uroot -p[SEC] shop"},
      // A slot alone, before punctuation or a redirection of its own word.
      {"angle_slot_before_a_colon", "Connect with mysql -uroot -p<password>: it asks for nothing else",
       "Connect with mysql -uroot -p<password>: it asks for nothing else"},
      {"template_slot_before_a_comma", "mysql -uroot -p{{ mysql_root_password }}, then the migrations",
       "mysql -uroot -p{{ mysql_root_password }}, then the migrations"},
      {"angle_slot_with_blanks_ending_a_sentence", "Run mysqldump -uroot -p<your password>.",
       "Run mysqldump -uroot -p<your password>."},
      {"angle_slot_then_a_redirection", "mysql -uroot -p<password> shop < backup.sql",
       "mysql -uroot -p<password> shop < backup.sql"},
  };
  expect_each_row_under_each_prefix(rows);
  expect_each_row_on_the_parallel_road(rows);
}

// The client a wrapper runs (stdbuf, systemd-run, setsid, unshare, watch,
// ionice, doas, env, xargs, a path to one, one wrapper running the next,
// one that find runs),
// its options skipped with the values they take, separate or glued, also
// after a separator or in a string a shell runs. Beside them the
// look-alikes: a wrapper running another program, an option of a wrapper
// whose value is named like a client.
TEST(CommandCredentialsTest, MySqlClientAfterAWrapperAndItsOptions) {
  const std::vector<CommandRow> rows = {
      {"systemd_run_properties_and_wait",
       "systemd-run -p Nice=10 -p IOSchedulingClass=idle --wait mysqldump -uroot -pQx7RunPw shop",
       "systemd-run -p Nice=10 -p IOSchedulingClass=idle --wait mysqldump -uroot -p[SEC] shop"},
      {"systemd_run_scope", "systemd-run --user --scope -q mysql -uroot -pQx7ScopePw shop",
       "systemd-run --user --scope -q mysql -uroot -p[SEC] shop"},
      {"stdbuf_glued_mode", "stdbuf -oL mysql -h db -uroot -pQx7BufPw shop",
       "stdbuf -oL mysql -h db -uroot -p[SEC] shop"},
      {"stdbuf_separate_mode", "stdbuf -o L -e 0 mysqlimport -uroot -pQx7ModePw shop t.csv",
       "stdbuf -o L -e 0 mysqlimport -uroot -p[SEC] shop t.csv"},
      {"setsid_after_a_pipe", "gunzip -c shop.sql.gz | setsid -w mysql -uroot -pQx7PipePw shop",
       "gunzip -c shop.sql.gz | setsid -w mysql -uroot -p[SEC] shop"},
      {"unshare_after_and", "cd /srv && unshare -r -n mysql -uroot -pQx7AndPw shop",
       "cd /srv && unshare -r -n mysql -uroot -p[SEC] shop"},
      {"watch_without_title", "watch -t -n 5 mysqladmin -uroot -pQx7WatchPw processlist",
       "watch -t -n 5 mysqladmin -uroot -p[SEC] processlist"},
      {"ionice_class_then_flag", "ionice -c 3 -t mysqldump -uroot -pQx7IdlePw shop",
       "ionice -c 3 -t mysqldump -uroot -p[SEC] shop"},
      {"doas_after_or", "false || doas -n mariadb-dump -uroot -pQx7DoasPw shop",
       "false || doas -n mariadb-dump -uroot -p[SEC] shop"},
      {"env_long_option_after_a_semicolon", "date; env --ignore-environment mysql -uroot -pQx7EnvPw shop",
       "date; env --ignore-environment mysql -uroot -p[SEC] shop"},
      {"wrappers_in_a_row", "timeout -s KILL 600 nice -n 10 stdbuf -oL mysqldump -uroot -pQx7RowPw shop",
       "timeout -s KILL 600 nice -n 10 stdbuf -oL mysqldump -uroot -p[SEC] shop"},
      {"paths_to_both", "/usr/bin/stdbuf -oL /usr/bin/mysql -uroot -pQx7PathPw shop",
       "/usr/bin/stdbuf -oL /usr/bin/mysql -uroot -p[SEC] shop"},
      {"in_a_string_a_shell_runs", "sh -c 'setsid -f mysqldump -uroot -pQx7ShellPw shop'",
       "sh -c 'setsid -f mysqldump -uroot -p[SEC] shop'"},
      {"find_running_a_wrapper", R"(find /dumps -name '*.sql' -exec nice -n 10 mysql -uroot -pQx7FindPw shop \;)",
       R"(find /dumps -name '*.sql' -exec nice -n 10 mysql -uroot -p[SEC] shop \;)"},
      {"xargs_long_option", "ls *.sql | xargs --no-run-if-empty mysql -uroot -pQx7NoRunPw shop",
       "ls *.sql | xargs --no-run-if-empty mysql -uroot -p[SEC] shop"},
      // No client: another program, or an option's value named like one.
      {"stdbuf_running_ls", "stdbuf -oL ls -plh /var/lib/mysql", "stdbuf -oL ls -plh /var/lib/mysql"},
      {"sudo_running_ls", "sudo ls -plh /var/lib/mysql", "sudo ls -plh /var/lib/mysql"},
      {"unit_named_like_a_client", "systemd-run --unit mysql ls -plh /var/lib/mysql",
       "systemd-run --unit mysql ls -plh /var/lib/mysql"},
      {"short_unit_named_like_a_client", "systemd-run -u mysql ls -plh", "systemd-run -u mysql ls -plh"},
      {"user_named_like_a_client", "sudo -u mysql -H ls -plh /var/lib/mysql",
       "sudo -u mysql -H ls -plh /var/lib/mysql"},
      {"tracer_user_named_like_a_client", "strace -u mysql ls -plh /var/lib/mysql",
       "strace -u mysql ls -plh /var/lib/mysql"},
      {"tool_named_like_a_client", "timeout -s KILL 10 mysql_config --libs -pthread",
       "timeout -s KILL 10 mysql_config --libs -pthread"},
  };
  expect_each_row_under_each_prefix(rows);
  expect_each_row_on_the_parallel_road(rows);
}

// Rows composed from tables, each line's planted passwords ("Qx…Pw", none
// elsewhere) masked in its expected line. The rows' names are kept alive
// here for their traces.
class ComposedRows {
 public:
  void add(std::string name, std::string line) {
    std::string expected = line;
    for (size_t at = expected.find("Qx"); at != std::string::npos; at = expected.find("Qx", at)) {
      expected.replace(at, expected.find("Pw", at) + 2 - at, "[SEC]");
    }
    names_.push_back(std::move(name));
    rows_.push_back({nullptr, std::move(line), std::move(expected)});
  }
  const std::vector<CommandRow>& rows() {
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i].name = names_[i].c_str();
    return rows_;
  }

 private:
  std::vector<std::string> names_;
  std::vector<CommandRow> rows_;
};

// Each `{}` in `form` replaced by `inner`.
std::string fill(std::string_view form, std::string_view inner) {
  std::string out(form);
  const size_t at = out.find("{}");
  return out.replace(at, 2, inner);
}

// Every wrapper the rules know, with the words of no option it takes, runs
// the client by its name, or a shell that runs a string holding the client:
// alone, after "&&" or after ";" in that string. Not only a shell's "-c"
// runs a string: "su … -c" and flock's "-c" do too. Beside them the
// look-alikes: the same wrapper and shell running another program on a
// path named like the client.
TEST(CommandCredentialsTest, MySqlClientAWrapperRunsByNameOrInAShellString) {
  const std::vector<std::string_view> shells = {"sh -c '{}'", "bash -c \"{}\"", "bash -lc '{}'", "zsh -c '{}'",
                                                "dash -c '{}'", "su - backup -c '{}'"};
  const std::vector<std::string_view> commands = {"{}", "cd /srv && {}", "echo start; {}"};
  ComposedRows composed;
  size_t planted = 0;
  const auto client = [&] { return "mysqldump -uroot -pQx7Wrapped" + std::to_string(planted++) + "Pw shop"; };
  for (const core::redaction::CommandWrapper& wrapper : core::redaction::command_wrappers()) {
    std::string runs(wrapper.name);
    for (size_t i = 0; i < wrapper.operands; ++i) runs += " 9";
    composed.add(runs + " / by name", runs + " " + client());
    for (const std::string_view shell : shells) {
      for (const std::string_view command : commands) {
        composed.add(runs + " / " + std::string(shell) + " / " + std::string(command),
                     runs + " " + fill(shell, fill(command, client())));
      }
      composed.add(runs + " / " + std::string(shell) + " / look-alike",
                   runs + " " + fill(shell, "ls -plh /var/lib/mysql"));
    }
    if (wrapper.name == "flock") composed.add("flock's own -c", runs + " -c '" + client() + "'");
    composed.add(runs + " / look-alike", runs + " ls -plh /var/lib/mysql");
  }
  const std::vector<CommandRow>& rows = composed.rows();
  expect_each_row_under_each_prefix(rows);
  expect_each_row_on_the_parallel_road(rows);
}

// A client's password ends where the shell ends its word: at ";", "&&",
// "||", "|" or ")", glued or not, and the command after it is read as one,
// a client's too; every password a command gives is masked, one given
// twice or clients logged one after another with nothing between. An "&"
// or ")" with more of a word after it is the password's. Beside them the
// commands after the operator that hold no password, and another program's
// "-p" after a wrapper that runs it.
TEST(CommandCredentialsTest, MySqlClientPasswordEndsWhereTheShellEndsItsWord) {
  ComposedRows composed;
  size_t planted = 0;
  const auto pw = [&] { return "Qx7Word" + std::to_string(planted++) + "Pw"; };
  const std::vector<std::string_view> operators = {";", "; ", "&&", " && ", "||", "|", " | "};
  for (const std::string_view op : operators) {
    const std::string named = "operator '" + std::string(op) + "'";
    composed.add(named + " / a client after it", "mysql -uroot -p" + pw() + std::string(op) + "mysql -uroot -p" +
                                                    pw() + " shop");
    for (const std::string_view next : {"echo restored", "ls -plh /var/lib/mysql", "gzip > all.sql.gz"}) {
      composed.add(named + " / " + std::string(next), "mysqldump -uroot -p" + pw() + std::string(op) + std::string(next));
    }
  }
  composed.add("closing a subshell", "(cd /srv && mysql -uroot -p" + pw() + ")");
  composed.add("closing a command substitution", "x=$(mysql -uroot -p" + pw() + ")&&echo $x");
  composed.add("ampersand and bracket inside the word", "mysql -uroot -pQx7Amp&x)yPw shop");
  composed.add("given twice", "mysql -h db -uroot -p" + pw() + " -p" + pw() + " shop");
  composed.add("given twice with options between",
               "mysqldump -uroot -p" + pw() + " --single-transaction -p" + pw() + " shop");
  composed.add("clients one after another", "mysql -uroot -p" + pw() + " mysql -uroot -p" + pw() + " mysql -uroot -p" +
                                                pw());
  composed.add("clients one after another, no digit in a password",
               "mysqldump -uroot -pQxFirstPw shop mysqladmin -uroot -pQxSecondPw ping mysql -pQxThirdPw");
  composed.add("a wrapper's look-alike after a client",
               "mysqldump -uroot -p" + pw() + " systemd-run -u mysql ls -plh setsid -f mysql -p" + pw());
  composed.add("another program's option after a client", "mysql -uroot -p" + pw() + " shop; ls -plh");
  std::string look_alikes;
  for (int i = 0; i < 5; ++i) look_alikes += "sudo -u mysql cat -pv x systemd-run --unit mysql cat -pv x ";
  composed.add("wrappers' look-alikes one after another", look_alikes + "cat -pv y");
  composed.add("a client after wrappers' look-alikes", look_alikes + "mysql -uroot -p" + pw() + " shop");
  const std::vector<CommandRow>& rows = composed.rows();
  expect_each_row_under_each_prefix(rows);
  expect_each_row_on_the_parallel_road(rows);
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

// curl's other credential options and wget's passwords: a user option that
// closes a group of short options taking no value, or whose user is empty;
// a client certificate's password after its file's name (an escaped colon
// and a Windows drive's belong to the name), the server's or the proxy's;
// a private key's pass phrase and an OAuth bearer token, whole; wget's
// password for a protocol or a proxy after a blank or "=", quoted or not.
// Beside them what holds none: slots, a certificate with no password or
// named by a PKCS#11 URI, an option in a group that takes the "u" for its
// value ("-ou" writes a file "u"), a referer's "-e", a group that ends the
// line, the help text's lines, a user agent, wget's users.
TEST(CommandCredentialsTest, CurlAndWgetCredentialOptionsInTheirOtherSpellings) {
  expect_each_row_under_each_prefix({
      {"short_options_before_u", "curl -su admin:Qx7SuPw https://example.com/api",
       "curl -su admin:[SEC] https://example.com/api"},
      {"group_of_short_options_before_u", "curl -sSLku deploy:Qx7GroupPw https://example.com/api",
       "curl -sSLku deploy:[SEC] https://example.com/api"},
      {"group_glued_to_the_pair", "curl -fsSLudeploy:Qx7GroupGluedPw https://example.com/api",
       "curl -fsSLudeploy:[SEC] https://example.com/api"},
      {"group_before_the_proxy_user", "curl -kU proxy:Qx7GroupProxyPw -x http://proxy:3128 https://example.com/api",
       "curl -kU proxy:[SEC] -x http://proxy:3128 https://example.com/api"},
      {"after_an_option_taking_a_value", "curl -sLo /tmp/out.json -u admin:Qx7AfterOutPw https://example.com/api",
       "curl -sLo /tmp/out.json -u admin:[SEC] https://example.com/api"},
      {"empty_user", "curl -u :Qx7EmptyUserTok https://example.com/api", "curl -u :[SEC] https://example.com/api"},
      {"empty_user_long_option", "curl --user :Qx7EmptyUserTok2 https://example.com/api",
       "curl --user :[SEC] https://example.com/api"},
      {"empty_user_quoted_with_a_blank", "curl -u ':Qx7 Empty Tok3' https://example.com/api",
       "curl -u ':[SEC]' https://example.com/api"},
      {"certificate_password", "curl -E client.pem:Qx7CertPw https://example.com/api",
       "curl -E client.pem:[SEC] https://example.com/api"},
      {"certificate_glued", "curl -Eclient.pem:Qx7CertGluedPw https://example.com/api",
       "curl -Eclient.pem:[SEC] https://example.com/api"},
      {"certificate_in_a_group", "curl -sSLkE /certs/client.pem:Qx7CertGroupPw https://example.com/api",
       "curl -sSLkE /certs/client.pem:[SEC] https://example.com/api"},
      {"certificate_long_option", "curl --cert client.pem:Qx7CertLongPw https://example.com/api",
       "curl --cert client.pem:[SEC] https://example.com/api"},
      {"certificate_quoted_with_a_blank", "curl --cert 'client.pem:Qx7 Quoted CertPw' https://example.com/api",
       "curl --cert 'client.pem:[SEC]' https://example.com/api"},
      {"certificate_name_with_an_escaped_colon", R"(curl --cert 'dir/my\:cert.pem:Qx7EscapedPw' https://example.com)",
       R"(curl --cert 'dir/my\:cert.pem:[SEC]' https://example.com)"},
      {"certificate_on_a_windows_drive", R"(curl.exe --cert C:\certs\client.pem:Qx7WinCertPw https://example.com)",
       R"(curl.exe --cert C:\certs\client.pem:[SEC] https://example.com)"},
      {"proxy_certificate", "curl --proxy-cert proxy.pem:Qx7ProxyCertPw -x https://proxy:3128 https://example.com",
       "curl --proxy-cert proxy.pem:[SEC] -x https://proxy:3128 https://example.com"},
      {"pass_phrase", "curl --pass Qx7KeyPhrase --key key.pem --cert cert.pem https://example.com/api",
       "curl --pass [SEC] --key key.pem --cert cert.pem https://example.com/api"},
      {"pass_phrase_quoted_with_a_blank", "curl --pass 'Qx7 quoted phrase' --key key.pem https://example.com",
       "curl --pass '[SEC]' --key key.pem https://example.com"},
      {"proxy_pass_phrase", "curl --proxy-pass Qx7ProxyPhrase --proxy-key pk.pem -x https://proxy https://example.com",
       "curl --proxy-pass [SEC] --proxy-key pk.pem -x https://proxy https://example.com"},
      {"oauth2_bearer", "curl --oauth2-bearer Qx7BearerTok9 https://example.com/api",
       "curl --oauth2-bearer [SEC] https://example.com/api"},
      {"oauth2_bearer_quoted", R"(curl --oauth2-bearer "mF_9.B5f-4.1JqMQx7" https://example.com/api)",
       R"(curl --oauth2-bearer "[SEC]" https://example.com/api)"},
      {"several_in_one_command", "curl -sSLkE c.pem:Qx7CertPw2 --pass Qx7Phrase2 -u :Qx7Tok2 https://example.com",
       "curl -sSLkE c.pem:[SEC] --pass [SEC] -u :[SEC] https://example.com"},
      {"crontab_line", "15 3 * * * curl -fsSLu backup:Qx7CronPw https://example.com/ping > /dev/null",
       "15 3 * * * curl -fsSLu backup:[SEC] https://example.com/ping > /dev/null"},
      {"docker_build_step", "Step 4/7 : RUN curl -sSLkE /certs/client.pem:Qx7StepPw https://example.com/a.tgz | tar xz",
       "Step 4/7 : RUN curl -sSLkE /certs/client.pem:[SEC] https://example.com/a.tgz | tar xz"},
      {"wget_http_password", "wget --http-password Qx7WgetHttpPw https://example.com/file",
       "wget --http-password [SEC] https://example.com/file"},
      {"wget_proxy_password", "wget -q --proxy-password Qx7WgetProxyPw -O /tmp/x https://example.com/x",
       "wget -q --proxy-password [SEC] -O /tmp/x https://example.com/x"},
      {"wget_ftp_password", "wget --ftp-user=ops --ftp-password Qx7WgetFtpPw ftp://example.com/file",
       "wget --ftp-user=ops --ftp-password [SEC] ftp://example.com/file"},
      {"wget_older_spelling", "wget --http-passwd Qx7WgetPasswd https://example.com/file",
       "wget --http-passwd [SEC] https://example.com/file"},
      {"wget_http_password_with_equals", "wget --http-password=Qx7WgetEqPw https://example.com/file",
       "wget --http-password=[SEC] https://example.com/file"},
      {"wget_password", "wget --password Qx7WgetPw https://example.com/file",
       "wget --password [SEC] https://example.com/file"},
      {"wget_quoted_with_a_blank", "wget --http-user=deploy --http-password='Qx7 Quoted WgetPw' https://example.com/f",
       "wget --http-user=deploy --http-password='[SEC]' https://example.com/f"},
      {"wget_password_double_quoted", R"(wget --user deploy --password "Qx7DqWgetPw" https://example.com/f)",
       R"(wget --user deploy --password "[SEC]" https://example.com/f)"},
      // No credential.
      {"variables", "curl -u $USER:$TOKEN https://example.com/api", "curl -u $USER:$TOKEN https://example.com/api"},
      {"empty_user_and_a_variable", "curl -u :$TOKEN https://example.com/api",
       "curl -u :$TOKEN https://example.com/api"},
      {"template_slot", "curl -su admin:${{ secrets.CI_PW }} https://example.com/api",
       "curl -su admin:${{ secrets.CI_PW }} https://example.com/api"},
      {"bearer_template_slot", "curl --oauth2-bearer ${{ secrets.TOKEN }} https://example.com/api",
       "curl --oauth2-bearer ${{ secrets.TOKEN }} https://example.com/api"},
      {"negotiate_with_no_user", "curl --negotiate -u : https://example.com/api",
       "curl --negotiate -u : https://example.com/api"},
      {"empty_pair_quoted", "curl -u '' --negotiate https://example.com/api",
       "curl -u '' --negotiate https://example.com/api"},
      {"certificate_and_password_variables", R"(curl --cert "$CERT:$CERT_PASS" https://example.com/api)",
       R"(curl --cert "$CERT:$CERT_PASS" https://example.com/api)"},
      {"certificate_alone", "curl --cert client.pem https://example.com/api",
       "curl --cert client.pem https://example.com/api"},
      {"certificate_alone_short", "curl -E ./cert.pem --key key.pem https://example.com/api",
       "curl -E ./cert.pem --key key.pem https://example.com/api"},
      {"certificate_on_a_windows_drive_alone", R"(curl.exe --cert C:\certs\client.pem https://example.com/api)",
       R"(curl.exe --cert C:\certs\client.pem https://example.com/api)"},
      {"pkcs11_uri", "curl --cert 'pkcs11:object=client%20cert;type=cert' https://example.com/api",
       "curl --cert 'pkcs11:object=client%20cert;type=cert' https://example.com/api"},
      {"output_file_named_u", "curl -sou localhost:8080/health", "curl -sou localhost:8080/health"},
      {"referer", "curl -e https://ref.example.com:8443/ https://example.com/api",
       "curl -e https://ref.example.com:8443/ https://example.com/api"},
      {"group_ending_the_line", "curl -su", "curl -su"},
      {"pass_file", "curl --pass-file pass.txt https://example.com", "curl --pass-file pass.txt https://example.com"},
      {"pass_phrase_variable", R"(curl --pass "$KEY_PASS" --key key.pem https://example.com)",
       R"(curl --pass "$KEY_PASS" --key key.pem https://example.com)"},
      {"help_certificate", " -E, --cert <certificate[:password]> Client certificate file and password",
       " -E, --cert <certificate[:password]> Client certificate file and password"},
      {"help_bearer", "--oauth2-bearer <token> OAuth 2 Bearer Token", "--oauth2-bearer <token> OAuth 2 Bearer Token"},
      {"help_pass", "--proxy-pass <phrase> Pass phrase for the private key for HTTPS proxy",
       "--proxy-pass <phrase> Pass phrase for the private key for HTTPS proxy"},
      {"user_agent", "user-agent: curl/8.0", "user-agent: curl/8.0"},
      {"wget_users", "wget --user deploy --http-user=deploy https://example.com/file",
       "wget --user deploy --http-user=deploy https://example.com/file"},
      {"wget_asks_for_it", "wget --ask-password https://example.com/file",
       "wget --ask-password https://example.com/file"},
      {"wget_password_variable", R"(wget --http-password "$PW" https://example.com/file)",
       R"(wget --http-password "$PW" https://example.com/file)"},
  });
}


// A client certificate's password follows the first colon of its value
// that no backslash escapes and that is neither a Windows drive's nor part
// of a URL's scheme and authority: a URL where a certificate would stand (a
// mistyped option group, "-sE https://...") holds none, a certificate named
// by a URL keeps its password after a later colon, and a password that
// holds colons goes whole.
TEST(CommandCredentialsTest, CurlCertificatePasswordsBesideUrlsAndPaths) {
  const std::vector<CommandRow> rows = {
      {"grouped", "curl -kE c.pem:Qx7GroupedPw https://example.com/api", "curl -kE c.pem:[SEC] https://example.com/api"},
      {"escaped_colons", R"(curl -E 'c\:d\:e.pem:Qx7EscPw' https://example.com/api)",
       R"(curl -E 'c\:d\:e.pem:[SEC]' https://example.com/api)"},
      {"password_holding_colons", "curl -E c.pem:Qx7:Colon:Pw https://example.com/api",
       "curl -E c.pem:[SEC] https://example.com/api"},
      {"long_option_with_equals", "curl --cert=/etc/ssl/c.pem:Qx7EqualsPw https://example.com/api",
       "curl --cert=/etc/ssl/c.pem:[SEC] https://example.com/api"},
      {"long_option_with_equals_quoted", R"(curl --cert="c.pem:Qx7 Eq Quoted" https://example.com/api)",
       R"(curl --cert="c.pem:[SEC]" https://example.com/api)"},
      {"proxy_certificate_with_equals", "curl --proxy-cert=p.pem:Qx7ProxyEqPw -x https://proxy:3128 https://example.com",
       "curl --proxy-cert=p.pem:[SEC] -x https://proxy:3128 https://example.com"},
      {"named_by_a_url", "curl -E https://certs.example.test/c.pem:Qx7UrlPw https://example.com/api",
       "curl -E https://certs.example.test/c.pem:[SEC] https://example.com/api"},
      {"named_by_a_url_with_a_port", "curl -E 'https://certs.example.test:8443/c.pem:Qx7PortPw' https://example.com",
       "curl -E 'https://certs.example.test:8443/c.pem:[SEC]' https://example.com"},
      {"after_a_url_host", "curl -E https://certs.example.test:Qx7HostPw https://example.com/api",
       "curl -E https://certs.example.test:[SEC] https://example.com/api"},
      {"named_by_a_file_url", "curl --cert file:///etc/ssl/c.pem:Qx7FileUrlPw https://example.com/api",
       "curl --cert file:///etc/ssl/c.pem:[SEC] https://example.com/api"},
      {"windows_drive_short_option", R"(curl.exe -E C:\certs\c.pem:Qx7WinShortPw https://example.com)",
       R"(curl.exe -E C:\certs\c.pem:[SEC] https://example.com)"},
      {"windows_drive_with_slashes", "curl.exe --cert=C:/certs/c.pem:Qx7WinSlashPw https://example.com",
       "curl.exe --cert=C:/certs/c.pem:[SEC] https://example.com"},
      {"jenkins_trace", "+ curl -fsSE /certs/c.pem:Qx7TracePw https://example.com/pkg.tgz -o pkg.tgz",
       "+ curl -fsSE /certs/c.pem:[SEC] https://example.com/pkg.tgz -o pkg.tgz"},
      // No credential.
      {"url_after_a_group", "curl -sE https://api.example.test/v1/health",
       "curl -sE https://api.example.test/v1/health"},
      {"url_after_a_group_in_a_trace", "+ curl -fsSE https://dl.example.test/pkg.tgz -o pkg.tgz",
       "+ curl -fsSE https://dl.example.test/pkg.tgz -o pkg.tgz"},
      {"url_with_a_port", "curl -E https://registry.example.test:8443/v2/ -o out.json",
       "curl -E https://registry.example.test:8443/v2/ -o out.json"},
      {"url_with_a_bracketed_host", "curl -kE 'http://[::1]:8080/health'", "curl -kE 'http://[::1]:8080/health'"},
      {"url_as_a_long_option", "curl --cert=https://api.example.test/v1 https://example.com",
       "curl --cert=https://api.example.test/v1 https://example.com"},
      {"proxy_url", "curl --proxy-cert http://proxy.example.test:3128 https://example.com",
       "curl --proxy-cert http://proxy.example.test:3128 https://example.com"},
      {"empty_password", "curl -E ./c.pem: https://example.com/api", "curl -E ./c.pem: https://example.com/api"},
      {"short_option_alone", "curl -E c.pem https://example.com/api", "curl -E c.pem https://example.com/api"},
      {"windows_drive_alone", R"(curl.exe -E C:\certs\c.pem https://example.com)",
       R"(curl.exe -E C:\certs\c.pem https://example.com)"},
      {"pkcs11_uri_holding_a_colon", "curl --cert pkcs11:object=ci:client https://example.com/api",
       "curl --cert pkcs11:object=ci:client https://example.com/api"},
  };
  expect_each_row_under_each_prefix(rows);
  expect_each_row_on_the_parallel_road(rows);
}
}  // namespace
}  // namespace quellarix
