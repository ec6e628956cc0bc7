/*
 * Exercises the gcc_log plugin from detection to restoration, on short texts and on captured tool
 * output. Compression takes either a line road for compiler and make output or a binutils road for
 * listings such as those of nm, size and ar. A finishing step then weighs the rewrite against the
 * original slice and settles how path references are written: in a "paths: " block, or in full.
 * Restoration runs the other way, through the plugin's own decoding first and the document's
 * dictionary after it. Path references are numbered by a dictionary manager that remembers what it
 * has handed out, so tests that expect exact numbers start from a new one.
 */
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/arena.hpp"
#include "core/dictionary_manager/manager.hpp"
#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "core/timestamp_converter/converter.hpp"
#include "plugins/gcc_log_plugin/build_stats.hpp"
#include "plugins/gcc_log_plugin/finalize.hpp"
#include "plugins/gcc_log_plugin/methods.hpp"
#include "plugins/gcc_log_plugin/types.hpp"
#include "../fixture_file.hpp"
#include "../plugin_harness.hpp"
#include "../../text_builders.hpp"

namespace quellarix::plugins::gcc_log_plugin {
namespace {

using test_support::CaseName;
using test_support::PluginHarness;
using test_support::read_fixture;

// Reads one captured output; the name is a tool directory and a file within it.
std::string fixture(std::string_view name) {
  return read_fixture("../fixtures/real/" + std::string(name));
}

// Uses a new harness for each call, so no result depends on a text compressed earlier. Tests that
// need the document's path references build their harness with with_dictionary instead.
std::string compress(std::string_view text) {
  PluginHarness harness;
  return harness.compress_text(GccLogPlugin(), text);
}

// What restoration makes of a result: the plugin's own decoding, then the
// document's dictionary.
std::string restore(std::string_view compressed, const core::dictionary_engine::Dictionary& dict) {
  return dict.resolve_or_self(GccLogPlugin().decompress(compressed, dict));
}

// Whether the gate lets a text through: one literal (ASCII case ignored) or
// one pattern found.
bool gate_admits(const core::plugin::DetectGate& gate, std::string_view text) {
  for (std::string_view literal : gate.literals) {
    if (core::text::contains_ignore_ascii_case(text, literal)) return true;
  }
  // Reached only when no literal was found. Unlike the literals, the patterns are applied with no
  // case folding added here.
  for (std::string_view pattern : gate.patterns) {
    if (core::regex::Regex(pattern).is_match(text)) return true;
  }
  return false;
}

// Each of these outputs has to be detected and let through by the gate, so a file added here is
// covered by both checks.
const std::vector<std::string_view> kFixtures = {
    "gcc/make_j8_warnings_errors_undefined_reference.txt",
    "gcc/unused_variable_four_times.txt",
    "cmake/configure_and_ninja_build_absolute_paths.txt",
    "cmake/ninja_build_then_ctest_one_failure.txt",
    "objdump/disassemble_object.txt",
    "objdump/disassemble_executable.txt",
    "objdump/disassemble_with_relocations.txt",
    "objdump/relocation_records.txt",
    "objdump/symbol_table_executable.txt",
    "objdump/section_headers.txt",
    "nm/executable_symbols.txt",
    "size/executables_and_archive.txt",
    "readelf/section_headers.txt",
    "readelf/section_headers_wide.txt",
    "ar/member_listing.txt",
    "ar/verbose_create.txt",
};

// ---- Identity, detection and gate -------------------------------------------

TEST(GccLogPlugin, NameAndPriority) {
  // Lossy, because folded warnings and omitted excerpt lines cannot be brought back from the
  // result.
  const GccLogPlugin plugin;
  EXPECT_EQ(plugin.name(), "gcc_log");
  EXPECT_EQ(plugin.priority(), 150);
  EXPECT_EQ(plugin.fidelity(), core::plugin::Fidelity::Lossy);
}

// A text and the confidence it must get; an empty confidence means that the plugin does not claim
// the text at all.
struct DetectCase {
  const char* name;
  std::string_view text;
  std::optional<float> confidence;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case by its name.
// Without it the parameter would be dumped as raw bytes.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class DetectTest : public testing::TestWithParam<DetectCase> {};

TEST_P(DetectTest, AddsTheWeightsOfTheSignalsFound) {
  const DetectCase& c = GetParam();
  const std::optional<float> got = PluginHarness().detect(GccLogPlugin(), c.text);
  // Ends the test on a mismatch, because the expected optional is dereferenced below on the
  // strength of this check.
  ASSERT_EQ(got.has_value(), c.confidence.has_value()) << c.text;
  if (got) {
    // The confidence is a sum of float weights, so it is compared with a tolerance for rounding.
    EXPECT_FLOAT_EQ(*got, *c.confidence);
  }
}

// Signals add up: a progress box with its 0.3 is refused alone, but together with a "warning:"
// line the text reaches 0.8. Several signals depend on length or place. Two nm rows give 0.35 and
// three give 1.0; three ar members at the start give 0.7, but nothing once three other lines
// precede them. A relocation row counts only below its header.
INSTANTIATE_TEST_SUITE_P(
    Signals, DetectTest,
    testing::Values(
        DetectCase{"nothing", "hello world\n", std::nullopt},
        // 0.3 itself is no match.
        DetectCase{"progress_alone", "[ 50%] Generating documentation pages\n", std::nullopt},
        DetectCase{"progress_and_markers", "[ 50%] something\nwarning: odd\n", 0.8f},
        DetectCase{"compiler_name", "gcc -O2 -c main.c\n", 0.8f},
        DetectCase{"make_directory", "make[1]: Entering directory '/src/app'\n", 0.8f},
        DetectCase{"cmake_words", "-- Configuring done\n", 0.4f},
        DetectCase{"ninja_line", "[1/2] Building C object a.o", 1.0f},
        DetectCase{"diagnostic_lines_without_a_last_diagnostic",
                   "a.c:1:2: warning: x\nb.c:3:4: warning: y\nend\n", 0.5f},
        DetectCase{"one_diagnostic", "a.c:1:2: warning: unused", 1.0f},
        DetectCase{"nm_run_of_two", "0000000000001139 T main\n0000000000001150 T helper\n", 0.35f},
        DetectCase{"nm_run_of_three",
                   "0000000000001139 T main\n0000000000001150 T helper\n0000000000001160 t local\n", 1.0f},
        DetectCase{"objdump_symbol_rows_two",
                   "0000000000001139 l     F .text\t0000000000000010 helper\n"
                   "0000000000001159 g     F .text\t0000000000000074 main\n",
                   0.4f},
        DetectCase{"symbol_table_word", "SYMBOL TABLE:\n", 0.4f},
        DetectCase{"ar_members", "a.o\nb.o\nc.o\n", 0.7f},
        DetectCase{"size_header", "   text    data     bss     dec     hex filename\n", 0.9f},
        DetectCase{"section_header", "Sections:\n", 0.9f},
        DetectCase{"section_columns", "Idx Name          Size      VMA\n", 0.9f},
        DetectCase{"symbol_table_header", "Symbol table '.symtab' contains 9 entries:\n", 0.9f},
        DetectCase{"sections_are", "The 5 sections are:\n", 0.9f},
        DetectCase{"readelf_header", "Section Headers:\n", 0.9f},
        DetectCase{"readelf_columns", "[Nr] Name              Type\n", 0.9f},
        DetectCase{"header_words_out_of_place", "Idx: 3\nSections of the manual\n", std::nullopt},
        DetectCase{"instructions_without_label",
                   "    1139:\t55   \tpush   %rbp\n    113a:\t48 89 e5\tmov    %rsp,%rbp\n"
                   "    113d:\tc3   \tret\n",
                   0.9f},
        DetectCase{"relocation_block",
                   "RELOCATION RECORDS FOR [.text]:\n0000000000000005 R_X86_64_PLT32    puts-0x4\n", 0.9f},
        DetectCase{"relocation_row_without_header", "0000000000000005 R_X86_64_PLT32    puts-0x4\n",
                   std::nullopt},
        DetectCase{"ar_create", "ar rcs libx.a\na - x\n", 0.7f},
        DetectCase{"ar_members_after_three_other_lines", "x\ny\nz\na.o\nb.o\nc.o\n", std::nullopt}),
    [](const testing::TestParamInfo<DetectCase>& info) { return std::string(info.param.name); });

// A gate that refused a text which detection accepts would keep that text from the plugin, so the
// two must agree in this direction. The gate may admit more than detection matches.
TEST(GccLogPlugin, TheGateAdmitsEveryTextTheDetectionMatches) {
  const core::plugin::DetectGate gate = GccLogPlugin().gate();
  // Name and confidence stay empty, as only the presence of a match is checked here.
  for (const DetectCase& c : std::vector<DetectCase>{
           {"", "gcc -c a.c", {}},
           {"", "make[1]: Entering directory '/x'", {}},
           {"", "[1/2] Linking C executable app", {}},
           {"", "0000000000001139 T main\n0000000000001150 T helper\n", {}},
           {"", "0000000000001139 l F .text 0000000000000010 helper\n"
                "0000000000001159 g F .text 0000000000000074 main\n", {}},
           {"", "  1139:\t55 \tpush %rbp\n  113a:\tc3 \tret\n  113b:\t90 \tnop\n", {}},
           {"", "a.o\nb.o\nc.o\n", {}},
       }) {
    EXPECT_TRUE(PluginHarness().detect(GccLogPlugin(), c.text).has_value()) << c.text;
    EXPECT_TRUE(gate_admits(gate, c.text)) << c.text;
  }
  for (std::string_view name : kFixtures) {
    const std::string text = fixture(name);
    EXPECT_TRUE(PluginHarness().detect(GccLogPlugin(), text).has_value()) << name;
    EXPECT_TRUE(gate_admits(gate, text)) << name;
  }
}

// ---- The line road ------------------------------------------------------------

std::string warning_with_excerpt(int n) {
  // Builds three lines: a warning, its numbered source line and the caret line. The number n
  // changes the position but not the signature, so the results for different n count as copies of
  // one warning.
  const std::string line = std::to_string(n);
  return "src/sensors.c:" + line + ":9: warning: unused variable 'x' [-Wunused-variable]\n    " + line +
         " |     int x;\n      |         ^\n";
}

// The note stands in place of the fourth copy and already says 5, so all lines have to be counted
// before the first one is written. The 6 omitted lines are the two excerpt lines of each of the
// copies 3, 4 and 5. The summary still counts folded warnings.
TEST(CompressText, TheFourthAndLaterCopiesOfAWarningFold) {
  std::string text = "src/sensors.c: In function 'read_all':\n";
  for (int n = 1; n <= 5; ++n) text += warning_with_excerpt(n);
  EXPECT_EQ(compress(text),
            "src/sensors.c: In function 'read_all':\n"
            "$GCC src/sensors.c:1:9 warning unused variable 'x' [-Wunused-variable]\n"
            "[DIAG] 2 context lines omitted\n"
            "$GCC src/sensors.c:2:9 warning unused variable 'x' [-Wunused-variable]\n"
            "[DIAG] 2 context lines omitted\n"
            "$GCC src/sensors.c:3:9 warning unused variable 'x' [-Wunused-variable]\n"
            // A folded warning writes its note at once; the excerpt lines
            // around it are counted on until the next written line.
            "[WARNING] Same warning [-Wunused-variable] unused variable 'x' repeated 5 times (first 3 "
            "shown, 2 suppressed)\n"
            "[DIAG] 6 context lines omitted\n"
            "[SUMMARY] 5 warnings\n");
}

// The rows of four bare warning lines are longer than the lines.
TEST(CompressText, ARewriteLongerThanTheSliceGivesTheSlice) {
  // A row adds "$GCC " and drops two colons, so each line of 26 bytes becomes one of 29. The fold
  // note and the summary add still more, and the slice comes back untouched.
  const std::string text =
      "a.c:1:1: warning: w [-Wx]\na.c:2:1: warning: w [-Wx]\na.c:3:1: warning: w [-Wx]\n"
      "a.c:4:1: warning: w [-Wx]\n";
  EXPECT_EQ(compress(text), text);
}

TEST(CompressText, OmittedExcerptLinesAreCountedBeforeTheNextRowOrTheSummary) {
  // The first count is written when the make line arrives, the second when the text ends, so
  // neither runs on into the other. The make failure is written as it stands but counts as an
  // error, which makes 3.
  const std::string text =
      "lib/checksum.c:4:9: error: 'total' undeclared (first use in this function)\n"
      "    4 |     total += (unsigned)p[i] * weights[i % WEIGHT_COUNT];\n"
      "      |     ^~~~~\n"
      "make: *** [Makefile:7: checksum.o] Error 1\n"
      "lib/checksum.c:9:1: error: expected declaration or statement at end of input\n"
      "    9 | unsigned checksum_block(const unsigned char *p, int n, int seed)\n"
      "      | ^~~~~~~~\n";
  EXPECT_EQ(compress(text),
            "$GCC lib/checksum.c:4:9 error 'total' undeclared (first use in this function)\n"
            "[DIAG] 2 context lines omitted\n"
            "make: *** [Makefile:7: checksum.o] Error 1\n"
            "$GCC lib/checksum.c:9:1 error expected declaration or statement at end of input\n"
            "[DIAG] 2 context lines omitted\n"
            "[SUMMARY] 3 errors\n");
}

TEST(CompressText, AnExcerptLineAfterNoHeaderIsWrittenLikeAnyOtherLine) {
  // The first two lines have the form of an excerpt, but no diagnostic came before them, so
  // dropping them would lose text that no row accounts for. The same form after the error row is
  // omitted and counted.
  const std::string text =
      "  12 | static const char *names[] = {\n"
      "      |                   ^~~~~\n"
      "In file included from /usr/include/stdio.h:27,\n"
      "                 from sensor_names_and_units.c:1:\n"
      "sensor_names_and_units.c:12:19: error: 'names' redeclared as different kind of symbol\n"
      "   12 | static const char *names[] = {\n"
      "      |                   ^~~~~\n";
  EXPECT_EQ(compress(text),
            "  12 | static const char *names[] = {\n"
            "      |                   ^~~~~\n"
            "In file included from /usr/include/stdio.h:27,\n"
            "                 from sensor_names_and_units.c:1:\n"
            "$GCC sensor_names_and_units.c:12:19 error 'names' redeclared as different kind of symbol\n"
            "[DIAG] 2 context lines omitted\n"
            "[SUMMARY] 1 errors\n");
}

TEST(CompressText, CarriageReturnsGiveTheSameResultAsLineFeeds) {
  std::string lf = "src/sensors.c: In function 'read_all':\n";
  for (int n = 1; n <= 5; ++n) lf += warning_with_excerpt(n);
  std::string crlf;
  // Puts a carriage return before each line feed, which turns the text into one with CR LF line
  // ends.
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(compress(crlf), compress(lf));
  // Carriage returns without a line feed go too, so "b\rc\r" closes up to "bc".
  EXPECT_EQ(methods::normalize_crlf("a\r\nb\rc\r"), "a\nbc");
}

TEST(CompressText, TheFinalLineEndFollowsTheSlice) {
  std::string text = "src/sensors.c: In function 'read_all':\n";
  for (int n = 1; n <= 5; ++n) text += warning_with_excerpt(n);
  // Takes away the last line feed; the summary, written after the final line, must then not bring
  // one back.
  text.pop_back();
  const std::string out = compress(text);
  EXPECT_TRUE(out.ends_with("[SUMMARY] 5 warnings"));
  // Blank lines keep their line feeds; a blank slice is never emptied.
  EXPECT_EQ(compress("\n\n"), "\n\n");
  EXPECT_EQ(compress("   "), "   ");
}

TEST(CompressText, LeadingTimestampsBecomeOffsets) {
  PluginHarness harness;
  core::timestamp_converter::TimestampConverter converter;
  // The offsets count from the first timestamp converted after this, so 10:00:00 becomes T+0ms and
  // 10:00:02 becomes T+2000ms.
  converter.reset();
  core::plugin::PluginContext context = harness.context();
  // The context holds only a pointer, so the converter has to live until compress has returned.
  context.timestamps = &converter;
  const std::string text =
      "[2024-05-01T10:00:00Z] make[1]: Entering directory '/home/ci/builds/sensor-hub/core'\n"
      "[2024-05-01T10:00:02Z] ring_buffer.c:6:9: warning: unused variable 'x' [-Wunused-variable]\n"
      "[2024-05-01T10:00:02Z]     6 |     int x;\n"
      "[2024-05-01T10:00:02Z]       |         ^\n";
  const core::plugin::CompressResult result = GccLogPlugin().compress(test_support::slice_of(text), context);
  test_support::expect_plain_text_result(result, "gcc_log");
  // The excerpt lines keep their offsets, which hides them from the
  // excerpt test.
  EXPECT_EQ(result.tokens[0].str(),
            "[T+0ms] $MAKE 1 Entering /home/ci/builds/sensor-hub/core\n"
            "[T+2000ms] $GCC ring_buffer.c:6:9 warning unused variable 'x' [-Wunused-variable]\n"
            "[T+2000ms] 6 |     int x;\n"
            "[T+2000ms] |         ^\n"
            "[SUMMARY] 1 warnings\n");
}

// ---- The binutils road -----------------------------------------------------------

TEST(CompressText, BinutilsListingsOfTheExamples) {
  // Addresses are dropped. The global T and the undefined U keep a row each, while symbols with
  // lower-case letters are merely counted by letter: one d and two t.
  EXPECT_EQ(compress("0000000000001139 T main\n"
                     "                 U puts\n"
                     "0000000000004010 d sensor_table\n"
                     "0000000000001040 t deregister_tm_clones\n"
                     "0000000000001070 t register_tm_clones\n"),
            "$NM T main\n$NM U puts\n$NM local: d=1 t=2\n");
  // The hex column is left out because it repeats dec: 7ea is 2026, the sum of 1418, 600 and 8.
  EXPECT_EQ(compress("   text\t   data\t    bss\t    dec\t    hex\tfilename\n"
                     "   1418\t    600\t      8\t   2026\t    7ea\ta.out\n"),
            "$SIZE\n$SIZE a.out text=1418 data=600 bss=8 dec=2026\n");
  // The members are counted by extension instead of being listed.
  EXPECT_EQ(compress(fixture("ar/member_listing.txt")), "$AR archive 5 members (c=1, o=4)\n");
  // Rows longer than the listing give the listing.
  const std::string create = fixture("ar/verbose_create.txt");
  EXPECT_EQ(compress(create), create);
}

// One "Sections:" line does not turn a compiler log into section rows.
TEST(CompressText, ACompilerLogWithABinutilsHeaderStaysOnTheLineRoad) {
  // "Sections:" alone is enough for detection to claim a text, so the choice of road has to look
  // at the other lines too. The header is then written like any plain line.
  const std::string text =
      "Sections:\n"
      "checksum.c:4:9: warning: unused variable 'scratch_buffer' [-Wunused-variable]\n"
      "    4 |     unsigned char scratch_buffer[CHECKSUM_BLOCK_SIZE * 2];\n"
      "      |                   ^~~~~~~~~~~~~~\n"
      "collect2: error: ld returned 1 exit status\n";
  EXPECT_EQ(compress(text),
            "Sections:\n"
            "$GCC checksum.c:4:9 warning unused variable 'scratch_buffer' [-Wunused-variable]\n"
            "[DIAG] 2 context lines omitted\n"
            "collect2: error: ld returned 1 exit status\n"
            "[SUMMARY] 1 errors, 1 warnings\n");
}

// ---- Finishing ---------------------------------------------------------------------

struct Finishing {
  // Must stay declared before the engine. Members are initialised in the order of their
  // declaration, and the engine's initialiser reads this pointer.
  std::shared_ptr<core::dictionary_manager::DictionaryManager> manager =
      std::make_shared<core::dictionary_manager::DictionaryManager>();
  core::dictionary_engine::DictionaryEngine engine =
      core::dictionary_engine::DictionaryEngine::with_manager(manager);
};

TEST(FinalizeGccCompaction, AShorterTextWithoutPathsIsKept) {
  // No reference occurs in the rewrite, so the shorter length alone decides.
  Finishing f;
  EXPECT_EQ(methods::finalize_gcc_compaction("a long original slice text\n", "short\n", f.engine), "short\n");
}

TEST(FinalizeGccCompaction, ALongerTextWithoutReferencesGivesTheSlice) {
  // With no references to write out, a longer rewrite has no other form to fall back on, and the
  // slice is returned.
  Finishing f;
  EXPECT_EQ(methods::finalize_gcc_compaction("short\n", "a much longer rewrite\n", f.engine), "short\n");
}

TEST(FinalizeGccCompaction, ReferencesAreWrittenOutWhenTheDictionaryWouldNotPay) {
  Finishing f;
  // Fixes the number that the texts below are written with, so the test stops here if numbering
  // ever starts elsewhere.
  ASSERT_EQ(f.manager->get_or_add_path("/home/dev/x"), "$P1");
  // With its block the text is 46 bytes; written out, 37. "$P12" is no
  // reference of the dictionary and stays.
  const std::string compacted = "$P1/a.c\n$P1/b.c\n$P12\n";
  // 40 lies between the two sizes: the 46 bytes with the block are too many, the 37 written out
  // still save 3.
  const std::string slice(40, 's');
  EXPECT_EQ(methods::finalize_gcc_compaction(slice, compacted, f.engine),
            "/home/dev/x/a.c\n/home/dev/x/b.c\n$P12\n");
  // At 36 bytes even the written-out text is one byte too long, so the slice itself is returned.
  EXPECT_EQ(methods::finalize_gcc_compaction(std::string(36, 's'), compacted, f.engine),
            std::string(36, 's'));
  // A new manager, so that the alias number expected below does not depend on what the two calls
  // above have taken.
  Finishing fresh;
  ASSERT_EQ(fresh.manager->get_or_add_path("/home/dev/x"), "$P1");
  // Under 60 bytes the form with the block fits and is used, although writing the paths out would
  // take fewer; that is the fallback for a block that does not fit. The block's alias takes $P2,
  // the next number after the $P1 already given out.
  EXPECT_EQ(methods::finalize_gcc_compaction(std::string(60, 's'), compacted, fresh.engine),
            "$P2/x/a.c\n$P2/x/b.c\n$P12\npaths: $P2=/home/dev\n");
}

TEST(FinalizeGccCompaction, ALinkerLineOfManyReferencesIsWrittenOutExactly) {
  // 15 000 libraries, each in a directory of its own, echoed on one line by
  // a failed link: the block would list them all and cost more than the
  // slice, so every reference is written out. $P1 begins $P12 and $P123,
  // and a reference glued to a word is none.
  Finishing f;
  std::string compacted = "g++ -o app main.o";
  // Grows in step with compacted and holds the directory wherever that one holds its reference,
  // which makes it the exact expected result.
  std::string written = compacted;
  for (int i = 0; i < 15000; ++i) {
    const std::string dir = "/usr/lib/x86_64-linux-gnu/mod" + std::to_string(i);
    const std::string reference = f.manager->get_or_add_path(dir);
    // Makes sure that each directory really received a reference; otherwise the text would hold
    // nothing to write out.
    ASSERT_TRUE(reference.starts_with("$P")) << dir;
    compacted += " " + reference + "/x.so";
    written += " " + dir + "/x.so";
    // Fifteen times in the loop a reference runs straight on into "_tmp". Both strings keep it
    // unchanged, so replacing it by its directory would fail the comparison.
    if (i % 1000 == 0) {
      compacted += " " + reference + "_tmp/y.so";
      written += " " + reference + "_tmp/y.so";
    }
  }
  const std::string tail = "\ncollect2: error: ld returned 1 exit status\n";
  // The added words make the slice 12 bytes longer than the written-out text. Without them that
  // text would save nothing, and the result could not be told from the slice.
  const std::string slice = written + " # as echoed" + tail;
  EXPECT_EQ(methods::finalize_gcc_compaction(slice, compacted + tail, f.engine), written + tail);
}

TEST(FinalizeGccCompaction, WithoutAManagerTheTextStaysAsItIs) {
  // With no manager there is nothing to look $P1 up in, so the reference is kept and the 8 bytes
  // win against 40.
  const core::dictionary_engine::DictionaryEngine engine;
  EXPECT_EQ(methods::finalize_gcc_compaction(std::string(40, 's'), "$P1/a.c\n", engine), "$P1/a.c\n");
}

TEST(FinalizeGccCompaction, UsesItsOwnOptions) {
  // Pins the values, so that a change to them shows up here by name and not only as different
  // aliases elsewhere.
  EXPECT_EQ(methods::kGccPathDictionaryOptions.min_alias_uses, 1u);
  EXPECT_EQ(methods::kGccPathDictionaryOptions.second_pass_alias_overhead_tokens, 1u);
  EXPECT_TRUE(methods::kGccPathDictionaryOptions.second_pass);
}

// ---- Restoration ------------------------------------------------------------------

TEST(Decompress, TextWithoutAnInlineDictionaryComesBackUnchanged) {
  // Decoding neither turns "$GCC" rows back into compiler lines nor touches the carriage return,
  // unlike compression, which removes it.
  const std::string_view text = "$GCC a.c:1:2 warning w\r\n[SUMMARY] 1 warnings";
  EXPECT_EQ(GccLogPlugin().decompress(text, {}), text);
}

// The aliases of a "paths: " block are local to the slice: they restore to
// their own prefixes, and their numbers are none of the document's path
// references, which text before the block may hold.
TEST(Decompress, InlineAliasesRestoreToTheirOwnPrefixes) {
  PluginHarness harness = PluginHarness::with_dictionary();
  const std::string text = fixture("gcc/make_j8_warnings_errors_undefined_reference.txt");
  const std::string out = harness.compress_text(GccLogPlugin(), text);
  // The leading line feed makes sure that the block is found at the start of a line.
  const size_t block = out.find("\npaths: $P");
  ASSERT_NE(block, std::string::npos);
  const core::dictionary_engine::Dictionary dict = harness.dictionary();
  // Shows that the document uses $P1 itself; without it the check for clashing numbers would prove
  // nothing.
  ASSERT_TRUE(dict.paths.contains("$P1"));
  // Skips the 8 characters of "\npaths: ", so the entries begin at the first alias.
  const std::string entries = out.substr(block + 8);
  // Entries have the form alias=prefix and are separated by "; ". The part before the equals sign
  // must not be a key of the document's dictionary.
  for (std::string_view entry : core::text::split(entries, "; ")) {
    EXPECT_FALSE(dict.paths.contains(std::string(entry.substr(0, entry.find('='))))) << entry;
  }
  // Puts a reference of the document before the slice. It has to resolve to the document's own
  // path although a block of local aliases follows.
  const std::string back = restore("see $P1\n" + out, dict);
  EXPECT_TRUE(back.starts_with("see " + dict.paths.at("$P1") + "\n")) << back;
  EXPECT_FALSE(core::text::contains(back, "paths: "));
  // Each compiler command that begins with "cc " must come back whole, up to its line feed, with
  // all aliases in it replaced.
  for (std::string_view line : core::text::split_lines(text)) {
    if (line.starts_with("cc ")) {
      EXPECT_TRUE(core::text::contains(back, std::string(line) + "\n")) << line;
    }
  }
}

TEST(Decompress, ASliceWithoutAFinalLineFeedRestoresWithoutOne) {
  PluginHarness harness = PluginHarness::with_dictionary();
  std::string text = fixture("gcc/make_j8_warnings_errors_undefined_reference.txt");
  text.pop_back();
  const std::string out = harness.compress_text(GccLogPlugin(), text);
  // Without a block there would be nothing to remove at the end, and the test would pass without
  // checking its case.
  ASSERT_TRUE(core::text::contains(out, "\npaths: "));
  EXPECT_FALSE(out.ends_with('\n'));
  const std::string back = restore(out, harness.dictionary());
  // Taking out the block must also take the line feed that set it off from the summary.
  EXPECT_TRUE(back.ends_with("[SUMMARY] 8 errors, 7 warnings"));
}

// ---- Real build logs --------------------------------------------------------------

TEST(RealOutput, EveryErrorLineAndEveryDistinctWarningStays) {
  // Compares against the restored text, since a path within a message may have been replaced by a
  // reference. Each log must also come out shorter than it went in.
  for (std::string_view name : {"gcc/make_j8_warnings_errors_undefined_reference.txt",
                                "cmake/configure_and_ninja_build_absolute_paths.txt",
                                "cmake/ninja_build_then_ctest_one_failure.txt"}) {
    PluginHarness harness = PluginHarness::with_dictionary();
    const std::string text = fixture(name);
    const std::string out = harness.compress_text(GccLogPlugin(), text);
    EXPECT_LT(out.size(), text.size()) << name;
    const std::string back = restore(out, harness.dictionary());
    for (std::string_view line : core::text::split_lines(text)) {
      const std::optional<std::string> signature = methods::gcc_warning_signature(line);
      if (core::text::contains(line, "error:") || core::text::contains(line, " Error ")) {
        // The message of an error survives, in its row or as the line.
        const std::string_view message = core::text::contains(line, "error:")
                                             ? core::text::trim(line.substr(line.find("error:") + 6))
                                             : line;
        EXPECT_TRUE(core::text::contains(back, message)) << name << ": " << line;
      } else if (signature) {
        // Cuts the flag off at the first blank and looks for the message alone. A folded copy
        // passes through the earlier copy that was kept, so this holds for each distinct warning,
        // not for each line.
        EXPECT_TRUE(core::text::contains(back, signature->substr(signature->find(' ') + 1)))
            << name << ": " << line;
      }
    }
  }
}

TEST(RealOutput, MakeBuildOfASmallProject) {
  PluginHarness harness = PluginHarness::with_dictionary();
  const std::string out =
      harness.compress_text(GccLogPlugin(), fixture("gcc/make_j8_warnings_errors_undefined_reference.txt"));
  // These rows are looked for in the compressed text without restoring it, so they are ones that
  // hold no path reference. The line feed at the end of each shows that nothing follows on the
  // same line.
  for (std::string_view row : {
           "make[1] $MAKE 1 Entering /tmp/qxfix/cproj/tools\n",
           "$GCC dumpcfg.c:7:18 error 'struct entry' has no member named 'missing_field'\n",
           "[WARNING] Same warning [-Wunused-variable] unused variable 'x' repeated 4 times (first 3 shown, "
           "1 suppressed)\n",
           "$LD main.c .text.startup+0x2f undef core_missing\n",
           "collect2: error: ld returned 1 exit status\n",
           "[SUMMARY] 8 errors, 7 warnings\n",
       }) {
    EXPECT_TRUE(core::text::contains(out, row)) << row;
  }
}

// The progress box detection looks for, as it always asked for it: the
// byte scan in front of it refuses no text the pattern finds a box in.
TEST(GccLogDetect, ThePercentScanRefusesNoProgressBox) {
  // A box counts at the start of the text or after a closing bracket, as in "[2/4] [ 10% ] x".
  static const core::regex::Regex progress(R"((?:^|\]\s*)\[\s*\d+%\s*\])");
  // Some of these starting texts hold a box and some have a percent sign without one, so edits can
  // both break boxes and create them.
  const std::vector<std::string> texts = {"[ 50%] Building C object x.o", "[100%] Linking", "printf(\"%d\", 5%)",
                                          "[2/4] [ 10% ] x", "50 % done]"};
  // Besides the characters of a box there are blanks beyond the plain space: a vertical tab, a
  // no-break space and an ideographic space, the last two of several bytes each.
  const std::vector<std::string> pieces = {"%", "]", "[", " ", "\t", "\v", "\xC2\xA0", "\xE3\x80\x80", "5", "x"};
  // The fixed seed gives the same sequence on each run, so a failing text can be met again.
  std::mt19937 rng(43);
  size_t boxes = 0;
  for (int round = 0; round < 30000; ++round) {
    std::string text = texts[rng() % texts.size()];
    // About one round in four keeps its text unedited.
    if (rng() % 4 != 0) text = test_support::edit_with_pieces(text, pieces, rng);
    // Checked in one direction only: the scan may let through a text without a box, since the
    // pattern still decides afterwards.
    if (progress.is_match(text)) {
      ++boxes;
      ASSERT_TRUE(methods::may_hold_percent_box(text)) << text;
    }
  }
  // Guards against an empty success: if the edits destroyed nearly all boxes, the assertion in the
  // loop would hardly ever run.
  EXPECT_GT(boxes, 3000u);
}

}  // namespace
}  // namespace quellarix::plugins::gcc_log_plugin
