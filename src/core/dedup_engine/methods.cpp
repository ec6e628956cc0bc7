#include <limits>
#include <mutex>

#include "core/dedup_engine/siphash.hpp"
#include "core/dedup_engine/types.hpp"
#include "core/dictionary_manager/methods.hpp"

namespace quellarix::core::dedup_engine {

namespace {

bool long_enough(std::string_view line, const DedupConfig& config) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  const std::size_t min_bytes = config.min_tokens > kMax / 4 ? kMax : config.min_tokens * 4;
  return line.size() >= min_bytes;
}

DedupResult reference_result(std::string_view reference) {
  DedupResult result;
  result.tokens.push_back(compression::Token::dict_ref(std::string(reference)));
  return result;
}

// A registration that handed the text back unchanged (too short for the
// dictionary, or no dictionary at all) is no reference: as a DictRef it would
// be re-expanded on restoration and counted as one token, so the line has to
// stay text instead.
bool is_reference_for(std::string_view reference, std::string_view line) { return reference != line; }

}  // namespace

bool DedupEngine::considers(std::string_view line) const { return long_enough(line, config_); }

std::optional<DedupResult> DedupEngine::dedup_cross_slice(std::string_view line,
                                                          dictionary_manager::DictionaryManager* manager) {
  if (!considers(line)) return std::nullopt;
  const std::optional<std::string_view> reference =
      dedup_hashed(line, line_hash(line), [manager](std::string_view text) -> std::optional<std::string> {
        if (manager == nullptr) return std::nullopt;
        std::string made = manager->get_or_add_macro(text);
        if (!is_reference_for(made, text)) return std::nullopt;
        return made;
      });
  if (!reference) return std::nullopt;
  return reference_result(*reference);
}

std::optional<DedupResult> SharedDedupEngine::dedup_cross_slice_with_local(
    std::string_view line, const dictionary_engine::DictionaryEngine& dict, LocalLineTable& local) {
  if (!long_enough(line, config_)) return std::nullopt;
  const std::uint64_t hash = line_hash(line);

  // The local table mirrors the shared map, so a colliding text found in
  // either one means the shared map cannot serve this line.
  if (auto it = local.entries_.find(hash); it != local.entries_.end()) {
    if (it->second->text != line) return std::nullopt;
    return reference_result(it->second->reference);
  }
  if (LineReferencePtr shared = find_reference(hash)) {
    if (shared->text != line) return std::nullopt;
    DedupResult result = reference_result(shared->reference);
    local.entries_.emplace(hash, std::move(shared));
    return result;
  }

  if (seen_count_.load(std::memory_order_relaxed) >= config_.seen_capacity) empty_seen_set();
  if (insert_seen(hash)) return std::nullopt;

  // Second occurrence. Another chunk may be registering the same line right
  // now; the dictionary hands both the same reference for the same text.
  if (reference_count_.load(std::memory_order_relaxed) >= config_.macro_capacity) return std::nullopt;
  std::string reference = dict.add_macro(line);
  if (!is_reference_for(reference, line)) return std::nullopt;
  DedupResult result = reference_result(reference);
  auto entry = std::make_shared<const LineReference>(LineReference{std::string(line), std::move(reference)});
  local.entries_.emplace(hash, insert_reference(hash, std::move(entry)));
  return result;
}

void SharedDedupEngine::empty_seen_set() {
  for (SeenShard& shard : seen_) {
    std::lock_guard lock(shard.mutex);
    seen_count_.fetch_sub(shard.hashes.size(), std::memory_order_relaxed);
    shard.hashes.clear();
  }
}

bool SharedDedupEngine::insert_seen(std::uint64_t hash) {
  SeenShard& shard = seen_[seen_shard_index(hash)];
  std::lock_guard lock(shard.mutex);
  const bool inserted = shard.hashes.insert(hash);
  if (inserted) seen_count_.fetch_add(1, std::memory_order_relaxed);
  return inserted;
}

LineReferencePtr SharedDedupEngine::find_reference(std::uint64_t hash) const {
  const ReferenceShard& shard = references_[shard_index(hash)];
  std::shared_lock lock(shard.mutex);
  auto it = shard.entries.find(hash);
  return it == shard.entries.end() ? nullptr : it->second;
}

LineReferencePtr SharedDedupEngine::insert_reference(std::uint64_t hash, LineReferencePtr entry) {
  ReferenceShard& shard = references_[shard_index(hash)];
  std::unique_lock lock(shard.mutex);
  auto [it, inserted] = shard.entries.emplace(hash, std::move(entry));
  if (inserted) reference_count_.fetch_add(1, std::memory_order_relaxed);
  return it->second;
}

}  // namespace quellarix::core::dedup_engine
