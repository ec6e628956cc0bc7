// Which tool printed a text, and how sure the plugin is that a slice is
// version-control output. The echoed command line decides first; the content
// detectors next; the configured signatures and whitelists last.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/regex/folded_literals.hpp"
#include "core/text/text.hpp"
#include "plugins/vcs_plugin/ai_compact.hpp"
#include "plugins/vcs_plugin/backend.hpp"
#include "plugins/vcs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_plugin {
namespace {

namespace text = core::text;
using namespace methods;

// The output of a code-hosting client (gh, glab, az, bitbucket, repo,
// gerrit) counts as the output of the tool its backend stands in for.
std::optional<VcsTool> client_output_tool(const BackendCall& call) {
  for (const VcsBackend* b : backends()) {
    if (holds(b->client_output, call)) return b->tool;
  }
  return std::nullopt;
}

struct CueRow {
  const ContentCue* cue;
  VcsTool tool;
};

// Every backend's content cues in the order classification asks them: by
// ascending order number, the table order breaking ties.
const std::vector<CueRow>& cue_rows() {
  static const std::vector<CueRow> rows = [] {
    std::vector<CueRow> all;
    for (const VcsBackend* b : backends()) {
      for (const ContentCue& cue : b->content_cues) all.push_back({&cue, b->tool});
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const CueRow& a, const CueRow& b) { return a.cue->order < b.cue->order; });
    return all;
  }();
  return rows;
}

std::optional<VcsTool> tool_by_content(const BackendCall& call) {
  for (const CueRow& row : cue_rows()) {
    for (BlockDetector d : row.cue->detectors) {
      if (d(call)) return row.tool;
    }
  }
  return std::nullopt;
}

// The tool the echoed command line names; or, when its first word is an
// ordinary word rather than a tool, a veto: the text is no echoed command
// output, whatever its lines look like. The veto reads the first non-blank
// line with its trailing blanks; that line is mostly the command line
// itself, split once for both questions.
struct FirstWordVerdict {
  std::optional<VcsTool> tool;
  bool veto = false;
};

FirstWordVerdict first_word_verdict(std::string_view s, const VcsRouteContext& routes) {
  std::string command_storage;
  const std::string_view command = explicit_command_line(s);
  const std::optional<std::string_view> keyword =
      command.empty() ? std::nullopt : first_command_keyword_view(command, command_storage);
  if (keyword) {
    if (std::optional<VcsTool> tool = vcs_tool_from_keyword(*keyword, routes)) return {tool, false};
  }
  const std::string_view line = first_non_empty_line(s);
  if (line.empty()) return {};
  std::string line_storage;
  const std::optional<std::string_view> veto_keyword =
      line == command ? keyword : first_command_keyword_view(line, line_storage);
  return {std::nullopt, veto_keyword && !veto_keyword->empty() && !vcs_tool_from_keyword(*veto_keyword, routes)};
}

// Bit 8k+7 set where byte k of `block` (in memory order) is a space or a
// line feed; exact for every byte, unlike the shorter zero-byte test.
uint64_t break_bytes(uint64_t block) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  const auto zero_bytes = [](uint64_t x) { return ~(((x & kLow7) + kLow7) | x | kLow7); };
  return zero_bytes(block ^ (kOnes * ' ')) | zero_bytes(block ^ (kOnes * '\n'));
}

// Calls run(open, close) for every pair of neighbouring breaks (a space or a
// line feed) of `text`, in order, until it returns true: the run between
// them is text[open + 1, close). The breaks are found eight bytes at a time.
template <typename Run>
void for_each_run_between_breaks(std::string_view text, Run&& run) {
  size_t open = std::string_view::npos;
  const auto at_break = [&](size_t at) {
    const bool stop = open != std::string_view::npos && run(open, at);
    open = at;
    return stop;
  };
  size_t base = 0;
  // The lowest bit of a block read little-endian is its first byte.
  for (; std::endian::native == std::endian::little && base + 8 <= text.size(); base += 8) {
    uint64_t block;
    std::memcpy(&block, text.data() + base, sizeof block);
    for (uint64_t found = break_bytes(block); found != 0; found &= found - 1) {
      if (at_break(base + static_cast<size_t>(std::countr_zero(found) >> 3))) return;
    }
  }
  for (; base < text.size(); ++base) {
    if ((text[base] == ' ' || text[base] == '\n') && at_break(base)) return;
  }
}

}  // namespace

