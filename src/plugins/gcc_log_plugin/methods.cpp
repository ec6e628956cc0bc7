#include "plugins/gcc_log_plugin/methods.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <unordered_set>

#include "core/path_optimizer/inline_dictionary.hpp"
#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "core/timestamp_converter/converter.hpp"
#include "core/utils/roi.hpp"
#include "plugins/gcc_log_plugin/binutils.hpp"
#include "plugins/gcc_log_plugin/build_stats.hpp"
#include "plugins/gcc_log_plugin/finalize.hpp"
#include "plugins/gcc_log_plugin/line_rows.hpp"
#include "plugins/gcc_log_plugin/types.hpp"
#include "plugins/infra_tools_common/compactor.hpp"

namespace quellarix::plugins::gcc_log_plugin {

namespace text = core::text;
namespace kit = infra_tools_common;
using core::regex::Regex;

namespace {

// The gate: the literals and patterns detection_score's terms need. A
// term asks the gate's entries (when the dispatcher hands them in) before it
// searches, so each entry below must stay a necessary condition of its term.
constexpr std::string_view kGateLiterals[] = {
    "gcc", "g++", "make[", "Configuring done", "Generating done",
    "Build files have been written to:", "CMake Error", "Configuring incomplete",
    "CMake Generate step failed", "The following tests FAILED:",
    "Errors while running CTest", "Test #", "] Building C", "] Linking CXX",
    "error:", "warning:", "note:", "Disassembly of section ",
    "RELOCATION RECORDS FOR [", "Relocation section '", "SYMBOL TABLE:", "a - ",
    "bss", "Sections:", "Idx", "Symbol table", " sections are", "Section Headers:",
    "[Nr]"};
constexpr std::string_view kGatePatterns[] = {
    // Ninja progress, function labels and instruction lines.
    R"(\[\d+/\d+\])",
    R"([0-9a-f]{4,16}\s+<\S+>:)",
    R"((?m)^\s+[0-9a-f]{1,8}:[ \t])",
    // nm lines and objdump symbol rows.
    R"((?m)^(?:[0-9a-f]{8,16}| {16})\s+[A-Za-z?]\s+[A-Za-z_$])",
    R"((?m)^\s*[0-9a-fA-F]{4,16}\s+[glw]\s)",
    // ar member names.
    R"((?m)\.(?:o|obj|a|c|cc|cpp|s|lib)\s*$)",
};
static_assert(std::size(kGateLiterals) + std::size(kGatePatterns) < 64, "one bit per gate entry");

// The bit of a gate literal or pattern among the gate's entries.
consteval uint64_t entry_of(std::string_view item) {
  for (size_t i = 0; i < std::size(kGateLiterals); ++i) {
    if (kGateLiterals[i] == item) return uint64_t{1} << i;
  }
  for (size_t j = 0; j < std::size(kGatePatterns); ++j) {
    if (kGatePatterns[j] == item) return uint64_t{1} << (std::size(kGateLiterals) + j);
  }
  throw "not an entry of the gate";
}

// The entries behind the terms that hold one of several literals
// (cmake_ctest_words, ninja_object_words, has_objdump_reloc_block,
// header_line_weight), and behind the nm and objdump symbol lines.
constexpr uint64_t kCmakeCtestEntries =
    entry_of("Configuring done") | entry_of("Generating done") | entry_of("Build files have been written to:") |
    entry_of("CMake Error") | entry_of("Configuring incomplete") | entry_of("CMake Generate step failed") |
    entry_of("The following tests FAILED:") | entry_of("Errors while running CTest") | entry_of("Test #");
constexpr uint64_t kNinjaObjectEntries = entry_of("] Building C") | entry_of("] Linking CXX");
constexpr uint64_t kRelocationEntries = entry_of("RELOCATION RECORDS FOR [") | entry_of("Relocation section '");
constexpr uint64_t kHeaderEntries = entry_of("bss") | entry_of("Sections:") | entry_of("Idx") |
                                    entry_of("Symbol table") | entry_of(" sections are") |
                                    entry_of("Section Headers:") | entry_of("[Nr]");
constexpr uint64_t kCompilerEntries = entry_of("gcc") | entry_of("g++");
constexpr uint64_t kDiagnosticEntries = entry_of("error:") | entry_of("warning:") | entry_of("note:");
constexpr uint64_t kNinjaProgressEntries = entry_of(R"(\[\d+/\d+\])");
constexpr uint64_t kArMemberEntries = entry_of(R"((?m)\.(?:o|obj|a|c|cc|cpp|s|lib)\s*$)");
constexpr uint64_t kSymbolRunEntries = entry_of(R"((?m)^(?:[0-9a-f]{8,16}| {16})\s+[A-Za-z?]\s+[A-Za-z_$])") |
                                       entry_of(R"((?m)^\s*[0-9a-fA-F]{4,16}\s+[glw]\s)");

}  // namespace

namespace methods {

namespace {

const Regex& compiler_re() {
  static const Regex re(R"(gcc|g\+\+)");
  return re;
}

const Regex& progress_re() {
  static const Regex re(R"((?:^|\]\s*)\[\s*\d+%\s*\])");
  return re;
}

// The CMake and CTest phrases, and Ninja's object lines: one pass each.
const core::regex::LiteralSet& cmake_ctest_words() {
  static const core::regex::LiteralSet set({"Configuring done", "Generating done", "Build files have been written to:",
                                            "CMake Error", "Configuring incomplete", "CMake Generate step failed",
                                            "The following tests FAILED:", "Errors while running CTest", "Test #"});
  return set;
}

const core::regex::LiteralSet& ninja_object_words() {
  static const core::regex::LiteralSet set({"] Building CXX object", "] Building C object", "] Linking CXX"});
  return set;
}

// The per-line signals: a size, section or readelf header line each.
float header_line_weight(std::string_view s) {
  // Each header pattern holds one of these literals ("bss" in size's, which
  // the size rows also need): a text without them scores nothing.
  static const core::regex::LiteralSet kHeaderLiterals(
      {"bss", "Sections:", "Idx", "Symbol table", " sections are", "Section Headers:", "[Nr]"});
  if (!kHeaderLiterals.contains_any(s)) return 0.0f;
  const bool whole_text_is_size_header = size_header_re().is_match(s);
  float score = 0.0f;
  for (std::string_view line : text::each_line(s)) {
    // Each pattern asked only of a line that holds its literal or opens
    // with one of its first bytes.
    const char first = line.empty() ? '\0' : line.front();
    if ((text::contains(line, "text") && size_header_re().is_match(line)) ||
        (std::string_view("SITt").find(first) != std::string_view::npos &&
         binutils_section_header_re().is_match(line)) ||
        ((first == 'S' || first == '[') && readelf_section_header_re().is_match(line))) {
      score += 0.9f;
    }
    if (whole_text_is_size_header && size_row_re().is_match(line)) score += 0.4f;
  }
  return score;
}

void append_line(std::string& out, std::string_view line) {
  out.append(line);
  out.push_back('\n');
}

// Line by line: warnings folded from their fourth copy on, source excerpt
// lines under a diagnostic counted instead of written, every other line as
// its row, the summary last, then the finishing step.
std::string compress_build_log(std::string_view s,
                               const core::dictionary_engine::DictionaryEngine& engine,
                               core::TextArena& arena,
                               core::timestamp_converter::TimestampConverter* ts) {
  const std::vector<std::string_view> lines = text::split_lines(s);
  BuildStats stats;
  for (std::size_t i = 0; i < lines.size(); ++i) stats.classify(lines[i], i);

  std::unordered_set<std::string> summarised;
  // Whether the line before belonged to a diagnostic header, a folded
  // warning or an omitted excerpt run.
  bool suppressing = false;
  std::uint64_t omitted = 0;
  std::string out;
  out.reserve(s.size());
  auto flush_omitted = [&] {
    if (omitted == 0) return;
    append_line(out, "[DIAG] " + std::to_string(omitted) + " context lines omitted");
    omitted = 0;
  };

  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::optional<std::string> converted = ts ? ts->convert(lines[i]) : std::nullopt;
    const std::string_view line = converted ? std::string_view(*converted) : lines[i];
    if (text::contains(line, "warning:")) {
      const std::optional<std::string> signature = gcc_warning_signature(line);
      if (signature && stats.should_fold_warning(i, *signature)) {
        if (summarised.insert(*signature).second) {
          append_line(out, stats.generate_fold_summary(*signature).value_or(""));
        }
        suppressing = true;
        continue;
      }
    }
    if (is_gcc_diagnostic_context_line(line)) {
      if (suppressing) {
        ++omitted;
        continue;
      }
    } else {
      flush_omitted();
      suppressing = is_gcc_diagnostic_header_line(line);
    }
    append_line(out, compress_line_standardized(line, engine, arena));
  }
  flush_omitted();
  if (std::optional<std::string> summary = stats.generate_summary()) append_line(out, *summary);
  return finalize_gcc_compaction(s, std::move(out), engine);
}

// The rewrite ends with a line feed exactly when the slice does, so the next
// slice starts on a line of its own and a slice without one gains none. A
// trailing inline dictionary block that gives up its line feed tells the
// restoration to drop the one before it.
void match_final_line_end(std::string_view s, std::string& out) {
  if (out.empty()) return;
  if (s.ends_with('\n') && !out.ends_with('\n')) {
    out.push_back('\n');
  } else if (!s.ends_with('\n') && out.ends_with('\n')) {
    out.pop_back();
  }
}

}  // namespace

bool may_hold_percent_box(std::string_view text) {
  for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1)) {
    std::size_t next = at + 1;
    while (next < text.size() && core::text::is_ascii_space_byte(text[next])) ++next;
    if (next < text.size() && (text[next] == ']' || static_cast<unsigned char>(text[next]) >= 0x80)) return true;
  }
  return false;
}

