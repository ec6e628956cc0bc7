#include "plugins/yaml_plugin/key_line.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/regex/regex.hpp"
#include "../../text_builders.hpp"

namespace quellarix::plugins::yaml_plugin {
namespace {

// The pattern the byte test answers for, as detection always asked it.
const core::regex::Regex& reference_key_line() {
  static const core::regex::Regex re(R"(^[a-zA-Z0-9_-]+\s*:)");
  return re;
}

// Pieces that matter to the pattern: key bytes, the colon, ASCII and
// Unicode White_Space (NEL, NBSP, ideographic space), bytes that only look
// like space (FS, a lone continuation byte), other letters.
const std::vector<std::string> kKeyLinePieces = {
    "a", "Z", "0", "_", "-", ":", " ", "\t", "\v", "\r", "\n", "\x1c", "\x85", "\xC2\x85", "\xC2\xA0",
    "\xE3\x80\x80", "\xE2\x80\xA8", "\xC3\xA9", ".", "#", "\"", "'"};

std::string edit_key_line(const std::string& line, std::mt19937& rng) {
  return test_support::edit_with_pieces(line, kKeyLinePieces, rng);
}

TEST(YamlKeyLineTest, AnswersAsThePattern) {
  const std::vector<std::string> seeds = {"key: value", "image-pull_Policy:", "a :b", "name\t: x",
                                          "key\xC2\xA0: x", "- item", "url: http://x", "k", "x y: z", ""};
  std::mt19937 rng(145);
  size_t keys = 0;
  for (const std::string& seed : seeds) {
    for (int i = 0; i < 3000; ++i) {
      const std::string line = i == 0 ? seed : edit_key_line(seed, rng);
      const bool expected = reference_key_line().is_match(line);
      ASSERT_EQ(is_key_line(line), expected) << line;
      keys += expected ? 1 : 0;
    }
  }
  EXPECT_GT(keys, 3000u);  // enough lines of both answers to compare
}

// Every byte right after a key, alone and before a colon.
TEST(YamlKeyLineTest, EveryByteAfterTheKey) {
  for (int b = 0; b < 256; ++b) {
    for (const std::string& tail : {std::string(), std::string(":"), std::string("\xA0:")}) {
      const std::string line = "key" + std::string(1, static_cast<char>(b)) + tail;
      EXPECT_EQ(is_key_line(line), reference_key_line().is_match(line)) << "byte " << b << " tail " << tail;
    }
  }
}

}  // namespace
}  // namespace quellarix::plugins::yaml_plugin
