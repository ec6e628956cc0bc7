/*
 * Pins down how a CI log line is read as the opening or closing of a step, and how the step's name
 * or a quoted value is taken out of it. Two parameterised suites run one table row per test: the
 * row's line goes through parse_step_name or is_step_end, and the answer is compared with the
 * row's expectation. The plain tests cover what those tables show only in passing: cleaning a
 * name, cutting it to length and reading a value by its key. Lengths are tested with multi-byte
 * characters as well, because the limit counts characters.
 */
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "plugins/ci_log_plugin/methods.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::ci_log_plugin::methods {
namespace {

// ---- Step starts --------------------------------------------------------------

struct StepCase {
  const char* name;
  std::string_view line;
  // An empty optional means that the line opens no step, which differs from the fallback name
  // "step" for a line that opens one without a usable name.
  std::optional<std::string_view> step;
};

// gtest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// StepCase; without it a failing case would be shown as raw bytes.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class ParseStepNameTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(ParseStepNameTest, NamesTheStepALineOpens) {
  const std::optional<std::string> got = parse_step_name(GetParam().line);
  if (GetParam().step) {
    // The fatal assertion ends the test here on an empty result, so the next line does not
    // dereference an empty optional.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, *GetParam().step);
  } else {
    EXPECT_EQ(got, std::nullopt);
  }
}

// For GitLab lines, text after the carriage return wins ("Building"), then the section name in
// front of the bracket ("build_script"), and with neither the whole line stays as the name. A Run
// line that is too long opens no step instead of being cut, and "::group::[]" cleans down to
// nothing and so becomes "step". gtest needs the names from the last argument to be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseStepNameTest,
    ::testing::Values(
        StepCase{"github_group", "::group::Build", "Build"},
        StepCase{"github_group_keeps_run_word", "##[group]Run npm test", "Run npm test"},
        StepCase{"trimmed_and_squeezed", "   ::group::  Unit    tests  ", "Unit tests"},
        StepCase{"azure_starting", "##[section]Starting: Build", "Build"},
        StepCase{"azure_section", "##[section]Deploy", "Deploy"},
        StepCase{"azure_finishing_is_no_start", "##[section]Finishing: Build", std::nullopt},
        StepCase{"diff_header", "--- a/src/main.c", "a/src/main.c"},
        StepCase{"jenkins_stage", "[Pipeline] { (Build)", "Build"},
        StepCase{"jenkins_stage_nested_parens", "[Pipeline] { (Declarative: Checkout SCM))", "Declarative: Checkout SCM"},
        StepCase{"gitlab_options_only", "section_start:170:build_script[collapsed=true]", "build_script"},
        StepCase{"gitlab_header_after_bracket", "section_start:170:build_script[collapsed=true]\rBuilding", "Building"},
        StepCase{"gitlab_runner_header_after_cr",
                 "section_start:1797356400:prepare_executor\rPreparing the \"docker\" executor",
                 "Preparing the \"docker\" executor"},
        StepCase{"gitlab_without_header", "section_start:170:build_script", "section_start:170:build_script"},
        StepCase{"teamcity_block", "##teamcity[blockOpened name='Unit tests']", "Unit tests"},
        StepCase{"teamcity_block_without_name", "##teamcity[blockOpened]", std::nullopt},
        StepCase{"teamcity_compiler", "##teamcity[compilationStarted compiler='javac']", "compile javac"},
        StepCase{"teamcity_bare_compile", "##teamcity[compilationStarted]", "compile"},
        StepCase{"travis_fold", "travis_fold:start:install", "install"},
        StepCase{"custom_step", "### Step: Lint", "Lint"},
        StepCase{"ci_step", "[ci] step: test", "test"},
        StepCase{"acme_step", "2024-01-15 [ACME-CI] STEP deploy", "deploy"},
        StepCase{"chevron", ">>> [deploy] pushing", "deploy"},
        StepCase{"chevron_unclosed", ">>> [deploy pushing", std::nullopt},
        StepCase{"run", "Run npm test", "npm test"},
        StepCase{"run_twice", "Run Run x", "x"},
        StepCase{"run_too_long", "Run npm test -- --reporter=dot --coverage --maxWorkers=2 "
                                 "--testPathIgnorePatterns=e2e --ci --silent --bail --forceExit --runInBand",
                 std::nullopt},
        StepCase{"nothing_left", "::group::[]", "step"},
        StepCase{"plain_line", "npm ERR! code ELIFECYCLE", std::nullopt},
        StepCase{"empty", "", std::nullopt}),
    test_support::CaseName{});

