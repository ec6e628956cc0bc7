#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/dictionary_engine/engine.hpp"
#include "core/dictionary_manager/manager.hpp"

namespace quellarix::core::dictionary_engine {
namespace {

using dictionary_manager::DictionaryManager;

TEST(ReferenceToken, EndsAtFirstCharacterThatIsNoLetterDigitOrUnderscore) {
  struct Case {
    std::string text;
    std::size_t dollar;
    std::size_t end;
  };
  const std::vector<Case> cases = {
      {"$P12/main.c", 0, 4},
      {"$M3_x", 0, 5},
      {"$", 0, 1},
      {"$ x", 0, 1},
      {"$.P1", 0, 1},
      {"$$P1", 0, 1},
      {"$$P1", 1, 4},
      {"a $P1", 2, 5},
      {"$P1\xC3\xA9.", 0, 5},          // é is Alphabetic
      {"$P1\xD9\xA3/", 0, 5},          // Arabic-Indic three (Nd)
      {"$P1\xE2\x85\xAB/", 0, 6},      // Roman numeral twelve (Nl)
      {"$P1\xC2\xBD/", 0, 5},          // vulgar half (No)
      {"$P1\xE2\x80\x94x", 0, 3},      // em dash ends the token
      {"$P1\xFFx", 0, 3},              // an ill-formed byte ends the token
      {"$P1\xC3", 0, 3},               // so does a truncated sequence
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reference_token_end(c.text, c.dollar), c.end) << c.text;
  }
  // Of the ASCII characters only letters, digits and "_" go on with a token.
  for (int c = 0; c < 0x80; ++c) {
    const std::string text = "$P1" + std::string(1, static_cast<char>(c)) + "/";
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    EXPECT_EQ(reference_token_end(text, 0), word ? 4u : 3u) << c;
  }
}

Dictionary sample_dictionary() {
  Dictionary d;
  d.paths = {{"$P1", "$D1/src"}, {"$P2", "/plain/path"}, {"$PK7", "not a package"}};
  d.directories = {{"$D1", "/home/user/project"}};
  d.packages = {{"$PK1", "com.example.Widget"}};
  d.macros = {{"$M1", "Build FAILED"}, {"$M2", "compiling foo"}, {"$M3", "ERROR in $M2"}};
  d.flags = {{"$C1", "gcc -O2 -c a.c"}};
  d.files = {{"$P2", "never consulted"}};
  d.aliases = {{"$M1", "never consulted"}};
  return d;
}

TEST(DictionaryResolve, OneLevelLookupChoosesTheMapByForm) {
  const Dictionary d = sample_dictionary();
  struct Case {
    std::string token;
    std::optional<std::string> value;
  };
  const std::vector<Case> cases = {
      {"$P1", "$D1/src"},              // not expanded further
      {"$D1", "/home/user/project"},
      {"$PK1", "com.example.Widget"},
      {"$PK7", std::nullopt},          // packages only, although paths has the key
      {"$M1", "Build FAILED"},
      {"$C1", "gcc -O2 -c a.c"},
      {"$P9", std::nullopt},
      {"$X1", std::nullopt},
      {"$", std::nullopt},
      {"", std::nullopt},
      {"P1", std::nullopt},
      {" $P1", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(d.resolve_one_level(c.token), c.value) << c.token;
  }
}

TEST(DictionaryResolve, ResolveExpandsValuesThatHoldReferences) {
  const Dictionary d = sample_dictionary();
  EXPECT_EQ(d.resolve("$P1"), "/home/user/project/src");
  EXPECT_EQ(d.resolve("$P2"), "/plain/path");
  EXPECT_EQ(d.resolve("$M3"), "ERROR in compiling foo");
  EXPECT_EQ(d.resolve("$P9"), std::nullopt);
  EXPECT_EQ(d.resolve("$PK7"), std::nullopt);
}

TEST(DictionaryResolve, RecursiveExpansionRespectsTokenBoundaries) {
  const Dictionary d = sample_dictionary();
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"no references here", "no references here"},
      {"$", "$"},
      {"$$", "$$"},
      {"$ ", "$ "},
      {"[$P1/a.c]", "[/home/user/project/src/a.c]"},  // needs two passes via $D1
      {"$P1x", "$P1x"},
      {"$P1_", "$P1_"},
      {"$P1.x", "/home/user/project/src.x"},
      {"$P1/x", "/home/user/project/src/x"},
      {"$P1$P1", "/home/user/project/src/home/user/project/src"},
      {"$$P2", "$/plain/path"},
      {"$PK7 and $P9 and $M3_x", "$PK7 and $P9 and $M3_x"},
      {"$PK1.render()", "com.example.Widget.render()"},
      {"cc: $C1", "cc: gcc -O2 -c a.c"},
      {"$M3!", "ERROR in compiling foo!"},
      {"\xC3\xA9$P2\xC3\xA9", "\xC3\xA9$P2\xC3\xA9"},  // é glued to the reference
  };
  for (const Case& c : cases) {
    EXPECT_EQ(d.resolve_recursive(c.text), c.expected) << c.text;
    EXPECT_EQ(d.resolve_or_self(c.text), c.expected) << c.text;
  }
}

