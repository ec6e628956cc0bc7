/*
 * Splits XML-like text into events in one forward pass, and decodes attribute values only when a
 * caller asks for one. scan() runs a Scanner whose cursor moves through alternating stretches of
 * text and markup, while a stack of open element names checks end tags and supplies each event's
 * depth. Event fields are views into the scanned document, so it must outlive any event a callback
 * keeps. The attribute bytes in an event are raw; attribute() walks them and passes a matching
 * value to decode_attribute_value(), which returns an owned string.
 */
#include "plugins/artifact_summary_plugin/xml_scanner.hpp"

#include <vector>

#include "core/text/text.hpp"
#include "core/text/unicode.hpp"

namespace quellarix::plugins::artifact_summary_plugin::xml {
namespace {

constexpr size_t npos = std::string_view::npos;

// XML's own white space: blank, tab, carriage return, line feed.
constexpr bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim_xml_space(std::string_view s) {
  while (!s.empty() && is_xml_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_xml_space(s.back())) s.remove_suffix(1);
  return s;
}

size_t find_xml_space(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (is_xml_space(s[i])) return i;
  }
  return npos;
}

// Holds the callback by reference, so the function must live as long as the scanner; scan()
// satisfies this by finishing the run within one call.
class Scanner {
 public:
  Scanner(std::string_view doc, const std::function<void(const Event&)>& on_event)
      : doc_(doc), on_event_(on_event) {}

  bool run() {
    // Each successful step moves pos_ forward: text() starts on a byte other than "<" and stops at
    // the next one, and markup() ends past its closing delimiter. That is what ends the loop.
    while (pos_ < doc_.size()) {
      const bool ok = doc_[pos_] == '<' ? markup() : text();
      if (!ok) return false;
    }
    return true;
  }

 private:
  // Text up to the next "<", cut at every reference.
  bool text() {
    const size_t lt = doc_.find('<', pos_);
    const size_t end = lt == npos ? doc_.size() : lt;
    size_t piece = pos_;
    // With no "&" left, find gives npos, which is never below end, so the loop stops. For
    // "a&lt;b", amp is 1, the ";" is at 4 and piece becomes 5, so the events are "a" and "b".
    for (size_t amp = doc_.find('&', pos_); amp < end; amp = doc_.find('&', piece)) {
      emit_text(doc_.substr(piece, amp - piece));
      size_t j = amp + 1;
      while (j < end && doc_[j] != ';' && doc_[j] != '&' && !is_xml_space(doc_[j])) ++j;
      if (j >= end || doc_[j] != ';' || j == amp + 1) return false;  // a lone "&"
      piece = j + 1;
    }
    emit_text(doc_.substr(piece, end - piece));
    pos_ = end;
    return true;
  }

  void emit_text(std::string_view raw) {
    const std::string_view piece = trim_xml_space(raw);
    if (piece.empty()) return;
    on_event_(Event{EventKind::Text, {}, {}, piece, open_.size()});
  }

  // Skips past `terminator`, searched from `from`; false when it never comes.
  bool skip_past(size_t from, std::string_view terminator) {
    const size_t at = doc_.find(terminator, from);
    if (at == npos) return false;
    pos_ = at + terminator.size();
    return true;
  }

  bool markup() {
    const std::string_view rest = doc_.substr(pos_);
    // Order matters from here on: comments, CDATA and DOCTYPE must be tried before the bare "<!"
    // test, which rejects every other declaration. Each search starts after the opener, so "<!-->"
    // cannot close itself with its own dashes.
    if (rest.starts_with("<?")) return skip_past(pos_ + 2, "?>");
    if (rest.starts_with("<!--")) return skip_past(pos_ + 4, "-->");
    if (rest.starts_with("<![CDATA[")) return skip_past(pos_ + 9, "]]>");
    if (core::text::starts_with_ignore_ascii_case(rest, "<!DOCTYPE")) return doctype();
    if (rest.starts_with("<!")) return false;
    if (rest.starts_with("</")) return end_tag();
    return start_tag();
  }

  // A document type declaration: "<" and ">" balance, quoted text aside
  // (the internal subset holds declarations of its own).
  bool doctype() {
    // pos_ stands on the "<" of the declaration, so depth is 1 before a ">" can be met and the
    // decrement cannot wrap below zero.
    size_t depth = 0;
    for (size_t i = pos_; i < doc_.size(); ++i) {
      const char c = doc_[i];
      if (c == '"' || c == '\'') {
        // Leaves i on the closing quote; the loop's own increment then steps past it.
        i = doc_.find(c, i + 1);
        if (i == npos) return false;
      } else if (c == '<') {
        ++depth;
      } else if (c == '>' && --depth == 0) {
        pos_ = i + 1;
        return true;
      }
    }
    return false;
  }

  bool end_tag() {
    const size_t gt = doc_.find('>', pos_ + 2);
    if (gt == npos) return false;
    const std::string_view inner = doc_.substr(pos_ + 2, gt - pos_ - 2);
    std::string_view name = inner;
    while (!name.empty() && is_xml_space(name.back())) name.remove_suffix(1);
    // Only trailing space was trimmed, so "</a >" closes "a" but "</ a>" matches nothing, as no
    // open name begins with a space.
    if (open_.empty() || open_.back() != name) return false;
    // Sent before the pop, so an End carries the same depth as its Start.
    on_event_(Event{EventKind::End, name, {}, {}, open_.size()});
    open_.pop_back();
    pos_ = gt + 1;
    return true;
  }

