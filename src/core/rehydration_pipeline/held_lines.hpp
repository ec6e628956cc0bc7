// The text restoration's decoders rewrite, with the lines that hold decoder
// literals held apart from it. A decoder that rewrites lines alone is handed
// those lines and its results are kept beside the text, which is joined once
// after the last decoder: no decoder copies the text around its lines, nor
// what the decoders before it wrote there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/decoder_shield/decoder_shield.hpp"
#include "core/plugin/plugin.hpp"

namespace quellarix::core::rehydration_pipeline {

// Holds views of the literals and of the decoder list it was built with,
// which must outlive it. Not copyable (it holds the decoders' results).
// Movable.
class HeldLines {
 public:
  // The decoders it tells apart: the first this many of a list.
  static constexpr std::size_t kMaxDecoders = 64;

  // `text`, with each line that holds one of `literals` (the decoders'
  // literals and the core's) held when one of `decoders` keys on it.
  HeldLines(std::string text, const decoder_shield::DecoderLiterals& literals,
            std::span<const plugin::Plugin* const> decoders);
  HeldLines(const HeldLines&) = delete;
  HeldLines& operator=(const HeldLines&) = delete;
  HeldLines(HeldLines&&) = default;
  HeldLines& operator=(HeldLines&&) = default;

  // Whether the held lines show where decoder `d` keys: it is among the
  // first kMaxDecoders and each of its literals is one the scan finds and
  // lies within a line. For any other decoder keys_on is always false.
  [[nodiscard]] bool tells_apart(std::size_t d) const { return d < kMaxDecoders && (told_ >> d & 1) != 0; }
  [[nodiscard]] std::size_t size() const { return held_.size(); }
  // Held line `i` as it stands now, its line end included: as cut from the
  // text, or as a decoder rewrote it. Valid until the next rewrite.
  [[nodiscard]] std::string_view line(std::size_t i) const;
  // Whether a literal of decoder `d` occurs in held line `i`.
  [[nodiscard]] bool keys_on(std::size_t i, std::size_t d) const {
    return tells_apart(d) && (held_[i].keyed >> d & 1) != 0;
  }
  // Whether a literal of decoder `d` occurs in any held line; for a decoder
  // it tells apart, whether one occurs in the text.
  [[nodiscard]] bool keys_anywhere(std::size_t d) const;
  // Puts what a decoder made of held line `i` in its place.
  void rewrite(std::size_t i, std::string line);
  // The text with every held line as it stands now; the lines are released.
  [[nodiscard]] std::string join() &&;

  // The text as join() gives it, cut into pieces: the runs of the text that
  // no decoder rewrote and the rewritten lines, in order.
  [[nodiscard]] std::vector<std::string_view> pieces() const;
  // Whether every piece but the last ends with a line feed, so that a step
  // that works line by line may take the pieces one at a time. (A decoder
  // keeps its lines' ends; one that did not would join two lines.)
  [[nodiscard]] bool pieces_are_lines() const;
  // join(), with piece i replaced by `replaced[i]` where that holds a value.
  [[nodiscard]] std::string join_replacing(std::vector<std::optional<std::string>> replaced) &&;

 private:
  struct Held {
    std::size_t begin = 0;  // the line's place in text_
    std::size_t end = 0;
    bool rewritten = false;
    std::string now;     // the rewritten line
    uint64_t keyed = 0;  // bit d: decoder d keys on the line
  };
  // Which of the decoders it tells apart key on `line`.
  [[nodiscard]] uint64_t keyed_by(std::string_view line) const;

  std::string text_;
  const decoder_shield::DecoderLiterals* literals_;
  std::span<const plugin::Plugin* const> decoders_;
  uint64_t told_ = 0;
  std::vector<Held> held_;
};

}  // namespace quellarix::core::rehydration_pipeline