const std::vector<std::string>* VcsPlugin::commands_for(VcsTool tool) const { return commands_for(tool, *settings_); }

const std::vector<std::string>* VcsPlugin::commands_for(VcsTool tool, const VcsSettings& settings) {
  auto found = settings.command_whitelists.find(tool);
  return found == settings.command_whitelists.end() ? nullptr : &found->second;
}

std::optional<VcsTool> VcsPlugin::classify_tool(std::string_view s, const VcsRouteContext& routes) const {
  return classify_tool(s, routes, *settings_);
}

std::optional<VcsTool> VcsPlugin::classify_tool(std::string_view s, const VcsRouteContext& routes,
                                                const VcsSettings& settings) {
  const FirstWordVerdict first = first_word_verdict(s, routes);
  if (first.tool) return first.tool;
  if (first.veto) return std::nullopt;
  const std::string lower = text::ascii_lower(s);
  const BackendCall call(s, routes);
  if (looks_like_git_show(s) || looks_like_git_log(s) || text::contains(lower, "diff --git ")) {
    return VcsTool::Git;
  }
  if (std::optional<VcsTool> tool = client_output_tool(call)) return tool;
  if (std::optional<VcsTool> tool = tool_by_content(call)) return tool;

  // Signature scoring; ties go to the tool earlier in VcsTool order.
  std::optional<VcsTool> candidate;
  size_t best = 0;
  for (VcsTool tool : VcsTool::all()) {
    auto signatures = settings.signatures.find(tool);
    if (signatures == settings.signatures.end()) continue;
    const size_t found = static_cast<size_t>(std::count_if(
        signatures->second.begin(), signatures->second.end(),
        [&](const std::string& sig) { return text::contains(lower, text::ascii_lower(sig)); }));
    if (found == 0) continue;
    size_t score = 2 * found;
    if (const std::vector<std::string>* words = commands_for(tool, settings); words && command_hits(lower, *words, 1) >= 1) {
      score += 1;
    }
    if (!candidate || score > best) {
      candidate = tool;
      best = score;
    }
  }
  return candidate;
}

core::plugin::Detection VcsPlugin::detect_with_context(const core::text_slicer::Slice& slice,
                                                       const core::plugin::PluginContext& ctx) const {
  const core::plugin::CallSwitches& switches = ctx.switches;
  if (switches.vcs_ai_compact && ai_compact::effective_profile(switches.vcs_ai_profile) != 0) return 1.0f;
  std::optional<VcsRouteContext> call_routes;
  return confidence(slice.content, VcsRouteContext::of(switches, call_routes), settings_of(ctx));
}

// Open: the override files of a call add signatures and the route files
// command words that detect reads, so no list of words holds for every call.
core::plugin::DetectGate VcsPlugin::gate() const { return {}; }

core::plugin::Detection VcsPlugin::detect(const core::text_slicer::Slice& slice) const {
  return confidence(slice.content, VcsRouteContext::process(), *settings_);
}

core::plugin::Detection VcsPlugin::confidence(std::string_view s, const VcsRouteContext& routes,
                                              const VcsSettings& settings) {
  const std::optional<VcsTool> tool = classify_tool(s, routes, settings);
  if (!tool) return std::nullopt;
  if (*tool == VcsTool::Svn && looks_like_svn_info(s)) return 0.99f;
  if (*tool == VcsTool::Git) {
    if (looks_like_git_status(s) || looks_like_git_status_fragment(s)) return 0.99f;
    if (looks_like_git_log(s) || client_output_tool(BackendCall(s, routes)) == VcsTool::Git) return 0.95f;
  }
  // The general confidence, in 32-bit arithmetic in this order. Its words
  // are searched by skipping through the lowered text.
  static const core::regex::FoldedLiteralSet kStatus({"status", "changes not staged"}, false);
  static const core::regex::FoldedLiteralSet kRevision({"revision", "changeset"}, false);
  static const core::regex::FoldedLiteralSet kDiffHeader({"diff --git"}, false);
  const std::string lower = text::ascii_lower(s);
  float confidence = kStatus.contains_any(lower) ? 0.65f : 0.45f;
  if (kRevision.contains_any(lower)) confidence += 0.1f;
  if (!settings.command_whitelists.empty()) {
    if (const std::vector<std::string>* words = commands_for(*tool, settings)) {
      // Six words or more all add the cap.
      confidence += std::min(static_cast<float>(command_hits(lower, *words, 6)) * 0.04f, 0.2f);
    }
  }
  if (kDiffHeader.contains_any(lower)) confidence = std::min(confidence, 0.55f);
  return std::min(confidence, 0.95f);
}

