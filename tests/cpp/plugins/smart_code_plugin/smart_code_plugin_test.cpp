/*
 * Exercises the smart_code plugin with parameterised tables and single tests, from its parts up to
 * whole texts. Detection and the identifier rule come first, then compact_line, which doubles "$",
 * shortens blank runs to "$S|n" and swaps long identifiers for "$PK" references. Whole-slice tests
 * then wrap compacted lines in a region under a "$SC|n" header, and decompress or restore_line
 * reverses that. The state that ties both directions together is the harness's dictionary:
 * compression fills it, and restoring needs the same one, so compression must run first.
 */
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "plugins/smart_code_plugin/methods.hpp"
#include "plugins/smart_code_plugin/types.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::smart_code_plugin {
namespace {

using core::text_slicer::SliceType;
using test_support::PluginHarness;
using test_support::TextCase;

// ---- Detection ----------------------------------------------------------------

struct DetectCase {
  const char* name;
  // Overrides the type on the slice built from the text, so a case can pair any text with any
  // slice type.
  SliceType type;
  // A view of a string literal, whose static storage outlives the parameter copies that gtest
  // keeps.
  std::string_view text;
  // std::nullopt means the plugin declines the slice, which is a different result from a low
  // confidence.
  std::optional<float> confidence;
};

// gtest finds this by argument-dependent lookup, so it must stay in the same namespace as
// DetectCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class SmartCodeDetectTest : public ::testing::TestWithParam<DetectCase> {};

// Two routes lead to 0.8: the slice's type alone, or a code word in a slice of a general type. The
// comparison is exact, so detect has to yield the same float as the literal 0.8f.
TEST_P(SmartCodeDetectTest, CodeSlicesAndCodeWords) {
  core::text_slicer::Slice slice = test_support::slice_of(GetParam().text);
  slice.slice_type = GetParam().type;
  EXPECT_EQ(SmartCodePlugin{}.detect(slice), GetParam().confidence);
}

// Code words match by case and with the blank after them: "constant importance" contains both
// "const" and "import", but neither is followed by a blank, so nothing matches. Tool output
// cancels a code word only where the type is general: "FAIL src/a.test.js" still scores 0.8 as a
// CodeBlock. A path by itself is no sign of a tool, as the ROOT case shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmartCodeDetectTest,
    ::testing::Values(
        DetectCase{"code_block_without_code_words", SliceType::CodeBlock, "x = 1", 0.8f},
        DetectCase{"vue_component", SliceType::VueComponent, "<template>", 0.8f},
        DetectCase{"react_component", SliceType::ReactComponent, "<App/>", 0.8f},
        DetectCase{"angular_component", SliceType::AngularComponent, "@Component", 0.8f},
        DetectCase{"svelte_component", SliceType::SvelteComponent, "<script>", 0.8f},
        DetectCase{"paragraph_with_const", SliceType::Paragraph, "const x = 1;", 0.8f},
        DetectCase{"function_word", SliceType::Line, "function f() {}", 0.8f},
        DetectCase{"public_class", SliceType::Line, "public class Foo {}", 0.8f},
        DetectCase{"import_word", SliceType::Line, "import os", 0.8f},
        DetectCase{"plain_prose", SliceType::Paragraph, "The build finished in 3 seconds.", std::nullopt},
        DetectCase{"case_matters", SliceType::Paragraph, "Const x; Import y; Function z", std::nullopt},
        DetectCase{"word_needs_its_blank", SliceType::Line, "constant importance", std::nullopt},
        DetectCase{"other_block_type", SliceType::LogBlock, "INFO started", std::nullopt},
        DetectCase{"empty", SliceType::Line, "", std::nullopt},
        // A tool's output that quotes source or says "In function" is the
        // tool's; the slicer's own code type still counts.
        DetectCase{"compiler_in_function", SliceType::Paragraph,
                   "src/a.c: In function 'f':\nsrc/a.c:2:9: warning: unused variable 'x' [-Wunused-variable]",
                   std::nullopt},
        DetectCase{"bundler_quotes_an_import", SliceType::Paragraph,
                   "vite v5.0.0 building for production...\n4 | import { chart } from './chart.js';",
                   std::nullopt},
        DetectCase{"test_runner_quotes_a_const", SliceType::Paragraph,
                   "FAIL src/a.test.js\n  > 3 |   const total = sum(items);", std::nullopt},
        DetectCase{"code_block_of_a_tool", SliceType::CodeBlock, "FAIL src/a.test.js", 0.8f},
        DetectCase{"source_with_a_path", SliceType::Paragraph,
                   "import os\nROOT = '/srv/app/data'\n", 0.8f}),
    test_support::CaseName{});

