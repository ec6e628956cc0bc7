/*
 * Checks the way extra token weights travel from a JSON file into the classifier: load() parses
 * the file, merge_into_model() adds what survived to a built-in model, default_feature_lib_path()
 * chooses the file, and features::seed_model() is run as the whole chain. An absent file counts as
 * no features, while a broken one is rejected as a whole and leaves the built-in model plus one
 * warning in the log. The expected totals are built-in figures plus the fixture's own weights, so
 * they move when either the vocabulary or a fixture changes.
 */
#include "core/content_classifier/feature_reader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <spdlog/sinks/ostream_sink.h>

#include "core/content_classifier/features.hpp"
#include "core/logging.hpp"
#include "scoped_env.hpp"

namespace quellarix::core::content_classifier::feature_reader {
namespace {

using ::quellarix::test_support::ScopedEnv;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

const std::filesystem::path kFixtures =
    std::filesystem::path(QX_TEST_FIXTURES) / "core/content_classifier/fixtures";

TEST(LoadTest, ValidFileKeepsValidWeightsOnly) {
  const LoadResult result = load(kFixtures / "valid_features.json");
  ASSERT_TRUE(result) << result.error().message();
  const FeatureFile& f = result.value();
  // The seven keys are gcc, sql, helm, pulumi and generic_text plus "nonexistent" and "Gcc": an
  // empty category and names that match no category count as well.
  EXPECT_EQ(f.size(), 7u);
  EXPECT_THAT(f.at("gcc"), UnorderedElementsAre(Pair("collect2", 3.0), Pair("ld", 2.5),
                                                Pair("Linker", 5.0)));
  // Zero, negative, non-numbers, infinite and padded numbers are dropped; a
  // repeated token keeps its later value, even when that one is invalid.
  EXPECT_THAT(f.at("sql"), UnorderedElementsAre(Pair("select", 2.0), Pair("twice", 4.0),
                                                Pair("plus", 1.5)));
  // A category with no valid token is still present.
  EXPECT_THAT(f.at("helm"), IsEmpty());
  // A repeated category keeps its later object.
  EXPECT_THAT(f.at("pulumi"), UnorderedElementsAre(Pair("bar", 2.5)));
  // load() does not check names against Category; that is left to merge_into_model(), so an
  // unknown name is no error at this stage.
  EXPECT_TRUE(f.contains("nonexistent"));
}

TEST(LoadTest, MissingFileIsNoError) {
  // Covers both a file absent from an existing directory and an absent directory; each must give
  // success with an empty map, since having no feature file is a normal setup.
  for (const auto& path : {kFixtures / "no_such_file.json",
                           kFixtures / "no_such_dir" / "classifier_features.json"}) {
    const LoadResult result = load(path);
    ASSERT_TRUE(result) << path;
    EXPECT_THAT(result.value(), IsEmpty());
  }
}

// message_start is only a prefix, because the detail after it may come from the JSON parser or the
// system. name becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores.
struct BrokenCase {
  const char* name;
  std::filesystem::path path;
  const char* message_start;
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would print the struct
// as raw bytes.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenFileTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenFileTest, FailsWholeFile) {
  const LoadResult result = load(GetParam().path);
  ASSERT_FALSE(result);
  EXPECT_THAT(result.error().message(), StartsWith(GetParam().message_start));
}

// The prefix tells the two kinds of failure apart: text that is not valid UTF-8 is reported as a
// read error before JSON matters, and a directory is a read error too, not a missing file.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenFileTest,
    ::testing::Values(
        BrokenCase{"CategoryNotObject", kFixtures / "category_not_object.json",
                   "特征库 JSON 解析失败: 类别 'gcc' 的值不是对象"},
        BrokenCase{"InvalidJson", kFixtures / "invalid_json.json", "特征库 JSON 解析失败: "},
        BrokenCase{"TopLevelArray", kFixtures / "top_level_array.json", "特征库 JSON 解析失败: "},
        BrokenCase{"TrailingText", kFixtures / "trailing_text.json", "特征库 JSON 解析失败: "},
        BrokenCase{"InvalidUtf8", kFixtures / "invalid_utf8.json", "特征库 IO 错误: "},
        BrokenCase{"Directory", kFixtures, "特征库 IO 错误: "}),
    [](const auto& info) { return std::string(info.param.name); });

// The object check applies to the value that survives, so a non-object "gcc" fails the file only
// when no later "gcc" replaces it; compare the CategoryNotObject case above.
TEST(LoadTest, LaterCategoryValueReplacesEarlierNonObject) {
  const LoadResult result = load(kFixtures / "later_duplicate_wins.json");
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_THAT(result.value().at("gcc"), UnorderedElementsAre(Pair("collect2", 3.0)));
}

TEST(FeatureErrorTest, MessageCarriesKindPrefix) {
  EXPECT_EQ(FeatureError(FeatureError::Kind::read, "denied").message(), "特征库 IO 错误: denied");
  EXPECT_EQ(FeatureError(FeatureError::Kind::json, "bad").message(), "特征库 JSON 解析失败: bad");
}

TEST(DefaultFeatureLibPathTest, VariableOrConfigDirectory) {
  // Counts the calls to show that the config directory is asked for only when the variable gives
  // no usable path: once in each of the first four blocks, and not at all in the fifth.
  int config_dir_calls = 0;
  const ConfigDirFn config_dir = [&] {
    ++config_dir_calls;
    return std::filesystem::path("/etc/qx-config");
  };
  {
    ScopedEnv env("QX_CC_FEATURE_LIB", nullptr);
    EXPECT_EQ(default_feature_lib_path(config_dir), "/etc/qx-config/classifier_features.json");
  }
  {
    ScopedEnv env("QX_CC_FEATURE_LIB", " \t\n");
    EXPECT_EQ(default_feature_lib_path(config_dir), "/etc/qx-config/classifier_features.json");
  }
  {
    // The five bytes are two characters, U+00A0 and U+3000, so the test for blanks has to work on
    // decoded characters, not on single bytes.
    ScopedEnv env("QX_CC_FEATURE_LIB", "\xC2\xA0\xE3\x80\x80");  // Unicode blanks only
    EXPECT_EQ(default_feature_lib_path(config_dir), "/etc/qx-config/classifier_features.json");
  }
  {
    ScopedEnv env("QX_CC_FEATURE_LIB", "/tmp/f\xFF.json");  // not valid UTF-8
    EXPECT_EQ(default_feature_lib_path(config_dir), "/etc/qx-config/classifier_features.json");
  }
  EXPECT_EQ(config_dir_calls, 4);
  {
    // Blanks decide only whether the value counts as empty; around a real path they are kept, as
    // they may belong to the file name.
    ScopedEnv env("QX_CC_FEATURE_LIB", " /srv/features.json ");  // used untrimmed
    EXPECT_EQ(default_feature_lib_path(config_dir), " /srv/features.json ");
  }
  EXPECT_EQ(config_dir_calls, 4);
}

// Returns a fresh model by value, without a likelihood table, so each test can merge into its own
// copy.
NaiveBayesClassifier builtin_model() {
  return NaiveBayesClassifier::from_features(features::seed_features(), 1.0);
}

TEST(MergeIntoModelTest, AppendsExactCategoryNamesOnly) {
  NaiveBayesClassifier model = builtin_model();
  // The figures are taken before the merge because merge_into_model() changes the model in place.
  const double vocab = model.vocab_size();
  const double total = model.total_weight();
  const double select = model.features().at(Category::sql).at("select");
  LoadResult loaded = load(kFixtures / "valid_features.json");
  ASSERT_TRUE(loaded);
  merge_into_model(model, std::move(loaded).value());

  // New to their category: gcc "Linker", sql "twice" and "plus",
  // generic_text "lorem", pulumi "bar". "nonexistent" and "Gcc" name no
  // category; helm had nothing valid.
  EXPECT_DOUBLE_EQ(model.vocab_size(), vocab + 5);
  // The added weights come to 10.5 for gcc, 7.5 for sql, 3 for generic_text and 2.5 for pulumi,
  // 23.5 in all; tokens the category already held add to the total though not to the vocabulary.
  EXPECT_NEAR(model.total_weight(), total + (3 + 2.5 + 5) + (2 + 4 + 1.5) + 3 + 2.5, 1e-9);
  EXPECT_DOUBLE_EQ(model.features().at(Category::sql).at("select"), select + 2);
  EXPECT_DOUBLE_EQ(model.features().at(Category::generic_text).at("lorem"), 3);
  EXPECT_FALSE(model.features().at(Category::pulumi).contains("foo"));
  // Looks through every category, so weights filed under a name that matches none cannot have
  // landed somewhere else.
  for (const auto& [category, weights] : model.features()) {
    EXPECT_FALSE(weights.contains("abc")) << category.name();
    EXPECT_FALSE(weights.contains("shouty")) << category.name();
  }
}

TEST(MergeIntoModelTest, FeaturesChangeClassification) {
  NaiveBayesClassifier model = builtin_model();
  LoadResult loaded = load(kFixtures / "valid_features.json");
  ASSERT_TRUE(loaded);
  merge_into_model(model, std::move(loaded).value());
  // Has to follow the merge, since append_features() discards a table built earlier.
  model.build_likelihood_table();
  // generic_text now holds "lorem" and wins text made of it.
  EXPECT_EQ(model.classify("lorem lorem lorem ipsum").category, Category::generic_text);
  EXPECT_GT(model.classify("lorem lorem lorem ipsum").confidence, 0.4f);
  // "Linker" can never match: the tokenizer lower-cases ASCII letters.
  const Classification linker = model.classify("Linker");
  // The win comes from the built-in lower-case "linker", whose weight stays 2: the merged "Linker"
  // is a separate key and its 5.0 is not added to it.
  EXPECT_EQ(linker.category, Category::gcc);
  EXPECT_DOUBLE_EQ(model.features().at(Category::gcc).at("linker"), 2);
}

// Captures the records of the classifier's logger.
class LogCapture {
 public:
  // Adds a second output to the shared logger for the life of the object. The pattern is set on
  // this sink alone, so each captured record reads as level, blank, message.
  LogCapture()
      : logger_(logging::logger("quellarix::core::content_classifier::features")),
        sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_)) {
    sink_->set_pattern("%l %v");
    logger_->sinks().push_back(sink_);
  }
  // Removes whichever sink is last, so captures must end in the reverse order of their start and
  // nobody else may add a sink meanwhile.
  ~LogCapture() { logger_->sinks().pop_back(); }
  std::string text() const { return stream_.str(); }

 private:
  // Declared before sink_, which keeps a reference to it: the stream must be built first and
  // destroyed last.
  std::ostringstream stream_;
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