float detection_score(std::string_view s, uint64_t entries) {
  // Every term adds to the score, which is capped at 1: once the cap is
  // reached, the scans left cannot change the answer. A term whose
  // literals (or, for the symbol runs, patterns) are gate entries the text
  // does not hold scores nothing without a search.
  using Term = float (*)(std::string_view, uint64_t);
  static constexpr Term kTerms[] = {
      [](std::string_view t, uint64_t e) {
        return (e & kCompilerEntries) != 0 && compiler_re().is_match(t) ? 0.8f : 0.0f;
      },
      // Each pattern below holds a literal: a text without it is settled
      // without a search.
      [](std::string_view t, uint64_t e) {
        return (e & entry_of("make[")) != 0 && text::contains(t, "make[") && make_dir_re().is_match(t) ? 0.8f : 0.0f;
      },
      [](std::string_view t, uint64_t) { return may_hold_percent_box(t) && progress_re().is_match(t) ? 0.3f : 0.0f; },
      [](std::string_view t, uint64_t e) {
        return (e & kCmakeCtestEntries) != 0 && cmake_ctest_words().contains_any(t) ? 0.4f : 0.0f;
      },
      [](std::string_view t, uint64_t e) {
        return (e & kNinjaProgressEntries) != 0 && ninja_progress_re().is_match(t) ? 0.5f : 0.0f;
      },
      [](std::string_view t, uint64_t e) {
        return (e & kNinjaObjectEntries) != 0 && ninja_object_words().contains_any(t) ? 0.5f : 0.0f;
      },
      [](std::string_view t, uint64_t e) {
        return (e & kDiagnosticEntries) != 0 && diagnostic_re().is_match(t) ? 0.8f : 0.0f;
      },
      [](std::string_view t, uint64_t) { return has_diagnostic_marker(t) ? 0.5f : 0.0f; },
  };
  // The nm and objdump symbol runs come from one walk over the lines.
  static constexpr Term kAfterRuns[] = {
      [](std::string_view t, uint64_t) { return has_objdump_disasm_block(t) ? 0.9f : 0.0f; },
      [](std::string_view t, uint64_t e) {
        return (e & kRelocationEntries) != 0 && has_objdump_reloc_block(t) ? 0.9f : 0.0f;
      },
      [](std::string_view t, uint64_t e) {
        return (e & entry_of("SYMBOL TABLE:")) != 0 && text::contains(t, "SYMBOL TABLE:") ? 0.4f : 0.0f;
      },
      // A member line ends, once trimmed, with one of the pattern's names.
      [](std::string_view t, uint64_t e) { return (e & kArMemberEntries) != 0 && find_ar_member_block(t) ? 0.7f : 0.0f; },
      [](std::string_view t, uint64_t e) {
        return (e & entry_of("a - ")) != 0 && has_ar_create_block(t) ? 0.7f : 0.0f;
      },
      [](std::string_view t, uint64_t e) { return (e & kHeaderEntries) != 0 ? header_line_weight(t) : 0.0f; },
  };
  float score = 0.0f;
  for (const Term term : kTerms) {
    score += term(s, entries);
    if (score >= 1.0f) return 1.0f;
  }
  const SymbolRuns runs = (entries & kSymbolRunEntries) != 0 ? count_symbol_runs(s) : SymbolRuns{};
  score += runs.nm ? (*runs.nm > 2 ? 1.0f : 0.35f) : 0.0f;
  if (score >= 1.0f) return 1.0f;
  score += runs.objdump ? (*runs.objdump > 2 ? 1.0f : 0.4f) : 0.0f;
  if (score >= 1.0f) return 1.0f;
  for (const Term term : kAfterRuns) {
    score += term(s, entries);
    if (score >= 1.0f) return 1.0f;
  }
  return score;
}

