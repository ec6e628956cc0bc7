/*
 * Checks how listings of objdump, nm, readelf, size and ar are recognized and cut down to tagged
 * rows such as $ASM or $NM, first function by function and then through compress_binutils_block,
 * which settles on one kind per text. Fixed tables pin the exact rows and the lines that must be
 * refused. Seeded random tests compare the quick byte tests and hand-written readers with the
 * regular expressions, the parsers or a rule spelled out in the test. Each of those also demands a
 * minimum number of matches, because two functions that refuse everything would agree as well.
 */
#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/text/text.hpp"
#include "plugins/gcc_log_plugin/binutils.hpp"
#include "../plugin_harness.hpp"
#include "../../text_builders.hpp"

namespace quellarix::plugins::gcc_log_plugin::methods {
namespace {

using test_support::CaseName;
using test_support::TextCase;

// ---- objdump disassembly ----------------------------------------------------

constexpr std::string_view kLabel = "0000000000001139 <main>:\n";
// The offsets follow from the machine bytes: 0x1139 plus the one byte 55 is 0x113a, and the three
// bytes 48 89 e5 lead on to 0x113d.
constexpr std::string_view kPush = "    1139:\t55                   \tpush   %rbp\n";
constexpr std::string_view kMov = "    113a:\t48 89 e5             \tmov    %rsp,%rbp\n";
constexpr std::string_view kCall = "    113d:\te8 ee fe ff ff       \tcall   1030 <puts@plt>\n";

// A section header is enough by itself, and so are two labels. A single label is not: the text
// then still needs three instruction lines, just as it does without any label.
TEST(ObjdumpDisasm, OneLabelAndTwoInstructionsAreNoBlock) {
  const std::string two = std::string(kLabel) + std::string(kPush) + std::string(kMov);
  EXPECT_FALSE(has_objdump_disasm_block(two));
  EXPECT_TRUE(has_objdump_disasm_block(two + std::string(kCall)));
  EXPECT_TRUE(has_objdump_disasm_block(std::string(kLabel) + "0000000000001150 <f>:\n"));
  EXPECT_TRUE(has_objdump_disasm_block("Disassembly of section .text:\n"));
  // Neither the indent nor the missing line feed hides the header, whereas the next text is
  // refused because it stops before a section name and colon.
  EXPECT_TRUE(has_objdump_disasm_block("  Disassembly of section .init:"));
  EXPECT_FALSE(has_objdump_disasm_block("Disassembly of section"));
  // Without a header or a label, three instruction lines.
  EXPECT_FALSE(has_objdump_disasm_block(std::string(kPush) + std::string(kMov)));
  EXPECT_TRUE(has_objdump_disasm_block(std::string(kPush) + std::string(kMov) + std::string(kCall)));
  // A label is the whole trimmed line.
  EXPECT_FALSE(has_objdump_disasm_block("0000000000001139 <main>:x\n0000000000001150 <f>:\n"));
}

// Without a header or a label the answer is "three lines that read as
// instructions", whatever quick refusals stand before the line walk: held
// against that count on random texts of offsets, blanks, tabs, colons,
// machine bytes, mnemonics and relocation types.
TEST(ObjdumpDisasm, UnlabelledBlockAnswersAsTheLineCount) {
  // Near misses are mixed in on purpose: ERROR_X holds "R_" but does not open with it, and the two
  // escaped pieces are a no-break space and an ideographic space, white space in Unicode but not
  // in ASCII.
  const std::vector<std::string> pieces = {"  ", "\t", ":", ": ", ":\t", "1139", "a", "55 ", "48 89 e5",
                                           "push", "mov %rsp", "R_X86_64_PLT32", "R_", "ERROR_X", "\n", "\n  ",
                                           "(bad)", ".word", "\xC2\xA0", "\xE3\x80\x80", "x"};
  // The standard fixes the sequence of mt19937 for a given seed, and plain remainders are used
  // instead of library distributions, so a failing text comes up again on the next run.
  std::mt19937 rng(57);
  size_t blocks = 0;
  for (int i = 0; i < 60000; ++i) {
    // Whole instruction lines between the random ones, so that blocks come.
    std::string text;
    const size_t lines = 1 + rng() % 6;
    for (size_t l = 0; l < lines; ++l) {
      // About half of the lines are complete instruction or relocation lines; random pieces alone
      // would seldom give the three that a block needs.
      if (rng() % 2 == 0) {
        const std::string_view whole[] = {kPush, kMov, kCall, "      2a: R_X86_64_PLT32\tsq-0x4\n"};
        text += whole[rng() % 4];
        continue;
      }
      // A piece may itself hold a line feed, so one pass can yield several lines. The count
      // further down walks the finished text and is not affected.
      const size_t count = 1 + rng() % 12;
      for (size_t k = 0; k < count; ++k) text += pieces[rng() % pieces.size()];
      text += '\n';
    }
    // The tabs of a line made plain blanks leave relocations as the only way in.
    if (i % 2 == 0) std::replace(text.begin(), text.end(), '\t', ' ');
    // No piece can form a label or a section header, so here three instruction lines are the sole
    // way to a block. The count runs after the tabs were replaced, on the same text the detector
    // sees.
    size_t instructions = 0;
    for (std::string_view line : core::text::each_line(text)) {
      instructions += parse_objdump_disasm_instruction(line).has_value() ? 1 : 0;
    }
    ASSERT_EQ(has_objdump_disasm_block(text), instructions >= 3) << text;
    blocks += instructions >= 3 ? 1 : 0;
  }
  EXPECT_GT(blocks, 100u);
}

// An empty row means the line must be refused; otherwise row is the mnemonic and its operands
// joined by a single blank, whatever spacing the listing had.
struct InstructionCase {
  const char* name;
  std::string_view line;
  std::optional<std::string_view> row;
};

class InstructionTest : public testing::TestWithParam<InstructionCase> {};

TEST_P(InstructionTest, KeepsMnemonicAndOperands) {
  const InstructionCase& c = GetParam();
  const std::optional<std::string> got = parse_objdump_disasm_instruction(c.line);
  // Stops the test when only one side has a value, so *c.row is never read from an empty optional
  // below.
  ASSERT_EQ(got.has_value(), c.row.has_value());
  if (got) {
    EXPECT_EQ(*got, *c.row);
  }
}

// Words made of hex digits after the offset are dropped as machine bytes. That covers the eight
// digits before .word, and also the mnemonic fadd, whose letters are all hex digits: "d8 c1 fadd
// st(1),st" therefore starts its row at "st(1),st". The offset itself must be indented and in
// lower case, which is why 11AA is refused.
INSTANTIATE_TEST_SUITE_P(
    Lines, InstructionTest,
    testing::Values(
        InstructionCase{"with_bytes", "    113a:\t48 89 e5             \tmov    %rsp,%rbp", "mov %rsp,%rbp"},
        InstructionCase{"without_bytes", "    113a:\tmov    %rsp,%rbp", "mov %rsp,%rbp"},
        InstructionCase{"no_operands", "    1149:\tc3                   \tret", "ret"},
        InstructionCase{"continuation_bytes_only", "  2f:\t00 ", std::nullopt},
        InstructionCase{"hex_mnemonic_is_a_byte_token", "   4:\td8 c1 fadd st(1),st", "st(1),st"},
        InstructionCase{"relocation_line", "\t\t\t2a: R_X86_64_PLT32\tsprintf-0x4",
                        "R_X86_64_PLT32 sprintf-0x4"},
        InstructionCase{"no_indent", "113a:\tmov %rsp,%rbp", std::nullopt},
        InstructionCase{"upper_case_offset", "    11AA:\tmov %rsp,%rbp", std::nullopt},
        // The indent is Unicode white space: an em space counts.
        InstructionCase{"em_space_indent", "\xE2\x80\x83" "113a:\tmov %rsp,%rbp", "mov %rsp,%rbp"},
        InstructionCase{"vertical_tab_indent", "\v113a:\tmov %rsp,%rbp", "mov %rsp,%rbp"},
        InstructionCase{"letter_first", "x 113a:\tmov %rsp,%rbp", std::nullopt},
        // objdump puts a tab after the offset's colon; the mnemonic opens
        // with a letter, "." or "(".
        InstructionCase{"data_word", "   0:\t00000000 \t.word\t0x00000000", ".word 0x00000000"},
        InstructionCase{"bad_bytes", "   4:\tff                   \t(bad)", "(bad)"},
        InstructionCase{"tab_then_a_number", "  a:\t1", std::nullopt},
        // An indented "key: value" line has a blank there: its keys and
        // numbers are no offsets.
        InstructionCase{"key_value", "  a: 1", std::nullopt},
        InstructionCase{"port_name", "  80: http", std::nullopt},
        InstructionCase{"numbered_step", "  1: Install the toolchain", std::nullopt},
        InstructionCase{"backtrace_frame", "   0: __rustc::rust_begin_unwind", std::nullopt},
        InstructionCase{"readelf_symbol", "     3: 0000000000000000    15 FUNC    GLOBAL DEFAULT    1 sq",
                        std::nullopt},
        InstructionCase{"readelf_symbol_32_bit", "     5: 00001000    42 FUNC    GLOBAL DEFAULT   13 main",
                        std::nullopt},
        InstructionCase{"bytes_after_a_blank", "  4: 48 89 e5  mov %rsp,%rbp", std::nullopt}),
    CaseName{});

// The listing mixes in what must leave no row: the file format line, the section header, a line of
// continuation bytes, the "..." line and pager text at the end. A label keeps just the name
// between its angle brackets.
TEST(ObjdumpDisasm, RowsForLabelsAndInstructionsOnly) {
  const std::string listing = "\na.out:     file format elf64-x86-64\n\n\nDisassembly of section .text:\n\n" +
                              std::string(kLabel) + std::string(kPush) +
                              "  2f:\t00 \n\t...\n" + std::string(kCall) + "(END)$(END)\n";
  EXPECT_EQ(compact_objdump_disasm(listing),
            "$FUNC main\n$ASM push %rbp\n$ASM call 1030 <puts@plt>\n");
}

// ---- relocations --------------------------------------------------------------

struct RelocCase {
  // The expected type doubles as the verdict: without one the row must be refused, and symbol is
  // then not looked at.
  const char* name;
  std::string_view line;
  std::optional<std::string_view> type;
  std::string_view symbol;
};

class RelocTest : public testing::TestWithParam<RelocCase> {};

TEST_P(RelocTest, TypeAndSymbol) {
  const RelocCase& c = GetParam();
  const std::optional<RelocationRow> row = parse_objdump_reloc_row(c.line);
  ASSERT_EQ(row.has_value(), c.type.has_value());
  if (!row) return;
  EXPECT_EQ(row->type, *c.type);
  EXPECT_EQ(row->symbol, c.symbol);
}

// The symbol loses its addend, so "puts-0x0000000000000004" becomes puts, and "-0x4" alone leaves
// nothing and is refused. Words of hex digits only are passed over, which skips the value column
// of readelf; the same rule skips a symbol named beef, so that row yields cafe_x, or nothing when
// no other word follows.
INSTANTIATE_TEST_SUITE_P(
    Lines, RelocTest,
    testing::Values(
        RelocCase{"objdump_minus_addend", "0000000000000008 R_X86_64_PLT32    puts-0x0000000000000004",
                  "R_X86_64_PLT32", "puts"},
        RelocCase{"objdump_plus_addend", "000000000000000c R_X86_64_PC32     .rodata+0x000000000000000c",
                  "R_X86_64_PC32", ".rodata"},
        RelocCase{"readelf_value_before_name",
                  "000000000008  000500000004 R_X86_64_PLT32    0000000000000000 puts - 4",
                  "R_X86_64_PLT32", "puts"},
        RelocCase{"hex_only_name_passed_over",
                  "000000000008  000500000004 R_X86_64_64 0000000000000000 beef cafe_x", "R_X86_64_64",
                  "cafe_x"},
        RelocCase{"hex_only_name_and_nothing_else", "0000000000000008 R_X86_64_64 beef", std::nullopt, ""},
        RelocCase{"short_offset", "0008 R_X86_64_PLT32 puts", std::nullopt, ""},
        RelocCase{"type_first", "R_X86_64_PLT32 puts", std::nullopt, ""},
        RelocCase{"type_last", "0000000000000008 R_X86_64_NONE", std::nullopt, ""},
        RelocCase{"empty_after_cut", "0000000000000008 R_X86_64_PC32 -0x4", std::nullopt, ""}),
    CaseName{});

// The heading and the column titles do not count as rows; at least one relocation has to follow.
// In the compacted row the offset and the addend are gone.
TEST(ObjdumpRelocations, AHeaderWithoutRowsIsNoBlock) {
  EXPECT_FALSE(has_objdump_reloc_block("RELOCATION RECORDS FOR [.text]:\nOFFSET TYPE VALUE\n"));
  const std::string_view block =
      "\nhubd.o:     file format elf64-x86-64\n\nRELOCATION RECORDS FOR [.text]:\n"
      "OFFSET           TYPE              VALUE\n"
      "000000000000003c R_X86_64_PLT32    smooth-0x0000000000000004\n\n";
  EXPECT_TRUE(has_objdump_reloc_block(block));
  EXPECT_EQ(compact_objdump_relocations(block), "$RELOC R_X86_64_PLT32 smooth\n");
}

// ---- objdump symbol tables ----------------------------------------------------

TEST(ObjdumpSymbols, RowsNeedValueScopeSizeAndName) {
  // A tab stands before the size and a run of blanks before the name, so the fields have to be
  // found as words and not by column.
  const std::optional<SymbolRow> row =
      parse_objdump_symbol_row("0000000000001159 g     F .text\t0000000000000074              main");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->scope, "g");
  EXPECT_EQ(row->kind, "F");
  EXPECT_EQ(row->name, "main");
  // The scope w is followed directly by the section *UND*, so the row has one word fewer. The kind
  // must then be empty and must not pick up the section name.
  const std::optional<SymbolRow> weak =
      parse_objdump_symbol_row("0000000000000000  w      *UND*\t0000000000000000 __gmon_start__");
  ASSERT_TRUE(weak);
  EXPECT_EQ(weak->kind, "");
  // A section symbol and a name behind .hidden are no rows.
  EXPECT_FALSE(parse_objdump_symbol_row("0000000000000000 l    d  .text\t0000000000000000 .text"));
  // The size is expected just before the last word, but .hidden stands there, and that is no hex
  // number.
  EXPECT_FALSE(parse_objdump_symbol_row(
      "0000000000004020 g     O .data\t0000000000000000              .hidden __dso_handle"));
  // Without a scope letter the second word is *UND*, which is none of g, l and w.
  EXPECT_FALSE(parse_objdump_symbol_row("0000000000000000         *UND*\t0000000000000000 puts"));
}

// The first word decides most lines before any split: its length, its digits
// and the blank after it, an ASCII one or a Unicode one.
TEST(ObjdumpSymbols, TheFirstWordAlone) {
  // The value must have 4 to 16 hex digits: 115 is one too short, and the row with 17 digits is
  // one too long. A no-break space before the digits is skipped like a blank, while the accented
  // letter joins the word and spoils it. The literals are split after their escapes because a hex
  // escape would otherwise swallow the digits that follow.
  const struct {
    std::string_view line;
    bool row;
  } cases[] = {
      {"  \t1159 g     F .text\t0074 main", true},
      {"\xC2\xA0" "1159 g     F .text\t0074 main", true},
      {"1159\xE2\x80\x83g     F .text\t0074 main", true},
      {"\xC3\xA9" "1159 g     F .text\t0074 main", false},
      {"115 g     F .text\t0074 main", false},
      {"00000000000011590 g     F .text\t0074 main", false},
      {"1159x g     F .text\t0074 main", false},
      {"1159", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_objdump_symbol_row(c.line).has_value(), c.row) << c.line;
}

// A run starts at two adjacent rows, so the result for one row is an empty optional and not 1.
TEST(ObjdumpSymbols, ASingleRowIsNoRun) {
  EXPECT_EQ(count_consecutive_objdump_symbol_rows(
                "SYMBOL TABLE:\n0000000000001159 g     F .text\t0000000000000074 main\nend\n"),
            std::nullopt);
}

// Local rows shrink to one count per kind, here two df, one F and one O, while the global and the
// weak row keep their names. The weak row has no kind and shows "?" in its place.
TEST(ObjdumpSymbols, GlobalRowsAndLocalCountsByKind) {
  const std::string_view table =
      "0000000000000000 l    df *ABS*\t0000000000000000 a.c\n"
      "0000000000001139 l     F .text\t0000000000000010 helper\n"
      "0000000000004010 l     O .data\t0000000000000004 counter\n"
      "0000000000000000 l    df *ABS*\t0000000000000000 b.c\n"
      "0000000000001159 g     F .text\t0000000000000074 main\n"
      "0000000000000000  w      *UND*\t0000000000000000 __gmon_start__\n";
  // All six rows belong to the run, the file symbols of kind df and the undefined weak one
  // included.
  EXPECT_EQ(count_consecutive_objdump_symbol_rows(table), 6u);
  // Upper-case kinds sort before lower-case ones.
  EXPECT_EQ(compact_objdump_symbols(table),
            "$OBJ F main\n$OBJ ? __gmon_start__\n$OBJ local: F=1 O=1 df=2\n");
}

// Detection reads both symbol runs in one walk; each is the run its own
// count gives, on texts mixing the two listings, blank lines and other text.
TEST(SymbolRuns, OneWalkGivesBothCounts) {
  // The third text is the telling one: a lone nm line, two objdump rows, a blank line and then
  // three nm lines. The fourth holds a single nm line between other text, which must give no run
  // on either side.
  const std::vector<std::string_view> texts = {
      "0000000000001139 T main\n                 U puts\n0000000000004010 d sensor_table\n",
      "0000000000001159 g     F .text\t0000000000000074 main\n"
      "0000000000000000  w      *UND*\t0000000000000000 __gmon_start__\n",
      "0000000000001139 T main\n0000000000001159 g     F .text\t0000000000000074 main\n"
      "0000000000001159 g     F .text\t0000000000000074 x\n\n0000000000001150 T a\n0000000000001160 T b\n"
      "0000000000001170 T c\nend",
      "x\n0000000000001139 T main\ny\n",
      "",
  };
  for (std::string_view text : texts) {
    const SymbolRuns runs = count_symbol_runs(text);
    EXPECT_EQ(runs.nm, count_consecutive_nm_symbol_lines(text)) << text;
    EXPECT_EQ(runs.objdump, count_consecutive_objdump_symbol_rows(text)) << text;
  }
  // The answer for nm is 3 and not 4, since the lone T main at the top is cut off from the later
  // three and must not be added to them.
  const SymbolRuns mixed = count_symbol_runs(texts[2]);
  EXPECT_EQ(mixed.nm, 3u);
  EXPECT_EQ(mixed.objdump, 2u);
}

// ---- nm ------------------------------------------------------------------------

TEST(NmSymbols, TheListingOfTheExample) {
  // T and U rows keep type and name but lose the address. The lower-case types end up in one
  // closing line, where the two t rows and the d row become d=1 t=2, sorted by letter.
  const std::string_view listing =
      "0000000000001139 T main\n"
      "                 U puts\n"
      "0000000000004010 d sensor_table\n"
      "0000000000001040 t deregister_tm_clones\n"
      "0000000000001070 t register_tm_clones\n";
  EXPECT_EQ(count_consecutive_nm_symbol_lines(listing), 5u);
  EXPECT_EQ(compact_nm_symbols(listing), "$NM T main\n$NM U puts\n$NM local: d=1 t=2\n");
}

TEST(NmSymbols, LocalAndWeakTypesAreOnlyCounted) {
  // The w and v lines have blanks where an address would stand and still count as nm lines. With
  // no T or U line in the listing, the count line is the whole output.
  const std::string_view listing =
      "0000000000001000 t a\n0000000000001010 t b\n0000000000001020 t c\n0000000000004000 d data\n"
      "                 w __gmon_start__\n                 v weak_obj\n0000000000004010 b bss_var\n";
  EXPECT_EQ(compact_nm_symbols(listing), "$NM local: b=1 d=1 t=3 v=1 w=1\n");
}

TEST(NmSymbols, LinesWithASourceLocationGiveNothing) {
  // The source location after the tab takes the whole line out, name included; it is not merely
  // cut off. The plain line after it still gives its row.
  const std::string_view listing =
      "0000000000001139 T main\t/src/main.c:3\n0000000000001150 T helper\n";
  EXPECT_EQ(compact_nm_symbols(listing), "$NM T helper\n");
}

TEST(NmSymbols, ASingleLineIsNoRun) {
  // As with objdump rows, one line between other text is too little for a run.
  EXPECT_EQ(count_consecutive_nm_symbol_lines("x\n0000000000001139 T main\ny\n"), std::nullopt);
  // A type is one character, a letter or "?"; two letters or a digit are refused.
  EXPECT_TRUE(is_nm_type_token("?"));
  EXPECT_FALSE(is_nm_type_token("TT"));
  EXPECT_FALSE(is_nm_type_token("1"));
}

// ---- sections -------------------------------------------------------------------

TEST(Sections, ObjdumpRowsGiveNameAndSize) {
  // The line of flags under .interp must not be taken for a section. Sizes are copied as printed,
  // so 0000020c keeps its leading zeros and is not converted to decimal.
  const std::string_view table =
      "Sections:\n"
      "Idx Name          Size      VMA               LMA               File off  Algn\n"
      "  0 .interp       0000001c  0000000000000318  0000000000000318  00000318  2**0\n"
      "                  CONTENTS, ALLOC, LOAD, READONLY, DATA\n"
      " 15 .text         0000020c  0000000000001070  0000000000001070  00001070  2**4\n";
  EXPECT_EQ(compact_binutils_sections(table),
            "$SECTION .interp size=0000001c\n$SECTION .text size=0000020c\n");
}

TEST(Sections, ReadelfWideRowsAndTheNullRow) {
  // The size of a wide row is the third number after the type: address 0000000000000318, offset
  // 000318, then 00001c. Row 0 has no name in front of NULL and leaves nothing.
  const std::string_view table =
      "Section Headers:\n"
      "  [Nr] Name              Type            Address          Off    Size   ES Flg Lk Inf Al\n"
      "  [ 0]                   NULL            0000000000000000 000000 000000 00      0   0  0\n"
      "  [ 1] .interp           PROGBITS        0000000000000318 000318 00001c 00   A  0   0  1\n";
  EXPECT_EQ(compact_binutils_sections(table), "$SECTION .interp size=00001c\n");
}

TEST(Sections, ReadelfTwoLineRowsTakeTheSizeFromTheirSecondLine) {
  // Here the first line of a section ends with the offset, so its name has to be carried to the
  // next line, whose first number is the size. The second line of the unnamed row 0 must not
  // produce a row either.
  const std::string_view table =
      "Section Headers:\n"
      "  [Nr] Name              Type             Address           Offset\n"
      "       Size              EntSize          Flags  Link  Info  Align\n"
      "  [ 0]                   NULL             0000000000000000  00000000\n"
      "       0000000000000000  0000000000000000           0     0     0\n"
      "  [ 1] .interp           PROGBITS         0000000000000318  00000318\n"
      "       000000000000001c  0000000000000000   A       0     0     1\n"
      "  [25] .data             PROGBITS         0000000000004018  00003018\n"
      "       0000000000000010  0000000000000000  WA       0     0     8\n";
  EXPECT_EQ(compact_binutils_sections(table),
            "$SECTION .interp size=000000000000001c\n$SECTION .data size=0000000000000010\n");
}

TEST(Sections, AHeaderAloneGivesNothing) {
  // No tag line remains from the header, unlike the size table below, whose header alone already
  // gives $SIZE.
  EXPECT_EQ(compact_binutils_sections("Sections:\nIdx Name          Size      VMA\n"), "");
}

// ---- size ------------------------------------------------------------------------

TEST(SizeTable, OneRowPerFileAfterTheTagLine) {
  // The hex column is left out, as it repeats the dec column: 1418 + 600 + 8 is 2026, which is 7ea
  // in hex.
  EXPECT_EQ(compact_size_table("   text\t   data\t    bss\t    dec\t    hex\tfilename\n"
                               "   1418\t    600\t      8\t   2026\t    7ea\ta.out\n"),
            "$SIZE\n$SIZE a.out text=1418 data=600 bss=8 dec=2026\n");
  // The last column may be titled "file" as well as "filename", and tabs or blanks may separate
  // the titles.
  EXPECT_EQ(compact_size_table("   text    data     bss     dec     hex file\n"), "$SIZE\n");
  EXPECT_TRUE(size_header_re().is_match("   text    data     bss     dec     hex file"));
}

// ---- ar ----------------------------------------------------------------------------

TEST(ArCreate, TheVerboseReportOfCreatingAnArchive) {
  // The report opens with the echoed command and the "creating" line. Neither adds to the count of
  // 2, which matches the two "a - " lines, and the archive name appears once in the rows.
  const std::string_view report =
      "ar rcsv libcore.a ring_buffer.o parser.o\nar: creating libcore.a\na - ring_buffer.o\n"
      "a - parser.o\n";
  EXPECT_EQ(has_ar_create_block(report), 2u);
  EXPECT_EQ(compact_ar_create(report),
            "$AR_CREATE archive libcore.a\n$AR_CREATE ring_buffer.o\n$AR_CREATE parser.o\n");
  // Member lines without the "ar: creating" line are no report, even though there are two of them.
  EXPECT_EQ(has_ar_create_block("a - ring_buffer.o\na - parser.o\n"), std::nullopt);
}

// Only the last extension decides, so calibrate.c.o counts as o and not as c. The summary is a
// single line without a line feed at its end, unlike the rows of the other listings.
TEST(ArMembers, FourObjectsAndOneSourceFile) {
  const std::string_view listing =
      "calibrate.c.o\nfilter.c.o\ntelemetry.c.o\nunits.c.o\nsensor_units_notes.c\n";
  EXPECT_EQ(find_ar_member_block(listing), 5u);
  EXPECT_EQ(compact_ar_members(listing), "$AR archive 5 members (c=1, o=4)");
}

// At least three members are needed and at most two other lines are tolerated, wherever they
// stand. A blank line is not counted as one of the others: x, a blank line and y still leave three
// members accepted.
TEST(ArMembers, AtMostTwoOtherLines) {
  EXPECT_EQ(find_ar_member_block("a.o\nb.o\nc.o\nx\ny\nz\n"), std::nullopt);
  EXPECT_EQ(find_ar_member_block("a.o\nb.o\nc.o\nx\ny\n"), 3u);
  EXPECT_EQ(find_ar_member_block("a.o\nb.o\n"), std::nullopt);
  EXPECT_EQ(find_ar_member_block("x\ny\nz\na.o\nb.o\nc.o\n"), std::nullopt);
  EXPECT_EQ(find_ar_member_block("x\n\ny\na.o\nb.o\nc.o\n"), 3u);
}

TEST(ArMembers, EveryExtensionNamesAMember) {
  // The second text has enough members with x.a, y.o and z.o. It fails because recipe, ab and "x
  // o" are not members and make three other lines, one more than allowed.
  EXPECT_EQ(find_ar_member_block("x.a\ny.cc\nz.cpp\nw.s\nv.lib\nu.obj\nt.c\ns.o\n"), 8u);
  // Ending on an extension's last letter is not enough.
  EXPECT_EQ(find_ar_member_block("x.a\ny.o\nz.o\nrecipe\nab\nx o\n"), std::nullopt);
}

TEST(ArMembers, ExtensionsComeFromTheLastComponent) {
  // The dot in the directory src.d is ignored, so b.o is counted under o. In the next listing the
  // name .o has no extension and is counted under an empty one, which prints as "=1" and sorts
  // first.
  EXPECT_EQ(compact_ar_members("lib/a.o\nsrc.d/b.o\nc.obj\nd.lib\n"),
            "$AR archive 4 members (lib=1, o=2, obj=1)");
  // A last component that starts with its only dot has no extension.
  EXPECT_EQ(compact_ar_members("lib/.o\na.o\nb.o\n"), "$AR archive 3 members (=1, o=2)");
}

// ---- dispatch ------------------------------------------------------------------------

class DispatchTest : public testing::TestWithParam<TextCase> {};

// Each case must give rows, so an empty result ends the test before *rows is read.
TEST_P(DispatchTest, TheFirstKindDecides) {
  const TextCase& c = GetParam();
  const std::optional<std::string> rows = compress_binutils_block(c.input);
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(*rows, c.output);
}

// The rows come from one kind, and the other tables of the text are dropped:
// section_and_symbol_tables has a .text section but gives no $SECTION row, because the symbol rows
// decide. The input of unindented_section_header is that of section_header_before_a_size_table
// without its last line, so that line alone turns the answer from $SECTION to $SIZE.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DispatchTest,
    testing::Values(
        TextCase{"disassembly_with_relocation_lines",
                 "Disassembly of section .text:\n\n0000000000000000 <f>:\n"
                 "  29:\te8 00 00 00 00       \tcall   2e <f+0x2e>\n"
                 "\t\t\t2a: R_X86_64_PLT32\tsprintf-0x4\n",
                 "$FUNC f\n$ASM call 2e <f+0x2e>\n$ASM R_X86_64_PLT32 sprintf-0x4\n"},
        TextCase{"section_and_symbol_tables",
                 "Sections:\nIdx Name          Size      VMA\n"
                 "  0 .text         0000020c  0000000000001070\n\nSYMBOL TABLE:\n"
                 "0000000000001139 l     F .text\t0000000000000010 helper\n"
                 "0000000000001159 g     F .text\t0000000000000074 main\n",
                 "$OBJ F main\n$OBJ local: F=1\n"},
        TextCase{"size_header_without_rows", "   text    data     bss     dec     hex filename\n",
                 "$SIZE\n"},
        // Both tables: the size table is asked about first, wherever its
        // header stands.
        TextCase{"section_header_before_a_size_table",
                 "Section Headers:\n  [Nr] Name Type\n"
                 "  [ 1] .interp           PROGBITS        0000000000000318 000318 00001c 00   A  0   0  1\n"
                 "   text    data     bss     dec     hex filename\n",
                 "$SIZE\n"},
        // Both symbol listings: the objdump rows are asked about first.
        TextCase{"nm_lines_before_objdump_rows",
                 "0000000000001139 T main\n                 U puts\n\n"
                 "0000000000001139 l     F .text\t0000000000000010 helper\n"
                 "0000000000001159 g     F .text\t0000000000000074 main\n",
                 "$OBJ F main\n$OBJ local: F=1\n"},
        TextCase{"unindented_section_header",
                 "Section Headers:\n  [Nr] Name Type\n"
                 "  [ 1] .interp           PROGBITS        0000000000000318 000318 00001c 00   A  0   0  1\n",
                 "$SECTION .interp size=00001c\n"}),
    CaseName{});

TEST(Dispatch, AnIndentedColumnHeaderAloneIsNoSectionTable) {
  // The column header counts only at the start of a line. Indented, it opens no table, and the
  // row-like line below it does not make up for that.
  EXPECT_EQ(compress_binutils_block("  [Nr] Name              Type\n  12 .text 0000020c\n"), std::nullopt);
}

TEST(Dispatch, ACompilerLogIsNoBlock) {
  EXPECT_EQ(compress_binutils_block("cc -c a.c\nmake: Nothing to be done for 'all'.\n"), std::nullopt);
}

// Rows that cover nothing would turn the slice into nothing.
TEST(Dispatch, EmptyRowsGiveNoResult) {
  // The header alone satisfies has_objdump_disasm_block but gives no rows, and the result is then
  // an empty optional and not an empty string.
  EXPECT_EQ(compress_binutils_block("Disassembly of section .text:\n"), std::nullopt);
  EXPECT_EQ(compress_binutils_block("build log\nSections:\nmore text\n"), std::nullopt);
}

// A build log that mentions a listing keeps its diagnostics: a "Sections:"
// line or an archive report must not turn it into rows.
TEST(Dispatch, ALineWithACompilerDiagnosticKeepsTheSliceFromTheRows) {
  EXPECT_EQ(compress_binutils_block("Sections:\n  0 .text 0000020c\n"
                                    "main.c:3:7: warning: unused variable 'x' [-Wunused-variable]\n"),
            std::nullopt);
  // This diagnostic has no file and line in front, yet it holds back the rows just as the compiler
  // warning does.
  EXPECT_EQ(compress_binutils_block("ar rcsv libcore.a a.o\na - a.o\n"
                                    "collect2: error: ld returned 1 exit status\n"),
            std::nullopt);
  // Three members and one other line would pass as an archive listing; the note is what prevents
  // it, so a mere note counts as a diagnostic too.
  EXPECT_EQ(compress_binutils_block("a.o\nb.o\nc.o\nx.c:1:1: note: here\n"), std::nullopt);
}

// ---- the byte tests ahead of the patterns -----------------------------------

// Lines of listings and build logs, edited with the bytes the tests decide
// on (hex digits, blanks of every kind, the scope letters, ":"), so that
// lines on both sides of each pattern come up often.
std::vector<std::string> edited_listing_lines(std::size_t count) {
  // The tables are mixed with compiler output, such as source excerpts with a number or a caret,
  // because those lines also open with blanks or digits.
  const std::vector<std::string> lines = {
      "    1139:\t55                   \tpush   %rbp",
      "  4:\t48 89 e5\tmov %rsp,%rbp",
      "0000000000001139 g     F .text\t0000000000000016              main",
      "0000000000000000 l    df *ABS*\t0000000000000000 crt1.o",
      "00001000 w   O .data 00000004 weak_var",
      "0000000000001139 T main",
      "                 U puts@GLIBC_2.2.5",
      "00000000000040 d _DYNAMIC",
      "   42 |   int x = 1;",
      "      |       ^",
      "main.c:3:7: warning: unused variable 'x' [-Wunused-variable]",
      "[ 50%] Building C object CMakeFiles/app.dir/main.c.o",
      "deadbeef: g",
      "",
  };
  // The runs of 8 and 16 blanks are as wide as the address column nm leaves empty for undefined
  // symbols. The escapes are white space outside ASCII: a no-break space, the next-line character
  // and an ideographic space.
  const std::vector<std::string> pieces = {
      " ", "  ", "\t", "\r", "\v", "\xC2\xA0", "\xC2\x85", "\xE3\x80\x80", "0", "7", "a", "f",
      "A", "F", "g", "l", "w", "x", ":", ": ", ":\t", "        ", "                ", "_", "$", "|"};
  // The generator starts afresh from one seed in each call, so the tests that ask for 40000 lines
  // all work on the same ones.
  std::mt19937 rng(11);
  std::vector<std::string> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string line = lines[rng() % lines.size()];
    // One line in four stays as it is, which keeps enough well-formed lines in the set for the
    // minimum counts of the tests.
    if (rng() % 4 != 0) line = test_support::edit_with_pieces(line, pieces, rng);
    out.push_back(std::move(line));
  }
  return out;
}

