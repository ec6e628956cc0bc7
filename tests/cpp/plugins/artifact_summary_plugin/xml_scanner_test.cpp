/*
 * Exercises a callback-driven XML scanner and the attribute lookup that goes with it. Documents
 * are scanned into compact event strings and compared with an expected list, or with nullopt where
 * the scan must refuse. Random markup-like input then checks that reported names, depths and text
 * pieces stay within bounds. Attribute lookup is tested apart, on the raw attribute text that a
 * start tag event carries, because decoding happens there and not during the scan.
 */
#include <optional>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/artifact_summary_plugin/xml_scanner.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::artifact_summary_plugin::xml {
namespace {

// The events of a document, one compact line each: "S:name|attrs",
// "E:name|attrs" (empty element), "/name", "T:text@depth"; nullopt when the
// document cannot be read.
std::optional<std::vector<std::string>> events_of(std::string_view doc) {
  std::vector<std::string> out;
  // Names and attributes are recorded as the scanner reports them, so the blank before the first
  // attribute shows up in the expected strings, as in "S:a| x="1"".
  const bool ok = scan(doc, [&out](const Event& e) {
    switch (e.kind) {
      case EventKind::Start:
        out.push_back("S:" + std::string(e.name) + "|" + std::string(e.attributes));
        break;
      case EventKind::Empty:
        out.push_back("E:" + std::string(e.name) + "|" + std::string(e.attributes));
        break;
      case EventKind::End:
        out.push_back("/" + std::string(e.name));
        break;
      case EventKind::Text:
        out.push_back("T:" + std::string(e.text) + "@" + std::to_string(e.depth));
        break;
    }
  });
  // Events may already have been reported when the scan fails. Dropping them keeps a refusal
  // distinct from a shorter list.
  if (!ok) return std::nullopt;
  return out;
}

using Events = std::vector<std::string>;

struct ScanCase {
  const char* name;
  std::string_view doc;
  // Nullopt stands for a refused document; an empty list would mean a successful scan without
  // events.
  std::optional<Events> events;
};

// GoogleTest finds this overload when it prints a parameter; without it, the struct would be shown
// as raw bytes.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class XmlScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(XmlScanTest, ReportsEventsOrRefuses) { EXPECT_EQ(events_of(GetParam().doc), GetParam().events); }

// Text outside the elements is reported at depth 0, and elements still open at the end are
// accepted, so a fragment cut from a log can be read. References split the text and vanish, even
// the undeclared &unknown;, but an ampersand that starts no complete reference refuses the
// document. CDATA content is skipped like a comment and gives no text event.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlScanTest,
    ::testing::Values(
        ScanCase{"log_text_around_a_fragment", "$ make test\n<a x=\"1\"><b/></a>\ndone",
                 Events{"T:$ make test@0", "S:a| x=\"1\"", "E:b|", "/a", "T:done@0"}},
        ScanCase{"text_cut_at_references_which_are_dropped", "<a> x &amp; y&#10;z &unknown; </a>",
                 Events{"S:a|", "T:x@1", "T:y@1", "T:z@1", "/a"}},
        ScanCase{"white_space_only_pieces_are_not_reported", "<a>\n  <b>  </b>\n</a>",
                 Events{"S:a|", "S:b|", "/b", "/a"}},
        ScanCase{"markup_that_is_skipped",
                 "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"x>\">]><!-- <c> --><r><![CDATA[<d>]]></r>",
                 Events{"S:r|", "/r"}},
        ScanCase{"gt_inside_a_quoted_attribute", "<a m='x > y' n=\"<\"/>", Events{"E:a| m='x > y' n=\"<\""}},
        ScanCase{"end_tag_with_trailing_blank", "<a></a >", Events{"S:a|", "/a"}},
        ScanCase{"prefixed_names_as_written", "<ns:a></ns:a>", Events{"S:ns:a|", "/ns:a"}},
        ScanCase{"elements_left_open_at_the_end", "<a><b>text", Events{"S:a|", "S:b|", "T:text@2"}},
        ScanCase{"lone_ampersand", "<a>fish & chips</a>", std::nullopt},
        ScanCase{"ampersand_without_semicolon", "<a>x &amp y</a>", std::nullopt},
        ScanCase{"empty_reference", "<a>x &; y</a>", std::nullopt},
        ScanCase{"mismatched_end_tag", "<a><b></a></b>", std::nullopt},
        ScanCase{"end_tag_case_matters", "<a></A>", std::nullopt},
        ScanCase{"unmatched_end_tag_after_everything", "<a></a></a>", std::nullopt},
        ScanCase{"unterminated_comment", "<a><!-- open", std::nullopt},
        ScanCase{"unterminated_start_tag", "<a x=\"1\"", std::nullopt},
        ScanCase{"unterminated_quote_in_tag", "<a x=\"1>", std::nullopt},
        ScanCase{"unterminated_cdata", "<a><![CDATA[x", std::nullopt},
        ScanCase{"unterminated_processing_instruction", "<?xml", std::nullopt},
        ScanCase{"empty_element_name", "<>x</>", std::nullopt},
        ScanCase{"unknown_bang_markup", "<!ELEMENT a>", std::nullopt}),
    test_support::CaseName{});

