#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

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

// SipHash-1-3 exactly as the paper writes it: the message padded and read
// one byte at a time into little-endian blocks. The hasher reads whole words;
// both must agree for every length and alignment.
std::uint64_t bytewise_siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view m) {
  std::uint64_t v0 = k0 ^ 0x736f6d6570736575ull, v1 = k1 ^ 0x646f72616e646f6dull;
  std::uint64_t v2 = k0 ^ 0x6c7967656e657261ull, v3 = k1 ^ 0x7465646279746573ull;
  const auto rotl = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
  const auto round = [&] {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  };
  std::string padded(m);
  while (padded.size() % 8 != 7) padded.push_back('\0');
  padded.push_back(static_cast<char>(m.size() & 0xff));
  for (std::size_t i = 0; i < padded.size(); i += 8) {
    std::uint64_t block = 0;
    for (int b = 7; b >= 0; --b) block = (block << 8) | static_cast<unsigned char>(padded[i + b]);
    v3 ^= block;
    round();
    v0 ^= block;
  }
  v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) round();
  return v0 ^ v1 ^ v2 ^ v3;
}

TEST(SipHash, WordReadsMatchByteReads) {
  // High bytes too: a sign-extending load would show there.
  std::string source;
  for (int i = 0; i < 90; ++i) source.push_back(static_cast<char>(0x80 + i * 37));
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::size_t length = 0; offset + length <= source.size(); ++length) {
      const std::string_view m = std::string_view(source).substr(offset, length);
      ASSERT_EQ(siphash13(kRefK0, kRefK1, m), bytewise_siphash13(kRefK0, kRefK1, m)) << offset << "," << length;
      ASSERT_EQ(line_hash(m), bytewise_siphash13(0, 0, std::string(m) + '\xff')) << offset << "," << length;
    }
  }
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
