#include "plugins/gcc_log_plugin/binutils.hpp"

#include <algorithm>
#include <map>
#include <vector>

#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "plugins/gcc_log_plugin/build_stats.hpp"

namespace quellarix::plugins::gcc_log_plugin::methods {

namespace text = core::text;
using core::regex::Match;
using core::regex::Regex;

namespace {

using CountMap = std::map<std::string, std::uint64_t, std::less<>>;

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_lower_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool all_hex(std::string_view s) { return std::all_of(s.begin(), s.end(), is_hex_digit); }

bool hex_of_length(std::string_view s, std::size_t min, std::size_t max) {
  return s.size() >= min && s.size() <= max && all_hex(s);
}

// Whether `line` may open as a symbol row does, a value of 4 to 16 hex
// digits and then the scope "g", "l" or "w" as words of their own, judged
// from the leading bytes: most lines open otherwise (a source excerpt's
// line number is followed by "|") and are settled without being split into
// words. A byte past ASCII may be a Unicode blank, so such a line is left to
// the split.
bool may_open_as_symbol_row(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && text::is_ascii_space_byte(line[i])) ++i;
  const std::size_t start = i;
  while (i < line.size() && is_hex_digit(line[i])) ++i;
  if (i == line.size()) return false;
  if (static_cast<unsigned char>(line[i]) >= 0x80) return true;
  if (!text::is_ascii_space_byte(line[i]) || i - start < 4 || i - start > 16) return false;
  while (i < line.size() && text::is_ascii_space_byte(line[i])) ++i;
  if (i + 1 >= line.size()) return false;
  if (static_cast<unsigned char>(line[i]) >= 0x80) return true;
  if (line[i] != 'g' && line[i] != 'l' && line[i] != 'w') return false;
  return text::is_ascii_space_byte(line[i + 1]) || static_cast<unsigned char>(line[i + 1]) >= 0x80;
}

void count(CountMap& counts, std::string_view key) {
  auto it = counts.find(key);
  if (it == counts.end()) it = counts.emplace(std::string(key), 0).first;
  it->second = text::sat_add(it->second, 1);
}

// "key=n" per entry, in ascending byte order of the key, each entry after
// `before_each` and entries apart by `between`.
void append_counts(std::string& out, const CountMap& counts, std::string_view before_each,
                   std::string_view between) {
  bool first = true;
  for (const auto& [key, n] : counts) {
    if (!first) out.append(between);
    first = false;
    out.append(before_each).append(key).push_back('=');
    out.append(std::to_string(n));
  }
}

void append_row(std::string& out, std::string_view tag, std::string_view a, std::string_view b) {
  out.append(tag);
  out.append(a);
  if (!b.empty()) {
    out.push_back(' ');
    out.append(b);
  }
  out.push_back('\n');
}

// The longest run of consecutive lines for which `is_row` holds, when at
// least 2.
template <class Pred>
std::optional<std::size_t> longest_run(std::string_view s, Pred&& is_row) {
  std::size_t run = 0;
  std::size_t best = 0;
  for (std::string_view line : text::each_line(s)) {
    run = is_row(line) ? run + 1 : 0;
    best = std::max(best, run);
  }
  if (best < 2) return std::nullopt;
  return best;
}

// What objdump prints ahead of each disassembled section.
constexpr std::string_view kDisasmHeader = "Disassembly of section ";
const Regex& objdump_func_label_re() {
  static const Regex re(R"(^[0-9a-f]{4,16}\s+<(\S+)>:$)");
  return re;
}
const Regex& objdump_reloc_header_re() {
  static const Regex re(
      R"(^(?:RELOCATION RECORDS FOR \[\S+\]:|Relocation section '\S+' at offset))");
  return re;
}
const Regex& ar_member_re() {
  static const Regex re(R"(^[A-Za-z0-9_$][A-Za-z0-9_.$@/-]*\.(?:o|obj|a|c|cc|cpp|s|lib)$)");
  return re;
}

// Whether a trimmed line names an archive member as ar_member_re reads it.
// The name ends with the last letter of one of its extensions: most lines
// do not, and cost no search.
bool is_ar_member_name(std::string_view t) {
  if (t.empty() || std::string_view("ojacpsb").find(t.back()) == std::string_view::npos) return false;
  return ar_member_re().is_match(t);
}

// The trimmed non-empty lines that name archive members.
std::vector<std::string_view> ar_members(std::string_view s) {
  std::vector<std::string_view> members;
  for (std::string_view line : text::each_line(s)) {
    const std::string_view t = text::trim(line);
    if (is_ar_member_name(t)) members.push_back(t);
  }
  return members;
}

// The lower-cased extension of a member's last path component; empty for a
// component whose only dot starts it.
std::string member_extension(std::string_view member) {
  if (const std::size_t slash = member.rfind('/'); slash != std::string_view::npos) {
    member.remove_prefix(slash + 1);
  }
  const std::size_t dot = member.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return text::ascii_lower(member.substr(dot + 1));
}

}  // namespace