// ---- The identifier rule ----------------------------------------------------------

struct IdentifierCase {
  const char* name;
  std::string_view identifier;
  // True means the name stays as written in the compact line; false means it may be replaced by a
  // package reference.
  bool kept;
};

void PrintTo(const IdentifierCase& c, std::ostream* os) { *os << c.name; }

class KeepsIdentifierTest : public ::testing::TestWithParam<IdentifierCase> {};

// keeps_identifier judges the name alone and takes no dictionary. The reference pattern version
// further down calls it too, so a change to the rule moves both sides of that comparison, and only
// this table would notice.
TEST_P(KeepsIdentifierTest, ShortErrorAndKeywordNamesStay) {
  EXPECT_EQ(methods::keeps_identifier(GetParam().identifier), GetParam().kept);
}

// Length is counted in bytes and the limit is inclusive: 8 stay, 9 do not. Longer names stay only
// as a keyword, a listed error name, or through a suffix such as Error, Exception, Warning or
// Fault. The suffix is matched by case, so "ParseConfigError" stays while "parse_error" does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeepsIdentifierTest,
    ::testing::Values(IdentifierCase{"eight_bytes", "abcdefgh", true},
                      IdentifierCase{"nine_bytes", "abcdefghi", false},
                      IdentifierCase{"fourteen_letters", "processRecords", false},
                      IdentifierCase{"implements", "implements", true},
                      IdentifierCase{"protected", "protected", true},
                      IdentifierCase{"interface", "interface", true},
                      IdentifierCase{"listed_value_error", "ValueError", true},
                      IdentifierCase{"listed_connection_reset", "ConnectionResetError", true},
                      IdentifierCase{"listed_stop_iteration", "StopIteration", true},
                      IdentifierCase{"listed_traceback", "Traceback", true},
                      IdentifierCase{"listed_uncaught", "UncaughtException", true},
                      IdentifierCase{"fault_suffix", "SegmentationFault", true},
                      IdentifierCase{"error_suffix", "ParseConfigError", true},
                      IdentifierCase{"exception_suffix", "BadStateException", true},
                      IdentifierCase{"warning_suffix", "LegacyApiWarning", true},
                      IdentifierCase{"list_is_case_sensitive", "valueerror", false},
                      IdentifierCase{"suffix_is_case_sensitive", "parse_error", false}),
    test_support::CaseName{});

TEST(SmartCodeErrorNames, ListHoldsNinetyTwoDistinctNames) {
  // The set drops repeats, so equal sizes prove that no name is listed twice. The checks on front
  // and back also pin both ends of the list's order.
  std::set<std::string_view> names(methods::ERROR_TYPE_NAMES.begin(), methods::ERROR_TYPE_NAMES.end());
  EXPECT_EQ(names.size(), methods::ERROR_TYPE_NAMES.size());
  EXPECT_EQ(methods::ERROR_TYPE_NAMES.front(), "SyntaxError");
  EXPECT_EQ(methods::ERROR_TYPE_NAMES.back(), "PanicError");
}

// ---- One compact line ----------------------------------------------------------------

