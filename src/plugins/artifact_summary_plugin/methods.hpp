// The steps of the artifact summary: recognising a report, reading it into a
// summary, and writing the summary lines. Every function is pure; each is
// exposed so that it can be checked alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "plugins/artifact_summary_plugin/plugin.hpp"
#include "plugins/artifact_summary_plugin/xml_scanner.hpp"
#include "plugins/infra_tools_common/methods.hpp"

namespace quellarix::plugins::artifact_summary_plugin::methods {

using infra_tools_common::LineList;

// The anchor line and the summary of the report in `text`, joined with "\n";
// the text itself when no report could be read. JUnit is tried first; a text
// that looks like JUnit is never read as SARIF. Lines after a JUnit report's
// closing suite tag (the rest of a build log) follow the summary unchanged.
std::string compact_artifact_summary(std::string_view text);


// ---- JUnit ----------------------------------------------------------------------

// `lowered` (ASCII-lower-cased) holds "<testsuite" and "<testcase".
bool looks_like_junit(std::string_view lowered);

// The offset just past the line that holds the last "</testsuites>" (else
// "</testsuite>") of a text, or the text's length when there is none.
size_t junit_report_end(std::string_view text);

// The summary of a JUnit document, or nullopt when the XML cannot be read or
// it names no test at all.
std::optional<JunitSummary> parse_junit(std::string_view text);

// Appends the summary line, the properties, up to ten failure and error
// lines, a sample of skipped cases and the slowest case, as each applies;
// then the stray error lines of the surrounding log.
void render_junit_summary(const JunitSummary& summary, LineList& lines);

// The decoded value of the attribute named exactly `name`, when readable.
std::optional<std::string> xml_attr(const xml::StartTag& element, std::string_view name);
// The attribute as an unsigned decimal ("+" allowed); 0 when absent or not
// such a number.
uint64_t attr_usize(const xml::StartTag& element, std::string_view name);
// The "time" attribute as a decimal floating-point number; 0 when absent or
// anything else (surrounding blanks and decimal commas included).
double attr_f64(const xml::StartTag& element);
// Appends ("name", "value") of a property element when the name is one of
// commit, python, pytest, workflow or hostname and not yet present.
void capture_junit_property(const xml::StartTag& element, JunitSummary& summary);

// The name, or "?" when it is empty.
std::string compact_junit_name(std::string_view name);
// "classname::name" when the class name is known, else the (compacted) name.
std::string compact_test_name(const JunitCase& test_case);

// Line feeds and carriage returns to blanks, then compact_spaces.
std::string one_line(std::string_view text);
// At most `max_bytes` bytes cut at a character boundary, with "..." added
// when anything was cut (so up to three bytes over the maximum).
std::string truncate(std::string_view text, size_t max_bytes);

// ---- SARIF ----------------------------------------------------------------------

// `lowered` holds "\"runs\"", "\"tool\"" and "\"results\"", and "sarif" or
// "\"ruleid\"".
bool looks_like_sarif(std::string_view lowered);

// The summary of a SARIF log, or nullopt when the text is not one JSON
// document whose top-level object has a "runs" array.
std::optional<SarifSummary> parse_sarif(std::string_view text);

// Appends the summary line, up to three failed command lines, the finding
// lines and the most frequent rules.
void render_sarif_summary(const SarifSummary& summary, LineList& lines);

}  // namespace quellarix::plugins::artifact_summary_plugin::methods
