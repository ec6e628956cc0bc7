// Text that merely looks like a compact form comes back from restoration as
// it went in, for every decoder literal of every registered plugin and of
// the core, on every road: the small document, the line road and the
// parallel road. New plugins are covered as soon as they declare their
// literals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/app.hpp"
#include "core/compression_pipeline/pipeline.hpp"
#include "core/decoder_shield/decoder_shield.hpp"
#include "core/rehydration_pipeline/pipeline.hpp"

namespace quellarix {
namespace {

using core::compression_pipeline::CompressionPipeline;
using core::compression_pipeline::PipelineConfig;

std::string round_trip(const std::string& text, uint64_t parallel_threshold) {
  PipelineConfig config = cli::app::standard_config();
  config.parallel_threshold_bytes = parallel_threshold;
  CompressionPipeline pipeline(config, cli::app::get_plugins(), core::metrics::MetricsCollector{});
  auto output = pipeline.compress_str(text);
  EXPECT_TRUE(output);
  core::rehydration_pipeline::RehydrationPipeline restore(cli::app::get_plugins(), output.value().dictionary,
                                                         true);
  auto restored = restore.rehydrate(output.value());
  EXPECT_TRUE(restored) << restored.error().text();
  return restored ? restored.value() : std::string();
}

// Lines that hold a literal in the ways input can: alone, leading a row,
// inside prose, twice, glued to a word, as a repeated
// line (which de-duplication turns into a reference), and with the words
// that the decoder's rows carry after it.
std::string look_alikes(const std::string& literal) {
  std::string out;
  out += literal + "\n";
  out += literal + "5432|up|x|y|z|w\n";
  out += "note: the text " + literal + " quoted in a sentence\n";
  out += literal + literal + "|" + literal + "\n";
  out += "word" + literal + "word\n";
  for (int i = 0; i < 3; ++i) out += "a repeated line holding " + literal + " twice " + literal + "\n";
  out += literal + "EX|ValueError|boom\n";
  out += literal + "1\n" + literal + "3 no final line feed";
  return out;
}

// Literals that end in a line end ("$PL" before one) are written here by the
// lines themselves: a lone carriage return inside a line is a redraw that
// the text plugins are free to fold.
std::vector<std::string> every_literal() {
  const core::plugin::PluginList plugins = cli::app::get_plugins();
  std::vector<std::string> literals = core::decoder_shield::DecoderLiterals(plugins).literals();
  std::erase_if(literals, [](const std::string& l) { return l.find_first_of("\r\n") != std::string::npos; });
  return literals;
}

TEST(LookAlikeTest, EveryDecoderLiteralRoundTripsOnTheSmallRoad) {
  for (const std::string& literal : every_literal()) {
    const std::string text = look_alikes(literal);
    ASSERT_LT(text.size(), 2048u);
    EXPECT_EQ(round_trip(text, 1048576), text) << "literal " << literal;
  }
}

TEST(LookAlikeTest, EveryDecoderLiteralRoundTripsOnTheLineRoads) {
  std::string text;
  for (const std::string& literal : every_literal()) text += look_alikes(literal) + "\n\n";
  // Enough plain paragraphs around them to cut the text into chunks.
  std::string filler;
  for (int i = 0; filler.size() < 600 * 1024; ++i) {
    filler += "plain filler line number " + std::to_string(i) + " of the document\n";
    if (i % 40 == 39) filler += "\n";
  }
  text = filler + text + "\n" + filler + text;
  EXPECT_EQ(round_trip(text, UINT64_MAX), text) << "line road";
  EXPECT_EQ(round_trip(text, 4096), text) << "parallel road";
}

}  // namespace
}  // namespace quellarix
