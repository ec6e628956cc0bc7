#include "core/content_classifier/model.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include <fmt/format.h>

#include "core/content_classifier/corpus_tokens.hpp"
#include "core/text/unicode.hpp"

namespace quellarix::core::content_classifier {
namespace {

struct CategoryInfo {
  std::string_view name;
  std::span<const std::string_view> plugins;
};

constexpr std::string_view kRustGo[] = {"rust_go"};
constexpr std::string_view kGccLog[] = {"gcc_log"};
constexpr std::string_view kPytest[] = {"pytest"};
constexpr std::string_view kGitDiff[] = {"git_diff"};
constexpr std::string_view kKubernetesDocker[] = {"kubernetes_docker"};
constexpr std::string_view kNode[] = {"nodejs", "node_error"};
constexpr std::string_view kWebpackVite[] = {"webpack_vite"};
constexpr std::string_view kJavaStack[] = {"java_stack"};
constexpr std::string_view kSpringBoot[] = {"spring_boot"};
constexpr std::string_view kMaven[] = {"maven"};
constexpr std::string_view kPhpRuby[] = {"php_ruby"};
constexpr std::string_view kDotnet[] = {"dotnet"};
constexpr std::string_view kHelm[] = {"helm"};
constexpr std::string_view kTerraform[] = {"terraform"};
constexpr std::string_view kWebLog[] = {"web_log"};
constexpr std::string_view kPythonTraceback[] = {"python_traceback"};
constexpr std::string_view kBazel[] = {"bazel"};
constexpr std::string_view kAndroidGradle[] = {"android_gradle"};
constexpr std::string_view kXcodeLog[] = {"xcode_log"};
constexpr std::string_view kAnsible[] = {"ansible"};
constexpr std::string_view kPulumi[] = {"pulumi"};
constexpr std::string_view kCloudformation[] = {"cloudformation"};
constexpr std::string_view kSql[] = {"sql"};
constexpr std::string_view kDbLog[] = {"db_log"};
constexpr std::string_view kUnityUnreal[] = {"unity_unreal"};
constexpr std::string_view kSyslog[] = {"syslog"};
constexpr std::string_view kCiLog[] = {"ci_log"};
constexpr std::string_view kCloudLog[] = {"cloud_log"};

// Indexed by Category::index().
constexpr CategoryInfo kCategories[kCategoryCount] = {
    {"cargo", kRustGo},
    {"gcc", kGccLog},
    {"test", kPytest},
    {"git_diff", kGitDiff},
    {"docker_k8s", kKubernetesDocker},
    {"node", kNode},
    {"web", kWebpackVite},
    {"java", kJavaStack},
    {"spring_boot", kSpringBoot},
    {"maven", kMaven},
    {"php_ruby", kPhpRuby},
    {"dotnet", kDotnet},
    {"helm", kHelm},
    {"terraform", kTerraform},
    {"golang", kRustGo},
    {"web_log", kWebLog},
    {"python_traceback", kPythonTraceback},
    {"bazel", kBazel},
    {"gradle", kAndroidGradle},
    {"xcode", kXcodeLog},
    {"ansible", kAnsible},
    {"pulumi", kPulumi},
    {"cloudformation", kCloudformation},
    {"sql", kSql},
    {"db_log", kDbLog},
    {"unity_unreal", kUnityUnreal},
    {"syslog", kSyslog},
    {"ci_log", kCiLog},
    {"cloud_log", kCloudLog},
    {"generic_text", {}},
};

// A ranked category: its softmax numerator exp(score - best score).
struct Ranked {
  Category category = Category::generic_text;
  double e = 0.0;
};

// Winners closer than this to generic_text count as a tie, which
// generic_text wins: the text gave no real evidence either way.
constexpr double kTieTolerance = 1e-6;

// exp of any value from here down is 0 (it underflows well before).
constexpr double kExpZeroBelow = -1100.0;


// Tokens are runs of letters and digits or the fixed phrases, and the ranked
// entries are category names with a number: none of them holds a quote, a
// backslash or a control character, so quoting needs no escapes.
void append_quoted(std::string& out, std::string_view s) {
  out += '"';
  out += s;
  out += '"';
}

// Whole lines in one write each, so concurrent callers interleave by line.
void write_stderr_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void write_debug_lines(std::span<const std::string_view> tokens,
                       const std::array<Ranked, kCategoryCount>& ranked, double sum,
                       double denominator) {
  std::string line = "[cc-dbg] tokens=[";
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (i > 0) line += ", ";
    append_quoted(line, tokens[i]);
  }
  line += "]\n";
  write_stderr_line(line);

