// SipHash with a configurable number of rounds, and the line hash built on it.
// Line de-duplication needs a hash that is the same in every process and every
// run, so it uses SipHash-1-3 under two zero keys instead of std::hash.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <string_view>

namespace quellarix::core::dedup_engine {

// Incremental SipHash-c-d: `CompressionRounds` rounds per 8-byte block and
// `FinalRounds` rounds at the end. Feeding a message in several writes gives
// the same value as feeding it at once.
template <int CompressionRounds, int FinalRounds>
class SipHasher {
 public:
  SipHasher(std::uint64_t k0, std::uint64_t k1)
      : v0_(k0 ^ 0x736f6d6570736575ull),
        v1_(k1 ^ 0x646f72616e646f6dull),
        v2_(k0 ^ 0x6c7967656e657261ull),
        v3_(k1 ^ 0x7465646279746573ull) {}

  SipHasher& write(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    length_ += left;
    // Top up a partial block byte by byte, then take whole 8-byte words.
    while (tail_len_ != 0 && left != 0) {
      push_byte(*p++);
      --left;
    }
    for (; left >= 8; p += 8, left -= 8) absorb(load_le64(p));
    for (; left != 0; --left) push_byte(*p++);
    return *this;
  }

  // The value of `bytes` followed by the one byte `last`, as a fresh hasher
  // fed them would give: whole words absorbed, then the tail and `last`
  // packed into the final word at once rather than byte by byte.
  static std::uint64_t of_message(std::uint64_t k0, std::uint64_t k1, std::string_view bytes, unsigned char last) {
    SipHasher s(k0, k1);
    if constexpr (std::endian::native != std::endian::little) {
      return s.write(bytes).write(std::string_view(reinterpret_cast<const char*>(&last), 1)).finish();
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const std::size_t whole = n & ~std::size_t{7};
    // Unrolled: the loop's own steps are a seventh of a word's work.
#pragma GCC unroll 4
    for (std::size_t i = 0; i < whole; i += 8) s.absorb(load_le64(p + i));
    const std::size_t rest = n - whole;
    std::uint64_t tail = 0;
    if (rest != 0 && n >= 8) {
      tail = load_le64(p + n - 8) >> (8 * (8 - rest));  // the last `rest` bytes, overlapping the word before
    } else {
      for (std::size_t i = rest; i-- > 0;) tail = (tail << 8) | p[whole + i];
    }
    tail |= static_cast<std::uint64_t>(last) << (8 * rest);
    s.length_ = n + 1;
    if (rest == 7) {
      s.absorb(tail);
    } else {
      s.tail_ = tail;
      s.tail_len_ = rest + 1;
    }
    return s.finish();
  }

  std::uint64_t finish() const {
    SipHasher s = *this;
    // The last block carries the message length modulo 256 in its top byte.
    const std::uint64_t last = (length_ << 56) | s.tail_;
    s.absorb(last);
    s.v2_ ^= 0xff;
    for (int i = 0; i < FinalRounds; ++i) s.round();
    return s.v0_ ^ s.v1_ ^ s.v2_ ^ s.v3_;
  }

 private:
  static constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

  // The block is read little-endian whatever the machine's byte order.
  static std::uint64_t load_le64(const unsigned char* p) {
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&word, p, 8);
    } else {
      for (int i = 7; i >= 0; --i) word = (word << 8) | p[i];
    }
    return word;
  }

  // Adds one byte to the partial block; a full block is absorbed.
  void push_byte(unsigned char byte) {
    tail_ |= static_cast<std::uint64_t>(byte) << (8 * tail_len_);
    if (++tail_len_ == 8) {
      absorb(tail_);
      tail_ = 0;
      tail_len_ = 0;
    }
  }

  void round() {
    v0_ += v1_; v1_ = rotl(v1_, 13); v1_ ^= v0_; v0_ = rotl(v0_, 32);
    v2_ += v3_; v3_ = rotl(v3_, 16); v3_ ^= v2_;
    v0_ += v3_; v3_ = rotl(v3_, 21); v3_ ^= v0_;
    v2_ += v1_; v1_ = rotl(v1_, 17); v1_ ^= v2_; v2_ = rotl(v2_, 32);
  }

  void absorb(std::uint64_t block) {
    v3_ ^= block;
    for (int i = 0; i < CompressionRounds; ++i) round();
    v0_ ^= block;
  }

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;
  std::size_t tail_len_ = 0;
  std::uint64_t length_ = 0;
};

inline std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  return SipHasher<1, 3>(k0, k1).write(bytes).finish();
}

// The identity of a line for de-duplication: SipHash-1-3 with both keys zero
// over the text's bytes followed by one 0xFF byte.
inline std::uint64_t line_hash(std::string_view text) {
  return SipHasher<1, 3>::of_message(0, 0, text, 0xff);
}

}  // namespace quellarix::core::dedup_engine
