/*
 * Checks the pattern and rule matching that tags a text as framework syntax, and the JSON reader
 * that builds such rules. The early tests go from one pattern through match_pattern to a whole
 * config through detect_framework_syntax; the later ones feed JSON text to parse_framework_config
 * and compare the config or look for a fragment of the error. The matching and refusal tests walk
 * tables of cases, and no state is shared between tests. Patterns for matching and for expected
 * configs are built by the same helper.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text_slicer/config_loader.hpp"
#include "core/text_slicer/methods.hpp"

namespace quellarix::core::text_slicer {
namespace {

using config_loader::parse_framework_config;
using methods::detect_framework_syntax;
using methods::match_pattern;

// An end delimiter that is not given stays unset, which is a case of its own for paired
// delimiters: "{{" without an end matches "{{ open" on the opening marker alone, while "{{" with
// "}}" does not.
FeaturePattern pat(FeaturePatternType type, std::string pattern,
                   std::optional<std::string> end = std::nullopt) {
  return FeaturePattern{type, std::move(pattern), std::move(end)};
}

// PrefixChar is the least obvious type: the first marker has to be followed directly by a letter.
// In "<a :href" the marker is followed by "h" and matches; ": class" has a space there and ":1st"
// a digit. In "::y" the second marker does precede a letter, but the first does not, so the text
// fails. Regex patterns match nothing here, even when text and pattern are the same.
TEST(FrameworkRules, EachPatternTypeTestsItsOwnWay) {
  using T = FeaturePatternType;
  struct Case {
    FeaturePattern pattern;
    std::string text;
    bool want;
  };
  const std::vector<Case> cases = {
      {pat(T::Contains, "v-for"), "<li v-for=\"x\">", true},
      {pat(T::Contains, "v-for"), "<li V-FOR=\"x\">", false},
      {pat(T::StartsWith, "{%"), "  \t{% block %}", true},
      {pat(T::StartsWith, "{%"), "x {% block %}", false},
      {pat(T::EndsWith, "%}"), "{% block %}  \xC2\xA0", true},  // trailing NBSP is white space
      {pat(T::EndsWith, "%}"), "{% block %} x", false},
      {pat(T::Regex, "anything"), "anything", false},
      {pat(T::Regex, ".*"), "", false},
      {pat(T::PrefixChar, ":"), ":class", true},
      {pat(T::PrefixChar, ":"), "<a :href=\"x\">", true},
      {pat(T::PrefixChar, ":"), ": class", false},
      {pat(T::PrefixChar, ":"), "a:", false},
      {pat(T::PrefixChar, ":"), "x::y", false},  // the piece between the first two is empty
      {pat(T::PrefixChar, ":"), "::y", false},
      {pat(T::PrefixChar, ":"), ":1st", false},
      {pat(T::PrefixChar, ":"), ":\xC3\xA9t\xC3\xA9", true},  // a Unicode letter
      {pat(T::PrefixChar, "@"), "no marker", false},
      {pat(T::PrefixChar, ""), "abc", true},  // an empty marker sits before every character
      {pat(T::PrefixChar, ""), "1bc", false},
      {pat(T::PairedDelimiters, "{{", "}}"), "{{ name }}", true},
      {pat(T::PairedDelimiters, "{{", "}}"), "}} then {{", true},  // order does not matter
      {pat(T::PairedDelimiters, "{{", "}}"), "{{ open", false},
      {pat(T::PairedDelimiters, "{{"), "{{ open", true},
      {pat(T::PairedDelimiters, "{{", "}}"), "name }}", false},
  };
  for (const Case& c : cases) {
    // One loop serves the whole table, so the message has to name type, pattern and text; the
    // reported source position is the same for every row.
    EXPECT_EQ(match_pattern(c.text, c.pattern), c.want)
        << feature_pattern_type_name(c.pattern.pattern_type) << " '" << c.pattern.pattern
        << "' on '" << c.text << "'";
  }
}

// Rules in a config are joined by "and", but a config without rules matches nothing. Within a rule
// an empty list differs by kind: Any over nothing fails, All over nothing holds.
TEST(FrameworkRules, AConfigMatchesWhenItHasRulesAndAllOfThemHold) {
  using K = DetectionRule::Kind;
  // These three are chosen against the one text used below, "text with x": "x" occurs in it,
  // "absent" does not, and the regex counts as a miss although its pattern text occurs.
  const FeaturePattern hit = pat(FeaturePatternType::Contains, "x");
  const FeaturePattern miss = pat(FeaturePatternType::Contains, "absent");
  const FeaturePattern regex = pat(FeaturePatternType::Regex, "x");
  auto any = [](std::vector<FeaturePattern> p) { return DetectionRule{K::Any, std::move(p), {}, {}}; };
  auto all = [](std::vector<FeaturePattern> p) { return DetectionRule{K::All, std::move(p), {}, {}}; };
  // A combo rule leaves the plain pattern list empty and fills the required and optional lists
  // instead; Any and All do the reverse.
  auto combo = [](std::vector<FeaturePattern> r, std::vector<FeaturePattern> o) {
    return DetectionRule{K::Combo, {}, std::move(r), std::move(o)};
  };
  struct Case {
    std::string label;
    std::vector<DetectionRule> rules;
    bool want;
  };
  // In a combo every required pattern must hit. An empty optional list asks for nothing, but a
  // filled one needs at least one hit: {miss, regex} fails the rule, {miss, hit} passes it.
  const std::vector<Case> cases = {
      {"no rules", {}, false},
      {"any, empty", {any({})}, false},
      {"any, one hit", {any({miss, hit})}, true},
      {"any, only a regex", {any({regex})}, false},
      {"all, empty", {all({})}, true},
      {"all, one miss", {all({hit, miss})}, false},
      {"combo, both empty", {combo({}, {})}, true},
      {"combo, required hit, no optional", {combo({hit}, {})}, true},
      {"combo, required hit, optional all miss", {combo({hit}, {miss, regex})}, false},
      {"combo, required hit, one optional hit", {combo({hit}, {miss, hit})}, true},
      {"combo, required miss", {combo({hit, miss}, {hit})}, false},
      {"two rules, both hold", {any({hit}), all({hit})}, true},
      {"two rules, second fails", {any({hit}), all({miss})}, false},
  };
  for (const Case& c : cases) {
    // Only the rules vary between cases; name, slice type and priority are fixed filler.
    const FrameworkDetectionConfig config{c.rules, "test", SliceType::TemplateBlock, 1};
    EXPECT_EQ(detect_framework_syntax("text with x", config), c.want) << c.label;
  }
}

TEST(FrameworkRules, ARuleFileReadsIntoItsConfig) {
  // The input mixes what the reader must tolerate: an unknown key with nested content, "type"
  // placed after "patterns", an end delimiter of null, and 255, the highest priority that fits a
  // u8.
  const auto parsed = parse_framework_config(R"({
    "name": "jinja", "description": "templates", "priority": 255, "slice_type": "JinjaTemplate",
    "unknown": {"nested": [1, 2]},
    "rules": [
      {"type": "combo",
       "required": [{"pattern_type": "paired_delimiters", "pattern": "{%", "end_delimiter": "%}"}],
       "optional": [{"pattern_type": "contains", "pattern": " if ", "end_delimiter": null}]},
      {"type": "all", "patterns": []},
      {"patterns": [{"pattern_type": "regex", "pattern": "a+"}], "type": "any"}
    ]})");
  ASSERT_TRUE(parsed) << parsed.error();
  // The expected value has no trace of the unknown key, and the null end delimiter equals one that
  // was never given.
  const FrameworkDetectionConfig want{
      {DetectionRule{DetectionRule::Kind::Combo,
                     {},
                     {pat(FeaturePatternType::PairedDelimiters, "{%", "%}")},
                     {pat(FeaturePatternType::Contains, " if ")}},
       DetectionRule{DetectionRule::Kind::All, {}, {}, {}},
       DetectionRule{DetectionRule::Kind::Any, {pat(FeaturePatternType::Regex, "a+")}, {}, {}}},
      "jinja",
      SliceType::JinjaTemplate,
      255};
  EXPECT_EQ(parsed.value(), want);
}

// Takes each enum value to its name and back through the parser. This needs the values to run from
// 0 to 23 without a gap; a type added after them is not covered until the bound is raised.
TEST(FrameworkRules, EveryOneOfTheTwentyFourSliceTypeNamesIsAccepted) {
  for (int i = 0; i < 24; ++i) {
    const auto type = static_cast<SliceType>(i);
    const std::string name(slice_type_name(type));
    const auto parsed = parse_framework_config(R"({"name": "n", "priority": 0, "slice_type": ")" +
                                               name + R"(", "rules": []})");
    ASSERT_TRUE(parsed) << name << ": " << parsed.error();
    EXPECT_EQ(parsed.value().slice_type, type);
  }
}

TEST(FrameworkRules, BrokenRuleFilesAreRefusedWithTheReason) {
  // Closes the object that a case leaves open, so a row built with it shows just the field that is
  // broken.
  const std::string tail = R"(, "slice_type": "Unknown", "rules": []})";
  struct Case {
    std::string json;
    std::string reason;  // a part of the error text
  };
  const std::vector<Case> cases = {
      {R"({"name": "n", "slice_type": "Unknown", "rules": []})", "missing field `priority`"},
      {R"({"name": "n", "priority": 256)" + tail, "u8"},
      {R"({"name": "n", "priority": -1)" + tail, "u8"},
      {R"({"name": "n", "priority": 1.5)" + tail, "u8"},
      {R"({"name": "n", "priority": "1")" + tail, "u8"},
      {R"({"name": "n", "name": "m", "priority": 1)" + tail, "duplicate field `name`"},
      {R"({"name": 3, "priority": 1)" + tail, "string"},
      {R"({"name": "n", "description": 5, "priority": 1)" + tail, "string"},
      {R"({"name": "n", "priority": 1, "slice_type": "line", "rules": []})", "unknown variant `line`"},
      {R"({"name": "n", "priority": 1, "slice_type": "Unknown"})", "missing field `rules`"},
      {R"({"name": "n", "priority": 1, "slice_type": "Unknown", "rules": {}})", "sequence"},
      {R"({"name": "n", "priority": 1, "slice_type": "Unknown", "rules": [{"type": "ANY", "patterns": []}]})",
       "unknown variant `ANY`"},
      {R"({"name": "n", "priority": 1, "slice_type": "Unknown", "rules": [{"patterns": []}]})",
       "missing field `type`"},
      {R"({"name": "n", "priority": 1, "slice_type": "Unknown", "rules": [{"type": "any"}]})",
       "missing field `patterns`"},
      {R"({"name": "n", "priority": 1, "slice_type": "Unknown", "rules": [{"type": "any", "type": "all", "patterns": []}]})",
       "duplicate field `type`"},
      {R"({"name": "n", "priority": 1, "slice_type": "Unknown", "rules": [{"type": "combo", "required": []}]})",
       "missing field `optional`"},
      {R"({"name": "n", "priority": 1, "slice_type": "Unknown", "rules": [{"type": "any", "patterns": [{"pattern_type": "paired_delimiter", "pattern": "{{"}]}]})",
       "unknown variant `paired_delimiter`"},
      {R"({"name": "n", "priority": 1, "slice_type": "Unknown", "rules": [{"type": "any", "patterns": [{"pattern_type": "contains"}]}]})",
       "missing field `pattern`"},
      {R"({"name": "n", "priority": 1)", "line 1"},
      {R"([])", "expected struct FrameworkConfigFile"},
      {"", ""},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_framework_config(c.json);
    // Stops at a text that was wrongly accepted, because the next check reads error(), which
    // belongs to a failed parse.
    ASSERT_FALSE(parsed) << c.json;
    EXPECT_NE(parsed.error().find(c.reason), std::string::npos)
        << c.json << " gave: " << parsed.error();
  }
}

}  // namespace
}  // namespace quellarix::core::text_slicer
