#include "plugins/smart_code_plugin/methods.hpp"

#include <algorithm>
#include <string>

#include "core/regex/regex.hpp"
#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "core/utils/roi.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/smart_code_plugin/types.hpp"
#include "plugins/smart_path_plugin/announcements.hpp"

namespace quellarix::plugins::smart_code_plugin::methods {
namespace {

constexpr std::string_view kBlankMarker = "$S|";
constexpr std::string_view kPackageMarker = "$PK";

// Maximal runs of Unicode word characters. An identifier is such a run that
// starts with an ASCII letter or "_": this is what `\b[a-zA-Z_]\w*\b` finds
// with Unicode word boundaries, which the engine's ASCII \b would not give
// next to non-ASCII letters.
const core::regex::Regex& word_run_re() {
  static const core::regex::Regex re("\\w+");
  return re;
}

constexpr bool starts_identifier(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Length of the line end of a piece cut by split_lines_keep_ends.
size_t line_end_length(std::string_view piece) { return core::text::split_line_end(piece).end.size(); }

bool holds_region_header(std::string_view text) {
  if (text.find(kRegionTag) == std::string_view::npos) return false;
  for (std::string_view line : core::text::each_line(text)) {
    if (parse_region_header(line)) return true;
  }
  return false;
}

// The digits that follow `marker` at `at`, or an empty view when the marker
// is not there or no ASCII digit follows it.
std::string_view marker_digits(std::string_view line, size_t at, std::string_view marker) {
  if (line.substr(at, marker.size()) != marker) return {};
  const size_t first = at + marker.size();
  size_t end = first;
  while (end < line.size() && core::text::is_ascii_digit(line[end])) ++end;
  return line.substr(first, end - first);
}

}  // namespace

bool keeps_identifier(std::string_view identifier) {
  if (identifier.size() <= 8) return true;
  if (identifier == "implements" || identifier == "protected" || identifier == "interface") return true;
  if (std::find(ERROR_TYPE_NAMES.begin(), ERROR_TYPE_NAMES.end(), identifier) != ERROR_TYPE_NAMES.end()) {
    return true;
  }
  return identifier.ends_with("Error") || identifier.ends_with("Exception") ||
         identifier.ends_with("Warning") || identifier.ends_with("Fault");
}

namespace {

// The marker for a run of `blanks` blanks followed by `next` (0 at the end).
std::string blank_marker(size_t blanks, char next) {
  // "$S|4" before "2" would read back as 42 blanks.
  return core::text::is_ascii_digit(next) ? std::string(kBlankMarker) + std::to_string(blanks - 1) + " "
                              : std::string(kBlankMarker) + std::to_string(blanks);
}

// Every run of two blanks or more as its marker, where the marker is the
// shorter.
std::string mark_blank_runs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const size_t run = text.find("  ", at);
    if (run == std::string_view::npos) {
      out.append(text.substr(at));
      break;
    }
    size_t end = run + 2;
    while (end < text.size() && text[end] == ' ') ++end;
    out.append(text.substr(at, run - at));
    const size_t blanks = end - run;
    const std::string marker = blank_marker(blanks, end < text.size() ? text[end] : '\0');
    // A run no longer than its marker stays as it is.
    if (marker.size() < blanks) {
      out += marker;
    } else {
      out.append(blanks, ' ');
    }
    at = end;
  }
  return out;
}

std::string packaged_word(std::string_view word, const core::dictionary_engine::DictionaryEngine& dict) {
  if (!starts_identifier(word.front()) || keeps_identifier(word)) return std::string(word);
  return dict.add_package(word);
}

// The word runs of an ASCII text, each identifier that is not kept replaced
// by its package reference: in ASCII the word characters are letters, digits
// and "_", and a byte test finds the runs.
std::string package_ascii_words(std::string_view text, const core::dictionary_engine::DictionaryEngine& dict) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    if (!core::text::is_ascii_word_byte(text[at])) {
      out.push_back(text[at++]);
      continue;
    }
    size_t end = at + 1;
    while (end < text.size() && core::text::is_ascii_word_byte(text[end])) ++end;
    out += packaged_word(text.substr(at, end - at), dict);
    at = end;
  }
  return out;
}

}  // namespace