// ---- objdump ----------------------------------------------------------------

bool is_machine_byte_token(std::string_view token) {
  return token.size() >= 2 && token.size() <= 8 && token.size() % 2 == 0 && all_hex(token);
}

bool is_instruction_line(std::string_view line) {
  // The pattern's blanks run up to the offset's first digit, which no blank
  // is, so they are the line's whole leading run, and the bytes after it
  // decide. Where that run meets a byte past ASCII (a Unicode blank may
  // stand there), the pattern is asked.
  std::size_t i = 0;
  while (i < line.size() && text::is_ascii_space_byte(line[i])) ++i;
  if (i < line.size() && static_cast<unsigned char>(line[i]) >= 0x80) return objdump_inst_offset_re().is_match(line);
  if (i == 0) return false;
  const std::size_t digits = i;
  while (i < line.size() && i - digits <= 8 && is_lower_hex_digit(line[i])) ++i;
  const std::size_t n = i - digits;
  return n >= 1 && n <= 8 && i + 1 < line.size() && line[i] == ':' && (line[i + 1] == ' ' || line[i + 1] == '\t');
}

namespace {

// Whether the words after an instruction line's offset stand as objdump
// writes them. It puts a tab after the offset's colon, then the raw bytes
// or the mnemonic, which opens with a letter, "." (".word") or "(" ("(bad)");
// a blank there only before the type of a relocation it lists inside the
// code ("  2a: R_X86_64_PLT32 sq-0x4"). Indented "key: value" lines have a
// blank there too ("  80: http", readelf's "     1: 0000000000000000  0 FUNC"),
// and their keys and numbers would be lost to the rows. `after` is the text
// right after the colon, `mnemonic` the first word past the bytes.
bool in_objdump_columns(std::string_view after, std::string_view mnemonic) {
  if (after.empty() || mnemonic.empty()) return false;
  if (after.front() != '\t') return mnemonic.starts_with("R_") && mnemonic.data() == text::trim_start(after).data();
  const char c = mnemonic.front();
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '(';
}

}  // namespace

std::optional<std::string> parse_objdump_disasm_instruction(std::string_view line) {
  if (!is_instruction_line(line)) return std::nullopt;
  const std::vector<std::string_view> tokens = text::split_whitespace(line);
  if (tokens.empty() || !tokens.front().ends_with(':')) return std::nullopt;
  std::size_t mnemonic = 1;
  while (mnemonic < tokens.size() && is_machine_byte_token(tokens[mnemonic])) ++mnemonic;
  if (mnemonic >= tokens.size()) return std::nullopt;
  const std::size_t colon_end = static_cast<std::size_t>(tokens.front().data() - line.data()) + tokens.front().size();
  if (!in_objdump_columns(line.substr(colon_end), tokens[mnemonic])) return std::nullopt;
  std::string out(tokens[mnemonic]);
  for (std::size_t i = mnemonic + 1; i < tokens.size(); ++i) {
    out.push_back(' ');
    out.append(tokens[i]);
  }
  return out;
}

