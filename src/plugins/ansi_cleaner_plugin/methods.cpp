#include <utility>

#include "core/text/text.hpp"
#include "core/utils/roi.hpp"
#include "core/utils/strip_ansi.hpp"
#include "plugins/ansi_cleaner_plugin/types.hpp"
#include "plugins/infra_tools_common/compactor.hpp"

namespace quellarix::plugins::ansi_cleaner_plugin {
namespace {

namespace text = core::text;
namespace kit = infra_tools_common;

// Every kept line with a "\n" after it. A redrawn line keeps its last state,
// trimmed, and vanishes when that state is blank.
std::string cleaned_lines(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 1);
  for (std::string_view line : text::split_lines(s)) {
    if (line.find('\r') != std::string_view::npos) {
      line = text::trim(kit::visible_after_redraws(line));
      if (line.empty()) continue;
    }
    out.append(line);
    out.push_back('\n');
  }
  return out;
}

// What stands for a text whose every visible character was an escape
// sequence or a redraw.
std::string stripped_note(std::string_view original, std::string_view cleaned) {
  const size_t removed = original.size() > cleaned.size() ? original.size() - cleaned.size() : 0;
  return "[stripped: " + std::to_string(removed) + " ANSI bytes]\n";
}

std::string clean(std::string_view t) {
  std::string o = cleaned_lines(core::utils::strip_escape_sequences(t));
  if (!text::is_blank(t) && text::is_blank(o)) o = stripped_note(t, o);
  return kit::unless_emptied(t, core::utils::roi::prefer_non_expanding(t, std::move(o)));
}

}  // namespace

// ---- Detection ----------------------------------------------------------------

// detect needs an escape byte.
core::plugin::DetectGate AnsiCleanerPlugin::gate() const { return {.literals = {"\x1B"}}; }

core::plugin::Detection AnsiCleanerPlugin::detect(const core::text_slicer::Slice& slice) const {
  // The byte test spares the pattern scan on the common escape-free slice.
  const std::string_view t = slice.content;
  if (t.find('\x1B') == std::string_view::npos || !core::utils::ansi_re().is_match(t)) return std::nullopt;
  return kConfidence;
}

// ---- Compression ----------------------------------------------------------------

core::plugin::CompressResult AnsiCleanerPlugin::compress(
    const core::text_slicer::Slice& slice, const core::plugin::PluginContext& /*ctx*/) const {
  return kit::text_result(kName, clean(slice.content));
}

std::string AnsiCleanerPlugin::normalize(std::string_view text) const {
  return core::utils::strip_escape_sequences(text);
}

}  // namespace quellarix::plugins::ansi_cleaner_plugin
