#include "plugins/noise_filter_plugin/methods.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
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

constexpr char kBell = '\x07';
constexpr char kBackspace = '\x08';
constexpr char kEscape = '\x1b';
// An operating-system command (a window title) longer than this is no title.
constexpr size_t kMaxOscBytes = 512;

bool in_range(char c, char low, char high) { return c >= low && c <= high; }

// The end of the terminal escape sequence whose ESC stands at `at`, or npos
// when none does: a CSI sequence (colours, cursor moves), an operating-system
// command such as a window title ended by BEL or ESC "\", a character-set
// designation ("ESC ( B") or one of the single-letter controls terminals
// send (keypad modes, cursor save and restore, reset).
size_t escape_sequence_end(std::string_view s, size_t at) {
  size_t i = at + 1;
  if (i >= s.size()) return std::string_view::npos;
  const char kind = s[i++];
  if (kind == '[') {
    while (i < s.size() && in_range(s[i], 0x30, 0x3f)) ++i;
    while (i < s.size() && in_range(s[i], 0x20, 0x2f)) ++i;
    return i < s.size() && in_range(s[i], 0x40, 0x7e) ? i + 1 : std::string_view::npos;
  }
  if (kind == ']') {
    const size_t limit = std::min(s.size(), i + kMaxOscBytes);
    for (; i < limit; ++i) {
      if (s[i] == kBell) return i + 1;
      if (s[i] == kEscape) return i + 1 < s.size() && s[i + 1] == '\\' ? i + 2 : std::string_view::npos;
      if (methods::is_control_byte(s[i])) return std::string_view::npos;
    }
    return std::string_view::npos;
  }
  if (std::string_view("()*+-./").find(kind) != std::string_view::npos) {
    return i < s.size() && in_range(s[i], 0x30, 0x7e) ? i + 1 : std::string_view::npos;
  }
  if (std::string_view("=>78MDEc\\").find(kind) != std::string_view::npos) return i;
  return std::string_view::npos;
}

bool has_binary_byte(std::string_view s) { return methods::first_binary_byte(s) != std::string_view::npos; }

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

// Whether the text holds a run of 32 hex digits: every match of hex_re is
// one, so texts without it need no search.
bool has_hex_run(std::string_view text) {
  size_t run = 0;
  for (const char c : text) {
    run = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ? run + 1 : 0;
    if (run == 32) return true;
  }
  return false;
}

// A routine line that may vanish into a fold: error lines always stay.
bool is_foldable(std::string_view line) {
  return methods::is_noise_line(line) && !kit::is_error_line(line);
}

}  // namespace

namespace methods {

size_t first_binary_byte_bytewise(std::string_view s, size_t limit) {
  const size_t end = std::min(limit, s.size());
  for (size_t i = 0; i < end; ++i) {
    const char c = s[i];
    if (!is_control_byte(c) || c == kBell || c == kBackspace) continue;
    if (c == kEscape) {
      const size_t after = escape_sequence_end(s, i);
      if (after != std::string_view::npos) {
        i = after - 1;
        continue;
      }
    }
    return i;
  }
  return std::string_view::npos;
}

size_t first_binary_byte(std::string_view s, size_t limit) {
  if constexpr (std::endian::native != std::endian::little) return first_binary_byte_bytewise(s, limit);
  const size_t end = std::min(limit, s.size());
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  // Bit 8k+7 set where byte k of the block is zero; exact for every byte.
  const auto zero_bytes = [](uint64_t x) { return ~(((x & kLow7) + kLow7) | x | kLow7); };
  size_t i = 0;
  while (i < end) {
    if (i + 8 <= end) {
      // Bit 8k+7 set where byte k (in memory order; the lowest bits are the
      // first byte) is a control byte: below 32, and no tab, line feed or
      // carriage return. Blocks of text without one are passed whole.
      uint64_t block;
      std::memcpy(&block, s.data() + i, sizeof block);
      const uint64_t below_32 = ~((block & kLow7) + kOnes * 0x60) & ~block & kHigh;
      const uint64_t allowed =
          zero_bytes(block ^ (kOnes * '\t')) | zero_bytes(block ^ (kOnes * '\n')) | zero_bytes(block ^ (kOnes * '\r'));
      const uint64_t marks = below_32 & ~allowed;
      if (marks == 0) {
        i += 8;
        continue;
      }
      i += static_cast<size_t>(std::countr_zero(marks) >> 3);
    } else if (!is_control_byte(s[i])) {
      ++i;
      continue;
    }
    const char c = s[i];
    if (c == kBell || c == kBackspace) {
      ++i;
      continue;
    }
    if (c == kEscape) {
      const size_t after = escape_sequence_end(s, i);
      if (after != std::string_view::npos) {
        i = after;
        continue;
      }
    }
    return i;
  }
  return std::string_view::npos;
}

bool is_control_byte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 32 && b != '\t' && b != '\n' && b != '\r';
}