std::string compact_line(std::string_view line, const core::dictionary_engine::DictionaryEngine& dict) {
  const std::string spaced = mark_blank_runs(core::text::replace_all(line, "$", "$$"));
  if (core::text::all_ascii(spaced)) return package_ascii_words(spaced, dict);
  // Other scripts have word characters of their own (letters, marks, digits,
  // connector punctuation): the pattern knows them.
  return word_run_re().replace_all_with(
      spaced, [&](const core::regex::Captures& c) { return packaged_word(c.str(0), dict); });
}

std::string compress_code(std::string_view text, const core::dictionary_engine::DictionaryEngine& dict) {
  if (text.empty()) return {};
  const std::vector<std::string_view> pieces = core::text::split_lines_keep_ends(text);
  const bool no_final_line_feed = !text.ends_with('\n');

  std::string region(kRegionTag);
  region += std::to_string(pieces.size());
  if (no_final_line_feed) region += kNoFinalLineFeed;
  region += '\n';
  for (std::string_view piece : pieces) {
    const size_t end_length = line_end_length(piece);
    region += compact_line(piece.substr(0, piece.size() - end_length), dict);
    region += end_length == 0 ? std::string_view("\n") : piece.substr(piece.size() - end_length);
  }
  // Passed through as it is, such a text would be read as a region.
  if (holds_region_header(text)) return region;
  return core::utils::roi::prefer_non_expanding(text, std::move(region));
}

std::optional<RegionHeader> parse_region_header(std::string_view line) {
  if (!line.starts_with(kRegionTag)) return std::nullopt;
  std::string_view count = line.substr(kRegionTag.size());
  RegionHeader header;
  if (count.ends_with(kNoFinalLineFeed)) {
    header.no_final_line_feed = true;
    count.remove_suffix(kNoFinalLineFeed.size());
  }
  // Only the form compress writes: no sign, no leading zero, at least one line.
  if (!core::text::is_ascii_digits(count) || count.front() == '0') return std::nullopt;
  const std::optional<uint64_t> lines = core::text::parse_u64(count);
  if (!lines) return std::nullopt;
  header.lines = *lines;
  return header;
}

std::string restore_compact_line(std::string_view line, const core::dictionary_engine::Dictionary& dict,
                                 core::dictionary_engine::ExpansionBudget& budget) {
  std::string out;
  out.reserve(line.size());
  size_t at = 0;
  while (at < line.size()) {
    const size_t dollar = line.find('$', at);
    if (dollar == std::string_view::npos) {
      out.append(line.substr(at));
      break;
    }
    out.append(line.substr(at, dollar - at));
    if (dollar + 1 < line.size() && line[dollar + 1] == '$') {
      out.push_back('$');
      at = dollar + 2;
      continue;
    }
    if (const std::string_view digits = marker_digits(line, dollar, kBlankMarker); !digits.empty()) {
      const size_t end = dollar + kBlankMarker.size() + digits.size();
      // Digits is a pure digit run, so the only refusal is a value past 64 bits.
      const uint64_t blanks = core::text::parse_u64(digits).value_or(0);
      if (budget.take(static_cast<size_t>(blanks))) {
        out.append(static_cast<size_t>(blanks), ' ');
      } else {
        out.append(line.substr(dollar, end - dollar));
      }
      at = end;
      continue;
    }
    if (const std::string_view digits = marker_digits(line, dollar, kPackageMarker); !digits.empty()) {
      const size_t end = dollar + kPackageMarker.size() + digits.size();
      const std::string_view reference = line.substr(dollar, end - dollar);
      std::optional<std::string> value = dict.resolve_one_level(reference);
      if (value && budget.take(value->size())) {
        out.append(value->find('$') == std::string::npos ? *value : dict.resolve_recursive(*value));
      } else {
        out.append(reference);
      }
      at = end;
      continue;
    }
    out.push_back('$');
    at = dollar + 1;
  }
  return out;
}