TEST(DictionaryResolve, TenPassesBoundCyclesAndChains) {
  Dictionary cyclic;
  cyclic.macros = {{"$M1", "x$M1"}};
  EXPECT_EQ(cyclic.resolve_recursive("$M1"), std::string(10, 'x') + "$M1");
  // resolve expands the stored value, which already holds one x.
  EXPECT_EQ(cyclic.resolve("$M1"), std::string(11, 'x') + "$M1");

  // A chain of exactly ten links finishes; one of eleven stops one short.
  Dictionary chain;
  for (int i = 1; i <= 11; ++i) {
    chain.macros["$M" + std::to_string(i)] = "$M" + std::to_string(i + 1);
  }
  chain.macros["$M11"] = "end";
  EXPECT_EQ(chain.resolve_recursive("$M2"), "end");
  EXPECT_EQ(chain.resolve_recursive("$M1"), "$M11");
}

// A value may run on from the text before it into another reference, which
// only the next pass reads; a value naming a known reference needs it too.
TEST(DictionaryResolve, ValuesJoiningTheTextBeforeThemAreReadAgain) {
  Dictionary d;
  d.paths = {{"$P1", "a$"}, {"$P2", "/x"}, {"$P3", "cost $5"}};
  d.macros = {{"$M1", "P2"}, {"$M2", "2"}, {"$M3", "M4"}, {"$M4", "joined"}, {"$M5", "[$P2]"}};
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"$$M1", "/x"},                   // a lone "$", then a value starting a reference
      {"$P$M2", "/x"},                  // an unknown token the value completes
      {"$P1$M3", "ajoined"},            // a value ending in "$", then one going on from it
      {"$P1 $M3", "a$ M4"},             // kept apart: one pass
      {"$M5 and $P3", "[/x] and cost $5"},  // a value naming a reference; one naming none
      {"$HOME/$M1", "$HOME/P2"},
      {"$HOME$M1", "$HOMEP2"},          // joined into a token no map knows
  };
  for (const Case& c : cases) {
    EXPECT_EQ(d.resolve_recursive(c.text), c.expected) << c.text;
  }
  // Outside restoration, a limit that pays for some tokens of a pass expands
  // those and leaves the rest as written.
  Dictionary m;
  m.macros = {{"$M1", "0123456789"}};
  EXPECT_EQ(m.resolve_recursive("$M1 $M1", 10), "0123456789 $M1");
}

struct Found {
  ReferenceForm form;
  std::string text;
  friend bool operator==(const Found&, const Found&) = default;
};

