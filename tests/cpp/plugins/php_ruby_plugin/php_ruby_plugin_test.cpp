/*
 * Tests the PHP and Ruby plugin from detection to normalisation, mostly with tables of short
 * texts. Two shared plugin objects, one that strips HTML and one that keeps it, serve the whole
 * suite, and the constructor flag is what sets them apart. Tag removal is first tested alone
 * through the static strip_html. The compress tests then show when a text counts as a page at all,
 * and the normalize tests add the masking of request ids.
 */
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "plugins/php_ruby_plugin/types.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::php_ruby_plugin {
namespace {

using test_support::CaseName;
using test_support::PluginHarness;
using test_support::TextCase;

const PhpRubyPlugin kStripping{true};
const PhpRubyPlugin kKeeping{false};

// ---- Detection ----------------------------------------------------------------

struct DetectCase {
  const char* name;
  // A view is enough here because the rows are built from string literals, which last as long as
  // the program.
  std::string_view text;
  std::optional<float> confidence;
};

void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class PhpRubyDetectTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(PhpRubyDetectTest, LooksForFailureMarksThenErrorPages) {
  PluginHarness harness;
  EXPECT_EQ(harness.detect(kStripping, GetParam().text), GetParam().confidence);
}

// Failure marks are looked for before page marks, and the first match decides. The row
// page_with_fatal_error holds both and gets 0.9, although a page alone scores 0.95, so the result
// is not the highest score that fits. Matching is case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhpRubyDetectTest,
    ::testing::Values(
        DetectCase{"php_fatal", "PHP Fatal error:  Uncaught Exception: boom in /var/www/a.php:3", 0.9f},
        DetectCase{"php_stack_trace", "PHP Stack trace:\nPHP   1. {main}() /var/www/a.php:0", 0.9f},
        DetectCase{"uncaught_error", "Uncaught Error: Call to undefined function foo()", 0.9f},
        DetectCase{"rails_template", "ActionView::Template::Error (undefined method `name')", 0.9f},
        DetectCase{"ruby_backtrace_line", "\tfrom app/models/user.rb:12:in `save'", 0.9f},
        DetectCase{"rake_abort", "rake aborted!\nDon't know how to build task 'db:foo'", 0.9f},
        DetectCase{"whoops_page", "<html><head><title>Whoops! There was an error.</title>", 0.95f},
        DetectCase{"laravel_page", "<h1 class=\"exception_title\">ErrorException</h1>", 0.95f},
        DetectCase{"symfony_page", "<div class=\"sf-stacktrace\">", 0.95f},
        DetectCase{"page_with_fatal_error", "<title>Whoops!</title>\nFatal error: x", 0.9f},
        DetectCase{"lower_case_needle", "php fatal error: x", std::nullopt},
        DetectCase{"upper_case_title", "<TITLE>WHOOPS!</TITLE>", std::nullopt},
        DetectCase{"plain", "all good", std::nullopt},
        DetectCase{"empty", "", std::nullopt}),
    CaseName{});

// ---- Markup removal ---------------------------------------------------------------

class PhpRubyStripTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(PhpRubyStripTest, RemovesTagsOnly) {
  EXPECT_EQ(PhpRubyPlugin::strip_html(GetParam().input), GetParam().output);
}

// A "<" followed by a blank, "=" or a digit opens no tag, which keeps comparisons and PHP arrows
// whole, and a tag that never closes stays as text. Line ends inside a removed tag are kept, so
// the text has as many lines as before. Entities are not decoded: &lt;c&gt; must not turn into
// something that looks like a tag.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhpRubyStripTest,
    ::testing::Values(
        TextCase{"tags_and_text", "<div class=\"x\"><b>Fatal</b> error</div>", "Fatal error"},
        TextCase{"entities_and_blanks_stay", "<p> a &amp; b &lt;c&gt; </p>", " a &amp; b &lt;c&gt; "},
        TextCase{"declaration_and_comment", "<!DOCTYPE html><!-- note -->x<?xml v?>", "x"},
        TextCase{"tag_over_lines_keeps_line_ends", "a<div\n  class=\"c\"\r\n>b\n", "a\n\r\nb\n"},
        TextCase{"lone_less_than_stays", "if $a < $b then $c->d()\n", "if $a < $b then $c->d()\n"},
        TextCase{"comparison_operator_stays", "x <= 5 and y >= 3", "x <= 5 and y >= 3"},
        TextCase{"php_arrow_after_bare_less_than", "count<3\n#0 /app/a.php(3): Foo->bar()\n",
                 "count<3\n#0 /app/a.php(3): Foo->bar()\n"},
        TextCase{"unclosed_tag_stays", "text <div class=", "text <div class="},
        TextCase{"no_markup", "plain text\n", "plain text\n"},
        TextCase{"empty", "", ""}),
    CaseName{});

// ---- Compression ----------------------------------------------------------------

constexpr std::string_view kWhoopsPage =
    "<!DOCTYPE html>\n"
    "<html>\n"
    "<head><title>Whoops! There was an error.</title></head>\n"
    "<body>\n"
    "<div class=\"exception_message\">Call to a member function getName() on null</div>\n"
    "<div class=\"frame\"><span class=\"frame-file\">/var/www/app/Http/Controllers/UserController.php</span>"
    "<span class=\"frame-line\">42</span></div>\n"
    "</body>\n"
    "</html>\n";

