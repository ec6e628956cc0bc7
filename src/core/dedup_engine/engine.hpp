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

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

// A line met at least twice and the reference that stands for it. The text is
// kept beside the hash so that two lines whose hashes collide can never stand
// in for each other: with public zero keys such collisions can be crafted.
// An engine that borrows its lines keeps a view of the caller's text instead
// of a copy.
struct LineReference {
  std::string text;
  std::string_view borrowed;
  std::string reference;

  [[nodiscard]] std::string_view line() const { return borrowed.empty() ? std::string_view(text) : borrowed; }
};

// Whether an engine copies the lines it keeps, or views them where the
// caller keeps them (the caller's texts must then outlive the engine).
enum class LineStorage : std::uint8_t { Copied, Borrowed };

// The de-duplication store of one road or chunk; not thread-safe.
class DedupEngine {
 public:
  explicit DedupEngine(DedupConfig config, LineStorage storage = LineStorage::Copied)
      : config_(config), storage_(storage) {}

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
  // the reference of a repeat, or nothing when the line stays text. A new
  // repeat takes the reference `make_reference(line)` gives (nothing: the
  // line stays text and no entry is made).
  template <class MakeReference>
  std::optional<std::string_view> dedup_hashed(std::string_view line, std::uint64_t hash,
                                               MakeReference&& make_reference) {
    if (!considers(line)) return std::nullopt;
    if (auto it = references_.find(hash); it != references_.end()) {
      if (it->second.line() != line) return std::nullopt;
      return std::string_view(it->second.reference);
    }
    if (seen_.size() >= config_.seen_capacity) {
      seen_.clear();
      seen_.insert(hash);
      return std::nullopt;
    }
    if (seen_.insert(hash)) return std::nullopt;
    if (references_.size() >= config_.macro_capacity) return std::nullopt;
    std::optional<std::string> reference = make_reference(line);
    if (!reference) return std::nullopt;
    LineReference kept{{}, {}, std::move(*reference)};
    if (storage_ == LineStorage::Borrowed) {
      kept.borrowed = line;
    } else {
      kept.text = std::string(line);
    }
    auto stored = references_.emplace(hash, std::move(kept)).first;
    made_.push_back(hash);
    return std::string_view(stored->second.reference);
  }

  // The references the engine holds at one moment. roll_back to it drops
  // those made since, whose dictionary entries an attempt that is taken
  // back takes with it (DictionaryManager::roll_back): their numbers go to
  // other texts next. The lines seen stay seen.
  [[nodiscard]] std::size_t mark() const { return made_.size(); }
  void roll_back(std::size_t mark) {
    for (std::size_t i = mark; i < made_.size(); ++i) references_.erase(made_[i]);
    made_.resize(std::min(mark, made_.size()));
  }

  const DedupConfig& config() const { return config_; }
  std::size_t seen_size() const { return seen_.size(); }
  std::size_t reference_count() const { return references_.size(); }

 private:
  DedupConfig config_;
  LineStorage storage_;
  std::unordered_map<std::uint64_t, LineReference> references_;
  // The keys of references_, in the order they came.
  std::vector<std::uint64_t> made_;
  HashSet64 seen_;
};

}  // namespace quellarix::core::dedup_engine
