/*
 * Checks the folding of ansible-playbook output, from recognising it to the text the whole plugin
 * returns. Detection scores the text by its playbook marks; compact_ansible then keeps the first
 * line, gathers host results by task and status, leaves fatal lines whole and closes with the
 * recap rows. The methods for host lists, result bodies and loop items are also called alone, so a
 * wrong folded line can be traced to its part. Tests that go through PluginHarness cover the rules
 * of the whole plugin: escape sequences go, a longer rewrite is refused and a lost error line
 * comes back.
 */
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/ansible_plugin/methods.hpp"
#include "plugins/ansible_plugin/types.hpp"
#include "../fixture_file.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::ansible_plugin {
namespace {

using test_support::PluginHarness;
using test_support::TextCase;

// ---- Detection ----------------------------------------------------------------

struct DetectCase {
  const char* name;
  // Views a string literal, so gtest may copy the case without the text going away.
  std::string_view text;
  // Empty when the plugin must not claim the text, which is not the same as a claim of 0.
  std::optional<float> confidence;
};

// gtest finds this by argument-dependent lookup and prints the case name when a test fails;
// without it the message would show the struct's raw bytes.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class AnsibleDetectTest : public ::testing::TestWithParam<DetectCase> {};

// The comparison covers the score as well as the yes or no: 0.9f must come back as that exact
// float, and a refusal as an empty optional.
TEST_P(AnsibleDetectTest, LooksForPlaybookMarks) {
  PluginHarness harness;
  EXPECT_EQ(harness.detect(AnsiblePlugin{}, GetParam().text), GetParam().confidence);
}

// The marks need their punctuation but not their case: "Task [x]" counts, while "play the game"
// has no bracket and does not. A result line such as "ok: [web1]" is no mark, so by itself it is
// not claimed.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnsibleDetectTest,
    ::testing::Values(DetectCase{"play_header", "PLAY [web] ****", 0.9f},
                      DetectCase{"task_header_any_case", "Task [x]", 0.9f},
                      DetectCase{"recap", "PLAY RECAP ***", 0.9f},
                      DetectCase{"command", "$ ansible-playbook site.yml", 0.9f},
                      DetectCase{"play_without_bracket", "play the game", std::nullopt},
                      DetectCase{"plain", "ok: [web1]", std::nullopt},
                      DetectCase{"empty", "", std::nullopt}),
    test_support::CaseName{});

// ---- The compactor -----------------------------------------------------------

class CompactAnsibleTest : public ::testing::TestWithParam<TextCase> {};

// Calls the compactor directly, so no length check applies and the folded text has no final
// newline. The failure_before_any_task case even expects more text than it puts in.
TEST_P(CompactAnsibleTest, FoldsResultsErrorsAndRecap) {
  EXPECT_EQ(methods::compact_ansible(GetParam().input), GetParam().output);
}

// web1 is changed for nginx and then for git, which folds to changed:web1[nginx,git], and that
// comes before ok:web2[nginx] although the ok line arrived first. The failed body gives only its
// msg, with the run of blanks in "no such   service" cut to one.
constexpr std::string_view kTwoTasks =
    "PLAY [webservers] **************************************************************\n"
    "\n"
    "TASK [Install packages] ********************************************************\n"
    "ok: [web2] => (item=nginx)\n"
    "changed: [web1] => (item=nginx)\n"
    "changed: [web1] => (item=git)\n"
    "\n"
    "TASK [Start service] ***********************************************************\n"
    "failed: [web2] => {\"changed\": false, \"msg\": \"no such   service\"}\n"
    "changed: [web1]\n"
    "\n"
    "PLAY RECAP *********************************************************************\n"
    "web1                       : ok=2    changed=2    unreachable=0    failed=0\n"
    "web2                       : ok=1    changed=0    unreachable=0    failed=1\n";