  line = "[cc-dbg] probs=[";
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    if (i > 0) line += ", ";
    append_quoted(line, fmt::format("{}:{:.4f}", ranked[i].category.name(), ranked[i].e / sum));
  }
  char number[64];
  const auto result = std::to_chars(number, number + sizeof number, denominator,
                                    std::chars_format::fixed);
  line += "] denom=";
  line.append(number, result.ptr);
  line += '\n';
  write_stderr_line(line);
}

// A token as the table keys it: its first sixteen bytes as two words,
// zero past its end, and its length. Read with loads of fixed sizes that
// stay within the token, overlapping where it is shorter than they are.
struct TokenKey {
  std::uint64_t w0;
  std::uint64_t w1;
  std::size_t size;
};

[[gnu::always_inline]] inline TokenKey key_of(std::string_view s) noexcept {
  const char* p = s.data();
  const std::size_t n = s.size();
  const auto load8 = [](const char* at) {
    std::uint64_t v;
    std::memcpy(&v, at, 8);
    return v;
  };
  const auto load4 = [](const char* at) {
    std::uint32_t v;
    std::memcpy(&v, at, 4);
    return std::uint64_t{v};
  };
  const auto byte = [](const char* at) { return std::uint64_t{static_cast<unsigned char>(*at)}; };
  if (n >= 16) return {load8(p), load8(p + 8), n};
  if (n > 8) return {load8(p), load8(p + n - 8) >> (8 * (16 - n)), n};
  if (n == 8) return {load8(p), 0, n};
  if (n >= 4) return {load4(p) | (load4(p + n - 4) << (8 * (n - 4))), 0, n};
  if (n > 0) return {byte(p) | (byte(p + n / 2) << (8 * (n / 2))) | (byte(p + n - 1) << (8 * (n - 1))), 0, n};
  return {0, 0, 0};
}

// The hash of a key: both words and the length folded by one 128-bit
// multiply. Keys longer than sixteen bytes share the hash of their first
// sixteen bytes and length, and are told apart by their bytes.
[[gnu::always_inline]] inline std::uint64_t key_hash(const TokenKey& key) noexcept {
  const unsigned __int128 product = static_cast<unsigned __int128>(key.w0 ^ (key.size * 0x9E3779B97F4A7C15ull)) *
                                    (key.w1 ^ 0xD6E8FEB86659FD93ull);
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

}  // namespace

// One row per known token holding its log likelihood in every category (the
// unseen value where a category lacks it), so a token costs one lookup however
// many categories there are; stop words are held too, marked as counting for
// nothing. Open addressing with linear probing over a power-of-two array kept
// at most half full; tokens are never empty, so an empty key marks a free slot.
class LikelihoodTable {
  struct Slot;

 public:
  // Aligned for the vector adds that sum rows.
  struct alignas(16) Row : std::array<double, kCategoryCount> {};

  // `unseen` is every category's value for a token no row holds.
  explicit LikelihoodTable(double unseen) {
    unseen_row_.fill(unseen);
    grow();
  }

  // The row of `token` (not empty), every value `fill` when it is new.
  // Invalidates the rows returned before.
  Row& row_for(std::string_view token, double fill) {
    Slot& slot = slot_for(token);
    if (slot.row == kUnsetRow) {
      slot.row = static_cast<std::uint32_t>(rows_.size());
      rows_.emplace_back().fill(fill);
    }
    return rows_[slot.row];
  }

  // Makes `token` (not empty) count for nothing, whether or not it has a row.
  void skip(std::string_view token) {
    Slot& slot = slot_for(token);
    if (slot.row == kUnsetRow) ++rowless_;
    slot.row = kSkippedRow;
  }

