#include "core/regex/folded_literals.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace quellarix::core::regex {

namespace {

using Literal = FoldedLiteralSet::Literal;
constexpr size_t kBuckets = FoldedLiteralSet::kBuckets;
constexpr size_t kPositions = FoldedLiteralSet::kPositions;

bool is_lower_letter(unsigned char c) { return c >= 'a' && c <= 'z'; }
unsigned char folded_byte(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c; }

uint64_t literal_word(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// How often a byte comes by in the texts searched, roughly: lower-case
// letters and blanks most, bytes past ASCII and controls least. Buckets are
// filled to let the rarest bytes through.
constexpr std::array<float, 256> kByteWeight = [] {
  std::array<float, 256> w{};
  for (size_t b = 0; b < w.size(); ++b) {
    if (b >= 'a' && b <= 'z') {
      w[b] = 8;
    } else if (b == ' ') {
      w[b] = 10;
    } else if (b >= '0' && b <= '9') {
      w[b] = 4;
    } else if (b >= 'A' && b <= 'Z') {
      w[b] = 3;
    } else if ((b > ' ' && b < 0x7F) || b == '\n' || b == '\t') {
      w[b] = 2;
    } else {
      w[b] = b >= 0x80 ? 0.5f : 0.1f;
    }
  }
  return w;
}();

// The halves of the bytes a bucket lets through at each position.
struct BucketShape {
  std::array<uint16_t, kPositions> low{};
  std::array<uint16_t, kPositions> high{};
  size_t literals = 0;

  // The bytes a literal may show at `position`: its own in either case when
  // it folds, any byte past its end.
  void add(std::string_view literal, bool fold) {
    ++literals;
    for (size_t k = 0; k < kPositions; ++k) {
      if (k >= literal.size()) {
        low[k] = high[k] = 0xFFFF;
        continue;
      }
      const auto c = static_cast<unsigned char>(literal[k]);
      low[k] = static_cast<uint16_t>(low[k] | 1u << (c & 15));
      high[k] = static_cast<uint16_t>(high[k] | 1u << (c >> 4));
      if (fold && is_lower_letter(c)) high[k] = static_cast<uint16_t>(high[k] | 1u << ((c - 0x20) >> 4));
    }
  }
  // About how much a byte of text costs the bucket: the share of places it
  // lets through, by what a place let through costs (mostly the same for
  // one literal or four: they are compared four at a time).
  [[nodiscard]] float cost() const {
    if (literals == 0) return 0;
    static constexpr float kTotal = [] {
      float t = 0;
      for (float w : kByteWeight) t += w;
      return t;
    }();
    float share = 1;
    for (size_t k = 0; k < kPositions; ++k) {
      float passing = 0;
      for (size_t b = 0; b < 256; ++b) {
        if ((low[k] >> (b & 15) & 1) != 0 && (high[k] >> (b >> 4) & 1) != 0) passing += kByteWeight[b];
      }
      share *= passing / kTotal;
    }
    return share * static_cast<float>(4 + (literals + 3) / 4);
  }
};

// Whether `literal` stands at `at`, with `room` bytes of text from there on.
inline bool matches_at(const Literal& literal, const char* at, size_t room) {
  if (literal.size > room) return false;
  if (room >= 8) {
    if (((literal_word(at) | literal.head_case) & literal.head_mask) != literal.head) return false;
    if (literal.size <= 8) return true;
    const char* bytes = literal.bytes.data();
    const char* cases = literal.case_bits.data();
    const auto word_matches = [&](size_t i) { return (literal_word(at + i) | literal_word(cases + i)) == literal_word(bytes + i); };
    size_t i = 8;
    for (; i + 8 <= literal.size; i += 8) {
      if (!word_matches(i)) return false;
    }
    return i == literal.size || word_matches(literal.size - 8);
  }
  for (size_t i = 0; i < literal.size; ++i) {
    if ((static_cast<unsigned char>(at[i]) | static_cast<unsigned char>(literal.case_bits[i])) !=
        static_cast<unsigned char>(literal.bytes[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The two searches; a friend, to read the tables.
struct LiteralScan {
  // The index of a literal of the buckets in `buckets` standing at `pos`.
  static size_t verify(const FoldedLiteralSet& set, std::string_view text, size_t pos, unsigned buckets) {
    while (buckets != 0) {
      const auto b = static_cast<size_t>(__builtin_ctz(buckets));
      buckets &= buckets - 1;
      for (uint32_t i = set.starts_[b]; i < set.starts_[b + 1]; ++i) {
        const Literal& literal = set.literals_[i];
        if (matches_at(literal, text.data() + pos, text.size() - pos)) return literal.index;
      }
    }
    return FoldedLiteralSet::npos;
  }

  [[gnu::noinline]] static size_t bytewise(const FoldedLiteralSet& set, std::string_view text) {
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t j = 0; j < n; ++j) {
      unsigned buckets = set.bytes_[0][data[j]];
      if (buckets == 0) continue;
      // Past the text's end every bucket passes: the comparison turns away
      // a literal that does not fit.
      if (j + 1 < n) buckets &= set.bytes_[1][data[j + 1]];
      if (j + 2 < n) buckets &= set.bytes_[2][data[j + 2]];
      if (buckets == 0) continue;
      if (const size_t found = verify(set, text, j, buckets); found != FoldedLiteralSet::npos) return found;
    }
    return FoldedLiteralSet::npos;
  }

  // verify where the text holds eight bytes from `pos` on: four literals'
  // heads a compare.
  [[gnu::target("avx2")]] static size_t verify_wide(const FoldedLiteralSet& set, std::string_view text, size_t pos,
                                                    unsigned buckets) {
    const size_t room = text.size() - pos;
    if (room < 8) return verify(set, text, pos, buckets);
    const char* at = text.data() + pos;
    const __m256i word = _mm256_set1_epi64x(static_cast<long long>(literal_word(at)));
    while (buckets != 0) {
      const auto b = static_cast<size_t>(__builtin_ctz(buckets));
      buckets &= buckets - 1;
      for (uint32_t g = set.group_starts_[b]; g < set.group_starts_[b + 1]; g += 4) {
        const __m256i cases = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(set.group_cases_.data() + g));
        const __m256i masks = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(set.group_masks_.data() + g));
        const __m256i heads = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(set.group_heads_.data() + g));
        const __m256i folded = _mm256_and_si256(_mm256_or_si256(word, cases), masks);
        auto hits = static_cast<unsigned>(
            _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(folded, heads))));
        while (hits != 0) {
          const uint32_t slot = g + static_cast<uint32_t>(__builtin_ctz(hits));
          hits &= hits - 1;
          const Literal& literal = set.literals_[set.group_literals_[slot]];
          if (literal.size <= 8 || matches_at(literal, at, room)) return literal.index;
        }
      }
    }
    return FoldedLiteralSet::npos;
  }

  struct Tables {
    __m256i low[kPositions];
    __m256i high[kPositions];
  };

  // Per byte of the 32 from `at` on, the buckets that may have a literal
  // start there (reads 34 bytes).
  [[gnu::target("avx2")]] static __m256i buckets_at(const Tables& t, const char* at) {
    const __m256i halves = _mm256_set1_epi8(0x0F);
    __m256i all = _mm256_set1_epi8(-1);
    for (size_t k = 0; k < kPositions; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + k));
      const __m256i low = _mm256_shuffle_epi8(t.low[k], _mm256_and_si256(v, halves));
      const __m256i high = _mm256_shuffle_epi8(t.high[k], _mm256_and_si256(_mm256_srli_epi16(v, 4), halves));
      all = _mm256_and_si256(all, _mm256_and_si256(low, high));
    }
    return all;
  }

  // Per byte of the 32 from `at` on, the buckets that may have a literal's
  // third byte there (its first past the end of one shorter than three):
  // each byte's halves are looked up once for the three positions, and the
  // first and second positions' answers moved on by two and one bytes, the
  // last ones of the block before (`first`, `second`) coming in.
  [[gnu::target("avx2")]] static __m256i buckets_ending(const Tables& t, const char* at, __m256i& first,
                                                        __m256i& second) {
    static_assert(kPositions == 3);
    const __m256i halves = _mm256_set1_epi8(0x0F);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i low = _mm256_and_si256(v, halves);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), halves);
    const __m256i now0 = _mm256_and_si256(_mm256_shuffle_epi8(t.low[0], low), _mm256_shuffle_epi8(t.high[0], high));
    const __m256i now1 = _mm256_and_si256(_mm256_shuffle_epi8(t.low[1], low), _mm256_shuffle_epi8(t.high[1], high));
    const __m256i now2 = _mm256_and_si256(_mm256_shuffle_epi8(t.low[2], low), _mm256_shuffle_epi8(t.high[2], high));
    // Byte i of each: the answer for byte i - 2 (i - 1) of the text.
    const __m256i moved0 = _mm256_alignr_epi8(now0, _mm256_permute2x128_si256(first, now0, 0x21), 14);
    const __m256i moved1 = _mm256_alignr_epi8(now1, _mm256_permute2x128_si256(second, now1, 0x21), 15);
    first = now0;
    second = now1;
    return _mm256_and_si256(now2, _mm256_and_si256(moved0, moved1));
  }

  // The literal found at places `from` to `limit` (at most 32) of a block
  // at `pos` of the text whose bucket bytes are `buckets`.
  [[gnu::target("avx2")]] static size_t verify_block(const FoldedLiteralSet& set, std::string_view text,
                                                                    size_t pos, __m256i buckets, size_t from,
                                                                    size_t limit) {
    auto open = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(buckets, _mm256_setzero_si256())));
    if (limit < 32) open &= (uint32_t{1} << limit) - 1;
    open &= ~((uint32_t{1} << from) - 1);
    alignas(32) uint8_t bits[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(bits), buckets);
    while (open != 0) {
      const auto j = static_cast<size_t>(__builtin_ctz(open));
      open &= open - 1;
      if (const size_t found = verify_wide(set, text, pos + j, bits[j]); found != FoldedLiteralSet::npos) return found;
    }
    return FoldedLiteralSet::npos;
  }

  [[gnu::target("avx2")]] static size_t avx2(const FoldedLiteralSet& set, std::string_view text) {
    Tables t;
    for (size_t k = 0; k < kPositions; ++k) {
      t.low[k] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(set.low_[k].data())));
      t.high[k] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(set.high_[k].data())));
    }
    const char* data = text.data();
    const size_t n = text.size();
    if (n == 0) return FoldedLiteralSet::npos;
    // A block at `pos` tells of the places from pos - 2 on: the literals
    // starting there. Two blocks a turn, one test for both.
    __m256i first = _mm256_setzero_si256();
    __m256i second = _mm256_setzero_si256();
    size_t pos = 0;
    for (; pos + 64 <= n; pos += 64) {
      const __m256i low = buckets_ending(t, data + pos, first, second);
      const __m256i high = buckets_ending(t, data + pos + 32, first, second);
      const __m256i either = _mm256_or_si256(low, high);
      if (_mm256_testz_si256(either, either) != 0) continue;
      if (const size_t found = verify_block(set, text, pos - 2, low, 0, 32); found != FoldedLiteralSet::npos) {
        return found;
      }
      if (const size_t found = verify_block(set, text, pos + 30, high, 0, 32); found != FoldedLiteralSet::npos) {
        return found;
      }
    }
    if (pos + 32 <= n) {
      const __m256i buckets = buckets_ending(t, data + pos, first, second);
      if (_mm256_testz_si256(buckets, buckets) == 0) {
        if (const size_t found = verify_block(set, text, pos - 2, buckets, 0, 32); found != FoldedLiteralSet::npos) {
          return found;
        }
      }
      pos += 32;
    }
    if (n >= 32 + kPositions - 1) {
      // The places from pos - 2 on not told of yet, but the last two: in a
      // block over the text's last 34 bytes, read where they stand.
      if (pos < n) {
        const size_t at = n - 32 - (kPositions - 1);
        const __m256i buckets = buckets_at(t, data + at);
        if (_mm256_testz_si256(buckets, buckets) == 0) {
          if (const size_t found = verify_block(set, text, at, buckets, pos - 2 - at, 32);
              found != FoldedLiteralSet::npos) {
            return found;
          }
        }
      }
      // The last two places hold a literal of one or two bytes at most.
      const auto* bytes = reinterpret_cast<const unsigned char*>(data);
      const unsigned second_last = set.bytes_[0][bytes[n - 2]] & set.bytes_[1][bytes[n - 1]];
      if (second_last != 0) {
        if (const size_t found = verify(set, text, n - 2, second_last); found != FoldedLiteralSet::npos) return found;
      }
      const unsigned last = set.bytes_[0][bytes[n - 1]];
      return last != 0 ? verify(set, text, n - 1, last) : FoldedLiteralSet::npos;
    }
    // A short text (or the bytes after the last block when the text is
    // shorter than a block and two places), and the two places past it a
    // literal's third byte would stand on, read from a copy with zeros after
    // them: a literal that would run past the text's end is turned away by
    // the comparison, which reads the text itself.
    alignas(32) char tail[64] = {};
    const size_t rest = n - pos;
    std::memcpy(tail, data + pos, rest);
    for (size_t at = 0; at < rest + 2; at += 32) {
      const __m256i buckets = buckets_ending(t, tail + at, first, second);
      if (_mm256_testz_si256(buckets, buckets) != 0) continue;
      if (const size_t found = verify_block(set, text, pos + at - 2, buckets, 0, rest + 2 - at);
          found != FoldedLiteralSet::npos) {
        return found;
      }
    }
    return FoldedLiteralSet::npos;
  }
};

