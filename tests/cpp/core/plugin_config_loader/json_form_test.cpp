/*
 * Feeds literal JSON texts to parse_run_route_capability and checks either the record it builds or
 * the message it gives. Accepted texts go through parse_ok, which hands back the record for
 * comparison; refused ones go through parse_error, which hands back the message. The tests cover
 * defaults, the object and array spellings, skipped keys and repeated keys, then a table of
 * refused texts, and last the nesting limit and exact error positions. Nothing here touches the
 * file system.
 */
#include "core/plugin_config_loader/json_form.hpp"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quellarix::core::plugin_config_loader {
namespace {

using ::testing::HasSubstr;

// A refused text is reported with ADD_FAILURE, which lets the test run on, because the fatal gtest
// macros can't be used in a function that returns a value. The caller then gets a default record,
// so its own checks are likely to fail as well; the first failure printed holds the cause.
RunRouteCapability parse_ok(std::string_view json) {
  json::Result<RunRouteCapability> c = parse_run_route_capability(json);
  if (!c) {
    ADD_FAILURE() << json << "\n-> " << c.error().message;
    return RunRouteCapability{};
  }
  return c.value();
}

// The reader's message for a text it must reject.
std::string parse_error(std::string_view json) {
  json::Result<RunRouteCapability> c = parse_run_route_capability(json);
  // An accepted text yields an empty message, so the caller's substring or equality check fails
  // too.
  if (c) {
    ADD_FAILURE() << "accepted: " << json;
    return "";
  }
  return c.error().message;
}

// Only name and route have to be present, and route may be empty. Comparing with a
// default-constructed record covers the fields together, but would still pass if a default changed
// on both sides; the literal checks after it pin the values themselves.
TEST(RunRouteJsonForm, AbsentKeysTakeTheirDefaults) {
  RunRouteCapability c = parse_ok(R"({"name": "vcs", "route": {}})");
  RunRouteCapability expected;
  expected.name = "vcs";
  EXPECT_EQ(c, expected);
  EXPECT_TRUE(c.enabled);
  EXPECT_EQ(c.priority, 10u);
  EXPECT_FALSE(c.route.command_regex.has_value());
  EXPECT_EQ(c.route.route_group, "");
  EXPECT_FALSE(c.is_fallback);
}

TEST(RunRouteJsonForm, EveryFieldIsRead) {
  // Each value differs from its default, so a field the reader skipped would show. The priority is
  // the largest that 32 bits hold, 4294967295.
  RunRouteCapability c = parse_ok(R"({
    "name": "vcs", "enabled": false, "priority": 4294967295,
    "route": {"command_keywords": ["git", "HG"], "command_regex": "^git\\b",
              "command_arg_prefixes": [{"command": "git", "args": ["-C", "/r"]}, {"command": "hg"}],
              "route_group": "vcs"},
    "skills": ["a", "b"],
    "workspace_commands": {"status": ["git status"], "none": []},
    "run_parse_hints": {"git": {"options_with_value": ["-C"], "inline_value_prefixes": ["--work-tree"]},
                        "hg": {}},
    "run_tool_aliases": {"G": "git"},
    "run_intents": {"git": {"log": "log", "show": "diff"}},
    "is_fallback": true
  })");
  EXPECT_EQ(c.name, "vcs");
  EXPECT_FALSE(c.enabled);
  EXPECT_EQ(c.priority, 4294967295u);
  EXPECT_EQ(c.route.command_keywords, (std::vector<std::string>{"git", "HG"}));
  // The JSON sits in a raw literal, so the reader sees two backslashes and decodes them to one.
  // The ordinary literal here also stands for one backslash.
  EXPECT_EQ(c.route.command_regex, std::optional<std::string>("^git\\b"));
  ASSERT_EQ(c.route.command_arg_prefixes.size(), 2u);
  EXPECT_EQ(c.route.command_arg_prefixes[0], (RunRouteArgPrefix{"git", {"-C", "/r"}}));
  EXPECT_EQ(c.route.command_arg_prefixes[1], (RunRouteArgPrefix{"hg", {}}));
  EXPECT_EQ(c.route.route_group, "vcs");
  EXPECT_EQ(c.skills, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(c.workspace_commands.at("status"), std::vector<std::string>{"git status"});
  // A key with an empty list stays in the map as an empty entry; it is not dropped.
  EXPECT_TRUE(c.workspace_commands.at("none").empty());
  EXPECT_EQ(c.run_parse_hints.at("git"), (RunParseHints{{"-C"}, {"--work-tree"}}));
  EXPECT_EQ(c.run_parse_hints.at("hg"), RunParseHints{});
  EXPECT_EQ(c.run_tool_aliases.at("G"), "git");
  EXPECT_EQ(c.run_intents.at("git").at("show"), "diff");
  EXPECT_TRUE(c.is_fallback);
}

// In this form position decides the field: name, enabled, priority, route, skills,
// workspace_commands, run_parse_hints, and so on. Nested records follow the same rule, and null is
// accepted in the place of command_regex. Reordering the fields in the reader would therefore
// change what such files mean.
TEST(RunRouteJsonForm, RecordsMayBeWrittenAsArraysOfFieldValues) {
  RunRouteCapability c =
      parse_ok(R"(["vcs", true, 7, [["git"], null, [["git", ["-C"]], ["hg"]], "vcs"],
                   [], {}, {"git": [["-c"], ["--work-tree"]]}])");
  EXPECT_EQ(c.name, "vcs");
  EXPECT_EQ(c.priority, 7u);
  EXPECT_EQ(c.route.command_keywords, std::vector<std::string>{"git"});
  EXPECT_EQ(c.route.command_arg_prefixes[0], (RunRouteArgPrefix{"git", {"-C"}}));
  EXPECT_EQ(c.route.command_arg_prefixes[1], (RunRouteArgPrefix{"hg", {}}));
  EXPECT_EQ(c.route.route_group, "vcs");
  EXPECT_EQ(c.run_parse_hints.at("git"), (RunParseHints{{"-c"}, {"--work-tree"}}));
  // Trailing fields left out keep their defaults.
  EXPECT_TRUE(c.run_tool_aliases.empty());
  EXPECT_FALSE(c.is_fallback);

