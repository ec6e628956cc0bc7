/*
 * Checks which version control tool the plugin picks for a text, and how confident it reports
 * itself to be. Texts given to classify_tool are judged by their first command word, then by the
 * shape of their content, then by signature scores that whitelist words can raise. The word
 * counter command_hits is tested separately, once against a slow reference. Detection goes through
 * a PluginHarness: its switches are set first, then its context is passed along with the text.
 */
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "../plugin_harness.hpp"
#include "plugins/vcs_plugin/ai_compact.hpp"
#include "plugins/vcs_plugin/methods.hpp"
#include "vcs_test_support.hpp"

namespace quellarix::plugins::vcs_plugin {
namespace {

using test_support::PluginHarness;
using testing::no_routes;

// What the dispatcher hears from `plugin` in a call without route capabilities.
std::optional<float> detect(const VcsPlugin& plugin, std::string_view text) {
  PluginHarness h;
  h.switches().route_capabilities = &testing::no_capabilities();
  return plugin.detect_with_context(test_support::slice_of(text), h.context());
}

// Unwraps the tool to its enumerator, so that the expected answers can be written as plain
// enumerators and "no tool" compares as an empty optional.
std::optional<VcsTool::Value> value_of(std::optional<VcsTool> tool) {
  if (!tool) return std::nullopt;
  return VcsTool::Value(*tool);
}

// ---- Classification -------------------------------------------------------------------

struct ClassifyCase {
  // Gtest requires the names made for parameterised cases to be unique in their suite and to hold
  // letters, digits and underscores, so keep to that form here.
  const char* name;
  std::string_view text;
  std::optional<VcsTool::Value> tool;
};

// Gtest finds this by argument-dependent lookup, so it must stay in the namespace of the type;
// otherwise a failing case is printed as raw bytes.
void PrintTo(const ClassifyCase& c, std::ostream* os) { *os << c.name; }

class ClassifyToolTest : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyToolTest, CommandLineThenDetectorsThenSignatures) {
  const VcsPlugin plugin(VcsSettings{});
  EXPECT_EQ(value_of(plugin.classify_tool(GetParam().text, no_routes())), GetParam().tool);
}

// Many texts start with a double quote that is not closed on its line. Such a line gives no
// command word, so the veto by an ordinary first word does not apply and the content is examined.
// The two diff cases show the difference: the same three diff lines give Git below the open quote,
// and nothing when "---" is itself the first word.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClassifyToolTest,
    ::testing::Values(
        ClassifyCase{"explicit_command", "hg st\nM a.c", VcsTool::Hg},
        ClassifyCase{"first_word_veto", "changeset:   1:abc\nsummary: x", std::nullopt},
        ClassifyCase{"hosting_client_line_is_an_ordinary_word", "gh pr list\nShowing 3", std::nullopt},
        ClassifyCase{"git_diff_by_content", "\"x\n--- a/x\n+++ b/x\ndiff --git a/x b/x", VcsTool::Git},
        ClassifyCase{"diff_under_an_ordinary_first_word", "--- a/x\n+++ b/x\ndiff --git a/x b/x",
                     std::nullopt},
        ClassifyCase{"open_quote_skips_the_veto", "\"oops\nChanges not staged for commit:", VcsTool::Git},
        ClassifyCase{"svn_before_hg", "\"x\nr12 | alice\nsummary: y", VcsTool::Svn},
        ClassifyCase{"hunk_header_goes_to_svn", "\"x\n@@ -1 +1 @@", VcsTool::Svn},
        ClassifyCase{"p4_info_shape", "\"x\nUser name: bob\nClient root: /ws", VcsTool::P4},
        // The chain asks every backend's sharper shapes before any looser one.
        ClassifyCase{"p4_depot_tags_before_svn_listing", "\"x\n... depotFile //depot/a.c\nsrc/\n",
                     VcsTool::P4},
        ClassifyCase{"svn_listing_before_hg_status", "\"x\nsrc/\nM a.c\n", VcsTool::Svn},
        ClassifyCase{"p4_opened_before_fossil_status", "\"x\nEDITED  a.c\n... //depot/a.c#1 edit\n",
                     VcsTool::P4},
        ClassifyCase{"bazaar_status", "\"x\nadded:\n  new.c", VcsTool::Bzr},
        ClassifyCase{"signature_only", "\"x\nbazaar branch at x", VcsTool::Bzr},
        ClassifyCase{"nothing", "\"x\nplain words", std::nullopt},
        ClassifyCase{"empty", "", std::nullopt}),
    test_support::CaseName{});

// The same text is classified twice, with and without the alias, so the difference can come from
// the route context alone. The parameterised cases are registered as "Cases/ClassifyToolTest",
// which leaves this plain suite name free.
TEST(ClassifyToolTest, HostingClientLineIsGitUnderAnAlias) {
  core::plugin_config_loader::RunRouteCapability c = testing::vcs_capability();
  c.run_tool_aliases = {{"gh", "git"}};
  const testing::Capabilities caps = {c};
  const VcsRouteContext routes(caps);
  const VcsPlugin plugin(VcsSettings{});
  EXPECT_EQ(value_of(plugin.classify_tool("gh pr list\nShowing 3", routes)), VcsTool::Git);
  EXPECT_EQ(value_of(plugin.classify_tool("gh pr list\nShowing 3", no_routes())), std::nullopt);
}