namespace {

// The words of a line as split_whitespace cuts them, one at a time and
// without a list; for ASCII lines only, where its white space is
// is_ascii_space_byte.
class AsciiWords {
 public:
  explicit AsciiWords(std::string_view line) : line_(line) {}
  // The text after the last word read.
  [[nodiscard]] std::string_view rest() const { return line_.substr(at_); }
  // The next word; empty once none is left.
  std::string_view next() {
    while (at_ < line_.size() && text::is_ascii_space_byte(line_[at_])) ++at_;
    const std::size_t start = at_;
    while (at_ < line_.size() && !text::is_ascii_space_byte(line_[at_])) ++at_;
    return line_.substr(start, at_ - start);
  }

 private:
  std::string_view line_;
  std::size_t at_ = 0;
};

// The mnemonic of an ASCII instruction line as parse_objdump_disasm_instruction
// finds it, past the offset and the machine bytes, with `words` left right
// after it; empty when the line has none.
std::string_view mnemonic_of(AsciiWords& words) {
  std::string_view word = words.next();
  if (word.empty() || !word.ends_with(':')) return {};
  const std::string_view after = words.rest();
  do {
    word = words.next();
  } while (!word.empty() && is_machine_byte_token(word));
  return in_objdump_columns(after, word) ? word : std::string_view{};
}

// Whether parse_objdump_disasm_instruction reads the line, without writing
// the instruction out.
bool is_objdump_disasm_instruction(std::string_view line) {
  if (!is_instruction_line(line)) return false;
  if (!text::all_ascii(line)) return parse_objdump_disasm_instruction(line).has_value();
  AsciiWords words(line);
  return !mnemonic_of(words).empty();
}

// Appends the "$ASM" row of an instruction line, as
// parse_objdump_disasm_instruction reads it, without building its words
// first; false, with nothing appended, for any other line.
bool append_disasm_row(std::string& out, std::string_view line) {
  if (!is_instruction_line(line)) return false;
  if (!text::all_ascii(line)) {
    std::optional<std::string> instruction = parse_objdump_disasm_instruction(line);
    if (instruction) append_row(out, "$ASM ", *instruction, {});
    return instruction.has_value();
  }
  AsciiWords words(line);
  const std::string_view mnemonic = mnemonic_of(words);
  if (mnemonic.empty()) return false;
  out.append("$ASM ").append(mnemonic);
  for (std::string_view word = words.next(); !word.empty(); word = words.next()) out.append(1, ' ').append(word);
  out.push_back('\n');
  return true;
}

}  // namespace

bool has_objdump_disasm_block(std::string_view s) {
  std::size_t labels = 0;
  std::size_t instructions = 0;
  // Without the header or a label's ">:" anywhere, only instruction lines
  // can tell, and those are read untrimmed.
  if (!text::contains(s, kDisasmHeader) && !text::contains(s, ">:")) {
    // An instruction line has a tab right after its offset's colon, or a
    // relocation type ("R_...") as its first word there: a text with
    // neither anywhere has none.
    if (!text::contains(s, ":\t") && !text::contains(s, "R_")) return false;
    for (std::string_view line : text::each_line(s)) {
      if (is_objdump_disasm_instruction(line) && ++instructions >= 3) return true;
    }
    return false;
  }
  for (std::string_view line : text::each_line(s)) {
    const std::string_view t = text::trim(line);
    if (t.starts_with(kDisasmHeader)) return true;
    // A label ends the line with ">:", which most lines do not.
    if (t.ends_with(">:") && objdump_func_label_re().is_match(t)) {
      ++labels;
    } else if (is_objdump_disasm_instruction(line)) {
      ++instructions;
    }
    if (labels >= 2 || instructions >= 3) return true;
  }
  return false;
}

