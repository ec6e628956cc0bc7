/*
 * Checks how directory prefixes in text are swapped for short aliases such as $P1, and how a
 * trailing "paths:" block that defines the aliases is read, expanded and rewritten. The lower
 * layers come first: replacing an alias only where its name ends, splitting status lines into
 * prefix, path and note, and listing the directories a path could be shortened to. The optimiser
 * cases build on these: old aliases are written out, new ones are chosen from the path lines, and
 * a fresh block is added if it pays. The append cases start instead from a DictionaryEngine, whose
 * manager hands out the alias numbers. Most checks compare whole output strings, so numbering,
 * entry order and the final newline are part of the contract.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/dictionary_engine/engine.hpp"
#include "core/dictionary_manager/manager.hpp"
#include "core/path_optimizer/methods.hpp"
#include "core/path_optimizer/token_boundary.hpp"

namespace quellarix::core::path_optimizer {

namespace methods {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of VcsPathOccurrence. Moved into the unnamed namespace below, it would no longer be found and
// failures would lose the quoted fields, which make stray blanks visible.
void PrintTo(const VcsPathOccurrence& o, std::ostream* os) {
  *os << "{'" << o.status_prefix << "', '" << o.path << "', '" << o.suffix << "'}";
}
}  // namespace methods

namespace {

using dictionary_engine::DictionaryEngine;
using dictionary_manager::DictionaryManager;
using methods::PathDictionaryOptions;
using methods::VcsPathOccurrence;

// Both functions run over the same table because they must agree on what counts as an occurrence:
// if contains is false, replace has to return the text untouched. An occurrence is rejected when a
// letter, digit, '-' or '_' follows it, so in "$P1-a $P1_b $P1c $P1" only the last one changes.
// End of text, '/', '.' and a blank end the name.
TEST(TokenBoundary, OnlyTheByteAfterTheOccurrenceCounts) {
  struct Case {
    std::string text;
    std::string path;
    bool contains;
    std::string replaced;  // path replaced by "@"
  };
  const std::vector<Case> cases = {
      {"$P12/x", "$P1", false, "$P12/x"},
      {"$P1/x", "$P1", true, "@/x"},
      {"ends with $P1", "$P1", true, "ends with @"},
      {"x$P1.y", "$P1", true, "x@.y"},  // what precedes is not examined
      {"$P1-a $P1_b $P1c $P1", "$P1", true, "$P1-a $P1_b $P1c @"},
      {"src/app src/application src/app. src/app/", "src/app", true,
       "@ src/application @. @/"},
      {"src/app\xC3\xA9", "src/app", true, "@\xC3\xA9"},  // only ASCII letters glue
      {"nothing here", "$P1", false, "nothing here"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(token_boundary::contains_path_token_boundary(c.text, c.path), c.contains) << c.text;
    EXPECT_EQ(token_boundary::replace_path_token_boundary(c.text, c.path, "@"), c.replaced) << c.text;
  }
}

// The status keeps exactly one trailing blank when it is a single letter, however many blanks the
// line has: "A  src/b.c" gives "A " and the path without leading blanks. Only the last
// parenthesised group is taken as the note, so "a (b) (c)" leaves "a (b)" as the path. If the
// group is all there is after the status, it is the path itself, since a path may not be empty.
TEST(PathLines, SplitsStatusPathAndNote) {
  struct Case {
    std::string line;
    std::optional<VcsPathOccurrence> parsed;
  };
  const std::vector<Case> cases = {
      {"?? new/file.txt", VcsPathOccurrence{"?? ", "new/file.txt", ""}},
      {"MM src/a.c", VcsPathOccurrence{"MM ", "src/a.c", ""}},
      {"A  src/b.c", VcsPathOccurrence{"A ", "src/b.c", ""}},
      {"M lib/x.c (new commits)", VcsPathOccurrence{"M ", "lib/x.c", " (new commits)"}},
      {"M a (b) (c)", VcsPathOccurrence{"M ", "a (b)", " (c)"}},
      {"M  (only a note)", VcsPathOccurrence{"M ", "(only a note)", ""}},
      {"./build/out.o", VcsPathOccurrence{"", "./build/out.o", ""}},
      {"\tsrc\\win\\path.c  ", VcsPathOccurrence{"", "src\\win\\path.c", ""}},
      // A blank second byte makes the first two bytes the status, blanks or not.
      {"  src/x.c", VcsPathOccurrence{"  ", "src/x.c", ""}},
      {"@@ -1 +1 @@", VcsPathOccurrence{"@@ ", "-1 +1 @@", ""}},
      {"commit 1a2b3c", std::nullopt},
      {"Author: x/y", std::nullopt},
      {"+++ b/file", std::nullopt},
      {"diff --git a/x b/x", std::nullopt},
      {"paths: $P1=a/b", std::nullopt},
      {"see a/b", std::nullopt},
      {"plainword", std::nullopt},
      {"M ", std::nullopt},
      {"", std::nullopt},
  };
  // The comparison covers the three fields of an occurrence as well as nullopt, so a line that is
  // wrongly accepted fails just like one that is split in the wrong place.
  for (const Case& c : cases) EXPECT_EQ(methods::parse_vcs_path_line(c.line), c.parsed) << c.line;
}

// Candidates are the parent directories from shortest to longest, without the last component:
// "src/app/main.py" gives "src" and "src/app". A trailing slash does not turn the last name into a
// parent, so "src/app/" gives only "src". Leading slashes stay attached to the first name, and a
// rename written with "->" gives nothing.
TEST(PathLines, PrefixCandidates) {
  using List = std::vector<std::string>;
  struct Case {
    std::string path;
    List candidates;
  };
  const std::vector<Case> cases = {
      {"/usr/include/sys/types.h", {"/usr", "/usr/include", "/usr/include/sys"}},
      {"src/app/main.py", {"src", "src/app"}},
      {"src/app/", {"src"}},
      {"//server/share/x", {"//server", "//server/share"}},
      {"a -> b/c/d", {}},
      {"file.txt", {}},
      {"/", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(methods::generate_prefix_candidates(c.path), c.candidates) << c.path;
  }
  // The path has 5000 parent directories, yet only 64 candidates may come back. The cap keeps the
  // work per path line bounded; without it the total length of the candidates would grow with the
  // square of the depth.
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "d/";
  deep += "f.c";
  EXPECT_EQ(methods::generate_prefix_candidates(deep).size(), 64u);
}

// The entries are listed with $P1 first on purpose, so the result shows that the function picks
// its own order. Were $P1 replaced before $P2, the "$P1/two" that $P2 brings in would stay
// unexpanded. The glued "$P1x" is no reference and survives.
TEST(PathLines, ExpansionOrdersAliasesLongestAndLargestFirst) {
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"$P1", "/one"}, {"$P12", "/twelve"}, {"$P2", "$P1/two"}};
  // $P2 expands before $P1, so the $P1 it brings in is expanded too.
  EXPECT_EQ(methods::replace_all_path_tokens("$P1/a $P12/b $P2/c $P1x", entries),
            "/one/a /twelve/b /one/two/c $P1x");
}

// The steps one after another, each a whole pass over the text before it.
std::string in_turn_one_by_one(std::string_view text, const std::vector<token_boundary::TokenStep>& steps) {
  // This is the slow reference the single-call version is measured against. Each step rescans the
  // complete output of the step before, so an alias formed by an earlier replacement is seen by
  // later steps but not by earlier ones.
  std::string out(text);
  for (const auto& [alias, replacement] : steps) {
    // An empty alias names nothing that could be searched for, so its step is skipped.
    if (!alias.empty()) out = token_boundary::replace_path_token_boundary(out, alias, replacement);
  }
  return out;
}

using Steps = std::vector<token_boundary::TokenStep>;

// One row for the step tests: the name only labels failures, while the order of the steps is part
// of the input, since swapping two steps can change the expected text.
struct InTurnCase {
  std::string name;
  std::string text;
  Steps steps;
  std::string expected;
};

// Replacements can create or destroy references at their edges, and the order of steps decides
// which. With "$P3$P1/x", writing "7" for $P1 first forms "$P37", which a later step for $P37
// turns into "/y/x". If the later step is for $P3 instead, it finds nothing, because the digit now
// follows it. Within one step the text just written is not searched again, so replacing $P1 by
// "$P1/$P1" ends after one round.
TEST(TokenBoundary, StepsInTurnSeeWhatEarlierStepsWrote) {
  const std::vector<InTurnCase> cases = {
      {"an alias that begins another", "$P1/a $P12/b $P1x $P12 $P123",
       {{"$P12", "/t"}, {"$P1", "/o"}}, "/o/a /t/b $P1x /t $P123"},
      {"a replacement holding a later alias", "$P2/c $P1", {{"$P2", "$P1/two"}, {"$P1", "/one"}},
       "/one/two/c /one"},
      {"a replacement holding an earlier alias", "$P9/a", {{"$P10", "/ten"}, {"$P9", "$P10/x"}},
       "$P10/x/a"},
      {"digits join the reference before", "$P3$P1/x", {{"$P1", "7"}, {"$P37", "/y"}}, "/y/x"},
      {"a joined reference is no longer the shorter one", "$P3$P1/x",
       {{"$P1", "7"}, {"$P3", "/three"}}, "$P37/x"},
      {"a word ends the boundary before", "$P3$P1 z", {{"$P1", "abc"}, {"$P3", "/three"}},
       "$P3abc z"},
      {"the same two the other way round", "$P3$P1 z", {{"$P3", "/three"}, {"$P1", "abc"}},
       "/threeabc z"},
      {"a dollar before a leading P", "$$P1 z", {{"$P1", "P5"}, {"$P5", "/five"}}, "/five z"},
      {"a lone P after a dollar", "$$P1/z", {{"$P1", "P"}, {"$P", "/p"}}, "/p/z"},
      {"one step's replacements join each other", "$P$P1$P1/", {{"$P1", "7"}, {"$P77", "/x"}},
       "/x/"},
      {"an empty replacement", "$P2$P1/$P1", {{"$P1", ""}, {"$P2", "/two"}}, "/two/"},
      {"a replacement met in the same step stays", "$P1 $P1", {{"$P1", "$P1/$P1"}},
       "$P1/$P1 $P1/$P1"},
      {"written left to right", "$P1$P2$P3 .", {{"$P1", "7"}, {"$P2", "8"}, {"$P3", "9"}}, "789 ."},
      {"written right to left", "$P1$P2$P3 .", {{"$P3", "9"}, {"$P2", "8"}, {"$P1", "7"}}, "7$P29 ."},
      {"only ASCII glues", "$P1\xC3\xA9 $P1- $P1_", {{"$P1", "/o"}}, "/o\xC3\xA9 $P1- $P1_"},
      {"aliases of another shape", "$Pa/x $P1/y", {{"$Pa", "$P1"}, {"$P1", "/o"}}, "/o/x /o/y"},
      {"an alias listed twice", "$P1/x", {{"$P1", "$P1"}, {"$P1", "/o"}}, "/o/x"},
  };
  // Both implementations are held to the written result, not merely to each other; otherwise a
  // mistake shared by the two would go unnoticed.
  for (const InTurnCase& c : cases) {
    EXPECT_EQ(token_boundary::replace_path_tokens_in_turn(c.text, c.steps), c.expected) << c.name;
    EXPECT_EQ(in_turn_one_by_one(c.text, c.steps), c.expected) << c.name;
  }
}

// The table above covers the cases someone thought of; this one looks for combinations nobody
// listed, using the pass-by-pass version as the judge.
TEST(TokenBoundary, StepsInTurnMatchThePassesOnRandomTexts) {
  // Texts and replacements of the bytes that make or break references:
  // dollars, P, digits, name bytes and others, "$P" runs of a few numbers.
  const std::vector<std::string> pieces = {"$", "P", "$P", "$P1", "$P12", "$P2", "1", "2", "7",
                                           "/", " ", "a", "-", "_", "\xC3\xA9", "$P7", "$P", "P1"};
  // The fixed seed makes a failing round come back on the next run. Only the generator's numbers
  // are fixed by the C++ standard, though: std::shuffle may use them differently in another
  // standard library, so a round number is meaningful only with the same library.
  std::mt19937 rng(20260101);
  // Joins between 0 and `most` pieces, so empty texts and empty replacements occur too. Pieces are
  // glued without separators, which is how "$P" and "1" can meet to form a reference.
  auto some_text = [&](std::size_t most) {
    std::string s;
    for (std::size_t n = rng() % (most + 1); n > 0; --n) s += pieces[rng() % pieces.size()];
    return s;
  };
  for (int round = 0; round < 20000; ++round) {
    // Many of these names begin one another, such as $P, $P1 and $P12, so a wrong boundary check
    // or a wrong order soon shows up in the output.
    std::vector<std::string> aliases = {"$P", "$P1", "$P12", "$P2", "$P7", "$P11", "$P17", "$P27"};
    std::shuffle(aliases.begin(), aliases.end(), rng);
    // Keeps between one and all eight of the shuffled aliases, so some references in the text have
    // no step and must stay.
    aliases.resize(1 + rng() % aliases.size());
    // Every tenth round adds one unusual alias: in rounds 0, 20, 40 a repeat of the first one, in
    // rounds 10, 30, 50 "$P1a", whose name does not end in digits.
    if (round % 10 == 0) aliases.push_back(round % 20 == 0 ? aliases.front() : "$P1a");
    // Filled completely before any step is built, so the steps are made from strings that no
    // longer move.
    std::vector<std::string> replacements;
    for (std::size_t i = 0; i < aliases.size(); ++i) replacements.push_back(some_text(4));
    std::vector<token_boundary::TokenStep> steps;
    for (std::size_t i = 0; i < aliases.size(); ++i) steps.emplace_back(aliases[i], replacements[i]);
    const std::string text = some_text(12);
    // ASSERT stops at the first difference; with 20000 rounds, one fault could otherwise flood the
    // log. The round and the text are printed to tell which input failed.
    ASSERT_EQ(token_boundary::replace_path_tokens_in_turn(text, steps), in_turn_one_by_one(text, steps))
        << "round " << round << ": " << text;
  }
}

// The 18 bytes come from text that is partly replaced again. In the first row $P2 is written twice
// as "$P1/x", 2 x 5 bytes, and then $P1 twice as "/usr", 2 x 4 bytes. The second row has the same
// lengths with lettered aliases, so both alias shapes have to be charged.
TEST(TokenBoundary, StepsInTurnPayTheirWorkFromTheBudget) {
  // Each case's replacements write 18 bytes.
  constexpr std::size_t kReplacedBytes = 18;
  const std::vector<InTurnCase> cases = {
      {"references", "$P2/a $P2/b", {{"$P2", "$P1/x"}, {"$P1", "/usr"}}, "/usr/x/a /usr/x/b"},
      {"aliases of another shape", "$Pb/a $Pb/b", {{"$Pb", "$Pa/x"}, {"$Pa", "/usr"}}, "/usr/x/a /usr/x/b"},
  };
  for (const InTurnCase& c : cases) {
    constexpr std::size_t kAmple = 1 << 20;
    dictionary_engine::ExpansionBudget ample(kAmple);
    EXPECT_EQ(token_boundary::replace_path_tokens_in_turn(c.text, c.steps, ample), c.expected) << c.name;
    // An upper bound on what is left, not an exact figure: the function may charge more than the
    // bytes it writes, but not less.
    EXPECT_LE(ample.remaining(), kAmple - kReplacedBytes) << c.name;
    // One byte short of what the replacements write, so the call has to give up. It then returns
    // nullopt instead of a half-replaced text, and the budget itself records that it ran out.
    dictionary_engine::ExpansionBudget too_small(kReplacedBytes - 1);
    EXPECT_EQ(token_boundary::replace_path_tokens_in_turn(c.text, c.steps, too_small), std::nullopt) << c.name;
    EXPECT_TRUE(too_small.exceeded()) << c.name;
  }
}

std::string optimize(std::string_view text, const PathDictionaryOptions& options = {}) {
  return methods::optimize_path_dictionary_blocks_with_options(text, options);
}

// The block's alias $P9 is not used in the lines above it. It is there because a text without a
// usable block is returned as it came, so some valid entry is needed to set the optimiser going.
constexpr std::string_view kModels =
    "M src/app/models/user.py\nM src/app/models/order.py\npaths: $P9=old/dir\n";

// The new numbering starts at $P1 whatever the old block used, and old entries do not carry over:
// $P9=old/dir vanishes because nothing refers to it.
TEST(InlineDictionary, ReoptimisesTheBlockWithFreshAliases) {
  EXPECT_EQ(optimize(kModels), "M $P1/user.py\nM $P1/order.py\npaths: $P1=src/app/models\n");
  // Old aliases in the text are expanded before the choice is made.
  EXPECT_EQ(optimize("?? $P7/user.py\n?? $P7/order.py (2)\npaths: $P7=src/app/models\n"),
            "?? $P1/user.py\n?? $P1/order.py (2)\npaths: $P1=src/app/models\n");
}

// Each option is moved to both sides of the point where the two-line sample stops paying, which
// pins the comparison as "at least". When no new block pays, the result is the expanded text
// without its final newline; when the optimiser is disabled, the input returns byte for byte, old
// block included.
TEST(InlineDictionary, ThresholdsDecideWhetherABlockIsWritten) {
  const std::string expanded = "M src/app/models/user.py\nM src/app/models/order.py";
  const std::string with_block = "M $P1/user.py\nM $P1/order.py\npaths: $P1=src/app/models\n";
  struct Case {
    std::string name;
    PathDictionaryOptions options;
    std::string expected;
  };
  std::vector<Case> cases;
  cases.push_back({"defaults", {}, with_block});
  {
    // The same object is changed between the two rows. That is fine because push_back stores a
    // copy, so the first row keeps an overhead of 1.
    PathDictionaryOptions o;
    o.prefix_entry_overhead_tokens = 1;  // gain 0 still qualifies
    cases.push_back({"overhead 1", o, with_block});
    o.prefix_entry_overhead_tokens = 2;
    cases.push_back({"overhead 2", o, expanded});
  }
  {
    PathDictionaryOptions o;
    o.min_total_savings_tokens = 1;
    cases.push_back({"savings 1", o, with_block});
    o.min_total_savings_tokens = 2;
    cases.push_back({"savings 2", o, expanded});
  }
  {
    PathDictionaryOptions o;
    o.prefix_min_occurrences = 3;
    cases.push_back({"three occurrences", o, expanded});
  }
  {
    PathDictionaryOptions o;
    o.enabled = false;
    cases.push_back({"disabled", o, std::string(kModels)});
  }
  for (const Case& c : cases) EXPECT_EQ(optimize(kModels, c.options), c.expected) << c.name;
}

// The second text has a block, but each of its parts fails as an entry: a name that is no $P
// alias, an empty path, a part without '=', and an empty name. With nothing to expand, even the
// final newline is kept.
TEST(InlineDictionary, TextsWithoutUsableBlockComeBackUnchanged) {
  const std::vector<std::string> cases = {
      "M src/app/models/user.py\nM src/app/models/order.py\n",
      "M src/app/models/user.py\npaths: X=/y; $P1=; nothing; =z\n",
      "paths: ",
  };
  for (const std::string& text : cases) EXPECT_EQ(optimize(text), text);
}

// $P12 has no entry and must not be read as $P1 followed by "2". The "see" lines are no path lines
// either, so after expansion nothing can be shortened and the block is dropped.
TEST(InlineDictionary, ExpandsWholeAliasesOnly) {
  EXPECT_EQ(optimize("see $P1/stdio.h\nsee $P12/x.h\npaths: $P1=/usr/include\n"),
            "see /usr/include/stdio.h\nsee $P12/x.h");
}

// A second-pass alias is defined through a first-pass one, so its entry can be short, but it must
// still earn its own overhead. The third call keeps that overhead at zero and turns only the pass
// off, which shows the switch works by itself.
TEST(InlineDictionary, SecondPassAliasesBelowFirstPassAliases) {
  const std::string text =
      "M src/app/models/x/a.py\nM src/app/models/x/b.py\nM src/app/models/x/c.py\n"
      "paths: $P5=unused\n";
  // Default second-pass overhead: $P1/x is not worth an entry.
  EXPECT_EQ(optimize(text),
            "M $P1/x/a.py\nM $P1/x/b.py\nM $P1/x/c.py\npaths: $P1=src/app/models\n");
  // Without it $P2=$P1/x pays off; $P1 is then used only inside $P2's entry
  // and is folded into it.
  PathDictionaryOptions cheap;
  cheap.second_pass_alias_overhead_tokens = 0;
  EXPECT_EQ(optimize(text, cheap),
            "M $P2/a.py\nM $P2/b.py\nM $P2/c.py\npaths: $P2=src/app/models/x\n");
  cheap.second_pass = false;
  EXPECT_EQ(optimize(text, cheap),
            "M $P1/x/a.py\nM $P1/x/b.py\nM $P1/x/c.py\npaths: $P1=src/app/models\n");
}

// The extra line top.py is the difference from the case before: it uses $P1 directly, so $P1
// cannot be folded away. $P2 may then stay written as $P1/x, and its parent is listed ahead of it.
TEST(InlineDictionary, SecondPassAliasStillUsedElsewhereKeepsItsParent) {
  PathDictionaryOptions cheap;
  cheap.second_pass_alias_overhead_tokens = 0;
  const std::string text =
      "M src/app/models/x/a.py\nM src/app/models/x/b.py\nM src/app/models/x/c.py\n"
      "M src/app/models/top.py\npaths: $P5=unused\n";
  EXPECT_EQ(optimize(text, cheap),
            "M $P2/a.py\nM $P2/b.py\nM $P2/c.py\nM $P1/top.py\n"
            "paths: $P1=src/app/models; $P2=$P1/x\n");
}

// The two directories alternate, and the one met first sorts last by name, so neither alphabetical
// order nor grouping by directory could produce this numbering.
TEST(InlineDictionary, FirstUseOrdersTheAliases) {
  const std::string text =
      "?? lib/vendor/zlib/a.c\n?? docs/reference/manual/intro.md\n?? lib/vendor/zlib/b.c\n"
      "?? docs/reference/manual/usage.md\npaths: $P3=x\n";
  EXPECT_EQ(optimize(text),
            "?? $P1/a.c\n?? $P2/intro.md\n?? $P1/b.c\n?? $P2/usage.md\n"
            "paths: $P1=lib/vendor/zlib; $P2=docs/reference/manual\n");
}

// Both blocks give the same directory under different aliases. After expansion the two lines share
// one prefix and get one alias, the blocks are merged into one at the end, and the carriage
// returns are gone.
TEST(InlineDictionary, CarriageReturnsAndSeveralBlocks) {
  const std::string text =
      "M $P1/user.py\r\npaths: $P1=src/app/models\r\nM $P2/order.py\r\npaths: $P2=src/app/models\r\n";
  EXPECT_EQ(optimize(text), "M $P1/user.py\nM $P1/order.py\npaths: $P1=src/app/models\n");
}

TEST(InlineDictionary, HostileInputStaysBounded) {
  // A big status listing: 20 000 files in 2 000 directories.
  std::string listing;
  for (int i = 0; i < 20000; ++i) {
    listing += "M services/component" + std::to_string(10000 + i % 2000) + "/source/file" +
               std::to_string(i) + ".cc\n";
  }
  // Only size and the start of the block are checked, since which of the 2000 directories, ten
  // files each, earn an alias is left to the optimiser.
  const std::string out = optimize(listing + "paths: $P1=x\n");
  EXPECT_LT(out.size(), listing.size());
  EXPECT_NE(out.find("\npaths: $P1="), std::string::npos);

  // A path line of 100 000 components and a block of 5 000 entries.
  std::string deep = "M ";
  for (int i = 0; i < 100000; ++i) deep += "d/";
  deep += "f.c\n";
  // The lines come back unshortened; the last character is cut from the expectation because the
  // final newline goes together with the dropped block.
  EXPECT_EQ(optimize(deep + deep + "paths: $P1=x\n"), deep + deep.substr(0, deep.size() - 1));
  std::string many = "M $P1/a.c\npaths: ";
  for (int i = 1; i <= 5000; ++i) many += "$P" + std::to_string(i) + "=d" + std::to_string(i) + "; ";
  many += "\n";
  // With this many entries the block is not applied at all: $P1 stays in the text although the
  // block defines it.
  EXPECT_EQ(optimize(many), many);
}

// Each alias standing twice for the one before it: written out, the last
// would take 2^(levels-1) copies of the first.
std::string aliases_doubling(const std::vector<std::string>& aliases) {
  // The entries run from the last alias down to the first. For $P1, $P2, $P3 this gives "$P3=$P2
  // $P2; $P2=$P1 $P1; $P1=/usr/lib/x". The list must not be empty, because size() - 1 would wrap
  // round.
  std::string block = "paths: ";
  for (std::size_t i = aliases.size() - 1; i > 0; --i) {
    block += aliases[i] + "=" + aliases[i - 1] + " " + aliases[i - 1] + "; ";
  }
  return block + aliases.front() + "=/usr/lib/x\n";
}

// With 40 levels the last alias would need 2^39 copies of a 10-byte path, about 5.5 terabytes. The
// third text reaches a large size without nesting: 5000 references to a path of 4001 bytes make
// some 20 million bytes. In each case the text has to come back whole, not partly expanded.
TEST(InlineDictionary, BlocksThatWouldCostTooMuchToWriteOutLeaveTheText) {
  std::vector<std::string> numbered;
  std::vector<std::string> lettered;
  for (int i = 0; i < 40; ++i) {
    numbered.push_back("$P" + std::to_string(i + 1));
    // Two letters give 40 different names: index 0 becomes "$Paa" and index 39 becomes "$Pbn".
    lettered.push_back(std::string("$P") + static_cast<char>('a' + i / 26) + static_cast<char>('a' + i % 26));
  }
  const std::string long_path = "/" + std::string(4000, 'd');
  std::string named_often = "see";
  for (int i = 0; i < 5000; ++i) named_often += " $P1";
  const std::vector<std::string> cases = {
      "g++ -o app " + numbered.back() + "/libx.so\n" + aliases_doubling(numbered),
      "g++ -o app " + lettered.back() + "/libx.so\n" + aliases_doubling(lettered),
      named_often + "\npaths: $P1=" + long_path + "\n",
  };
  for (const std::string& text : cases) EXPECT_EQ(optimize(text), text) << text.substr(0, 40);

  // Named fifty times, the same path is still written out.
  std::string named_fifty = "see";
  std::string written_out = "see";
  for (int i = 0; i < 50; ++i) {
    named_fifty += " $P1";
    written_out += " " + long_path;
  }
  EXPECT_EQ(optimize(named_fifty + "\npaths: $P1=" + long_path + "\n"), written_out);
}

TEST(InlineDictionary, ALinkerLineOfManyReferencesExpandsExactly) {
  // 1 000 directories named by the block, 30 000 libraries below them, all
  // on one line as a linker echoes them, some glued to a word.
  std::string line = "g++ -o app main.o";
  std::string expected = line;
  for (int i = 0; i < 30000; ++i) {
    const std::string n = std::to_string(i % 1000 + 1);
    const std::string lib = "/libmod" + std::to_string(i) + ".so";
    // Every 97th reference, 310 of them, has an "x" right after its number, as in
    // "$P1x/libmod0.so". It is then no reference, so the expected line keeps it as it stands.
    const bool glued = i % 97 == 0;
    line += " $P" + n + (glued ? "x" : "") + lib;
    expected += glued ? " $P" + n + "x" + lib : " /usr/lib/x86_64-linux-gnu/mod" + n + lib;
  }
  std::string block = "paths: ";
  for (int i = 1000; i >= 1; --i) {
    block += "$P" + std::to_string(i) + "=/usr/lib/x86_64-linux-gnu/mod" + std::to_string(i) + "; ";
  }
  // A line of blanks is no path line: the text comes back written out.
  EXPECT_EQ(optimize(line + "\ncollect2: error: ld returned 1 exit status\n" + block + "\n"),
            expected + "\ncollect2: error: ld returned 1 exit status");
}

// Each call makes its own manager, so numbering starts afresh and $P1 stands for src/app/models in
// each test that uses this helper. A failed EXPECT here marks the calling test as failed but still
// returns the engine.
DictionaryEngine engine_with_models() {
  DictionaryEngine engine = DictionaryEngine::with_manager(std::make_shared<DictionaryManager>());
  EXPECT_EQ(engine.add_path_layered("src/app/models/user.py"), "$P1/user.py");
  return engine;
}

TEST(AppendInlineDictionary, ListsFrequentReferencesAndReoptimises) {
  const DictionaryEngine engine = engine_with_models();
  const std::string text = "M $P1/user.py\nM $P1/order.py";
  // The fresh alias takes its number from the manager: the document's $P1
  // may stand in other text the block covers.
  EXPECT_EQ(methods::append_optimized_inline_path_dictionary_with_options(text, engine, {}),
            "M $P2/user.py\nM $P2/order.py\npaths: $P2=src/app/models\n");
  // The next path gets $P3, so $P2 was really taken from the manager and will not be given out a
  // second time for another directory.
  EXPECT_EQ(engine.add_path_layered("src/app/views/page.py"), "$P3/page.py");
}

// Here the text is returned exactly, with its final newline, unlike a text whose block was
// expanded and then dropped. Two uses are needed by default, and a glued name counts as none.
TEST(AppendInlineDictionary, RareGluedOrUnknownReferencesLeaveTheText) {
  const DictionaryEngine engine = engine_with_models();
  const std::vector<std::string> cases = {
      "M $P1/user.py\n",                        // used once
      "M $P1x/user.py\nM $P1_y/order.py\n",     // glued to a word
      "M $P4/user.py\nM $P4/order.py\n",        // not in the dictionary
      "no references at all\n",
  };
  for (const std::string& text : cases) {
    EXPECT_EQ(methods::append_optimized_inline_path_dictionary_with_options(text, engine, {}), text);
  }
  EXPECT_EQ(methods::append_optimized_inline_path_dictionary_with_options(
                "M $P1/a.py\nM $P1/b.py\n", DictionaryEngine{}, {}),
            "M $P1/a.py\nM $P1/b.py\n");
  PathDictionaryOptions off;
  off.enabled = false;
  EXPECT_EQ(methods::append_optimized_inline_path_dictionary_with_options("M $P1/a\nM $P1/b\n",
                                                                           engine, off),
            "M $P1/a\nM $P1/b\n");
}

TEST(AppendInlineDictionary, SingleUseWithLowerMinimumIsExpanded) {
  const DictionaryEngine engine = engine_with_models();
  PathDictionaryOptions once;
  once.min_alias_uses = 1;
  // The block is built, then re-optimised: one line is no worthwhile prefix,
  // so the reference comes back expanded and the block goes.
  EXPECT_EQ(methods::append_optimized_inline_path_dictionary_with_options("M $P1/user.py\n", engine,
                                                                           once),
            "M src/app/models/user.py");
}

// An unknown number such as 7 falls back to the defaults instead of failing. Preset 0 demands more
// before it writes an entry and leaves out the second pass; preset 2 removes the overhead that
// keeps second-pass aliases from paying.
TEST(PathDictionaryOptionsSetting, DefaultsAndPresets) {
  EXPECT_EQ(methods::current_path_dictionary_options(), PathDictionaryOptions{});
  EXPECT_EQ(methods::path_dictionary_preset_options(1), PathDictionaryOptions{});
  EXPECT_EQ(methods::path_dictionary_preset_options(7), PathDictionaryOptions{});
  const PathDictionaryOptions cautious = methods::path_dictionary_preset_options(0);
  EXPECT_EQ(cautious.prefix_entry_overhead_tokens, 1u);
  EXPECT_EQ(cautious.min_total_savings_tokens, 1u);
  EXPECT_EQ(cautious.second_pass_alias_overhead_tokens, 2u);
  EXPECT_FALSE(cautious.second_pass);
  EXPECT_EQ(methods::path_dictionary_preset_options(2).second_pass_alias_overhead_tokens, 0u);
}

}  // namespace
}  // namespace quellarix::core::path_optimizer
