// Small text builders shared by the unit tests.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quellarix::test_support {

// `s` written `n` times in a row.
inline std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// `line` after one to three random edits, each inserting one of `pieces`,
// putting one in place of a byte, or removing a byte: the mutated lines a
// byte test in front of a pattern is held against.
inline std::string edit_with_pieces(std::string line, const std::vector<std::string>& pieces, std::mt19937& rng) {
  std::uniform_int_distribution<std::size_t> edits(1, 3);
  for (std::size_t n = edits(rng); n > 0; --n) {
    const std::string& piece = pieces[rng() % pieces.size()];
    const std::size_t at = line.empty() ? 0 : rng() % (line.size() + 1);
    switch (rng() % 3) {
      case 0: line.insert(at, piece); break;
      case 1: if (at < line.size()) line.replace(at, 1, piece); break;
      default: if (at < line.size()) line.erase(at, 1); break;
    }
  }
  return line;
}

}  // namespace quellarix::test_support
