/*
 * Tests the category list and the arithmetic of the Naive Bayes model on features small enough to
 * work out by hand. from_features() sums weights and counts tokens, append_features() adds to them
 * and discards the likelihood table, build_likelihood_table() makes it again, and classify() or
 * judge() scores a text with or without it. Most tests start from small_features() with alpha 1,
 * where the denominator is 13. Each way of scoring must agree with the others to the last bit,
 * including on ties, empty texts and an alpha of zero.
 */
#include "core/content_classifier/model.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <set>
#include <string>

namespace quellarix::core::content_classifier {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(CategoryTest, NamesRoundTripInFixedOrder) {
  // The order is part of the contract: a name's position must equal the category's index, which
  // also decides how ties are listed. More names than kCategoryCount would not compile.
  const char* names[kCategoryCount] = {
      "cargo",     "gcc",         "test",       "git_diff",   "docker_k8s",     "node",
      "web",       "java",        "spring_boot", "maven",     "php_ruby",       "dotnet",
      "helm",      "terraform",   "golang",     "web_log",    "python_traceback", "bazel",
      "gradle",    "xcode",       "ansible",    "pulumi",     "cloudformation", "sql",
      "db_log",    "unity_unreal", "syslog",    "ci_log",     "cloud_log",      "generic_text"};
  for (std::size_t i = 0; i < kCategoryCount; ++i) {
    const Category c = Category::from_index(i);
    EXPECT_EQ(c.name(), names[i]);
    EXPECT_EQ(Category::from_name(names[i]), c);
    EXPECT_EQ(c.index(), i);
  }
}

TEST(CategoryTest, UnknownNamesGiveGenericText) {
  // Only an exact, whole name matches: case, a prefix, a trailing blank or one extra letter all
  // miss. "python_traceback", the longest name, has 16 characters, so the last two inputs are
  // longer than any valid name. A caller that must tell an unknown name from a real "generic_text"
  // has to compare the name itself.
  for (const char* name : {"", "GCC", "gc", "gcc ", "rust", "python_tracebacks",
                           "a_name_much_longer_than_sixteen"}) {
    EXPECT_EQ(Category::from_name(name), Category::generic_text) << name;
  }
}

TEST(CategoryTest, CandidatePlugins) {
  EXPECT_THAT(Category(Category::cargo).candidate_plugins(), ElementsAre("rust_go"));
  EXPECT_THAT(Category(Category::golang).candidate_plugins(), ElementsAre("rust_go"));
  EXPECT_THAT(Category(Category::node).candidate_plugins(), ElementsAre("nodejs", "node_error"));
  EXPECT_THAT(Category(Category::gradle).candidate_plugins(), ElementsAre("android_gradle"));
  EXPECT_THAT(Category(Category::xcode).candidate_plugins(), ElementsAre("xcode_log"));
  EXPECT_THAT(Category(Category::docker_k8s).candidate_plugins(),
              ElementsAre("kubernetes_docker"));
  EXPECT_THAT(Category(Category::test).candidate_plugins(), ElementsAre("pytest"));
  EXPECT_THAT(Category(Category::generic_text).candidate_plugins(), IsEmpty());
  // Every other category has exactly one plugin.
  std::set<std::string_view> seen;
  // The bound i + 1 leaves out the last index, generic_text, which has no plugin.
  for (std::size_t i = 0; i + 1 < kCategoryCount; ++i) {
    const Category c = Category::from_index(i);
    EXPECT_FALSE(c.candidate_plugins().empty()) << c.name();
    // begin() and end() come from separate calls and the views are kept after c is gone, so
    // candidate_plugins() has to refer to lasting storage and not build a new list on each call.
    seen.insert(c.candidate_plugins().begin(), c.candidate_plugins().end());
  }
  // The 29 categories give 30 names, as node has two; the one shared by cargo and golang brings
  // that down to 29.
  EXPECT_EQ(seen.size(), 29u);  // rust_go is shared, node has two
}

// "make" is held by both categories, which lets the tests tell distinct tokens from category and
// token pairs. The weights sum to 10 over 3 distinct tokens.
FeatureMap small_features() {
  FeatureMap features;
  features[Category::gcc] = {{"ld", 3.0}, {"make", 1.0}};
  features[Category::cargo] = {{"cargo", 4.0}, {"make", 2.0}};
  return features;
}

TEST(NaiveBayesClassifierTest, FromFeaturesCountsDistinctTokens) {
  const auto model = NaiveBayesClassifier::from_features(small_features(), 0.5);
  EXPECT_DOUBLE_EQ(model.total_weight(), 10.0);
  EXPECT_DOUBLE_EQ(model.vocab_size(), 3.0);  // "make" counts once
  EXPECT_DOUBLE_EQ(model.alpha(), 0.5);
  EXPECT_FALSE(model.has_likelihood_table());
}

TEST(NaiveBayesClassifierTest, FromFeaturesDefaults) {
  // An empty model takes 1.0 as its total, so the denominator cannot become zero when there is no
  // vocabulary.
  EXPECT_DOUBLE_EQ(NaiveBayesClassifier::from_features({}, 2.0).total_weight(), 1.0);
  // A negative or NaN alpha falls back to 1.0, while zero is valid and kept.
  EXPECT_DOUBLE_EQ(NaiveBayesClassifier::from_features({}, -3.0).alpha(), 1.0);
  EXPECT_DOUBLE_EQ(NaiveBayesClassifier::from_features({}, std::nan("")).alpha(), 1.0);
  EXPECT_DOUBLE_EQ(NaiveBayesClassifier::from_features({}, 0.0).alpha(), 0.0);
}

TEST(NaiveBayesClassifierTest, AppendFeaturesGrowsPerCategoryVocabulary) {
  auto model = NaiveBayesClassifier::from_features(small_features(), 1.0);
  model.build_likelihood_table();
  // Starting from 3 tokens and weight 10, "cargo" and "new" raise the vocabulary to 5, and 1 + 2 +
  // 0.5 raises the total to 13.5. The entries with weight zero and below change neither.
  // from_features() on the same final weights would count 4 tokens, since it counts "cargo" once
  // across categories.
  model.append_features(Category::gcc, {{"ld", 1.0}, {"cargo", 2.0}, {"bad", 0.0}, {"neg", -1.0},
                                        {"new", 0.5}});
  // The table was computed with the old denominator, so it is dropped and the caller must build it
  // again to get the fast path back.
  EXPECT_FALSE(model.has_likelihood_table());
  // "cargo" is new to gcc though cargo holds it; "ld" is not new.
  EXPECT_DOUBLE_EQ(model.vocab_size(), 5.0);
  EXPECT_DOUBLE_EQ(model.total_weight(), 13.5);
  const TokenWeights& gcc = model.features().at(Category::gcc);
  EXPECT_DOUBLE_EQ(gcc.at("ld"), 4.0);
  EXPECT_DOUBLE_EQ(gcc.at("cargo"), 2.0);
  EXPECT_FALSE(gcc.contains("bad"));
  EXPECT_FALSE(gcc.contains("neg"));

  model.append_features(Category::sql, {{"select", 2.0}});
  EXPECT_DOUBLE_EQ(model.features().at(Category::sql).at("select"), 2.0);
  // Appending only a zero weight leaves the total at 13.5 + 2 = 15.5.
  model.append_features(Category::sql, {{"zero", 0.0}});
  EXPECT_DOUBLE_EQ(model.total_weight(), 15.5);
}

TEST(NaiveBayesClassifierTest, LikelihoodsShareOneDenominator) {
  auto model = NaiveBayesClassifier::from_features(small_features(), 1.0);
  model.build_likelihood_table();
  const double d = 3.0 * 1.0 + 10.0;
  EXPECT_DOUBLE_EQ(model.denominator(), d);
  EXPECT_DOUBLE_EQ(model.unseen_log_likelihood(), std::log(1.0 / d));
}

TEST(NaiveBayesClassifierTest, SoftmaxOverSummedLogLikelihoods) {
  auto model = NaiveBayesClassifier::from_features(small_features(), 1.0);
  model.build_likelihood_table();
  const double d = 13.0;
  const double unseen = std::log(1.0 / d);
  // "ld" twice and "make" once.
  const double gcc = 2 * std::log(4.0 / d) + std::log(2.0 / d);
  const double cargo = 2 * unseen + std::log(3.0 / d);
  const double rest = 3 * unseen;
  // The factor d cancels out, leaving products of weight + 1: gcc 4 * 4 * 2 = 32, cargo 1 * 1 * 3
  // = 3, and 1 for each of the other 28. The confidence is 32 / 63, about 0.508.
  const double sum = 1.0 + std::exp(cargo - gcc) + 28 * std::exp(rest - gcc);
  const Classification c = model.classify("ld make ld");
  EXPECT_EQ(c.category, Category::gcc);
  EXPECT_FLOAT_EQ(c.confidence, static_cast<float>(1.0 / sum));
}

TEST(NaiveBayesClassifierTest, RepeatedTokensCountEveryTime) {
  auto model = NaiveBayesClassifier::from_features(small_features(), 1.0);
  model.build_likelihood_table();
  std::string text;
  for (int i = 0; i < 100; ++i) text += "cargo ";
  // One "cargo" gives 5 against 1 for each of 29 others, so 5 / 34 or about 0.147. A hundred of
  // them raise that ratio to the hundredth power, which rounds to 1.0f.
  const Classification once = model.classify("cargo");
  const Classification many = model.classify(text);
  EXPECT_EQ(many.category, Category::cargo);
  EXPECT_GT(many.confidence, once.confidence);
  EXPECT_FLOAT_EQ(many.confidence, 1.0f);
}

// A model with the likelihood table scores every text exactly as one that
// sums on the spot.
void expect_table_scores_as_sums(const FeatureMap& features, std::initializer_list<const char*> texts) {
  // The two models differ only in the table, so any difference in the result comes from the way of
  // scoring.
  const auto plain = NaiveBayesClassifier::from_features(features, 1.0);
  auto built = NaiveBayesClassifier::from_features(features, 1.0);
  built.build_likelihood_table();
  for (const char* text : texts) {
    const Classification a = plain.classify(text);
    const Classification b = built.classify(text);
    EXPECT_EQ(a.category, b.category) << text;
    EXPECT_EQ(a.confidence, b.confidence) << text;
  }
}

TEST(NaiveBayesClassifierTest, SameResultWithoutLikelihoodTable) {
  expect_table_scores_as_sums(small_features(), {"", "ld make", "cargo cargo make unknown", "nothing known here"});
}

// The tokenizer drops stop words, so a weight a feature gives one is never
// read: scoring from the table must drop them as well.
TEST(NaiveBayesClassifierTest, StopWordsCountForNothingWhateverTheirWeight) {
  FeatureMap features = small_features();
  features[Category::cargo]["the"] = 50.0;
  features[Category::gcc]["error"] = 50.0;
  expect_table_scores_as_sums(features, {"the", "The ld THE make", "error: ld", "the error the cargo"});
  auto built = NaiveBayesClassifier::from_features(features, 1.0);
  built.build_likelihood_table();
  // "the" has weight 50 in cargo, yet the text yields no token and counts as one without evidence.
  EXPECT_EQ(built.classify("the the the").category, Category::generic_text);
}

TEST(NaiveBayesClassifierTest, NoEvidenceGivesGenericTextAtOneThirtieth) {
  auto model = NaiveBayesClassifier::from_features(small_features(), 1.0);
  model.build_likelihood_table();
  for (const char* text : {"", "!!! 1 2 3", "unknown words only"}) {
    const Classification c = model.classify(text);
    EXPECT_EQ(c.category, Category::generic_text) << text;
    EXPECT_EQ(c.confidence, static_cast<float>(1.0 / 30.0)) << text;
  }
}

TEST(NaiveBayesClassifierTest, GenericTextWinsTiesWithTheTopCategory) {
  FeatureMap features = small_features();
  // Gives generic_text the same weight as cargo, so both score log(5 / 17) for "cargo". Being last
  // in index order, it would lose a tie without the special rule.
  features[Category::generic_text] = {{"cargo", 4.0}};
  auto model = NaiveBayesClassifier::from_features(std::move(features), 1.0);
  model.build_likelihood_table();
  const Classification tie = model.classify("cargo");
  EXPECT_EQ(tie.category, Category::generic_text);
  // The confidence is still the top pair's share: D = 3 + 14, so the two
  // leaders have e = 1 and the 28 others e = (0 + 1) / (4 + 1).
  EXPECT_FLOAT_EQ(tie.confidence, static_cast<float>(1.0 / (2.0 + 28.0 / 5.0)));

  // A clear difference lets the top category win.
  model.append_features(Category::cargo, {{"cargo", 0.001}});
  // The extra 0.001 makes the ratio 5.001 to 5, a gap of about 0.0002 in log score, which must
  // already count as a difference. append_features() discarded the table, so it is built again.
  model.build_likelihood_table();
  EXPECT_EQ(model.classify("cargo").category, Category::cargo);
}

TEST(NaiveBayesClassifierTest, ZeroAlphaStaysFinite) {
  // With alpha 0 a token the category lacks scores log(0), minus infinity. For "ld" gcc alone
  // stays finite, so it takes the whole share.
  auto model = NaiveBayesClassifier::from_features(small_features(), 0.0);
  model.build_likelihood_table();
  const Classification known = model.classify("ld");
  EXPECT_EQ(known.category, Category::gcc);
  EXPECT_FLOAT_EQ(known.confidence, 1.0f);
  // A token no category holds makes every score -inf: no evidence at all.
  const Classification unknown = model.classify("nothing");
  EXPECT_EQ(unknown.category, Category::generic_text);
  EXPECT_EQ(unknown.confidence, static_cast<float>(1.0 / 30.0));
}

// judge leaves out the exp of categories far behind the best: its category
// and its answer to the floor are still classify's, for floors far from the
// confidence and right at it, with and without the likelihood table.
TEST(NaiveBayesClassifierTest, JudgeAgreesWithClassify) {
  FeatureMap features = small_features();
  features[Category::sql] = {{"select", 30.0}, {"ld", 0.5}};
  features[Category::generic_text] = {{"plain", 2.0}};
  // Eighty tokens from two rival categories push the other scores very far behind, the case in
  // which judge() skips exponentials.
  std::string many;
  for (int i = 0; i < 40; ++i) many += "cargo select ";
  const std::initializer_list<std::string> texts = {
      "", "ld", "ld make ld", many, "select select ld", "plain", "plain cargo", "nothing known", "make"};
  for (const double alpha : {1.0, 0.0, 0.01}) {
    const auto plain = NaiveBayesClassifier::from_features(features, alpha);
    auto built = NaiveBayesClassifier::from_features(features, alpha);
    built.build_likelihood_table();
    // built is not const, so &built has a different pointer type from &plain; the cast gives both
    // the one type that a braced list in a range-for needs.
    for (const NaiveBayesClassifier* model : {&plain, static_cast<const NaiveBayesClassifier*>(&built)}) {
      for (const std::string& text : texts) {
        const Classification c = model->classify(text);
        // Besides fixed floors, the exact confidence and its neighbouring floats are tried, where
        // the smallest rounding difference would flip the answer. The upper neighbour is taken
        // towards 2.0f because a confidence of 1.0f would not move towards 1.0f.
        for (const float floor : {0.0f, 0.4f, 0.999f, 1.0f, c.confidence, std::nextafter(c.confidence, 0.0f),
                                  std::nextafter(c.confidence, 2.0f)}) {
          const Verdict v = model->judge(text, floor);
          EXPECT_EQ(v.category, c.category) << text << " alpha " << alpha;
          // A confidence equal to the floor counts as confident.
          EXPECT_EQ(v.confident, c.confidence >= floor) << text << " alpha " << alpha << " floor " << floor;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quellarix::core::content_classifier