TEST(XmlScanTest, RefusesNestingBeyondTheDepthLimit) {
  std::string within;
  // Start tags alone reach the limit, since elements left open at the end are accepted.
  for (size_t i = 0; i < kMaxDepth; ++i) within += "<d>";
  EXPECT_TRUE(events_of(within).has_value());
  EXPECT_FALSE(events_of(within + "<d>").has_value());
  // Empty elements do not nest.
  EXPECT_TRUE(events_of(within + "<d/>").has_value());
}

// Generated fragments of markup-like bytes: the scanner must finish on each,
// and every text piece it reports must be a trimmed, non-empty part of the
// input. Meant for the sanitizer builds as much as for the checks here.
TEST(XmlScanTest, FinishesOnGeneratedFragments) {
  static constexpr std::string_view kAlphabet = "<>/!?-[]&;#x\"' =abtT\n";
  // The fixed seed repeats the same documents on each run with the same standard library, so a
  // failure can be reproduced.
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<size_t> length(0, 160);
  std::uniform_int_distribution<size_t> pick(0, kAlphabet.size() - 1);
  for (int round = 0; round < 3000; ++round) {
    std::string doc(length(rng), ' ');
    for (char& c : doc) c = kAlphabet[pick(rng)];
    // The scan result is ignored on purpose: a random fragment may well be refused, and the checks
    // apply to events reported before that.
    scan(doc, [&doc](const Event& e) {
      EXPECT_LE(e.depth, kMaxDepth);
      // Attribute text from a random tag is also run through the lookup, whose answer does not
      // matter here.
      if (e.kind != EventKind::Text) {
        EXPECT_FALSE(e.name.empty());
        (void)attribute(StartTag{e.name, e.attributes}, "a");
        return;
      }
      // ASSERT returns from the callback on failure, which keeps front() and back() below from
      // being called on an empty view.
      ASSERT_FALSE(e.text.empty());
      // The piece must lie inside the document buffer, so text is a view of the input and not a
      // copy.
      EXPECT_GE(e.text.data(), doc.data());
      EXPECT_LE(e.text.data() + e.text.size(), doc.data() + doc.size());
      EXPECT_NE(e.text.front(), ' ');
      EXPECT_NE(e.text.back(), '\n');
    });
  }
}

struct AttrCase {
  const char* name;
  std::string_view attributes;
  std::string_view wanted;
  std::optional<std::string> value;
};

void PrintTo(const AttrCase& c, std::ostream* os) { *os << c.name; }

class XmlAttributeTest : public ::testing::TestWithParam<AttrCase> {};

TEST_P(XmlAttributeTest, DecodesTheFirstReadableMatch) {
  EXPECT_EQ(attribute(StartTag{"t", GetParam().attributes}, GetParam().wanted), GetParam().value);
}

// Decoding yields UTF-8: &#x41; becomes A and &#xe9; the two bytes C3 A9. Zero, surrogates and
// numbers beyond the Unicode range make a value unreadable. Such a value is passed over in favour
// of a later attribute of the same name, so nullopt covers both an absent name and one without a
// readable value, while "" is a value found empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlAttributeTest,
    ::testing::Values(
        AttrCase{"double_quoted", " name=\"a\" time=\"1\"", "time", "1"},
        AttrCase{"single_quoted_with_blanks_around_eq", " name = 'x y'", "name", "x y"},
        AttrCase{"predefined_entities", " m=\"&lt;&gt;&amp;&apos;&quot;\"", "m", "<>&'\""},
        AttrCase{"character_references", " m=\"a&#10;b&#x41;&#xe9;\"", "m", "a\nbA\xC3\xA9"},
        AttrCase{"absent", " name=\"a\"", "time", std::nullopt},
        AttrCase{"exact_name_only", " Name=\"a\" names=\"b\"", "name", std::nullopt},
        AttrCase{"first_of_duplicates", " n=\"1\" n=\"2\"", "n", "1"},
        AttrCase{"undecodable_value_is_passed_over", " n=\"&bogus;\" n=\"2\"", "n", "2"},
        AttrCase{"unterminated_reference", " n=\"a &amp b\"", "n", std::nullopt},
        AttrCase{"surrogate_reference", " n=\"&#xD800;\"", "n", std::nullopt},
        AttrCase{"out_of_range_reference", " n=\"&#99999999999;\"", "n", std::nullopt},
        AttrCase{"nul_reference", " n=\"&#0;\"", "n", std::nullopt},
        AttrCase{"valueless_attribute_skipped", " checked n=\"1\"", "n", "1"},
        AttrCase{"unquoted_value_skipped", " n=1 n=\"2\"", "n", "2"},
        AttrCase{"unterminated_quote", " n=\"1", "n", std::nullopt},
        AttrCase{"empty_value", " n=\"\"", "n", ""}),
    test_support::CaseName{});

}  // namespace
}  // namespace quellarix::plugins::artifact_summary_plugin::xml