std::string compact_objdump_disasm(std::string_view s) {
  std::string out;
  for (std::string_view line : text::each_line(s)) {
    const std::string_view t = text::trim(line);
    if (t.empty() || t.starts_with(kDisasmHeader) || text::contains(t, "file format") ||
        t.ends_with("$(END)")) {
      continue;
    }
    // A label ends the line with ">:", which most lines do not.
    std::optional<core::regex::Captures> label;
    if (t.ends_with(">:")) label = objdump_func_label_re().captures(t);
    if (label) {
      append_row(out, "$FUNC ", label->str(1), {});
    } else {
      append_disasm_row(out, line);
    }
  }
  return out;
}

std::optional<RelocationRow> parse_objdump_reloc_row(std::string_view line) {
  // No word can start with "R_" where the two bytes do not occur.
  if (line.find("R_") == std::string_view::npos) return std::nullopt;
  const std::vector<std::string_view> tokens = text::split_whitespace(line);
  const auto type = std::find_if(tokens.begin(), tokens.end(), [](std::string_view t) {
    return t.size() >= 2 && t.starts_with("R_");
  });
  if (type == tokens.end() || type == tokens.begin()) return std::nullopt;
  if (!hex_of_length(*(type - 1), 8, 16)) return std::nullopt;
  const auto symbol = std::find_if(type + 1, tokens.end(),
                                   [](std::string_view t) { return !all_hex(t); });
  if (symbol == tokens.end()) return std::nullopt;
  std::string_view name = *symbol;
  if (const std::size_t minus = name.find("-0x"); minus != std::string_view::npos) {
    name = name.substr(0, minus);
  } else if (const std::size_t plus = name.find("+0x"); plus != std::string_view::npos) {
    name = name.substr(0, plus);
  }
  if (name.empty()) return std::nullopt;
  return RelocationRow{std::string(*type), std::string(name)};
}

bool has_objdump_reloc_block(std::string_view s) {
  // The header pattern's two forms open with these literals.
  if (!text::contains(s, "RELOCATION RECORDS FOR [") && !text::contains(s, "Relocation section '")) {
    return false;
  }
  bool header = false;
  bool row = false;
  for (std::string_view line : text::each_line(s)) {
    if (objdump_reloc_header_re().is_match(text::trim(line))) {
      header = true;
    } else if (!row && parse_objdump_reloc_row(line)) {
      row = true;
    }
    if (header && row) return true;
  }
  return false;
}

std::string compact_objdump_relocations(std::string_view s) {
  std::string out;
  for (std::string_view line : text::each_line(s)) {
    const std::string_view t = text::trim(line);
    if (t.empty() || objdump_reloc_header_re().is_match(t) || text::contains(t, "file format") ||
        t.starts_with("OFFSET") || text::contains(t, "Sym. Name")) {
      continue;
    }
    if (std::optional<RelocationRow> row = parse_objdump_reloc_row(line)) {
      append_row(out, "$RELOC ", row->type, row->symbol);
    }
  }
  return out;
}

std::optional<SymbolRow> parse_objdump_symbol_row(std::string_view line) {
  if (!may_open_as_symbol_row(line)) return std::nullopt;
  const std::vector<std::string_view> tokens = text::split_whitespace(line);
  const std::size_t n = tokens.size();
  if (n < 5) return std::nullopt;
  if (!hex_of_length(tokens[0], 4, 16)) return std::nullopt;
  const std::string_view scope = tokens[1];
  if (scope != "g" && scope != "l" && scope != "w") return std::nullopt;
  if (!hex_of_length(tokens[n - 2], 2, 16)) return std::nullopt;
  const std::string_view name = tokens[n - 1];
  if (!(text::is_ascii_letter(name.front()) || name.front() == '$' || name.front() == '_')) {
    return std::nullopt;
  }
  return SymbolRow{scope, n >= 6 ? tokens[2] : std::string_view{}, name};
}

