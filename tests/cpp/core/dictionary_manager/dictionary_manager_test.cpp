/*
 * Exercises a DictionaryManager, which trades texts for short numbered references such as $P1 or
 * $M1 and hands the result out as a Dictionary. The tests follow a text from registration and
 * numbering, through marks that can take registrations back and chunks that a parent adopts, to
 * the snapshot, where busy directories are pulled out of the paths. Chunk numbers are provisional:
 * adoption returns a map from them to the parent's numbers, and the order of adoption decides who
 * gets which. When lookups are held, the hold comes before the adoptions and the release after the
 * last running chunk has ended. The tests share no state with one another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/dictionary_manager/manager.hpp"

namespace quellarix::core::dictionary_manager {
namespace {

using dictionary_engine::Dictionary;
using dictionary_engine::StringMap;

// Each kind counts for itself, so the macros in between leave no gap in the path numbers.
TEST(DictionaryManager, NumbersEachKindFromOneWithoutGaps) {
  DictionaryManager m;
  EXPECT_EQ(m.get_or_add_path("/home/user/a"), "$P1");
  EXPECT_EQ(m.get_or_add_macro("repeated line one"), "$M1");
  EXPECT_EQ(m.get_or_add_path("/home/user/b"), "$P2");
  EXPECT_EQ(m.get_or_add_path("/home/user/a"), "$P1");  // same text, same reference
  EXPECT_EQ(m.get_or_add_path("/home/user/c"), "$P3");  // repeat did not advance
  EXPECT_EQ(m.get_or_add_package("org.demo"), "$PK1");
  EXPECT_EQ(m.get_or_add_macro("repeated line two"), "$M2");
  m.add_compile_commands({"gcc -c a.c -o a.o"});
  EXPECT_EQ(m.snapshot().flags, (StringMap{{"$C1", "gcc -c a.c -o a.o"}}));
}

// A thread draws its numbers from a block of a hundred. The 101st text needs a second block, which
// starts at 101 here because no other thread took one in between.
TEST(DictionaryManager, OneThreadNumbersPastABlockWithoutGaps) {
  DictionaryManager m;
  for (int i = 1; i <= 150; ++i) {
    EXPECT_EQ(m.get_or_add_macro("macro text number " + std::to_string(i)), "$M" + std::to_string(i));
  }
}

TEST(DictionaryManager, NewManagerOnTheSameThreadStartsAgainAtOne) {
  DictionaryManager first;
  // This takes the block 1 to 100 of the first manager and uses a single number of it. Registering
  // in the second manager displaces that block, so the later return to the first one continues at
  // 101 and 2 to 100 stay unused.
  EXPECT_EQ(first.get_or_add_path("/first/manager/x"), "$P1");
  DictionaryManager second;
  EXPECT_NE(first.instance_id(), second.instance_id());
  EXPECT_EQ(second.get_or_add_path("/second/manager/x"), "$P1");
  // Going back to the first manager takes a fresh block: its old one is gone.
  EXPECT_EQ(first.get_or_add_path("/first/manager/y"), "$P101");
}

TEST(DictionaryManager, EachThreadTakesItsOwnBlockOfHundred) {
  DictionaryManager m;
  std::vector<std::string> a, b;
  // Each thread is joined before the next one starts, which fixes the order in which blocks are
  // taken: 1 to 100, then 101 to 200, then 201 for the main thread. The unused rest of a block is
  // not handed to another thread, so gaps between threads are normal.
  std::thread([&] {
    for (int i = 0; i < 3; ++i) a.push_back(m.get_or_add_path("/thread/a/path" + std::to_string(i)));
  }).join();
  std::thread([&] {
    for (int i = 0; i < 3; ++i) b.push_back(m.get_or_add_path("/thread/b/path" + std::to_string(i)));
  }).join();
  EXPECT_EQ(a, (std::vector<std::string>{"$P1", "$P2", "$P3"}));
  EXPECT_EQ(b, (std::vector<std::string>{"$P101", "$P102", "$P103"}));
  EXPECT_EQ(m.get_or_add_path("/main/thread/path"), "$P201");
}

TEST(DictionaryManager, TextsBelowThresholdsComeBackUnregistered) {
  struct Case {
    const char* kind;
    std::string text;
    bool registered;
  };
  // Paths and macros need ten bytes and packages five. A leading dollar sign bars a path of any
  // length shown here, but not a macro or a package. A text that is turned down comes back
  // unchanged, so a caller can put the result in place of the text either way.
  const std::vector<Case> cases = {
      {"path", "", false},
      {"path", "123456789", false},
      {"path", "1234567890", true},
      {"path", "$123456789ab", false},
      {"macro", "123456789", false},
      {"macro", "1234567890", true},
      {"macro", "$234567890", true},
      {"package", "abcd", false},
      {"package", "abcde", true},
      {"package", "$bcde", true},
  };
  for (const Case& c : cases) {
    // A fresh manager for each case makes the entry count below speak for that case alone.
    DictionaryManager m;
    const std::string kind = c.kind;
    std::string result;
    if (kind == "path") result = m.get_or_add_path(c.text);
    if (kind == "macro") result = m.get_or_add_macro(c.text);
    if (kind == "package") result = m.get_or_add_package(c.text);
    const Dictionary d = m.snapshot();
    const std::size_t entries = d.paths.size() + d.macros.size() + d.packages.size();
    if (c.registered) {
      EXPECT_EQ(result[0], '$') << kind << " " << c.text;
      EXPECT_NE(result, c.text);
      EXPECT_EQ(entries, 1u) << kind << " " << c.text;
      EXPECT_EQ(m.find_reference(result)->text, c.text);
    } else {
      EXPECT_EQ(result, c.text) << kind << " " << c.text;
      EXPECT_EQ(entries, 0u) << kind << " " << c.text;
    }
  }
}

// A reference the input spells is never issued, so no expansion can take
// that word of the input for one of the document's references.
TEST(DictionaryManager, NumbersTheInputSpellsAreNeverIssued) {
  DictionaryManager m;
  // Traced for macros: $M1 and $M3x reserve 1 and 3, the letter after the digits notwithstanding,
  // so the two texts get 2 and 4. The last path number is 2 to the power of 64, one more than 64
  // bits can hold; it must not disturb the others, and $P1 is still given out.
  m.reserve_literal_references("echo $M1 $M3x $PK1 $P2 $C1 $Q1 $M01 $P18446744073709551616");
  EXPECT_EQ(m.get_or_add_macro("repeated line one"), "$M2");
  EXPECT_EQ(m.get_or_add_macro("repeated line two"), "$M4");
  EXPECT_EQ(m.get_or_add_package("org.demo"), "$PK2");
  EXPECT_EQ(m.get_or_add_path("/home/user/a"), "$P1");
  EXPECT_EQ(m.get_or_add_path("/home/user/b"), "$P3");
  // An alias number comes from the same counter as the paths, so the two can't collide: it takes
  // 4, and the next path gets 5.
  EXPECT_EQ(m.take_path_alias_number(), 4u);
  EXPECT_EQ(m.get_or_add_path("/home/user/c"), "$P5");
  // A shield has no minimum length like that of a path: two bytes are registered. It is stored
  // among the aliases, and the repeat returns the reference made first.
  EXPECT_EQ(m.get_or_add_shield("PG"), "$Q2");
  EXPECT_EQ(m.get_or_add_shield("PG"), "$Q2");
  m.add_compile_commands({"gcc -c a.c -o a.o"});
  const Dictionary d = m.snapshot();
  EXPECT_EQ(d.flags, (StringMap{{"$C2", "gcc -c a.c -o a.o"}}));
  EXPECT_EQ(d.aliases, (StringMap{{"$Q2", "PG"}}));
  EXPECT_EQ(m.find_reference("$Q2"), (std::optional<RegisteredText>{{"PG", DictCategory::General}}));
  // A reserved number is skipped in every block, not only the first.
  DictionaryManager many;
  // The first hundred texts get 1 to 100, the next 48 get 102 to 149, and the last two get 151 and
  // 152. That is why $M101 must be unknown and $M152 must exist.
  many.reserve_literal_references("$M101 $M150");
  for (int i = 1; i <= 150; ++i) many.get_or_add_macro("macro text number " + std::to_string(i));
  EXPECT_FALSE(many.find_reference("$M101"));
  EXPECT_TRUE(many.find_reference("$M152"));
}

// The parallel road scans stretches of its input for literal references at
// once: the numbers of any grouping of the lines are those of the whole text.
TEST(DictionaryManager, LiteralNumbersOfTheLinesInAnyGroupingAreThoseOfTheText) {
  // The dollar sign is listed three times to make references frequent, and the zero brings in
  // numbers with leading zeros. The fixed seed below makes a failing round come back in the next
  // run.
  const std::string alphabet = "$$$PKMDCQx01239 \n";
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const size_t length = random() % 200;
    for (size_t i = 0; i < length; ++i) text.push_back(alphabet[random() % alphabet.size()]);
    const ReservedNumbers whole = literal_reference_numbers(text);
    ReservedNumbers grouped;
    // Cuts fall only behind line feeds because no reference contains one. A cut inside $M12,
    // between the two digits, would report 1 in place of 12 and the union would differ from the
    // whole.
    size_t start = 0;
    while (start < text.size()) {
      // Each stretch but the last ends after a line feed chosen at random.
      size_t end = text.size();
      for (size_t lf = text.find('\n', start); lf != std::string::npos; lf = text.find('\n', lf + 1)) {
        if (random() % 3 == 0) {
          end = lf + 1;
          break;
        }
      }
      const ReservedNumbers part = literal_reference_numbers(std::string_view(text).substr(start, end - start));
      // The numbers are merged form by form, so that a 3 seen for macros in one stretch doesn't
      // reserve a 3 for paths.
      for (size_t form = 0; form < part.size(); ++form) grouped[form].insert(part[form].begin(), part[form].end());
      start = end;
    }
    ASSERT_EQ(grouped, whole) << text;
  }
  // reserve() of the numbers reserves what reserve_literal_references does.
  DictionaryManager scanned(ManagerAccess::Owned);
  DictionaryManager given(ManagerAccess::Owned);
  const std::string input = "$M1 $M2 $P1\n$M4\n";
  scanned.reserve_literal_references(input);
  given.reserve(literal_reference_numbers(input));
  for (int i = 1; i <= 2; ++i) {
    const std::string text = "registered text " + std::to_string(i);
    ASSERT_EQ(given.get_or_add_macro(text), scanned.get_or_add_macro(text)) << i;
    ASSERT_EQ(given.get_or_add_path("/p/" + text), scanned.get_or_add_path("/p/" + text)) << i;
  }
  // With 1, 2 and 4 reserved, the two texts of the loop took 3 and 5, which leaves 6 for this one.
  EXPECT_EQ(given.get_or_add_macro("one more registered text"), "$M6");
}

TEST(DictionaryManager, AnOwnedManagerNumbersLikeOneThreadOfASharedOne) {
  DictionaryManager shared;
  DictionaryManager owned(ManagerAccess::Owned);
  // The loop runs to 160 texts so that both managers cross the end of a block of a hundred, with a
  // reserved number on either side of it. An owned manager has to skip the same numbers and leave
  // the same gaps as a single thread on a shared one.
  shared.reserve_literal_references("$M3 $P150");
  owned.reserve_literal_references("$M3 $P150");
  for (int i = 1; i <= 160; ++i) {
    const std::string text = "registered text " + std::to_string(i);
    ASSERT_EQ(owned.get_or_add_macro(text), shared.get_or_add_macro(text)) << i;
    ASSERT_EQ(owned.get_or_add_path("/p/" + text), shared.get_or_add_path("/p/" + text)) << i;
    ASSERT_EQ(owned.get_or_add_macro(text), shared.get_or_add_macro(text)) << i;  // a repeat
  }
  // 160 paths with 150 skipped use the numbers up to 161, so both managers should offer 162 here.
  EXPECT_EQ(owned.take_path_alias_number(), shared.take_path_alias_number());
  const Dictionary a = owned.snapshot(), b = shared.snapshot();
  EXPECT_EQ(a.macros, b.macros);
  EXPECT_EQ(a.paths, b.paths);
}

// Registers one entry of every kind, a repeat of an entry made before and an
// alias, as a plugin's attempt at a slice may.
void register_an_attempt(DictionaryManager& m, const std::string& tag) {
  m.get_or_add_macro("macro of the attempt " + tag);
  // This text is a repeat in a test that registered it beforehand, and a new entry in a test that
  // did not. A rollback must keep it in the first case and drop it in the second.
  m.get_or_add_macro("kept before any attempt");
  // Each call uses two path numbers, one for this path and one for the alias number drawn at the
  // end, which leaves no entry in the paths.
  m.get_or_add_path("/attempt/" + tag + "/file.c");
  m.get_or_add_package("org.attempt." + tag);
  m.add_compile_commands({"gcc -c attempt_" + tag + ".c"});
  m.get_or_add_shield("$M" + tag);
  (void)m.take_path_alias_number();
}

TEST(DictionaryManager, ARolledBackAttemptLeavesTheManagerAsItWas) {
  DictionaryManager m(ManagerAccess::Owned);
  // With 3 barred for macros and 4 for paths, attempt one gets $M2, $P2 and the alias number 3,
  // and attempt two gets $M4, $P5 and the alias number 6. The checks below rely on these numbers.
  m.reserve_literal_references("the input spells $M3 and $P4");
  EXPECT_EQ(m.get_or_add_macro("kept before any attempt"), "$M1");
  EXPECT_EQ(m.get_or_add_path("/kept/before/any/attempt"), "$P1");
  const Dictionary before = m.snapshot();

  // Marks nest: the inner one is rolled back first, then the outer one, which also takes back what
  // was registered after the inner rollback.
  const DictionaryManager::Mark outer = m.mark();
  register_an_attempt(m, "one");
  const DictionaryManager::Mark inner = m.mark();
  register_an_attempt(m, "two");
  EXPECT_EQ(m.get_or_add_macro("macro of the attempt two"), "$M4");  // $M3 is the input's
  EXPECT_EQ(m.get_or_add_path("/attempt/two/file.c"), "$P5");         // $P3 an alias, $P4 the input's
  // The answer depends on the mark asked about: $M2 was made between the two marks, so it is later
  // than the outer one but not than the inner one. A directory reference is no registration at
  // all, since directories are numbered by a snapshot, so $D9 is later than neither.
  EXPECT_TRUE(m.issued_after("$M4", inner));
  EXPECT_FALSE(m.issued_after("$M2", inner));
  EXPECT_TRUE(m.issued_after("$M2", outer));
  EXPECT_FALSE(m.issued_after("$M1", outer));
  EXPECT_TRUE(m.issued_after("$PK2", inner));
  EXPECT_FALSE(m.issued_after("$D9", outer));
  m.roll_back(inner);
  EXPECT_FALSE(m.find_reference("$M4"));
  EXPECT_FALSE(m.find_reference("$P5"));
  EXPECT_EQ(m.find_reference("$M2")->text, "macro of the attempt one");
  // The outer attempt goes on from where the inner one began.
  EXPECT_EQ(m.get_or_add_macro("macro after the inner attempt"), "$M4");
  m.roll_back(outer);

  // The comparison covers all the maps at once, so a leftover of any kind in the snapshot fails
  // here. The lookups by reference and the counters are not part of a snapshot and are checked
  // separately below.
  EXPECT_EQ(m.snapshot(), before);
  for (const char* reference : {"$M2", "$M4", "$P2", "$PK1", "$C1", "$Q1"}) {
    EXPECT_FALSE(m.find_reference(reference)) << reference;
  }
  // The numbers go to the next texts as though nothing had been registered.
  EXPECT_EQ(m.get_or_add_macro("macro of the attempt one"), "$M2");
  // The repeat inside the attempts must not have tied this older text to them: it still answers
  // with its first number after both rollbacks.
  EXPECT_EQ(m.get_or_add_macro("kept before any attempt"), "$M1");
  EXPECT_EQ(m.get_or_add_path("/next/path/after/it"), "$P2");
  // The number 3 was drawn as an alias number in attempt one. Getting it again shows that a
  // rollback returns numbers that had no entry as well.
  EXPECT_EQ(m.take_path_alias_number(), 3u);
  EXPECT_EQ(m.get_or_add_package("org.next.package"), "$PK1");
}

TEST(DictionaryManager, AReleasedAttemptKeepsItsEntries) {
  DictionaryManager m(ManagerAccess::Owned);
  const DictionaryManager::Mark outer = m.mark();
  const DictionaryManager::Mark inner = m.mark();
  register_an_attempt(m, "one");
  // Releasing the inner mark keeps its entries only as far as the inner mark is concerned. The
  // outer mark is still open, so rolling it back takes both attempts away, including the one that
  // was released.
  m.release(inner);
  register_an_attempt(m, "two");
  m.roll_back(outer);
  EXPECT_TRUE(m.snapshot().macros.empty());

  const DictionaryManager::Mark kept = m.mark();
  register_an_attempt(m, "three");
  m.release(kept);
  const Dictionary d = m.snapshot();
  // The counters went back to the start with the outer rollback, so numbering begins at one again.
  // The text that says it was kept before is new in this test and therefore gets $M2.
  EXPECT_EQ(d.macros, (StringMap{{"$M1", "macro of the attempt three"}, {"$M2", "kept before any attempt"}}));
  EXPECT_EQ(d.paths, (StringMap{{"$P1", "/attempt/three/file.c"}}));
  EXPECT_EQ(m.get_or_add_macro("macro of the attempt three"), "$M1");
  // Past the last open mark nothing can be taken back.
  const DictionaryManager::Mark late = m.mark();
  m.roll_back(late);
  EXPECT_EQ(m.snapshot(), d);
}

TEST(DictionaryManager, ASharedManagerKeepsWhatARollBackWouldTake) {
  DictionaryManager m;
  // On a shared manager a mark is inactive: nothing counts as issued after it, and rolling back to
  // it is harmless but has no effect. Callers that need to undo an attempt have to use an owned
  // manager.
  const DictionaryManager::Mark mark = m.mark();
  EXPECT_FALSE(mark.active);
  EXPECT_EQ(m.get_or_add_macro("registered after the mark"), "$M1");
  EXPECT_FALSE(m.issued_after("$M1", mark));
  m.roll_back(mark);
  EXPECT_EQ(m.find_reference("$M1")->text, "registered after the mark");
}

// A chunk of the parallel road takes back an attempt before it is adopted:
// the parent numbers as though the chunk had never registered it.
TEST(DictionaryManager, AChunksRolledBackAttemptNeverReachesTheParent) {
  DictionaryManager parent(ManagerAccess::Owned);
  parent.get_or_add_macro("the parent's own line");  // $M1
  auto chunk = DictionaryManager::chunk_of(parent);
  EXPECT_EQ(chunk->get_or_add_macro("the chunk keeps this"), "$M2");
  const DictionaryManager::Mark mark = chunk->mark();
  // Three hundred texts reach well past one block of a hundred, so the rollback has to restore the
  // numbering across blocks for the next text to get $M3.
  for (int i = 0; i < 300; ++i) chunk->get_or_add_macro("a key the attempt registered " + std::to_string(i));
  chunk->get_or_add_path("/attempt/only/path");
  chunk->roll_back(mark);
  EXPECT_EQ(chunk->get_or_add_macro("the chunk keeps this too"), "$M3");
  EXPECT_FALSE(chunk->find_reference("$M4"));
  // The map holds just the two references the chunk kept. An entry for anything from the attempt
  // would mean that the rollback left traces behind in the chunk.
  const ReferenceMap map = parent.adopt(*chunk);
  EXPECT_EQ(map, (ReferenceMap{{"$M2", "$M2"}, {"$M3", "$M3"}}));
  EXPECT_EQ(parent.snapshot().macros, (StringMap{{"$M1", "the parent's own line"},
                                                 {"$M2", "the chunk keeps this"},
                                                 {"$M3", "the chunk keeps this too"}}));
  EXPECT_TRUE(parent.snapshot().paths.empty());
}

TEST(RenumberReferences, ReplacesWholeReferenceTokensInOnePass) {
  // $M7 leads to $M70, which is itself a key leading to $M2. A second pass over the output, or
  // replacing key by key, would end at $M2 and give a different text.
  const ReferenceMap map = {{"$P7", "$P1"}, {"$M7", "$M70"}, {"$M70", "$M2"}, {"$PK7", "$PK1"}};
  struct Case { std::string text; std::optional<std::string> expected; };
  // A reference counts only as a whole token: a letter or a further digit behind it, as in $P7x or
  // $M77, leaves it alone, while a dollar sign in front, as in $$M7, does not. No value is
  // returned when nothing was replaced, so a caller can go on using its own text.
  const Case cases[] = {
      {"$P7/main.c:12 $M7", "$P1/main.c:12 $M70"},  // what is put in is not scanned again
      {"$PK7 and $P7x and $M77 and $", "$PK1 and $P7x and $M77 and $"},
      {"no references here", std::nullopt},
      {"$Q1 $P8 stay", std::nullopt},
      {"$$M7$M7", "$$M70$M70"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(renumber_references(c.text, map), c.expected);
  }
  EXPECT_EQ(renumber_references("$P7", {}), std::nullopt);
}

TEST(ReferenceMap, AnswersForEveryKeyItWasGiven) {
  // Numbers in and out of order, far from the first, in every form, and keys
  // that are no reference at all: each answers with its own value.
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"$M500", "$M1"},  {"$M501", "$M2"},   {"$M499", "$M3"},      {"$M9000000", "$M4"}, {"$M600", "$M5"},
      {"$P7", "$P1"},    {"$PK7", "$PK1"},   {"$C3", "$C9"},        {"$Q12", "$Q2"},      {"$P", "a"},
      {"$M07", "b"},     {"$P7x", "c"},      {"plain", "d"},        {"$X1", "e"},         {"$M502", ""}};
  ReferenceMap map;
  for (const auto& [from, to] : entries) EXPECT_TRUE(map.emplace(from, to)) << from;
  // Adding a key a second time is refused and the first value stays, for a key inside a dense run
  // and for one far away from it. The size check and the loop below confirm that nothing was
  // overwritten or added.
  EXPECT_FALSE(map.emplace("$M500", "$M77"));
  EXPECT_FALSE(map.emplace("$M9000000", "$M77"));
  EXPECT_EQ(map.size(), entries.size());
  for (const auto& [from, to] : entries) {
    ASSERT_NE(map.find(from), nullptr) << from;
    EXPECT_EQ(*map.find(from), to) << from;
    EXPECT_EQ(map.at(from), to) << from;
  }
  // These keys lie close to ones that are present: just outside the run 499 to 502, the same
  // number in another form, or the same number with a leading zero. An empty value, as $M502 has,
  // is still found and must not be confused with an absent key.
  for (std::string_view absent : {"$M498", "$M503", "$M7", "$P8", "$PK8", "$C0", "$M", "$M0500", "$Q", "$"}) {
    EXPECT_EQ(map.find(absent), nullptr) << absent;
  }
  EXPECT_THROW((void)map.at("$M1"), std::out_of_range);
  // The order of the additions does not matter to equality; a value does.
  ReferenceMap backwards;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) backwards.emplace(it->first, it->second);
  EXPECT_EQ(map, backwards);
  backwards = ReferenceMap{{"$M500", "$M1"}};
  // This compares the full map with one that holds a single entry of it, so a matching entry alone
  // doesn't make maps equal.
  EXPECT_FALSE(map == backwards);
  EXPECT_FALSE((ReferenceMap{{"$M1", "$M2"}} == ReferenceMap{{"$M1", "$M3"}}));
  EXPECT_TRUE(ReferenceMap().empty());
}

TEST(DictionaryManager, ChunksAdoptedInOrderNumberLikeOneManager) {
  DictionaryManager parent(ManagerAccess::Owned);
  parent.reserve_literal_references("literal $M2 in the input");
  const std::string shield = parent.get_or_add_shield("look-alike");
  // Two chunks register in their own order; the first shares a text with
  // the second and names its path reference inside a macro.
  auto first = DictionaryManager::chunk_of(parent);
  auto second = DictionaryManager::chunk_of(parent);
  // Both chunks start from the parent's state, so their numbers overlap: each has its own $M1 and
  // $P1. The second chunk registers first on purpose, to show that the time of registration has no
  // say in the final numbers.
  EXPECT_EQ(second->get_or_add_macro("shared repeated line"), "$M1");
  EXPECT_EQ(second->get_or_add_path("/only/in/second"), "$P1");
  EXPECT_EQ(second->take_path_alias_number(), 2u);
  const std::string path = first->get_or_add_path("/home/user/project/src");
  EXPECT_EQ(first->get_or_add_macro("first chunk line"), "$M1");
  EXPECT_EQ(first->get_or_add_macro("shared repeated line"), "$M3");  // $M2 is the input's
  EXPECT_EQ(first->get_or_add_macro("built on " + path + "/main.c"), "$M4");
  // A chunk answers for the parent's entries it did not make.
  EXPECT_EQ(first->find_reference(shield), (std::optional<RegisteredText>{{"look-alike", DictCategory::General}}));
  // The chunks have been filled, but the parent knows none of their entries before it adopts them.
  EXPECT_FALSE(parent.find_reference("$M1"));

  const ReferenceMap from_first = parent.adopt(*first);
  // The parent already holds the shared line as $M3 from the first chunk, so the second chunk's
  // $M1 is mapped there and no new entry is made. Its $P1 moves to $P2, and its alias number 2
  // moves to 3 although no path is stored under it. Text written with the chunk's numbers has to
  // be rewritten through this map.
  const ReferenceMap from_second = parent.adopt(*second);
  EXPECT_EQ(from_first, (ReferenceMap{{"$P1", "$P1"}, {"$M1", "$M1"}, {"$M3", "$M3"}, {"$M4", "$M4"}}));
  EXPECT_EQ(from_second, (ReferenceMap{{"$M1", "$M3"}, {"$P1", "$P2"}, {"$P2", "$P3"}}));
  const Dictionary d = parent.snapshot();
  EXPECT_EQ(d.macros, (StringMap{{"$M1", "first chunk line"},
                                 {"$M3", "shared repeated line"},
                                 {"$M4", "built on $P1/main.c"}}));
  EXPECT_EQ(d.paths, (StringMap{{"$P1", "/home/user/project/src"}, {"$P2", "/only/in/second"}}));
  EXPECT_EQ(d.aliases, (StringMap{{shield, "look-alike"}}));
  // The entries the adoption moved over from the chunks answer as entries
  // the parent made itself: by reference and, registered again, by text.
  EXPECT_EQ(parent.find_reference("$M3"), (std::optional<RegisteredText>{{"shared repeated line", DictCategory::Noise}}));
  EXPECT_EQ(parent.find_reference("$P2"), (std::optional<RegisteredText>{{"/only/in/second", DictCategory::General}}));
  EXPECT_EQ(parent.get_or_add_macro("shared repeated line"), "$M3");
  EXPECT_EQ(parent.get_or_add_path("/home/user/project/src"), "$P1");
  // 1, 3 and 4 are in use and 2 belongs to the input, so the parent goes on at 5.
  EXPECT_EQ(parent.get_or_add_macro("a line after the chunks"), "$M5");
}

TEST(DictionaryManager, AdoptionRenumbersReferencesInsideEntries) {
  DictionaryManager parent(ManagerAccess::Owned);
  parent.get_or_add_path("/taken/before/chunks");  // $P1
  auto chunk = DictionaryManager::chunk_of(parent);
  auto late = DictionaryManager::chunk_of(parent);
  EXPECT_EQ(late->get_or_add_path("/late/chunk/path/x"), "$P2");
  EXPECT_EQ(chunk->get_or_add_path("/chunk/path/one/x"), "$P2");
  // The macro text contains a reference that is valid in this chunk alone. Once the other chunk
  // has taken $P2 in the parent, an unchanged text would point to that chunk's path, so adoption
  // must rewrite each occurrence inside the entry to $P3.
  EXPECT_EQ(chunk->get_or_add_macro("cc $P2/a.c -o $P2/a.o"), "$M1");
  EXPECT_EQ(chunk->get_or_add_macro("warning: $P2/b.c unused"), "$M2");
  parent.adopt(*late);  // takes $P2 first
  const ReferenceMap map = parent.adopt(*chunk);
  EXPECT_EQ(map.at("$P2"), "$P3");
  EXPECT_EQ(parent.snapshot().macros,
            (StringMap{{"$M1", "cc $P3/a.c -o $P3/a.o"}, {"$M2", "warning: $P3/b.c unused"}}));
  // The category travels with the entry through the adoption and the rewriting: the line with the
  // warning stays a signal, the plain one stays noise.
  EXPECT_EQ(parent.find_reference("$M1")->category, DictCategory::Noise);
  EXPECT_EQ(parent.find_reference("$M2")->category, DictCategory::Signal);
}

TEST(DictionaryManager, ChunksReadTheParentWhileItAdoptsOthers) {
  DictionaryManager parent(ManagerAccess::Owned);
  const std::string shield = parent.get_or_add_shield("look-alike");
  const std::string path = parent.get_or_add_path("/before/the/chunks");
  auto early = DictionaryManager::chunk_of(parent);
  auto late = DictionaryManager::chunk_of(parent);
  // The many entries make the adoption last long enough to overlap with the reader below.
  for (int i = 0; i < 2000; ++i) early->get_or_add_macro("early chunk line number " + std::to_string(i));
  EXPECT_EQ(early->get_or_add_path("/early/chunk/only"), "$P2");

  // The late chunk keeps reading while the parent adopts the early one, as
  // the parallel road has it: the adopted entries' lookups are held back
  // until no chunk runs.
  parent.hold_new_lookups();
  std::atomic<bool> adopted{false};
  std::atomic<int> wrong{0};
  std::thread reader([&] {
    // The body runs before the flag is tested, so the reader makes at least one pass even when the
    // adoption finishes first.
    do {
      if (late->find_reference(shield) != RegisteredText{"look-alike", DictCategory::General}) ++wrong;
      if (late->find_reference(path) != RegisteredText{"/before/the/chunks", DictCategory::General}) ++wrong;
    } while (!adopted.load());
  });
  parent.adopt(*early);
  adopted = true;
  // The reader is joined before the held lookups are released, since the release changes what a
  // running chunk may be reading.
  reader.join();
  // The caller decides how the work is run: the function gets a count and must call the work once
  // for each index below it. Here that is done in turn on this thread.
  parent.release_held_lookups([](std::size_t count, const std::function<void(std::size_t)>& work) {
    for (std::size_t i = 0; i < count; ++i) work(i);
  });
  EXPECT_EQ(wrong.load(), 0);

  // What the parent adopted meanwhile is no entry of the late chunk's: its
  // own numbers overlap them.
  EXPECT_EQ(parent.find_reference("$M1")->text, "early chunk line number 0");
  EXPECT_EQ(parent.find_reference("$P2")->text, "/early/chunk/only");
  // The parent has an $M1 by now, but it was adopted after this chunk began. Answering with it
  // would be wrong, as the chunk may give the same number to a text of its own, as it does with
  // $P2 below.
  EXPECT_FALSE(late->find_reference("$M1"));
  EXPECT_FALSE(late->find_reference("$P2"));
  EXPECT_FALSE(late->find_reference("$P"));
  EXPECT_FALSE(late->find_reference("$P1x"));
  EXPECT_EQ(late->get_or_add_path("/late/chunk/only"), "$P2");
  EXPECT_EQ(late->find_reference("$P2")->text, "/late/chunk/only");
}

TEST(DictionaryManager, HeldLookupsEndAsTheImmediateOnes) {
  // The same chunks adopted by two parents, one holding the new entries'
  // lookups until the end: the parents answer alike afterwards.
  const auto fill = [](DictionaryManager& parent) {
    parent.get_or_add_path("/taken/before/chunks");
    parent.get_or_add_macro("first chunk line 3");
    auto first = DictionaryManager::chunk_of(parent);
    auto second = DictionaryManager::chunk_of(parent);
    // The two chunks are made to overlap. The second one repeats its own lines after 2000, and its
    // multiples of seven match lines of the first up to i = 428, where 7 * 428 = 2996 is still
    // below 3000. Adoption therefore meets repeats within a chunk, texts shared between chunks,
    // and new ones.
    for (int i = 0; i < 3000; ++i) {
      first->get_or_add_macro("first chunk line " + std::to_string(i));
      second->get_or_add_macro("second chunk line " + std::to_string(i % 2000));
      second->get_or_add_macro("first chunk line " + std::to_string(i * 7));
      second->get_or_add_path("/second/chunk/dir" + std::to_string(i % 7) + "/file");
      first->get_or_add_package("package-" + std::to_string(i % 11));
    }
    first->get_or_add_macro("cc $P2/a.c -o $P2/a.o");
    second->take_path_alias_number();
    second->get_or_add_shield("look-alike");
    return std::pair{first, second};
  };
  DictionaryManager immediate(ManagerAccess::Owned);
  DictionaryManager held(ManagerAccess::Owned);
  // Both parents are filled by the same calls in the same order, so any difference found later
  // comes from holding the lookups or from running in blocks.
  auto [a1, a2] = fill(immediate);
  auto [b1, b2] = fill(held);
  const ReferenceMap immediate_first = immediate.adopt(*a1);
  const ReferenceMap immediate_second = immediate.adopt(*a2);

  // The held parent also looks the chunks' texts up in blocks, in any order.
  const DictionaryManager::RunEach backwards = [](std::size_t count, const std::function<void(std::size_t)>& work) {
    // The index is tested before it is lowered, so the loop runs from count - 1 down to 0 and a
    // count of zero runs nothing, without the unsigned value wrapping into the loop. The reversed
    // order would expose work that depends on an earlier index.
    for (std::size_t i = count; i-- > 0;) work(i);
  };
  held.hold_new_lookups();
  const ReferenceMap held_first = held.adopt(*b1, &backwards);
  // A chunk still running reads only what the parent had before it began,
  // and the adopted entries wait: no lookup finds them yet.
  EXPECT_EQ(b2->find_reference("$P1")->text, "/taken/before/chunks");
  // This entry was in the parent before the hold and stays visible, while $M2 came with the
  // adoption and does not.
  EXPECT_EQ(held.find_reference("$M1")->text, "first chunk line 3");
  EXPECT_FALSE(held.find_reference("$M2"));
  // The second chunk shares texts with the first, whose lookups are still held. Those texts must
  // be recognised all the same, or they would get a second number and the maps would differ from
  // the immediate ones.
  const ReferenceMap held_second = held.adopt(*b2, &backwards);
  EXPECT_EQ(held_first, immediate_first);
  EXPECT_EQ(held_second, immediate_second);
  std::vector<std::size_t> ran;
  held.release_held_lookups([&](std::size_t count, const std::function<void(std::size_t)>& work) {
    for (std::size_t i = count; i-- > 0;) {
      ran.push_back(i);
      work(i);
    }
  });
  // Without this check the test would also pass if the hold did nothing and there were no lookups
  // left to make.
  EXPECT_FALSE(ran.empty());

  const Dictionary expected = immediate.snapshot();
  const Dictionary got = held.snapshot();
  EXPECT_EQ(got.macros, expected.macros);
  EXPECT_EQ(got.paths, expected.paths);
  EXPECT_EQ(got.packages, expected.packages);
  EXPECT_EQ(got.aliases, expected.aliases);
  EXPECT_EQ(got.directories, expected.directories);
  for (const std::string reference : {"$M1", "$M450", "$M2501", "$M5999", "$P2", "$P9", "$PK3", "$Q1"}) {
    EXPECT_EQ(held.find_reference(reference), immediate.find_reference(reference)) << reference;
  }
  // A known text and a new one are registered in both parents: the first shows that lookups by
  // text were completed, the second that the counters stand at the same number.
  EXPECT_EQ(held.get_or_add_macro("second chunk line 5"), immediate.get_or_add_macro("second chunk line 5"));
  EXPECT_EQ(held.get_or_add_macro("after the chunks"), immediate.get_or_add_macro("after the chunks"));
}

TEST(DictionaryManager, TextsAreRegisteredVerbatim) {
  DictionaryManager m;
  // Three spellings of one directory are three texts with three references. Separators are unified
  // when a snapshot looks for directories, not at registration.
  EXPECT_EQ(m.get_or_add_path("C:\\Work\\Src"), "$P1");
  EXPECT_EQ(m.get_or_add_path("C:/Work/Src"), "$P2");
  EXPECT_EQ(m.get_or_add_path("c:\\work\\src"), "$P3");
}

TEST(DictionaryManager, MacroCategoriesFollowSignalWords) {
  DictionaryManager m;
  const std::string failed = m.get_or_add_macro("Build FAILED");
  const std::string noise = m.get_or_add_macro("compiling foo.c");
  EXPECT_EQ(m.find_reference(failed)->category, DictCategory::Signal);
  EXPECT_EQ(m.find_reference(noise)->category, DictCategory::Noise);
  EXPECT_EQ(m.find_reference(m.get_or_add_path("/some/long/path"))->category, DictCategory::General);
  EXPECT_EQ(m.find_reference(m.get_or_add_package("org.demo"))->category, DictCategory::General);
  // A number that was not issued and a directory reference both give no value. Directories exist
  // in a snapshot alone, so the manager has no entry to answer with.
  EXPECT_EQ(m.find_reference("$M99"), std::nullopt);
  EXPECT_EQ(m.find_reference("$D1"), std::nullopt);

  struct Case {
    std::string text;
    DictCategory category;
  };
  // A signal word is found anywhere in the text and in any mix of cases, but it has to be complete
  // and unbroken. The literals are split after their hex escapes because a following b, f or a
  // would be read as another hex digit.
  const std::vector<Case> cases = {
      {"Build FAILED", DictCategory::Signal},
      {"NullPointerException thrown", DictCategory::Signal},
      {"WARNING: unused variable", DictCategory::Signal},
      {"3 errors generated", DictCategory::Signal},
      {"\xC3\x9C" "berpr\xC3\xBC" "fung ERROR", DictCategory::Signal},
      {"compiling foo.c", DictCategory::Noise},
      {"\xC3\x9C" "berpr\xC3\xBC" "fung ok", DictCategory::Noise},
      {"fa il", DictCategory::Noise},
      {"eRrOr", DictCategory::Signal},
      {"Warnin", DictCategory::Noise},
      {"x fAiL", DictCategory::Signal},
      {"\xE2\x84\xAA" "aput", DictCategory::Noise},
      {"\xC3\xA9 EXCEPTION", DictCategory::Signal},
  };
  for (const Case& c : cases) EXPECT_EQ(macro_category(c.text), c.category) << c.text;
}

TEST(DictionaryManager, AddMacrosAndCompileCommands) {
  DictionaryManager m;
  m.add_macros({"-DFOO_ENABLED=1", "-DX=1", "-DFOO_ENABLED=1"});
  // The limit is ten bytes here too: "gcc -c x.c" has exactly ten and gets $C2, while "cc -c a.c"
  // has nine and is passed over. The repeated command uses no number.
  m.add_compile_commands({"gcc -c main.c -o main.o", "gcc -c x.c", "gcc -c main.c -o main.o", "cc -c a.c"});
  const Dictionary d = m.snapshot();
  EXPECT_EQ(d.macros, (StringMap{{"$M1", "-DFOO_ENABLED=1"}}));
  EXPECT_EQ(d.flags, (StringMap{{"$C1", "gcc -c main.c -o main.o"}, {"$C2", "gcc -c x.c"}}));
  EXPECT_EQ(m.find_reference("$C2")->category, DictCategory::General);
}

TEST(NormalizePathSeparators, TurnsBackslashesAndRunsIntoOneSlash) {
  // A run may mix both kinds of separator and may stand at the very start, so the double backslash
  // that opens a network path also becomes a single slash.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a//b///c", "a/b/c"},
      {"C:\\work\\\\src\\main.c", "C:/work/src/main.c"},
      {"\\\\server\\share", "/server/share"},
      {"/\\/x/", "/x/"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_path_separators(in), out) << in;
}

// Texts of slashes, backslashes and letters, whose unchanged start ends
// anywhere (inside a block of sixteen bytes, or a doubled slash across two
// blocks): the result is the one a byte-by-byte rewrite gives.
TEST(NormalizePathSeparators, AgreesWithRewritingEveryByte) {
  // This plain version is the yardstick: it looks at what it has already written, so a separator
  // behind another one is dropped whichever kind either of them was.
  const auto byte_by_byte = [](std::string_view text) {
    std::string out;
    for (char c : text) {
      if (c == '\\') c = '/';
      if (c == '/' && !out.empty() && out.back() == '/') continue;
      out.push_back(c);
    }
    return out;
  };
  std::mt19937 rng(7);
  const std::string alphabet = "//\\ab";
  const std::string sparse = "/abcdefgh";  // long clean runs, few doubled slashes
  for (int i = 0; i < 5000; ++i) {
    std::string text(rng() % 12, ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    ASSERT_EQ(normalize_path_separators(text), byte_by_byte(text)) << text;
    // Lengths up to 69 bytes span several blocks of sixteen, and a backslash is planted in about a
    // quarter of the texts, at any position. The short texts above are dense with separators
    // instead and cover inputs smaller than a block, the empty one included.
    std::string long_text(rng() % 70, ' ');
    for (char& c : long_text) c = sparse[rng() % sparse.size()];
    if (!long_text.empty() && rng() % 4 == 0) long_text[rng() % long_text.size()] = '\\';
    ASSERT_EQ(normalize_path_separators(long_text), byte_by_byte(long_text)) << long_text;
  }
  // A doubled slash split by the edge of a sixteen-byte block.
  EXPECT_EQ(normalize_path_separators("/abcdefghijklmn//sixteen-more-bytes"), "/abcdefghijklmn/sixteen-more-bytes");
}

// Registers `count` files below each given directory.
void register_files(DictionaryManager& m, const std::vector<std::string>& dirs, int count,
                    const std::string& sep = "/") {
  for (const std::string& dir : dirs) {
    for (int i = 0; i < count; ++i) m.get_or_add_path(dir + sep + "file" + std::to_string(i) + ".c");
  }
}

std::string ref_of(DictionaryManager& m, const std::string& path) {
  // Registering a known path returns its existing reference, so the tests also use this as a
  // lookup. The check for the dollar sign catches a path that was too short and came back as it
  // was.
  const std::string ref = m.get_or_add_path(path);
  EXPECT_EQ(ref[0], '$');
  return ref;
}

TEST(DictionarySnapshot, ExtractsTheCommonDirectoryOfTwoBusySubtrees) {
  DictionaryManager m;
  // Eleven files on each side are the least that works: a directory is taken here when two of its
  // children each have more than ten paths below them. The extra path below app is there to see a
  // value shortened.
  register_files(m, {"/home/user/project/src/app", "/home/user/project/src/lib"}, 11);
  const std::string models = ref_of(m, "/home/user/project/src/app/models");
  const Dictionary d = m.snapshot();
  EXPECT_EQ(d.directories, (StringMap{{"$D1", "/home/user/project/src"}}));
  EXPECT_EQ(d.paths.at(models), "$D1/app/models");
  EXPECT_EQ(d.paths.at(ref_of(m, "/home/user/project/src/lib/file3.c")), "$D1/lib/file3.c");
  // The path reference leads to a value that starts with $D1, so it takes two expansions to reach
  // the full path. The exclamation mark shows that text behind a reference is kept.
  EXPECT_EQ(d.resolve_recursive(models + "!"), "/home/user/project/src/app/models!");
  EXPECT_TRUE(d.files.empty());
  EXPECT_TRUE(d.custom.empty());
  EXPECT_TRUE(d.aliases.empty());
}

TEST(DictionarySnapshot, DirectoryNumbersTheInputSpellsAreSkipped) {
  DictionaryManager m;
  m.reserve_literal_references("cd $D1");
  register_files(m, {"/home/user/project/src/app", "/home/user/project/src/lib"}, 11);
  const std::string models = ref_of(m, "/home/user/project/src/app/models");
  const Dictionary d = m.snapshot();
  EXPECT_EQ(d.directories, (StringMap{{"$D2", "/home/user/project/src"}}));
  EXPECT_EQ(d.paths.at(models), "$D2/app/models");
}

TEST(DictionarySnapshot, TenPathsBelowADirectoryAreNotEnough) {
  DictionaryManager m;
  register_files(m, {"/home/user/project/src/app"}, 11);
  // With ten files this side is one short, which leaves src with a single busy child, and that
  // doesn't qualify.
  register_files(m, {"/home/user/project/src/lib"}, 10);
  EXPECT_TRUE(m.snapshot().directories.empty());
}

TEST(DictionarySnapshot, ShortTopLevelDirectoriesAreNeverRegistered) {
  DictionaryManager m;
  // Both children are busy enough, but "/usr/include/x" has 14 bytes and falls below the minimum
  // of 16, so a reference would save little.
  register_files(m, {"/usr/include/x/a", "/usr/include/x/b"}, 20);
  const Dictionary d = m.snapshot();
  EXPECT_TRUE(d.directories.empty());
  EXPECT_EQ(d.paths.at(ref_of(m, "/usr/include/x/a/file1.c")), "/usr/include/x/a/file1.c");
}

TEST(DictionarySnapshot, ThirdLevelDirectoryIsListedButPathsUseItsParent) {
  DictionaryManager m;
  const std::string base = "/home/user/project/src";
  // Counted from below, deeper_level_x has two children with 11 files each, components_v2 has bbb
  // with 11 and aaa with 22, and src has lib with 11 and app with 33. The directories app and aaa
  // have one busy child each and get no number.
  register_files(m, {base + "/lib", base + "/app/components_v2/bbb",
                     base + "/app/components_v2/aaa/deeper_level_x/p",
                     base + "/app/components_v2/aaa/deeper_level_x/q"},
                 11);
  const std::string deep = ref_of(m, base + "/app/components_v2/aaa/deeper_level_x/p/file0.c");
  const std::string mid = ref_of(m, base + "/app/components_v2/bbb/file0.c");
  const std::string top = ref_of(m, base + "/lib/file0.c");
  const Dictionary d = m.snapshot();
  EXPECT_EQ(d.directories, (StringMap{{"$D1", base},
                                      {"$D2", "$D1/app/components_v2"},
                                      {"$D3", "$D2/aaa/deeper_level_x"}}));
  // The path is shortened with $D2 although the longer $D3 would match as well. Expanding it goes
  // through $D2 and $D1 to the base, which is why the values have to be resolved repeatedly.
  EXPECT_EQ(d.paths.at(deep), "$D2/aaa/deeper_level_x/p/file0.c");
  EXPECT_EQ(d.paths.at(mid), "$D2/bbb/file0.c");
  EXPECT_EQ(d.paths.at(top), "$D1/lib/file0.c");
  EXPECT_EQ(d.resolve_recursive(deep), base + "/app/components_v2/aaa/deeper_level_x/p/file0.c");
}

// A path read out of a one-line log whose escaped line feeds join its paths
// (".../a.c:1: error ...\\n/home/...") can hold tens of thousands of pieces:
// the snapshot stays within a thread's stack, and the directories of the
// busy levels above come out as they do for short paths.
TEST(DictionarySnapshot, PathsOfManyThousandPiecesStayWithinTheStack) {
  std::string deep = "/home/ci/build";
  for (int i = 0; i < 50000; ++i) deep += "/mod" + std::to_string(i);
  DictionaryManager lone;
  const std::string lone_ref = ref_of(lone, deep);
  EXPECT_TRUE(lone.snapshot().directories.empty());
  EXPECT_EQ(lone.snapshot().paths.at(lone_ref), deep);

  // Twelve such paths, parting at their last piece, beside a busy short
  // group: the deep shared run would qualify only past the depth the trie
  // keeps, and none of it is taken.
  DictionaryManager m;
  register_files(m, {"/home/user/project/src/app", "/home/user/project/src/lib"}, 11);
  std::vector<std::string> refs;
  for (int i = 0; i < 12; ++i) refs.push_back(ref_of(m, deep + "/leaf" + std::to_string(i) + ".c"));
  const Dictionary d = m.snapshot();
  EXPECT_EQ(d.directories, (StringMap{{"$D1", "/home/user/project/src"}}));
  EXPECT_EQ(d.paths.at(refs[5]), deep + "/leaf5.c");

  // Within the depth the trie keeps, a deep busy directory is found.
  std::string kept = "/home/ci/build";
  // Two hundred levels are still inside the depth that is kept, so the limit that protects the
  // stack doesn't cost a directory as deep as this one.
  for (int i = 0; i < 200; ++i) kept += "/m" + std::to_string(i);
  DictionaryManager within;
  register_files(within, {kept + "/a", kept + "/b"}, 11);
  EXPECT_EQ(within.snapshot().directories, (StringMap{{"$D1", kept}}));
}

TEST(DictionarySnapshot, WindowsPathsComeBackWithForwardSlashes) {
  DictionaryManager m;
  // The directory is found and matched in its form with forward slashes, so a shortened path
  // resolves to that form and not to the spelling that was registered. The relative path with
  // backslashes matches no directory and keeps its own spelling.
  register_files(m, {"C:\\Users\\developer\\proj\\a", "C:\\Users\\developer\\proj\\b"}, 11, "\\");
  const std::string win = ref_of(m, "C:\\Users\\developer\\proj\\a\\file0.c");
  const std::string relative = ref_of(m, "src/main/app.c");
  const std::string relative_win = ref_of(m, "src\\main\\lib.c");
  const Dictionary d = m.snapshot();
  EXPECT_EQ(d.directories, (StringMap{{"$D1", "C:/Users/developer/proj"}}));
  EXPECT_EQ(d.paths.at(win), "$D1/a/file0.c");
  EXPECT_EQ(d.resolve_recursive(win), "C:/Users/developer/proj/a/file0.c");
  EXPECT_EQ(d.paths.at(relative), "src/main/app.c");
  EXPECT_EQ(d.paths.at(relative_win), "src\\main\\lib.c");
}

TEST(DictionarySnapshot, DirectoryMatchEndsAtAComponentBoundary) {
  DictionaryManager m;
  register_files(m, {"/opt/toolchain/lib/x", "/opt/toolchain/lib/y"}, 11);
  // This path starts with all the bytes of the directory, but the next byte is a 6 and not a
  // slash, so it must stay whole. Shortening it would turn lib64 into a reference followed by a
  // stray 64.
  const std::string lib64 = ref_of(m, "/opt/toolchain/lib64/libz.so");
  const std::string exact = ref_of(m, "/opt/toolchain/lib");
  // The doubled slash makes this a text and a reference of its own, yet it is matched after the
  // separators are unified, so it is shortened like the other spelling.
  const std::string doubled = ref_of(m, "/opt//toolchain/lib/x/file1.c");
  const Dictionary d = m.snapshot();
  EXPECT_EQ(d.directories, (StringMap{{"$D1", "/opt/toolchain/lib"}}));
  EXPECT_EQ(d.paths.at(lib64), "/opt/toolchain/lib64/libz.so");
  EXPECT_EQ(d.paths.at(exact), "$D1");
  EXPECT_EQ(d.paths.at(doubled), "$D1/x/file1.c");
}

TEST(DictionarySnapshot, DirectoryNumbersRestartInEverySnapshot) {
  DictionaryManager m;
  register_files(m, {"/srv/www/application/a", "/srv/www/application/b"}, 11);
  // Directory numbers belong to one snapshot and not to the manager: $D1 names another directory
  // in the next one. A shortened path must therefore be resolved with the directories of the
  // snapshot it came from.
  EXPECT_EQ(m.snapshot().directories, (StringMap{{"$D1", "/srv/www/application"}}));
  // A new group that sorts first takes $D1 in the next snapshot.
  register_files(m, {"/home/someone/workspace/a", "/home/someone/workspace/b"}, 11);
  EXPECT_EQ(m.snapshot().directories,
            (StringMap{{"$D1", "/home/someone/workspace"}, {"$D2", "/srv/www/application"}}));
}

TEST(DictionarySnapshot, PackagesMacrosAndFlagsAreCopiedWithoutCategory) {
  DictionaryManager m;
  // The Dictionary holds bare texts. The category of a macro is known to the manager alone and has
  // to be asked for there.
  m.get_or_add_package("com.example.Widget");
  m.get_or_add_macro("Build FAILED here");
  m.add_compile_commands({"g++ -std=c++20 -c x.cpp"});
  const Dictionary d = m.snapshot();
  EXPECT_EQ(d.packages, (StringMap{{"$PK1", "com.example.Widget"}}));
  EXPECT_EQ(d.macros, (StringMap{{"$M1", "Build FAILED here"}}));
  EXPECT_EQ(d.flags, (StringMap{{"$C1", "g++ -std=c++20 -c x.cpp"}}));
  EXPECT_TRUE(d.paths.empty());
  EXPECT_TRUE(d.directories.empty());
}

TEST(ExtractDirectories, QualificationNumberingAndValues) {
  using Children = std::map<std::string, TrieNode, std::less<>>;
  auto node = [](std::uint64_t count, Children children = {}) {
    TrieNode n;
    n.count = count;
    n.children = std::move(children);
    return n;
  };
  Children busy_pair = {{"x", node(11)}, {"y", node(11)}};
  Children top = {
      // Byte order: "B..." sorts before "a...".
      {"a_leaf_directory_name", node(11)},          // leaf above 10, 21 bytes
      {"B_leaf_directory_name", node(11)},
      {"short_leaf", node(50)},                     // under 16 bytes
      {"leaf_with_ten_only_x", node(10)},           // count not above 10
      {"C:", node(30, {{"Users", node(30, {{"someone", node(22, busy_pair)}})}})},
  };
  StringMap out;
  std::uint64_t counter = 1;
  // The recursion visits the children in byte order and numbers what qualifies: B, then C:, then
  // a. Below C: there is one busy child per level until someone, whose two children have 11 each,
  // and its path has exactly the 16 bytes needed. The counter belongs to the caller and moves from
  // 1 to 4.
  DictionaryManager::extract_directories(top, "", "", counter, out);
  EXPECT_EQ(out, (StringMap{{"$D1", "/B_leaf_directory_name"},
                            {"$D2", "C:/Users/someone"},
                            {"$D3", "/a_leaf_directory_name"}}));
  EXPECT_EQ(counter, 4u);

  StringMap nested;
  std::uint64_t nested_counter = 5;
  // With a directory above, each value starts with that reference and a slash, even the drive
  // letter, which had no slash in front at the top level.
  DictionaryManager::extract_directories(top, "$D9", "", nested_counter, nested);
  EXPECT_EQ(nested.at("$D5"), "$D9/B_leaf_directory_name");
  EXPECT_EQ(nested.at("$D6"), "$D9/C:/Users/someone");
}

// Many threads register overlapping and private texts of every kind while
// snapshots run; every text must end up with exactly one reference.
TEST(DictionaryManagerConcurrency, EveryTextGetsExactlyOneReference) {
  DictionaryManager m;
  constexpr int kThreads = 8;
  constexpr int kShared = 400;
  constexpr int kOwn = 150;
  auto shared_text = [](int i) { return "/shared/path/number/" + std::to_string(i); };
  auto own_text = [](int t, int i) { return "/own/thread" + std::to_string(t) + "/path/" + std::to_string(i); };

  // Each worker writes to its own map in a vector that has its full size from the start, so these
  // results need no lock. They are read again after the workers are joined.
  std::vector<std::map<std::string, std::string>> seen(kThreads);  // text -> reference, per thread
  std::atomic<bool> done{false};
  // Snapshots run all through the registrations, so a snapshot has to cope with entries arriving
  // while it copies.
  std::thread snapshotter([&] {
    while (!done.load()) {
      const Dictionary d = m.snapshot();
      EXPECT_TRUE(d.files.empty());
    }
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      std::vector<int> order(kShared);
      for (int i = 0; i < kShared; ++i) order[i] = i;
      // A different seed for each thread mixes the order, so the threads meet on the same text at
      // varying moments, some as the first to register it and some as a repeat.
      std::shuffle(order.begin(), order.end(), std::mt19937(t));
      for (int k = 0; k < kShared; ++k) {
        const std::string text = shared_text(order[k]);
        seen[t][text] = m.get_or_add_path(text);
        m.get_or_add_macro(text);
        m.get_or_add_package(text);
        m.add_compile_commands({text});
        if (k < kOwn) {
          const std::string own = own_text(t, k);
          seen[t][own] = m.get_or_add_path(own);
          m.get_or_add_macro(own);
        }
      }
    });
  }
  for (std::thread& w : workers) w.join();
  done = true;
  snapshotter.join();

  for (int t = 1; t < kThreads; ++t) {
    for (int i = 0; i < kShared; ++i) EXPECT_EQ(seen[t].at(shared_text(i)), seen[0].at(shared_text(i)));
  }
  const Dictionary d = m.snapshot();
  // 400 shared texts and 8 * 150 private ones make 1600 entries, where a text registered twice
  // would show as a surplus. Packages and flags received the shared texts alone, hence 400.
  EXPECT_EQ(d.paths.size(), static_cast<std::size_t>(kShared + kThreads * kOwn));
  EXPECT_EQ(d.macros.size(), static_cast<std::size_t>(kShared + kThreads * kOwn));
  EXPECT_EQ(d.packages.size(), static_cast<std::size_t>(kShared));
  EXPECT_EQ(d.flags.size(), static_cast<std::size_t>(kShared));
  for (const StringMap* map : {&d.paths, &d.macros, &d.packages, &d.flags}) {
    std::set<std::string> values;
    for (const auto& [ref, text] : *map) EXPECT_TRUE(values.insert(text).second) << text;
  }
  for (const auto& per_thread : seen) {
    for (const auto& [text, ref] : per_thread) EXPECT_EQ(m.find_reference(ref)->text, text);
  }
}

// Shards are made by the first registration that needs one: threads that
// start together on a fresh manager race to make the same shards, and must
// still share one shard, so one reference, per text.
TEST(DictionaryManagerConcurrency, ThreadsRacingOnAFreshManagerShareEachText) {
  constexpr int kThreads = 8;
  constexpr int kTexts = 64;
  for (int round = 0; round < 20; ++round) {
    DictionaryManager m;
    // All the threads wait here for the last one, so that their first registrations fall together
    // on a manager that has no shards yet. Later rounds repeat this with a new manager, since a
    // race need not show in one.
    std::latch start(kThreads);
    std::vector<std::vector<std::string>> refs(kThreads, std::vector<std::string>(kTexts));
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
      workers.emplace_back([&, t] {
        start.arrive_and_wait();
        for (int k = 0; k < kTexts; ++k) {
          // As 7 and 64 have no common factor, each thread reaches each of the 64 texts exactly
          // once. The shift by 5 for each thread makes them start at different texts: thread 0
          // goes 0, 7, 14 and thread 1 goes 5, 12, 19.
          const int i = (k * 7 + t * 5) % kTexts;
          refs[t][i] = m.get_or_add_macro("racing macro text " + std::to_string(i));
          // The reference must be resolvable as soon as the call returns, also for a thread that
          // received the number another thread had just created.
          EXPECT_EQ(m.find_reference(refs[t][i])->text, "racing macro text " + std::to_string(i));
        }
      });
    }
    for (std::thread& w : workers) w.join();
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(refs[t], refs[0]) << "round " << round;
    EXPECT_EQ(m.snapshot().macros.size(), static_cast<std::size_t>(kTexts));
  }
}

}  // namespace
}  // namespace quellarix::core::dictionary_manager
