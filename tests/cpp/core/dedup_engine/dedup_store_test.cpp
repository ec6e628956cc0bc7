// The de-duplication store kept in flat arrays: entries numbered in the order
// they came, the same reference for every repeat of a line, and a roll back
// that forgets exactly what was made since its mark, whatever the index's
// probe runs look like.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/dedup_engine/engine.hpp"
#include "core/dedup_engine/hash_set.hpp"
#include "core/dedup_engine/siphash.hpp"

namespace quellarix::core::dedup_engine {
namespace {

// Hashes whose low bits are equal land in one run of slots: `home` picks
// the slot, `tag` tells them apart.
std::uint64_t clustered(std::uint64_t home, std::uint64_t tag) { return (tag << 32) | home; }

TEST(HashIndex64, FindsWhatItHoldsAfterEveryOrderOfErasure) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> hashes;
  };
  std::vector<Case> cases;
  // One cluster at the table's end, wrapping to its start, beside another.
  Case wrap{"a run that wraps around the table's end", {}};
  for (std::uint64_t t = 1; t <= 12; ++t) wrap.hashes.push_back(clustered(63, t));
  for (std::uint64_t t = 1; t <= 6; ++t) wrap.hashes.push_back(clustered(1, t));
  cases.push_back(wrap);
  Case interleaved{"clusters whose runs run into each other", {}};
  for (std::uint64_t t = 1; t <= 10; ++t) {
    interleaved.hashes.push_back(clustered(5, t));
    interleaved.hashes.push_back(clustered(6, t));
    interleaved.hashes.push_back(clustered(9, t));
  }
  cases.push_back(interleaved);
  Case grown{"enough hashes to grow the table several times, and zero", {0}};
  std::mt19937_64 rng(7);
  for (int i = 0; i < 5000; ++i) grown.hashes.push_back(rng() & 0xFFFFFu);  // many share low bits
  std::sort(grown.hashes.begin(), grown.hashes.end());
  grown.hashes.erase(std::unique(grown.hashes.begin(), grown.hashes.end()), grown.hashes.end());
  std::shuffle(grown.hashes.begin(), grown.hashes.end(), rng);
  cases.push_back(grown);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Erased latest first (a roll back), earliest first, and every other one.
    for (int order = 0; order < 3; ++order) {
      SCOPED_TRACE(order);
      HashIndex64 index;
      std::map<std::uint64_t, std::uint32_t> held;
      for (std::uint32_t i = 0; i < c.hashes.size(); ++i) {
        index.insert(c.hashes[i], i);
        held[c.hashes[i]] = i;
      }
      std::vector<std::uint64_t> erased;
      for (std::size_t i = 0; i < c.hashes.size(); ++i) {
        const std::size_t at = order == 0 ? c.hashes.size() - 1 - i : i;
        if (order == 2 && at % 2 == 1) continue;
        erased.push_back(c.hashes[at]);
        if (erased.size() == c.hashes.size() / 2 + 1) break;
      }
      for (const std::uint64_t hash : erased) {
        index.erase(hash);
        held.erase(hash);
        index.erase(hash);  // erasing what is gone changes nothing
      }
      EXPECT_EQ(index.size(), held.size());
      for (const std::uint64_t hash : c.hashes) {
        const auto it = held.find(hash);
        EXPECT_EQ(index.find(hash), it == held.end() ? std::nullopt : std::optional<std::uint32_t>(it->second))
            << hash;
      }
      // What went can come back with another number.
      for (const std::uint64_t hash : erased) index.insert(hash, 7);
      for (const std::uint64_t hash : erased) EXPECT_EQ(index.find(hash), 7u);
    }
  }
}

// Registers "$R{n}" for the n-th reference made, and remembers what it made.
struct CountingMaker {
  std::vector<std::string> made;
  std::optional<std::string> operator()(std::string_view line) {
    made.emplace_back(line);
    return "$R" + std::to_string(made.size());
  }
};

std::optional<std::string> offer(DedupEngine& engine, CountingMaker& maker, std::string_view line) {
  const auto reference = engine.dedup_hashed(line, line_hash(line), std::ref(maker));
  return reference ? std::optional<std::string>(*reference) : std::nullopt;
}

TEST(DedupStore, EveryRepeatOfALineHasTheEntryAndReferenceItsFirstRepeatGot) {
  for (const LineStorage storage : {LineStorage::Copied, LineStorage::Borrowed}) {
    SCOPED_TRACE(storage == LineStorage::Copied ? "copied" : "borrowed");
    DedupEngine engine({}, storage);
    CountingMaker maker;
    // Lines long enough to count, many of them, so that the store grows.
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i) lines.push_back("a repeated line number " + std::to_string(i) + "\n");
    for (const std::string& line : lines) EXPECT_EQ(offer(engine, maker, line), std::nullopt);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto entry = engine.dedup_entry(lines[i], line_hash(lines[i]), std::ref(maker));
      ASSERT_EQ(entry, i);
      EXPECT_EQ(engine.reference(i), "$R" + std::to_string(i + 1));
    }
    for (std::size_t i = lines.size(); i-- > 0;) {
      EXPECT_EQ(offer(engine, maker, lines[i]), "$R" + std::to_string(i + 1));
    }
    EXPECT_EQ(engine.reference_count(), lines.size());
    EXPECT_EQ(maker.made.size(), lines.size());  // one registration per line
  }
}

TEST(DedupStore, RollingBackForgetsWhatWasMadeSinceAndNothingElse) {
  DedupEngine engine({});
  CountingMaker maker;
  std::vector<std::string> lines;
  for (int i = 0; i < 600; ++i) lines.push_back("line of an attempt " + std::to_string(i));
  const auto seen_twice = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      offer(engine, maker, lines[i]);
      offer(engine, maker, lines[i]);
    }
  };
  seen_twice(0, 100);
  const std::size_t outer = engine.mark();
  seen_twice(100, 300);
  const std::size_t inner = engine.mark();
  seen_twice(300, 600);
  EXPECT_EQ(engine.reference_count(), 600u);

  engine.roll_back(inner);
  EXPECT_EQ(engine.reference_count(), 300u);
  EXPECT_EQ(offer(engine, maker, lines[299]), "$R300");
  EXPECT_EQ(offer(engine, maker, lines[0]), "$R1");
  // A line rolled back is still seen: its next occurrence makes a new entry.
  EXPECT_EQ(offer(engine, maker, lines[450]), "$R601");
  EXPECT_EQ(engine.dedup_entry(lines[450], line_hash(lines[450]), std::ref(maker)), 300u);

  engine.roll_back(outer);
  EXPECT_EQ(engine.reference_count(), 100u);
  EXPECT_EQ(offer(engine, maker, lines[99]), "$R100");
  EXPECT_EQ(offer(engine, maker, lines[100]), "$R602");
  EXPECT_EQ(engine.reference(100), "$R602");
  engine.roll_back(engine.mark());  // nothing since: nothing goes
  EXPECT_EQ(engine.reference_count(), 101u);
}

TEST(DedupStore, ACopiedLineOutlivesTheCallersText) {
  DedupEngine engine({});
  CountingMaker maker;
  std::string line = "a line the caller reuses for the next one\n";
  offer(engine, maker, line);
  EXPECT_EQ(offer(engine, maker, line), "$R1");
  const std::string kept = line;
  std::fill(line.begin(), line.end(), 'x');  // the caller's buffer changes under the engine
  EXPECT_EQ(offer(engine, maker, kept), "$R1");
  EXPECT_EQ(offer(engine, maker, line), std::nullopt);  // first seen
}

}  // namespace
}  // namespace quellarix::core::dedup_engine