namespace {

// Whether parse_objdump_symbol_row reads the line, without a list of its
// words.
bool is_objdump_symbol_row(std::string_view line) {
  if (!may_open_as_symbol_row(line)) return false;
  if (!text::all_ascii(line)) return parse_objdump_symbol_row(line).has_value();
  AsciiWords words(line);
  std::string_view first;
  std::string_view second;
  std::string_view before_last;
  std::string_view last;
  std::size_t n = 0;
  for (std::string_view word = words.next(); !word.empty(); word = words.next(), ++n) {
    if (n == 0) first = word;
    if (n == 1) second = word;
    before_last = last;
    last = word;
  }
  if (n < 5 || !hex_of_length(first, 4, 16)) return false;
  if (second != "g" && second != "l" && second != "w") return false;
  if (!hex_of_length(before_last, 2, 16)) return false;
  return text::is_ascii_letter(last.front()) || last.front() == '$' || last.front() == '_';
}

}  // namespace

std::optional<std::size_t> count_consecutive_objdump_symbol_rows(std::string_view s) {
  return longest_run(s, is_objdump_symbol_row);
}

std::string compact_objdump_symbols(std::string_view s) {
  std::string out;
  CountMap locals;
  for (std::string_view line : text::each_line(s)) {
    const std::optional<SymbolRow> row = parse_objdump_symbol_row(line);
    if (!row) continue;
    const std::string_view kind = row->kind.empty() ? std::string_view("?") : row->kind;
    if (row->scope == "l") {
      count(locals, kind);
    } else {
      append_row(out, "$OBJ ", kind, row->name);
    }
  }
  if (!locals.empty()) {
    out.append("$OBJ local:");
    append_counts(out, locals, " ", "");
    out.push_back('\n');
  }
  return out;
}

// ---- nm, sections, size, ar -------------------------------------------------

bool may_be_nm_symbol_line(std::string_view line) {
  // The value column is 8 to 16 lower-case hex digits or 16 spaces, and a
  // blank follows it: hex digits cannot stand in for that blank, so the
  // line's whole leading run of them is the column. Past ASCII, a Unicode
  // blank may follow, which only the pattern can tell.
  if (line.size() < 12) return false;
  if (line.starts_with("                ")) return true;
  std::size_t i = 0;
  while (i < line.size() && i <= 16 && is_lower_hex_digit(line[i])) ++i;
  if (i < 8 || i > 16 || i == line.size()) return false;
  return text::is_ascii_space_byte(line[i]) || static_cast<unsigned char>(line[i]) >= 0x80;
}

namespace {

bool is_nm_symbol_line(std::string_view line) {
  return may_be_nm_symbol_line(line) && nm_symbol_line_re().is_match(line);
}

}  // namespace

std::optional<std::size_t> count_consecutive_nm_symbol_lines(std::string_view s) {
  return longest_run(s, is_nm_symbol_line);
}

SymbolRuns count_symbol_runs(std::string_view s) {
  std::size_t nm_run = 0;
  std::size_t nm_best = 0;
  std::size_t objdump_run = 0;
  std::size_t objdump_best = 0;
  for (std::string_view line : text::each_line(s)) {
    nm_run = is_nm_symbol_line(line) ? nm_run + 1 : 0;
    nm_best = std::max(nm_best, nm_run);
    objdump_run = is_objdump_symbol_row(line) ? objdump_run + 1 : 0;
    objdump_best = std::max(objdump_best, objdump_run);
  }
  const auto at_least_two = [](std::size_t best) { return best < 2 ? std::nullopt : std::optional(best); };
  return {at_least_two(nm_best), at_least_two(objdump_best)};
}

bool is_nm_type_token(std::string_view token) {
  return token.size() == 1 && (text::is_ascii_letter(token[0]) || token[0] == '?');
}

