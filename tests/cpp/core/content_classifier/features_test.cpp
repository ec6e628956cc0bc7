/*
 * Pins the built-in vocabulary and the behaviour of the model made from it. seed_features() yields
 * the weights, from_features() and build_likelihood_table() turn them into the one model that
 * builtin_model() shares with most tests, and classify() is then run on sample texts, on real tool
 * output and with the debug variable QX_CC_DBG set. The last tests turn to classifier(), the
 * process-wide model, and its first use from several threads. Exact counts, sums and confidences
 * are written out, so a change of any weight shows up here and needs them worked out again.
 */
#include "core/content_classifier/features.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/content_classifier/corpus_tokens.hpp"
#include "scoped_env.hpp"
#include "../../plugins/fixture_file.hpp"

namespace quellarix::core::content_classifier::features {
namespace {

using ::quellarix::test_support::ScopedEnv;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The model as built from the built-in vocabulary alone, whatever feature
// file the environment might offer.
const NaiveBayesClassifier& builtin_model() {
  // Built once, on first use, and const, so tests can share it without affecting one another.
  static const NaiveBayesClassifier model = [] {
    auto m = NaiveBayesClassifier::from_features(seed_features(), 1.0);
    m.build_likelihood_table();
    return m;
  }();
  return model;
}

TEST(SeedFeaturesTest, BuiltinVocabularyShape) {
  const FeatureMap features = seed_features();
  ASSERT_EQ(features.size(), kCategoryCount);
  // Counts category and token pairs, while distinct counts tokens. The 1037 pairs hold 941
  // distinct tokens, so 96 pairs repeat a token that another category also has.
  std::size_t pairs = 0;
  double total = 0.0;
  std::set<std::string> distinct;
  for (const auto& [category, weights] : features) {
    pairs += weights.size();
    for (const auto& [token, weight] : weights) {
      total += weight;
      distinct.insert(token);
      // A weight of zero or less would be dropped by append_features(), so the built-in list must
      // not hold one.
      EXPECT_GT(weight, 0.0) << category.name() << " " << token;
    }
  }
  // The category has a key but no tokens. It therefore wins through the rule for texts without
  // evidence, not through weights of its own.
  EXPECT_TRUE(features.at(Category::generic_text).empty());
  EXPECT_EQ(pairs, 1037u);
  EXPECT_EQ(distinct.size(), 941u);
  // Weights with decimals are summed in map order, so the total is compared with a small tolerance
  // rather than exactly.
  EXPECT_NEAR(total, 4108.83, 1e-6);

  const NaiveBayesClassifier& model = builtin_model();
  EXPECT_DOUBLE_EQ(model.vocab_size(), 941.0);
  // The denominator is alpha times the vocabulary plus the total weight: 1.0 * 941 + 4108.83 =
  // 5049.83. A token a category lacks scores log(1.0 / 5049.83), about -8.5271.
  EXPECT_NEAR(model.denominator(), 5049.83, 1e-6);
  EXPECT_NEAR(model.unseen_log_likelihood(), -8.5271, 1e-4);
}

TEST(SeedFeaturesTest, SeedAndCorpusWeightsAdd) {
  const FeatureMap features = seed_features();
  // A token found in both sources gets the sum, here 9.23, unlike a repeat within one list passed
  // to make(), where the later entry replaces the earlier.
  EXPECT_DOUBLE_EQ(features.at(Category::gcc).at("gcc"), 7 + 2.23);
  EXPECT_DOUBLE_EQ(features.at(Category::gcc).at("rbp"), 1.79);  // corpus only
  EXPECT_DOUBLE_EQ(features.at(Category::cargo).at("cargo"), 10);  // seed only
  EXPECT_DOUBLE_EQ(features.at(Category::pulumi).at("previewing update"), 6 + 1.29);
  EXPECT_DOUBLE_EQ(features.at(Category::dotnet).at("starting test execution"), 6);
  EXPECT_DOUBLE_EQ(features.at(Category::web_log).at("13t08"), 3.19);
}

TEST(SeedFeaturesTest, TokensAreWhatTheTokenizerCanProduce) {
  // These entries contain a blank or punctuation and would not come back from the tokenizer as
  // just themselves, so they are exempt from the check below. A new phrase entry has to be added
  // here too.
  const std::set<std::string> phrases = {"updating (", "previewing update", "pulumi:",
                                         "dotnet test", "test run for",
                                         "starting test execution"};
  // The map returned by seed_features() is a temporary, but the range-for keeps it alive until the
  // loop ends.
  for (const auto& [category, weights] : seed_features()) {
    for (const auto& [token, weight] : weights) {
      if (phrases.contains(token)) continue;
      const std::vector<std::string> tokens = corpus_tokens::tokenize(token);
      // Stops the test on a wrong count, since tokens[0] must exist below. An entry with an
      // upper-case letter would come back lower-cased and fail the comparison; its weight could
      // never be matched, yet it would still enlarge the denominator for all tokens.
      ASSERT_EQ(tokens.size(), 1u) << category.name() << " " << token;
      EXPECT_EQ(tokens[0], token) << category.name();
    }
  }
}

TEST(MakeTest, LaterDuplicateWins) {
  const VocabularyEntry entries[] = {{"a", 1}, {"b", 2}, {"a", 3}};
  // The second "a" replaces the first: the result is 3, neither 1 nor the sum 4.
  const TokenWeights weights = make(entries);
  EXPECT_EQ(weights.size(), 2u);
  EXPECT_DOUBLE_EQ(weights.at("a"), 3);
}

TEST(BuiltinClassifyTest, LinkerErrorIsGcc) {
  const Classification c =
      builtin_model().classify("undefined reference to foo_bar\ncollect2: error: ld returned 1 exit status");
  EXPECT_EQ(c.category, Category::gcc);
  // The margin accepts 0.9675 to 0.9685; the debug output below shows the same text at 0.9677.
  EXPECT_NEAR(c.confidence, 0.968, 0.0005);
}

TEST(BuiltinClassifyTest, CargoBuildIsCargo) {
  const Classification c = builtin_model().classify(
      "Compiling foo v0.1.0\n    Finished dev [unoptimized] target(s) in 0.5s");
  EXPECT_EQ(c.category, Category::cargo);
  EXPECT_NEAR(c.confidence, 0.552, 0.0005);
}

// The table sums each token's row as the token is cut from the text; a model
// without the table cuts the whole list first and computes every logarithm on
// the spot. Over real tool output both must give the same category and the
// very same confidence bits: the sums run in the same order.
TEST(BuiltinClassifyTest, TableScoresMatchTheSumsComputedOnTheSpot) {
  // Made from the same features and alpha as builtin_model(), but build_likelihood_table() is not
  // called, so classify() has to take the slow path.
  const auto plain = NaiveBayesClassifier::from_features(seed_features(), 1.0);
  std::error_code ec;
  std::size_t files = 0;
  // The error_code forms do not throw. A failure to open the directory or to step on ends the loop
  // through !ec, and the check after the loop then reports it instead of passing on half the
  // files.
  for (std::filesystem::recursive_directory_iterator it(
           std::filesystem::path(QX_TEST_FIXTURES) / ".." / "fixtures" / "real", ec), end;
       !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const std::optional<std::string> bytes = test_support::read_file_bytes(it->path());
    ASSERT_TRUE(bytes) << it->path();
    // Each file is tried as its first 16384 bytes and as its first 300; a shorter file is used
    // whole. A cut may fall inside a word or a multi-byte character, which both ways of scoring
    // must treat alike. The views point into bytes, which outlives them.
    for (const std::string_view text : {std::string_view(*bytes).substr(0, 16384), std::string_view(*bytes).substr(0, 300)}) {
      const Classification fast = builtin_model().classify(text);
      const Classification slow = plain.classify(text);
      EXPECT_EQ(fast.category, slow.category) << it->path();
      // EXPECT_EQ on floats allows no rounding difference, so changing the order of additions in
      // either path can break this.
      EXPECT_EQ(fast.confidence, slow.confidence) << it->path();
    }
    ++files;
  }
  EXPECT_FALSE(ec);
  // Guards against a fixture directory that is empty, where the loop would compare nothing and
  // still pass.
  EXPECT_GT(files, 0u);
}

TEST(BuiltinClassifyTest, TextWithoutEvidenceIsGenericText) {
  // The three texts are empty, made of words no category holds, and made of digits and
  // punctuation. Unknown words lower every category's score by the same amount, so all 30 stay
  // level and each gets 1/30.
  for (const char* text : {"", "lorem ipsum dolor", "1 2 3 - : ."}) {
    const Classification c = builtin_model().classify(text);
    EXPECT_EQ(c.category, Category::generic_text) << text;
    EXPECT_EQ(c.confidence, static_cast<float>(1.0 / 30.0)) << text;
  }
}

// One sample per category: the generated test name is the category's name, and GoogleTest rejects
// duplicate names in a suite.
struct CategoryCase {
  Category expected;
  const char* text;
};

void PrintTo(const CategoryCase& c, std::ostream* os) { *os << c.expected.name(); }

// Adds no set-up; it only carries the parameter type for TEST_P.
class RepresentativeTextTest : public ::testing::TestWithParam<CategoryCase> {};

// Texts in each tool's own words: the category must win with the confidence
// the content analyser needs to accept it.
TEST_P(RepresentativeTextTest, ClassifiesConfidently) {
  const Classification c = builtin_model().classify(GetParam().text);
  // Compares names rather than Category values so that a failure prints which category won.
  EXPECT_EQ(c.category.name(), GetParam().expected.name());
  EXPECT_GE(c.confidence, 0.4f);
}

// Covers the 29 categories other than generic_text, which has no words of its own and is tested
// above. A sample must reach 0.4, not just come first, so it needs several tokens typical of its
// tool.
INSTANTIATE_TEST_SUITE_P(
    Categories, RepresentativeTextTest,
    ::testing::Values(
        CategoryCase{Category::cargo,
                     "   Compiling serde v1.0.0\n    Checking my-crate v0.1.0\n"
                     "    Finished release in 3s; cargo build"},
        CategoryCase{Category::gcc,
                     "main.c:3: undefined reference to `foo'\n"
                     "collect2: error: ld returned 1 exit status\n"
                     "make: *** [Makefile:12: app] Error 1"},
        CategoryCase{Category::test,
                     "============ test session starts ============\ncollected 12 items\n"
                     "FAILED tests/test_api.py::test_login - AssertionError: assert 1 == 2\n"
                     "==== 1 failed, 11 passed, 2 skipped in 0.5s ===="},
        CategoryCase{Category::git_diff,
                     "diff --git a/src/lib.rs b/src/lib.rs\nindex 980a0d5..d00491f 100644\n"
                     "new file mode 100644\nsimilarity index 90%\nrename from a.rs"},
        CategoryCase{Category::docker_k8s,
                     "kubectl get pods -n prod\nNAME READY STATUS RESTARTS AGE\n"
                     "api-6f5d4b8c9d 1/1 Running 0 2d\ndeployment rollout restarted"},
        CategoryCase{Category::node,
                     "npm ERR! code ELIFECYCLE\nnpm ERR! Failed at the app start script\n"
                     "yarn install lockfile\n"
                     "at Module._compile (node:internal/modules/cjs/loader:1105:14)"},
        CategoryCase{Category::web,
                     "webpack 5.88 compiled successfully\n"
                     "asset main.js 1.2 KiB [emitted] [minimized]\n"
                     "vite v4 building for production\n34 modules transformed.\n"
                     "dist/index.html 0.4 kB"},
        CategoryCase{Category::java,
                     "Exception in thread \"main\" java.lang.NullPointerException\n"
                     "\tat com.example.App.run(App.java:10)\n"
                     "\tat java.lang.Thread.run(Thread.java:750)"},
        CategoryCase{Category::spring_boot,
                     "Starting Application using Java 17\n"
                     "Tomcat initialized with port(s): 8080 (http)\n"
                     "Starting Servlet engine: [Apache Tomcat/9.0]\n"
                     "Spring Boot embedded Tomcat started on port(s): 8080"},
        CategoryCase{Category::maven,
                     "[INFO] Scanning for projects...\n"
                     "[INFO] --- maven-resources-plugin:3.2.0:resources ---\n"
                     "Downloading from central: https://repo.maven.apache.org/maven2/x.jar\n"
                     "Downloaded from central"},
        CategoryCase{Category::php_ruby,
                     "PHP Fatal error:  Uncaught Exception in "
                     "/var/www/vendor/laravel/framework/src/Illuminate/Foundation.php:12"},
        CategoryCase{Category::dotnet,
                     "Test run for /src/MyApp.Tests/bin/Debug/net6.0/MyApp.Tests.dll\n"
                     "Starting test execution, please wait...\nmsbuild MyApp.csproj"},
        CategoryCase{Category::helm,
                     "helm install my-release bitnami/nginx\nNAMESPACE: default\n"
                     "STATUS: deployed\nREVISION: 1\nchart templates/configmap.yaml"},
        CategoryCase{Category::terraform,
                     "Terraform will perform the following actions:\n"
                     "Plan: 2 to add, 0 to change, 0 to destroy.\n"
                     "terraform apply: resource known after apply"},
        CategoryCase{Category::golang,
                     "panic: runtime error: index out of range\n\ngoroutine 1 [running]:\n"
                     "main.main()\n\t/home/u/go/src/github.com/x/pkg/main.go:12"},
        CategoryCase{Category::web_log,
                     "127.0.0.1 - - [10/Oct/2023:13:55:36 +0000] \"GET /api/v1/orders HTTP/1.1\" "
                     "200 2326 \"-\" \"Mozilla/5.0 Chrome/118\"\n"
                     "10.0.0.2 - - \"POST /checkout HTTP/1.1\" 502 0 \"-\" \"curl/8.0\""},
        CategoryCase{Category::python_traceback,
                     "Traceback (most recent call last):\n  File \"app.py\", line 3, in <module>\n"
                     "    raise ValueError(\"bad\")\nValueError: bad"},
        CategoryCase{Category::bazel,
                     "INFO: Analyzed 12 targets (45 packages loaded, 300 targets configured).\n"
                     "INFO: Elapsed time: 3.2s, Critical Path: 1.1s\n"
                     "INFO: 20 processes: 10 remote cache hit, 10 linux-sandbox."},
        CategoryCase{Category::gradle,
                     "> Task :app:compileDebugKotlin\n> Task :app:mergeDebugResources\n"
                     "BUILD SUCCESSFUL in 12s\n27 actionable tasks: 5 executed, 22 up-to-date"},
        CategoryCase{Category::xcode,
                     "CompileC DerivedData/App/Build/Objects-normal/arm64/AppDelegate.o "
                     "AppDelegate.m normal arm64 objective-c clang\n"
                     "CompileSwift normal arm64 ViewController.swift"},
        CategoryCase{Category::ansible,
                     "PLAY [webservers] ****\nTASK [Gathering Facts] ****\nok: [web1]\n"
                     "changed: [web2]\nPLAY RECAP ****\n"
                     "web1 : ok=3 changed=1 unreachable=0 failed=0"},
        CategoryCase{Category::pulumi,
                     "Previewing update (dev)\n +   pulumi:pulumi:Stack  app-dev    create\n"
                     "Resources:\n    + 3 to create"},
        CategoryCase{Category::cloudformation,
                     "CREATE_IN_PROGRESS AWS::CloudFormation::Stack my-stack User Initiated\n"
                     "CREATE_COMPLETE AWS::EC2::Instance\nUPDATE_ROLLBACK_IN_PROGRESS my-stack"},
        CategoryCase{Category::sql,
                     "SELECT u.id, COUNT(o.id) FROM users u LEFT JOIN orders o ON o.uid = u.id "
                     "GROUP BY u.id HAVING COUNT(o.id) > 2 ORDER BY 2;"},
        CategoryCase{Category::db_log,
                     "mysqld: ready for connections.\nInnoDB: Buffer pool(s) load completed\n"
                     "[InnoDB] checkpoint at 12345\nDeadlock found when trying to get lock"},
        CategoryCase{Category::unity_unreal,
                     "LogInit: Display: Engine is initialized\nLogTemp: Player spawn failed\n"
                     "MissingReferenceException: GameObject has been destroyed\n"
                     "UnityEngine.Debug:Log"},
        CategoryCase{Category::syslog,
                     "Oct 10 13:55:36 server1 sshd[1234]: Accepted publickey for root port 22\n"
                     "Oct 10 13:55:40 server1 systemd[1]: Started Session 5 of user root.\n"
                     "Oct 10 13:56:00 server1 CRON[99]: (root) CMD (run-parts)"},
        CategoryCase{Category::ci_log,
                     "Running with gitlab-runner 16.0 on docker executor\n"
                     "##[group]Run actions/checkout@v4\n##[endgroup]\n"
                     "Uploading artifacts for job; pipeline succeeded"},
        CategoryCase{Category::cloud_log,
                     "{\"logName\": \"projects/p/logs/run\", \"severity\": \"ERROR\", "
                     "\"insertId\": \"abc\", \"jsonPayload\": {\"message\": \"x\"}}\n"
                     "RequestId: 1234 CloudWatch logGroup /aws/lambda/f"}),
    [](const auto& info) { return std::string(info.param.expected.name()); });

// Returns what one classify() call writes to stderr. The capture must be closed by
// GetCapturedStderr() before another starts, as GoogleTest allows only one at a time. The model is
// shared by all tests, so the variable has to take effect at the call and not when the model is
// built.
std::string debug_output_of(std::string_view text) {
  ::testing::internal::CaptureStderr();
  builtin_model().classify(text);
  return ::testing::internal::GetCapturedStderr();
}

TEST(DebugOutputTest, SilentWithoutVariable) {
  ScopedEnv env("QX_CC_DBG", nullptr);
  EXPECT_EQ(debug_output_of("cargo build"), "");
}

TEST(DebugOutputTest, EmptyTextListsEveryCategoryAtOneThirtieth) {
  // An empty value switches the output on as "1" and "yes" do below: being set is what counts, not
  // the content.
  ScopedEnv env("QX_CC_DBG", "");
  const std::string out = debug_output_of("");
  std::string probs;
  // With no tokens all categories tie, so the list is expected in index order, and 1/30 is printed
  // to four decimals as 0.0333.
  for (std::size_t i = 0; i < kCategoryCount; ++i) {
    if (i > 0) probs += ", ";
    probs += "\"" + std::string(Category::from_index(i).name()) + ":0.0333\"";
  }
  const std::string expected_start = "[cc-dbg] tokens=[]\n[cc-dbg] probs=[" + probs + "] denom=";
  // Must be an ASSERT: the cutting below takes for granted that the output begins with exactly
  // this many characters.
  ASSERT_THAT(out, StartsWith(expected_start));
  ASSERT_EQ(out.back(), '\n');
  // Keeps what lies between "denom=" and the closing newline; the final - 1 leaves out that
  // newline.
  const std::string denom = out.substr(expected_start.size(), out.size() - expected_start.size() - 1);
  EXPECT_NEAR(std::stod(denom), 5049.83, 1e-6) << denom;
  // std::stod would accept exponent notation as well, so plain decimal form is checked separately.
  EXPECT_EQ(denom.find_first_of("eE"), std::string::npos) << denom;
}

TEST(DebugOutputTest, TokensAndSortedProbabilities) {
  ScopedEnv env("QX_CC_DBG", "1");
  const std::string out =
      debug_output_of("undefined reference to foo_bar\ncollect2: error: ld returned 1 exit status");
  // "foo_bar", "error", "1" and "status" are missing from the list, so they take no part in the
  // score. With 0.9677 for gcc and 0.0049 for ci_log, 0.0274 is left for the other 28 categories,
  // about 0.00098 each, which prints as 0.0010.
  EXPECT_THAT(out, StartsWith("[cc-dbg] tokens=[\"undefined\", \"reference\", \"to\", "
                              "\"collect2\", \"ld\", \"returned\", \"exit\"]\n"
                              "[cc-dbg] probs=[\"gcc:0.9677\", \"ci_log:0.0049\", "
                              "\"cargo:0.0010\", \"test:0.0010\", \"git_diff:0.0010\", "));
  // Ties keep category order: every category holding none of these tokens
  // has the same score, and they follow in their fixed order.
  EXPECT_THAT(out, HasSubstr("\"syslog:0.0010\", \"cloud_log:0.0010\", "
                             "\"generic_text:0.0010\"] denom=5049.83"));
}

TEST(DebugOutputTest, PhraseTokensAreQuotedAsIs) {
  ScopedEnv env("QX_CC_DBG", "yes");
  const std::string out = debug_output_of("Updating (staging): pulumi: up");
  // Phrases follow the single words and are matched regardless of case, "Updating (" giving
  // "updating (". They come on top of the words they contain, so "pulumi" and "pulumi:" both add
  // to the score.
  EXPECT_THAT(out, StartsWith("[cc-dbg] tokens=[\"updating\", \"staging\", \"pulumi\", "
                              "\"updating (\", \"pulumi:\"]\n[cc-dbg] probs=[\"pulumi:"));
}

TEST(ClassifierTest, OneSharedModelWithTable) {
  const NaiveBayesClassifier& first = classifier();
  // Compares addresses: a second call has to return the very same object, not an equal copy. Exact
  // confidences are left to builtin_model(), which ignores the environment.
  EXPECT_EQ(&first, &classifier());
  EXPECT_TRUE(first.has_likelihood_table());
  EXPECT_EQ(first.classify("collect2: ld returned 1 exit status").category, Category::gcc);
}

TEST(ClassifierTest, ConcurrentFirstUseSharesOneModel) {
  // Threads race to build and read the model; every one sees the same model
  // and the same answer.
  const std::string text = "goroutine 7 [running]:\npanic: runtime error";
  // Both vectors get their full size before the threads start. Each thread writes only its own
  // element and nothing is reallocated, so no lock is needed.
  std::vector<const NaiveBayesClassifier*> models(8);
  std::vector<Classification> results(8);
  {
    // std::jthread joins in its destructor, so the end of this block waits for all eight threads;
    // only then may the results be read.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < models.size(); ++i) {
      // i is captured by value because the loop changes it while the threads run; the rest is
      // captured by reference and outlives them.
      threads.emplace_back([&, i] {
        models[i] = &classifier();
        results[i] = models[i]->classify(text);
      });
    }
  }
  for (std::size_t i = 0; i < models.size(); ++i) {
    // Equal pointers show that the race built one model; equal confidences show that no thread
    // read it half built.
    EXPECT_EQ(models[i], models[0]);
    EXPECT_EQ(results[i].category, Category::golang);
    EXPECT_EQ(results[i].confidence, results[0].confidence);
  }
}

}  // namespace
}  // namespace quellarix::core::content_classifier::features