FoldedLiteralSet::FoldedLiteralSet(std::initializer_list<std::string_view> literals) {
  build(std::vector<std::string_view>(literals));
}

FoldedLiteralSet::FoldedLiteralSet(const std::vector<std::string>& literals, bool fold_ascii_case)
    : fold_(fold_ascii_case) {
  build(std::vector<std::string_view>(literals.begin(), literals.end()));
}

void FoldedLiteralSet::build(const std::vector<std::string_view>& given) {
  if (given.empty()) throw std::invalid_argument("folded literal set: no literals");
  __builtin_cpu_init();
  wide_ = __builtin_cpu_supports("avx2") != 0;
  // The literals as compared, each once, shortest first: the short ones,
  // which let most bytes through, pick their buckets before the others.
  std::vector<Literal> all;
  for (size_t i = 0; i < given.size(); ++i) {
    if (given[i].empty()) {
      if (everywhere_ == npos) everywhere_ = i;
      continue;
    }
    Literal literal;
    literal.size = static_cast<uint32_t>(given[i].size());
    literal.index = static_cast<uint32_t>(i);
    for (const char c : given[i]) {
      const auto byte = static_cast<unsigned char>(c);
      const bool folds = fold_ && is_lower_letter(folded_byte(byte));
      literal.bytes.push_back(static_cast<char>(fold_ ? folded_byte(byte) : byte));
      literal.case_bits.push_back(static_cast<char>(folds ? 0x20 : 0));
    }
    for (size_t k = 0; k < 8 && k < literal.size; ++k) {
      literal.head |= uint64_t{static_cast<unsigned char>(literal.bytes[k])} << (8 * k);
      literal.head_case |= uint64_t{static_cast<unsigned char>(literal.case_bits[k])} << (8 * k);
      literal.head_mask |= uint64_t{0xFF} << (8 * k);
    }
    all.push_back(std::move(literal));
  }
  std::stable_sort(all.begin(), all.end(), [](const Literal& a, const Literal& b) {
    return a.size != b.size ? a.size < b.size : a.bytes < b.bytes;
  });
  all.erase(std::unique(all.begin(), all.end(), [](const Literal& a, const Literal& b) { return a.bytes == b.bytes; }),
            all.end());

  // Each literal to the bucket it costs least.
  std::array<BucketShape, kBuckets> shapes;
  std::array<float, kBuckets> costs{};
  std::vector<size_t> bucket_of(all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    size_t best = 0;
    float best_rise = 0;
    for (size_t b = 0; b < kBuckets; ++b) {
      BucketShape grown = shapes[b];
      grown.add(all[i].bytes, fold_);
      const float rise = grown.cost() - costs[b];
      if (b == 0 || rise < best_rise) {
        best = b;
        best_rise = rise;
      }
    }
    shapes[best].add(all[i].bytes, fold_);
    costs[best] = shapes[best].cost();
    bucket_of[i] = best;
  }

  for (size_t b = 0; b < kBuckets; ++b) {
    starts_[b] = static_cast<uint32_t>(literals_.size());
    const auto bit = static_cast<uint8_t>(1u << b);
    for (size_t i = 0; i < all.size(); ++i) {
      if (bucket_of[i] != b) continue;
      const Literal& literal = all[i];
      for (size_t k = 0; k < kPositions; ++k) {
        for (size_t byte = 0; byte < 256; ++byte) {
          const bool passes = k >= literal.size ||
                              (static_cast<unsigned char>(byte) | static_cast<unsigned char>(literal.case_bits[k])) ==
                                  static_cast<unsigned char>(literal.bytes[k]);
          if (!passes) continue;
          bytes_[k][byte] |= bit;
          low_[k][byte & 15] |= bit;
          high_[k][byte >> 4] |= bit;
        }
      }
      literals_.push_back(literal);
    }
  }
  starts_[kBuckets] = static_cast<uint32_t>(literals_.size());
  for (size_t b = 0; b < kBuckets; ++b) {
    group_starts_[b] = static_cast<uint32_t>(group_heads_.size());
    for (uint32_t i = starts_[b]; i < starts_[b + 1]; ++i) {
      group_heads_.push_back(literals_[i].head);
      group_cases_.push_back(literals_[i].head_case);
      group_masks_.push_back(literals_[i].head_mask);
      group_literals_.push_back(i);
    }
    // A head of 1 under a mask of 0 matches no text.
    while (group_heads_.size() % 4 != 0) {
      group_heads_.push_back(1);
      group_cases_.push_back(0);
      group_masks_.push_back(0);
      group_literals_.push_back(0);
    }
  }
  group_starts_[kBuckets] = static_cast<uint32_t>(group_heads_.size());
}

size_t FoldedLiteralSet::find_any(std::string_view text) const {
  if (everywhere_ != npos) return everywhere_;
  return wide_ ? LiteralScan::avx2(*this, text) : LiteralScan::bytewise(*this, text);
}

size_t FoldedLiteralSet::find_any_bytewise(std::string_view text) const {
  if (everywhere_ != npos) return everywhere_;
  return LiteralScan::bytewise(*this, text);
}

}  // namespace quellarix::core::regex
