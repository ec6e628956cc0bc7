// A string-keyed hash map split into independently locked shards. Readers of
// one shard share its lock, so repeated lookups from many threads do not
// serialise; iteration visits one shard at a time and stays safe while other
// threads insert, which oneTBB's concurrent_hash_map does not promise.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quellarix::core::dictionary_manager {

// A key with its hash, for a registration that looks the key up more than
// once (its shard, then the shard's map, then again under the write lock)
// and should hash it only once.
struct HashedKey {
  std::string_view text;
  std::size_t hash = 0;

  friend bool operator==(const HashedKey& key, const std::string& stored) { return key.text == stored; }
};

struct TransparentStringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  std::size_t operator()(const HashedKey& key) const noexcept { return key.hash; }
};

// A key as a ShardedMap keeps it: a view of the text, whose bytes the map's
// owner keeps (TextStore), with its hash, so that neither the insertion,
// nor a rehash, nor the move of an entry into another map hashes the text
// again (the texts are whole lines).
struct StoredKey {
  std::string_view text;
  std::size_t hash = 0;
};

struct StoredKeyHash {
  using is_transparent = void;
  std::size_t operator()(const StoredKey& key) const noexcept { return key.hash; }
  std::size_t operator()(const HashedKey& key) const noexcept { return key.hash; }
};

// Keys of different hashes differ without a look at their texts.
struct StoredKeyEqual {
  using is_transparent = void;
  bool operator()(const StoredKey& a, const StoredKey& b) const noexcept { return a.hash == b.hash && a.text == b.text; }
  bool operator()(const HashedKey& a, const StoredKey& b) const noexcept { return a.hash == b.hash && a.text == b.text; }
  bool operator()(const StoredKey& a, const HashedKey& b) const noexcept { return a.hash == b.hash && a.text == b.text; }
};

template <class V>
class ShardedMap {
 public:
  static constexpr std::size_t kShardCount = 32;

  struct Shard {
    mutable std::shared_mutex mutex;
    std::unordered_map<StoredKey, V, StoredKeyHash, StoredKeyEqual> map;
  };

  ShardedMap() = default;
  ShardedMap(const ShardedMap&) = delete;
  ShardedMap& operator=(const ShardedMap&) = delete;
  ~ShardedMap() {
    for (std::uint32_t made = made_.load(std::memory_order_acquire); made != 0; made &= made - 1) {
      delete shards_[static_cast<std::size_t>(std::countr_zero(made))].load(std::memory_order_acquire);
    }
  }

  // The shard that owns `key`, made on first use; callers that need a
  // lookup and an insertion to be one step lock it themselves. Most maps of
  // a small compression hold nothing or a few entries, so shards nobody
  // asks for cost nothing to build or to drop.
  Shard& shard_for(std::string_view key) { return made(shard_index(key)); }
  Shard& shard_for(const HashedKey& key) { return made(shard_of_hash(key.hash)); }
  // The shard that owns `key` when it has been made; null when it has not,
  // and then the map holds no entry of `key`.
  const Shard* find_shard(std::string_view key) const { return shards_[shard_index(key)].load(std::memory_order_acquire); }
  const Shard* find_shard(const HashedKey& key) const {
    return shards_[shard_of_hash(key.hash)].load(std::memory_order_acquire);
  }

  // The index of the shard that owns `key`, below kShardCount.
  static std::size_t shard_index(std::string_view key) { return shard_of_hash(TransparentStringHash{}(key)); }
  static std::size_t shard_index(const StoredKey& key) { return shard_of_hash(key.hash); }
  static std::size_t shard_index(const HashedKey& key) { return shard_of_hash(key.hash); }

  // `key` with its hash, as the shards' maps hash it.
  static HashedKey hashed(std::string_view key) { return {key, TransparentStringHash{}(key)}; }

  // Off: the map has one owner thread, and nobody else touches it while
  // that thread may write it.
  void set_locking(bool on) { locking_ = on; }
  bool locking() const { return locking_; }

  // The shard's shared or exclusive lock, or no lock when locking is off.
  std::shared_lock<std::shared_mutex> read_lock(const Shard& shard) const {
    return locking_ ? std::shared_lock(shard.mutex) : std::shared_lock(shard.mutex, std::defer_lock);
  }
  std::unique_lock<std::shared_mutex> write_lock(Shard& shard) const {
    return locking_ ? std::unique_lock(shard.mutex) : std::unique_lock(shard.mutex, std::defer_lock);
  }

  std::optional<V> find(std::string_view text) const {
    // Hashed once for the shard and its map.
    const HashedKey key = hashed(text);
    const Shard* shard = find_shard(key);
    if (shard == nullptr) return std::nullopt;
    const auto lock = read_lock(*shard);
    auto it = shard->map.find(key);
    if (it == shard->map.end()) return std::nullopt;
    return it->second;
  }