std::string compact_nm_symbols(std::string_view s) {
  std::string out;
  CountMap locals;
  for (std::string_view line : text::each_line(s)) {
    if (!nm_symbol_line_re().is_match(line)) continue;
    const std::vector<std::string_view> tokens = text::split_whitespace(line);
    std::string_view type;
    std::string_view name;
    if (tokens.size() == 3) {
      type = tokens[1];
      name = tokens[2];
    } else if (tokens.size() == 2 && is_nm_type_token(tokens[0])) {
      type = tokens[0];
      name = tokens[1];
    } else {
      continue;
    }
    const char c = type.front();
    if ((c >= 'A' && c <= 'Z') || c == '?') {
      append_row(out, "$NM ", type, name);
    } else {
      count(locals, type);
    }
  }
  if (!locals.empty()) {
    out.append("$NM local:");
    append_counts(out, locals, " ", "");
    out.push_back('\n');
  }
  return out;
}

namespace {

bool is_lower_hex_run(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_lower_hex_digit); }

// The blank-separated words of an ASCII line after its "[ index]", with
// where each starts; nothing when the line does not open so.
std::optional<std::vector<std::string_view>> words_after_index(std::string_view t) {
  if (t.empty() || t[0] != '[') return std::nullopt;
  std::size_t i = 1;
  while (i < t.size() && text::is_ascii_space_byte(t[i])) ++i;
  const std::size_t digits = i;
  i = text::run_end(t, i, text::is_ascii_digit);
  if (i == digits || i == t.size() || t[i] != ']') return std::nullopt;
  ++i;
  if (i == t.size() || !text::is_ascii_space_byte(t[i])) return std::nullopt;
  std::vector<std::string_view> words;
  while (i < t.size()) {
    while (i < t.size() && text::is_ascii_space_byte(t[i])) ++i;
    const std::size_t start = i;
    while (i < t.size() && !text::is_ascii_space_byte(t[i])) ++i;
    if (i > start) words.push_back(t.substr(start, i - start));
  }
  return words;
}

std::optional<Match> match_of(std::string_view t, std::string_view part) {
  const auto start = static_cast<std::size_t>(part.data() - t.data());
  return Match{start, start + part.size(), part};
}

}  // namespace

std::optional<core::regex::Captures> readelf_row_captures(std::string_view t) {
  if (!text::all_ascii(t)) return readelf_section_row_re().captures(t);
  // On ASCII, \s is a blank and \S any other byte, so each word the
  // pattern reads is a whole blank-separated word; the size is the hex
  // that opens the sixth.
  const std::optional<std::vector<std::string_view>> words = words_after_index(t);
  if (!words || words->size() < 5 || !is_lower_hex_run((*words)[2]) || !is_lower_hex_run((*words)[3])) {
    return std::nullopt;
  }
  const std::string_view last = (*words)[4];
  std::size_t size = 0;
  while (size < last.size() && is_hex_digit(last[size])) ++size;
  if (size == 0) return std::nullopt;
  std::vector<std::optional<Match>> groups(3);
  groups[0] = match_of(t, t.substr(0, static_cast<std::size_t>(last.data() - t.data()) + size));
  groups[1] = match_of(t, (*words)[0]);
  groups[2] = match_of(t, last.substr(0, size));
  return core::regex::Captures(std::move(groups), &readelf_section_row_re());
}

std::optional<core::regex::Captures> readelf_head_captures(std::string_view t) {
  if (!text::all_ascii(t)) return readelf_section_head_re().captures(t);
  // The line ends with the two hex words; a type word may stand between
  // the name and them.
  const std::optional<std::vector<std::string_view>> words = words_after_index(t);
  if (!words || (words->size() != 3 && words->size() != 4) || !is_lower_hex_run(words->back()) ||
      !is_lower_hex_run((*words)[words->size() - 2])) {
    return std::nullopt;
  }
  std::vector<std::optional<Match>> groups(3);
  groups[0] = match_of(t, t);
  groups[1] = match_of(t, (*words)[0]);
  if (words->size() == 4) groups[2] = match_of(t, (*words)[1]);
  return core::regex::Captures(std::move(groups), &readelf_section_head_re());
}