// The first line stays as context and later PLAY headers leave no line. Results are keyed by task
// name alone, so "ping" in plays one and two folds to a single ok:a,b. A task appears only with a
// result line under it: in fatal_block, Migrate has just a fatal line and gets no TASK row. The
// kept block ends at TASK [Next], so "ignored after header" is dropped. In play_header_only there
// is nothing to fold, and the text returns with its blank lines untouched.
INSTANTIATE_TEST_SUITE_P(
    Runs, CompactAnsibleTest,
    ::testing::Values(
        TextCase{"two_tasks_and_recap", kTwoTasks,
                 "PLAY [webservers] **************************************************************\n"
                 "TASK [Install packages] changed:web1[nginx,git] ok:web2[nginx]\n"
                 "TASK [Start service] changed:web1 failed:web2 detail:msg=no such service\n"
                 "RECAP: web1 ok=2 changed=2 unreachable=0 failed=0 | web2 ok=1 changed=0 unreachable=0 failed=1"},
        TextCase{"empty", "", ""},
        TextCase{"play_header_only", "\n  PLAY [all] ***\n\n", "\n  PLAY [all] ***\n\n"},
        // A fatal line is no result status: it stays whole, its non-blank
        // followers squeezed, until the next header.
        TextCase{"fatal_block",
                 "PLAY [db]\nTASK [Migrate]\nfatal: [db1]: FAILED! => {\"rc\": 1}\n  stderr:   boom  here\n\n"
                 "  more   detail\nTASK [Next]\n  ignored   after header\nok: [db1]\n",
                 "PLAY [db]\nfatal: [db1]: FAILED! => {\"rc\": 1}\nstderr: boom here\nmore detail\nTASK [Next] ok:db1"},
        TextCase{"handler_is_a_task",
                 "PLAY [web]\nRUNNING HANDLER [restart nginx] ****\nchanged: [web1]\nchanged: [web2]\n",
                 "PLAY [web]\nTASK [HANDLER restart nginx] changed:web1,web2"},
        // Byte order, not arrival: changed before ok before skipping.
        TextCase{"status_order_fixed",
                 "PLAY [x]\nTASK [t]\nskipping: [c]\nok: [a]\nchanged: [b]\n",
                 "PLAY [x]\nTASK [t] changed:b ok:a skipping:c"},
        // Plain hosts first, then item groups by host byte order.
        TextCase{"items_grouped_after_plain_hosts",
                 "PLAY [x]\nTASK [t]\nok: [zeta] => (item=a)\nok: [plain]\nok: [alpha] => (item=b)\n"
                 "ok: [zeta] => (item=c)\nok: [plain]\n",
                 "PLAY [x]\nTASK [t] ok:plain,plain,alpha[b],zeta[a,c]"},
        TextCase{"same_task_in_two_plays_merges",
                 "PLAY [one]\nTASK [ping]\nok: [a]\nPLAY [two]\nTASK [ping]\nok: [b]\n",
                 "PLAY [one]\nTASK [ping] ok:a,b"},
        TextCase{"task_without_results_writes_nothing",
                 "PLAY [x]\nTASK [Gathering Facts]\nTASK [t]\nok: [a]\n", "PLAY [x]\nTASK [t] ok:a"},
        // failed=1 in a recap row is a counter, not an error line.
        TextCase{"recap_rows_never_errors",
                 "PLAY RECAP ****\nweb1   :   ok=1 failed=1\nnot a row\n",
                 "PLAY RECAP ****\nRECAP: web1 ok=1 failed=1"},
        TextCase{"successful_detail_without_msg_dropped",
                 "PLAY [x]\nTASK [t]\nok: [a] => {\"changed\": false, \"ping\": \"pong\"}\n", "PLAY [x]\nTASK [t] ok:a"},
        TextCase{"successful_detail_with_error_word_kept",
                 "PLAY [x]\nTASK [t]\nok: [a] => {\"stderr\": \"warn\"}\n",
                 "PLAY [x]\nTASK [t] ok:a detail:{\"stderr\": \"warn\"}"},
        TextCase{"unreachable_body_kept_squeezed",
                 "PLAY [x]\nTASK [t]\nunreachable: [a] => {\"changed\":   false, \"unreachable\": true}\n",
                 "PLAY [x]\nTASK [t] unreachable:a detail:{\"changed\": false, \"unreachable\": true}"},
        TextCase{"crlf_lines", "PLAY [x]\r\nTASK [t]\r\nok: [a]\r\n", "PLAY [x]\nTASK [t] ok:a"}),
    test_support::CaseName{});

