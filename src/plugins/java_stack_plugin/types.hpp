// Exception output of programs on the Java virtual machine (Java and Kotlin):
// repeated exception blocks fold to a note, deep stacks and suppressed
// sections are cut, a count of exception types is appended, and head, cause
// and frame lines become compact rows that restoration turns back into text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::java_stack_plugin {

class JavaStackPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "java_stack";
  static constexpr uint8_t kPriority = 86;
  static constexpr std::string_view kDecoderLiterals[] = {"$JEX|", "$JST|", "$JCB|"};

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // 0.9 for "at " with a ".java:" or ".kt:" location; otherwise 0.95 for an
  // "Exception in thread" or "Caused by:" line; otherwise no match. A JUnit
  // XML report is never matched: its traces belong to its failing cases.
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return 0.95f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // compress_lines_to_text as one Text token, leading bracketed timestamps
  // turned into offsets by the road's converter when it has one.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  // Head, frame and cause rows.
  std::span<const std::string_view> decoder_literals() const override { return kDecoderLiterals; }
  // Each row is one line, rebuilt from that line alone.
  core::plugin::DecoderReach decoder_reach() const override { return core::plugin::DecoderReach::Lines; }
  // Turns head, frame and cause rows back into lines; every other byte,
  // line ends included, passes unchanged.
  core::plugin::Decoded decode(std::string_view text,
                               const core::dictionary_engine::Dictionary& dict) const override;
  // What expanding the class each row names adds.
  std::size_t decode_price(std::string_view text, const core::dictionary_engine::Dictionary& dict) const override;
};

}  // namespace quellarix::plugins::java_stack_plugin