TEST(LineTests, InstructionAndNmLineTestsHoldAgainstTheirPatterns) {
  std::size_t instructions = 0;
  std::size_t nm_lines = 0;
  for (const std::string& line : edited_listing_lines(40000)) {
    // The byte test for instructions has to agree with its pattern both ways, since it stands in
    // for it.
    const bool instruction = objdump_inst_offset_re().is_match(line);
    instructions += instruction ? 1 : 0;
    ASSERT_EQ(is_instruction_line(line), instruction) << line;
    // The nm test is a prefilter: it must let through each line the pattern matches but may accept
    // more, so lines the pattern refuses are not checked.
    if (nm_symbol_line_re().is_match(line)) {
      ++nm_lines;
      ASSERT_TRUE(may_be_nm_symbol_line(line)) << line;
    }
  }
  // Both patterns matched often enough for the comparison to mean something.
  EXPECT_GT(instructions, 2000u);
  EXPECT_GT(nm_lines, 2000u);
}

// The symbol row parser against its contract read off the words alone:
// value, scope, [kind,] section, size, name.
TEST(LineTests, SymbolRowsAreWhatTheirWordsSay) {
  // Accepts both cases of hex digits, and the minimum length keeps out words that are too short.
  const auto hex_of_length = [](std::string_view s, std::size_t min, std::size_t max) {
    return s.size() >= min && s.size() <= max &&
           s.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
  };
  std::size_t rows = 0;
  for (const std::string& line : edited_listing_lines(40000)) {
    // Only the first two and the last two words are tested, so an optional kind in the middle
    // makes no difference. In "00001000 w O .data 00000004 weak_var" there are six words, and the
    // size is found as the last but one. Testing n >= 5 first keeps the indexes within the list.
    const std::vector<std::string_view> w = core::text::split_whitespace(line);
    const std::size_t n = w.size();
    const bool row = n >= 5 && hex_of_length(w[0], 4, 16) &&
                     (w[1] == "g" || w[1] == "l" || w[1] == "w") && hex_of_length(w[n - 2], 2, 16) &&
                     std::string_view("$_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")
                             .find(w[n - 1].front()) != std::string_view::npos;
    rows += row ? 1 : 0;
    ASSERT_EQ(parse_objdump_symbol_row(line).has_value(), row) << line;
  }
  EXPECT_GT(rows, 2000u);
}

