#include "plugins/noise_filter_plugin/methods.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "core/debug_audit/types.hpp"
#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/infra_tools_common/methods.hpp"

namespace quellarix::plugins::noise_filter_plugin {
namespace {

namespace text = core::text;
namespace kit = infra_tools_common;

// Spelled as the tools print them; "Skiped" is a common misspelling in the
// wild and "Skipping" (capital S) deliberately does not count.
constexpr std::array<std::string_view, 6> kNoiseWords = {"Generating", "Copying", "Checking",
                                                         "Installing", "Skiped", "skipping"};

const core::regex::Regex& hex_re() {
  static const core::regex::Regex re("\\b[0-9a-fA-F]{32,}\\b");
  return re;
}

const core::regex::Regex& percent_re() {
  static const core::regex::Regex re("\\[\\s*\\d+%\\s*\\]");
  return re;
}

// detect looks for control bytes no further than this.
constexpr size_t kBinaryProbeBytes = 1024;
// Longest hex run that goes to the dictionary; longer ones are only counted.
constexpr size_t kMaxDictionaryHexBytes = 128;
// Shortest run of routine lines that is folded.
constexpr size_t kMinFoldedRun = 6;
// The summary shows the first hex digits of the digest, without the tag's "md5:".
constexpr std::string_view kDigestTag = "md5:";
constexpr size_t kDigestChars = 8;

bool has_control_byte(std::string_view s) {
  return std::any_of(s.begin(), s.end(), methods::is_control_byte);
}

// A redraw: a "\r" that no "\n" follows directly, a final "\r" included.
bool has_bare_carriage_return(std::string_view s) {
  for (size_t at = s.find('\r'); at != std::string_view::npos; at = s.find('\r', at + 1)) {
    if (at + 1 == s.size() || s[at + 1] != '\n') return true;
  }
  return false;
}

bool digit_before_first_percent(std::string_view s) {
  const size_t at = s.find('%');
  return at != std::string_view::npos && at > 0 && s[at - 1] >= '0' && s[at - 1] <= '9';
}

using Line = text::LineWithEnd;

std::vector<Line> lines_with_ends(std::string_view s) { return text::split_lines_with_ends(s); }

// A routine line that may vanish into a fold: error lines always stay.
bool is_foldable(std::string_view line) {
  return methods::is_noise_line(line) && !kit::is_error_line(line);
}

}  // namespace

namespace methods {

bool is_control_byte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 32 && b != '\t' && b != '\n' && b != '\r';
}

bool is_noise_line(std::string_view line) {
  return std::any_of(kNoiseWords.begin(), kNoiseWords.end(),
                     [line](std::string_view word) { return line.starts_with(word); });
}

std::optional<float> noise_confidence(std::string_view text) {
  if (has_control_byte(text.substr(0, kBinaryProbeBytes))) return 1.0f;
  if (has_bare_carriage_return(text)) return 0.7f;
  if (digit_before_first_percent(text)) return 0.5f;
  size_t all = 0;
  size_t noise = 0;
  for (std::string_view line : text::each_line(text)) {
    ++all;
    if (is_noise_line(line)) ++noise;
  }
  if (noise > 0) return std::max(static_cast<float>(noise) / static_cast<float>(all), 0.4f);
  if (hex_re().is_match(text)) return 0.6f;
  return std::nullopt;
}

std::string binary_summary(std::string_view text) {
  const std::string digest = core::debug_audit::md5_tag(text).substr(kDigestTag.size(), kDigestChars);
  std::string out = "[BINARY_DATA: Size=" + std::to_string(text.size()) + "B, MD5=" + digest + "]";
  for (std::string_view line : text::each_line(text)) {
    if (has_control_byte(line) || !kit::is_error_line(line)) continue;
    out.push_back('\n');
    out.append(text::trim(line));
  }
  return out;
}

std::string shorten_hex_runs(std::string_view line, const core::dictionary_engine::DictionaryEngine& dict) {
  if (!hex_re().is_match(line)) return std::string(line);
  return hex_re().replace_all_with(line, [&dict](const core::regex::Captures& c) {
    const std::string_view run = c.whole().text;
    if (run.size() <= kMaxDictionaryHexBytes) return dict.add_path_layered(run);
    return "[HEX_DUMP: " + std::to_string(run.size()) + " chars]";
  });
}

std::string filter_lines(std::string_view text, const NoiseFilterSwitches& switches,
                         const core::dictionary_engine::DictionaryEngine& dict) {
  const std::vector<Line> lines = lines_with_ends(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view visible = lines[i].content;
    if (switches.collapse_carriage_returns && visible.find('\r') != std::string_view::npos) {
      visible = text::trim(kit::visible_after_redraws(visible));
      if (visible.empty()) continue;
    }
    const std::string processed =
        switches.shorten_hex_runs ? shorten_hex_runs(visible, dict) : std::string(visible);
    if (switches.fold_noise_runs && is_foldable(processed)) {
      size_t last = i;
      while (last + 1 < lines.size() && is_foldable(lines[last + 1].content)) ++last;
      const size_t run = last - i + 1;
      if (run >= kMinFoldedRun) {
        out += processed + " (and " + std::to_string(run - 1) + " similar lines suppressed)";
        out.append(lines[last].end);
        i = last;
        continue;
      }
    }
    out.append(processed);
    out.append(lines[i].end);
  }
  return out;
}

}  // namespace methods

// ---- Detection ----------------------------------------------------------------

core::plugin::Detection NoiseFilterPlugin::detect(const core::text_slicer::Slice& slice) const {
  return methods::noise_confidence(slice.content);
}

// ---- Compression ----------------------------------------------------------------

core::plugin::CompressResult NoiseFilterPlugin::compress(
    const core::text_slicer::Slice& slice, const core::plugin::PluginContext& ctx) const {
  const auto& dict = ctx.dict;
  const std::string_view t = slice.content;
  if (has_control_byte(t)) return kit::text_result(kName, methods::binary_summary(t));
  return kit::text_result(kName, kit::unless_emptied(t, methods::filter_lines(t, switches_, dict)));
}

std::string NoiseFilterPlugin::normalize(std::string_view text) const {
  return percent_re().replace_all_literal(text, "[...%]");
}

}  // namespace quellarix::plugins::noise_filter_plugin