  // The ">" that closes a start tag; a ">" inside a quoted attribute value
  // does not.
  size_t start_tag_end() const {
    for (size_t i = pos_ + 1; i < doc_.size(); ++i) {
      const char c = doc_[i];
      if (c == '"' || c == '\'') {
        i = doc_.find(c, i + 1);
        if (i == npos) return npos;
      } else if (c == '>') {
        return i;
      }
    }
    return npos;
  }

  bool start_tag() {
    const size_t gt = start_tag_end();
    if (gt == npos) return false;
    std::string_view inner = doc_.substr(pos_ + 1, gt - pos_ - 1);
    const bool empty = inner.ends_with('/');
    if (empty) inner.remove_suffix(1);
    // Without a space, npos makes the whole of inner the name. "<>" and "< a>" both give an empty
    // name and are refused.
    const size_t name_end = find_xml_space(inner);
    const std::string_view name = inner.substr(0, name_end);
    const std::string_view attributes = name_end == npos ? std::string_view{} : inner.substr(name_end);
    if (name.empty()) return false;
    pos_ = gt + 1;
    if (empty) {
      on_event_(Event{EventKind::Empty, name, attributes, {}, open_.size()});
      return true;
    }
    // An element may open as the 256th level but not the 257th. Empty elements returned earlier:
    // they are never pushed, so this limit does not apply to them.
    if (open_.size() >= kMaxDepth) return false;
    open_.push_back(name);
    on_event_(Event{EventKind::Start, name, attributes, {}, open_.size()});
    return true;
  }

  std::string_view doc_;
  const std::function<void(const Event&)>& on_event_;
  size_t pos_ = 0;
  std::vector<std::string_view> open_;
};

// A character reference's code point ("#65", "#x41"), when it names a
// Unicode scalar value other than NUL.
std::optional<char32_t> char_reference(std::string_view ref) {
  if (ref.size() < 2 || ref[0] != '#') return std::nullopt;
  // Only a lower-case "x" marks hexadecimal; in "#X41" the "X" is read as a decimal digit and
  // refused.
  const bool hex = ref[1] == 'x';
  const std::string_view digits = ref.substr(hex ? 2 : 1);
  if (digits.empty()) return std::nullopt;
  uint32_t value = 0;
  for (const char c : digits) {
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // "#x41" goes from 4 to 4 * 16 + 1 = 65. The value was at most 0x10FFFF before this step, so
    // the product still fits in 32 bits and the check below sees the true number.
    value = value * (hex ? 16 : 10) + digit;
    if (value > 0x10FFFF) return std::nullopt;  // also stops any overflow
  }
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

}  // namespace

// Events sent before a reading error are not taken back, so a caller that gets false may already
// have acted on some.
bool scan(std::string_view document, const std::function<void(const Event&)>& on_event) {
  return Scanner(document, on_event).run();
}

std::optional<std::string> decode_attribute_value(std::string_view raw) {
  std::string out;
  // Enough for the whole result, since every accepted reference is longer than the UTF-8 bytes it
  // becomes.
  out.reserve(raw.size());
  size_t copied = 0;
  // The search resumes after the reference just read, in raw and not in out, so decoded text is
  // never decoded again: "&amp;lt;" yields "&lt;".
  for (size_t amp = raw.find('&'); amp != npos; amp = raw.find('&', copied)) {
    out.append(raw.substr(copied, amp - copied));
    const size_t semi = raw.find(';', amp + 1);
    if (semi == npos) return std::nullopt;
    const std::string_view ref = raw.substr(amp + 1, semi - amp - 1);
    if (ref == "lt") {
      out.push_back('<');
    } else if (ref == "gt") {
      out.push_back('>');
    } else if (ref == "amp") {
      out.push_back('&');
    } else if (ref == "apos") {
      out.push_back('\'');
    } else if (ref == "quot") {
      out.push_back('"');
    } else if (const std::optional<char32_t> c = char_reference(ref)) {
      core::text::append_utf8(out, *c);
    } else {
      return std::nullopt;
    }
    copied = semi + 1;
  }
  out.append(raw.substr(copied));
  return out;
}

std::optional<std::string> attribute(const StartTag& tag, std::string_view name) {
  const std::string_view s = tag.attributes;
  size_t i = 0;
  const auto skip_space = [&] {
    while (i < s.size() && is_xml_space(s[i])) ++i;
  };
  // Every pass consumes at least a name byte or an "=", so the loop ends at the latest when the
  // bytes run out.
  while (true) {
    skip_space();
    if (i >= s.size()) return std::nullopt;
    const size_t name_start = i;
    while (i < s.size() && s[i] != '=' && !is_xml_space(s[i])) ++i;
    const std::string_view attr_name = s.substr(name_start, i - name_start);
    skip_space();
    // In `a b="1"`, i already stands on "b" here, so the next pass reads it as a new name.
    if (i >= s.size() || s[i] != '=') continue;  // no value: unreadable, skipped
    ++i;
    skip_space();
    if (i >= s.size()) return std::nullopt;
    const char quote = s[i];
    if (quote != '"' && quote != '\'') {
      // An unquoted value is unreadable; skip it as one word.
      while (i < s.size() && !is_xml_space(s[i])) ++i;
      continue;
    }
    const size_t close = s.find(quote, i + 1);
    if (close == npos) return std::nullopt;
    const std::string_view raw = s.substr(i + 1, close - i - 1);
    // Moved on before the name is compared, so both a different name and a failed decode resume
    // after this value.
    i = close + 1;
    // A stray "=" with no name before it gives an empty attr_name, which must not match even when
    // name is empty.
    if (attr_name.empty() || attr_name != name) continue;
    if (std::optional<std::string> value = decode_attribute_value(raw)) return value;
  }
}

}  // namespace quellarix::plugins::artifact_summary_plugin::xml
