#include "plugins/xml_html_plugin/methods.hpp"

#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/xml_html_plugin/types.hpp"

namespace quellarix::plugins::xml_html_plugin {

namespace methods {
namespace {

// The first markup event is read by this scanner rather than by a full XML
// reader: a full reader parses ahead and fails on what follows (HTML void
// tags, named entities, a window cut mid-tag), while detection must judge
// the first event alone.

bool closed_by(std::string_view s, size_t from, std::string_view terminator) {
  return s.find(terminator, from) != std::string_view::npos;
}

// "<!DOCTYPE ...>" with an internal subset whose own "<...>" nest inside it.
bool doctype_closes(std::string_view s, size_t from) {
  size_t depth = 1;
  for (size_t i = from; i < s.size(); ++i) {
    if (s[i] == '<') {
      ++depth;
    } else if (s[i] == '>' && --depth == 0) {
      return true;
    }
  }
  return false;
}

bool starts_name(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_' || b == ':' || b >= 0x80;
}

// A start or empty-element tag: its name, then anything up to a ">" that
// stands outside a quoted attribute value.
bool start_tag_closes(std::string_view s) {
  if (s.size() < 2 || !starts_name(s[1])) return false;
  char quote = '\0';
  for (size_t i = 2; i < s.size(); ++i) {
    const char c = s[i];
    if (quote != '\0') {
      if (c == quote) quote = '\0';
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return true;
    }
  }
  return false;
}

const core::regex::Regex& between_tags_re() {
  static const core::regex::Regex re(">\\s+<");
  return re;
}

}  // namespace

std::string_view detection_window(std::string_view text) {
  if (text.size() <= kDetectWindowBytes) return text;
  return text.substr(0, core::text::floor_char_boundary(text, kDetectWindowBytes));
}

bool first_event_reads(std::string_view s) {
  if (s.empty()) return false;
  if (s.front() != '<') return true;  // a text event runs up to the first "<"
  if (s.starts_with("<?")) return closed_by(s, 2, "?>");
  if (s.starts_with("<!--")) return closed_by(s, 4, "-->");
  if (s.starts_with("<![CDATA[")) return closed_by(s, 9, "]]>");
  if (s.size() >= 9 && core::text::eq_ignore_ascii_case(s.substr(0, 9), "<!DOCTYPE")) {
    return doctype_closes(s, 9);
  }
  if (s.starts_with("<!") || s.starts_with("</")) return false;
  return start_tag_closes(s);
}

std::string join_adjacent_tags(std::string_view text) {
  if (text.find('>') == std::string_view::npos) return std::string(text);
  return between_tags_re().replace_all_literal(text, "><");
}

}  // namespace methods

// ---- Detection ----------------------------------------------------------------

// detect requires a closing tag.
core::plugin::DetectGate XmlHtmlPlugin::gate() const { return {.literals = {"</"}}; }

core::plugin::Detection XmlHtmlPlugin::detect(const core::text_slicer::Slice& slice) const {
  const std::string_view window = methods::detection_window(slice.content);
  if (core::text::count_occurrences(window, "<") < 2 || core::text::count_occurrences(window, ">") < 2 ||
      !core::text::contains(window, "</")) {
    return std::nullopt;
  }
  if (!methods::first_event_reads(window)) return std::nullopt;
  return kConfidence;
}

// ---- Compression ----------------------------------------------------------------

core::plugin::CompressResult XmlHtmlPlugin::compress(
    const core::text_slicer::Slice& slice, const core::plugin::PluginContext& /*ctx*/) const {
  return infra_tools_common::text_result(kName, methods::join_adjacent_tags(slice.content));
}

}  // namespace quellarix::plugins::xml_html_plugin