  // Values can be left out only from the end. Since route has no default and stands fourth,
  // enabled and priority must be written to reach it. The inner empty array leaves the whole route
  // at its defaults.
  RunRouteCapability shortest = parse_ok(R"(["x", false, 0, []])");
  EXPECT_FALSE(shortest.enabled);
  EXPECT_EQ(shortest.route, RunRouteConfig{});
}

// Unknown keys are skipped with whatever they hold, including nested arrays, objects and null,
// while known keys beside them are still read.
TEST(RunRouteJsonForm, UnknownKeysAreIgnoredAtEveryLevel) {
  RunRouteCapability c = parse_ok(R"({"name": "x", "extra": {"deep": [1, {"a": null}]},
    "route": {"route_group": "g", "colour": "red"},
    "run_parse_hints": {"git": {"options_with_value": ["-C"], "note": 3}}})");
  EXPECT_EQ(c.route.route_group, "g");
  EXPECT_EQ(c.run_parse_hints.at("git").options_with_value, std::vector<std::string>{"-C"});
}

// Keys of a map are data, so a repeat replaces the earlier entry whole: the git options end as -b
// alone, not -a and -b merged. A repeated field of a record is an error instead, as the
// duplicate_name case shows.
TEST(RunRouteJsonForm, RepeatedMapKeyKeepsTheLastValue) {
  RunRouteCapability c = parse_ok(R"({"name": "x", "route": {},
    "run_tool_aliases": {"g": "git", "g": "hg"},
    "run_parse_hints": {"git": {"options_with_value": ["-a"]}, "git": {"options_with_value": ["-b"]}}})");
  EXPECT_EQ(c.run_tool_aliases.size(), 1u);
  EXPECT_EQ(c.run_tool_aliases.at("g"), "hg");
  EXPECT_EQ(c.run_parse_hints.at("git").options_with_value, std::vector<std::string>{"-b"});
}

TEST(RunRouteJsonForm, SurroundingWhitespaceIsAccepted) {
  EXPECT_EQ(parse_ok(" \n\t{\"name\": \"x\", \"route\": {}}\r\n\n").name, "x");
}

// One refused text. The label becomes part of the test's name, so it must be unique in the table
// and hold only letters, digits and underscores.
struct Rejected {
  const char* label;
  // Held as std::string because one case has a NUL byte inside, where a plain C string would end.
  std::string json;
  const char* error_part;
};

class RunRouteJsonRejects : public ::testing::TestWithParam<Rejected> {};