// Failures the folded form would never show stay as the lines they were.
INSTANTIATE_TEST_SUITE_P(
    KeptFailures, CompactAnsibleTest,
    ::testing::Values(
        // A slice that starts after its task header.
        TextCase{"failure_before_any_task",
                 "failed: [web1] => {\"msg\": \"x\"}\nok: [web2]\nTASK [t]\nok: [a]\n",
                 "failed: [web1] => {\"msg\": \"x\"}\nfailed: [web1] => {\"msg\": \"x\"}\nTASK [?] ok:web2\n"
                 "TASK [t] ok:a"},
        // The rest of such a slice's results go under a task of no name.
        TextCase{"successes_before_any_task", "ok: [web2]\nskipping: [web3]\nchanged: [web4] => (item=a)\n"
                 "TASK [t]\nok: [a]\n",
                 "ok: [web2]\nTASK [?] changed:web4[a] ok:web2 skipping:web3\nTASK [t] ok:a"},
        // The next play after a recap has its own tasks and results.
        TextCase{"play_after_recap",
                 "PLAY [one]\nTASK [a]\nok: [h1]\nPLAY RECAP\nh1 : ok=1 failed=0\n\n"
                 "PLAY [two]\nTASK [b]\nchanged: [h1]\nfatal: [h1]: FAILED! => {\"msg\": \"boom\"}\n"
                 "  more detail\nPLAY RECAP\nh1 : ok=1 failed=1\n",
                 "PLAY [one]\nfatal: [h1]: FAILED! => {\"msg\": \"boom\"}\nmore detail\nTASK [a] ok:h1\n"
                 "TASK [b] changed:h1\nRECAP: h1 ok=1 failed=0 | h1 ok=1 failed=1"},
        TextCase{"error_after_recap",
                 "PLAY RECAP\nweb1 : ok=1\nERROR! the playbook: other.yml could not be found\n",
                 "PLAY RECAP\nERROR! the playbook: other.yml could not be found\nRECAP: web1 ok=1"}),
    test_support::CaseName{});

TEST(AnsibleCompress, RealSecondRunKeepsItsTaskResults) {
  // Two ansible-playbook runs one after the other, as a CI job prints them.
  PluginHarness harness;
  const std::string log = test_support::read_fixture("../fixtures/real/ansible/claims_two_runs.txt");
  const std::string out = harness.compress_text(AnsiblePlugin{}, log);
  // Both runs fold into one set of tasks, but recap rows are not merged by host: web1 and web2
  // each appear twice, in the order of the runs. The fatal line stands whole above the tasks, so
  // the Start service row shows web1 alone. The order web2,web1 under Check release marker shows
  // that plain hosts are not sorted.
  EXPECT_EQ(out,
            "$ ansible-playbook -i inventory.ini site.yml\n"
            "fatal: [web2]: FAILED! => {\"changed\": true, \"cmd\": [\"/bin/false\"], \"delta\": "
            "\"0:00:00.004572\", \"end\": \"2026-12-14 18:13:55.561387\", \"msg\": \"non-zero return code\", "
            "\"rc\": 1, \"start\": \"2026-12-14 18:13:55.556815\", \"stderr\": \"\", \"stderr_lines\": [], "
            "\"stdout\": \"\", \"stdout_lines\": []}\n"
            "TASK [Create release directory] changed:web1,web2\n"
            "TASK [Write config files] changed:web1[app,worker],web2[app,worker]\n"
            "TASK [Skip on web2] ok:web1 skipping:web2\n"
            "TASK [Check release marker] ok:web2,web1\n"
            "TASK [Start service] skipping:web1\n"
            "TASK [Report] ok:web1\n"
            "RECAP: web1 ok=3 changed=2 unreachable=0 failed=0 skipped=0 rescued=0 ignored=0 | "
            "web2 ok=2 changed=2 unreachable=0 failed=0 skipped=1 rescued=0 ignored=0 | "
            "web1 ok=2 changed=0 unreachable=0 failed=0 skipped=1 rescued=0 ignored=0 | "
            "web2 ok=1 changed=0 unreachable=0 failed=1 skipped=0 rescued=0 ignored=0\n");
}

