/*
 * Tests a Markdown plugin that scores a text by its headings, links, images and lists, strips HTML
 * comments that open and close on one line, and shortens link query strings when normalizing.
 * Detection, compression and normalization each have a value-parameterized suite fed by a case
 * table, so a new case is one more row. Plain tests cover the switch, the plugin's identity and
 * very large inputs.
 */
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "plugins/markdown_plugin/plugin.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::markdown_plugin {
namespace {

using test_support::PluginHarness;
using test_support::TextCase;

struct DetectCase {
  const char* name;
  std::string_view text;
  std::optional<float> confidence;
};

// GoogleTest finds this through the namespace of DetectCase and prints the case name in a failure
// message instead of the raw bytes of the struct.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class MarkdownDetectTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(MarkdownDetectTest, ScoresHeadingsLinksImagesAndLists) {
  PluginHarness harness;
  EXPECT_EQ(harness.detect(MarkdownPlugin{}, GetParam().text), GetParam().confidence);
}

// A level-one heading is worth 0.4, a link 0.3, an image 0.3 and a list 0.2. An image also matches
// as a link, so it scores 0.6 alone, and with heading and list the sum of 1.2 is capped at 1. The
// sums are spelled out as additions because the test compares floats exactly, and adding in
// another order could round differently.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkdownDetectTest,
    ::testing::Values(
        DetectCase{"heading_only", "# Title\nplain text", 0.4f},
        DetectCase{"level_two_heading_only", "## Subtitle", std::nullopt},
        DetectCase{"heading_after_first_line", "text\n# Title", 0.4f},
        DetectCase{"heading_needs_blank", "#Title", std::nullopt},
        DetectCase{"link_and_list", "see [docs](https://x.org/a)\n- one", 0.0f + 0.3f + 0.2f},
        DetectCase{"image_only", "![logo](http://x.org/l.png)", 0.0f + 0.3f + 0.3f},
        DetectCase{"image_heading_list_capped", "# T\n![l](http://x.org/l.png)\n* a", 1.0f},
        DetectCase{"list_items_only", "a\n- b\n- c", std::nullopt},
        DetectCase{"numbered_list_only", "a\n1. b", std::nullopt},
        // 0.3 alone is not above the threshold.
        DetectCase{"link_only", "[a](https://x.org)", std::nullopt},
        DetectCase{"relative_link_does_not_count", "# T\n[a](docs/a.md)", 0.4f},
        DetectCase{"link_with_blank_in_target", "# T\n[a](https://x.org/a b)", 0.4f},
        DetectCase{"empty", "", std::nullopt}),
    test_support::CaseName{});

class MarkdownCompressTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(MarkdownCompressTest, RemovesSingleLineComments) {
  PluginHarness harness;
  EXPECT_EQ(harness.compress_text(MarkdownPlugin{}, GetParam().input), GetParam().output);
}

// A comment alone on its line leaves an empty line behind, since the line end is not part of it.
// Matching stops at the nearest close, so " keep " between two comments survives. Bytes that are
// not valid UTF-8 must pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkdownCompressTest,
    ::testing::Values(
        TextCase{"comment_line", "# Title\n<!-- draft -->\n- item one\n- item two",
                     "# Title\n\n- item one\n- item two"},
        TextCase{"inline_comment", "a <!-- note --> b", "a  b"},
        TextCase{"shortest_match", "<!-- a --> keep <!-- b -->", " keep "},
        TextCase{"multi_line_comment_stays", "a <!-- note\nstill --> b", "a <!-- note\nstill --> b"},
        TextCase{"unclosed_comment_stays", "a <!-- open", "a <!-- open"},
        TextCase{"crlf_kept", "x<!--c-->\r\ny\r\n", "x\r\ny\r\n"},
        TextCase{"invalid_utf8_outside_comment", "\xFF<!-- c -->\xFE\n", "\xFF\xFE\n"},
        TextCase{"no_final_line_feed_kept", "# T\ntext", "# T\ntext"},
        // A document of comments only would vanish: it comes back whole.
        TextCase{"comment_only_document", "<!-- generated -->", "<!-- generated -->"},
        TextCase{"empty", "", ""}),
    test_support::CaseName{});

TEST(MarkdownPlugin, CommentsStayWhenStrippingIsOff) {
  PluginHarness harness;
  // Same kind of input as inline_comment above, so the switch alone accounts for the different
  // result.
  EXPECT_EQ(harness.compress_text(MarkdownPlugin{MarkdownSwitches{false}}, "a <!-- x --> b"), "a <!-- x --> b");
  EXPECT_TRUE(MarkdownPlugin{}.switches().strip_comments);
}

TEST(MarkdownPlugin, IdentityAndPlainResult) {
  const MarkdownPlugin plugin;
  EXPECT_EQ(plugin.name(), "markdown");
  EXPECT_EQ(plugin.priority(), 110);
  EXPECT_TRUE(plugin.next_plugins().empty());
  // The dictionary is empty, so $P1 has nothing to stand for and is left as text.
  EXPECT_EQ(plugin.decompress("# T\n\n$P1", {}), "# T\n\n$P1");
  PluginHarness harness;
  test_support::expect_plain_text_result(harness.run(plugin, "# T\n<!-- x -->"), "markdown");
}

class MarkdownNormalizeTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(MarkdownNormalizeTest, ShortensLinkQueryStrings) {
  EXPECT_EQ(MarkdownPlugin{}.normalize(GetParam().input), GetParam().output);
}

// Everything from the question mark to the closing bracket of the same link becomes "?...", and
// with two links each query ends at its own bracket. The $1 cases make sure that a dollar sign in
// the link text is copied literally and not read as a group reference in the replacement.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkdownNormalizeTest,
    ::testing::Values(TextCase{"query_shortened", "[docs](page?x=1&y=2)", "[docs](page?...)"},
                      TextCase{"no_query", "[docs](page)", "[docs](page)"},
                      TextCase{"two_links", "[a](u?1) and [b](https://v/w?q=$1)",
                                    "[a](u?...) and [b](https://v/w?...)"},
                      TextCase{"dollar_in_text_kept", "[$1](p?x)", "[$1](p?...)"}),
    test_support::CaseName{});

TEST(MarkdownHostile, HugeLinesAndManyOpenBrackets) {
  PluginHarness harness;
  const MarkdownPlugin plugin;
  // Many comment openers without a close and many brackets without a link.
  std::string openers;
  // This builds one line of 900,000 bytes. A search that ran on to the end of the line from each
  // opener would need time growing with the square of the count.
  for (int i = 0; i < 100000; ++i) openers += "<!-- [x](";
  EXPECT_EQ(harness.compress_text(plugin, openers), openers);
  // The brackets never close around a web address, so not one of them counts as a link.
  EXPECT_EQ(harness.detect(plugin, openers), std::nullopt);

  // The opposite load: 100,000 comments that do match, each on its own line. Every 12-byte line
  // must shrink to "a" and its line feed.
  const std::string comments = [] {
    std::string s;
    for (int i = 0; i < 100000; ++i) s += "a<!-- c -->\n";
    return s;
  }();
  EXPECT_EQ(harness.compress_text(plugin, comments), [] {
    std::string s;
    for (int i = 0; i < 100000; ++i) s += "a\n";
    return s;
  }());
}

}  // namespace
}  // namespace quellarix::plugins::markdown_plugin