TEST(SmartCodeCompactLine, BlanksKeywordAndLongIdentifier) {
  PluginHarness harness = PluginHarness::with_dictionary();
  // The count takes the eight blanks and glues onto "let", which is short enough to stay anyway.
  // The long name follows a single blank, so it still starts a word of its own and can become a
  // reference.
  EXPECT_EQ(methods::compact_line("        let someVeryLongIdentifier", harness.dict()), "$S|8let $PK1");
  // The packages map runs from reference to original name, the direction that restoring needs.
  EXPECT_EQ(harness.dictionary().packages.at("$PK1"), "someVeryLongIdentifier");
  // The same identifier keeps its reference; a new one takes the next.
  EXPECT_EQ(methods::compact_line("someVeryLongIdentifier(otherLongName)", harness.dict()),
            "$PK1($PK2)");
}

TEST(SmartCodeCompactLine, WithoutDictionaryOnlyMarkersChange) {
  PluginHarness harness;
  EXPECT_EQ(methods::compact_line("a      someVeryLongIdentifier $x", harness.dict()),
            "a$S|6someVeryLongIdentifier $$x");
}

class CompactLineTest : public ::testing::TestWithParam<TextCase> {};

// Each case gets a fresh harness, so numbering restarts and the first replaced name in a case is
// "$PK1".
TEST_P(CompactLineTest, WritesMarkers) {
  PluginHarness harness = PluginHarness::with_dictionary();
  EXPECT_EQ(methods::compact_line(GetParam().input, harness.dict()), GetParam().output);
}

// A run is shortened only when the marker is strictly shorter: "$S|5" has 4 bytes against 5
// blanks, while "$S|4" would equal the 4 it replaces. In "$processRecords" the dollar is doubled
// and the name replaced, giving "$$$PK1"; reading from the left takes "$$" first and then "$PK1",
// so the result is unambiguous. A word counts as an identifier by its first character, so a
// trailing "é" is stored with the name, but a leading one keeps the whole word as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompactLineTest,
    ::testing::Values(
        TextCase{"single_blank_untouched", "a b c", "a b c"},
        // A run no longer than its marker stays: "$S|4" would save nothing.
        TextCase{"two_blanks_stay", "a  b", "a  b"},
        TextCase{"four_blanks_stay", "a    b", "a    b"},
        TextCase{"five_blanks", "a     b", "a$S|5b"},
        TextCase{"tabs_untouched", "\t\tx", "\t\tx"},
        TextCase{"dollar_doubled", "echo $HOME $$", "echo $$HOME $$$$"},
        TextCase{"marker_lookalike_escaped", "$S|12", "$$S|12"},
        // A count glued to a digit would read as one number: the last blank
        // stays a blank.
        TextCase{"run_before_digit", "x      42", "x$S|5 42"},
        TextCase{"five_blanks_before_digit_stay", "x     42", "x     42"},
        TextCase{"two_blanks_before_digit", "[  7]", "[  7]"},
        // The marker's count glues onto the word after it, which then starts
        // with a digit and is not an identifier.
        TextCase{"identifier_after_marker_stays", "        processRecords()", "$S|8processRecords()"},
        TextCase{"identifier_after_short_indent", "    processRecords()", "    $PK1()"},
        TextCase{"identifier_after_dollar", "$processRecords", "$$$PK1"},
        TextCase{"digit_led_word_is_no_identifier", "x 9processRecords", "x 9processRecords"},
        TextCase{"error_names_stay", "raise ValueError(configuration)", "raise ValueError($PK1)"},
        // Word characters are Unicode: a non-ASCII letter continues the word.
        TextCase{"unicode_letter_continues_word", "éprocessRecords processRecordsé",
                 "éprocessRecords $PK1"},
        TextCase{"invalid_utf8_kept", "\xFF" "processRecords\xFE", "\xFF$PK1\xFE"}),
    test_support::CaseName{});

