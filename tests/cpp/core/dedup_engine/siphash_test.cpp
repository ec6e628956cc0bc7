#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/dedup_engine/siphash.hpp"

namespace quellarix::core::dedup_engine {
namespace {

// The key 00 01 .. 0f and messages 00 01 .. (n-1) of the SipHash reference
// test vectors.
constexpr std::uint64_t kRefK0 = 0x0706050403020100ull;
constexpr std::uint64_t kRefK1 = 0x0f0e0d0c0b0a0908ull;

std::string counting_bytes(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(i));
  return s;
}

TEST(SipHash, TwoFourMatchesTheReferenceVectors) {
  // Same round function and padding as the 1-3 variant, so these pin the
  // structure against the published SipHash-2-4 values.
  struct Case { std::size_t length; std::uint64_t expected; };
  for (const Case& c : {Case{0, 0x726fdb47dd0e0e31ull}, Case{8, 0x93f5f5799a932462ull},
                        Case{15, 0xa129ca6149be45e5ull}}) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ((SipHasher<2, 4>(kRefK0, kRefK1).write(counting_bytes(c.length)).finish()), c.expected);
  }
}

TEST(SipHash, OneThreeUnderZeroKeys) {
  // Cross-checked against an independent SipHash-1-3: CPython's bytes hash
  // with hash randomisation off (zero keys).
  struct Case { std::string message; std::uint64_t expected; };
  const Case cases[] = {
      {"a", 0x407448d2b89b1813ull},
      {"abcdefg", 0x6db12aae9070f506ull},  // one byte short of a block
      {"abcdefgh", 0x3f7b849c0b8e35eaull},  // exactly one block
      {"hello world, this is a longer line\n", 0x25d04fead5f40e47ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(siphash13(0, 0, c.message), c.expected);
  }
}

TEST(SipHash, LineHashAppendsOneFfByte) {
  struct Case { std::string text; std::uint64_t expected; };
  const Case cases[] = {
      {"", 0x30406ea523c53defull},
      {"a", 0x719b50b9a4f0e9f3ull},
      {"abcdefg", 0x2295ef44bd078ae9ull},  // the 0xFF byte completes the block
      {"abcdefgh", 0x5cd7657fa7f96c16ull},
      {"hello world, this is a longer line\n", 0xd5b797e5e5e839aaull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(line_hash(c.text), c.expected);
    EXPECT_EQ(line_hash(c.text), siphash13(0, 0, c.text + '\xff'));
  }
  EXPECT_NE(line_hash("same text"), line_hash("same text\n"));
}

TEST(SipHash, SplitWritesEqualOneWrite) {
  const std::string message = counting_bytes(41);
  const std::uint64_t whole = siphash13(kRefK0, kRefK1, message);
  for (std::size_t cut1 = 0; cut1 <= message.size(); ++cut1) {
    for (std::size_t cut2 = cut1; cut2 <= message.size(); cut2 += 3) {
      SipHasher<1, 3> h(kRefK0, kRefK1);
      h.write(std::string_view(message).substr(0, cut1));
      h.write(std::string_view(message).substr(cut1, cut2 - cut1));
      h.write(std::string_view(message).substr(cut2));
      ASSERT_EQ(h.finish(), whole) << cut1 << "," << cut2;
    }
  }
}

}  // namespace
}  // namespace quellarix::core::dedup_engine