// The block tests read each line's words without building the row: a line
// counts exactly where its parser reads it.
TEST(LineTests, BlockTestsCountTheLinesTheirParsersRead) {
  std::vector<std::string> lines = edited_listing_lines(40000);
  // Random edits rarely hit these edges: a row one word short, a size of one digit, a name that
  // opens with a digit, byte groups written together or with an odd number of digits, and Unicode
  // blanks between or after the words.
  for (const char* line :
       {"0000 g 00 main", "0000 g .text 00 main", "0000 g F .text 00 main", "0000 l .text 00 1main",
        "0000 l .text 0 main", "0000 w .text 00 $x", "0000\xC2\xA0g .text 00 main", "0000 g .text 00 m\xC2\xA0",
        "  4:\te8ee\tcall x", "  4:\te8 ee\t", "  4:\te8ee", "  4:\t55 push", "  4:\t555 push",
        "  4:\te8eeff00aa call", "  4:\t\xE3\x80\x80 55 push", "  4:\t55\xC2\x85", "  4:\t55 \xC2\x85"}) {
    lines.emplace_back(line);
  }
  std::size_t rows = 0;
  std::size_t instructions = 0;
  for (const std::string& line : lines) {
    const bool row = parse_objdump_symbol_row(line).has_value();
    rows += row ? 1 : 0;
    // The line is doubled because a run needs two rows; a line its parser refuses must then give
    // no run at all.
    ASSERT_EQ(count_consecutive_objdump_symbol_rows(line + "\n" + line).has_value(), row) << line;
    // A line with ">:" may be a label, and two labels make a block without any instruction, so the
    // comparison below would not hold for it.
    if (core::text::contains(line, ">:")) continue;
    const std::optional<std::string> parsed = parse_objdump_disasm_instruction(line);
    const bool instruction = parsed.has_value();
    instructions += instruction ? 1 : 0;
    // Three copies are the smallest text that makes a block out of instruction lines alone.
    ASSERT_EQ(has_objdump_disasm_block(line + "\n" + line + "\n" + line), instruction) << line;
    // Lines ending in a carriage return are left out of the exact text comparison only; the block
    // test above still covers them.
    if (!line.ends_with('\r')) {
      // Compacting does not ask for a block first: a single instruction line already gives its
      // $ASM row, and other lines give an empty string.
      ASSERT_EQ(compact_objdump_disasm(line), instruction ? "$ASM " + *parsed + "\n" : "") << line;
    }
  }
  EXPECT_GT(rows, 2000u);
  EXPECT_GT(instructions, 2000u);
}