// Points at a directory that does not exist, so extra weights can only come from the file named by
// the variable.
const ConfigDirFn kNoConfigDir = [] { return kFixtures / "no_such_dir"; };

TEST(SeedModelTest, UsesFeatureFileFromVariable) {
  const std::string path = (kFixtures / "valid_features.json").string();
  ScopedEnv env("QX_CC_FEATURE_LIB", path.c_str());
  LogCapture log;
  const NaiveBayesClassifier model = features::seed_model(kNoConfigDir);
  EXPECT_TRUE(model.has_likelihood_table());
  // 941 is the number of distinct built-in tokens, which features_test.cpp pins; the fixture
  // brings five new ones.
  EXPECT_DOUBLE_EQ(model.vocab_size(), 941 + 5);
  EXPECT_EQ(log.text(), "");
}

TEST(SeedModelTest, UsesFeatureFileInConfigDirectory) {
  ScopedEnv env("QX_CC_FEATURE_LIB", nullptr);
  const NaiveBayesClassifier model =
      features::seed_model([] { return kFixtures / "config_dir"; });
  // The file brings one token new to its category; "collect2" is not it, as its built-in 4 grows
  // to 7.
  EXPECT_DOUBLE_EQ(model.vocab_size(), 941 + 1);
  EXPECT_DOUBLE_EQ(model.features().at(Category::gcc).at("collect2"), 4 + 3);
}