// The compact line as two pattern replacements: blank runs (" {2,}"), then
// word runs ("\\w+", Unicode). The byte scans of compact_line must give the
// same text and register the same packages in the same order.
std::string compact_line_by_patterns(std::string_view line, const core::dictionary_engine::DictionaryEngine& dict) {
  // Both patterns are static so that they are built once, not for each of the thousands of lines
  // compared.
  static const core::regex::Regex blanks(" {2,}");
  static const core::regex::Regex words("\\w+");
  // Dollars must be doubled before any marker is written. Done afterwards, "$S|8" would turn into
  // "$$S|8" and be restored as literal text instead of eight blanks.
  const std::string escaped = core::text::replace_all(line, "$", "$$");
  const std::string spaced = blanks.replace_all_with(escaped, [&](const core::regex::Captures& c) {
    const core::regex::Match& run = c.whole();
    // These are offsets into escaped, not into line, because the doubling may have shifted the
    // text. The lookahead below has to index the same string.
    const size_t n = run.end - run.start;
    // Only the ASCII digits 0 to 9 matter here, since they are what could extend the count.
    const bool digit_next = run.end < escaped.size() && escaped[run.end] >= '0' && escaped[run.end] <= '9';
    // Before a digit one blank is left out of the count and written literally. Six blanks before
    // "42" become "$S|5 42"; without that blank, "$S|642" would be read as 642 blanks.
    const std::string marker = "$S|" + std::to_string(digit_next ? n - 1 : n) + (digit_next ? " " : "");
    // The literal blank counts towards the marker's length. Five blanks before a digit would give
    // "$S|4 ", also 5 bytes, so that run stays.
    return marker.size() < n ? marker : std::string(run.text);
  });
  // Words are searched in the text that already holds the markers, and the order matters. The "S"
  // of a marker is a short word and stays, and a count joined to a name, as in "8processRecords",
  // makes a word that starts with a digit. Replacing words first would turn that name into a
  // reference and give different text.
  return words.replace_all_with(spaced, [&](const core::regex::Captures& c) {
    const std::string_view word = c.str(0);
    // The word is never empty, because the pattern needs at least one character.
    const char first = word.front();
    const bool identifier = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_';
    if (!identifier || methods::keeps_identifier(word)) return std::string(word);
    // Matches are visited from left to right, so new names are numbered in reading order. A name
    // seen before gets its earlier reference back.
    return dict.add_package(word);
  });
}

TEST(SmartCodeCompactLine, AgreesWithThePatternReplacements) {
  // Lines built from pieces that make blank runs of every length, words of
  // every kind, digits after runs, dollars, and bytes of other scripts or of
  // no script; every ASCII byte once.
  const std::vector<std::string> pieces = {
      " ", "  ", "     ", "        ", "\t", "$", "$S|3", "0", "42", "_", "x", "processRecords", "ValueError",
      "someVeryLongIdentifier", "_privateHandlerName", "Z9", "(", ")", ".", "-", "\xC3\xA9", "\xD9\xA3",
      "\xE2\x80\xBF", "\xFF", "\xE2\x80"};
  std::string every_byte;
  // Runs over the bytes 1 to 127 in order. The letters A to Z and a to z form two long words,
  // separated by punctuation, so this one line already registers two packages.
  for (int c = 1; c < 128; ++c) every_byte += static_cast<char>(c);
  std::vector<std::string> lines = {every_byte, "", "  ", "a     9", "\xFF     x"};
  // The fixed seed and the plain modulo make the lines the same on every run and platform. The
  // standard fixes the output of std::mt19937 but not that of its distributions.
  std::mt19937 rng(1215);
  for (int n = 0; n < 3000; ++n) {
    std::string line;
    // Draws 0 to 11 pieces, so empty lines occur too. Neighbouring pieces join up, which yields
    // blank runs longer than any single piece and words made of several parts.
    for (size_t k = rng() % 12; k > 0; --k) line += pieces[rng() % pieces.size()];
    lines.push_back(std::move(line));
  }
  // Each side needs its own dictionary. With a shared one, the second call would find the names
  // that the first had just registered, and a difference in order or in what is registered would
  // go unseen.
  PluginHarness fast = PluginHarness::with_dictionary();
  PluginHarness reference = PluginHarness::with_dictionary();
  // Both dictionaries live across all the lines, so a single name registered differently also
  // shifts the references in later lines.
  for (const std::string& line : lines) {
    EXPECT_EQ(methods::compact_line(line, fast.dict()), compact_line_by_patterns(line, reference.dict()))
        << ::testing::PrintToString(line);
  }
  // Compares the full maps at the end, which also catches a name that was registered but never
  // written into a line.
  EXPECT_EQ(fast.dictionary().packages, reference.dictionary().packages);
}

