// The content classifier's model: the 30 content categories a piece of tool
// output can belong to, and a multinomial Naive Bayes scorer over word tokens
// that picks the category a text most resembles, with a softmax confidence.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quellarix::core::content_classifier {

inline constexpr std::size_t kCategoryCount = 30;

// A content category. The enumerator order is the order of scoring and the
// tie-break of the ranking, so it must not change.
class Category {
 public:
  enum Value : std::uint8_t {
    cargo,
    gcc,
    test,
    git_diff,
    docker_k8s,
    node,
    web,
    java,
    spring_boot,
    maven,
    php_ruby,
    dotnet,
    helm,
    terraform,
    golang,
    web_log,
    python_traceback,
    bazel,
    gradle,
    xcode,
    ansible,
    pulumi,
    cloudformation,
    sql,
    db_log,
    unity_unreal,
    syslog,
    ci_log,
    cloud_log,
    generic_text,
  };

  // Implicit, so that Category::gcc stands wherever a Category is expected.
  constexpr Category(Value value) noexcept : value_(value) {}

  // The category whose name is exactly `name` (case-sensitive); any other
  // text gives generic_text.
  static Category from_name(std::string_view name) noexcept;
  // The category with the given position; `index` must be below kCategoryCount.
  static constexpr Category from_index(std::size_t index) noexcept {
    return Category(static_cast<Value>(index));
  }

  constexpr Value value() const noexcept { return value_; }
  constexpr std::size_t index() const noexcept { return value_; }
  std::string_view name() const noexcept;
  // The names of the plugins that handle this kind of text, best first;
  // empty for generic_text. Static storage.
  std::span<const std::string_view> candidate_plugins() const noexcept;

  friend constexpr bool operator==(Category, Category) = default;

 private:
  Value value_;
};

struct CategoryHash {
  std::size_t operator()(Category c) const noexcept { return c.index(); }
};

// Hash that lets maps keyed by std::string be searched with a string_view.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    return std::hash<std::string_view>{}(s);
  }
};

using TokenWeights = std::unordered_map<std::string, double, StringHash, std::equal_to<>>;
using FeatureMap = std::unordered_map<Category, TokenWeights, CategoryHash>;

struct Classification {
  Category category = Category::generic_text;
  // The winner's share of the softmax, in [0, 1].
  float confidence = 0.0f;
};

// What a caller with a confidence floor reads off a classification: the
// category, and whether the confidence reaches the floor.
struct Verdict {
  Category category = Category::generic_text;
  bool confident = false;
};

// Log likelihoods laid out for scoring (defined with the scorer).
class LikelihoodTable;

class NaiveBayesClassifier {
 public:
  // A model over `features`; a negative (or NaN) alpha becomes 1.0. The
  // likelihood table is absent until build_likelihood_table runs.
  static NaiveBayesClassifier from_features(FeatureMap features, double alpha);

  // Adds weights to a category (creating its map when missing); entries whose
  // weight is not greater than 0 are skipped. Drops the likelihood table.
  void append_features(Category category, std::vector<std::pair<std::string, double>> entries);

  // Precomputes every log likelihood so classify does no logarithms.
  void build_likelihood_table();

  // The category `text` most resembles. Never fails. Writes the "[cc-dbg]"
  // lines to stderr when QX_CC_DBG is set at the time of the call.
  Classification classify(std::string_view text) const;
  // The same, for a caller that has just asked debug_lines_enabled: `debug`
  // is its answer.
  Classification classify(std::string_view text, bool debug) const;
  // The category classify(text, false) gives and whether its confidence is
  // at least `floor`, without the exp of any category far behind the best.
  Verdict judge(std::string_view text, float floor) const;
  // Whether classify writes those lines now.
  static bool debug_lines_enabled();

  const FeatureMap& features() const noexcept { return features_; }
  double total_weight() const noexcept { return total_weight_; }
  double vocab_size() const noexcept { return vocab_size_; }
  double alpha() const noexcept { return alpha_; }
  bool has_likelihood_table() const noexcept { return likelihood_table_ != nullptr; }
  double unseen_log_likelihood() const noexcept { return unseen_log_likelihood_; }
  // The shared denominator of every likelihood.
  double denominator() const noexcept { return vocab_size_ * alpha_ + total_weight_; }

 private:
  NaiveBayesClassifier() = default;

  // Sums each category's log likelihoods over `tokens`, repeats included.
  std::array<double, kCategoryCount> scores(std::span<const std::string_view> tokens) const;
  // The same sums over the tokens of `text`, taken as they are cut, in the
  // same order; needs the likelihood table.
  std::array<double, kCategoryCount> scores_of_text(std::string_view text) const;

  FeatureMap features_;
  double total_weight_ = 1.0;
  double vocab_size_ = 0.0;
  double alpha_ = 1.0;
  // Immutable once built; copies of the model share it.
  std::shared_ptr<const LikelihoodTable> likelihood_table_;
  double unseen_log_likelihood_ = 0.0;
};

}  // namespace quellarix::core::content_classifier