TEST(PhpRubyCompress, StripsAnErrorPage) {
  PluginHarness harness;
  const auto result = harness.run(kStripping, kWhoopsPage);
  test_support::expect_plain_text_result(result, "php_ruby");
  // Eight lines go in and eight come out, those of pure markup as empty lines. Nothing is put in
  // place of a tag, so the path and the line number from neighbouring spans join up as
  // UserController.php42.
  EXPECT_EQ(result.tokens[0].str(),
            "\n"
            "\n"
            "Whoops! There was an error.\n"
            "\n"
            "Call to a member function getName() on null\n"
            "/var/www/app/Http/Controllers/UserController.php42\n"
            "\n"
            "\n");
}

TEST(PhpRubyCompress, StripsOnlyPagesWithAnHtmlOrDivTag) {
  PluginHarness harness;
  const std::string_view div_only = "<div>Fatal error: boom</div>\n";
  EXPECT_EQ(harness.compress_text(kStripping, div_only), "Fatal error: boom\n");
  // Span tags alone, or markup in upper case, do not make a page.
  for (std::string_view kept : {"<span>Fatal error:</span> boom\n", "<HTML><DIV>Fatal error: boom</DIV></HTML>\n",
                                "PHP Fatal error:  Uncaught Error in /var/www/a.php:3\r\nStack trace:\r\n#0 {main}"}) {
    // strip_html would take the span tags out of the first text; compress leaves them because it
    // looks for a lowercase html or div tag before it strips anything.
    EXPECT_EQ(harness.compress_text(kStripping, kept), kept);
  }
}

TEST(PhpRubyCompress, WithStrippingOffGivesTheTextBack) {
  PluginHarness harness;
  EXPECT_EQ(harness.compress_text(kKeeping, kWhoopsPage), kWhoopsPage);
  EXPECT_FALSE(kKeeping.strip_html_enabled());
  EXPECT_TRUE(kStripping.strip_html_enabled());
}

TEST(PhpRubyCompress, APageOfMarkupAloneIsNotMadeEmpty) {
  PluginHarness harness;
  // Stripping would leave an empty string here, so compress gives the input back instead.
  EXPECT_EQ(harness.compress_text(kStripping, "<html><div></div></html>"), "<html><div></div></html>");
}

TEST(PhpRubyPlugin, RestoresNothingAndChainsNowhere) {
  const core::dictionary_engine::Dictionary empty;
  // Neither the tags nor the reference $P1 is touched: stripped markup cannot be rebuilt, and the
  // plugin expands no references itself.
  EXPECT_EQ(kStripping.decompress("Fatal error: $P1 <b>x</b>", empty), "Fatal error: $P1 <b>x</b>");
  EXPECT_TRUE(kStripping.next_plugins().empty());
  EXPECT_EQ(kStripping.name(), "php_ruby");
  EXPECT_EQ(kStripping.priority(), 85);
}

// ---- Normalisation ----------------------------------------------------------------

class PhpRubyNormalizeTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(PhpRubyNormalizeTest, StripsMarkupAndMasksRequestIds) {
  EXPECT_EQ(kStripping.normalize(GetParam().input), GetParam().output);
}

// An id is a run of exactly 32 lowercase hex digits with no letter, digit or underscore touching
// it: 31 or 33 digits do not count, while the slash in two_ids separates two valid ones. Unlike
// compress, normalize strips span tags without asking for an html or div tag first.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhpRubyNormalizeTest,
    ::testing::Values(
        TextCase{"span_tags_stripped", "<span>Fatal</span> error", "Fatal error"},
        TextCase{"request_id", "request 0123456789abcdef0123456789abcdef failed",
                 "request [ID] failed"},
        TextCase{"two_ids", "0123456789abcdef0123456789abcdef/fedcba9876543210fedcba9876543210",
                 "[ID]/[ID]"},
        TextCase{"thirty_one_digits", "id 0123456789abcdef0123456789abcde", "id 0123456789abcdef0123456789abcde"},
        TextCase{"thirty_three_digits", "id 0123456789abcdef0123456789abcdef0",
                 "id 0123456789abcdef0123456789abcdef0"},
        TextCase{"upper_case_digits", "id 0123456789ABCDEF0123456789ABCDEF",
                 "id 0123456789ABCDEF0123456789ABCDEF"},
        TextCase{"glued_to_letters", "x0123456789abcdef0123456789abcdef",
                 "x0123456789abcdef0123456789abcdef"},
        TextCase{"glued_to_underscore", "id_0123456789abcdef0123456789abcdef",
                 "id_0123456789abcdef0123456789abcdef"},
        TextCase{"glued_to_non_ascii_letter", "\xC3\xA9" "0123456789abcdef0123456789abcdef",
                 "\xC3\xA9" "0123456789abcdef0123456789abcdef"},
        TextCase{"id_inside_tag_goes_with_it", "<a href=\"/r/0123456789abcdef0123456789abcdef\">r</a>", "r"}),
    CaseName{});

TEST(PhpRubyNormalize, WithStrippingOffKeepsMarkup) {
  // Masking does not depend on the stripping flag, and the angle brackets around the id count as
  // boundaries.
  EXPECT_EQ(kKeeping.normalize("<b>0123456789abcdef0123456789abcdef</b>"), "<b>[ID]</b>");
}

}  // namespace
}  // namespace quellarix::plugins::php_ruby_plugin