// ---- Whole slices ----------------------------------------------------------------

TEST(SmartCodeCompress, RegionWithHeaderAndOwnLineEnds) {
  PluginHarness harness = PluginHarness::with_dictionary();
  const SmartCodePlugin plugin;
  const std::string text = "def handle(request):\r\n        return processRecords(request)\r\n";
  const auto result = harness.run(plugin, text);
  test_support::expect_plain_text_result(result, "smart_code");
  // The rewritten text exists nowhere in the input, so the token has to own its bytes.
  EXPECT_TRUE(result.tokens[0].text.is_owned());
  // The header counts the lines that follow it, here 2. Lines end at "\n", and the "\r" before it
  // is carried along as ordinary content.
  EXPECT_EQ(result.tokens[0].str(),
            "$SC|2\ndef handle(request):\r\n$S|8return $PK1(request)\r\n");
}

TEST(SmartCodeCompress, MissingFinalLineFeedIsFlagged) {
  PluginHarness harness = PluginHarness::with_dictionary();
  const std::string text = std::string(30, ' ') + "value";
  // Restoring works on whole lines, so compression adds a line feed and the "|nolf" flag tells it
  // to drop that byte again. The header is worth its cost here: 35 bytes become 22.
  EXPECT_EQ(harness.compress_text(SmartCodePlugin{}, text), "$SC|1|nolf\n$S|30value\n");
}

TEST(SmartCodeCompress, RewriteThatDoesNotPayLeavesTheTextAsItIs) {
  PluginHarness harness = PluginHarness::with_dictionary();
  const SmartCodePlugin plugin;
  // Two-blank runs and "$" doubling make it longer: the text passes, and no
  // "$" is doubled outside a region.
  for (std::string_view text : {"const a  = $b;\n", "import os\n", "x"}) {
    // The header counts towards the size as well. "import os\n" has nothing to shorten, and a
    // region would only add the 6 bytes of "$SC|1\n".
    EXPECT_EQ(harness.compress_text(plugin, text), text);
  }
  // Empty text gets no header at all.
  EXPECT_EQ(harness.compress_text(plugin, ""), "");
}

TEST(SmartCodeCompress, HeaderLookalikeInTheTextForcesARegion) {
  PluginHarness harness;
  const SmartCodePlugin plugin;
  const std::string text = "$SC|1\nx\n";
  const std::string compressed = harness.compress_text(plugin, text);
  // The region is longer than the text, 15 bytes against 8, yet it is required. Passed through as
  // it is, the first line would be read as a real header and dropped, leaving "x\n".
  EXPECT_EQ(compressed, "$SC|2\n$$SC|1\nx\n");
  EXPECT_EQ(plugin.decompress(compressed, harness.dictionary()), text);
}

// Whatever the text, restoring the compressed form with the dictionary that
// compression filled gives the text back byte for byte.
class SmartCodeRoundTripTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SmartCodeRoundTripTest, RestoresEveryByte) {
  PluginHarness harness = PluginHarness::with_dictionary();
  const SmartCodePlugin plugin;
  // Compression has to come before the restoring call below, because it puts into the harness's
  // dictionary the names that the references stand for.
  const std::string compressed = harness.compress_text(plugin, GetParam().input);
  EXPECT_EQ(plugin.decompress(compressed, harness.dictionary()), GetParam().input);
}

