#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/dictionary_engine/engine.hpp"
#include "core/dictionary_manager/manager.hpp"
#include "core/path_compressor/types.hpp"
#include "core/path_optimizer/inline_dictionary.hpp"
#include "core/path_optimizer/methods.hpp"

namespace quellarix::core::path_optimizer {
namespace {

using dictionary_engine::Dictionary;
using dictionary_engine::DictionaryEngine;
using dictionary_manager::DictionaryManager;
using inline_dictionary::append_inline_path_dictionary;
using inline_dictionary::expand_inline_path_dictionary;
using methods::PathDictionaryOptions;
using path_compressor::PathCompressor;

// The output dictionary of some other compression: its $P1 and $P2 name
// paths that have nothing to do with the local aliases of a block.
Dictionary conflicting_dictionary() {
  Dictionary d;
  d.paths["$P1"] = "/global/one";
  d.paths["$P2"] = "/global/two";
  return d;
}

// What restoration does with a text whose plugin wrote the block: the plugin
// undoes its block, then the dictionary expands what is left.
std::string restore(std::string_view text, const Dictionary& d = conflicting_dictionary()) {
  return d.resolve_recursive(expand_inline_path_dictionary(text));
}

std::string optimize_inline(std::string_view text, const PathDictionaryOptions& options = {}) {
  return methods::optimize_path_dictionary_blocks_with_options(text, options);
}

TEST(ExpandInlineDictionary, UndoesWhatTheOptimiserWrote) {
  PathDictionaryOptions cheap;
  cheap.second_pass_alias_overhead_tokens = 0;
  struct Case {
    std::string input;
    PathDictionaryOptions options;
    std::string compact;   // what the optimiser writes
    std::string restored;  // the optimiser's lines, aliases and block undone
  };
  const std::vector<Case> cases = {
      {"M src/app/models/user.py\nM src/app/models/order.py\npaths: $P9=old/dir",
       {},
       "M $P1/user.py\nM $P1/order.py\npaths: $P1=src/app/models\n",
       "M src/app/models/user.py\nM src/app/models/order.py\n"},
      // Second-pass alias folded into one entry.
      {"M src/app/models/x/a.py\nM src/app/models/x/b.py\nM src/app/models/x/c.py\n"
       "paths: $P5=unused\n",
       cheap,
       "M $P2/a.py\nM $P2/b.py\nM $P2/c.py\npaths: $P2=src/app/models/x\n",
       "M src/app/models/x/a.py\nM src/app/models/x/b.py\nM src/app/models/x/c.py\n"},
      // A second-pass alias defined through a first-pass one.
      {"M src/app/models/x/a.py\nM src/app/models/x/b.py\nM src/app/models/x/c.py\n"
       "M src/app/models/top.py (new)\npaths: $P5=unused\n",
       cheap,
       "M $P2/a.py\nM $P2/b.py\nM $P2/c.py\nM $P1/top.py (new)\n"
       "paths: $P1=src/app/models; $P2=$P1/x\n",
       "M src/app/models/x/a.py\nM src/app/models/x/b.py\nM src/app/models/x/c.py\n"
       "M src/app/models/top.py (new)\n"},
      // Global references left in the lines: the fresh aliases pass over
      // their numbers, and the dictionary expands them afterwards.
      {"M src/app/models/user.py\nerror in $P1/main.c\nM src/app/models/order.py\n"
       "?? $P2/new.c\npaths: $P9=old/dir\n",
       {},
       "M $P3/user.py\nerror in $P1/main.c\nM $P3/order.py\n?? $P2/new.c\n"
       "paths: $P3=src/app/models\n",
       "M src/app/models/user.py\nerror in /global/one/main.c\nM src/app/models/order.py\n"
       "?? /global/two/new.c\n"},
  };
  for (const Case& c : cases) {
    const std::string compact = optimize_inline(c.input, c.options);
    EXPECT_EQ(compact, c.compact) << c.input;
    EXPECT_EQ(restore(compact), c.restored) << c.input;
  }
}

TEST(ExpandInlineDictionary, UndoesAnAppendedAndReoptimisedBlock) {
  // The engine's own dictionary numbers paths its way; the block renumbers
  // them, and restoring with the engine's dictionary must still be right.
  const DictionaryEngine engine = DictionaryEngine::with_manager(std::make_shared<DictionaryManager>());
  const std::string a = engine.add_path_layered("lib/net/http/client.cc");
  const std::string b = engine.add_path_layered("src/app/models/user.py");
  const std::string c = engine.add_path_layered("src/app/models/order.py");
  ASSERT_EQ(a, "$P1/client.cc");
  ASSERT_EQ(b, "$P2/user.py");
  ASSERT_EQ(c, "$P2/order.py");
  const Dictionary global = engine.manager()->snapshot();

  const std::string text = "M " + b + "\nM " + c + "\nsee " + a + "\n";
  const std::string compact =
      methods::append_optimized_inline_path_dictionary_with_options(text, engine, {});
  // The local alias of src/app/models takes a number no path reference of
  // the document has: $P1 and $P2 are the engine's.
  EXPECT_EQ(compact, "M $P3/user.py\nM $P3/order.py\nsee $P1/client.cc\npaths: $P3=src/app/models\n");
  EXPECT_EQ(restore(compact, global), global.resolve_recursive(text));
  EXPECT_EQ(restore(compact, global),
            "M src/app/models/user.py\nM src/app/models/order.py\nsee lib/net/http/client.cc\n");
}

TEST(ExpandInlineDictionary, UndoesThePathCompressorsBlockByteForByte) {
  struct Case {
    std::string input;
    std::string compact;
  };
  const std::vector<Case> cases = {
      {"/depot/main/src/a.c /depot/main/src/b.c", "$P1/a.c $P1/b.c\npaths: $P1=/depot/main/src"},
      {"/depot/main/src/a.c\n/depot/main/src/b.c\n",
       "$P1/a.c\n$P1/b.c\npaths: $P1=/depot/main/src\n"},
      {"/depot/main/src/a.c /depot/main/src/b.c /depot/rel/lib/c.c /depot/rel/lib/d.c\r\n",
       "$P1/a.c $P1/b.c $P2/c.c $P2/d.c\r\npaths: $P1=/depot/main/src; $P2=/depot/rel/lib\n"},
      // The text already names $P1: the compressor's alias is $P2.
      {"$P1/x /depot/main/src/a.c /depot/main/src/b.c",
       "$P1/x $P2/a.c $P2/b.c\npaths: $P2=/depot/main/src"},
      // Nothing worth an alias: no block.
      {"/depot/main/src/a.c only", "/depot/main/src/a.c only"},
      // A "paths: " line of the text's own would be misread: left alone.
      {"/depot/main/src/a.c /depot/main/src/b.c\npaths: of the build\n",
       "/depot/main/src/a.c /depot/main/src/b.c\npaths: of the build\n"},
  };
  for (const Case& c : cases) {
    PathCompressor compressor;
    const std::string compact = compressor.extract_and_compress_with_inline_dictionary(c.input);
    EXPECT_EQ(compact, c.compact) << c.input;
    EXPECT_EQ(expand_inline_path_dictionary(compact), c.input) << c.input;
    EXPECT_EQ(restore(compact), conflicting_dictionary().resolve_recursive(c.input)) << c.input;
  }
}

TEST(ExpandInlineDictionary, AnEarlierTextsAliasIsNotAppliedWhereTheTextHoldsIt) {
  PathCompressor compressor;
  EXPECT_EQ(compressor.extract_and_compress_from_text("/depot/main/src/a.c /depot/main/src/b.c"),
            "$P1/a.c $P1/b.c");
  const std::string second = "$P1 /depot/main/src/c.c";
  EXPECT_EQ(compressor.extract_and_compress_from_text(second), second);
  EXPECT_EQ(compressor.extract_and_compress_with_inline_dictionary(second), second);
}

TEST(ExpandInlineDictionary, EachBlockCoversTheLinesAboveIt) {
  const std::string text =
      "M $P1/a.c\npaths: $P1=src/one\nM $P1/b.c\n$P12/x\npaths: $P1=src/two\ntail $P1\n";
  EXPECT_EQ(expand_inline_path_dictionary(text), "M src/one/a.c\nM src/two/b.c\n$P12/x\ntail $P1\n");
}

TEST(ExpandInlineDictionary, LeavesLinesNoWriterProducedAsText) {
  const std::vector<std::string> unchanged = {
      "",
      "no block at all $P1/a.c\n",
      "paths: $P1=src/one\n",                       // covers nothing
      "M $P1/a.c\npaths: X=src/one\n",              // not an alias
      "M $P1/a.c\npaths: $P1=\n",                   // empty prefix
      "M $P1/a.c\npaths: $P1= src/one\n",           // blank around the prefix
      "M $P1/a.c\npaths: $P1=src/one;$P2=src\n",    // not the writers' separator
      "M $P1/a.c\npaths: $P1=src/one; $P1=src\n",   // listed twice
      "M $P1/a.c\npaths: $P1=$P2/a; $P2=$P1/b\n",   // a cycle
      "M $P1/a.c\npaths: $P1=src/one\r\n",          // no writer ends a block with CR
      "M $P1/a.c\npaths:$P1=src/one\n",
  };
  for (const std::string& text : unchanged) {
    EXPECT_EQ(expand_inline_path_dictionary(text), text) << text;
  }
}

TEST(ExpandInlineDictionary, HostileBlocksStayBounded) {
  // A chain nested deeper than any writer nests is refused.
  std::string chain = "x $P1\npaths: ";
  for (int i = 1; i <= 1000; ++i) {
    chain += "$P" + std::to_string(i) + "=$P" + std::to_string(i + 1) + "/d; ";
  }
  chain += "$P1001=root\n";
  EXPECT_EQ(expand_inline_path_dictionary(chain), chain);
  // Doubling prefixes would grow without end: refused past PATH_MAX.
  std::string doubling = "x $P1\npaths: ";
  for (int i = 1; i < 16; ++i) {
    doubling += "$P" + std::to_string(i) + "=$P" + std::to_string(i + 1) + "/$P" +
                std::to_string(i + 1) + "; ";
  }
  doubling += "$P16=abcdefgh\n";
  EXPECT_EQ(expand_inline_path_dictionary(doubling), doubling);
}

TEST(AppendInlineDictionary, BlockKeepsTheFinalLineFeedInformation) {
  const std::vector<inline_dictionary::AliasEntry> entries = {{"$P1", "/a/b"}, {"$P2", "/c"}};
  EXPECT_EQ(append_inline_path_dictionary("$P1/x", entries), "$P1/x\npaths: $P1=/a/b; $P2=/c");
  EXPECT_EQ(append_inline_path_dictionary("$P1/x\n", entries), "$P1/x\npaths: $P1=/a/b; $P2=/c\n");
  EXPECT_EQ(append_inline_path_dictionary("$P1/x", {}), "$P1/x");
  EXPECT_EQ(expand_inline_path_dictionary("$P1/x $P2\npaths: $P1=/a/b; $P2=/c"), "/a/b/x /c");
}

}  // namespace
}  // namespace quellarix::core::path_optimizer
