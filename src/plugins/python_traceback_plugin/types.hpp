// Python interpreter tracebacks: a very deep single traceback is cut after
// its first frames, repeated chain markers fold into a note, repeated
// tracebacks of one exception type become one-line notes with a count of
// types, and header, frame and exception lines become "$PY|" rows that
// decompress turns back into traceback lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::python_traceback_plugin {

class PythonTracebackPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "python_traceback";
  static constexpr uint8_t kPriority = 80;
  static constexpr std::string_view kDecoderLiterals[] = {"$PY|"};

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // 0.9 when the text holds the traceback header anywhere or `.py", line `;
  // otherwise no match.
  core::plugin::DetectGate gate() const override;
  // Answers from the gate's bits when the dispatcher hands them in.
  core::plugin::Detection detect_with_context(const core::text_slicer::Slice& slice,
                                              const core::plugin::PluginContext& ctx) const override;
  [[nodiscard]] float confidence_bound() const override { return 0.9f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // One Text token: the prepared text in row form, or the slice text when
  // that would be longer. Lines keep their own line ends.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  // Every row begins "$PY|".
  std::span<const std::string_view> decoder_literals() const override { return kDecoderLiterals; }
  // Each row is one line, rebuilt from that line alone.
  core::plugin::DecoderReach decoder_reach() const override { return core::plugin::DecoderReach::Lines; }
  // Turns "$PY|TB", "$PY|FL|" and "$PY|EX|" rows back into traceback lines;
  // every other line, and every line end, passes unchanged.
  core::plugin::Decoded decode(std::string_view text,
                               const core::dictionary_engine::Dictionary& dict) const override;
  // What expanding the file of each frame row and the exception name of
  // each exception row adds.
  std::size_t decode_price(std::string_view text, const core::dictionary_engine::Dictionary& dict) const override;
};

}  // namespace quellarix::plugins::python_traceback_plugin
