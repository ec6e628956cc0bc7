// The text restoration's decoders rewrite, with the lines that the decoders
// of lines (DecoderReach::Lines) key on held apart from it. Such a decoder
// is handed those lines alone and its results are kept beside the text,
// which is joined once after the last decoder: no decoder copies the text
// around its lines, nor what the decoders before it wrote there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/plugin/plugin.hpp"

namespace quellarix::core::rehydration_pipeline {

// Holds a view of the decoder list it was built with, which must outlive
// it. Not copyable (it holds the decoders' results). Movable.
class HeldLines {
 public:
  // The decoders it tells apart: at most this many of a list.
  static constexpr std::size_t kMaxDecoders = 64;

  // `text`, with each line that a decoder of lines among `decoders`, from
  // the one at `first` on (those before it have run), keys on held.
  HeldLines(std::string text, std::span<const plugin::Plugin* const> decoders, std::size_t first = 0);
  HeldLines(const HeldLines&) = delete;
  HeldLines& operator=(const HeldLines&) = delete;
  HeldLines(HeldLines&&) = default;
  HeldLines& operator=(HeldLines&&) = default;

  // Whether decoder `d` is one whose lines are held: among the first
  // kMaxDecoders, declaring DecoderReach::Lines, and with no literal that
  // runs over a line end. For any other decoder keys_on is always false.
  [[nodiscard]] bool tells_apart(std::size_t d) const { return d < kMaxDecoders && (told_ >> d & 1) != 0; }
  [[nodiscard]] std::size_t size() const { return held_.size(); }
  // Held line `i` as it stands now, its line end included: as cut from the
  // text, or as a decoder rewrote it. Valid until the next rewrite.
  [[nodiscard]] std::string_view line(std::size_t i) const;
  // Whether a literal of decoder `d` occurs in held line `i`.
  [[nodiscard]] bool keys_on(std::size_t i, std::size_t d) const {
    return tells_apart(d) && (held_[i].keyed >> d & 1) != 0;
  }
  // Whether a literal of decoder `d`, one it tells apart, occurs in the text.
  [[nodiscard]] bool keys_anywhere(std::size_t d) const;
  // The first decoder from `from` on, among those it tells apart, that keys
  // on held line `i`; kMaxDecoders when none does.
  [[nodiscard]] std::size_t first_keyed(std::size_t i, std::size_t from) const;
  // Whether one of the literals of decoder `d` (a whole-text decoder, or
  // any other) may occur in the text as join() gives it: false only when
  // none does. (A line as it stood before a decoder rewrote it, or a literal
  // that runs over a line end, may make it true for nothing; the caller
  // checks the joined text.) Decoders before the list's `first` are looked
  // for in the text then and there.
  [[nodiscard]] bool may_hold(std::size_t d) const;
  // Puts what decoder `d` made of held line `i` in its place; only the
  // decoders after `d` are looked for in it.
  void rewrite(std::size_t i, std::size_t d, std::string line);

  // Whether a held line is rewritten.
  [[nodiscard]] bool rewritten() const { return rewritten_; }
  // The text as it was cut: what join() gives while no line is rewritten.
  [[nodiscard]] std::string_view text() const { return text_; }
  // The text as join() gives it, the held lines kept.
  [[nodiscard]] std::string joined() const;

  // The text as join() gives it, cut into pieces: the runs of the text that
  // no decoder rewrote and the rewritten lines, in order (a line rewritten
  // to nothing is no piece).
  [[nodiscard]] std::vector<std::string_view> pieces() const;
  // The pieces of the text as join() gives it that no decoder from `from`
  // on keys on: the runs between the held lines such a decoder keys on, and
  // rewritten lines no such decoder keys on. (A line a decoder of a later
  // reach keys on, or a whole-text decoder's, is among them.)
  [[nodiscard]] std::vector<std::string_view> pieces_left_to(std::size_t from) const;
  // Whether every piece but the last ends with a line feed, so that a step
  // that works line by line may take the pieces one at a time. (A decoder
  // keeps its lines' ends; one that did not would join two lines.)
  [[nodiscard]] bool pieces_are_lines() const;
  // The text with every held line as it stands now; the lines are released.
  [[nodiscard]] std::string join() &&;

 private:
  struct Held {
    std::size_t begin = 0;  // the line's place in text_
    std::size_t end = 0;
    uint64_t keyed = 0;     // bit d: decoder d keys on the line
    std::string_view now;   // the rewritten line, in store_; null while it stands as cut
    bool clean = false;     // rewritten, and no later decoder's literal can be in it
  };
  // `line`, kept in store_ for as long as the held lines live. Rewritten
  // lines are many and mostly short: kept together in large blocks, they
  // cost no allocation each and leave no scattered heap behind them. A long
  // one keeps its own string.
  std::string_view keep(std::string line);
  // The pieces written into one string.
  [[nodiscard]] std::string write() const;
  std::string text_;
  bool rewritten_ = false;  // whether any held line is rewritten
  std::span<const plugin::Plugin* const> decoders_;
  uint64_t told_ = 0;
  // Bit d: the literals of decoder d were looked for in text_ when it was
  // cut (the decoders from `first` on, among the first kMaxDecoders), and
  // in present_, whether one of them occurs there.
  uint64_t looked_ = 0;
  uint64_t present_ = 0;
  // Per decoder, bytes one of which each literal of every decoder after it
  // holds; worked out at the first rewrite.
  std::vector<std::string> later_key_bytes_;
  std::vector<Held> held_;
  std::vector<std::string> store_;  // blocks, each filled within its capacity
};

}  // namespace quellarix::core::rehydration_pipeline