core::plugin::Decoded restore_regions(std::string_view text, const core::dictionary_engine::Dictionary& dict) {
  if (text.find(kRegionTag) == std::string_view::npos) return core::plugin::Decoded::unchanged();
  const std::vector<std::string_view> pieces = core::text::split_lines_keep_ends(text);
  core::dictionary_engine::ExpansionBudget fallback(core::dictionary_engine::expansion_limit_for(text.size()));
  core::dictionary_engine::ExpansionBudget& budget = dict.budget_or(fallback);
  std::string out;
  out.reserve(text.size());
  bool changed = false;
  size_t i = 0;
  while (i < pieces.size()) {
    const std::string_view piece = pieces[i];
    std::optional<RegionHeader> header;
    if (line_end_length(piece) == 1) header = parse_region_header(piece.substr(0, piece.size() - 1));
    // Every line of a region ends with a line feed; only the text's last
    // piece can lack one.
    const size_t available = pieces.size() - i - 1;
    if (!header || header->lines > available ||
        (header->lines == available && line_end_length(pieces.back()) == 0)) {
      out.append(piece);
      ++i;
      continue;
    }
    const size_t lines = static_cast<size_t>(header->lines);
    changed = true;
    for (size_t k = i + 1; k <= i + lines; ++k) {
      const std::string_view compact = pieces[k];
      const size_t end_length = line_end_length(compact);
      out.append(restore_compact_line(compact.substr(0, compact.size() - end_length), dict, budget));
      out.append(compact.substr(compact.size() - end_length));
    }
    if (header->no_final_line_feed) out.pop_back();
    i += lines + 1;
  }
  if (!changed) return core::plugin::Decoded::unchanged();
  return out;
}

}  // namespace quellarix::plugins::smart_code_plugin::methods

namespace quellarix::plugins::smart_code_plugin {

using core::text_slicer::SliceType;

// ---- Detection ----------------------------------------------------------------

namespace {

// Words that mark a text as source code when no slice type says so.
constexpr std::string_view kCodeWords[] = {"public class", "function ", "const ", "import "};

}  // namespace

// A code slice, or one of the code words.
core::plugin::DetectGate SmartCodePlugin::gate() const {
  return {.literals = {std::begin(kCodeWords), std::end(kCodeWords)},
          .slice_types = {SliceType::CodeBlock, SliceType::VueComponent, SliceType::ReactComponent,
                          SliceType::AngularComponent, SliceType::SvelteComponent}};
}

core::plugin::Detection SmartCodePlugin::detect(const core::text_slicer::Slice& slice) const {
  switch (slice.slice_type) {
    case SliceType::CodeBlock:
    case SliceType::VueComponent:
    case SliceType::ReactComponent:
    case SliceType::AngularComponent:
    case SliceType::SvelteComponent:
      return kConfidence;
    default:
      break;
  }
  const std::string_view t = slice.content;
  const bool code_word = std::any_of(
      std::begin(kCodeWords), std::end(kCodeWords),
      [t](std::string_view word) { return t.find(word) != std::string_view::npos; });
  // Compilers, bundlers and test runners quote source lines and say "In
  // function" in their diagnostics; such output is its tool's, not source.
  if (!code_word || smart_path_plugin::announcements::any_line_announces_tool(t)) return std::nullopt;
  return kConfidence;
}

// ---- Compression ----------------------------------------------------------------

core::plugin::CompressResult SmartCodePlugin::compress(
    const core::text_slicer::Slice& slice, const core::plugin::PluginContext& ctx) const {
  const auto& dict = ctx.dict;
  return infra_tools_common::text_result(kName, methods::compress_code(slice.content, dict));
}

// ---- Restoration ----------------------------------------------------------------

core::plugin::Decoded SmartCodePlugin::decode(std::string_view text,
                                              const core::dictionary_engine::Dictionary& dict) const {
  return methods::restore_regions(text, dict);
}

std::string SmartCodePlugin::restore_line(std::string_view line,
                                          const core::dictionary_engine::Dictionary& dict) const {
  core::dictionary_engine::ExpansionBudget fallback(core::dictionary_engine::expansion_limit_for(line.size()));
  return methods::restore_compact_line(line, dict, dict.budget_or(fallback));
}

}  // namespace quellarix::plugins::smart_code_plugin
