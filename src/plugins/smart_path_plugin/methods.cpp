#include <algorithm>
#include <cstring>

#include "core/path_compressor/methods.hpp"
#include "core/text/text.hpp"
#include "plugins/ndjson_plugin/plugin.hpp"
#include "plugins/smart_path_plugin/announcements.hpp"
#include "plugins/smart_path_plugin/types.hpp"

namespace quellarix::plugins::smart_path_plugin {

using core::plugin::CompressResult;
using core::plugin::Detection;

namespace {

bool is_gutter_line(std::string_view line) { return core::text::trim_start(line).starts_with('|'); }

// What a diagnostic line's own text opens with.
constexpr std::string_view kAnchors[] = {"-->", "warning:", "note:", "help:", "error:", "error["};

// Whether an anchor can open with this byte.
bool opens_an_anchor(char c) {
  switch (c) {
    case '-':
    case 'w':
    case 'n':
    case 'h':
    case 'e': return true;
    default: return false;
  }
}

// Whether dropping the gutter would give the text back byte for byte: no
// "|" (so no gutter line), no "\r" (so no "\r\n" to shorten) and a line
// feed at its end (or no text). The anchor search is then not needed.
bool rebuilds_as_it_stands(std::string_view text) {
  if (text.empty()) return true;
  return text.back() == '\n' && std::memchr(text.data(), '|', text.size()) == nullptr &&
         std::memchr(text.data(), '\r', text.size()) == nullptr;
}

}  // namespace

bool SmartPathPlugin::has_diagnostic_anchor(std::string_view text) {
  // Only the trimmed start of each line that is not blank can open an
  // anchor. Skipping ASCII blanks (line feeds among them) from a line's start
  // reaches exactly that place of the next such line; no anchor holds a line
  // feed, so it is compared with the text from there on. A character past
  // ASCII, which may be a blank, is left to the Unicode trim of its line.
  const size_t size = text.size();
  size_t at = 0;
  while (true) {
    while (at < size && core::text::is_ascii_space_byte(text[at])) ++at;
    if (at == size) return false;
    const void* line_feed = std::memchr(text.data() + at, '\n', size - at);
    const size_t line_end =
        line_feed == nullptr ? size : static_cast<size_t>(static_cast<const char*>(line_feed) - text.data());
    std::string_view own = text.substr(at);
    if (static_cast<unsigned char>(text[at]) >= 0x80) own = core::text::trim_start(text.substr(at, line_end - at));
    if (!own.empty() && opens_an_anchor(own.front()) && core::text::starts_with_any(own, kAnchors)) {
      return true;
    }
    if (line_end == size) return false;
    at = line_end + 1;
  }
}

bool SmartPathPlugin::is_foreign_anchor(std::string_view line) {
  return announcements::line_announces_tool(line);
}

// A path has a separator.
core::plugin::DetectGate SmartPathPlugin::gate() const { return {.literals = {"/", "\\"}}; }

Detection SmartPathPlugin::detect(const core::text_slicer::Slice& slice) const {
  const std::string_view text = slice.content;
  if (text.find('/') == std::string_view::npos && text.find('\\') == std::string_view::npos) return std::nullopt;
  // A diagnostic, a stream of JSON records (which carries its paths and URLs
  // inside fields that the record plugin keeps whole: it is not path-heavy
  // text) or another tool's output: the line openings are read once for the
  // anchors and the tools' lines.
  const auto is_ndjson = [](std::string_view t) { return ndjson_plugin::NdjsonPlugin::is_ndjson(t).has_value(); };
  if (announcements::opens_or_announces(text, kAnchors, is_ndjson)) {
    return kLowConfidence;
  }
  return kHighConfidence;
}

CompressResult SmartPathPlugin::compress(const core::text_slicer::Slice& slice,
                                         const core::plugin::PluginContext& ctx) const {
  std::string_view text = slice.content;
  std::string rebuilt;
  const bool drop_gutter = !rebuilds_as_it_stands(text) && has_diagnostic_anchor(text);
  if (drop_gutter) {
    // Compiler diagnostics draw source excerpts in a "|" gutter; the paths
    // are what is worth keeping, the gutter is not.
    rebuilt.reserve(text.size() + 1);
    for (std::string_view line : core::text::split_lines(text)) {
      if (is_gutter_line(line)) continue;
      rebuilt.append(line).push_back('\n');
    }
    text = rebuilt;
  }
  core::path_compressor::methods::ScopedPathText replaced =
      core::path_compressor::methods::replace_paths_in_text_scoped(text, ctx.dict);
  CompressResult result;
  // A result may view the slice: a text without a changed path is handed
  // back as it stands, without a copy; a rewritten one moves in whole.
  if (replaced.changed()) {
    result.tokens.push_back(core::compression::Token::text_owned(std::move(replaced).into_string(text)));
  } else if (drop_gutter) {
    result.tokens.push_back(core::compression::Token::text_owned(std::move(rebuilt)));
  } else {
    result.tokens.push_back(core::compression::Token::text_view(slice.content));
  }
  result.plugin_name = name();
  return result;
}

}  // namespace quellarix::plugins::smart_path_plugin
