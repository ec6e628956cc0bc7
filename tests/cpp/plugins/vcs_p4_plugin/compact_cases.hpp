// Tables of input -> exact output for the Perforce compactor tests.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace quellarix::plugins::vcs_p4_plugin::testing {

struct CompactCase {
  std::string_view input;
  std::string_view expected;
};

// Runs `compact` on every input and compares the whole result.
template <class F>
void expect_cases(F&& compact, std::initializer_list<CompactCase> cases) {
  for (const CompactCase& c : cases) {
    EXPECT_EQ(compact(c.input), c.expected) << "input: " << c.input;
  }
}

// The same under an echoed command line: "{command}\n" before each input
// and each expected output, as p4 output reaches the compactors. (Without
// it the anchor guard would put each input's first line on top.)
template <class F>
void expect_cases_under(std::string_view command, F&& compact, std::initializer_list<CompactCase> cases) {
  for (const CompactCase& c : cases) {
    const std::string prefix = std::string(command) + "\n";
    EXPECT_EQ(compact(prefix + std::string(c.input)), prefix + std::string(c.expected)) << "input: " << c.input;
  }
}

}  // namespace quellarix::plugins::vcs_p4_plugin::testing