TEST(ReferenceLiterals, EveryFormWithItsWholeDigitRunWhateverFollows) {
  const auto found = [](std::string_view text) {
    std::vector<Found> out;
    for_each_reference_literal(text, [&](ReferenceForm form, size_t begin, size_t end) {
      out.push_back({form, std::string(text.substr(begin, end - begin))});
    });
    return out;
  };
  using F = ReferenceForm;
  EXPECT_EQ(found("$P1 $PK22x $M3_ $D04 $C5 $Q6$P7"),
            (std::vector<Found>{{F::Path, "$P1"}, {F::Package, "$PK22"}, {F::Macro, "$M3"},
                                {F::Directory, "$D04"}, {F::Command, "$C5"}, {F::Shield, "$Q6"},
                                {F::Path, "$P7"}}));
  // No digit right after the form's letters: nothing.
  EXPECT_TRUE(found("$PKX1 $P $PK $X1 $p1 $$ $ $M").empty());
  EXPECT_EQ(found("$$M1"), (std::vector<Found>{{F::Macro, "$M1"}}));
  EXPECT_EQ(found("x$PK"), std::vector<Found>{});
}

// Restoration's budget is shared by every expansion made through the
// dictionary; without one each call keeps its own limit.
TEST(DictionaryResolve, ExpansionsDrawOnTheAttachedBudget) {
  Dictionary dict;
  dict.macros = {{"$M1", "0123456789"}, {"$M2", "$M1$M1"}};
  ExpansionBudget budget(25);
  dict.budget = &budget;
  EXPECT_EQ(dict.resolve_recursive("$M1"), "0123456789");  // adds 7
  EXPECT_EQ(budget.remaining(), 18u);
  EXPECT_EQ(dict.resolve("$M2"), std::optional<std::string>("01234567890123456789"));  // adds 3, then 7 twice
  EXPECT_EQ(budget.remaining(), 1u);
  EXPECT_FALSE(budget.exceeded());
  EXPECT_EQ(dict.resolve_recursive("a $M1 b"), "a $M1 b");  // refused: stays as written
  EXPECT_TRUE(budget.exceeded());
  EXPECT_EQ(dict.resolve("$M1"), std::nullopt);
  EXPECT_FALSE(dict.take_expansion(2));
  ExpansionBudget fallback(5);
  EXPECT_EQ(&dict.budget_or(fallback), &budget);

  Dictionary alone;
  alone.macros = dict.macros;
  EXPECT_EQ(&alone.budget_or(fallback), &fallback);
  EXPECT_TRUE(alone.take_expansion(1u << 30));
  EXPECT_EQ(alone.resolve_recursive("$M1", 5), "$M1");
  EXPECT_EQ(alone.resolve_recursive("$M1", 7), "0123456789");
  EXPECT_TRUE(alone == dict);  // the budget is no part of the value
}

TEST(DictionaryResolve, AiModeDropsNoiseMacrosAndCountsThem) {
  const Dictionary d = sample_dictionary();
  const std::string note1 = "\n... [Quellarix AI Mode: Skipped 1 noise events] ...\n";
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"$M1 $M2", "Build FAILED " + note1},
      {"$M1", "Build FAILED"},                          // no noise, no note
      {"$M3", "ERROR in " + note1},                     // noise found in a later pass
      {"$M2$M2", "\n... [Quellarix AI Mode: Skipped 2 noise events] ...\n"},
      {"$M9 stays", "$M9 stays"},
      {"$P1/a.c", "$D1/src/a.c"},                       // directories stay unexpanded
      {"$D1", "$D1"},
      {"$PK1 $C1", "com.example.Widget gcc -O2 -c a.c"},
      {"$PK7", "$PK7"},
      {"$ alone", "$ alone"},
      {"plain", "plain"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(d.resolve_for_ai(c.text), c.expected) << c.text;
  }
}

