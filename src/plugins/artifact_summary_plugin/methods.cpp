/*
 * Boils a JUnit or SARIF report down to a few summary lines under an anchor line.
 * compact_artifact_summary picks the format from the lower-cased text and, for JUnit, splits off
 * the log lines after the report. The XML scan feeds its events to JunitReader, whose open case
 * and suite name carry context from tag to tag; render_junit_summary then writes the finished
 * summary out. finish has to run after the last event, since it closes the open case, settles the
 * totals and moves the summary out of the reader.
 */
#include "plugins/artifact_summary_plugin/methods.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "plugins/infra_tools_common/compactor.hpp"

namespace quellarix::plugins::artifact_summary_plugin {

namespace text = core::text;
namespace kit = infra_tools_common;

// ---- Detection ----------------------------------------------------------------

// A JUnit report holds "<testsuite"; a SARIF log holds "\"runs\"" (both
// looked for in the ASCII-lowered text).
core::plugin::DetectGate ArtifactSummaryPlugin::gate() const {
  // Each recogniser behind detect requires one of these literals, so the gate rules out nothing
  // that detect would accept. A recogniser that stops requiring its literal needs a change here
  // too.
  return {.literals = {"<testsuite", "\"runs\""}};
}

core::plugin::Detection ArtifactSummaryPlugin::detect(const core::text_slicer::Slice& slice) const {
  const std::string lowered = text::ascii_lower(text::trim(slice.content));
  if (methods::looks_like_junit(lowered) || methods::looks_like_sarif(lowered)) return 1.0f;
  return std::nullopt;
}

// ---- Compression ----------------------------------------------------------------

core::plugin::CompressResult ArtifactSummaryPlugin::compress(
    const core::text_slicer::Slice& slice, const core::plugin::PluginContext& /*ctx*/) const {
  return kit::compress_with_compactor(kName, slice, methods::compact_artifact_summary);
}

// ---- Restoration ----------------------------------------------------------------

namespace methods {
namespace {

constexpr size_t kMaxFailureLines = 10;
constexpr size_t kSkipSample = 4;
constexpr size_t kFailureMessageBytes = 260;
constexpr size_t kSkipReasonBytes = 120;

// Reading state of one JUnit document.
struct JunitReader {
  JunitSummary summary;
  // Set while a case is open and empty between cases, which is how mark_case and add_text tell
  // that a tag or text belongs to no case.
  std::optional<JunitCase> current;
  std::string suite_name;
  uint64_t case_elements = 0;

  // Adds up testsuite elements. on_event matches that name exactly, so totals on an enclosing
  // testsuites element are not added a second time. Missing or unreadable counts add 0.
  void count_suite(const xml::StartTag& tag) {
    summary.suites = text::sat_add(summary.suites, 1);
    summary.tests = text::sat_add(summary.tests, attr_usize(tag, "tests"));
    summary.failures = text::sat_add(summary.failures, attr_usize(tag, "failures"));
    summary.errors = text::sat_add(summary.errors, attr_usize(tag, "errors"));
    summary.skipped = text::sat_add(summary.skipped, attr_usize(tag, "skipped"));
    summary.time += attr_f64(tag);
  }

  void start_suite(const xml::StartTag& tag) {
    suite_name = xml_attr(tag, "name").value_or("");
    count_suite(tag);
    if (std::optional<std::string> host = xml_attr(tag, "hostname")) {
      summary.properties.emplace_back("hostname", std::move(*host));
    }
  }

  void start_case(const xml::StartTag& tag) {
    // A new start tag also ends a case whose end tag never came; without this, assigning current
    // would drop its failure.
    end_case();
    JunitCase c;
    c.suite = suite_name;
    c.name = xml_attr(tag, "name").value_or("unknown");
    c.classname = xml_attr(tag, "classname").value_or("");
    c.time = attr_f64(tag);
    current = std::move(c);
    case_elements = text::sat_add(case_elements, 1);
  }