  // Looks tokens up. A copy of where the table keeps its parts, which a
  // scan holds in registers rather than reading it through the table each
  // time; valid while the table is unchanged.
  class Finder {
   public:
    // The values of `token`: its row, the unseen values when no row holds it
    // (an empty token included), or null when it counts for nothing.
    [[gnu::always_inline]] const Row* row_of(std::string_view token) const noexcept {
      const TokenKey key = key_of(token);
      for (std::size_t i = key_hash(key) & mask_;; i = (i + 1) & mask_) {
        const Slot& slot = slots_[i];
        if (slot.size == 0) return unseen_;
        if (slot.w0 == key.w0 && slot.w1 == key.w1 && slot.size == key.size &&
            (key.size <= 16 || std::memcmp(keys_ + slot.key_offset + 16, token.data() + 16, key.size - 16) == 0)) {
          return slot.row == kSkippedRow ? nullptr : rows_ + slot.row;
        }
      }
    }

   private:
    friend class LikelihoodTable;
    const Slot* slots_;
    std::size_t mask_;
    const char* keys_;
    const Row* rows_;
    const Row* unseen_;
  };

  Finder finder() const noexcept {
    Finder f;
    f.slots_ = slots_.data();
    f.mask_ = mask_;
    f.keys_ = keys_.data();
    f.rows_ = rows_.data();
    f.unseen_ = &unseen_row_;
    return f;
  }

 private:
  // A token's key, its row, and where its bytes are kept (for the tokens
  // longer than the key holds). A size of 0 marks a free slot.
  struct Slot {
    std::uint64_t w0 = 0;
    std::uint64_t w1 = 0;
    std::uint32_t size = 0;
    std::uint32_t row = 0;
    std::uint32_t key_offset = 0;
  };
  static constexpr std::uint32_t kSkippedRow = ~std::uint32_t{0};
  static constexpr std::uint32_t kUnsetRow = kSkippedRow - 1;

  // The slot of `token`, claimed for it (row unset) when it is new.
  Slot& slot_for(std::string_view token) {
    if ((rows_.size() + rowless_ + 1) * 2 > slots_.size()) grow();
    const TokenKey key = key_of(token);
    for (std::size_t i = key_hash(key) & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.size == 0) {
        slot.w0 = key.w0;
        slot.w1 = key.w1;
        slot.size = static_cast<std::uint32_t>(key.size);
        slot.row = kUnsetRow;
        slot.key_offset = static_cast<std::uint32_t>(keys_.size());
        keys_.append(token);
        return slot;
      }
      if (slot.size == key.size && std::string_view(keys_).substr(slot.key_offset, slot.size) == token) return slot;
    }
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.size == 0) continue;
      std::size_t i = key_hash(TokenKey{slot.w0, slot.w1, slot.size}) & mask_;
      while (slots_[i].size != 0) i = (i + 1) & mask_;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  // slots_.size() - 1, kept: finding it from the vector takes a division.
  std::size_t mask_ = 0;
  std::string keys_;
  std::vector<Row> rows_;
  Row unseen_row_;
  // Slots that hold a skipped token and no row.
  std::size_t rowless_ = 0;
};