TEST(DictionaryResolve, AiModeKeepsSignalMacrosWhateverTheirCase) {
  Dictionary d;
  d.macros = {{"$M1", "\xC3\x9C" "berpr\xC3\xBC" "fung EXCEPTION"},  // non-ASCII text lower-cased by ICU
              {"$M2", "WARNING: unused"},
              {"$M3", "\xC3\x9C" "berpr\xC3\xBC" "fung ok"}};
  EXPECT_EQ(d.resolve_for_ai("$M1|$M2"), "\xC3\x9C" "berpr\xC3\xBC" "fung EXCEPTION|WARNING: unused");
  EXPECT_EQ(d.resolve_for_ai("$M3."), ".\n... [Quellarix AI Mode: Skipped 1 noise events] ...\n");
}

TEST(DictionaryEngine, WithoutManagerEveryOperationReturnsItsInput) {
  const DictionaryEngine engine;
  EXPECT_EQ(engine.add_path_layered("/home/user/project/src/main.c"), "/home/user/project/src/main.c");
  EXPECT_EQ(engine.add_macro("a long repeated line"), "a long repeated line");
  EXPECT_EQ(engine.add_package("com.example.Widget"), "com.example.Widget");
  EXPECT_EQ(engine.skeletonize_path("$P1"), "$P1");
}