  // The last mark wins: a failure followed by an error leaves status Error, and the error's
  // message replaces the text gathered so far.
  void mark_case(const xml::StartTag& tag, JunitStatus status) {
    if (!current) return;
    current->status = status;
    current->message = xml_attr(tag, "message").value_or(xml_attr(tag, "type").value_or(""));
  }

  // Also closes a case that a report cut short (a log slice, a truncated
  // file) left open: its failure must not vanish with the missing end tag.
  void end_case() {
    if (!current) return;
    // Passed cases are dropped here, so the case list grows with the failures and skips rather
    // than with the run; they still count through case_elements.
    if (current->status != JunitStatus::Passed) summary.cases.push_back(std::move(*current));
    current.reset();
  }

  void add_text(std::string_view piece, size_t depth) {
    if (depth == 0) {
      keep_stray_error_lines(piece);
      return;
    }
    // Text counts only once the case is marked, so output printed before the failure element is
    // left out. With message "boom" and a later piece "\n at x \n", the result is "boom at x".
    if (!current || current->status == JunitStatus::Passed) return;
    const std::string_view trimmed = text::trim(piece);
    if (trimmed.empty()) return;
    if (!current->message.empty()) current->message.push_back(' ');
    current->message.append(trimmed);
  }

  // Log lines around the report are no part of it: an error among them is
  // kept, since no summary line accounts for it.
  void keep_stray_error_lines(std::string_view piece) {
    for (std::string_view line : text::each_line(piece)) {
      if (kit::is_error_line(line)) summary.stray_error_lines.emplace_back(text::trim(line));
    }
  }

  void on_event(const xml::Event& event) {
    const xml::StartTag tag{event.name, event.attributes};
    const bool start = event.kind == xml::EventKind::Start;
    switch (event.kind) {
      case xml::EventKind::Start:
      case xml::EventKind::Empty:
        if (event.name == "testsuite") {
          // A self-closing suite adds its counts but leaves suite_name as it was, since no case
          // can start inside it.
          start ? start_suite(tag) : count_suite(tag);
        } else if (event.name == "testcase") {
          if (start) {
            start_case(tag);
          } else {
            case_elements = text::sat_add(case_elements, 1);
          }
        } else if (event.name == "failure") {
          mark_case(tag, JunitStatus::Failure);
        } else if (event.name == "error") {
          mark_case(tag, JunitStatus::Error);
        } else if (event.name == "skipped") {
          mark_case(tag, JunitStatus::Skipped);
        } else if (event.name == "property") {
          capture_junit_property(tag, summary);
        }
        break;
      case xml::EventKind::End:
        if (event.name == "testcase") end_case();
        break;
      case xml::EventKind::Text:
        add_text(event.text, event.depth);
        break;
    }
  }

  // The suites' own counts may be missing or stale; a report must never say
  // fewer failures than the failing cases it holds.
  void count_kept_cases() {
    uint64_t failures = 0, errors = 0, skipped = 0;
    for (const JunitCase& c : summary.cases) {
      if (c.status == JunitStatus::Failure) ++failures;
      if (c.status == JunitStatus::Error) ++errors;
      if (c.status == JunitStatus::Skipped) ++skipped;
    }
    // The larger number wins: declared failures="0" with two kept failures gives 2, while a
    // declared 5 with two kept stays 5.
    summary.failures = std::max(summary.failures, failures);
    summary.errors = std::max(summary.errors, errors);
    summary.skipped = std::max(summary.skipped, skipped);
  }