TEST(ParseStepName, LongNamesAreCutByCharactersNotBytes) {
  std::string accented;
  for (int i = 0; i < 70; ++i) accented += "\xC3\xA9";  // é
  const std::optional<std::string> got = parse_step_name("::group::" + accented);
  ASSERT_TRUE(got.has_value());
  // Seventy characters exceed the limit, so 61 stay and three dots bring the result to 64. Each é
  // takes two bytes, hence 61 * 2 = 122 bytes; a cut by bytes could split a character.
  EXPECT_EQ(*got, accented.substr(0, 61 * 2) + "...");

  const std::string plain(70, 'x');
  EXPECT_EQ(parse_step_name("::group::" + plain), std::string(61, 'x') + "...");
}

// ---- Step ends ------------------------------------------------------------------

struct EndCase {
  const char* name;
  std::string_view line;
  bool end;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class IsStepEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(IsStepEndTest, RecognisesStepEnds) { EXPECT_EQ(is_step_end(GetParam().line), GetParam().end); }

// Markers such as "::endgroup::" and "[Pipeline] }" must fill the trimmed line, so text after them
// makes the line no end. The section_end, travis_fold and teamcity forms carry a name or an
// attribute behind the marker and still count.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsStepEndTest,
    ::testing::Values(EndCase{"endgroup", "::endgroup::", true},
                      EndCase{"endgroup_padded", "  ::endgroup::\r", true},
                      EndCase{"endgroup_with_text", "::endgroup:: x", false},
                      EndCase{"jenkins_close", "[Pipeline] }", true},
                      EndCase{"jenkins_close_with_text", "[Pipeline] } // stage", false},
                      EndCase{"gitlab", "section_end:170:build_script", true},
                      EndCase{"azure_endgroup", "##[endgroup]", true},
                      EndCase{"teamcity_block", "##teamcity[blockClosed name='Unit tests']", true},
                      EndCase{"teamcity_compile", "##teamcity[compilationFinished compiler='javac']", true},
                      EndCase{"travis", "travis_fold:end:install", true},
                      EndCase{"azure_finishing", "##[section]Finishing: Build", true},
                      EndCase{"plain", "Finished: SUCCESS", false},
                      EndCase{"empty", "", false}),
    test_support::CaseName{});

// ---- Names and values -------------------------------------------------------------

TEST(CleanStepName, StripsQuotesBracketsAndColonsFromBothEnds) {
  // The quotes go because they stand at the ends; the colon inside stays, and the two spaces after
  // it shrink to one.
  EXPECT_EQ(clean_step_name("  'Build:  all'  "), "Build: all");
  EXPECT_EQ(clean_step_name("[(\"x\")]"), "x");
  // When stripping leaves nothing, the name falls back to "step", just as for empty input.
  EXPECT_EQ(clean_step_name(":::"), "step");
  EXPECT_EQ(clean_step_name(""), "step");
}

TEST(Truncate, KeepsSixtyFourCharactersAndCutsLongerTexts) {
  const std::string exact(64, 'a');
  EXPECT_EQ(truncate(exact), exact);
  // One character over the limit costs four: 65 become 61 plus three dots, so the result is again
  // 64 long.
  EXPECT_EQ(truncate(exact + "b"), std::string(61, 'a') + "...");
  std::string wide;
  // The text is 192 bytes long but has 64 characters, so it must come back uncut.
  for (int i = 0; i < 64; ++i) wide += "\xE2\x9C\x93";  // ✓, three bytes each
  EXPECT_EQ(truncate(wide), wide);
  EXPECT_EQ(truncate(""), "");
}

TEST(ExtractServiceValue, ReadsTheQuotedValueOfAKey) {
  constexpr std::string_view line = "##teamcity[message text='Compilation error' status='ERROR']";
  EXPECT_EQ(extract_service_value(line, "text"), std::optional<std::string_view>("Compilation error"));
  EXPECT_EQ(extract_service_value(line, "status"), std::optional<std::string_view>("ERROR"));
  EXPECT_EQ(extract_service_value(line, "name"), std::nullopt);
  // Without a closing quote there is no value, even though the key is there.
  EXPECT_EQ(extract_service_value("name='unterminated", "name"), std::nullopt);
  // An empty value is present and empty, unlike a missing key, which gives nullopt.
  EXPECT_EQ(extract_service_value("name=''", "name"), std::optional<std::string_view>(""));
}

}  // namespace
}  // namespace quellarix::plugins::ci_log_plugin::methods