TEST(ClassifyToolTest, SignatureScoresTiesAndWhitelistBonus) {
  VcsSettings s;
  // Assigning the table drops the built-in signatures, so Hg and Cvs are the two tools that can
  // score. "alpha beta" gives each one hit, and Hg wins because it comes before Cvs in
  // VcsTool::all().
  s.signatures = {{VcsTool::Hg, {"alpha"}}, {VcsTool::Cvs, {"beta"}}};
  s.command_whitelists = {{VcsTool::Cvs, {"update"}}};
  const VcsPlugin plugin(s);
  // Equal scores: the earlier tool wins.
  EXPECT_EQ(value_of(plugin.classify_tool("\"x\nalpha beta", no_routes())), VcsTool::Hg);
  // A whitelist hit breaks the tie.
  EXPECT_EQ(value_of(plugin.classify_tool("\"x\nalpha beta update now", no_routes())), VcsTool::Cvs);
  // Whitelist words alone score nothing.
  EXPECT_EQ(value_of(plugin.classify_tool("\"x\nrun update now", no_routes())), std::nullopt);
  // Signatures compare without ASCII case on both sides.
  VcsSettings upper;
  upper.signatures = {{VcsTool::Fossil, {"PROJECT-CODE:"}}};
  EXPECT_EQ(value_of(VcsPlugin(upper).classify_tool("\"x\nProject-Code: 1f", no_routes())),
            VcsTool::Fossil);
}

// The result counts the listed words that occur, not their occurrences: " log log status\n" gives
// 2. At least one of the two breaks around a word must be a blank, so "a\nlog\nb" gives 0, and the
// start of the text is no break. The case of the listed word does not matter.
TEST(CommandHitsTest, WordsNeedABlankOrLineFeedOnBothSides) {
  const std::vector<std::string> words = {"log", "Status", "diff", ""};
  EXPECT_EQ(methods::command_hits("git log\nx status y", words), 2u);
  EXPECT_EQ(methods::command_hits("diff at start", words), 0u);
  EXPECT_EQ(methods::command_hits("a  b", {std::vector<std::string>{""}}), 1u) << "empty word";
  EXPECT_EQ(methods::command_hits("text", {}), 0u);
  EXPECT_EQ(methods::command_hits("a\nlog\nb", words), 0u) << "line feeds on both sides";
  EXPECT_EQ(methods::command_hits(" log log status\n", words), 2u) << "a break shared by two words";
  const std::vector<std::string> phrase = {"Cat-File", "log --oneline", "log"};
  EXPECT_EQ(methods::command_hits("$ git log --oneline\n", phrase), 2u) << "a word with a blank in it, and one inside it";
  EXPECT_EQ(methods::command_hits("$ git cat-file -p\n x log\n", phrase), 2u);
}

TEST(CommandHitsTest, CountStopsAtEnough) {
  const std::vector<std::string> words = {"log", "status", "diff"};
  const std::vector<std::string> phrase = {"log --oneline", "log", "diff"};
  // The expected value is the smaller of the limit and the full count: a limit of 0 gives 0, and a
  // limit of 4 still gives 3 where three words occur.
  for (size_t enough : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{4}}) {
    EXPECT_EQ(methods::command_hits(" log status diff ", words, enough), std::min<size_t>(enough, 3)) << enough;
    EXPECT_EQ(methods::command_hits(" log --oneline diff ", phrase, enough), std::min<size_t>(enough, 3)) << enough;
    EXPECT_EQ(methods::command_hits(" log\n", words, enough), std::min<size_t>(enough, 1)) << enough;
  }
}

// The breaks are found several bytes at a time: words and breaks at every
// offset, against a plain reading of the rule one byte at a time; words with
// a break in them beside the others.
TEST(CommandHitsTest, EveryOffsetCountsAsAPlainReadingDoes) {
  const std::vector<std::string> words = {"log", "go", "a", "", "loglogloglog", "a log", "go\na"};
  const auto plain = [&](std::string_view text) {
    size_t hits = 0;
    for (const std::string& word : words) {
      // A word that holds a break itself can't be found between two neighbouring breaks, so it is
      // searched for as a substring in the three accepted framings. Line feeds on both sides are
      // left out.
      if (word.find_first_of(" \n") != std::string::npos) {
        const auto holds = [&](const std::string& form) { return text.find(form) != std::string_view::npos; };
        hits += holds(" " + word + " ") || holds(" " + word + "\n") || holds("\n" + word + " ") ? 1 : 0;
        continue;
      }
      bool hit = false;
      size_t open = text.find_first_of(" \n");
      // Walks over pairs of neighbouring breaks; each closing break opens the next pair, so two
      // words can share one. In "a\nlog b" the breaks are at 1 and 5, the three bytes between them
      // are "log", and the blank at 5 makes it a hit. A last word without a break after it does
      // not count.
      while (!hit && open != std::string_view::npos) {
        const size_t close = text.find_first_of(" \n", open + 1);
        if (close == std::string_view::npos) break;
        hit = text.substr(open + 1, close - open - 1) == word && (text[open] == ' ' || text[close] == ' ');
        open = close;
      }
      hits += hit ? 1 : 0;
    }
    return hits;
  };
  constexpr std::string_view kBytes = "lo g\n a\xC3\xA9";
  // The fixed seed and the plain remainders, in place of a library distribution, give the same
  // texts on every run and with every standard library.
  std::mt19937 rng(8);
  for (int round = 0; round < 4000; ++round) {
    std::string text(rng() % 40, 'x');
    for (char& c : text) c = kBytes[rng() % kBytes.size()];
    ASSERT_EQ(methods::command_hits(text, words), plain(text)) << '"' << text << '"';
  }
}

