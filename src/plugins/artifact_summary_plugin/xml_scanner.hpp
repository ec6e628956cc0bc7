// A small XML event scanner for reports pasted into logs. A full parser
// refuses the log lines around a report and decodes references inside text;
// this one reads a fragment with text around it, reports text in pieces cut
// at every reference (the references themselves are dropped, never
// expanded, so no entity can reach outside the text), checks that end tags
// match, and bounds the nesting depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quellarix::plugins::artifact_summary_plugin::xml {

enum class EventKind : uint8_t {
  Start,  // <name attributes>
  Empty,  // <name attributes/>
  End,    // </name>
  Text,   // a piece of text between markup or references, trimmed, never empty
};

struct Event {
  EventKind kind;
  std::string_view name;        // element name as written, prefix included; empty for Text
  std::string_view attributes;  // Start and Empty: the bytes after the name
  std::string_view text;        // Text: the piece without surrounding XML white space
  size_t depth;                 // elements open around the event (a Start counts itself)
};

// The start of an element, for attribute look-ups.
struct StartTag {
  std::string_view name;
  std::string_view attributes;
};

// Elements nested deeper than this make the document unreadable.
inline constexpr size_t kMaxDepth = 256;

// Reads `document` from start to end, handing every event to `on_event` in
// order. Comments, CDATA sections, processing instructions, the XML
// declaration, document type declarations and references inside text are
// skipped. Returns false on a reading error: an unterminated markup, an
// empty element name, an end tag that does not close the innermost open
// element, a "&" in text that starts no reference, or nesting beyond
// kMaxDepth. Elements still open at the end are not an error.
bool scan(std::string_view document, const std::function<void(const Event&)>& on_event);

// The decoded value of the first readable attribute named exactly `name`:
// the five predefined entities and numeric character references are
// decoded. An attribute without a quoted value is skipped; one whose value
// cannot be decoded (an unknown entity) does not match and the search goes on.
std::optional<std::string> attribute(const StartTag& tag, std::string_view name);

// An attribute value with its references decoded; nullopt when a reference
// is unknown, unterminated, or names no Unicode scalar value.
std::optional<std::string> decode_attribute_value(std::string_view raw);

}  // namespace quellarix::plugins::artifact_summary_plugin::xml
