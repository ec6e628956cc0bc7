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
#include <utility>
#include <vector>

#include "core/plugin/plugin.hpp"
#include "core/regex/folded_literals.hpp"
#include "core/regex/regex.hpp"
#include "core/text_slicer/slice.hpp"

namespace quellarix::core::plugin_dispatcher {

// One gate searched alone, its literals and patterns compiled once: what a
// follow-up plugin's gate holds of a text, and, for a plugin whose detect is
// its gate, what it looks for, declared once (its gate() hands gate() back).
// Immutable; safe for concurrent use by multiple threads.
class GateSearch {
 public:
  // Keeps `gate`, whose texts must outlive the search (a plugin's are
  // constants). Throws std::invalid_argument when a pattern does not compile.
  explicit GateSearch(plugin::DetectGate gate);
  GateSearch(const GateSearch&) = delete;
  GateSearch& operator=(const GateSearch&) = delete;
  ~GateSearch();

  [[nodiscard]] const plugin::DetectGate& gate() const { return gate_; }

  // The gate's entries that `text` holds: bit i for its i-th literal, then
  // its patterns (an entry past the 63rd counts as the 63rd); every bit when
  // the gate is open, lets `type` through, or the engine gave up on the text.
  [[nodiscard]] uint64_t entries(std::string_view text, text_slicer::SliceType type) const;
  // The entries a detect answers from: those the dispatcher found before
  // calling it (the context's), else those the slice holds.
  [[nodiscard]] uint64_t entries(const text_slicer::Slice& slice, const plugin::PluginContext& ctx) const {
    return ctx.gate_entries != ~uint64_t{0} ? ctx.gate_entries : entries(slice.content, slice.slice_type);
  }

 private:
  plugin::DetectGate gate_;
  // Literals without ASCII letters, found byte for byte; the other literals
  // and the patterns in sets of their own, when there are any.
  std::vector<std::pair<std::string, uint64_t>> plain_;
  std::vector<uint64_t> folded_bits_;
  std::optional<regex::PatternSet> folded_;
  // Whether a text holds any of those literals, found by skipping: most
  // texts a follow-up's gate reads hold none, and are spared the set.
  std::optional<regex::FoldedLiteralSet> any_folded_;
  std::vector<uint64_t> pattern_bits_;
  std::optional<regex::PatternSet> patterns_;
};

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

  explicit GateIndex(std::span<const plugin::DetectGate> declared);

  // Every entry when the gate is open or lets the slice type through.
  [[nodiscard]] bool lets_through(const Gate& gate, text_slicer::SliceType type) const;
  [[nodiscard]] const GateSearch& single(size_t index) const;

  std::vector<Gate> gates_;
  // The gates that are open or name slice types: the only ones a slice can
  // pass without any of their entries.
  std::vector<uint32_t> letting_through_;
  std::unique_ptr<std::once_flag[]> singles_built_;
  mutable std::vector<std::unique_ptr<const GateSearch>> singles_;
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
