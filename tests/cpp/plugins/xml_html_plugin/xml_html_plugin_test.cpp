/*
 * Tests a plugin that recognises markup and shortens it by dropping the white space between
 * neighbouring pieces of markup. Detection cuts a window of at most 1000 bytes from the start of
 * the text, looks for tags in it and reads the first event; the answer is a fixed score of 0.8 or
 * none. Compression yields a single plain text token. Nothing has to be undone later, so
 * decompressing and normalizing return their input as it is.
 */
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/xml_html_plugin/methods.hpp"
#include "plugins/xml_html_plugin/types.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::xml_html_plugin {
namespace {

using test_support::PluginHarness;
using test_support::TextCase;

// ---- Detection ----------------------------------------------------------------

struct DetectCase {
  const char* name;
  std::string text;
  bool matched;
};

// GoogleTest finds this through the namespace of its argument, so it has to stay beside
// DetectCase. Failures then show the name of the case instead of the bytes of the struct.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class XmlHtmlDetectTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(XmlHtmlDetectTest, NeedsTagsAndAReadableFirstEvent) {
  PluginHarness harness;
  const std::optional<float> expected =
      GetParam().matched ? std::optional<float>(0.8f) : std::optional<float>(std::nullopt);
  EXPECT_EQ(harness.detect(XmlHtmlPlugin{}, GetParam().text), expected);
}

// Two things are needed: an end tag within the window, and a first event that is complete.
// "<a/><b/>" fails the first and an unclosed comment the second, even with end tags after it. In
// the window cases "<a><b>" takes 6 bytes: after 1000 more the "</" starts past the limit, while
// after 990 the "</b>" ends exactly at byte 1000.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlHtmlDetectTest,
    ::testing::Values(
        DetectCase{"single_element", "<a>text</a>", true},
        DetectCase{"text_before_first_tag", "status: <b>ok</b>", true},
        DetectCase{"declaration_first", "<?xml version=\"1.0\"?>\n<r><a/></r>", true},
        DetectCase{"declaration_unclosed", "<?xml version=\"1.0\"\n<r></r>", false},
        DetectCase{"processing_instruction_first", "<?xml-stylesheet href=\"s.css\"?><r></r>", true},
        DetectCase{"comment_first", "<!-- built -->\n<r><a>1</a></r>", true},
        DetectCase{"comment_unclosed", "<!-- built <r><a>1</a></r>", false},
        DetectCase{"cdata_first", "<![CDATA[x < y]]><r></r>", true},
        DetectCase{"doctype_first", "<!DOCTYPE html>\n<html><body></body></html>", true},
        DetectCase{"doctype_lower_case", "<!doctype html><html></html>", true},
        DetectCase{"doctype_with_internal_subset", "<!DOCTYPE r [<!ELEMENT r (#PCDATA)>]><r>x</r>", true},
        DetectCase{"doctype_unclosed", "<!DOCTYPE r [<!ELEMENT r (#PCDATA)>\n<r>x</r", false},
        DetectCase{"other_declaration_first", "<!ELEMENT r (#PCDATA)><r></r>", false},
        DetectCase{"begins_with_end_tag", "</a><b>x</b>", false},
        DetectCase{"blank_after_open_bracket", "< a>x</a>", false},
        DetectCase{"digit_after_open_bracket", "<1a>x</1a>", false},
        DetectCase{"quoted_bracket_in_attribute", "<a title=\"x>y\">t</a>", true},
        DetectCase{"first_tag_unclosed_quote", "<a title=\"x>t</a>", false},
        // Only the first event is read: HTML void tags later do not matter.
        DetectCase{"html_with_void_tags", "<div><br><img src=x>&nbsp;</div>", true},
        DetectCase{"no_end_tag_sequence", "<a/><b/>", false},
        DetectCase{"one_bracket_each", "x</", false},
        DetectCase{"comparison_text", "if a < b and c > d then", false},
        DetectCase{"end_tag_after_window", "<a><b>" + std::string(1000, 'x') + "</b></a>", false},
        DetectCase{"end_tag_inside_window", "<a><b>" + std::string(990, 'x') + "</b></a>", true},
        DetectCase{"empty", "", false}),
    test_support::CaseName{});

TEST(XmlHtmlWindowTest, EndsOnACharacterBoundary) {
  // The two-byte character would fill bytes 1000 and 1001, across the limit. It is left out whole,
  // which makes the window 999 bytes; cutting it in half would leave invalid UTF-8.
  const std::string text = std::string(999, 'a') + "\xC3\xA9" + "tail";
  EXPECT_EQ(methods::detection_window(text).size(), 999u);
  // One byte earlier the same character ends exactly at the limit and is kept.
  const std::string exact = std::string(998, 'a') + "\xC3\xA9" + "tail";
  EXPECT_EQ(methods::detection_window(exact).size(), 1000u);
  EXPECT_EQ(methods::detection_window("short"), "short");
}