bool is_noise_line(std::string_view line) {
  return std::any_of(kNoiseWords.begin(), kNoiseWords.end(),
                     [line](std::string_view word) { return line.starts_with(word); });
}

std::optional<float> noise_confidence(std::string_view text) {
  if (first_binary_byte(text, kBinaryProbeBytes) != std::string_view::npos) return 1.0f;
  if (has_bare_carriage_return(text)) return 0.7f;
  if (digit_before_first_percent(text)) return 0.5f;
  size_t all = 0;
  size_t noise = 0;
  for (std::string_view line : text::each_line(text)) {
    ++all;
    if (is_noise_line(line)) ++noise;
  }
  if (noise > 0) return std::max(static_cast<float>(noise) / static_cast<float>(all), 0.4f);
  if (has_hex_run(text) && hex_re().is_match(text)) return 0.6f;
  return std::nullopt;
}

std::string binary_summary(std::string_view text) {
  const std::string digest = core::debug_audit::md5_tag(text).substr(kDigestTag.size(), kDigestChars);
  std::string out = "[BINARY_DATA: Size=" + std::to_string(text.size()) + "B, MD5=" + digest + "]";
  for (std::string_view line : text::each_line(text)) {
    if (has_binary_byte(line) || !kit::is_error_line(line)) continue;
    out.push_back('\n');
    out.append(text::trim(line));
  }
  return out;
}

std::string shorten_hex_runs(std::string_view line, const core::dictionary_engine::DictionaryEngine& dict) {
  if (!has_hex_run(line) || !hex_re().is_match(line)) return std::string(line);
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

// Control bytes, a carriage return (a redraw has one), a digit before a
// percent sign, a routine line's first word or a long hex run.
core::plugin::DetectGate NoiseFilterPlugin::gate() const {
  core::plugin::DetectGate gate{.literals = {"\r"},
                                .patterns = {R"([\x00-\x08\x0B\x0C\x0E-\x1F])", R"([0-9]%)", R"([0-9a-fA-F]{32})"}};
  gate.literals.insert(gate.literals.end(), kNoiseWords.begin(), kNoiseWords.end());
  return gate;
}

core::plugin::Detection NoiseFilterPlugin::detect(const core::text_slicer::Slice& slice) const {
  return methods::noise_confidence(slice.content);
}

// ---- Compression ----------------------------------------------------------------

core::plugin::CompressResult NoiseFilterPlugin::compress(
    const core::text_slicer::Slice& slice, const core::plugin::PluginContext& ctx) const {
  const auto& dict = ctx.dict;
  const std::string_view t = slice.content;
  if (has_binary_byte(t)) return kit::text_result(kName, methods::binary_summary(t));
  return kit::text_result(kName, kit::unless_emptied(t, methods::filter_lines(t, switches_, dict)));
}

std::string NoiseFilterPlugin::normalize(std::string_view text) const {
  return percent_re().replace_all_literal(text, "[...%]");
}

}  // namespace quellarix::plugins::noise_filter_plugin
