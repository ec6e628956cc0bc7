#include "plugins/generic_text_plugin/methods.hpp"

#include <algorithm>
#include <utility>

#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "core/utils/strip_ansi.hpp"
#include "plugins/infra_tools_common/compactor.hpp"

namespace quellarix::plugins::generic_text_plugin {

namespace text = core::text;
namespace kit = infra_tools_common;

// ---- Detection ----------------------------------------------------------------

// detect takes any text that is not blank: no gate can say less.
core::plugin::DetectGate GenericTextPlugin::gate() const { return {}; }

core::plugin::Detection GenericTextPlugin::detect(const core::text_slicer::Slice& slice) const {
  if (text::is_blank(slice.content)) return std::nullopt;
  return kConfidence;
}

// ---- Compression ----------------------------------------------------------------

core::plugin::CompressResult GenericTextPlugin::compress(
    const core::text_slicer::Slice& slice, const core::plugin::PluginContext& ctx) const {
  const auto& dict = ctx.dict;
  auto& dedup = ctx.dedup;
  std::string cleaned = methods::compress_generic_text(*this, slice, dict, dedup);
  return kit::text_result(kName, kit::unless_emptied(slice.content, std::move(cleaned)));
}

namespace methods {
namespace {

// A clock time at the very start of a line, optionally behind an ISO date,
// with its fraction and zone: "10:00:01", "2024-01-02T10:00:01.123",
// "2024-01-15T10:30:45Z", "...45+02:00". The blanks after it go with it.
const core::regex::Regex& timestamp_re() {
  static const core::regex::Regex re(
      "^(?:\\d{4}-\\d{2}-\\d{2}[T ])?\\d{1,2}:\\d{2}:\\d{2}(?:[.,]\\d+)?(?:Z|[+-]\\d{2}(?::?\\d{2})?)?");
  return re;
}

// Whether the text after a timestamp match still belongs to it ("PM" of
// "10:30:45PM", a seventh digit, a zone or fraction the pattern does not
// know): a letter or digit, or ".", ",", ":", "+" or "-" before a digit.
// Dropping the match there would leave half a timestamp behind.
bool continues_timestamp(std::string_view after) {
  if (after.empty()) return false;
  const char c = after.front();
  if (static_cast<unsigned char>(c) >= 0x80) {
    return text::is_alphanumeric(text::decode_at(after, 0).value);
  }
  if (text::is_ascii_word_byte(c)) return true;
  return std::string_view(".,:+-").find(c) != std::string_view::npos && after.size() > 1 && after[1] >= '0' &&
         after[1] <= '9';
}

// One line as a terminal would leave it: the line end gone, redraws
// resolved, tabs as blanks and no trailing blanks, as switched.
std::string normalise_line(std::string_view line, const GenericTextSwitches& switches) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string out(kit::visible_after_redraws(line));
  if (switches.tabs_to_spaces) std::replace(out.begin(), out.end(), '\t', ' ');
  if (switches.trim_trailing_blanks) {
    out.erase(out.find_last_not_of(" \t") + 1);
  }
  return out;
}

// Step 2: every line normalised; a run of blank lines kept as its first line
// when blank runs collapse.
std::vector<std::string> normalised_lines(std::string_view cleaned, const GenericTextSwitches& switches) {
  std::vector<std::string> lines;
  size_t blank_run = 0;
  for (std::string_view raw : text::split_lines(cleaned)) {
    std::string line = normalise_line(raw, switches);
    if (!text::is_blank(line)) {
      blank_run = 0;
    } else if (switches.collapse_blank_runs && blank_run > 0) {
      continue;
    } else {
      ++blank_run;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Removing the clock time lets messages that differ only in their time fold
// together in the repeat step.
void strip_leading_timestamps(std::vector<std::string>& lines) {
  for (std::string& line : lines) {
    // The time opens with a digit (a Unicode one, so any byte beyond ASCII
    // may start it): other lines never compile or run the pattern.
    if (!text::may_open_with_shape(line, "0")) continue;
    const std::optional<core::regex::Match> m = timestamp_re().find(line);
    if (!m || continues_timestamp(std::string_view(line).substr(m->end))) continue;
    line = std::string(text::trim_start(std::string_view(line).substr(m->end)));
  }
}

std::string join_lines(const std::vector<std::string>& lines, bool final_line_feed) {
  // Sized once: the text becomes a token that stays to the document's end,
  // and grown by its line feeds it would hold up to twice its length (a
  // slice of one line, the usual one between repeated lines, most of all).
  size_t size = final_line_feed ? 1 : 0;
  for (const std::string& line : lines) size += line.size() + 1;
  std::string out;
  out.reserve(size - (lines.empty() ? 0 : 1));
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out.append(lines[i]);
  }
  if (final_line_feed) out.push_back('\n');
  return out;
}

bool is_ruler_char(char32_t c) {
  return c == U' ' || c == U'#' || c == U'*' || c == U'-' || c == U'.' || c == U'=' || c == U'>' ||
         c == U'_' || c == U'~' || c == U'\u00B7';
}

bool is_progress_char(char32_t c) {
  return (c >= U'0' && c <= U'9') || c == U' ' || c == U'#' || c == U'%' || c == U'-' || c == U'.' ||
         c == U'=' || c == U'>';
}

template <typename Pred>
bool all_chars(std::string_view s, Pred pred) {
  for (const text::CodePoint cp : text::code_points(s)) {
    if (!pred(cp.value)) return false;
  }
  return true;
}

}  // namespace

std::string compress_generic_text(const GenericTextPlugin& plugin, const core::text_slicer::Slice& slice,
                                  const core::dictionary_engine::DictionaryEngine& dict,
                                  core::dedup_engine::DedupEngine& dedup) {
  const GenericTextSwitches& switches = plugin.switches();
  const std::string cleaned = core::utils::strip_escape_sequences(slice.content);
  std::vector<std::string> lines = normalised_lines(cleaned, switches);
  if (switches.strip_timestamps) strip_leading_timestamps(lines);
  if (switches.drop_noise_lines) std::erase_if(lines, [](const std::string& l) { return is_noise_line(l); });
  if (switches.collapse_repeats) lines = collapse_repeat_lines(std::move(lines));
  if (switches.dictionary_long_lines) {
    for (std::string& line : lines) line = dictionary_line(dict, std::move(line));
  }
  if (switches.dedup_lines) {
    for (std::string& line : lines) line = dedup_line(dedup, std::move(line), dict);
  }
  return join_lines(lines, !cleaned.empty() && cleaned.back() == '\n');
}

bool is_noise_line(std::string_view line) {
  const std::string_view trimmed = text::trim(line);
  if (trimmed.empty()) return false;
  if (all_chars(trimmed, is_ruler_char)) return true;
  return trimmed.find('%') != std::string_view::npos && all_chars(trimmed, is_progress_char);
}

std::string dictionary_line(const core::dictionary_engine::DictionaryEngine& dict, std::string line) {
  constexpr size_t kMinBytes = 24;
  if (line.size() < kMinBytes) return line;
  std::string reference = dict.add_macro(line);
  return reference.size() < line.size() ? reference : line;
}

std::vector<std::string> collapse_repeat_lines(std::vector<std::string> lines) {
  std::vector<std::string> out;
  for (size_t i = 0; i < lines.size();) {
    size_t j = i + 1;
    while (j < lines.size() && lines[j] == lines[i]) ++j;
    push_repeat(out, std::move(lines[i]), j - i);
    i = j;
  }
  return out;
}

void push_repeat(std::vector<std::string>& out, std::string line, size_t run) {
  if (run >= 2) {
    line.append(" \u00D7");
    line.append(std::to_string(run));
  }
  out.push_back(std::move(line));
}

std::string dedup_line(core::dedup_engine::DedupEngine& dedup, std::string line,
                       const core::dictionary_engine::DictionaryEngine& dict) {
  const std::optional<core::dedup_engine::DedupResult> result = dedup.dedup_cross_slice(line, dict);
  if (!result) return line;
  std::string replacement;
  for (const core::compression::Token& token : result->tokens) {
    if (token.kind != core::compression::TokenKind::Marker) replacement.append(token.str());
  }
  return !replacement.empty() && replacement.size() < line.size() ? replacement : line;
}

}  // namespace methods
}  // namespace quellarix::plugins::generic_text_plugin
