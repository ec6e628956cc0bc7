#include <algorithm>
#include <utility>

#include "core/regex/regex.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/markdown_plugin/plugin.hpp"

namespace quellarix::plugins::markdown_plugin {
namespace {

namespace kit = infra_tools_common;

// "." stops at a line end, so only a comment that closes on its own line
// matches; a multi-line comment stays whole rather than half-removed.
const core::regex::Regex& comment_re() {
  static const core::regex::Regex re("<!--.*?-->");
  return re;
}

const core::regex::Regex& link_re() {
  static const core::regex::Regex re("\\[(?P<text>.*?)\\]\\((?P<url>https?://[^\\s\\)]+)\\)");
  return re;
}

const core::regex::Regex& img_re() {
  static const core::regex::Regex re("!\\[(?P<alt>.*?)\\]\\((?P<url>https?://[^\\s\\)]+)\\)");
  return re;
}

// A link whose target carries a query string; group 1 runs up to the "?".
const core::regex::Regex& link_query_re() {
  static const core::regex::Regex re("(\\[[^\\]\\n]*\\]\\([^)\\s]*)\\?[^)\\n]*\\)");
  return re;
}

bool has_heading(std::string_view t) {
  return t.starts_with("# ") || t.find("\n# ") != std::string_view::npos;
}

bool has_list_item(std::string_view t) {
  return t.find("\n- ") != std::string_view::npos || t.find("\n* ") != std::string_view::npos ||
         t.find("\n1. ") != std::string_view::npos;
}

// Summed in 32-bit floats in this order, as the threshold and cap compare.
float markdown_score(std::string_view t) {
  float score = has_heading(t) ? 0.4f : 0.0f;
  if (link_re().is_match(t)) score += 0.3f;
  if (img_re().is_match(t)) score += 0.3f;
  if (has_list_item(t)) score += 0.2f;
  return score;
}

}  // namespace

// ---- Detection ----------------------------------------------------------------

// A score above 0.3 needs a heading or a link (an image holds one).
core::plugin::DetectGate MarkdownPlugin::gate() const { return {.literals = {"# ", "](http"}}; }

core::plugin::Detection MarkdownPlugin::detect(const core::text_slicer::Slice& slice) const {
  const float score = markdown_score(slice.content);
  if (!(score > 0.3f)) return std::nullopt;
  return std::min(score, 1.0f);
}

// ---- Compression ----------------------------------------------------------------

core::plugin::CompressResult MarkdownPlugin::compress(
    const core::text_slicer::Slice& slice, const core::plugin::PluginContext& /*ctx*/) const {
  const std::string_view t = slice.content;
  if (!switches_.strip_comments || t.find("<!--") == std::string_view::npos) {
    return kit::text_result(kName, std::string(t));
  }
  return kit::text_result(kName, kit::unless_emptied(t, comment_re().replace_all_literal(t, "")));
}

std::string MarkdownPlugin::normalize(std::string_view text) const {
  return link_query_re().replace_all(text, "${1}?...)");
}

}  // namespace quellarix::plugins::markdown_plugin
