/*
 * Covers the shell transcript plugin from prompt detection to its place in the application. Tables
 * check the confidence for prompt marks, the command kind read from a command line, and the blocks
 * a transcript is cut into. The command kind steers what happens to the output below a prompt:
 * file and progress rows are counted, listings lose their blank runs, environment values are
 * masked. Further tests take the mask rules and the plugin's tokens one by one. The last one sends
 * random lines through the byte test that stands before the prompt patterns.
 */
#include <algorithm>
#include <optional>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/app.hpp"
#include "plugins/shell_session_plugin/methods.hpp"
#include "plugins/shell_session_plugin/parser.hpp"
#include "plugins/shell_session_plugin/types.hpp"
#include "../plugin_harness.hpp"
#include "../../text_builders.hpp"

namespace quellarix::plugins::shell_session_plugin {
namespace {

using methods::compress_shell_session_blocks;
using methods::parse_command_type;
using test_support::PluginHarness;

using Blocks = std::vector<std::string>;

// Puts a line feed after each copy, so the argument comes without one. Zero or a negative count
// gives an empty string.
std::string repeat_lines(std::string_view line, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out.append(line);
    out.push_back('\n');
  }
  return out;
}

// ---- Detection ----------------------------------------------------------------

struct DetectCase {
  const char* name;
  // A view into a string literal; a row built from a temporary string would leave it dangling.
  std::string_view text;
  // Holding nothing means that the plugin does not claim the text at all, which is not the same as
  // a low confidence.
  std::optional<float> confidence;
};

// GoogleTest finds this function through its argument's type, so it has to stay in that type's
// namespace. A failure then shows the case name instead of the raw bytes of the struct.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class ShellDetectTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(ShellDetectTest, LooksForPromptMarks) {
  PluginHarness harness;
  // The confidence is compared exactly and without a tolerance, so a score that came out slightly
  // off 0.9f or 0.4f would fail.
  EXPECT_EQ(harness.detect(ShellSessionPlugin{}, GetParam().text), GetParam().confidence);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellDetectTest,
    ::testing::Values(// A prompt with a command marks a transcript.
                      DetectCase{"user_host_prompt", "user@host:~$ ls", 0.9f},
                      DetectCase{"root_prompt", "root@box:/# id", 0.9f},
                      DetectCase{"powershell_prompt", "PS C:\\work> dir", 0.9f},
                      DetectCase{"cmd_prompt", "log\nC:\\src>make all", 0.9f},
                      DetectCase{"prompt_behind_colour", "\x1b[32mdev@box\x1b[0m:~$ make", 0.9f},
                      // Prompt marks without a prompt line, a bare prompt or a
                      // shell trace are hints only.
                      DetectCase{"dollar_blank", "run: $ ls", 0.4f},
                      DetectCase{"hash_blank", "# id", 0.4f},
                      DetectCase{"prompt_without_command", "user@host:~$ ", 0.4f},
                      DetectCase{"shell_trace", "+ make all\n$ make", 0.4f},
                      DetectCase{"angle_blank", "> continued", 0.4f},
                      DetectCase{"powershell", "PS C:\\>", 0.4f},
                      DetectCase{"tilde_dollar_at_end", "me@pc:~$", 0.4f},
                      DetectCase{"windows_drive", "C:\\Users>", 0.4f},
                      DetectCase{"dollar_without_blank", "echo $HOME", std::nullopt},
                      DetectCase{"lower_case_ps", "ps aux", std::nullopt},
                      DetectCase{"plain_text", "nothing to see here", std::nullopt},
                      DetectCase{"empty", "", std::nullopt}),
    test_support::CaseName{});

// ---- Command kinds -----------------------------------------------------------

struct CommandCase {
  const char* name;
  std::string_view command;
  CommandType type;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandTypeTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandTypeTest, FromFirstWordAfterAssignments) {
  EXPECT_EQ(parse_command_type(GetParam().command), GetParam().type);
}