TEST_P(RunRouteJsonRejects, NamesTheProblem) {
  const Rejected& r = GetParam();
  std::string error = parse_error(r.json);
  EXPECT_THAT(error, HasSubstr(r.error_part));
  // A position is required in each message, even for the empty text.
  EXPECT_THAT(error, HasSubstr(" at line "));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunRouteJsonRejects,
    ::testing::Values(
        Rejected{"empty", "", "empty"},
        Rejected{"only_blanks", "  \n ", "empty"},
        Rejected{"malformed", R"({"name": "x", "route": {)", "line 1"},
        Rejected{"trailing_text", R"({"name": "x", "route": {}} x)", "root"},
        Rejected{"second_document", R"({"name": "x", "route": {}}{})", "root"},
        Rejected{"nul_after_document", std::string("{\"name\": \"x\", \"route\": {}}\0", 27),
                 "trailing characters"},
        Rejected{"missing_name", R"({"route": {}})", "missing field `name`"},
        Rejected{"missing_route", R"({"name": "x"})", "missing field `route`"},
        Rejected{"missing_arg_command", R"({"name": "x", "route": {"command_arg_prefixes": [{}]}})",
                 "missing field `command`"},
        Rejected{"duplicate_name", R"({"name": "x", "route": {}, "name": "y"})",
                 "duplicate field `name`"},
        Rejected{"duplicate_nested", R"({"name": "x", "route": {"route_group": "a", "route_group": "b"}})",
                 "duplicate field `route_group`"},
        Rejected{"top_level_number", "5", "expected struct RunRouteCapability"},
        Rejected{"top_level_string", R"("vcs")", "expected struct RunRouteCapability"},
        Rejected{"route_string", R"({"name": "x", "route": "vcs"})", "expected struct RunRouteConfig"},
        Rejected{"arg_prefix_number", R"({"name": "x", "route": {"command_arg_prefixes": [5]}})",
                 "expected struct RunRouteArgPrefix"},
        Rejected{"hints_string", R"({"name": "x", "route": {}, "run_parse_hints": {"git": "-C"}})",
                 "expected struct RunParseHints"},
        Rejected{"name_number", R"({"name": 5, "route": {}})", "invalid type: integer `5`, expected a string"},
        Rejected{"name_null", R"({"name": null, "route": {}})", "invalid type: null"},
        Rejected{"enabled_string", R"({"name": "x", "enabled": "yes", "route": {}})", "expected a boolean"},
        Rejected{"enabled_null", R"({"name": "x", "enabled": null, "route": {}})", "expected a boolean"},
        Rejected{"skills_null", R"({"name": "x", "route": {}, "skills": null})", "expected a sequence"},
        Rejected{"keywords_string", R"({"name": "x", "route": {"command_keywords": "git"}})",
                 "expected a sequence"},
        Rejected{"keyword_number", R"({"name": "x", "route": {"command_keywords": ["git", 1]}})",
                 "expected a string"},
        Rejected{"regex_number", R"({"name": "x", "route": {"command_regex": 1}})", "expected a string"},
        Rejected{"aliases_list", R"({"name": "x", "route": {}, "run_tool_aliases": ["g"]})", "expected a map"},
        Rejected{"intent_number", R"({"name": "x", "route": {}, "run_intents": {"git": {"log": 1}}})",
                 "expected a string"},
        Rejected{"priority_negative", R"({"name": "x", "priority": -1, "route": {}})",
                 "invalid value: integer `-1`, expected u32"},
        Rejected{"priority_too_big", R"({"name": "x", "priority": 4294967296, "route": {}})",
                 "invalid value: integer `4294967296`"},
        Rejected{"priority_float", R"({"name": "x", "priority": 10.0, "route": {}})",
                 "invalid type: floating point `10.0`, expected u32"},
        Rejected{"priority_string", R"({"name": "x", "priority": "10", "route": {}})",
                 "invalid type: string \"10\", expected u32"},
        Rejected{"array_without_route", R"(["x"])", "invalid length 1"},
        Rejected{"array_too_long", R"(["x", true, 1, {}, [], {}, {}, {}, {}, false, "more"])",
                 "found 11"},
        Rejected{"not_utf8_in_string", "{\"name\": \"\xff\", \"route\": {}}", "line 1"},
        Rejected{"lone_surrogate", R"({"name": "\ud800", "route": {}})", "surrogate"},
        Rejected{"nesting_too_deep",
                 R"({"name": "x", "route": {}, "junk": )" + std::string(200, '[') + std::string(200, ']') + "}",
                 "nesting deeper than 128"}),
    [](const ::testing::TestParamInfo<Rejected>& info) { return std::string(info.param.label); });

TEST(RunRouteJsonForm, ModerateNestingInIgnoredKeysIsFine) {
  // The outer object and 100 arrays make 101 levels, below the limit of 128 that the
  // nesting_too_deep case runs into.
  std::string json = R"({"name": "x", "route": {}, "junk": )" + std::string(100, '[') +
                     std::string(100, ']') + "}";
  EXPECT_EQ(parse_ok(json).name, "x");
}

TEST(RunRouteJsonForm, ErrorsCarryLineAndColumn) {
  EXPECT_EQ(parse_error("{\n  \"name\": 5,\n  \"route\": {}\n}"),
            "invalid type: integer `5`, expected a string at line 2 column 11");
  // A missing field is only known once the object ends, so the position is that of the closing
  // brace.
  EXPECT_EQ(parse_error("{\n  \"name\": \"x\"\n}"), "missing field `route` at line 3 column 1");
  // Column 20 is the closing quote of the second name key: the repeat is reported as soon as the
  // key is read, before its value.
  EXPECT_EQ(parse_error("{\"name\": \"x\",\n \"route\": {}, \"name\": \"y\"}"),
            "duplicate field `name` at line 2 column 20");
}

}  // namespace
}  // namespace quellarix::core::plugin_config_loader