namespace {

// Adds each row to the scores, row after row, so every category sums its
// values in the order of the rows. The sums are held in vector registers
// meanwhile, `Lanes` doubles each: a lane of a vector add rounds as the
// scalar add does, so the width changes no sum.
template <typename Lanes>
[[gnu::always_inline]] inline void accumulate_in(std::span<const LikelihoodTable::Row* const> rows,
                                                 std::array<double, kCategoryCount>& scores) {
  constexpr std::size_t kWidth = sizeof(Lanes) / sizeof(double);
  constexpr std::size_t kVectors = kCategoryCount / kWidth;
  constexpr std::size_t kTail = kCategoryCount % kWidth;
  static_assert(kTail % 2 == 0);
  using Pair = double __attribute__((vector_size(16)));
  Lanes sums[kVectors];
  Pair tail[kTail / 2 + 1];
#pragma GCC unroll 15
  for (std::size_t v = 0; v < kVectors; ++v) std::memcpy(&sums[v], scores.data() + kWidth * v, sizeof(Lanes));
#pragma GCC unroll 2
  for (std::size_t t = 0; t < kTail / 2; ++t) std::memcpy(&tail[t], scores.data() + kWidth * kVectors + 2 * t, sizeof(Pair));
  for (const LikelihoodTable::Row* row : rows) {
    const auto* values = static_cast<const double*>(__builtin_assume_aligned(row->data(), alignof(LikelihoodTable::Row)));
#pragma GCC unroll 15
    for (std::size_t v = 0; v < kVectors; ++v) {
      Lanes lanes;
      std::memcpy(&lanes, values + kWidth * v, sizeof(Lanes));
      sums[v] += lanes;
    }
#pragma GCC unroll 2
    for (std::size_t t = 0; t < kTail / 2; ++t) {
      Pair pair;
      std::memcpy(&pair, values + kWidth * kVectors + 2 * t, sizeof(Pair));
      tail[t] += pair;
    }
  }
#pragma GCC unroll 15
  for (std::size_t v = 0; v < kVectors; ++v) std::memcpy(scores.data() + kWidth * v, &sums[v], sizeof(Lanes));
#pragma GCC unroll 2
  for (std::size_t t = 0; t < kTail / 2; ++t) std::memcpy(scores.data() + kWidth * kVectors + 2 * t, &tail[t], sizeof(Pair));
}

void accumulate_sse2(std::span<const LikelihoodTable::Row* const> rows, std::array<double, kCategoryCount>& scores) {
  accumulate_in<double __attribute__((vector_size(16)))>(rows, scores);
}

// Four doubles an add where the processor has them: about half the adds.
[[gnu::target("avx")]] void accumulate_avx(std::span<const LikelihoodTable::Row* const> rows,
                                           std::array<double, kCategoryCount>& scores) {
  accumulate_in<double __attribute__((vector_size(32)))>(rows, scores);
}

void accumulate(std::span<const LikelihoodTable::Row* const> rows, std::array<double, kCategoryCount>& scores) {
  static const bool kHasAvx = __builtin_cpu_supports("avx");
  if (kHasAvx) {
    accumulate_avx(rows, scores);
  } else {
    accumulate_sse2(rows, scores);
  }
}

// Sums the rows it is given into `scores`, a batch of rows at a time;
// `finish` adds the last batch.
class RowSums {
 public:
  explicit RowSums(std::array<double, kCategoryCount>& scores) : scores_(scores) {}

  // `row` null counts for nothing.
  [[gnu::always_inline]] void add(const LikelihoodTable::Row* row) {
    if (row == nullptr) return;
    batch_[held_++] = row;
    if (held_ == kBatch) {
      accumulate(batch_, scores_);
      held_ = 0;
    }
  }
  void finish() { accumulate(std::span(batch_).first(held_), scores_); }

 private:
  static constexpr std::size_t kBatch = 64;
  std::array<double, kCategoryCount>& scores_;
  std::array<const LikelihoodTable::Row*, kBatch> batch_;
  std::size_t held_ = 0;
};

}  // namespace

bool NaiveBayesClassifier::debug_lines_enabled() {
  const char* value = std::getenv("QX_CC_DBG");
  return value != nullptr && text::is_valid_utf8(value);
}

Category Category::from_name(std::string_view name) noexcept {
  for (std::size_t i = 0; i < kCategoryCount; ++i) {
    if (kCategories[i].name == name) return from_index(i);
  }
  return generic_text;
}

std::string_view Category::name() const noexcept { return kCategories[index()].name; }

std::span<const std::string_view> Category::candidate_plugins() const noexcept {
  return kCategories[index()].plugins;
}

NaiveBayesClassifier NaiveBayesClassifier::from_features(FeatureMap features, double alpha) {
  NaiveBayesClassifier model;
  double total = 0.0;
  std::unordered_set<std::string_view> distinct;
  for (const auto& [category, weights] : features) {
    for (const auto& [token, weight] : weights) {
      total += weight;
      distinct.insert(token);
    }
  }
  model.total_weight_ = total > 0.0 ? total : 1.0;
  model.vocab_size_ = static_cast<double>(distinct.size());
  model.alpha_ = alpha >= 0.0 ? alpha : 1.0;
  model.features_ = std::move(features);
  return model;
}

void NaiveBayesClassifier::append_features(Category category,
                                           std::vector<std::pair<std::string, double>> entries) {
  likelihood_table_.reset();
  TokenWeights& weights = features_[category];
  double accepted = 0.0;
  for (auto& [token, weight] : entries) {
    if (!(weight > 0.0)) continue;
    auto [it, inserted] = weights.try_emplace(std::move(token), 0.0);
    if (inserted || it->second == 0.0) vocab_size_ += 1.0;
    it->second += weight;
    accepted += weight;
  }
  if (accepted > 0.0) total_weight_ += accepted;
}

