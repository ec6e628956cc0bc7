#include "core/text/short_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quellarix::core::text {
namespace {

// Texts of every length up to past two words are the same only when every
// byte is: a copy elsewhere is, one changed byte anywhere is not.
TEST(ShortTextTest, SameTextReadsEveryByte) {
  for (size_t n = 0; n <= 40; ++n) {
    std::string a(n, 'x'), b(n, 'x');
    for (size_t i = 0; i < n; ++i) a[i] = b[i] = static_cast<char>('a' + i % 26);
    EXPECT_TRUE(same_text(a, b)) << n;
    EXPECT_FALSE(same_text(a, b + "y")) << n;
    for (size_t i = 0; i < n; ++i) {
      std::string c = b;
      c[i] = static_cast<char>(c[i] ^ 0x20);
      EXPECT_FALSE(same_text(a, c)) << n << " " << i;
    }
  }
}

// The in-place compare agrees with a byte-by-byte one at every size
// around its load widths, whichever byte differs.
TEST(ShortTextTest, AgreesWithACompareAtEverySizeWhicheverByteDiffers) {
  std::string base(40, 'a');
  for (size_t i = 0; i < base.size(); ++i) base[i] = static_cast<char>('0' + i % 43);
  for (size_t size = 0; size <= 24; ++size) {
    // Copies, so that no compare sees the same bytes twice.
    const std::string a = base.substr(0, size);
    std::string b = a;
    EXPECT_TRUE(same_text(a, b)) << size;
    for (size_t at = 0; at < size; ++at) {
      b[at] = static_cast<char>(b[at] ^ 0x80);
      EXPECT_FALSE(same_text(a, b)) << size << " " << at;
      b[at] = a[at];
    }
  }
}

// Texts of the same length that differ in one byte hash apart: every byte
// of a text reaches its hash.
TEST(ShortTextTest, HashReadsEveryByte) {
  std::string text;
  for (size_t n = 0; n <= 20; ++n) {
    for (size_t at = 0; at < n; ++at) {
      std::string other = text;
      other[at] = static_cast<char>(other[at] + 1);
      EXPECT_NE(hash_text(other), hash_text(text)) << n << " " << at;
    }
    text.push_back(static_cast<char>('a' + n));
  }
}

}  // namespace
}  // namespace quellarix::core::text