// ---- Compression ----------------------------------------------------------------

class XmlHtmlCompressTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(XmlHtmlCompressTest, JoinsTagsSeparatedOnlyByWhiteSpace) {
  PluginHarness harness;
  const core::plugin::CompressResult result = harness.run(XmlHtmlPlugin{}, GetParam().input);
  test_support::expect_plain_text_result(result, "xml_html");
  // Stops the test here when the count is wrong, since the next line reads the first token.
  ASSERT_EQ(result.tokens.size(), 1u);
  EXPECT_EQ(result.tokens[0].str(), GetParam().output);
}

// White space goes only when there is markup on both sides, so the line feed after the last tag
// stays, as do blanks next to a word. Unicode white space counts as well, and a pre element gets
// no special treatment. A "<" that starts no tag is text and does not keep later tags from
// joining. In "unclosed_tag_joins_nothing" the quote never ends, so "<b" is no complete tag and
// even the white space before it is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlHtmlCompressTest,
    ::testing::Values(
        TextCase{"indented_tags", "<a>\n  <b>x</b>\n</a>\n", "<a><b>x</b></a>\n"},
        TextCase{"crlf_and_tabs", "<r>\r\n\t<c/>\r\n</r>", "<r><c/></r>"},
        TextCase{"unicode_white_space", "<a>\u00a0\u3000\u2028<b/></a>", "<a><b/></a>"},
        TextCase{"text_beside_tags_kept", "<p>  hello  </p>\n", "<p>  hello  </p>\n"},
        TextCase{"tag_then_word_kept", "<b>   word</b>", "<b>   word</b>"},
        TextCase{"inside_pre_too", "<pre>\n  <i>x</i>\n</pre>", "<pre><i>x</i></pre>"},
        // Only what is markup joins: a comment's text, plain text ending in
        // ">" and a line opening with "<" that starts no tag stay apart.
        TextCase{"comment_text_kept", "<!-- a >\n  < b -->", "<!-- a >\n  < b -->"},
        TextCase{"plain_text_lines_kept", "docker composes>\n<</> ts", "docker composes>\n<</> ts"},
        TextCase{"text_ending_in_gt_before_a_tag", "a -> b >\n<c>x</c>", "a -> b >\n<c>x</c>"},
        TextCase{"lt_in_text_is_no_tag", "<p>a < b</p>\n  <p>c</p>", "<p>a < b</p><p>c</p>"},
        TextCase{"declaration_comment_and_tags", "<?xml version=\"1.0\"?>\n<!-- made -->\n<a/>\n",
                 "<?xml version=\"1.0\"?><!-- made --><a/>\n"},
        TextCase{"doctype_and_cdata", "<!DOCTYPE html>\n<html>\n  <![CDATA[ x > y ]]>\n</html>",
                 "<!DOCTYPE html><html><![CDATA[ x > y ]]></html>"},
        TextCase{"gt_inside_a_quoted_value", "<a title=\"x > y\">\n  <b/>\n</a>", "<a title=\"x > y\"><b/></a>"},
        TextCase{"unclosed_tag_joins_nothing", "<a>\n  <b title=\"x\n<c>", "<a>\n  <b title=\"x\n<c>"},
        TextCase{"no_match", "no markup here", "no markup here"},
        TextCase{"leading_and_trailing_space_kept", "  <a></a>  \n", "  <a></a>  \n"}),
    test_support::CaseName{});

// The sample holds a reference and white space between two tags. Both have to come back unchanged:
// the reference is not resolved here, and the white space that compression would drop is left
// alone.
TEST(XmlHtmlPluginTest, RegisteredShapeAndIdentityRestore) {
  const XmlHtmlPlugin plugin;
  EXPECT_EQ(plugin.name(), "xml_html");
  EXPECT_EQ(plugin.priority(), 140);
  EXPECT_EQ(plugin.next_plugins(), std::vector<std::string_view>{"smart_path"});
  const std::string_view compact = "<a><b>$P1</b></a>\r\n  <c>";
  EXPECT_EQ(plugin.decompress(compact, core::dictionary_engine::Dictionary{}), compact);
  EXPECT_EQ(plugin.normalize(compact), compact);
}

}  // namespace
}  // namespace quellarix::plugins::xml_html_plugin