namespace methods {

size_t command_hits(std::string_view lower_text, std::span<const std::string> words, size_t enough) {
  // The words as they are when they hold no capital (the built-in lists),
  // else lowered copies kept in `owned`.
  std::vector<std::string_view> lowered;
  lowered.reserve(words.size());
  std::vector<std::string> owned;
  owned.reserve(words.size());  // never moved: `lowered` views its strings
  bool spans_a_break = false;
  for (const std::string& word : words) {
    bool capital = false;
    for (const char c : word) {
      capital = capital || (c >= 'A' && c <= 'Z');
      spans_a_break = spans_a_break || c == ' ' || c == '\n';
    }
    lowered.push_back(capital ? std::string_view(owned.emplace_back(text::ascii_lower(word))) : word);
  }
  std::vector<bool> hit(lowered.size(), false);
  if (spans_a_break) {
    for (size_t i = 0; i < lowered.size(); ++i) {
      const std::string w(lowered[i]);
      hit[i] = text::contains(lower_text, " " + w + " ") || text::contains(lower_text, " " + w + "\n") ||
               text::contains(lower_text, "\n" + w + " ");
    }
    return std::min(static_cast<size_t>(std::count(hit.begin(), hit.end(), true)), enough);
  }
  // Words without a space or line feed can only stand whole between two
  // neighbouring breaks, so one walk from break to break finds them all
  // (the texts are whole slices). A run is compared only with the words of
  // its own length (those of 63 bytes and more share the last group).
  static constexpr size_t kLongest = 63;
  const auto group_of = [](size_t size) { return std::min(size, kLongest); };
  std::array<uint32_t, kLongest + 2> group_start{};  // group g: by_length[group_start[g], group_start[g + 1])
  for (const std::string_view w : lowered) ++group_start[group_of(w.size()) + 1];
  for (size_t g = 1; g < group_start.size(); ++g) group_start[g] += group_start[g - 1];
  std::vector<uint32_t> by_length(lowered.size());
  std::array<uint32_t, kLongest + 2> next = group_start;
  for (uint32_t i = 0; i < lowered.size(); ++i) by_length[next[group_of(lowered[i].size())]++] = i;
  // Bit (b & 63) of a group's mask for each first byte b of its words: a run
  // whose first byte has no bit there is none of them.
  std::array<uint64_t, kLongest + 2> first_bytes{};
  for (const std::string_view w : lowered) {
    if (!w.empty()) first_bytes[group_of(w.size())] |= uint64_t{1} << (static_cast<unsigned char>(w[0]) & 63);
  }
  size_t found = 0;
  if (enough == 0) return 0;
  for_each_run_between_breaks(lower_text, [&](size_t open, size_t close) {
    if (lower_text[open] != ' ' && lower_text[close] != ' ') return false;
    const size_t size = close - open - 1;
    const size_t group = group_of(size);
    if (size != 0 && ((first_bytes[group] >> (static_cast<unsigned char>(lower_text[open + 1]) & 63)) & 1) == 0) {
      return false;
    }
    const std::string_view between = lower_text.substr(open + 1, size);
    for (uint32_t at = group_start[group]; at < group_start[group + 1]; ++at) {
      const uint32_t i = by_length[at];
      // The first bytes tell most words apart without a call to compare.
      if (!hit[i] && (size == 0 || lowered[i][0] == between[0]) && lowered[i] == between) {
        hit[i] = true;
        if (++found == enough) return true;
      }
    }
    return false;
  });
  return found;
}

}  // namespace methods
}  // namespace quellarix::plugins::vcs_plugin
