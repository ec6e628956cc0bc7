// Line de-duplication: a line met again in the same compression is replaced by
// a "$M{n}" macro reference, so every repeat costs one reference. The shared
// engine serves all chunks of one compression; the local engine serves one
// road or chunk and is handed to every plugin's compress.
//
// Contract for callers. The text passed in is the key, and the reference that
// comes back restores exactly that text. A caller that wants the output to
// keep every byte passes a line with the line end it had in the input ("\n"
// or "\r\n"), and a last line without one as it stands. The first occurrence
// of a key always gets no result: the caller keeps that line as text, in its
// place, before anything it emits for later lines.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/compression/output.hpp"
#include "core/dedup_engine/config.hpp"
#include "core/dedup_engine/hash_set.hpp"
#include "core/dictionary_engine/types.hpp"

namespace quellarix::core::dictionary_manager {
class DictionaryManager;
}

namespace quellarix::core::dedup_engine {

// What a repeated line becomes: exactly one DictRef token, count 1.
struct DedupResult {
  compression::TokenList tokens;
  std::size_t count = 1;
};

// A line met at least twice and the reference that stands for it. The text is
// kept beside the hash so that two lines whose hashes collide can never stand
// in for each other: with public zero keys such collisions can be crafted.
struct LineReference {
  std::string text;
  std::string reference;
};
using LineReferencePtr = std::shared_ptr<const LineReference>;

// Room the pipeline reserves in each road's or chunk's local line table.
inline constexpr std::size_t kLocalLineTableCapacity = 16384;

// A road's or chunk's private cache in front of the shared engine's reference
// map: once a line has a reference here, its further repeats take no lock.
// Owned by one thread.
class LocalLineTable {
 public:
  explicit LocalLineTable(std::size_t capacity = kLocalLineTableCapacity) { entries_.reserve(capacity); }

  std::size_t size() const { return entries_.size(); }

 private:
  friend class SharedDedupEngine;
  std::unordered_map<std::uint64_t, LineReferencePtr> entries_;
};

// The de-duplication store of one road or chunk; not thread-safe.
class DedupEngine {
 public:
  explicit DedupEngine(DedupConfig config) : config_(config) {}

  // The reference for a line met before, or nothing when the line stays text:
  // too short, its first occurrence, a full reference map, a just-emptied
  // seen set, or no manager to register the reference with.
  std::optional<DedupResult> dedup_cross_slice(std::string_view line,
                                               dictionary_manager::DictionaryManager* manager);

  const DedupConfig& config() const { return config_; }
  std::size_t seen_size() const { return seen_.size(); }
  std::size_t reference_count() const { return references_.size(); }

 private:
  DedupConfig config_;
  std::unordered_map<std::uint64_t, LineReference> references_;
  HashSet64 seen_;
};

// The de-duplication engine shared by every chunk of one compression. All
// operations may run from many threads at once. Each map is split into shards
// with a lock apiece; no two locks are ever held together.
class SharedDedupEngine {
 public:
  explicit SharedDedupEngine(DedupConfig config) : config_(config) {}
  SharedDedupEngine(const SharedDedupEngine&) = delete;
  SharedDedupEngine& operator=(const SharedDedupEngine&) = delete;

  // As DedupEngine::dedup_cross_slice, with the reference registered through
  // the caller's dictionary engine and answered from `local` first.
  std::optional<DedupResult> dedup_cross_slice_with_local(std::string_view line,
                                                          const dictionary_engine::DictionaryEngine& dict,
                                                          LocalLineTable& local);

  const DedupConfig& config() const { return config_; }
  std::size_t seen_size() const { return seen_count_.load(std::memory_order_relaxed); }
  std::size_t reference_count() const { return reference_count_.load(std::memory_order_relaxed); }

 private:
  static constexpr std::size_t kShardCount = 64;
  // The seen set takes a write for nearly every line of every chunk, so it is
  // split much finer than the reference map, which is read through each
  // chunk's local table and written once per repeated line.
  static constexpr std::size_t kSeenShardCount = 1024;

  static std::size_t shard_index(std::uint64_t hash) { return static_cast<std::size_t>(hash >> 58); }
  static std::size_t seen_shard_index(std::uint64_t hash) { return static_cast<std::size_t>(hash >> 54); }

  struct alignas(64) SeenShard {
    std::mutex mutex;
    HashSet64 hashes;
  };
  struct alignas(64) ReferenceShard {
    mutable std::shared_mutex mutex;
    std::unordered_map<std::uint64_t, LineReferencePtr> entries;
  };

  void empty_seen_set();
  bool insert_seen(std::uint64_t hash);
  LineReferencePtr find_reference(std::uint64_t hash) const;
  LineReferencePtr insert_reference(std::uint64_t hash, LineReferencePtr entry);

  DedupConfig config_;
  // Kept in step with the shards under their locks, so the capacity tests
  // read one number instead of locking every shard in turn.
  std::atomic<std::size_t> seen_count_{0};
  std::atomic<std::size_t> reference_count_{0};
  std::array<SeenShard, kSeenShardCount> seen_;
  std::array<ReferenceShard, kShardCount> references_;
};

}  // namespace quellarix::core::dedup_engine