TEST(LineTests, HeaderLinesOpenAsTheirPatternsDo) {
  // The prose line "the 3 sections are" matches one of the patterns as well. The prefilter has to
  // let it through, since it may not refuse anything the patterns accept.
  for (const std::string_view line :
       {"   text\t   data\t    bss\t    dec\t    hex\tfilename", "Sections:", "Idx Name          Size",
        "Symbol table '.symtab' contains 3 entries:", "the 3 sections are", "Section Headers:", "[Nr] Name              Type"}) {
    const bool matched = size_header_re().is_match(line) || binutils_section_header_re().is_match(line) ||
                         readelf_section_header_re().is_match(line);
    EXPECT_TRUE(matched) << line;
    EXPECT_TRUE(may_be_binutils_header_line(line)) << line;
  }
  // An indented header is refused here, in keeping with the dispatch test above, where an indented
  // column header opens no table.
  EXPECT_FALSE(may_be_binutils_header_line("  Sections:"));
  EXPECT_FALSE(may_be_binutils_header_line("main.c:3:7: warning: unused"));
}

// readelf's section rows, edited with the bytes their words are made of: a
// trimmed line of ASCII bytes, read without the patterns, gives the groups
// the patterns capture.
TEST(LineTests, ReadelfRowsReadAsThePatternsRead) {
  // The samples cover rows that stop at the offset, a complete wide row, the unnamed row 0 and the
  // line of column titles, so both patterns meet lines they take and lines they refuse.
  const std::vector<std::string> lines = {
      "[ 1] .interp           PROGBITS         0000000000000318  00000318",
      "[ 0]                   NULL             0000000000000000  00000000",
      "[13] .text PROGBITS 0000000000001040 001040 000113 00  AX  0   0 16",
      "[ 2] .note.gnu.property NOTE  0000000000000338  00000338",
      "[Nr] Name              Type             Address           Offset",
  };
  const std::vector<std::string> pieces = {" ", "  ", "\t", "\v", "0", "a", "F", "x", "[", "]", ".", "\xC2\xA0"};
  std::mt19937 rng(41);
  size_t rows = 0;
  size_t heads = 0;
  // Two results are the same when both are empty, or when their groups agree in number, text and
  // start. Text alone would not do: equal digits can stand twice in a row, and a reader that took
  // the wrong word would go unnoticed.
  const auto same = [](const std::optional<core::regex::Captures>& a, const std::optional<core::regex::Captures>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    if (a->size() != b->size()) return false;
    for (size_t i = 0; i < a->size(); ++i) {
      if (a->get(i) != b->get(i)) return false;
      if (a->group(i) && a->group(i)->start != b->group(i)->start) return false;
    }
    return true;
  };
  for (int round = 0; round < 30000; ++round) {
    std::string line = lines[rng() % lines.size()];
    if (rng() % 4 != 0) line = test_support::edit_with_pieces(line, pieces, rng);
    // The readers are compared with the patterns on trimmed lines only, so a caller has to trim
    // first to rely on this agreement.
    const std::string_view t = core::text::trim(line);
    const std::optional<core::regex::Captures> row = readelf_section_row_re().captures(t);
    const std::optional<core::regex::Captures> head = readelf_section_head_re().captures(t);
    rows += row ? 1 : 0;
    heads += head ? 1 : 0;
    ASSERT_TRUE(same(readelf_row_captures(t), row)) << line;
    ASSERT_TRUE(same(readelf_head_captures(t), head)) << line;
  }
  // Rows and heads are counted apart, since plenty of matches for one pattern would say nothing
  // about the other reader.
  EXPECT_GT(rows, 2000u);
  EXPECT_GT(heads, 2000u);
}

}  // namespace
}  // namespace quellarix::plugins::gcc_log_plugin::methods
