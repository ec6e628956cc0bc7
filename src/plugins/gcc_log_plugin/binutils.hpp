// Listings of the binutils tools (objdump, nm, readelf, size, ar) rewritten
// as a whole into short rows: "$FUNC"/"$ASM" for disassembly, "$RELOC",
// "$OBJ" and "$NM" for relocations and symbols, "$SECTION", "$SIZE",
// "$AR_CREATE" and "$AR archive". Each kind has a recognition test, which
// the plugin's detection also reads, and a compactor that writes only its
// own rows. All functions are pure and safe to call from any thread.
//
// Lines are the pieces between line feeds (one "\r" before a line feed
// dropped); trimming and tokens follow Unicode white space.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/regex/regex.hpp"

namespace quellarix::plugins::gcc_log_plugin::methods {

// ---- objdump ----------------------------------------------------------------

struct RelocationRow {
  std::string type;    // R_X86_64_PC32
  std::string symbol;  // puts (an addend such as -0x4 cut off)
};

struct SymbolRow {
  std::string_view scope;  // "g", "l" or "w"
  std::string_view kind;   // F, O, df, ...; empty for a five-token row
  std::string_view name;
};

// At least two function labels, at least three instruction lines, or a
// "Disassembly of section " line.
[[nodiscard]] bool has_objdump_disasm_block(std::string_view text);
// "mnemonic operands" of an instruction line ("  4:\t48 89 e5\tmov %rsp,%rbp");
// the address and the raw bytes are left out. Only a line in objdump's
// columns is one: a tab after the offset's colon and a mnemonic that opens
// with a letter, "." or "(", or a blank before a relocation's "R_" type.
// Indented "key: value" lines ("  80: http") are none.
[[nodiscard]] std::optional<std::string> parse_objdump_disasm_instruction(std::string_view line);
// 2, 4, 6 or 8 hexadecimal digits: one column of raw instruction bytes.
[[nodiscard]] bool is_machine_byte_token(std::string_view token);
// "$FUNC name" per label and "$ASM instruction" per instruction line.
[[nodiscard]] std::string compact_objdump_disasm(std::string_view text);

// A relocation header ("RELOCATION RECORDS FOR [...]:" or readelf's
// "Relocation section '...' at offset") and at least one relocation row.
[[nodiscard]] bool has_objdump_reloc_block(std::string_view text);
[[nodiscard]] std::optional<RelocationRow> parse_objdump_reloc_row(std::string_view line);
// "$RELOC type symbol" per relocation row.
[[nodiscard]] std::string compact_objdump_relocations(std::string_view text);

// A symbol table row of objdump -t: value, scope, [kind,] section, size, name.
// The views point into `line`.
[[nodiscard]] std::optional<SymbolRow> parse_objdump_symbol_row(std::string_view line);
// The longest run of consecutive symbol rows, when at least 2.
[[nodiscard]] std::optional<std::size_t> count_consecutive_objdump_symbol_rows(std::string_view text);
// "$OBJ kind name" per global or weak symbol, then "$OBJ local: F=2 O=1"
// counting the local ones by kind ("?" for none).
[[nodiscard]] std::string compact_objdump_symbols(std::string_view text);

// ---- nm, sections, size, ar -------------------------------------------------

// The longest run of consecutive nm lines, when at least 2.
[[nodiscard]] std::optional<std::size_t> count_consecutive_nm_symbol_lines(std::string_view text);
// count_consecutive_nm_symbol_lines and count_consecutive_objdump_symbol_rows
// of one text, read in one walk over its lines.
struct SymbolRuns {
  std::optional<std::size_t> nm;
  std::optional<std::size_t> objdump;
};
[[nodiscard]] SymbolRuns count_symbol_runs(std::string_view text);
// One ASCII letter or "?".
[[nodiscard]] bool is_nm_type_token(std::string_view token);
// "$NM T main" per symbol of an upper-case type (or "?"), then
// "$NM local: d=1 t=3" counting the others by type.
[[nodiscard]] std::string compact_nm_symbols(std::string_view text);

// A readelf -W section row: groups name and size. And the first line of
// readelf's two-line row: groups name and, when present, type.
[[nodiscard]] const core::regex::Regex& readelf_section_row_re();
[[nodiscard]] const core::regex::Regex& readelf_section_head_re();
// What those two patterns capture on a trimmed line, the same groups; a
// line of ASCII bytes is read without the patterns.
[[nodiscard]] std::optional<core::regex::Captures> readelf_row_captures(std::string_view trimmed);
[[nodiscard]] std::optional<core::regex::Captures> readelf_head_captures(std::string_view trimmed);

// "$SECTION name size=hex" per section row of objdump -h or readelf -S.
[[nodiscard]] std::string compact_binutils_sections(std::string_view text);

// "$SIZE", then "$SIZE file text=.. data=.. bss=.. dec=.." per row.
[[nodiscard]] std::string compact_size_table(std::string_view text);

// The number of "a - member" lines when at least one stands with an
// "ar ... rcs" command or an "ar: creating " line.
[[nodiscard]] std::optional<std::size_t> has_ar_create_block(std::string_view text);
// "$AR_CREATE archive name" and "$AR_CREATE member" rows.
[[nodiscard]] std::string compact_ar_create(std::string_view text);

// The number of member names when at least 3 of the non-empty lines are
// object, archive or source file names and at most 2 are not.
[[nodiscard]] std::optional<std::size_t> find_ar_member_block(std::string_view text);
// "$AR archive {n} members (c=1, o=4)": the members counted by extension.
// No line end.
[[nodiscard]] std::string compact_ar_members(std::string_view text);

// ---- patterns the detection reads as well ---------------------------------

// "  4:\t" and the like: blanks, a lower-case hex offset, ":" and a blank.
[[nodiscard]] const core::regex::Regex& objdump_inst_offset_re();
// Whether objdump_inst_offset_re matches the line: its bytes settle it
// unless a byte past ASCII follows the leading blanks.
[[nodiscard]] bool is_instruction_line(std::string_view line);

// An nm line: a value of 8 to 16 lower-case hex digits (or 16 blanks), the
// type letter and the name.
[[nodiscard]] const core::regex::Regex& nm_symbol_line_re();
// False only for lines nm_symbol_line_re cannot match.
[[nodiscard]] bool may_be_nm_symbol_line(std::string_view line);

// Whether a line may match one of the three header patterns below: the
// section headers open with "S", "I", "T", "t" or "[", and size's holds
// "text". Lines it refuses need no search.
[[nodiscard]] bool may_be_binutils_header_line(std::string_view line);
[[nodiscard]] const core::regex::Regex& size_header_re();
[[nodiscard]] const core::regex::Regex& size_row_re();
[[nodiscard]] const core::regex::Regex& binutils_section_header_re();
[[nodiscard]] const core::regex::Regex& readelf_section_header_re();

// ---- dispatch ----------------------------------------------------------------

// The rows of the first block kind the text is, tested in the order
// disassembly, relocations, objdump symbols, nm symbols, size table, section
// table, ar creation, ar members. Nothing when it is none of them, when the
// kind's rows come out empty, or when a line carries a compiler diagnostic
// ("error:", "warning:", "note:"): such a slice is a build log that merely
// mentions a listing, and its diagnostics must not be lost to the rows.
[[nodiscard]] std::optional<std::string> compress_binutils_block(std::string_view text);

}  // namespace quellarix::plugins::gcc_log_plugin::methods