std::string normalize_crlf(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\r') out.push_back(s[i]);
  }
  return out;
}

std::string compress_text(std::string_view s, const core::dictionary_engine::DictionaryEngine& engine,
                          core::TextArena& arena,
                          core::timestamp_converter::TimestampConverter* ts) {
  std::string out;
  if (std::optional<std::string> rows = compress_binutils_block(s)) {
    out = core::utils::roi::prefer_non_expanding(s, std::move(*rows));
  } else {
    out = compress_build_log(s, engine, arena, ts);
  }
  match_final_line_end(s, out);
  return kit::unless_emptied(s, std::move(out));
}

}  // namespace methods

core::plugin::DetectGate GccLogPlugin::gate() const {
  return {.literals = {std::begin(kGateLiterals), std::end(kGateLiterals)},
          .patterns = {std::begin(kGatePatterns), std::end(kGatePatterns)}};
}

core::plugin::Detection GccLogPlugin::detect(const core::text_slicer::Slice& slice) const {
  const float score = methods::detection_score(slice.content);
  if (score > 0.3f) return score;
  return std::nullopt;
}

core::plugin::Detection GccLogPlugin::detect_with_context(const core::text_slicer::Slice& slice,
                                                          const core::plugin::PluginContext& ctx) const {
  const float score = methods::detection_score(slice.content, ctx.gate_entries);
  if (score > 0.3f) return score;
  return std::nullopt;
}