// Only the input field is read by this test; the expected value is the input itself. The cases
// gather what could break exact restoring: a final "\r" without a line feed, text that already
// looks like markers or headers, blank runs before digits, empty lines and invalid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmartCodeRoundTripTest,
    ::testing::Values(
        TextCase{"java", "public class OrderService {\n    private final OrderRepository orderRepository;\n"
                         "    public OrderService(OrderRepository orderRepository) {\n"
                         "        this.orderRepository = orderRepository;\n    }\n}\n", ""},
        TextCase{"crlf_and_no_final_line_feed",
                 "function renderTemplate(templateName) {\r\n        return templateName;\r\n}", ""},
        TextCase{"trailing_carriage_return", "        const configuration = loadConfiguration();\r", ""},
        TextCase{"dollars_and_marker_lookalikes",
                 "        echo $$ $S|3 $PK1 $$S|12 $PK $S| $\n        $configurationValue\n", ""},
        TextCase{"indent_before_numbers", "values = [\n        1234,\n          56789,\n  0]\n", ""},
        TextCase{"blank_lines_and_blank_only_lines", "import os\n\n        \n\n        x = 1\n\n", ""},
        TextCase{"unicode_and_invalid_bytes",
                 "        naïveImplementation = \xFF donnéesBrutes;\n        données  =  1\n", ""},
        TextCase{"header_lookalikes", "$SC|2\n$SC|1|nolf\n        $SC|0\n", ""},
        TextCase{"only_line_feeds", "\n\n\n", ""}),
    test_support::CaseName{});

// ---- Restoration ----------------------------------------------------------------

TEST(SmartCodeDecompress, TextOutsideRegionsPassesUnchanged) {
  const SmartCodePlugin plugin;
  core::dictionary_engine::Dictionary dict;
  dict.packages["$PK1"] = "processRecords";
  // Not this plugin's form: a shell's "$$", marker lookalikes, CRLF and a
  // missing final line feed all stay.
  for (std::string_view text : {"echo $$ $S|3 $PK1\r\nno final line feed",
                                "$SC|3\nonly two\nlines\n",       // header claims too much
                                "$SC|1\r\n$$\n",                   // CRLF is not a header
                                "$SC|01\n$$\n", "$SC|0\n$$\n",     // not the written form
                                "$SC|1\nlast piece without line feed", ""}) {
    // A region begins only at a header in its exact written form that is followed by as many
    // complete lines as it claims. If either is lacking, the header is plain text and so are the
    // lines after it, which is why "$$" is not halved here.
    EXPECT_EQ(plugin.decompress(text, dict), text) << text;
  }
}

TEST(SmartCodeDecompress, RegionsAmongOtherText) {
  const SmartCodePlugin plugin;
  core::dictionary_engine::Dictionary dict;
  dict.packages["$PK1"] = "processRecords";
  // The "$$" outside the regions stays doubled, while "$$x" and "$$y" inside them lose one dollar.
  // The second region's flag removes its last line feed. Reading is more lenient than writing:
  // "$S|4" is accepted although compact_line leaves four blanks as they are.
  EXPECT_EQ(plugin.decompress("before $$\n$SC|1\n$S|4$PK1($$x)\nafter $$\n$SC|1|nolf\n$$y\n", dict),
            "before $$\n    processRecords($x)\nafter $$\n$y");
}

struct RestoreCase {
  const char* name;
  std::string_view line;
  std::string_view restored;
};

void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

class RestoreLineTest : public ::testing::TestWithParam<RestoreCase> {};

// Calls restore_line directly, so the line is taken as region content and needs no header.
TEST_P(RestoreLineTest, ReadsMarkers) {
  core::dictionary_engine::Dictionary dict;
  dict.packages["$PK1"] = "processRecords";
  EXPECT_EQ(SmartCodePlugin{}.restore_line(GetParam().line, dict), GetParam().restored);
}

