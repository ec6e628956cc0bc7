// A text whose lines each come twice (a command's output through tee, a log
// with two sinks) on the parallel road: the walk over all lines numbers each
// repeated line, the chunks find a repeat's reference by that number, and
// the seal writes the references that do not pay back out. The document is
// the same on every call, and restores what the sequential road restores.
#include <gtest/gtest.h>

#include <string>

#include "core/compression/output.hpp"
#include "core/compression_pipeline/pipeline.hpp"
#include "core/rehydration_pipeline/pipeline.hpp"

namespace quellarix {
namespace {

using core::compression_pipeline::CompressionPipeline;
using core::compression_pipeline::PipelineConfig;

struct Compressed {
  std::string document;
  std::string restored;
};

Compressed compress_twice_lines(const std::string& text, uint64_t parallel_threshold) {
  PipelineConfig config;
  config.parallel_threshold_bytes = parallel_threshold;
  CompressionPipeline pipeline(config, core::plugin::PluginList{}, core::metrics::MetricsCollector{});
  auto output = pipeline.compress_str(text);
  EXPECT_TRUE(output);
  output.value().metadata.processing_time_ms = 0;
  Compressed result{core::compression::write_compression_output(output.value()), {}};
  core::rehydration_pipeline::RehydrationPipeline restore(core::plugin::PluginList{}, output.value().dictionary, true);
  auto restored = restore.rehydrate(output.value());
  EXPECT_TRUE(restored);
  result.restored = restored.value();
  return result;
}

TEST(RepeatedLinesTest, LinesThatEachComeTwiceRestoreOnTheParallelRoad) {
  struct Case {
    const char* name;
    std::string (*line)(size_t);
    size_t copies;
  };
  const Case cases[] = {
      {"twice", [](size_t n) { return "info = Nq8inf" + std::to_string(n) + "abcdefghijkl\n"; }, 2},
      {"three times, some with CRLF",
       [](size_t n) { return "step " + std::to_string(n) + " of the build finished" + (n % 3 ? "\n" : "\r\n"); }, 3},
      {"short lines among them, and repaired bytes",
       [](size_t n) {
         return n % 5 == 0 ? std::string("ok\n")
                           : "bad byte \xff in line " + std::to_string(n) + " of the output\n";
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    for (size_t n = 0; text.size() < (size_t{1} << 19); ++n) {
      for (size_t k = 0; k < c.copies; ++k) text += c.line(n);
    }
    // Below the size: the sequential road.
    const Compressed sequential = compress_twice_lines(text, text.size() + 1);
    const Compressed parallel = compress_twice_lines(text, 4096);
    EXPECT_EQ(parallel.restored, sequential.restored);
    EXPECT_EQ(compress_twice_lines(text, 4096).document, parallel.document);
  }
}

}  // namespace
}  // namespace quellarix