// The word is compared whole and without regard to case: lsblk is not taken for ls, while SET and
// Get-Process are recognised. A line made of an assignment alone has no word left and ends as
// Other, as does an empty one.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandTypeTest,
    ::testing::Values(
        CommandCase{"env", "env", CommandType::Environment},
        CommandCase{"export_with_args", "export -p", CommandType::Environment},
        CommandCase{"set_upper", "SET", CommandType::Environment},
        CommandCase{"ls", "ls -la /tmp", CommandType::Listing},
        CommandCase{"dir", "dir /s", CommandType::Listing},
        CommandCase{"ll", "ll", CommandType::Listing},
        CommandCase{"robocopy", "robocopy C:\\a D:\\b /E", CommandType::Robocopy},
        CommandCase{"curl", "curl -O https://x.org/f", CommandType::Download},
        CommandCase{"wget", "wget https://x.org/f", CommandType::Download},
        CommandCase{"xcopy", "xcopy a b", CommandType::Xcopy},
        CommandCase{"tree", "tree .", CommandType::Tree},
        CommandCase{"ps", "ps aux", CommandType::ProcessList},
        CommandCase{"get_process_mixed_case", "Get-Process", CommandType::ProcessList},
        CommandCase{"top", "top -b -n1", CommandType::Top},
        CommandCase{"find", "find . -name x", CommandType::Find},
        CommandCase{"tar", "tar xvf a.tar", CommandType::Archive},
        CommandCase{"zip", "zip -r a.zip d", CommandType::Archive},
        CommandCase{"unzip", "unzip a.zip", CommandType::Archive},
        CommandCase{"df", "df -h", CommandType::DiskUsage},
        CommandCase{"du", "du -sh .", CommandType::DiskUsage},
        CommandCase{"unknown", "make all", CommandType::Other},
        CommandCase{"assignment_then_ls", "LC_ALL=C ls", CommandType::Listing},
        CommandCase{"two_assignments", "A=1  B=2 tar xf a.tar", CommandType::Archive},
        CommandCase{"assignment_alone", "FOO=bar", CommandType::Other},
        // An option with "=" is no assignment: the first word stays.
        CommandCase{"option_with_equals", "--color=auto ls", CommandType::Other},
        CommandCase{"surrounding_blanks", "  df  ", CommandType::DiskUsage},
        CommandCase{"prefix_of_known_word", "lsblk", CommandType::Other},
        CommandCase{"empty", "", CommandType::Other}),
    test_support::CaseName{});

// ---- Blocks ------------------------------------------------------------------

