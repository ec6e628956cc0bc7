/*
 * Checks the Mercurial compactors from the single function up to the whole version-control plugin.
 * The first tests call them directly: a parser's records under the opening line, the detectors
 * that pick a parser for log-like output, and the summaries for graft, histedit and shelve. The
 * next group enters through the plugin's routes, where the subcommand and the chosen route select
 * the compactor, and then through the plugin itself, which adds a finishing chain. The last tests
 * feed named hg outputs through the same paths. A recurring rule is that the opening command line
 * stays on top and that text which gives nothing to summarise comes back unchanged.
 */
#include "plugins/vcs_hg_plugin/compactors.hpp"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../plugin_harness.hpp"
#include "../vcs_plugin/vcs_test_support.hpp"
#include "hg_test_support.hpp"
#include "plugins/vcs_hg_plugin/parsers.hpp"
#include "plugins/vcs_plugin/ai_compact.hpp"
#include "plugins/vcs_plugin/plugin.hpp"

namespace quellarix::plugins::vcs_hg_plugin::methods {
namespace {

namespace vcs = vcs_plugin;
using vcs::testing::fixture_capabilities;
using vcs::testing::no_capabilities;

// It carries no command line, so a test can put one before it, after it, or leave it out; that
// choice alone changes which parser claims the text.
constexpr std::string_view kBlock =
    "changeset:   4:9f2c1a7b3e5d\nbranch:      stable\nuser:        Alice Example <alice>\n"
    "date:        Tue Jan 02 10:00:00 2024 +0000\nsummary:     Fix the parser\n";
// The record has no final line feed, because the compactors join lines and do not end the last
// one.
constexpr std::string_view kBlockLine = "CH:4:9f2c1a7b3e5d BR:stable OW:@alice DT:2024-01-02 10:00:00 CM:Fix the parser";

TEST(HgProcessParser, PutsTheOpeningLineOnTop) {
  const parser::HgLogParser log;
  const parser::HgStatusParser status;
  struct Case {
    const char* name;
    // A reference, so the two parsers declared above must outlive the table.
    const vcs::kit::VcsParser& parser;
    std::string text;
    std::string expected;
  };
  // The opening line is the first one that is not blank, and it is put above the records with its
  // indentation kept. If it equals the first record it is not repeated, as with "M src/a.rs". In
  // the last case the raw "changeset:" line and its "CH:" record differ as text, so both appear.
  // With no record at all the input is returned whole, trailing blank lines included.
  const Case cases[] = {
      {"empty", log, "", ""},
      {"nothing_recognised_is_a_copy", status, "hg st\n\n", "hg st\n\n"},
      {"indented_anchor_stays_indented", log, "\n  hg log -l 2\n" + std::string(kBlock),
       "  hg log -l 2\n" + std::string(kBlockLine)},
      {"anchor_is_the_first_record", status, "M src/a.rs\nA src/b.rs\n", "M src/a.rs\nA src/b.rs"},
      {"anchor_not_a_record", status, "hg status --all\nM src/a.rs\n", "hg status --all\nM src/a.rs"},
      {"block_without_command", log, std::string(kBlock), "changeset:   4:9f2c1a7b3e5d\n" + std::string(kBlockLine)},
  };
  for (const Case& c : cases) EXPECT_EQ(process_parser(c.parser, c.text), c.expected) << c.name;
}

// Detectors are tried in a fixed order and the first match wins, so a narrower cue can claim text
// that opens with "hg log". Moving one changes the results below.
TEST(HgLogFamily, TheFirstDetectorThatHoldsPicksTheParser) {
  const auto& caps = fixture_capabilities();
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // Under the same "hg log" line, "(draft)" is rewritten as a phase and "tag 'v1' added" as a tag,
  // since those cues are tried before the plain log. For verify, the progress line goes and the
  // failure lines move above the result: the integrity error comes after "verified 3 changesets"
  // in the input and before it in the output.
  const Case cases[] = {
      {"log_on_top", "hg log\n" + std::string(kBlock), "hg log\n" + std::string(kBlockLine)},
      // Incoming output without its command line reads as outgoing too, and
      // outgoing comes first: the outgoing parser keeps a stray incoming echo.
      {"incoming_without_command_goes_to_outgoing",
       "comparing with ../a\nsearching for changes\nchangeset:   7:2577\nhg incoming ../a\n",
       "comparing with ../a\nCH:7:2577\nhg incoming ../a"},
      // Opening with "changeset:" claims heads before log: a later "hg log" line stays.
      {"bare_changeset_goes_to_heads", std::string(kBlock) + "hg log\n",
       "changeset:   4:9f2c1a7b3e5d\n" + std::string(kBlockLine) + "\nhg log"},
      {"phase_phrase_in_a_log", "hg log\n1a2b3c (draft)\n", "hg log\n1a2b3c draft"},
      {"tag_phrase", "hg log\ntag 'v1' added\n", "hg log\ntag: v1 added"},
      {"other_command", "hg verify\nchecking files\nverified 3 changesets\n", "hg verify\nverified 3 changesets"},
      // The result line says all the progress would; a failure line it
      // does not.
      {"verify_with_failures",
       "hg verify\nchecking files\nwarning: copy source of 'b.c' not in parents of 60b3a8f0\n"
       "verified 3 changesets\n 1 integrity errors encountered!\n",
       "hg verify\nwarning: copy source of 'b.c' not in parents of 60b3a8f0\n1 integrity errors encountered!\n"
       "verified 3 changesets"},
      {"heads_command", "hg heads\n" + std::string(kBlock), "hg heads\n" + std::string(kBlockLine)},
      {"empty", "", ""},
  };
  // The case name is streamed because the texts are long and alike; it is what tells a failing row
  // apart.
  for (const Case& c : cases) EXPECT_EQ(compact_hg_log_family_for_ai(c.text, caps), c.expected) << c.name;
  // Without route files the command words are unknown: the text cues decide.
  EXPECT_EQ(compact_hg_log_family_for_ai("hg verify\nverified 3 changesets\n", no_capabilities()),
            "hg verify\nverified 3 changesets");
}

TEST(HgOtherForAi, ChoosesByTheSubcommand) {
  const auto& caps = fixture_capabilities();
  // The subcommand on the command line picks the parser, not the look of the lines below it:
  // "copying a.txt to b.txt" is shortened under "hg copy" and left alone without a command. Text
  // that is not taken comes back byte for byte, which is why the status case keeps its final line
  // feed.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"hg status\nM a.rs\n", "hg status\nM a.rs\n"},  // not an other-command
      {"hg copy\ncopying a.txt to b.txt\n", "hg copy\ncopy a.txt -> b.txt"},
      {"hg paths\ndefault = /srv/repo\n", "hg paths\ndefault=/srv/repo"},
      {"hg transplant 5\ntransplanting 5:1a2b3c\n", "hg transplant 5\ntransplant 5"},
      {"copying a.txt to b.txt\n", "copying a.txt to b.txt\n"},  // no command line
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(compact_hg_other_for_ai(text, caps), expected) << text;
}

TEST(HgGraft, SummarisesGraftedChangesets) {
  // The first line is the header whatever it says. After it, lines opening with lower-case
  // "grafting" are counted and lose that word; indentation does not matter, but "Grafting 6:1b y"
  // is neither counted nor kept. Merge progress and the "(use ...)" hint go. The count is one of
  // entries, so a graft that stops on a conflict still counts as 1, and failure lines do not raise
  // it.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"hg graft -r 5 -r 6\ngrafting 5:0a1b2c3d4e5f fix parser\nmerging src/lib.rs\ngrafting 6:1b2c3d4e5f6a tidy\n",
       "hg graft -r 5 -r 6\n[GRAFT] 2 changesets grafted\n5:0a1b2c3d4e5f fix parser\n6:1b2c3d4e5f6a tidy"},
      {"grafting 5:0a fix\n", "grafting 5:0a fix\n"},  // the header is never counted
      {"  hg graft\n   grafting 5:0a x\nGrafting 6:1b y\n", "hg graft\n[GRAFT] 1 changesets grafted\n5:0a x"},
      // A graft that stops on a conflict says so after its entries.
      {"hg graft -r 5\ngrafting 5:0a fix\nmerging a.c\nwarning: conflicts while merging a.c! (edit)\n"
       "abort: unresolved conflicts, can't continue\n(use 'hg resolve' and 'hg graft --continue')\n",
       "hg graft -r 5\n[GRAFT] 1 changesets grafted\n5:0a fix\nwarning: conflicts while merging a.c! (edit)\n"
       "abort: unresolved conflicts, can't continue"},
      // Failure lines stand where they stood among the entries; a line of
      // unresolved files alone names no failure.
      {"hg graft -r 5 -r 6\ngrafting 5:0a fix\nwarning: cannot copy b.c, skipped\ngrafting 6:1b tidy\n"
       "0 files updated, 0 files merged, 0 files removed, 1 files unresolved\n",
       "hg graft -r 5 -r 6\n[GRAFT] 2 changesets grafted\n5:0a fix\nwarning: cannot copy b.c, skipped\n6:1b tidy"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(compress_graft(text), expected) << text;
  // Dropping "merging src/lib.rs" saves 19 bytes and the two "grafting " prefixes 18, with one
  // more for the final line feed; the "[GRAFT]" line costs 29. That takes 102 bytes down to 93.
  constexpr std::string_view kExample =
      "hg graft -r 5 -r 6\ngrafting 5:0a1b2c3d4e5f fix parser\nmerging src/lib.rs\ngrafting 6:1b2c3d4e5f6a tidy\n";
  ASSERT_EQ(kExample.size(), 102u);
  // The enhanced form compares lengths before it takes the summary. Here 93 beats 102; in the
  // short input below, 13 bytes would grow to 32, so the text stays.
  EXPECT_EQ(compact_hg_graft_enhanced(kExample), compress_graft(kExample));
  EXPECT_EQ(compress_graft(kExample).size(), 93u);
  // A summary longer than the text is not taken.
  EXPECT_EQ(compact_hg_graft_enhanced("h\ngrafting x\n"), "h\ngrafting x\n");
}

TEST(HgHistedit, DropsTheHelpBlock) {
  // Comment and blank lines go in each case that has something else to show. The summary needs
  // both the "# Edit history" line and at least one counted action: "pick" and its short form "p"
  // give 2 in the first case, while "x echo hi" gives none and so no summary. Kept lines keep
  // their indentation.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"hg histedit -r 4\npick 42d804154074 4 readme\n  p 522e0cc0fb34 5 greet\n\n"
       "# Edit history between 42d804154074 and 522e0cc0fb34\n#\n#  p, pick = use commit\n",
       "hg histedit -r 4\n[HISTEDIT] 2 changesets (interactive mode, help suppressed)\npick 42d804154074 4 readme\n"
       "  p 522e0cc0fb34 5 greet"},
      {"hg histedit\npick 1 a\n\n# comment\n", "hg histedit\npick 1 a"},  // no help block: no summary
      {"hg histedit\nx echo hi\n# Edit history between a and b\n", "hg histedit\nx echo hi"},
      {"", ""},
      // Nothing but comments and blanks: the text stays rather than vanish.
      {"\n# Edit history between a and b\n#\n", "\n# Edit history between a and b\n#\n"},
      {" \n\t\n", " \n\t\n"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(compress_histedit(text), expected) << text;
}

TEST(HgShelve, SummarisesLongListsAndParsesTheRest) {
  std::string five = "hg shelve --list\n";
  // Entries of equal length, 36 bytes with the line feed, keep the size sums below easy to follow.
  for (int i = 1; i <= 5; ++i) five += "wip-" + std::to_string(i) + "  (1h ago)  2 files, 3 changes\n";
  const std::string six = five + "old  (2h ago)  1 file, 1 change\n";
  // Five entries are the most that are shown, so a list of five has nothing to omit and is
  // returned unchanged; the sixth brings the summary.
  EXPECT_EQ(compress_shelve_list(five), five);
  EXPECT_EQ(compress_shelve_list(six),
            "hg shelve --list\n[SHELVE] 6 shelves (first 5 shown, 1 omitted)\n"
            "wip-1  (1h ago)  2 files, 3 changes\nwip-2  (1h ago)  2 files, 3 changes\n"
            "wip-3  (1h ago)  2 files, 3 changes\nwip-4  (1h ago)  2 files, 3 changes\n"
            "wip-5  (1h ago)  2 files, 3 changes");
  // One short entry saves less than the summary line costs: the list stays.
  EXPECT_EQ(compact_hg_shelve_enhanced(six), six);
  // Omitting "old" alone saves 32 bytes while the "[SHELVE]" line costs 46. These two longer
  // entries raise the saving to 162, so the summary is now the shorter text and the enhanced form
  // takes it.
  const std::string eight = six + "older  (3h ago)  4 files, 9 changes to the parser and its tests\n" +
                            "oldest  (4h ago)  7 files, 12 changes to the readme and the guide\n";
  EXPECT_EQ(compact_hg_shelve_enhanced(eight), compress_shelve_list(eight));
  EXPECT_TRUE(compress_shelve_list(eight).starts_with("hg shelve --list\n[SHELVE] 8 shelves (first 5 shown, 3 omitted)\n"));
  std::string upper = eight;
  // The first 16 characters are exactly "hg shelve --list". The command is recognised in upper
  // case too and is put back as it was typed.
  upper.replace(0, 16, "HG SHELVE --LIST");
  EXPECT_TRUE(compact_hg_shelve_enhanced(upper).starts_with("HG SHELVE --LIST\n[SHELVE] 8 shelves"));
  // Without a list option the text goes to the shelve parser, which shortens the confirmation and
  // keeps the file names.
  EXPECT_EQ(compact_hg_shelve_enhanced("hg shelve --name wip\nshelved as wip\nsrc/a.rs\n"),
            "hg shelve --name wip\nshelved: wip\nsrc/a.rs");
  // Cutting at 16 leaves the line feed at the front of the rest, so only the option changes. The
  // short "-l" selects the list summary just as "--list" does.
  EXPECT_TRUE(compact_hg_shelve_enhanced("hg shelve -l" + eight.substr(16)).starts_with("hg shelve -l\n[SHELVE]"));
  // A failure line stays in its place among the entries shown, and after
  // them when it comes later.
  EXPECT_EQ(compress_shelve_list("hg shelve --list\nwarning: cannot read shelve 'lost'\n" + six.substr(17) +
                                 "abort: shelved state is corrupt\n"),
            "hg shelve --list\n[SHELVE] 6 shelves (first 5 shown, 1 omitted)\n"
            "warning: cannot read shelve 'lost'\nwip-1  (1h ago)  2 files, 3 changes\n"
            "wip-2  (1h ago)  2 files, 3 changes\nwip-3  (1h ago)  2 files, 3 changes\n"
            "wip-4  (1h ago)  2 files, 3 changes\nwip-5  (1h ago)  2 files, 3 changes\n"
            "abort: shelved state is corrupt");
  // Line one decides even when blank: the parser runs.
  EXPECT_EQ(compact_hg_shelve_enhanced("\nhg shelve --list\nshelved as x\n"), "hg shelve --list\nshelved: x");
}

// ---- Through the version-control plugin ------------------------------------------------

// The hg entry point's text for an output on `route`, before the finishing chain.
std::string routed(std::string_view text, vcs::RouteChoice route) {
  // The tool is fixed to Hg, which leaves the text and the route as the two things a test varies.
  const vcs::VcsRouteContext routes(fixture_capabilities());
  return vcs::ai_compact::route_to_backend(vcs::backends(), vcs::BackendCall(text, routes), route,
                                           vcs::VcsTool(vcs::VcsTool::Hg))
      .text;
}

// The entry point carries the finishing chain with it. On the Log route both a plain log and a
// pull, which has its own compactor, get the sizes-first chain; on the Status route the route's
// own chain is used.
TEST(HgRoutes, TheLogRouteShortensSizesFirst) {
  const vcs::VcsRouteContext routes(fixture_capabilities());
  for (std::string_view text : {"hg log\nchangeset: 1:ab\n", "hg pull\npulling from /srv\n"}) {
    const auto entry = vcs::ai_compact::choose_entry_point(vcs::backends(), vcs::BackendCall(text, routes),
                                                           vcs::RouteChoice::Log, vcs::VcsTool(vcs::VcsTool::Hg));
    EXPECT_EQ(entry.chain, vcs::FinishingChain::SizesFirst) << text;
  }
  const auto status = vcs::ai_compact::choose_entry_point(vcs::backends(), vcs::BackendCall("hg status\n", routes),
                                                          vcs::RouteChoice::Status, vcs::VcsTool(vcs::VcsTool::Hg));
  EXPECT_EQ(status.chain, vcs::FinishingChain::Route);
}

TEST(HgRoutes, SubcommandRowsAndRouteCompactors) {
  using vcs::RouteChoice;
  // The text supplies the subcommand and the route is passed in separately, so a row can pair a
  // command with a route it would not normally take.
  struct Case {
    const char* name;
    std::string_view text;
    RouteChoice route;
    std::string_view expected;
  };
  // A subcommand with its own compactor is served by it on the route in question; the rest fall to
  // the route's default. Clone on the Status route is an example, giving "dest:" and "branch:"
  // instead of status rows. "hg status" appears twice: the Status route drops the final line feed,
  // while the Other route has no compactor for it and returns it unchanged. In the backout case
  // the summary stands on a line of its own rather than joining the "CH:" record, and "(inactive)"
  // on a branch shrinks to "~".
  const Case cases[] = {
      {"status_default", "hg status\nM src/a.rs\n", RouteChoice::Status, "hg status\nM src/a.rs"},
      {"status_clone_row", "hg clone /srv/repo repo\ndestination directory: repo\nupdating to branch default\n",
       RouteChoice::Status, "hg clone /srv/repo repo\ndest: repo\nbranch: default"},
      {"diff", "hg diff\ndiff -r 1a2b3c -r 4d5e6f src/main.rs\n", RouteChoice::Diff,
       "hg diff\nDIFF://src/main.rs (1a2b3c 4d5e6f)"},
      {"log_default_family", "hg log\n" "changeset: 1:ab\n", RouteChoice::Log, "hg log\nCH:1:ab"},
      {"log_backout_row", "hg backout -r 7\nbacking out changeset 7:1a2b3c\nchangeset:   8:4d5e6f\n"
       "summary:     Backed out changeset 1a2b3c\n", RouteChoice::Log,
       "hg backout -r 7\nbackout target: 7:1a2b3c\nCH:8:4d5e6f\nCM:Backed out changeset 1a2b3c"},
      {"log_branches_row", "hg branches\nstable     8:4d5e6f (inactive)\n", RouteChoice::Log, "hg branches\nstable 8:4d5e6f~"},
      {"log_pull_row", "hg pull /srv/repo\npulling from /srv/repo\nsearching for changes\nno changes found\n",
       RouteChoice::Log, "hg pull /srv/repo\npull: /srv/repo\nno changes"},
      {"log_graft_row",
       "hg graft -r 5 -r 6\ngrafting 5:0a1b2c3d4e5f fix parser\nmerging src/lib.rs\ngrafting 6:1b2c3d4e5f6a tidy\n",
       RouteChoice::Log, "hg graft -r 5 -r 6\n[GRAFT] 2 changesets grafted\n5:0a1b2c3d4e5f fix parser\n6:1b2c3d4e5f6a tidy"},
      {"other_row", "hg verify\nchecking files\nverified 3 changesets\n", RouteChoice::Other, "hg verify\nverified 3 changesets"},
      {"other_default", "hg status\nM a.rs\n", RouteChoice::Other, "hg status\nM a.rs\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(routed(c.text, c.route), c.expected) << c.name;
}

TEST(HgRoutes, ThePluginRunsTheBackendInTheAiCompactMode) {
  const vcs::VcsPlugin plugin(vcs::VcsSettings{});
  struct Case {
    const char* name;
    std::string_view text;
    // Profile 2 selects the log route and 4 the other route, as the expected modes of the last two
    // cases show.
    uint8_t profile;  // 0: the detectors choose the route
    // After the route's finishing chain: the input's final line feed back,
    // acknowledgement words shortened ("changesets" -> "csets").
    std::string_view expected;
    // The value the plugin reports under "mode" in its metadata: "ai-compact" for the status
    // route, with the route name appended for the diff, log and other routes.
    std::string_view mode;
  };
  // The word "changesets" shows where the finishing chain acts: verify on the other route ends
  // with "csets", while the "[GRAFT]" line on the log route keeps the full word. Clone with
  // profile 0 is detected as log output, and its file counts lose the word "files".
  const Case cases[] = {
      {"clone_on_the_log_route",
       "hg clone /srv/repo repo\ndestination directory: repo\nrequesting all changes\nadding changesets\n"
       "updating to branch default\n3 files updated, 0 files merged, 0 files removed, 0 files unresolved\n",
       0, "hg clone /srv/repo repo\ndest: repo\nbranch: default\n3 updated, 0 merged, 0 removed, 0 unresolved\n",
       "ai-compact-log"},
      {"status", "hg status\nM src/a.rs\n?   notes.txt\n", 0, "hg status\nM src/a.rs\n? notes.txt\n", "ai-compact"},
      {"diff", "hg diff\ndiff -r 1a2b3c src/a.rs\n--- a/src/a.rs\tSat Jan 06\n+++ b/src/a.rs\tSat Jan 06\n-x\n+y\n", 0,
       "hg diff\nDIFF://src/a.rs (1a2b3c)\n--- a/src/a.rs\n+++ b/src/a.rs\n-x\n+y\n", "ai-compact-diff"},
      {"log", "hg log -l 1\nchangeset:   1:ab\nuser:        Bob <bob@x.org>\nsummary:     s\n", 0,
       "hg log -l 1\nCH:1:ab OW:@bob CM:s\n", "ai-compact-log"},
      {"graft_with_the_log_profile",
       "hg graft -r 5 -r 6\ngrafting 5:0a1b2c3d4e5f fix parser\nmerging src/lib.rs\ngrafting 6:1b2c3d4e5f6a tidy\n", 2,
       "hg graft -r 5 -r 6\n[GRAFT] 2 changesets grafted\n5:0a1b2c3d4e5f fix parser\n6:1b2c3d4e5f6a tidy\n",
       "ai-compact-log"},
      {"verify_with_the_other_profile", "hg verify\nchecking changesets\nverified 3 changesets\n", 4,
       "hg verify\nverified 3 csets\n", "ai-compact-other"},
  };
  for (const Case& c : cases) {
    // A fresh harness for each case, so the switches and metadata of one case cannot reach the
    // next.
    test_support::PluginHarness h;
    // The switch holds a pointer, so the capabilities must outlive the run. The switches have to
    // be set before it as well.
    h.switches().route_capabilities = &fixture_capabilities();
    h.switches().vcs_ai_compact = true;
    h.switches().vcs_ai_profile = c.profile;
    const auto result = h.run(plugin, c.text);
    // An assertion that ends the test, because the next lines read the first token.
    ASSERT_EQ(result.tokens.size(), 1u) << c.name;
    EXPECT_EQ(result.tokens[0].str(), c.expected) << c.name;
    EXPECT_EQ(result.metadata->at("mode"), c.mode) << c.name;
    // The mode off passes the same output through.
    h.switches().vcs_ai_compact = false;
    // The same harness and profile run again with one switch changed, so the difference in the
    // text comes from that switch.
    EXPECT_NE(h.run(plugin, c.text).tokens[0].str(), c.expected) << c.name;
  }
}

// ---- Real hg outputs ---------------------------------------------------------------------

TEST(HgRealOutputs, LogFamilyAndResults) {
  const auto& caps = fixture_capabilities();
  // Fields stand in the order hg prints them, so the bookmark and tag come before the author and a
  // branch takes that place in the second record.
  EXPECT_EQ(compact_hg_log_family_for_ai(hg_test::real_hg_output("heads"), caps),
            "hg heads\n"
            "CH:5:522e0cc0fb34 bookmark:feature-x tag:tip OW:@alice DT:2024-01-06 08:45:00 CM:Greet the world\n"
            "CH:3:f4a58ea5b15c BR:stable OW:@alice DT:2024-01-04 09:20:00 CM:Added tag v1.0 for changeset 74b8d0f88bc9");
  // Entries of a one-line style are not changeset blocks, so they get no "CH:" record and the
  // author is not shortened to a handle.
  EXPECT_EQ(compact_hg_log_family_for_ai(hg_test::real_hg_output("log_style_oneline"), caps),
            "hg log --style ../oneline.style\n"
            "5:522e0cc0fb34 tip Greet the world (Alice Example <alice@example.org>, 2024-01-06)\n"
            "4:42d804154074 Point the readme at the guide (Carol <carol@example.org>, 2024-01-05)\n"
            "3:f4a58ea5b15c Added tag v1.0 for changeset 74b8d0f88bc9 (Alice Example <alice@example.org>, 2024-01-04)\n"
            "2:74b8d0f88bc9 v1.0 Stable greeting (Alice Example <alice@example.org>, 2024-01-04)\n"
            "1:d781464e63cd Add sub and use wrapping add (Bob Builder <bob@example.org>, 2024-01-03)\n"
            "0:58bbc8a60ab6 Initial import (Alice Example <alice@example.org>, 2024-01-02)");
  // With its command line on top the output reaches the incoming parser, and no "comparing with"
  // line is left, unlike in the case above that lacks the command.
  EXPECT_EQ(compact_hg_log_family_for_ai(hg_test::real_hg_output("incoming"), caps),
            "hg incoming ../clone-a\n"
            "CH:7:2577d51ac73f OW:@dave DT:2024-01-08 10:00:00 CM:Wrapping sub\n"
            "CH:8:9fe11809b88f tag:tip OW:@dave DT:2024-01-08 10:05:00 CM:Mention the tests");
  EXPECT_EQ(routed(hg_test::real_hg_output("clone"), vcs::RouteChoice::Log),
            "hg clone base clone-a\nbranch: default\n4 updated, 0 merged, 0 removed, 0 unresolved");
  // The files and the two "committing" steps of a verbose commit stay; the new changeset ends up
  // as a "CH:" record without further fields.
  EXPECT_EQ(routed(hg_test::real_hg_output("commit_verbose"), vcs::RouteChoice::Log),
            "hg commit -v -m Louder src/main.rs src/mul.rs docs/guide.txt\nsrc/main.rs\nsrc/mul.rs\n"
            "committing manifest\ncommitting changelog\nCH:6:14177dee9d12");
  EXPECT_EQ(routed(hg_test::real_hg_output("status"), vcs::RouteChoice::Status),
            "hg status\nM src/main.rs\nA src/mul.rs\nR docs/guide.txt\n? notes.txt");
  // Two revisions were asked for and one is counted: the number comes from the entries in the
  // output, not from the command's arguments.
  EXPECT_EQ(routed(hg_test::real_hg_output("graft_conflict"), vcs::RouteChoice::Log),
            "hg graft -r 1 -r 5\n[GRAFT] 1 changesets grafted\n5:522e0cc0fb34 \"Greet the world\"\n"
            "warning: conflicts while merging src/main.rs! (edit, then use 'hg resolve --mark')\n"
            "abort: unresolved conflicts, can't continue");
  // The padding hg uses to align the columns shrinks to one space, and in the bookmark list below
  // the star of the active bookmark is joined to its name.
  EXPECT_EQ(routed(hg_test::real_hg_output("branches"), vcs::RouteChoice::Log),
            "hg branches\ndefault 5:522e0cc0fb34\nstable 3:f4a58ea5b15c");
  EXPECT_EQ(routed(hg_test::real_hg_output("bookmarks"), vcs::RouteChoice::Log), "hg bookmarks\n*feature-x 5:522e0cc0fb34");
}

// On the route its command takes, every output keeps its command line on
// top and its records are no longer than the output they stand for; on any
// route the command line stays on top.
TEST(HgRealOutputs, CommandLineOnTopAndNeverLongerOnItsRoute) {
  using vcs::RouteChoice;
  // Each output is paired with the route that suits its command; that pairing decides where the
  // size limit further down applies.
  const std::pair<std::string_view, RouteChoice> outputs[] = {
      {"log", RouteChoice::Log},           {"log_verbose", RouteChoice::Log},    {"heads", RouteChoice::Log},
      {"diff_revisions", RouteChoice::Diff}, {"diff_git", RouteChoice::Diff},    {"diff_working", RouteChoice::Diff},
      {"merge_conflict", RouteChoice::Log}, {"backout", RouteChoice::Log},       {"pull_update", RouteChoice::Log},
      {"push", RouteChoice::Log},          {"histedit", RouteChoice::Log},       {"shelve_list", RouteChoice::Log},
      {"verify", RouteChoice::Other},      {"phase", RouteChoice::Log},          {"summary", RouteChoice::Status},
      {"outgoing", RouteChoice::Log},      {"tag_exists", RouteChoice::Log},     {"status", RouteChoice::Status},
  };
  for (const auto& [name, own_route] : outputs) {
    const std::string text = hg_test::real_hg_output(name);
    // An empty sample ends the test here, with its name in the report, since the checks below
    // would say nothing about compaction.
    ASSERT_FALSE(text.empty()) << name;
    // The 18 outputs go through four routes, 72 runs in total, so a compactor also meets text
    // meant for another one and must still leave the command line first.
    for (RouteChoice route : {RouteChoice::Status, RouteChoice::Diff, RouteChoice::Log, RouteChoice::Other}) {
      const std::string out = routed(text, route);
      EXPECT_TRUE(out.starts_with("hg ")) << name << "\n" << out;
      // The size limit is checked on the matching route alone, which makes 18 size checks. Equal
      // size is allowed, because a compactor may hand its input back unchanged.
      if (route == own_route) {
        EXPECT_LE(out.size(), text.size()) << name << "\n" << out;
      }
    }
  }
}

}  // namespace
}  // namespace quellarix::plugins::vcs_hg_plugin::methods
