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

// The end (one past its ">") of "<!DOCTYPE ...>", read from `from` past its
// keyword, with an internal subset whose own "<...>" nest inside it; npos
// when it does not close.
size_t doctype_end(std::string_view s, size_t from) {
  size_t depth = 1;
  for (size_t i = from; i < s.size(); ++i) {
    if (s[i] == '<') {
      ++depth;
    } else if (s[i] == '>' && --depth == 0) {
      return i + 1;
    }
  }
  return std::string_view::npos;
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

// Where the markup constructs of a text end, found left to right: a tag
// opens at a "<" that starts a start, end or empty-element tag, a comment,
// a CDATA section, a processing instruction or a document type, and only
// the ">" that closes such a construct ends one. A ">" or "<" in plain text
// ("composes>", "<</> ts") is no tag. Each search stops at a bound no later
// search goes back behind, so the whole scan is linear.
class TagScanner {
 public:
  explicit TagScanner(std::string_view s) : s_(s) {}

  // The end (one past its ">") of the construct opening at `at`, or npos.
  size_t tag_end(size_t at) {
    if (at >= s_.size() || s_[at] != '<') return npos;
    const std::string_view rest = s_.substr(at);
    if (rest.starts_with("<!--")) return closed_after(at + 4, "-->", comment_);
    if (rest.starts_with("<![CDATA[")) return closed_after(at + 9, "]]>", cdata_);
    if (rest.starts_with("<?")) return closed_after(at + 2, "?>", instruction_);
    if (rest.size() >= 9 && core::text::eq_ignore_ascii_case(rest.substr(0, 9), "<!DOCTYPE")) {
      return doctype_after(at + 9);
    }
    const size_t name = rest.starts_with("</") ? at + 2 : at + 1;
    if (name >= s_.size() || !starts_name(s_[name])) return npos;
    // A ">" outside quoted values ends the tag; a "<" first means it was
    // none (markup allows no "<" inside a tag).
    char quote = '\0';
    for (size_t i = name + 1; i < s_.size(); ++i) {
      const char c = s_[i];
      if (c == '<') return npos;
      if (quote != '\0') {
        if (c == quote) quote = '\0';
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        return i + 1;
      }
    }
    return npos;
  }

  static constexpr size_t npos = std::string_view::npos;

 private:
  // The first `terminator` from `from`; a search that found none answers
  // for every later start of its kind.
  size_t closed_after(size_t from, std::string_view terminator, size_t& found) {
    if (found == npos || (found != kUnknown && found >= from)) return found == npos ? npos : found + terminator.size();
    found = s_.find(terminator, from);
    return found == npos ? npos : found + terminator.size();
  }
  size_t doctype_after(size_t from) {
    if (doctype_unclosed_) return npos;
    const size_t end = doctype_end(s_, from);
    doctype_unclosed_ = end == npos;  // no later document type closes either
    return end;
  }

  static constexpr size_t kUnknown = npos - 1;
  std::string_view s_;
  size_t comment_ = kUnknown;
  size_t cdata_ = kUnknown;
  size_t instruction_ = kUnknown;
  bool doctype_unclosed_ = false;
};

// The end of the white space (Unicode White_Space) from `at`.
size_t white_space_end(std::string_view s, size_t at) {
  while (at < s.size()) {
    const core::text::Decoded d = core::text::decode_at(s, at);
    if (d.size == 0 || !core::text::is_white_space(d.value)) break;
    at += d.size;
  }
  return at;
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
    return doctype_end(s, 9) != std::string_view::npos;
  }
  if (s.starts_with("<!") || s.starts_with("</")) return false;
  return start_tag_closes(s);
}

std::string join_adjacent_tags(std::string_view text) {
  if (text.find('>') == std::string_view::npos) return std::string(text);
  TagScanner tags(text);
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  size_t at = text.find('<');
  while (at != std::string_view::npos) {
    const size_t end = tags.tag_end(at);
    if (end == TagScanner::npos) {
      at = text.find('<', at + 1);
      continue;
    }
    // The white space between this construct and the next goes.
    const size_t next = white_space_end(text, end);
    if (next > end && tags.tag_end(next) != TagScanner::npos) {
      out.append(text.substr(copied, end - copied));
      copied = next;
    }
    at = text.find('<', end);
  }
  out.append(text.substr(copied));
  return out;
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
