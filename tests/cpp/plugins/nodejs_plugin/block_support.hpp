// Runs one block compressor of the Node.js plugin over a text, as the
// scanner hands it the lines from a trigger line on.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/text.hpp"
#include "plugins/nodejs_plugin/methods.hpp"

namespace quellarix::plugins::nodejs_plugin::test_support {

using Compressor = methods::BlockResult (*)(methods::Lines);

inline methods::BlockResult run_block(Compressor compressor, std::string_view text) {
  const std::vector<std::string_view> lines = core::text::split_lines(text);
  return compressor(methods::Lines(lines.data(), lines.size()));
}

// One case of a block compressor: the lines from the trigger on, and either
// the summary with the lines it replaces or no summary (`consumed` then
// unused).
struct BlockCase {
  const char* name;
  Compressor compressor;
  std::string_view input;
  std::optional<std::string_view> text;
  size_t consumed = 0;
};

inline void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

inline void expect_block(const BlockCase& c) {
  const methods::BlockResult result = run_block(c.compressor, c.input);
  if (!c.text) {
    EXPECT_FALSE(result.rewrite.has_value()) << result.rewrite->text;
    return;
  }
  ASSERT_TRUE(result.rewrite.has_value());
  EXPECT_EQ(result.rewrite->text, *c.text);
  EXPECT_EQ(result.rewrite->lines_consumed, c.consumed);
}

}  // namespace quellarix::plugins::nodejs_plugin::test_support