core::plugin::CompressResult GccLogPlugin::compress(const core::text_slicer::Slice& slice,
                                                   const core::plugin::PluginContext& ctx) const {
  std::string normalized;
  std::string_view s = slice.content;
  if (s.find('\r') != std::string_view::npos) {
    normalized = methods::normalize_crlf(s);
    s = normalized;
  }
  return kit::text_result(kName, methods::compress_text(s, ctx.dict, ctx.arena, ctx.timestamps));
}

std::span<const std::string_view> GccLogPlugin::decoder_literals() const {
  static constexpr std::string_view kLiterals[] = {
      core::path_optimizer::inline_dictionary::kBlockStart};
  return kLiterals;
}

core::plugin::Decoded GccLogPlugin::decode(std::string_view text,
                                           const core::dictionary_engine::Dictionary& dict) const {
  if (!text::contains(text, core::path_optimizer::inline_dictionary::kBlockPrefix)) {
    return core::plugin::Decoded::unchanged();
  }
  std::optional<std::string> expanded =
      core::path_optimizer::inline_dictionary::expanded_inline_path_dictionary(text, dict.budget);
  if (!expanded) return core::plugin::Decoded::unchanged();
  return std::move(*expanded);
}

}  // namespace quellarix::plugins::gcc_log_plugin