// ---- Detection ------------------------------------------------------------------------

struct DetectCase {
  const char* name;
  std::string_view text;
  std::optional<float> confidence;
};

void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class VcsDetectTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(VcsDetectTest, Confidence) {
  EXPECT_EQ(detect(VcsPlugin(VcsSettings{}), GetParam().text), GetParam().confidence);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VcsDetectTest,
    ::testing::Values(
        DetectCase{"git_status", "git status\nOn branch main\n", 0.99f},
        DetectCase{"git_log", "git log\ncommit 1a2b3c4d5e\nAuthor: a", 0.95f},
        DetectCase{"git_show_is_a_log", "git show\ncommit 1a2b3c4d\ndiff --git a/x b/x\n", 0.95f},
        DetectCase{"git_diff_capped", "git diff\ndiff --git a/x b/x\nstatus changeset\n", 0.55f},
        DetectCase{"hg_log", "hg log\nchangeset:   1:abc", 0.45f + 0.1f + 0.04f},
        DetectCase{"svn_info", "svn info\nPath: .\n", 0.99f},
        DetectCase{"status_base", "svn status\nM a.c\n", 0.65f + 0.04f},
        DetectCase{"revision_bonus_once", "cvs log\nrevision 1 changeset\n", 0.45f + 0.1f + 0.04f},
        DetectCase{"five_hits", "git x\n status diff log show branch \n", 0.65f + 5.0f * 0.04f},
        DetectCase{"six_hits_capped", "git x\n status diff log show branch tag \n", 0.65f + 0.2f},
        DetectCase{"changeset_without_command", "changeset:   1:abc\n", std::nullopt},
        DetectCase{"empty", "", std::nullopt}),
    test_support::CaseName{});

TEST(VcsDetectTest, HgLogConfidenceInThirtyTwoBitArithmetic) {
  const std::optional<float> c = detect(VcsPlugin(VcsSettings{}), "hg log\nchangeset:   1:abc");
  ASSERT_TRUE(c);
  // Widening a float to double is exact, so this pins the very bits. Adding in double and
  // narrowing at the end would give about 0.58999997, one float step lower.
  EXPECT_EQ(static_cast<double>(*c), 0.5900000333786011);
}

TEST(VcsDetectTest, WhitelistTableWithoutTheToolAddsNothing) {
  VcsSettings s;
  s.command_whitelists.clear();
  EXPECT_EQ(detect(VcsPlugin(s), "hg log\nchangeset: x"), 0.45f + 0.1f);
  // "log" is listed here for Git while the command names hg, so the 0.04 for a hit is not added.
  s.command_whitelists = {{VcsTool::Git, {"log"}}};
  EXPECT_EQ(detect(VcsPlugin(s), "hg log\nchangeset: x"), 0.45f + 0.1f);
}

TEST(VcsDetectTest, AiCompactEarlyAnswerNeedsModeAndProfile) {
  PluginHarness h;
  h.switches().route_capabilities = &testing::no_capabilities();
  const VcsPlugin plugin(VcsSettings{});
  // Sets both switches on each call, because the harness is shared and would otherwise carry the
  // values of the call before.
  const auto detect = [&](bool mode, uint8_t profile, std::string_view text) {
    h.switches().vcs_ai_compact = mode;
    h.switches().vcs_ai_profile = profile;
    return plugin.detect_with_context(test_support::slice_of(text), h.context());
  };
  EXPECT_EQ(detect(true, 2, "anything at all"), 1.0f);
  EXPECT_EQ(detect(true, 2, ""), 1.0f);
  EXPECT_EQ(detect(true, 5, "anything at all"), std::nullopt);
  EXPECT_EQ(detect(false, 2, "anything at all"), std::nullopt);
  // The switches are the caller's: plain detect sees the mode off.
  h.switches().vcs_ai_compact = true;
  EXPECT_EQ(h.detect(plugin, "anything at all"), std::nullopt);
}

}  // namespace
}  // namespace quellarix::plugins::vcs_plugin