  std::optional<JunitSummary> finish() {
    // Has to come first: a case left open by a cut-off report is not yet in summary.cases, which
    // the checks below and count_kept_cases read.
    end_case();
    // Suites without a usable tests attribute fall back to the tags seen: three testcase tags
    // under such a suite give tests=3. If that is 0 too, there is no report to show.
    if (summary.tests == 0) summary.tests = case_elements;
    if (summary.suites == 0 && summary.tests != 0) summary.suites = 1;
    if (summary.tests == 0 && summary.cases.empty()) return std::nullopt;
    count_kept_cases();
    return std::move(summary);
  }
};

std::string seconds(double t) { return fmt::format("{:.3f}", t); }

std::string failure_line(const JunitCase& c) {
  return fmt::format("!JUNIT|{}|suite={} test={} time={}s msg={}",
                     c.status == JunitStatus::Failure ? "FAIL" : "ERROR", compact_junit_name(c.suite),
                     compact_test_name(c), seconds(c.time),
                     truncate(one_line(c.message), kFailureMessageBytes));
}

std::string skip_entry(const JunitCase& c) {
  std::string entry = compact_test_name(c);
  if (!c.message.empty()) {
    entry += " reason=";
    entry += truncate(one_line(c.message), kSkipReasonBytes);
  }
  return entry;
}

}  // namespace

std::string compact_artifact_summary(std::string_view text) {
  const std::string lowered = text::ascii_lower(text);
  LineList lines;
  kit::push_anchor(lines, text);
  if (looks_like_junit(lowered)) {
    // A report printed inside a build log: the log lines after it are not
    // the report's and stay as they were.
    const size_t end = junit_report_end(text);
    const std::string_view after = text.substr(end);
    const bool log_follows = !text::is_blank(after);
    const std::string_view report = log_follows ? text.substr(0, end) : text;
    if (std::optional<JunitSummary> summary = parse_junit(report)) render_junit_summary(*summary, lines);
    // With no summary line added, the whole text goes to the fallback, so report and log stay
    // together instead of being rejoined from two parts.
    if (!log_follows || lines.size() < 2) return kit::fallback_if_anchor_only(std::move(lines), text);
    std::string out = kit::fallback_if_anchor_only(std::move(lines), report);
    // junit_report_end stopped after a line feed and the joined summary lines end without one, so
    // this puts the log back at the start of a line.
    out.push_back('\n');
    out.append(after);
    return out;
  } else if (looks_like_sarif(lowered)) {
    if (std::optional<SarifSummary> summary = parse_sarif(text)) render_sarif_summary(*summary, lines);
  }
  return kit::fallback_if_anchor_only(std::move(lines), text);
}

size_t junit_report_end(std::string_view text) {
  size_t close = std::string_view::npos;
  // The wrapper's end tag has priority over a suite's, and rfind takes the last one, so a report
  // with several suites stays in one piece.
  for (std::string_view tag : {std::string_view("</testsuites>"), std::string_view("</testsuite>")}) {
    const size_t at = text.rfind(tag);
    if (at != std::string_view::npos) {
      close = at;
      break;
    }
  }
  if (close == std::string_view::npos) return text.size();
  // The rest of the closing tag's line belongs to the report. For "</testsuite>\nmake: ok" the tag
  // is at 0 and the line feed at 12, which gives 13, the offset of "make".
  const size_t lf = text.find('\n', close);
  return lf == std::string_view::npos ? text.size() : lf + 1;
}

bool looks_like_junit(std::string_view lowered) {
  return text::contains(lowered, "<testsuite") && text::contains(lowered, "<testcase");
}

std::optional<JunitSummary> parse_junit(std::string_view text) {
  JunitReader reader;
  if (!xml::scan(text, [&reader](const xml::Event& event) { reader.on_event(event); })) {
    return std::nullopt;
  }
  return reader.finish();
}

void render_junit_summary(const JunitSummary& summary, LineList& lines) {
  lines.push_back(fmt::format("JUNIT|SUMMARY|suites={} tests={} failures={} errors={} skipped={} time={}s",
                              summary.suites, summary.tests, summary.failures, summary.errors,
                              summary.skipped, seconds(summary.time)));
  if (!summary.properties.empty()) {
    std::string props = "JUNIT|PROPS|";
    for (size_t i = 0; i < summary.properties.size(); ++i) {
      if (i > 0) props.push_back(' ');
      props += summary.properties[i].first + "=" + summary.properties[i].second;
    }
    lines.push_back(std::move(props));
  }

  size_t shown = 0;
  for (const JunitCase& c : summary.cases) {
    if (shown == kMaxFailureLines) break;
    if (c.status != JunitStatus::Failure && c.status != JunitStatus::Error) continue;
    lines.push_back(failure_line(c));
    ++shown;
  }

  std::string sample;
  size_t sampled = 0;
  for (const JunitCase& c : summary.cases) {
    if (c.status != JunitStatus::Skipped) continue;
    if (sampled == kSkipSample) break;
    if (sampled++ > 0) sample.push_back(',');
    sample += skip_entry(c);
  }
  if (sampled > 0) lines.push_back("JUNIT|SKIP|sample=" + sample);

  const JunitCase* slowest = nullptr;
  for (const JunitCase& c : summary.cases) {
    // Ranges over the kept cases, which did not pass. Cases without a positive time are passed
    // over, and the strict comparison keeps the earlier of two equal times.
    if (c.time > 0 && (slowest == nullptr || c.time > slowest->time)) slowest = &c;
  }
  if (slowest != nullptr) {
    lines.push_back(
        fmt::format("JUNIT|SLOW|test={} time={}s", compact_test_name(*slowest), seconds(slowest->time)));
  }

  // The anchor already shows a stray line that heads the text.
  const std::string anchor = lines.empty() ? std::string() : lines.front();
  // anchor is a copy because push_back may reallocate lines and leave a reference to its first
  // element dangling.
  for (const std::string& line : summary.stray_error_lines) {
    if (line != anchor) lines.push_back(line);
  }
}

std::optional<std::string> xml_attr(const xml::StartTag& element, std::string_view name) {
  return xml::attribute(element, name);
}

uint64_t attr_usize(const xml::StartTag& element, std::string_view name) {
  const std::optional<std::string> value = xml_attr(element, name);
  if (!value) return 0;
  return text::parse_u64(*value).value_or(0);
}

double attr_f64(const xml::StartTag& element) {
  const std::optional<std::string> value = xml_attr(element, "time");
  if (!value) return 0.0;
  return text::parse_f64(*value).value_or(0.0);
}

void capture_junit_property(const xml::StartTag& element, JunitSummary& summary) {
  static constexpr std::string_view kKept[] = {"commit", "python", "pytest", "workflow", "hostname"};
  std::optional<std::string> name = xml_attr(element, "name");
  std::optional<std::string> value = xml_attr(element, "value");
  if (!name || !value) return;
  if (std::find(std::begin(kKept), std::end(kKept), *name) == std::end(kKept)) return;
  // The first value wins. start_suite has already stored a suite's hostname attribute by the time
  // its properties arrive, so that one takes precedence over a hostname property.
  const bool present = std::any_of(summary.properties.begin(), summary.properties.end(),
                                   [&](const auto& p) { return p.first == *name; });
  if (!present) summary.properties.emplace_back(std::move(*name), std::move(*value));
}

std::string compact_junit_name(std::string_view name) {
  return name.empty() ? std::string("?") : std::string(name);
}

std::string compact_test_name(const JunitCase& test_case) {
  if (test_case.classname.empty()) return compact_junit_name(test_case.name);
  return compact_junit_name(test_case.classname) + "::" + test_case.name;
}

std::string one_line(std::string_view text) {
  std::string flat(text);
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  std::replace(flat.begin(), flat.end(), '\r', ' ');
  return kit::compact_spaces(flat);
}

std::string truncate(std::string_view text, size_t max_bytes) {
  // A text of exactly max_bytes comes back whole. A 300-byte message with a limit of 260 keeps at
  // most 260 bytes and gains three dots; fewer stay when the cut would split a character.
  if (text.size() <= max_bytes) return std::string(text);
  std::string cut(core::text::truncate_bytes(text, max_bytes));
  cut += "...";
  return cut;
}

}  // namespace methods
}  // namespace quellarix::plugins::artifact_summary_plugin