std::string compact_binutils_sections(std::string_view s) {
  const std::vector<std::string_view> lines = text::split_lines(s);
  std::string out;
  auto section_row = [&out](std::string_view name, std::string_view size) {
    out.append("$SECTION ").append(name);
    if (!size.empty()) out.append(" size=").append(size);
    out.push_back('\n');
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view t = text::trim(lines[i]);
    if (t.empty() || (may_be_binutils_header_line(t) && (binutils_section_header_re().is_match(t) ||
                                                         readelf_section_header_re().is_match(t)))) {
      continue;
    }
    // Both readelf row patterns open with the index's "[".
    std::optional<core::regex::Captures> row;
    if (t.starts_with('[')) row = readelf_row_captures(t);
    if (row) {
      if (row->str(1) != "NULL") section_row(row->str(1), row->str(2));
      continue;
    }
    std::optional<core::regex::Captures> head;
    if (t.starts_with('[')) head = readelf_head_captures(t);
    if (head) {
      // readelf without -W: the size opens the next line, which belongs to
      // this row and must not be read as a row of its own.
      std::string_view size;
      if (i + 1 < lines.size()) {
        const std::vector<std::string_view> next = text::split_whitespace(lines[i + 1]);
        if (!next.empty() && all_hex(next.front())) {
          size = next.front();
          ++i;
        }
      }
      if (head->get(2)) section_row(head->str(1), size);
      continue;
    }
    const std::vector<std::string_view> tokens = text::split_whitespace(t);
    if (tokens.size() >= 3 && text::parse_u64(tokens[0])) section_row(tokens[1], tokens[2]);
  }
  return out;
}

std::string compact_size_table(std::string_view s) {
  std::string out = "$SIZE\n";
  for (std::string_view line : text::each_line(s)) {
    if (size_header_re().is_match(line)) continue;
    std::optional<core::regex::Captures> row = size_row_re().captures(line);
    if (!row) continue;
    out.append("$SIZE ").append(text::trim(row->str(6)));
    out.append(" text=").append(row->str(1));
    out.append(" data=").append(row->str(2));
    out.append(" bss=").append(row->str(3));
    out.append(" dec=").append(row->str(4));
    out.push_back('\n');
  }
  return out;
}

std::optional<std::size_t> has_ar_create_block(std::string_view s) {
  // A member line opens with "a - " once trimmed.
  if (!text::contains(s, "a - ")) return std::nullopt;
  std::size_t members = 0;
  bool header = false;
  for (std::string_view line : text::each_line(s)) {
    const std::string_view t = text::trim(line);
    if (t.starts_with("a - ")) {
      ++members;
    } else if (t.size() < 3) {
      continue;
    } else if ((t.starts_with("ar ") && text::contains(t, "rcs")) ||
               (t.size() >= 13 && t.starts_with("ar: creating "))) {
      header = true;
    }
  }
  if (members == 0 || !header) return std::nullopt;
  return members;
}

std::string compact_ar_create(std::string_view s) {
  std::string out;
  for (std::string_view line : text::each_line(s)) {
    const std::string_view t = text::trim(line);
    if (t.size() < 4) continue;
    if (t.starts_with("a - ")) {
      append_row(out, "$AR_CREATE ", text::trim(t.substr(4)), {});
    } else if (t.size() >= 13 && t.starts_with("ar: creating ")) {
      append_row(out, "$AR_CREATE archive ", text::trim(t.substr(13)), {});
    }
  }
  return out;
}

std::optional<std::size_t> find_ar_member_block(std::string_view s) {
  std::size_t lines = 0;
  std::size_t members = 0;
  for (std::string_view line : text::each_line(s)) {
    const std::string_view t = text::trim(line);
    if (t.empty()) continue;
    ++lines;
    if (is_ar_member_name(t)) {
      ++members;
    } else if (lines - members >= 3) {
      // Lines that name no member only add up: the block is already lost.
      return std::nullopt;
    }
  }
  if (lines < 3 || members < 3 || lines - members >= 3) return std::nullopt;
  return members;
}