TEST(SeedModelTest, MissingFileGivesBuiltinModelSilently) {
  ScopedEnv env("QX_CC_FEATURE_LIB", nullptr);
  LogCapture log;
  const NaiveBayesClassifier model = features::seed_model(kNoConfigDir);
  EXPECT_DOUBLE_EQ(model.vocab_size(), 941);
  EXPECT_EQ(log.text(), "");
}

TEST(SeedModelTest, BrokenFileIsSkippedWithWarning) {
  const std::string path = (kFixtures / "category_not_object.json").string();
  ScopedEnv env("QX_CC_FEATURE_LIB", path.c_str());
  LogCapture log;
  const NaiveBayesClassifier model = features::seed_model(kNoConfigDir);
  // The valid "sql" member of the broken file is not used either.
  EXPECT_DOUBLE_EQ(model.vocab_size(), 941);
  // 12 is the built-in weight alone; a partly applied file would have raised it.
  EXPECT_DOUBLE_EQ(model.features().at(Category::sql).at("select"), 12);
  EXPECT_TRUE(model.has_likelihood_table());
  const Classification c = model.classify(
      "undefined reference to foo_bar\ncollect2: error: ld returned 1 exit status");
  EXPECT_EQ(c.category, Category::gcc);
  EXPECT_NEAR(c.confidence, 0.968, 0.0005);
  // Comparing the whole text also proves that exactly one record was written.
  EXPECT_EQ(log.text(),
            "warning 增量特征库合并跳过（特征库 JSON 解析失败: 类别 'gcc' 的值不是对象），"
            "使用种子+语料特征\n");
}

}  // namespace
}  // namespace quellarix::core::content_classifier::feature_reader
