// Which plugins can match a slice, found in one pass over it: the literals
// and patterns of every plugin's gate() are searched together, so a slice
// that only a few plugins could take is shown to those few, and the other
// detectors never read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "core/plugin/plugin.hpp"
#include "core/regex/regex.hpp"
#include "core/text_slicer/slice.hpp"

namespace quellarix::core::plugin_dispatcher {

// Immutable after construction; safe for concurrent use by multiple threads.
class GateIndex {
 public:
  // The gates of `plugins`, indexed by their position in the list. Throws
  // std::invalid_argument when a gate pattern does not compile.
  explicit GateIndex(std::span<const plugin::Plugin* const> plugins);
  GateIndex(const GateIndex&) = delete;
  ~GateIndex();
  GateIndex& operator=(const GateIndex&) = delete;

  // What one slice holds of the gates.
  class Hits {
   public:
    // Whether the plugin at `index` may match: its gate is open, one of its
    // entries occurs, or the slice is of a kind its gate lets through.
    [[nodiscard]] bool passes(size_t index) const { return entries_[index] != 0; }
    // The plugin's entries that occur: bit i for its i-th literal, then its
    // patterns (an entry past the 63rd counts as the 63rd); every bit when
    // the gate is open or could not be read.
    [[nodiscard]] uint64_t entries(size_t index) const { return entries_[index]; }

   private:
    friend class GateIndex;
    std::vector<uint64_t> entries_;
  };

  [[nodiscard]] Hits evaluate(std::string_view text, text_slicer::SliceType type) const;
  // What evaluate(text, type).entries(index) gives, from a search of that
  // one gate: a follow-up plugin is asked about a text alone, and its gate
  // is mostly far smaller than all of them. The gate's own search is built
  // on first use.
  [[nodiscard]] uint64_t entries_of(size_t index, std::string_view text, text_slicer::SliceType type) const;
  [[nodiscard]] size_t size() const { return gates_.size(); }

 private:
  struct Owner {
    uint32_t plugin;
    uint64_t bit;
  };
  struct Gate {
    bool open = false;
    std::vector<text_slicer::SliceType> slice_types;
    std::vector<std::string> literals;
    std::vector<std::string> patterns;
  };
  class Single;

  explicit GateIndex(std::span<const plugin::DetectGate> declared);

  // Every entry when the gate is open or lets the slice type through.
  [[nodiscard]] bool lets_through(const Gate& gate, text_slicer::SliceType type) const;
  [[nodiscard]] const Single& single(size_t index) const;

  std::vector<Gate> gates_;
  std::unique_ptr<std::once_flag[]> singles_built_;
  mutable std::vector<std::unique_ptr<const Single>> singles_;
  // The distinct literals and patterns, each with the gates that list it.
  std::vector<std::vector<Owner>> literal_owners_;
  std::vector<std::vector<Owner>> pattern_owners_;
  // The literals (as patterns matching either case of an ASCII letter) and
  // the patterns in one set, so that a slice is read once; its first
  // literal_count_ members are the literals. When a literal is no valid
  // UTF-8 (the patterns' encoding), the two sets apart instead.
  std::optional<regex::PatternSet> together_;
  size_t literal_count_ = 0;
  regex::PatternSet literals_;
  regex::PatternSet patterns_;
};

}  // namespace quellarix::core::plugin_dispatcher