INSTANTIATE_TEST_SUITE_P(
    SyntaxErrors, CompactAnsibleTest,
    ::testing::Values(
        TextCase{"yaml_failure_with_location",
                 "ERROR! Syntax Error while loading YAML.\n  did not find   expected key\n\n"
                 "The error appears to be in '/home/u/site.yml': line 5, column 5, but may\n"
                 "be elsewhere in the file depending on the exact syntax problem.\n",
                 "ERROR! Syntax Error while loading YAML.\n"
                 "ERROR! YAML syntax: did not find expected key @/home/u/site.yml:5:5"},
        TextCase{"no_reason", "$ ansible-playbook x.yml\nERROR! Syntax Error while loading YAML.\n\nThe offending line\n",
                 "$ ansible-playbook x.yml\nERROR! YAML syntax: unknown syntax problem"},
        // Task lines are not read once the syntax failure is seen.
        TextCase{"nothing_else_read", "PLAY [x]\nTASK [t]\nok: [a]\nERROR! Syntax Error\nbad indent\n",
                 "PLAY [x]\nERROR! YAML syntax: bad indent"}),
    test_support::CaseName{});

// ---- The parts -----------------------------------------------------------------

TEST(CompactAnsibleHosts, PlainLabelsThenHostsInByteOrder) {
  // An empty list gives an empty string, not a stray comma or bracket.
  EXPECT_EQ(methods::compact_ansible_hosts({}), "");
  // Plain labels come first and keep their duplicates, giving a,a. Labels with an item are grouped
  // by host, so b[2] and b[3] join as b[2,3]; B[1] precedes them because capital B has the lower
  // byte value.
  EXPECT_EQ(methods::compact_ansible_hosts({"b[2]", "a", "B[1]", "b[3]", "a"}), "a,a,B[1],b[2,3]");
  // A label with text after its bracket is no host with an item.
  EXPECT_EQ(methods::compact_ansible_hosts({"h[i]x"}), "h[i]x");
}

// The status passed first decides how much of a body survives. Without a msg, a failed body stays
// with its blanks squeezed, while an ok or changed body stays only if it holds a word that hints
// at trouble.
TEST(CompactAnsibleDetail, KeepsMessagesAndFailures) {
  EXPECT_EQ(methods::compact_ansible_detail("ok", "   "), std::nullopt);
  // The blanks around the colon do not hide the member, and the run of blanks inside its value
  // shrinks to one.
  EXPECT_EQ(methods::compact_ansible_detail("ok", R"({"msg" :  "all  good"})"), "msg=all good");
  EXPECT_EQ(methods::compact_ansible_detail("failed", R"({"rc":  2})"), R"({"rc": 2})");
  // The body need not be JSON: a bare traceback on a changed result is kept as it is.
  EXPECT_EQ(methods::compact_ansible_detail("changed", "Traceback (most recent call last)"),
            "Traceback (most recent call last)");
  // A telling word counts in capitals too, as "stderr" does in small letters in the compactor
  // cases.
  EXPECT_EQ(methods::compact_ansible_detail("changed", R"({"EXCEPTION": 1})"), R"({"EXCEPTION": 1})");
  // The same shape as the failed rc body above, but a successful status with no telling word drops
  // it.
  EXPECT_EQ(methods::compact_ansible_detail("changed", R"({"rc": 0})"), std::nullopt);
  // An empty message is no msg member.
  EXPECT_EQ(methods::compact_ansible_detail("ok", R"({"msg": ""})"), std::nullopt);
}

