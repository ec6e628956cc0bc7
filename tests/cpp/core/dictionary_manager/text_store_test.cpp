// The registry keeps its texts and references in a store of blocks that its
// maps' keys view: the same references must come out of it as before, a
// roll back must still leave it as it was, an adoption must keep the texts
// a dropped chunk registered, and a snapshot that takes the entries must
// give the dictionary the copying one gives, in the same order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/dictionary_manager/manager.hpp"
#include "core/dictionary_manager/text_store.hpp"

namespace quellarix::core::dictionary_manager {
namespace {

using dictionary_engine::Dictionary;
using dictionary_engine::StringMap;

TEST(TextStore, KeptBytesStayWhereTheyAreUntilCutBack) {
  TextStore store;
  std::vector<std::pair<std::string, std::string_view>> kept;
  // Short texts across several blocks, and one longer than any block.
  for (int i = 0; i < 5000; ++i) {
    std::string text = "kept text " + std::to_string(i);
    if (i == 2500) text.assign(200000, 'y');
    const std::string_view view = store.keep(text);
    kept.emplace_back(std::move(text), view);
  }
  for (const auto& [text, view] : kept) ASSERT_EQ(view, text);
  EXPECT_TRUE(store.keep("").empty());

  const TextStore::Point point = store.point();
  for (int i = 0; i < 3000; ++i) (void)store.keep("after the point " + std::to_string(i));
  store.cut_back(point);
  for (const auto& [text, view] : kept) ASSERT_EQ(view, text);
  EXPECT_EQ(store.keep("next after the cut"), "next after the cut");

  // Blocks handed over keep every view valid once their store is gone.
  TextStore taker;
  std::vector<std::string_view> moved;
  {
    TextStore giver;
    for (int i = 0; i < 2000; ++i) moved.push_back(giver.keep("given text " + std::to_string(i)));
    taker.take_blocks(std::move(giver));
  }
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(moved[static_cast<std::size_t>(i)], "given text " + std::to_string(i));
}

// Every map of a dictionary as its iteration lists it: the order the
// document's writer follows.
std::vector<std::vector<std::pair<std::string, std::string>>> maps_in_order(const Dictionary& d) {
  std::vector<std::vector<std::pair<std::string, std::string>>> maps;
  for (const StringMap* map : {&d.paths, &d.packages, &d.macros, &d.files, &d.directories, &d.flags, &d.aliases}) {
    maps.emplace_back(map->begin(), map->end());
  }
  return maps;
}

void register_a_log(DictionaryManager& m) {
  for (int i = 0; i < 400; ++i) {
    (void)m.get_or_add_macro("a repeated line of the log, number " + std::to_string(i) + "\n");
    (void)m.get_or_add_path("/home/ci/build/project/src/module" + std::to_string(i % 40) + "/file" +
                            std::to_string(i) + ".c");
    if (i % 7 == 0) (void)m.get_or_add_package("org.example.pkg" + std::to_string(i));
    if (i % 11 == 0) (void)m.get_or_add_shield("$M" + std::to_string(900 + i));
  }
  m.add_compile_commands({"gcc -O2 -c src/a.c -o build/a.o", "gcc -O2 -c src/b.c -o build/b.o"});
}

TEST(RegistryStore, TakingTheSnapshotGivesTheCopiedOneAndEmptiesTheRegistry) {
  for (const ManagerAccess access : {ManagerAccess::Shared, ManagerAccess::Owned}) {
    SCOPED_TRACE(access == ManagerAccess::Shared ? "shared" : "owned");
    DictionaryManager copied(access);
    DictionaryManager taken(access);
    register_a_log(copied);
    register_a_log(taken);
    const Dictionary expected = copied.snapshot();
    const Dictionary got = taken.take_snapshot(
        [](std::size_t count, const std::function<void(std::size_t)>& work) {
          for (std::size_t i = count; i-- > 0;) work(i);  // any order of the maps
        });
    EXPECT_EQ(got, expected);
    EXPECT_EQ(maps_in_order(got), maps_in_order(expected));
    EXPECT_EQ(taken.snapshot(), Dictionary{});
    EXPECT_FALSE(taken.find_reference("$M1"));
    // The numbers go on: no later entry takes the number of one that went.
    EXPECT_EQ(taken.get_or_add_macro("a repeated line of the log, number 0\n"),
              copied.get_or_add_macro("a line registered after the snapshot"));
  }
}

TEST(RegistryStore, ARollBackAcrossManyBlocksHandsOutTheSameReferencesAgain) {
  DictionaryManager m(ManagerAccess::Owned);
  for (int i = 0; i < 50; ++i) (void)m.get_or_add_macro("kept line " + std::to_string(i) + " of the text");
  const Dictionary before = m.snapshot();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const DictionaryManager::Mark mark = m.mark();
    std::vector<std::string> references;
    for (int i = 0; i < 2000; ++i) {
      references.push_back(m.get_or_add_macro("line of the attempt " + std::to_string(i) + std::string(40, 'z')));
      references.push_back(m.get_or_add_path("/attempt/path/number/" + std::to_string(i)));
    }
    EXPECT_EQ(references.front(), "$M51");
    EXPECT_EQ(m.find_reference("$M2050")->text, "line of the attempt 1999" + std::string(40, 'z'));
    m.roll_back(mark);
    EXPECT_EQ(m.snapshot(), before);
    EXPECT_FALSE(m.find_reference("$M51"));
    EXPECT_EQ(m.find_reference("$M50")->text, "kept line 49 of the text");
    EXPECT_EQ(m.get_or_add_macro("kept line 7 of the text"), "$M8");
  }
  // What the last attempt registered comes back under the numbers it had.
  EXPECT_EQ(m.get_or_add_macro("line of the attempt 0" + std::string(40, 'z')), "$M51");
  EXPECT_EQ(m.find_reference("$M51")->text, "line of the attempt 0" + std::string(40, 'z'));
}

TEST(RegistryStore, AdoptedEntriesKeepTheirTextsOnceTheChunkIsGone) {
  DictionaryManager parent(ManagerAccess::Owned);
  (void)parent.get_or_add_macro("a line the parent holds already");  // $M1
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i) lines.push_back("a line of the chunk, number " + std::to_string(i) + "\n");
  ReferenceMap map;
  {
    auto chunk = DictionaryManager::chunk_of(parent);
    for (const std::string& line : lines) (void)chunk->get_or_add_macro(line);
    (void)chunk->get_or_add_macro("a line the parent holds already");
    (void)chunk->get_or_add_macro("names $M2 of the chunk");
    map = parent.adopt(*chunk);
  }
  EXPECT_EQ(map.at("$M2"), "$M2");
  EXPECT_EQ(map.at("$M3002"), "$M1");
  EXPECT_EQ(map.at("$M3003"), "$M3002");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(parent.find_reference("$M" + std::to_string(i + 2))->text, lines[i]);
  }
  EXPECT_EQ(parent.find_reference("$M3002")->text, "names $M2 of the chunk");
  EXPECT_EQ(parent.get_or_add_macro(lines[10]), "$M12");
  EXPECT_EQ(parent.get_or_add_macro("a line after the adoption"), "$M3003");
  EXPECT_EQ(parent.snapshot().macros.size(), 3003u);
}

}  // namespace
}  // namespace quellarix::core::dictionary_manager
