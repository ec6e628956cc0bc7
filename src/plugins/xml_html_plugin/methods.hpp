// The XML/HTML plugin's building blocks: the detection window, a reader of
// the first markup event, and the white-space join between tags.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quellarix::plugins::xml_html_plugin::methods {

inline constexpr size_t kDetectWindowBytes = 1000;

// The first 1000 bytes of the text, shortened to end on a character
// boundary; the whole text when it is shorter.
std::string_view detection_window(std::string_view text);

// True when the first markup event of `markup` reads without error, as a
// pull reader that checks end tags against open start tags would read it:
// text before the first "<"; a declaration or processing instruction closed
// by "?>"; a comment closed by "-->"; a CDATA section closed by "]]>"; a
// document type closed by its ">"; a start or empty-element tag whose name
// starts like an XML name and which closes with ">" outside quotes. An end
// tag (no start tag is open yet), any other "<!", a malformed or unclosed
// first tag, and the empty text are errors. Nothing past the first event is
// looked at.
bool first_event_reads(std::string_view markup);

// The white space (Unicode) between two markup constructs removed: after a
// tag, comment, CDATA section, processing instruction or document type, up
// to the next one. A ">" or "<" of plain text joins nothing. Never longer
// than the input.
std::string join_adjacent_tags(std::string_view text);

}  // namespace quellarix::plugins::xml_html_plugin::methods