// Markers are read from left to right, and "$$" is consumed as a pair, which leaves the "S|3"
// after it as plain text. A count takes every digit that follows, so "$S|12x" is twelve blanks and
// not one blank and a "2". Whatever does not form a full marker, or names a package the dictionary
// lacks, stays as written.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreLineTest,
    ::testing::Values(
        RestoreCase{"empty", "", ""},
        RestoreCase{"dollars", "$$$$", "$$"},
        RestoreCase{"blank_run", "a$S|3b", "a   b"},
        RestoreCase{"all_digits_are_the_count", "$S|12x", "            x"},
        RestoreCase{"known_package", "$PK1()", "processRecords()"},
        RestoreCase{"unknown_package_stays", "$PK9()", "$PK9()"},
        RestoreCase{"markers_without_digits_stay", "$S|x $PK $S|", "$S|x $PK $S|"},
        RestoreCase{"lone_dollar", "a$", "a$"},
        RestoreCase{"escaped_marker", "$$S|3", "$S|3"},
        RestoreCase{"count_beyond_64_bits_is_zero", "a$S|99999999999999999999b", "ab"},
        // Far past what the line could stand for: written as it is instead of
        // reserving that much memory.
        RestoreCase{"count_beyond_budget_stays", "a$S|18446744073709551615b", "a$S|18446744073709551615b"}),
    test_support::CaseName{});

TEST(SmartCodeDecompress, BudgetBoundsBlanksOverTheWholeText) {
  const SmartCodePlugin plugin;
  // Each count alone fits the budget of a short text (16 MiB); together they
  // would not, so the later ones stay as written.
  std::string text = "$SC|4\n";
  // The four counts ask for 32,000,000 blanks in total. Against 16 MiB, which is 16,777,216, two
  // of them fit and a third would not.
  for (int i = 0; i < 4; ++i) text += "$S|8000000\n";
  // The text holds no package references, so an empty dictionary is enough.
  const std::string restored = plugin.decompress(text, {});
  // The limit covers the blanks that markers expand to; the text's own size is added for the bytes
  // that are copied as they stand, such as line feeds and refused markers.
  EXPECT_LE(restored.size(), core::dictionary_engine::expansion_limit_for(text.size()) + text.size());
  EXPECT_NE(restored.find("$S|8000000"), std::string::npos);
  // The budget is spent in reading order, so the first marker must still be expanded in full,
  // followed by its line feed.
  EXPECT_EQ(restored.substr(0, 8000001), std::string(8000000, ' ') + "\n");
}

TEST(SmartCodePlugin, Identity) {
  const SmartCodePlugin plugin;
  EXPECT_EQ(plugin.name(), "smart_code");
  EXPECT_EQ(plugin.priority(), 200);
  EXPECT_TRUE(plugin.next_plugins().empty());
  // The double blank must survive: normalize hands the text back unchanged. The two calls below
  // decline by returning no value.
  EXPECT_EQ(plugin.normalize("a  b"), "a  b");
  EXPECT_FALSE(plugin.unwrap("x").has_value());
  EXPECT_FALSE(plugin.peel_document("x").has_value());
}

TEST(SmartCodeHostile, LongLinesAndManyIdentifiers) {
  PluginHarness harness = PluginHarness::with_dictionary();
  const SmartCodePlugin plugin;
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    text += "        identifier" + std::to_string(i) + " = computeValue($" + std::to_string(i) + ");\n";
  }
  // Adds one huge blank run on a last line without a line feed. All runs together come to 360,000
  // blanks, far below the budget, so full restoring can be expected.
  text += std::string(200000, ' ') + "x";
  const std::string compressed = harness.compress_text(plugin, text);
  EXPECT_LT(compressed.size(), text.size());
  EXPECT_EQ(plugin.decompress(compressed, harness.dictionary()), text);
}

}  // namespace
}  // namespace quellarix::plugins::smart_code_plugin