TEST(DictionaryEngine, AddPathLayeredRegistersTheDirectoryPart) {
  struct Case {
    std::string path;
    std::string expected;
    std::optional<std::string> registered;  // what $P1 stands for afterwards
  };
  const std::vector<Case> cases = {
      {"/home/user/project/src/main.c", "$P1/main.c", "/home/user/project/src"},
      {"C:\\work\\project\\src\\main.cpp", "$P1\\main.cpp", "C:\\work\\project\\src"},
      {"C:\\work\\project/src\\main.cpp", "$P1\\main.cpp", "C:\\work\\project/src"},  // later separator wins
      {"/opt/toolchain/include/", "$P1", "/opt/toolchain/include/"},
      {"C:\\toolchain\\include\\", "$P1", "C:\\toolchain\\include\\"},
      {"/a_long_file_name.c", "$P1", "/a_long_file_name.c"},  // only separator is the first byte
      {"no_separator_file.c", "$P1", "no_separator_file.c"},
      {"/short/a.c", "/short/a.c", std::nullopt},
      {"/x/", "/x/", std::nullopt},
      {"$P3/x.h", "$P3/x.h", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const Case& c : cases) {
    auto manager = std::make_shared<DictionaryManager>();
    const DictionaryEngine engine = DictionaryEngine::with_manager(manager);
    EXPECT_EQ(engine.add_path_layered(c.path), c.expected) << c.path;
    const Dictionary snap = manager->snapshot();
    if (c.registered) {
      ASSERT_EQ(snap.paths.size(), 1u) << c.path;
      EXPECT_EQ(manager->find_reference("$P1")->text, *c.registered) << c.path;
    } else {
      EXPECT_TRUE(snap.paths.empty()) << c.path;
    }
  }
}

TEST(DictionaryEngine, AddPathLayeredReusesTheDirectoryReference) {
  const DictionaryEngine engine = DictionaryEngine::with_manager(std::make_shared<DictionaryManager>());
  EXPECT_EQ(engine.add_path_layered("/home/user/project/src/a.c"), "$P1/a.c");
  EXPECT_EQ(engine.add_path_layered("/home/user/project/src/b.c"), "$P1/b.c");
  EXPECT_EQ(engine.add_path_layered("/home/user/project/include/b.h"), "$P2/b.h");
}

TEST(DictionaryEngine, MacroAndPackageForwardToTheManager) {
  auto manager = std::make_shared<DictionaryManager>();
  const DictionaryEngine engine = DictionaryEngine::with_manager(manager);
  EXPECT_EQ(engine.add_macro("compiling foo.c"), "$M1");
  EXPECT_EQ(engine.add_macro("short"), "short");
  EXPECT_EQ(engine.add_package("org.demo"), "$PK1");
  EXPECT_EQ(engine.add_package("abcd"), "abcd");
  EXPECT_EQ(manager->get_or_add_macro("compiling foo.c"), "$M1");
}

// What plugins read back goes through the engine too; without a manager the
// engine registers nothing and knows no reference, even one the text spells.
TEST(DictionaryEngine, LooksUpAndSnapshotsWhatItRegistered) {
  const DictionaryEngine none;
  EXPECT_FALSE(none.referencing());
  EXPECT_EQ(none.add_macro("compiling foo.c"), "compiling foo.c");
  EXPECT_EQ(none.find_reference("$M1"), std::nullopt);
  EXPECT_TRUE(none.snapshot().macros.empty());
  EXPECT_EQ(none.manager(), nullptr);

  auto manager = std::make_shared<DictionaryManager>();
  const DictionaryEngine engine = DictionaryEngine::with_manager(manager);
  EXPECT_TRUE(engine.referencing());
  EXPECT_EQ(engine.manager(), manager.get());
  ASSERT_EQ(engine.add_macro("compiling foo.c"), "$M1");
  ASSERT_EQ(engine.add_package("org.demo.app"), "$PK1");
  EXPECT_EQ(engine.find_reference("$M1"), std::optional<std::string>("compiling foo.c"));
  EXPECT_EQ(engine.find_reference("$PK1"), std::optional<std::string>("org.demo.app"));
  EXPECT_EQ(engine.find_reference("$M2"), std::nullopt);
  EXPECT_EQ(engine.find_reference("compiling"), std::nullopt);
  const Dictionary snap = engine.snapshot();
  EXPECT_EQ(snap.macros, manager->snapshot().macros);
  EXPECT_EQ(snap.packages.size(), 1u);
}

TEST(DictionaryEngine, SkeletonizeShortensKnownPathReferences) {
  auto manager = std::make_shared<DictionaryManager>();
  const DictionaryEngine engine = DictionaryEngine::with_manager(manager);
  ASSERT_EQ(manager->get_or_add_path("/usr/local/include/foo.h"), "$P1");
  ASSERT_EQ(manager->get_or_add_path("build/obj/x86/util.o"), "$P2");
  ASSERT_EQ(manager->get_or_add_path("build\\obj\\x86\\util.o"), "$P3");
  ASSERT_EQ(manager->get_or_add_path("abcdefgh/ij"), "$P4");
  ASSERT_EQ(manager->get_or_add_path("plain_file_name.txt"), "$P5");
  ASSERT_EQ(manager->get_or_add_package("com.example"), "$PK1");

  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"$P1", "/.../foo.h"},
      {"$P2", "build/.../util.o"},
      {"$P3", "build/.../util.o"},
      {"$P4", "$P4"},   // two pieces: the reference itself
      {"$P5", "$P5"},
      {"$P99", "$P99"},
      {"$PK1", "$PK1"},
      {"$P", "$P"},
      {"$", "$"},
      {"$M1", "$M1"},
      {"/usr/local/include/foo.h", "/usr/local/include/foo.h"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine.skeletonize_path(c.text), c.expected) << c.text;
  }
}

TEST(DictError, MessagesAreCodeColonDetail) {
  using Kind = DictError::Kind;
  const std::vector<std::pair<DictError, std::string>> cases = {
      {{Kind::TokenConflict, "x"}, "E_DICT_TOKEN_CONFLICT:x"},
      {{Kind::TypeNotRegistered, "paths"}, "E_DICT_TYPE_NOT_REGISTERED:paths"},
      {{Kind::Serialization, "bad"}, "E_DICT_SERIALIZATION:bad"},
      {{Kind::Io, "disk"}, "E_DICT_IO:disk"},
      {{Kind::EntryNotFound, "$P1"}, "E_DICT_ENTRY_NOT_FOUND:$P1"},
      {{Kind::TypeNotFound, ""}, "E_DICT_TYPE_NOT_FOUND:"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);
}

}  // namespace
}  // namespace quellarix::core::dictionary_engine
