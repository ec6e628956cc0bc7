// Newline-delimited JSON: slices whose lines are mostly JSON objects. The Go
// test runner's event stream becomes a short report (packages, failed and
// slow tests, totals); any other long stream keeps its first and last lines
// and every error line between them. Both rewrites are lossy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictionary_engine/engine.hpp"
#include "core/plugin/plugin.hpp"
#include "plugins/ndjson_plugin/go_test.hpp"

namespace quellarix::plugins::ndjson_plugin {

// Plain fields fixed when the registry builds the plugin.
struct NdjsonSwitches {
  uint64_t max_output_lines = 10;    // output lines shown under a failed test
  bool summarize_go_test = true;     // Go test streams get the report
  bool include_test_output = false;  // test output shown under failed tests
};

class NdjsonPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "ndjson";
  static constexpr uint8_t kPriority = 145;
  // Streams longer than this many lines are cut to their two ends.
  static constexpr size_t kGenericLineLimit = 10;
  static constexpr size_t kGenericKeep = 5;

  explicit NdjsonPlugin(NdjsonSwitches switches = {}) : switches_(switches) {}

  const NdjsonSwitches& switches() const { return switches_; }

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // 0.95 for a Go test event stream, 0.85 for other NDJSON: at least two
  // non-blank lines of which at least 80% are "{...}".
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return 0.95f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;

  static core::plugin::Detection is_ndjson(std::string_view text);
  static bool is_go_test_json(std::string_view text);
  // The events of the stream in input order; lines without an object or
  // whose object is no event are skipped.
  static std::vector<GoTestEvent> parse_go_test_events(std::string_view text);
  // The events and the error lines that are no event, in one pass.
  static GoTestStream read_go_test_stream(std::string_view text);
  PackageMap aggregate_go_test_events(const std::vector<GoTestEvent>& events) const;
  // The report, without a final line feed. `error_lines` go between the
  // packages and the summary line.
  std::string render_go_test_summary(const PackageMap& packages,
                                     const std::vector<std::string_view>& error_lines,
                                     const core::dictionary_engine::DictionaryEngine& dict) const;
  // The first and last lines of a long stream around notes of how many lines
  // were left out; error lines between them stay in place.
  static std::string compress_generic_ndjson(std::string_view text);
  // The rewrite of one slice text: the report or the cut stream, with the
  // text's final line end, when not longer than the text; else the text.
  std::string compress_text(std::string_view text,
                            const core::dictionary_engine::DictionaryEngine& dict) const;

 private:
  NdjsonSwitches switches_;
};

}  // namespace quellarix::plugins::ndjson_plugin