struct BlockCase {
  const char* name;
  // Owns its text, because the robocopy case joins literals with generated lines; a view of that
  // temporary would dangle once the row is built.
  std::string input;
  // The blocks in the order of the transcript. An empty text gives an empty list, not one empty
  // block.
  Blocks blocks;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

// One suite serves the four tables Prompts, Folds, WindowsListings and Environment. The prefix
// given to each table becomes part of the test name, so case names have to be unique within a
// table but not across them.
class ShellBlocksTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(ShellBlocksTest, CutsAndFolds) {
  // Comparing the whole lists checks the cuts as well as the text: the same lines divided at
  // another place would fail.
  EXPECT_EQ(compress_shell_session_blocks(GetParam().input), GetParam().blocks);
}

// A prompt with a command opens a block, and text before the first one forms a block too. Empty
// prompts are held back and counted: one is written as it stands, a run as its last prompt
// followed by the count. In three_empty_prompts_fold the last prompt ends in two blanks, and the
// joining blank makes three before the bracket. Such prompts belong to the block above them. A
// missing final line feed stays missing unless an empty prompt is written out there.
INSTANTIATE_TEST_SUITE_P(
    Prompts, ShellBlocksTest,
    ::testing::Values(
        BlockCase{"one_block_per_command",
                  "dev@box:~/src$ make\nbuilding\ndev@box:~/src$ echo hi\nhi\n",
                  {"dev@box:~/src$ make\nbuilding\n", "dev@box:~/src$ echo hi\nhi\n"}},
        BlockCase{"lines_before_first_prompt_are_a_block",
                  "Last login: Mon\ndev@box:~$ pwd\n/home/dev\n",
                  {"Last login: Mon\n", "dev@box:~$ pwd\n/home/dev\n"}},
        BlockCase{"trace_line_opens_a_block", "start\n+ make -j4\nok\n", {"start\n", "+ make -j4\nok\n"}},
        BlockCase{"powershell_prompt", "PS C:\\Users\\me> Get-Date\nMonday\n",
                  {"PS C:\\Users\\me> Get-Date\nMonday\n"}},
        BlockCase{"cmd_prompt", "C:\\work>echo x\nx\nC:\\work>ver\nWindows\n",
                  {"C:\\work>echo x\nx\n", "C:\\work>ver\nWindows\n"}},
        // Bare "$ " prompts carry no user and host: no prompt line at all.
        BlockCase{"bare_dollar_prompts_stay_one_block", "$ ls\na\n$ pwd\n/\n", {"$ ls\na\n$ pwd\n/\n"}},
        BlockCase{"three_empty_prompts_fold",
                  "dev@box:~$ \ndev@box:~$\ndev@box:~$  \nout\n",
                  {"dev@box:~$   [3 empty prompts skipped]\nout\n"}},
        BlockCase{"one_empty_prompt_is_itself", "dev@box:~$\nout", {"dev@box:~$\nout"}},
        // The empty prompts belong to the block they follow.
        BlockCase{"empty_prompts_end_the_previous_block",
                  "dev@box:~$ make\nok\ndev@box:~$\ndev@box:~$\ndev@box:~$ ls\na\n",
                  {"dev@box:~$ make\nok\ndev@box:~$ [2 empty prompts skipped]\n", "dev@box:~$ ls\na\n"}},
        // A flushed empty prompt always ends with a line feed.
        BlockCase{"trailing_empty_prompt_gains_line_feed", "dev@box:~$ ls\na\ndev@box:~$ ",
                  {"dev@box:~$ ls\na\ndev@box:~$ \n"}},
        BlockCase{"windows_line_ends_become_line_feeds", "dev@box:~$ make\r\nok\r\nend",
                  {"dev@box:~$ make\nok\nend"}},
        BlockCase{"escape_sequences_do_not_hide_a_prompt",
                  "\x1b[32mdev@box\x1b[0m:~$ make\nok\n",
                  {"\x1b[32mdev@box\x1b[0m:~$ make\nok\n"}},
        BlockCase{"carriage_return_of_last_line_dropped", "dev@box:~$ make\r", {"dev@box:~$ make"}},
        // Only one carriage return goes with the line end.
        BlockCase{"second_carriage_return_stays", "out\r\r\n", {"out\r\n"}},
        BlockCase{"only_line_feeds", "\n\n", {"\n\n"}},
        BlockCase{"empty_text", "", {}}),
    test_support::CaseName{});

// A run of matching rows becomes one count, written where the run ends: at another kind of row, at
// the next prompt or at the end of the text. In archive_error_line_kept_and_flushes two files are
// counted, the error row comes through, and counting starts again at 1, which keeps the order of
// events. The command decides what matches, so x a and x b after cat pass untouched. In the
// process table a leading run of blanks shrinks to one blank instead of vanishing.
INSTANTIATE_TEST_SUITE_P(
    Folds, ShellBlocksTest,
    ::testing::Values(
        BlockCase{"robocopy_file_lines_counted",
                  "C:\\>robocopy C:\\a D:\\b\n" + repeat_lines("  100%        New File              1024        a.txt", 500) +
                      "   Files :       500\n",
                  {"C:\\>robocopy C:\\a D:\\b\n  [... skipped 500 file lines ...]\n   Files :       500\n"}},
        BlockCase{"curl_progress_rows_counted",
                  "dev@box:~$ curl -O https://x.org/big.bin\n"
                  "  % Total    % Received % Xferd  Average Speed   Time    Time     Time  Current\n"
                  "  0     0    0     0    0     0      0      0 --:--:-- --:--:-- --:--:--     0\n"
                  " 45 2929k   45 1318k    0     0  1024k      0  0:00:02  0:00:01  0:00:01 1024k\n"
                  "100 2929k  100 2929k    0     0   114M      0 --:--:-- --:--:-- --:--:--  114M\n"
                  "dev@box:~$ ls\n",
                  {"dev@box:~$ curl -O https://x.org/big.bin\n"
                   "  % Total    % Received % Xferd  Average Speed   Time    Time     Time  Current\n"
                   "  [... compressed 3 progress bar updates ...]\n",
                   "dev@box:~$ ls\n"}},
        BlockCase{"archive_file_lines_counted",
                  "dev@box:~$ tar xvf a.tar\nx d/f1.txt\nx d/f2.txt\nExtracting d/f3.txt\ndone\n",
                  {"dev@box:~$ tar xvf a.tar\n  [... extracted 3 files ...]\ndone\n"}},
        // unzip indents its file lines.
        BlockCase{"unzip_inflating_lines_counted",
                  "dev@box:~$ unzip a.zip\nArchive:  a.zip\n  inflating: d/f1.txt\n  inflating: d/f2.txt\n",
                  {"dev@box:~$ unzip a.zip\nArchive:  a.zip\n  [... extracted 2 files ...]\n"}},
        BlockCase{"archive_error_line_kept_and_flushes",
                  "dev@box:~$ tar xvf a.tar\nx a\nx b\nx c: Cannot open: Permission denied\nx d\n",
                  {"dev@box:~$ tar xvf a.tar\n  [... extracted 2 files ...]\nx c: Cannot open: Permission denied\n"
                   "  [... extracted 1 files ...]\n"}},
        BlockCase{"tar_message_line_kept",
                  "dev@box:~$ tar xf a.tar\nx tar: Exiting with failure status\n",
                  {"dev@box:~$ tar xf a.tar\nx tar: Exiting with failure status\n"}},
        BlockCase{"fold_flushed_at_next_prompt",
                  "dev@box:~$ tar xvf a.tar\nx a\ndev@box:~$ pwd\n/\n",
                  {"dev@box:~$ tar xvf a.tar\n  [... extracted 1 files ...]\n", "dev@box:~$ pwd\n/\n"}},
        BlockCase{"file_lines_after_other_command_pass", "dev@box:~$ cat list\nx a\nx b\n",
                  {"dev@box:~$ cat list\nx a\nx b\n"}},
        BlockCase{"listing_blank_runs_squeezed",
                  "dev@box:~$ ls -l\n-rw-r--r--  1 dev  dev    12 Jan  1 a.txt\n",
                  {"dev@box:~$ ls -l\n-rw-r--r-- 1 dev dev 12 Jan 1 a.txt\n"}},
        BlockCase{"process_table_squeezed",
                  "dev@box:~$ ps\n    PID TTY          TIME CMD\n   4242 pts/0    00:00:00 bash\n",
                  {"dev@box:~$ ps\n PID TTY TIME CMD\n 4242 pts/0 00:00:00 bash\n"}},
        BlockCase{"disk_usage_squeezed_without_escapes",
                  "dev@box:~$ df -h\nFilesystem  \x1b[1mSize\x1b[0m  Used\n",
                  {"dev@box:~$ df -h\nFilesystem Size Used\n"}},
        BlockCase{"other_output_keeps_its_blanks", "dev@box:~$ cat t\na    b\n", {"dev@box:~$ cat t\na    b\n"}}),
    test_support::CaseName{});

// The fate of a totals row hangs on the command above it. After dir its blanks are squeezed, after
// an unknown command or before the first prompt it is dropped, and after robocopy it is tested as
// a possible file row, is none, and stays as it was. Volume rows go after dir and after vol alike.
// The empty row below them is kept, so a gap remains above the Directory row.
INSTANTIATE_TEST_SUITE_P(
    WindowsListings, ShellBlocksTest,
    ::testing::Values(
        BlockCase{"banner_dropped_totals_squeezed",
                  "C:\\work>dir\n Volume in drive C is OS\n Volume Serial Number is 1234-ABCD\n\n"
                  " Directory of C:\\work\n\n01/02/2024  10:00 AM    <DIR>          src\n"
                  "               1 File(s)          1,024 bytes\n               2 Dir(s)  9,999 bytes free\n",
                  {"C:\\work>dir\n\n Directory of C:\\work\n\n01/02/2024 10:00 AM <DIR> src\n"
                   " 1 File(s) 1,024 bytes\n 2 Dir(s) 9,999 bytes free\n"}},
        BlockCase{"totals_dropped_after_other_command",
                  "C:\\work>mystery\n  3 File(s)   12 bytes\nend\n", {"C:\\work>mystery\nend\n"}},
        BlockCase{"totals_before_any_prompt_dropped", "  3 File(s)   12 bytes\nnext\n", {"next\n"}},
        BlockCase{"totals_under_robocopy_take_the_file_test",
                  "C:\\>robocopy a b\n  3 File(s)   12 bytes\n", {"C:\\>robocopy a b\n  3 File(s)   12 bytes\n"}},
        BlockCase{"banner_dropped_after_any_command", "C:\\>vol\n Volume in drive C is OS\nok\n",
                  {"C:\\>vol\nok\n"}}),
    test_support::CaseName{});

// A secret of 16 bytes shows its first four characters, as in tok_[REDACTED], and one of 15 bytes
// shows none. A certificate variable keeps a value that looks like a path, while a key variable is
// masked even then. A name without a sensitive word keeps up to 30 bytes, and more if the value is
// a path: the 32 bytes of SESSION_BLOB are masked, the longer PATH is not. An empty value stays
// empty, as there is nothing to hide. The same kind of assignment printed by cat is left alone.
INSTANTIATE_TEST_SUITE_P(
    Environment, ShellBlocksTest,
    ::testing::Values(
        BlockCase{"long_token_keeps_four_characters", "dev@box:~$ env\nGH_TOKEN=ghp_abcdefghijklmnop\n",
                  {"dev@box:~$ env\nGH_TOKEN=ghp_[REDACTED]\n"}},
        BlockCase{"short_secret_shows_nothing", "dev@box:~$ env\nDB_PASSWORD=abc\n",
                  {"dev@box:~$ env\nDB_PASSWORD=[REDACTED]\n"}},
        BlockCase{"ten_byte_secret_shows_nothing", "dev@box:~$ env\nAPI_KEY=0123456789\n",
                  {"dev@box:~$ env\nAPI_KEY=[REDACTED]\n"}},
        // Under 16 bytes a secret is masked whole, however many characters.
        BlockCase{"short_password_masked_whole", "dev@box:~$ env\nDB_PASS=hunter2\n",
                  {"dev@box:~$ env\nDB_PASS=[REDACTED]\n"}},
        BlockCase{"fifteen_byte_token_masked_whole", "dev@box:~$ env\nCI_TOKEN=tok_0123456789a\n",
                  {"dev@box:~$ env\nCI_TOKEN=[REDACTED]\n"}},
        BlockCase{"sixteen_byte_token_shows_prefix", "dev@box:~$ env\nCI_TOKEN=tok_0123456789ab\n",
                  {"dev@box:~$ env\nCI_TOKEN=tok_[REDACTED]\n"}},
        BlockCase{"sensitive_empty_value_kept", "dev@box:~$ env\nAPI_KEY=\n", {"dev@box:~$ env\nAPI_KEY=\n"}},
        BlockCase{"cert_path_kept", "dev@box:~$ env\nSSL_CERT_FILE=/etc/ssl/certs/ca.pem\n",
                  {"dev@box:~$ env\nSSL_CERT_FILE=/etc/ssl/certs/ca.pem\n"}},
        BlockCase{"windows_cert_path_kept", "C:\\>set\nCERT_DIR=C:\\certs\\store\\root\n",
                  {"C:\\>set\nCERT_DIR=C:\\certs\\store\\root\n"}},
        BlockCase{"long_auth_value_masked", "dev@box:~$ env\nAUTH_HEADER=Basic dXNlcjpwYXNz\n",
                  {"dev@box:~$ env\nAUTH_HEADER=Basi[REDACTED]\n"}},
        // "key" names are masked even when their value looks like a path.
        BlockCase{"key_path_still_masked", "dev@box:~$ env\nSSH_KEY_PATH=/home/dev/.ssh/id_ed25519\n",
                  {"dev@box:~$ env\nSSH_KEY_PATH=/hom[REDACTED]\n"}},
        BlockCase{"plain_value_up_to_thirty_bytes_kept", "dev@box:~$ env\nLANG=en_US.UTF-8\n",
                  {"dev@box:~$ env\nLANG=en_US.UTF-8\n"}},
        BlockCase{"plain_long_path_kept",
                  "dev@box:~$ env\nPATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin\n",
                  {"dev@box:~$ env\nPATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin\n"}},
        BlockCase{"plain_long_opaque_value_masked",
                  "dev@box:~$ env\nSESSION_BLOB=aGVsbG8gd29ybGQgaGVsbG8gd29ybGQK\n",
                  {"dev@box:~$ env\nSESSION_BLOB=aGVs[REDACTED]\n"}},
        BlockCase{"name_case_kept_when_masked", "dev@box:~$ export\nMy_Secret=supersecretvalue\n",
                  {"dev@box:~$ export\nMy_Secret=supe[REDACTED]\n"}},
        BlockCase{"non_variable_line_passes", "dev@box:~$ env\ndeclare -x HOME\n",
                  {"dev@box:~$ env\ndeclare -x HOME\n"}},
        BlockCase{"assignments_outside_env_pass", "dev@box:~$ cat .env\nAPI_TOKEN=abcdefghijklmnop\n",
                  {"dev@box:~$ cat .env\nAPI_TOKEN=abcdefghijklmnop\n"}},
        BlockCase{"masked_line_without_line_feed", "dev@box:~$ env\nTOKEN=abcdefghijklmnop",
                  {"dev@box:~$ env\nTOKEN=abcd[REDACTED]"}}),
    test_support::CaseName{});

// The first value has seven two-byte characters and four letters, so 18 bytes and 11 characters,
// which is just enough; the four characters shown take eight bytes. A cut by bytes could split a
// character and leave broken UTF-8. The literal is written in two parts because a hex escape reads
// on through hex digits and would swallow the letters abcd.
TEST(ShellSessionEnvironment, PrefixIsCutOnCharacters) {
  // Four characters, not four bytes, and only when enough stay hidden: 16
  // bytes and 11 characters at least.
  EXPECT_EQ(methods::masked_env_line("K", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" "abcd"),
            "K=\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9[REDACTED]");
  // Twelve bytes but four characters: nothing shown.
  EXPECT_EQ(methods::masked_env_line("K", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"), "K=[REDACTED]");
  // Sixteen bytes but four characters: nothing shown either.
  EXPECT_EQ(methods::masked_env_line("K", "\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91"),
            "K=[REDACTED]");
  // Ten one-byte characters and fifteen bytes are both short.
  EXPECT_EQ(methods::masked_env_line("K", "hunter2hunter2x"), "K=[REDACTED]");
  // One letter more than the value before makes 16 bytes, and the prefix appears.
  EXPECT_EQ(methods::masked_env_line("K", "hunter2hunter2xy"), "K=hunt[REDACTED]");
}

TEST(ShellSessionEnvironment, MaskDecisionFollowsNameAndValue) {
  // The word SECRET outranks the look of the value, so even a path is masked.
  EXPECT_TRUE(methods::env_value_needs_mask("X_SECRET", "/a/path/that/is/long"));
  // With PASS the value has a say: a path is kept, and the next check shows that other text is
  // masked.
  EXPECT_FALSE(methods::env_value_needs_mask("X_PASS", "/a/path/that/is/long"));
  EXPECT_TRUE(methods::env_value_needs_mask("X_PASS", "notapathvalue"));
  // Thirty bytes is the longest ordinary value kept for a plain name; the next check adds one byte
  // and gets it masked.
  EXPECT_FALSE(methods::env_value_needs_mask("HOME", std::string(30, 'a')));
  EXPECT_TRUE(methods::env_value_needs_mask("HOME", std::string(31, 'a')));
  // These 41 bytes are over the limit, but the value reads as a path and is kept.
  EXPECT_FALSE(methods::env_value_needs_mask("HOME", "/" + std::string(40, 'a')));
}

// A thousand rows give one count in one block, so a run is neither capped nor written out in
// parts.
TEST(ShellSessionFolds, LongRunsAreCountedWhole) {
  const std::string input = "dev@box:~$ tar xvf a.tar\n" + repeat_lines("x f", 1000);
  EXPECT_EQ(compress_shell_session_blocks(input), Blocks{"dev@box:~$ tar xvf a.tar\n  [... extracted 1000 files ...]\n"});
}

// ---- The plugin --------------------------------------------------------------

TEST(ShellSessionPlugin, OneTextTokenPerBlockWithoutMetadata) {
  PluginHarness harness;
  // Three blocks are expected: the text before the first prompt and two commands. The ls block has
  // its double blank reduced to one, which shows that the tokens carry the folded text and not
  // slices of the input.
  const core::plugin::CompressResult result =
      harness.run(ShellSessionPlugin{}, "intro\ndev@box:~$ make\nok\ndev@box:~$ ls\na  b\n");
  ASSERT_EQ(result.tokens.size(), 3u);
  std::vector<std::string> texts;
  for (const auto& token : result.tokens) {
    EXPECT_EQ(token.kind, core::compression::TokenKind::Text);
    // Copied into owned strings, so the list can be compared with the expected blocks in one step.
    texts.emplace_back(token.str());
  }
  EXPECT_EQ(texts, (Blocks{"intro\n", "dev@box:~$ make\nok\n", "dev@box:~$ ls\na b\n"}));
  EXPECT_FALSE(result.metadata.has_value());
  EXPECT_EQ(result.plugin_name, std::optional<std::string_view>("shell_session"));
}

// Without blocks there are no tokens: the list is empty, and does not hold one token with an empty
// text.
TEST(ShellSessionPlugin, EmptyContentGivesNoTokens) {
  PluginHarness harness;
  EXPECT_TRUE(harness.run(ShellSessionPlugin{}, "").tokens.empty());
}

TEST(ShellSessionPlugin, TextOfDroppedLinesOnlyComesBackWhole) {
  PluginHarness harness;
  // The cutter drops both rows, the first as a volume banner and the second as totals before any
  // prompt. Nothing would be left, so the plugin hands back the input instead of an empty result.
  const std::string_view banner = " Volume in drive C is OS\n  2 Dir(s)  1 bytes free\n";
  EXPECT_EQ(harness.compress_text(ShellSessionPlugin{}, banner), banner);
}

TEST(ShellSessionPlugin, IdentityChainAndRestoration) {
  const ShellSessionPlugin plugin;
  EXPECT_EQ(plugin.name(), "shell_session");
  EXPECT_EQ(plugin.priority(), 200);
  // The order of the names is compared too, so moving a follower fails the test just as adding one
  // would.
  EXPECT_EQ(plugin.next_plugins(), (std::vector<std::string_view>{"rust_go", "git_diff", "kubernetes_docker",
                                                                   "pytest", "nodejs", "terraform", "maven",
                                                                   "bazel"}));
  // The text holds a redacted value, a carriage return and a word shaped like a path reference.
  // With an empty dictionary it comes back as it went in, and a masked value could not be
  // recovered from the text anyway.
  const std::string_view compact = "dev@box:~$ env\nTOKEN=abcd[REDACTED]\r\n$P1";
  EXPECT_EQ(plugin.decompress(compact, core::dictionary_engine::Dictionary{}), compact);
  // Normalising keeps the double blank; squeezing is left to compression, where the command kind
  // is known.
  EXPECT_EQ(plugin.normalize("a  b"), "a  b");
  EXPECT_FALSE(plugin.unwrap("dev@box:~$ ls").has_value());
}

// Asks the application for its own list instead of building the plugin here, so a plugin that
// works but is absent from that list fails this test.
TEST(ShellSessionPlugin, IsRegisteredInItsSlot) {
  const core::plugin::PluginList plugins = cli::app::get_plugins();
  EXPECT_TRUE(std::any_of(plugins.begin(), plugins.end(),
                          [](const auto& p) { return p->name() == ShellSessionPlugin::kName; }));
}

}  // namespace
}  // namespace quellarix::plugins::shell_session_plugin

namespace quellarix::plugins::shell_session_plugin {
namespace {

// Pieces that matter to the three prompt patterns.
const std::vector<std::string> kPromptPieces = {"@", "+", "P", "S", "C", ":", "\\", ">", "$", "#", "%", " ",
                                                "\t", "~", "/", "u", "\xC2\xA0", "\xC3\xA9", "_", ".", "-"};

// The generator comes by reference, so that its draws carry on from one call to the next; with a
// copy taken here, a seed would get the same edits again and again.
std::string edit_prompt_line(const std::string& line, std::mt19937& rng) {
  return test_support::edit_with_pieces(line, kPromptPieces, rng);
}

// The byte test in front of the prompt patterns must pass every line one of
// them matches.
TEST(ShellSessionPromptPrefilterTest, PassesEveryPromptLine) {
  // Besides lines in the shape of the prompts there are an ordinary line, an empty one, and
  // openings cut off after one or two characters, where a test that reads fixed positions could
  // run past the end.
  const std::vector<std::string> seeds = {"user@host:~/src$ make", "root@box:/# ls", "+ make all",
                                          "PS C:\\Users\\me> dir", "C:\\work> dir", "D:\\> x",
                                          "ordinary output line", "", "P", "C:"};
  // The seed is a constant, so a line that fails is drawn again on the next run.
  std::mt19937 rng(2026);
  size_t prompts = 0;
  for (const std::string& seed : seeds) {
    for (int i = 0; i < 3000; ++i) {
      // The first round takes the seed line unedited, so each one is tried at least once as
      // written.
      const std::string line = i == 0 ? seed : edit_prompt_line(seed, rng);
      // The full patterns decide what a prompt is, and the byte test is measured against them.
      const bool matched = parser::bash_zsh_prompt().is_match(line) || parser::powershell_prompt().is_match(line) ||
                           parser::cmd_prompt().is_match(line);
      if (matched) {
        ++prompts;
        // The check runs one way. A line that gets past the byte test without being a prompt costs
        // some time in the patterns, but a prompt turned away there would not be seen as one.
        ASSERT_TRUE(parser::may_open_with_prompt(line)) << line;
      }
    }
  }
  // Ten seeds with 3000 rounds make 30000 lines, and more than a tenth of them must be prompts;
  // with hardly a match the loop would prove little.
  EXPECT_GT(prompts, 3000u);
  // A byte test that let everything through would satisfy the loop, so a plain line has to be
  // refused as well.
  EXPECT_FALSE(parser::may_open_with_prompt("ordinary output line"));
}

}  // namespace
}  // namespace quellarix::plugins::shell_session_plugin
