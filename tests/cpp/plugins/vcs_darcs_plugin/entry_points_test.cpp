// The darcs backend's AI-compact entry points and dispatcher, real darcs
// 2.16 outputs (tests/fixtures/real/darcs), and outputs taken through the
// version-control plugin with the mode on.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../fixture_file.hpp"
#include "../vcs_backend_ai_route.hpp"
#include "../vcs_plugin/vcs_test_support.hpp"
#include "plugins/vcs_darcs_plugin/methods.hpp"
#include "plugins/vcs_darcs_plugin/parser.hpp"

namespace quellarix::plugins::vcs_darcs_plugin::methods {
namespace {

using vcs_plugin::testing::fixture_capabilities;
using vcs_plugin::testing::no_capabilities;

struct EntryCase {
  std::string_view input;
  std::string_view expected;
};

// A darcs push whose output has no compactor of its own.
constexpr std::string_view kPush =
    "darcs push ../other\nReally delete these patches? (yes/no)\nyes\nError: conflict in foo\n!failed\n"
    "darcs push again: failed\nFinished pushing.\n";

TEST(DarcsDispatch, ShortTextsStayAndTheSubcommandChooses) {
  const auto caps = fixture_capabilities();
  const std::string_view short_text = "darcs whatsnew -s\nM ./src/a.c -3 +5\nA ./b.c 1234\n";
  ASSERT_EQ(short_text.size(), 49u);
  EXPECT_EQ(compact_darcs_dispatch(short_text, caps), short_text);
  EXPECT_EQ(compact_darcs_dispatch("", caps), "");

  const std::string_view status = "darcs whatsnew -s\nM ./src/a.c -3 +5\nA ./src/b.c\nR ./c.c\n";
  EXPECT_EQ(compact_darcs_dispatch(status, caps), "darcs whatsnew -s\nM:./src/a.c -3 +5\nA:./src/b.c\nR:./c.c");
  // Without a capability listing darcs the generic pass reads it.
  EXPECT_EQ(compact_darcs_dispatch(status, no_capabilities()), "darcs whatsnew -s\nM ./src/a.c -3 +5\nA ./src/b.c\nR ./c.c");

  const EntryCase by_subcommand[] = {
      {"darcs amend -m new\nOld message: fix typo\nNew message: fix typo in parser\n",
       "darcs amend -m new\nAMEND:fix typo->fix typo in parser"},
      {"darcs rebase pull ../x\nRebasing from: main\nRebasing to: feature\n", "darcs rebase pull ../x\nREBASE:main->feature"},
      {"darcs obliterate -p x\nRemoved: 3 patches\nNote, see: x\nFinished obliterating.\n",
       "darcs obliterate -p x\nD:Removed: 3 patches\nNote, see: x\nFinished obliterating."},
      {"darcs record -a -m fix\nRecording changes in 'src'\nFinished recording patch 'fix'\n",
       "darcs record -a -m fix\nFinished recording patch 'fix'"},
      {kPush, "darcs push ../other\n!Error: conflict in foo\n!failed\n!darcs push again: failed\nFinished pushing."},
  };
  for (const EntryCase& c : by_subcommand) EXPECT_EQ(compact_darcs_dispatch(c.input, caps), c.expected) << c.input;
}

TEST(DarcsDispatch, StructuredLogKeepsOnlyAShorterResult) {
  const auto caps = fixture_capabilities();
  const std::string_view log =
      "darcs log\npatch 1f2e3d4c5b6a\nAuthor: Jane Roe\nDate: Mon Jan 1 10:00:00 UTC 2024\n  * fix parser\n";
  EXPECT_EQ(compact_darcs_dispatch(log, caps), "darcs log\nCR:Mon Jan 1 10:00:00 UTC 2024 OW:@Jane Roe @1f2e3d4c5b6a CM:fix parser");
  // Every darcs log or changes line counts as a command line.
  EXPECT_EQ(compact_darcs_dispatch("darcs log\ndarcs changes\n" + std::string(log.substr(10)), caps),
            "darcs log\ndarcs changes\nCR:Mon Jan 1 10:00:00 UTC 2024 OW:@Jane Roe @1f2e3d4c5b6a CM:fix parser");
  // Nothing gathered (the classic form, a program named by its path): the
  // text itself, never the command lines alone or the empty text.
  const std::string_view classic = "darcs changes\nMon Jan  1 10:00:00 UTC 2024  Jane Roe\n  * fix parser\n";
  EXPECT_EQ(compact_darcs_dispatch(classic, caps), classic);
  const std::string_view by_path = "/usr/bin/darcs changes\nMon Jan  1 10:00:00 UTC 2024  Jane Roe\n  * fix parser\n";
  EXPECT_EQ(compact_darcs_log_for_ai(by_path, caps), by_path);
  // A rendering that is not strictly shorter loses to the text.
  const std::string_view no_gain = "darcs log\npatch a\nM ./a\nM ./b\nM ./c\nM ./d\nM ./e\nM ./f\nM ./g\n";
  EXPECT_EQ(compact_darcs_dispatch(no_gain, caps), no_gain);
}

TEST(DarcsEntries, AnchorOnTopAndNeverEmpty) {
  const auto caps = fixture_capabilities();
  EXPECT_EQ(compact_darcs_status_for_ai("darcs status\nM src/a.c\n?? notes.txt\n"), "darcs status\nM src/a.c\n? notes.txt");
  // The diff: an Index header as a file pair, hunk lines as their path, the
  // echoed command put back on top.
  EXPECT_EQ(compact_darcs_diff_for_ai("Darcs Diff -u\nIndex: src/a.c\n=====\nhunk ./src/a.c 3\n context\n-old\n+new\n"),
            "Darcs Diff -u\n--- src/a.c\n+++ src/a.c\n./src/a.c\n context\n-old\n+new");
  // The log entry puts the first line in front; the other entry does not.
  const std::string_view helped = "  darcs show repo\nNo changes!\nyes\nRecording patch 'x' and more\nkept\n";
  EXPECT_EQ(compact_darcs_other_for_ai(helped, caps), "darcs show repo\nkept");
  const std::string_view headless = "Recording patch 'a long enough line here'\nkept\nNo changes!\n";
  EXPECT_EQ(compact_darcs_log_family_for_ai(headless, caps), "Recording patch 'a long enough line here'\nkept");
  EXPECT_EQ(compact_darcs_other_for_ai(headless, caps), "kept");
  // All noise: the text comes back rather than nothing.
  const std::string_view all_noise = "No changes!\nyes\nReally delete these patches? (yes/no)\n";
  EXPECT_EQ(compact_darcs_other_for_ai(all_noise, caps), all_noise);
  EXPECT_EQ(compact_darcs_log_for_ai(all_noise, caps), all_noise);
}

// ---- Real outputs of darcs 2.16 --------------------------------------------------

std::string real_fixture(std::string_view name) {
  return test_support::read_fixture("../fixtures/real/darcs/" + std::string(name) + ".txt");
}

TEST(DarcsRealOutputs, ReadAsTheirCommandsWrote) {
  const auto caps = fixture_capabilities();
  const std::string log = compact_darcs_log_family_for_ai(real_fixture("log_summary"), caps);
  EXPECT_TRUE(log.starts_with("darcs log -s --last 2\nCR:"));
  EXPECT_NE(log.find(" OW:@Carol Chen <carol@example.org> @"), std::string::npos) << log;
  EXPECT_NE(log.find(" CM:Document the usage Adds docs/usage.txt and rewords the README.\n"
                     "  M ./README.md -1 +1\n  A ./docs/usage.txt"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\n  R ./docs/usage.txt\n  A ./src/limits.c\n  M ./src/parser.c -1 +2\n"), std::string::npos) << log;
  EXPECT_LT(log.size(), real_fixture("log_summary").size());

  EXPECT_EQ(compact_darcs_other_for_ai(real_fixture("whatsnew_summary"), caps),
            "darcs whatsnew -s\nR:./docs/usage.txt\nA:./src/limits.c\nM:./src/parser.c -1 +2");
  EXPECT_EQ(process_parser(parser::DarcsWhatsnewParser{}, real_fixture("whatsnew")),
            "./docs/usage.txt\n-Usage\n-=====\n-\n-parse FILE\nrmfile ./docs/usage.txt\naddfile ./src/limits.c\n"
            "./src/limits.c\n+int limit = 4;\n./src/parser.c\n-  return s[0];\n+  if (!*s) return 0;\n"
            "+  return s[0] - 48;");
  EXPECT_EQ(compact_darcs_status_for_ai(real_fixture("status")),
            "darcs status\nR ./docs/usage.txt\nA ./src/limits.c\nM ./src/parser.c -1 +2\na ./notes.tmp");

  const std::string diff = compact_darcs_diff_for_ai(real_fixture("diff"));
  EXPECT_TRUE(diff.starts_with("darcs diff\ndiff -rN -u old-repo/docs/usage.txt new-repo/docs/usage.txt\n"
                               "--- old-repo/docs/usage.txt\t"))
      << diff;
  // The removed "=====" row is hunk content.
  EXPECT_NE(diff.find("\n@@ -1,4 +0,0 @@\n-Usage\n-=====\n-\n-parse FILE\n"), std::string::npos) << diff;
  EXPECT_TRUE(diff.ends_with("\n@@ -2,5 +2,6 @@\n int parse(const char *s) {\n   if (!s) return -1;\n-  return s[0];\n"
                             "+  if (!*s) return 0;\n+  return s[0] - 48;\n }"))
      << diff;

  // The option and setting names of darcs's advice ("--mark-conflicts",
  // "mark-conflicts") report no conflict: those lines stay unmarked.
  EXPECT_EQ(compact_darcs_other_for_ai(real_fixture("push"), caps),
            "darcs push -a ../repo\n!We have conflicts in the following files:\n./src/parser.c\n"
            "!Refusing to apply patches leading to conflicts.\n!If you would rather apply the patch and mark the conflicts,\n"
            "use the --mark-conflicts or --allow-conflicts options to apply\nThese can set as defaults by adding\n"
            "apply mark-conflicts\nto _darcs/prefs/defaults in the target repo.\nreading patch bundle from stdin...\n"
            "!Apply failed!\nPushing to \"/tmp/darcs-fixture-work/repo\"...");
  EXPECT_EQ(compact_darcs_other_for_ai(real_fixture("record_outside_repo"), caps),
            "darcs record -a -m x\nUnable to 'darcs record' here:\nYou need to be in a repository directory to run this command.");
  EXPECT_EQ(process_parser(parser::DarcsRecordParser{}, real_fixture("record")),
            "Finished recording patch 'Return digits, add limits'");
  // darcs' progress note is noise to the rebase compactor.
  EXPECT_EQ(compact_darcs_dispatch(real_fixture("rebase_suspend") + "Rebasing from: a\n", caps),
            "darcs rebase suspend -a --patch 'Raise the limit'\nRebasing from: a");
  const std::string amend = compact_darcs_dispatch(real_fixture("amend"), caps);
  EXPECT_TRUE(amend.starts_with("darcs amend -a -m 'Return digits and add a limit' --patch 'Return digits'\npatch "));
  EXPECT_TRUE(amend.ends_with("\nShall I amend this patch? [yNjk...], or ? for more options: Finished amending patch."));
}

// ---- Through the version-control plugin, mode on ------------------------------

// A deployment whose intents send darcs push (and every other darcs
// command it names no route for) to the other route; under the tests'
// route files the backend's detectors and the plugin's diff shapes choose.
const vcs_plugin::testing::Capabilities& push_is_other() {
  static const vcs_plugin::testing::Capabilities caps = {
      vcs_plugin::testing::vcs_capability({{"darcs", {{"push", "other"}}}})};
  return caps;
}

TEST(DarcsThroughThePlugin, EachRouteRunsItsOperation) {
  const std::string rule(67, '=');
  const test_support::AiRouteCase cases[] = {
      {"darcs whatsnew -s\nM ./src/a.c -3 +5\n?? ./src/b.c\n", "darcs whatsnew -s\nM ./src/a.c -3 +5\n? ./src/b.c\n",
       "ai-compact"},
      {"darcs status\nM ./src/a.c -3 +5\n?? notes.txt\n", "darcs status\nM ./src/a.c -3 +5\n? notes.txt\n", "ai-compact"},
      {"darcs log\npatch 1f2e3d4c5b6a\nAuthor: Jane Roe\nDate: Mon Jan 1 10:00:00 UTC 2024\n  * fix parser\n",
       "darcs log\nCR:Mon Jan 1 10:00:00 UTC 2024 OW:@Jane Roe @1f2e3d4c5b6a CM:fix parser\n", "ai-compact-log"},
      {"darcs record -a -m fix\nShall I record this change? (yes/no)\nFinished recording patch 'fix'\n",
       "darcs record -a -m fix\nShall I record this change? (yes/no)\nFinished recording patch 'fix'\n", "ai-compact-log"},
      {"darcs diff\nIndex: src/a.c\n" + rule + "\n@@ -1,2 +1,2 @@\n ===\n-a\n+b\n",
       "darcs diff\n--- src/a.c\n+++ src/a.c\n@@ -1,2 +1,2 @@\n ===\n-a\n+b\n", "ai-compact-diff"},
      {std::string(kPush), "darcs push ../other\n!Error: conflict in foo\n!failed\n!darcs push again: failed\nFinished pushing.\n",
       "ai-compact-other"},
  };
  for (const test_support::AiRouteCase& c : cases) {
    test_support::expect_ai_compact_route(c, c.input.starts_with("darcs push") ? push_is_other() : fixture_capabilities());
  }
}

}  // namespace
}  // namespace quellarix::plugins::vcs_darcs_plugin::methods