  void insert(StoredKey key, V value) {
    Shard& shard = made(shard_of_hash(key.hash));
    const auto lock = write_lock(shard);
    shard.map.emplace(std::move(key), std::move(value));
  }

  // An entry taken out of one map and put into another whole: its key and
  // value move with it, neither copied nor allocated again.
  using Node = typename std::unordered_map<StoredKey, V, StoredKeyHash, StoredKeyEqual>::node_type;

  // Takes the entry of `key` out of the map; an empty node when it has none.
  Node extract(std::string_view key) { return extract(hashed(key)); }
  Node extract(const HashedKey& key) {
    Shard* shard = shards_[shard_of_hash(key.hash)].load(std::memory_order_acquire);
    if (shard == nullptr) return Node();
    const auto lock = write_lock(*shard);
    const auto it = shard->map.find(key);
    return it == shard->map.end() ? Node() : shard->map.extract(it);
  }

  // An entry of `key` and `value` that no map holds yet, for insert(Node):
  // put in that way it lands where insert(key, value) would put it.
  static Node make_node(StoredKey key, V value) {
    // Each thread's own map makes the node and lets it go.
    thread_local std::unordered_map<StoredKey, V, StoredKeyHash, StoredKeyEqual> maker;
    return maker.extract(maker.emplace(std::move(key), std::move(value)).first);
  }

  // Puts an extracted entry in, unless the map holds its key already.
  void insert(Node node) {
    Shard& shard = made(shard_of_hash(node.key().hash));
    const auto lock = write_lock(shard);
    shard.map.insert(std::move(node));
  }

  // Drops the entries of the shard at `index` (below kShardCount) and their
  // memory; the owner's call, with nobody else using the map.
  void clear_shard(std::size_t index) {
    if (Shard* shard = shards_[index].load(std::memory_order_acquire)) {
      decltype(Shard::map)().swap(shard->map);
    }
  }

  // Calls f(key text, value) for every entry, in for_each's order, and
  // empties each shard once it has been visited; the owner's call, with
  // nobody else using the map.
  template <class F>
  void drain(F&& f) {
    for (std::uint32_t made = made_.load(std::memory_order_acquire); made != 0; made &= made - 1) {
      Shard* shard = shards_[static_cast<std::size_t>(std::countr_zero(made))].load(std::memory_order_acquire);
      for (auto& [key, value] : shard->map) f(key.text, value);
      decltype(Shard::map)().swap(shard->map);
    }
  }

  // Calls f(key text, value) for every entry, holding each shard's shared lock
  // while it is visited. Entries inserted meanwhile may or may not be seen.
  // Only the shards made are visited, in index order.
  template <class F>
  void for_each(F&& f) const {
    for (std::uint32_t made = made_.load(std::memory_order_acquire); made != 0; made &= made - 1) {
      const Shard* shard = shards_[static_cast<std::size_t>(std::countr_zero(made))].load(std::memory_order_acquire);
      const auto lock = read_lock(*shard);
      for (const auto& [key, value] : shard->map) f(key.text, value);
    }
  }

 private:
  static std::size_t shard_of_hash(std::size_t hash) {
    // The shard takes the high bits of a remixed hash so that the buckets
    // inside a shard, which use the low bits, stay evenly filled.
    const std::size_t h = hash * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> 32) % kShardCount;
  }

  // The shard at `index`, made now if nobody has made it yet. Two threads
  // that race to make it both build one; the first to publish it wins and
  // the other drops its own, so every caller sees the same shard.
  Shard& made(std::size_t index) {
    std::atomic<Shard*>& slot = shards_[index];
    Shard* shard = slot.load(std::memory_order_acquire);
    if (shard != nullptr) return *shard;
    auto fresh = std::make_unique<Shard>();
    if (slot.compare_exchange_strong(shard, fresh.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
      made_.fetch_or(std::uint32_t{1} << index, std::memory_order_acq_rel);
      return *fresh.release();
    }
    return *shard;
  }

  std::array<std::atomic<Shard*>, kShardCount> shards_{};
  // One bit per shard made, so that dropping a map visits only those.
  std::atomic<std::uint32_t> made_{0};
  static_assert(kShardCount <= 32, "one bit per shard in made_");
  bool locking_ = true;
};

}  // namespace quellarix::core::dictionary_manager

#if defined(__GLIBCXX__)
// libstdc++ keeps a node's hash beside it only for hash functions it does
// not count as fast, std::hash<std::string> among them; it counts every
// other one as fast. Without the kept hash every lookup hashes each whole
// text it passes in a bucket again, and every rehash hashes all of them.
// Keeping it changes no bucket and no order. (A ShardedMap's keys carry
// their hash themselves.)
template <>
struct std::__is_fast_hash<quellarix::core::dictionary_manager::TransparentStringHash> : std::false_type {};
#endif