void NaiveBayesClassifier::build_likelihood_table() {
  const double denominator = this->denominator();
  unseen_log_likelihood_ = std::log(alpha_ / denominator);
  auto table = std::make_shared<LikelihoodTable>(unseen_log_likelihood_);
  for (const auto& [category, weights] : features_) {
    for (const auto& [token, weight] : weights) {
      // An empty token is never looked up: no text cuts one.
      if (token.empty()) continue;
      table->row_for(token, unseen_log_likelihood_)[category.index()] = std::log((weight + alpha_) / denominator);
    }
  }
  // The tokenizer drops stop words, whatever weight a feature gives them; the
  // scorer cuts them and lets this lookup drop them.
  for (std::string_view word : corpus_tokens::stop_words()) table->skip(word);
  likelihood_table_ = std::move(table);
}

std::array<double, kCategoryCount> NaiveBayesClassifier::scores(
    std::span<const std::string_view> tokens) const {
  std::array<double, kCategoryCount> scores{};
  if (likelihood_table_) {
    const LikelihoodTable::Finder find = likelihood_table_->finder();
    RowSums sums(scores);
    for (std::string_view token : tokens) sums.add(find.row_of(token));
    sums.finish();
    return scores;
  }
  // No table yet: the same values, computed on the spot.
  const double denominator = this->denominator();
  const double unseen = std::log(alpha_ / denominator);
  for (std::size_t c = 0; c < kCategoryCount; ++c) {
    const auto entry = features_.find(Category::from_index(c));
    const TokenWeights* weights = entry == features_.end() ? nullptr : &entry->second;
    for (std::string_view token : tokens) {
      double value = unseen;
      if (weights != nullptr) {
        if (auto hit = weights->find(token); hit != weights->end()) {
          value = std::log((hit->second + alpha_) / denominator);
        }
      }
      scores[c] += value;
    }
  }
  return scores;
}

std::array<double, kCategoryCount> NaiveBayesClassifier::scores_of_text(std::string_view text) const {
  std::array<double, kCategoryCount> scores{};
  corpus_tokens::TokenScanner scanner(text, corpus_tokens::TokenScanner::StopWords::kept);
  const LikelihoodTable::Finder find = likelihood_table_->finder();
  RowSums sums(scores);
  scanner.for_each([find, &sums](std::string_view token) { sums.add(find.row_of(token)); });
  sums.finish();
  return scores;
}

Classification NaiveBayesClassifier::classify(std::string_view text) const {
  return classify(text, debug_lines_enabled());
}

