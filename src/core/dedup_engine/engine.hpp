// Line de-duplication: a line met again in the same compression is replaced by
// a "$M{n}" macro reference, so every repeat costs one reference. An engine
// has one owner: a road's line de-duplication, a plugin's (each road or chunk
// hands one to every plugin's compress), or the parallel road's walk over
// all lines in input order that decides which lines its chunks replace.
//
// Contract for callers. The text passed in is the key, and the reference that
// comes back restores exactly that text. A caller that wants the output to
// keep every byte passes a line with the line end it had in the input ("\n"
// or "\r\n"), and a last line without one as it stands. The first occurrence
// of a key always gets no result: the caller keeps that line as text, in its
// place, before anything it emits for later lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/compression/output.hpp"
#include "core/dedup_engine/config.hpp"
#include "core/dedup_engine/hash_set.hpp"
#include "core/dictionary_engine/engine.hpp"

namespace quellarix::core::dictionary_manager {
class DictionaryManager;
}

namespace quellarix::core::dedup_engine {

// What a repeated line becomes: exactly one DictRef token, count 1.
struct DedupResult {
  compression::TokenList tokens;
  std::size_t count = 1;
};

// Whether an engine copies the lines it keeps, or views them where the
// caller keeps them (the caller's texts must then outlive the engine).
enum class LineStorage : std::uint8_t { Copied, Borrowed };

// The de-duplication store of one road or chunk; not thread-safe.
//
// A line met at least twice is an entry: its hash, the line and the
// reference that stands for it. The line is kept beside the hash so that
// two lines whose hashes collide can never stand in for each other: with
// public zero keys such collisions can be crafted. Entries are numbered in
// the order they came; the engine keeps them in flat arrays (one slot of an
// index and a few words each, the references' bytes one after another), as
// a large text has one for every distinct line it repeats.
class DedupEngine {
 public:
  explicit DedupEngine(DedupConfig config, LineStorage storage = LineStorage::Copied)
      : config_(config), storage_(storage) {}
  DedupEngine(const DedupEngine&) = delete;
  DedupEngine& operator=(const DedupEngine&) = delete;

  // The reference for a line met before, or nothing when the line stays text:
  // too short, its first occurrence, a full reference map, a just-emptied
  // seen set, or no manager to register the reference with.
  std::optional<DedupResult> dedup_cross_slice(std::string_view line,
                                               dictionary_manager::DictionaryManager* manager);
  // The same, registering through the engine's manager.
  std::optional<DedupResult> dedup_cross_slice(std::string_view line,
                                               const dictionary_engine::DictionaryEngine& dict) {
    return dedup_cross_slice(line, dict.manager());
  }

  // Whether the engine looks at a line of this length at all.
  bool considers(std::string_view line) const;

  // The step of dedup_cross_slice for a line whose line_hash the caller has:
  // the number of the line's entry when it is a repeat, or nothing when the
  // line stays text. A new repeat takes the reference `make_reference(line)`
  // gives (nothing: the line stays text and no entry is made). Every repeat
  // of one line gets the same number while its entry stands.
  template <class MakeReference>
  std::optional<std::size_t> dedup_entry(std::string_view line, std::uint64_t hash, MakeReference&& make_reference) {
    if (!considers(line)) return std::nullopt;
    if (const std::optional<std::uint32_t> entry = index_.find(hash)) {
      if (entries_[*entry].line != line) return std::nullopt;
      return *entry;
    }
    if (seen_.size() >= config_.seen_capacity) {
      seen_.clear();
      seen_.insert(hash);
      return std::nullopt;
    }
    if (seen_.insert(hash)) return std::nullopt;
    if (entries_.size() >= config_.macro_capacity || entries_.size() >= kMaxEntries ||
        reference_bytes_.size() >= kMaxReferenceBytes) {
      return std::nullopt;
    }
    std::optional<std::string> reference = make_reference(line);
    if (!reference) return std::nullopt;
    const std::size_t number = entries_.size();
    reference_bytes_.append(*reference);
    reference_ends_.push_back(static_cast<std::uint32_t>(reference_bytes_.size()));
    entries_.push_back({hash, storage_ == LineStorage::Copied ? std::string_view(copies_.emplace_back(line)) : line});
    index_.insert(hash, static_cast<std::uint32_t>(number));
    return number;
  }

  // dedup_entry's reference: the reference of a repeat, valid until the
  // engine next changes.
  template <class MakeReference>
  std::optional<std::string_view> dedup_hashed(std::string_view line, std::uint64_t hash,
                                               MakeReference&& make_reference) {
    const std::optional<std::size_t> entry = dedup_entry(line, hash, std::forward<MakeReference>(make_reference));
    if (!entry) return std::nullopt;
    return reference(*entry);
  }

  // The reference of an entry that stands.
  [[nodiscard]] std::string_view reference(std::size_t entry) const {
    const std::size_t begin = entry == 0 ? 0 : reference_ends_[entry - 1];
    return std::string_view(reference_bytes_).substr(begin, reference_ends_[entry] - begin);
  }

  // The references the engine holds at one moment. roll_back to it drops
  // those made since, whose dictionary entries an attempt that is taken
  // back takes with it (DictionaryManager::roll_back): their numbers go to
  // other texts next. The lines seen stay seen.
  [[nodiscard]] std::size_t mark() const { return entries_.size(); }
  void roll_back(std::size_t mark) {
    if (mark >= entries_.size()) return;
    for (std::size_t i = mark; i < entries_.size(); ++i) index_.erase(entries_[i].hash);
    if (storage_ == LineStorage::Copied) copies_.resize(copies_.size() - (entries_.size() - mark));
    reference_bytes_.resize(mark == 0 ? 0 : reference_ends_[mark - 1]);
    reference_ends_.resize(mark);
    entries_.resize(mark);
  }

  const DedupConfig& config() const { return config_; }
  std::size_t seen_size() const { return seen_.size(); }
  std::size_t reference_count() const { return entries_.size(); }

 private:
  // The index keeps entry numbers in 32 bits, and the references' ends too
  // (a reference, from a manager, is a few bytes: far less than the room
  // left beyond the limit).
  static constexpr std::size_t kMaxEntries = UINT32_MAX - 1;
  static constexpr std::size_t kMaxReferenceBytes = UINT32_MAX / 2;

  struct Entry {
    std::uint64_t hash;
    std::string_view line;  // the caller's, or one of copies_
  };

  DedupConfig config_;
  LineStorage storage_;
  std::vector<Entry> entries_;  // in the order they came
  HashIndex64 index_;           // line hash -> entry
  std::string reference_bytes_;
  std::vector<std::uint32_t> reference_ends_;  // per entry, in reference_bytes_
  // The copied lines, one per entry in order; a deque keeps each in place
  // (a short line's bytes lie in the string itself).
  std::deque<std::string> copies_;
  HashSet64 seen_;
};

}  // namespace quellarix::core::dedup_engine