TEST(CompactAnsibleLoopItem, ReadsTheItemAtTheStart) {
  // Outer blanks are skipped and the two inside the item become one.
  EXPECT_EQ(methods::compact_ansible_loop_item("  (item=nginx  x)  "), "nginx x");
  // The item must open the text; after another word the bracket is no loop label.
  EXPECT_EQ(methods::compact_ansible_loop_item("x (item=nginx)"), std::nullopt);
  // An empty item counts as none, not as an item with an empty name.
  EXPECT_EQ(methods::compact_ansible_loop_item("(item=)"), std::nullopt);
}

// ---- The whole plugin -----------------------------------------------------------

TEST(AnsiblePluginCompress, StripsEscapesAndNeverExpands) {
  PluginHarness harness;
  const AnsiblePlugin plugin;
  // The colour codes stand right before PLAY and ok:, where a line's kind is read, so the folding
  // works only if they do not count as part of the line.
  const std::string colored = "\x1b[0;33mPLAY [x]\x1b[0m\nTASK [t]\n\x1b[0;32mok: [a]\x1b[0m\nok: [b]\nok: [c]\n";
  EXPECT_EQ(harness.compress_text(plugin, colored), "PLAY [x]\nTASK [t] ok:a,b,c\n");
  // The rewrite would be longer than this short run: the text comes back.
  const std::string short_run = "PLAY [x]\nTASK [t]\nok: [a]";
  // Folding saves little but enough: 22 bytes against 25. There is no final newline because the
  // input has none.
  EXPECT_EQ(harness.compress_text(plugin, short_run), "PLAY [x]\nTASK [t] ok:a");
  const std::string two_lines = "PLAY [x]\nok: [a]\n";
  // With no task header the result would go under TASK [?], and the rewrite would take 23 bytes
  // against 17.
  EXPECT_EQ(harness.compress_text(plugin, two_lines), two_lines);
  const core::plugin::CompressResult result = harness.run(plugin, colored);
  EXPECT_EQ(result.plugin_name, "ansible");
  EXPECT_FALSE(result.metadata.has_value());
}

TEST(AnsiblePluginCompress, KeepsAnErrorLineTheSummaryLost) {
  PluginHarness harness;
  // A successful result's body without msg or a detail word is dropped, so
  // only the error-signal guard can bring its "panic" back.
  const std::string text = "PLAY [x]\nTASK [t]\nok: [a] => {\"stdout\": \"panic averted\"}\nok: [b]\nok: [c]\n";
  // The line comes back whole after the summary. The results for b and c matter here: with them
  // the output is 66 bytes against 73, but with host a alone it would be 62 against 57 and the
  // input would be returned instead.
  EXPECT_EQ(harness.compress_text(AnsiblePlugin{}, text),
            "PLAY [x]\nTASK [t] ok:a,b,c\nok: [a] => {\"stdout\": \"panic averted\"}\n");
}

TEST(AnsiblePluginDecompress, ExpandsOnlyReferences) {
  PluginHarness harness;
  // $P9 has the form of a reference, but the harness has compressed nothing, so there is no entry
  // to put in its place. The "\r\n" must survive as well.
  const std::string text = "PLAY [x]\r\nTASK [t] ok:a\n$P9 stays";
  EXPECT_EQ(test_support::restore_text(text, harness.dictionary()), text);
}

}  // namespace
}  // namespace quellarix::plugins::ansible_plugin