namespace {

// The softmax numerators of a score vector and what classify reads off them.
struct Ranking {
  std::array<Ranked, kCategoryCount> ranked{};
  double sum = 0.0;
  Ranked top;
  double generic_e = 0.0;
};

// Categories at least `far` behind the best get 0 instead of their exp:
// exactly what exp gives from kExpZeroBelow down, at most exp(far) each above.
Ranking rank(const std::array<double, kCategoryCount>& scores, double far) {
  Ranking r;
  const double best = *std::max_element(scores.begin(), scores.end());
  for (std::size_t c = 0; c < kCategoryCount; ++c) {
    // A best score of -inf (alpha 0 and a token nobody holds) or one broken
    // by absurd feature weights carries no evidence: all categories tie.
    const double gap = scores[c] - best;
    const double e = !std::isfinite(best) ? 1.0 : gap <= far ? 0.0 : std::exp(gap);
    r.ranked[c] = Ranked{Category::from_index(c), std::isnan(e) ? 0.0 : e};
    r.sum += r.ranked[c].e;
  }
  r.generic_e = r.ranked[Category::generic_text].e;
  // The ranking's head: the first category, in scoring order, of the
  // largest value, as a stable sort by falling value puts first.
  r.top = r.ranked[0];
  for (const Ranked& entry : r.ranked) {
    if (entry.e > r.top.e) r.top = entry;
  }
  return r;
}

Category winner(const Ranking& r) {
  return std::abs(r.generic_e - r.top.e) <= kTieTolerance ? Category::generic_text : r.top.category;
}

// How far behind the best a category may be left out of a verdict's sum:
// the best's value is exp(0) = 1, so the sum is at least 1, and 29
// categories at most exp(-20) each move it, and the share, by less than 1e-7.
constexpr double kVerdictFar = -20.0;
// A share this close to the floor is worked out exactly before it is judged.
constexpr double kVerdictBand = 1e-6;

// Categories this close to the best get their exp in a verdict by bounds:
// any category whose value may tie the best's (1), or the generic one's may
// come within kTieTolerance of it, is among them.
constexpr double kBoundsNear = -1e-5;

// The verdict from bounds on the softmax sum, without the exp of any category
// clearly behind the best, or none when the bounds leave it open. For
// t = best - score > 0: exp(-t) <= 1 / (1 + t + t^2/2 + t^3/6 + t^4/24), as
// exp(t) is at least that sum of its series, and exp(-t) >= 1 - t.
std::optional<Verdict> verdict_by_bounds(const std::array<double, kCategoryCount>& scores, float floor) {
  const double best = *std::max_element(scores.begin(), scores.end());
  if (!std::isfinite(best)) return std::nullopt;
  double low = 0.0, high = 0.0, top_e = -1.0, generic_e = 0.0;
  Category top = Category::generic_text;
  for (std::size_t c = 0; c < kCategoryCount; ++c) {
    const double gap = scores[c] - best;
    if (!(gap <= 0.0)) return std::nullopt;
    if (gap > kBoundsNear) {
      const double e = std::exp(gap);
      low += e;
      high += e;
      // The first category of the largest value, as rank finds it: the ones
      // further behind are below every value here.
      if (e > top_e) {
        top_e = e;
        top = Category::from_index(c);
      }
      if (c == Category::generic_text) generic_e = e;
    } else {
      const double t = -gap;
      high += 1.0 / (1.0 + t * (1.0 + t * (0.5 + t * (1.0 / 6.0 + t * (1.0 / 24.0)))));
      low += std::max(0.0, 1.0 - t);
    }
  }
  // Room for the rounding of the sums and of the bounds themselves.
  high *= 1.0 + 1e-12;
  low *= 1.0 - 1e-12;
  const Category category = std::abs(generic_e - top_e) <= kTieTolerance ? Category::generic_text : top;
  if (top_e / high > static_cast<double>(floor) + kVerdictBand) return Verdict{category, true};
  if (top_e / low < static_cast<double>(floor) - kVerdictBand) return Verdict{category, false};
  return std::nullopt;
}

}  // namespace

Classification NaiveBayesClassifier::classify(std::string_view text, bool debug) const {
  // The debug lines list the tokens, so they are kept then; otherwise each
  // token is scored as it is cut, in the same order, and nothing is copied.
  std::optional<corpus_tokens::TokenizedText> tokenized;
  if (debug || !likelihood_table_) tokenized.emplace(text);
  const std::array<double, kCategoryCount> scores =
      tokenized ? this->scores(tokenized->tokens()) : scores_of_text(text);

  Ranking r = rank(scores, kExpZeroBelow);
  // Only the debug lines list the whole ranking.
  if (debug) {
    std::stable_sort(r.ranked.begin(), r.ranked.end(), [](const Ranked& a, const Ranked& b) { return a.e > b.e; });
    write_debug_lines(tokenized->tokens(), r.ranked, r.sum, denominator());
  }

  Classification result;
  result.category = winner(r);
  result.confidence = static_cast<float>(r.top.e / r.sum);
  return result;
}

Verdict NaiveBayesClassifier::judge(std::string_view text, float floor) const {
  if (!likelihood_table_) {
    const Classification c = classify(text, false);
    return Verdict{c.category, c.confidence >= floor};
  }
  const std::array<double, kCategoryCount> scores = scores_of_text(text);
  if (const std::optional<Verdict> bounded = verdict_by_bounds(scores, floor)) return *bounded;
  // The categories left out can be neither the head nor tied with it (the
  // head's value is 1), so only the sum is short, by well under the band.
  const Ranking near = rank(scores, kVerdictFar);
  const double share = near.top.e / near.sum;
  if (std::abs(share - static_cast<double>(floor)) > kVerdictBand) return Verdict{winner(near), share > floor};
  const Ranking r = rank(scores, kExpZeroBelow);
  return Verdict{winner(r), static_cast<float>(r.top.e / r.sum) >= floor};
}

}  // namespace quellarix::core::content_classifier
