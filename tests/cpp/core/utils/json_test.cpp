#include "core/utils/json.hpp"

#include <ostream>

#include <gtest/gtest.h>

namespace quellarix::core::utils::json {
namespace {

struct JsonCase {
  const char* name;
  std::string_view line;
  std::optional<std::string_view> object;  // nullopt: no object found
  size_t start = 0;
  size_t end = 0;
};

void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.name; }

class ExtractJsonObjectTest : public ::testing::TestWithParam<JsonCase> {};

TEST_P(ExtractJsonObjectTest, FindsBalancedObject) {
  const JsonCase& c = GetParam();
  const auto got = extract_json_object(c.line);
  if (!c.object) {
    EXPECT_FALSE(got.has_value()) << "found: " << got->text;
    return;
  }
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->text, *c.object);
  EXPECT_EQ(got->start, c.start);
  EXPECT_EQ(got->end, c.end);
  // The result is a view into the line at exactly those offsets.
  EXPECT_EQ(got->text.data(), c.line.data() + c.start);
  EXPECT_EQ(got->text.size(), c.end - c.start);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractJsonObjectTest,
    ::testing::Values(
        JsonCase{"nested_not_validated", "level=info {a:{b:1}} tail", "{a:{b:1}}", 11, 20},
        JsonCase{"whole_line", R"({"k":"v"})", R"({"k":"v"})", 0, 9},
        JsonCase{"first_of_two", R"({"a":1} {"b":2})", R"({"a":1})", 0, 7},
        JsonCase{"no_brace", "plain text line", std::nullopt},
        JsonCase{"empty_line", "", std::nullopt},
        JsonCase{"close_before_open", "}{", std::nullopt},
        JsonCase{"unclosed", "{a:1", std::nullopt},
        JsonCase{"unclosed_nested", R"(x {"a":{"b":1} y)", std::nullopt},
        JsonCase{"brace_in_string_value", R"({"k":"a}b"} tail)", R"({"k":"a}b"})", 0, 11},
        JsonCase{"open_brace_in_string_value", R"({"k":"{{"})", R"({"k":"{{"})", 0, 10},
        JsonCase{"escaped_quote_in_string", R"(m {"k":"say \"}\" ok"} z)",
                 R"({"k":"say \"}\" ok"})", 2, 22},
        JsonCase{"escaped_backslash_ends_string", R"({"k":"a\\"} z)", R"({"k":"a\\"})", 0, 11},
        // The first "{" stands between quotes; the object starts at the first
        // unquoted one.
        JsonCase{"quoted_brace_before_object", R"(msg="{not}" {"k":1})", R"({"k":1})", 12, 19},
        // Every "{" is quoted: the first "{" is taken and scanned afresh.
        JsonCase{"all_braces_quoted", R"(x "{a}" y)", "{a}", 3, 6},
        JsonCase{"string_never_closes", R"("abc {x} y)", "{x}", 5, 8},
        // A backslash outside strings is plain; the quote after it opens a
        // string that swallows the "}".
        JsonCase{"backslash_outside_string", R"({\"})", std::nullopt},
        JsonCase{"deep_with_quoted_closers", R"({"a":{"b":"}}}"},"c":1} tail})",
                 R"({"a":{"b":"}}}"},"c":1})", 0, 23},
        JsonCase{"multibyte_offsets_in_bytes", "\xD0\xBA\xD0\xBB={\"a\":\"\xC3\xA9\"}",
                 "{\"a\":\"\xC3\xA9\"}", 5, 15}),
    [](const ::testing::TestParamInfo<JsonCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quellarix::core::utils::json