std::string compact_ar_members(std::string_view s) {
  const std::vector<std::string_view> members = ar_members(s);
  CountMap extensions;
  for (std::string_view member : members) count(extensions, member_extension(member));
  std::string out = "$AR archive " + std::to_string(members.size()) + " members";
  if (!extensions.empty()) {
    out.append(" (");
    append_counts(out, extensions, "", ", ");
    out.push_back(')');
  }
  return out;
}

// ---- patterns the detection reads as well ---------------------------------

// The first line of readelf's default two-line section row: index, name,
// type, address, offset; size and the rest follow on the next line. The
// NULL section has no name, so only one word stands before the address.
const Regex& readelf_section_head_re() {
  static const Regex re(R"(^\[\s*\d+\]\s+(\S+)(?:\s+(\S+))?\s+[0-9a-f]+\s+[0-9a-f]+$)");
  return re;
}

const Regex& readelf_section_row_re() {
  static const Regex re(
      R"(^\[\s*\d+\]\s+(\S+)\s+\S+\s+[0-9a-f]+\s+[0-9a-f]+\s+([0-9a-fA-F]+))");
  return re;
}

const Regex& nm_symbol_line_re() {
  static const Regex re(
      R"(^(?:[0-9a-f]{8,16}| {16})\s+[AaBbCcDdGgIiNnRrSsTtUuVvWw?]\s+[A-Za-z_$][\w.$@]*)");
  return re;
}

const Regex& objdump_inst_offset_re() {
  static const Regex re(R"(^\s+[0-9a-f]{1,8}:[ \t])");
  return re;
}

bool may_be_binutils_header_line(std::string_view line) {
  if (!line.empty() && std::string_view("SITt[").find(line.front()) != std::string_view::npos) return true;
  return text::contains(line, "text");
}

const Regex& size_header_re() {
  static const Regex re(R"(^\s*text\s+data\s+bss\s+dec\s+hex\s+(?:filename|file)\s*$)");
  return re;
}
const Regex& size_row_re() {
  static const Regex re(R"(^\s*(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s+([0-9a-fA-F]+)\s+(.+)$)");
  return re;
}
const Regex& binutils_section_header_re() {
  static const Regex re(R"(^(?:Sections:|Idx\s+Name\s+Size|Symbol table|[Tt]he \S+ sections are))");
  return re;
}
const Regex& readelf_section_header_re() {
  static const Regex re(R"(^(?:Section Headers:|\[Nr\]\s+Name\s+Type))");
  return re;
}

// ---- dispatch ----------------------------------------------------------------

std::optional<std::string> compress_binutils_block(std::string_view s) {
  if (has_diagnostic_marker(s)) return std::nullopt;
  auto any_line = [s](auto&& pred) {
    for (std::string_view line : text::each_line(s)) {
      if (pred(line)) return true;
    }
    return false;
  };
  std::string rows;
  if (has_objdump_disasm_block(s)) {
    rows = compact_objdump_disasm(s);
  } else if (has_objdump_reloc_block(s)) {
    rows = compact_objdump_relocations(s);
  } else if (count_consecutive_objdump_symbol_rows(s)) {
    rows = compact_objdump_symbols(s);
  } else if (count_consecutive_nm_symbol_lines(s)) {
    rows = compact_nm_symbols(s);
  } else if (any_line([](std::string_view l) {
               return text::contains(l, "text") && size_header_re().is_match(l);
             })) {
    rows = compact_size_table(s);
  } else if (any_line([](std::string_view l) {
               return may_be_binutils_header_line(l) &&
                      (binutils_section_header_re().is_match(l) ||
                       readelf_section_header_re().is_match(l));
             })) {
    rows = compact_binutils_sections(s);
  } else if (has_ar_create_block(s)) {
    rows = compact_ar_create(s);
  } else if (find_ar_member_block(s)) {
    rows = compact_ar_members(s);
  } else {
    return std::nullopt;
  }
  // Rows that cover nothing would make the whole slice vanish.
  if (rows.empty()) return std::nullopt;
  return rows;
}

}  // namespace quellarix::plugins::gcc_log_plugin::methods
