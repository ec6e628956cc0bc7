#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <utility>
#include <variant>

#include "core/json/reader.hpp"
#include "core/json/tree.hpp"
#include "core/regex/regex.hpp"
#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "core/utils/json.hpp"
#include "core/utils/roi.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/infra_tools_common/methods.hpp"
#include "plugins/ndjson_plugin/plugin.hpp"

namespace quellarix::plugins::ndjson_plugin {

using core::plugin::CompressResult;
using core::plugin::Detection;
namespace text = core::text;

namespace {

const core::regex::Regex& go_test_pattern() {
  static const core::regex::Regex re(R"re("Action":"(run|pass|fail|skip|output)")re");
  return re;
}

// A member that is missing or null stays absent; one of the wrong type
// spoils the whole event (false).
template <class T, class Read>
bool read_optional(const std::optional<core::json::Value>& member, std::optional<T>& out, Read read) {
  if (!member || member->is_null()) return true;
  auto value = read(*member);
  if (!value) return false;
  out = std::move(value).value();
  return true;
}

// An object text read as an event, or nothing when it is broken JSON, lacks
// "Action" or has a member of the wrong type. A repeated member counts with
// its last value, as in any JSON map.
std::optional<GoTestEvent> read_event(std::string_view object_text) {
  auto doc = core::json::Document::parse(object_text);
  if (!doc) return std::nullopt;
  const core::json::Value root = doc.value().root();
  if (!root.is_object()) return std::nullopt;

  std::optional<core::json::Value> time, action, package, test, output, elapsed;
  for (core::json::Value member : root.children()) {
    const std::string_view key = member.key();
    if (key == "Time") time = member;
    else if (key == "Action") action = member;
    else if (key == "Package") package = member;
    else if (key == "Test") test = member;
    else if (key == "Output") output = member;
    else if (key == "Elapsed") elapsed = member;
  }
  GoTestEvent event;
  std::optional<std::string> action_text;
  using core::json::read_string;
  const bool ok = read_optional(action, action_text, read_string) &&
                  read_optional(time, event.time, read_string) &&
                  read_optional(package, event.package, read_string) &&
                  read_optional(test, event.test, read_string) &&
                  read_optional(output, event.output, read_string) &&
                  read_optional(elapsed, event.elapsed, core::json::read_f64);
  if (!ok || !action_text) return std::nullopt;
  event.action = std::move(*action_text);
  return event;
}

std::optional<TestStatus> result_status(std::string_view action) {
  if (action == "pass") return TestStatus::Pass;
  if (action == "fail") return TestStatus::Fail;
  if (action == "skip") return TestStatus::Skip;
  return std::nullopt;
}

// Writes at most `cap` lines, each trimmed and indented, and a note of the
// rest ("    ... 3 more lines truncated ...").
void append_output_lines(std::string& out, const std::vector<std::string>& lines, uint64_t cap,
                         uint64_t dropped_before) {
  const uint64_t shown = std::min<uint64_t>(cap, lines.size());
  for (uint64_t i = 0; i < shown; ++i) {
    out.append("\n    ").append(text::trim(lines[i]));
  }
  const uint64_t rest = text::sat_add(lines.size() - shown, dropped_before);
  if (rest > 0) out.append(fmt::format("\n    ... {} more lines truncated ...", rest));
}

// Application loggers (pino, bunyan) write the level as a number, 50 for an
// error and 60 for a fatal record, and the failure under "err": a record can
// report an error without spelling the word.
constexpr uint64_t kErrorLevelNumber = 50;

bool record_reports_error(std::string_view line) {
  const std::string_view trimmed = text::trim(line);
  if (!trimmed.starts_with('{')) return false;
  const std::optional<core::json::Tree> record = core::json::parse_tree(trimmed);
  const core::json::Tree::Object* object = record ? record->as_object() : nullptr;
  if (!object) return false;
  if (const auto err = object->find("err"); err != object->end() && !err->second.is_null()) return true;
  const auto level = object->find("level");
  if (level == object->end()) return false;
  const uint64_t* number = std::get_if<uint64_t>(&level->second.value);
  return number && *number >= kErrorLevelNumber;
}

bool carries_error(std::string_view line) {
  return infra_tools_common::is_error_line(line) || record_reports_error(line);
}

// The first and last lines of a stream longer than the limit, or nothing
// for a shorter one. The lines between the two ends go, except those that
// carry an error: a cut must not hide the failure it sits on. Each run of
// dropped lines leaves one note in its place.
std::optional<std::string> cut_stream(std::string_view t) {
  constexpr size_t kKeep = NdjsonPlugin::kGenericKeep;
  const std::vector<std::string_view> lines = text::split_lines(t);
  if (lines.size() <= NdjsonPlugin::kGenericLineLimit) return std::nullopt;

  std::vector<std::string> kept;
  const size_t tail_start = lines.size() - kKeep;
  size_t omitted = 0;
  const auto flush_note = [&] {
    if (omitted > 0) kept.push_back(fmt::format("... {} lines truncated ...", omitted));
    omitted = 0;
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const bool middle = i >= kKeep && i < tail_start;
    if (middle && !carries_error(lines[i])) {
      ++omitted;
      continue;
    }
    flush_note();
    kept.emplace_back(lines[i]);
  }
  return fmt::format("{}", fmt::join(kept, "\n"));
}

}  // namespace

// ---- Detection ----------------------------------------------------------------

Detection NdjsonPlugin::is_ndjson(std::string_view t) {
  // Two object lines at least, each opening with "{": a text without one
  // (most texts that ask) is no stream, and its lines need no walk.
  if (t.find('{') == std::string_view::npos) return std::nullopt;
  const std::string_view trimmed = text::trim(t);
  uint64_t lines = 0, objects = 0;
  for (std::string_view line : text::each_line(trimmed)) {
    const std::string_view l = text::trim(line);
    if (l.empty()) continue;
    ++lines;
    if (l.front() == '{' && l.back() == '}') ++objects;
  }
  if (lines < 2) return std::nullopt;
  const float ratio = static_cast<float>(objects) / static_cast<float>(lines);
  if (ratio < 0.8f) return std::nullopt;
  return is_go_test_json(trimmed) ? 0.95f : 0.85f;
}

bool NdjsonPlugin::is_go_test_json(std::string_view t) { return go_test_pattern().is_match(t); }

// Four in five non-blank lines being objects, and at least two lines, puts
// two object lines next to each other: only white space (line ends and
// blank lines included) stands between the one's "}" and the other's "{".
core::plugin::DetectGate NdjsonPlugin::gate() const { return {.patterns = {R"(\}\s*\{)"}}; }

Detection NdjsonPlugin::detect(const core::text_slicer::Slice& slice) const {
  return is_ndjson(slice.content);
}

// ---- The Go test road -----------------------------------------------------------

GoTestStream NdjsonPlugin::read_go_test_stream(std::string_view t) {
  GoTestStream stream;
  for (std::string_view raw : text::each_line(t)) {
    const std::string_view line = text::trim(raw);
    if (line.empty()) continue;
    std::optional<GoTestEvent> event;
    if (auto object = core::utils::json::extract_json_object(line)) event = read_event(object->text);
    if (event) {
      stream.events.push_back(std::move(*event));
    } else if (infra_tools_common::is_error_line(line)) {
      stream.error_lines.push_back(line);
    }
  }
  return stream;
}

std::vector<GoTestEvent> NdjsonPlugin::parse_go_test_events(std::string_view t) {
  return read_go_test_stream(t).events;
}

PackageMap NdjsonPlugin::aggregate_go_test_events(const std::vector<GoTestEvent>& events) const {
  PackageMap packages;
  for (const GoTestEvent& e : events) {
    const std::string name = e.package.value_or("unknown");
    auto [it, inserted] = packages.try_emplace(name);
    PackageInfo& pkg = it->second;
    if (inserted) pkg.name = name;

    if (const auto status = result_status(e.action)) {
      if (e.test) {
        pkg.update_test(*e.test, *status, e.elapsed);
      } else {
        pkg.package_status = *status;
      }
    } else if (e.action == "output" && e.output) {
      if (!e.test) {
        pkg.add_package_output(*e.output, switches_.max_output_lines);
      } else if (switches_.include_test_output) {
        pkg.add_test_output(*e.test, *e.output);
      }
    }
  }
  return packages;
}

std::string NdjsonPlugin::render_go_test_summary(const PackageMap& packages,
                                                 const std::vector<std::string_view>& error_lines,
                                                 const core::dictionary_engine::DictionaryEngine& dict) const {
  std::string out = "go test -json";
  uint64_t tests = 0, passed = 0, failed = 0, skipped = 0, package_failures = 0;
  for (const auto& [name, pkg] : packages) {
    out.append(fmt::format("\nPKG: {} | {} tests, {} passed, {} failed, {} skipped",
                           dict.add_path_layered(name), pkg.tests.size(), pkg.passed, pkg.failed,
                           pkg.skipped));
    tests = text::sat_add(tests, pkg.tests.size());
    passed = text::sat_add(passed, pkg.passed);
    failed = text::sat_add(failed, pkg.failed);
    skipped = text::sat_add(skipped, pkg.skipped);

    for (const auto& [test_name, info] : pkg.tests) {
      if (info.status == TestStatus::Fail) {
        out.append("\n  \u2717 ").append(test_name);
        if (info.elapsed) out.append(fmt::format(" ({:.2f}s)", *info.elapsed));
        if (switches_.include_test_output) {
          append_output_lines(out, info.output, switches_.max_output_lines, 0);
        }
      } else if (info.status == TestStatus::Pass && info.elapsed && *info.elapsed > 1.0) {
        out.append(fmt::format("\n  \u2713 {} ({:.2f}s)", test_name, *info.elapsed));
      }
    }
    // A package that failed as a whole (a build failure, a failing TestMain)
    // has no failed test to show for it; its own output says why.
    if (pkg.failed_without_failed_test()) {
      package_failures = text::sat_add(package_failures, 1);
      out.append("\n  \u2717 package failed");
      append_output_lines(out, pkg.package_output, switches_.max_output_lines,
                          pkg.package_output_dropped);
    }
  }
  for (std::string_view line : error_lines) out.append("\n").append(line);
  out.append(fmt::format("\nSUMMARY: {} packages, {} tests, {} passed, {} failed, {} skipped",
                         packages.size(), tests, passed, failed, skipped));
  if (package_failures > 0) out.append(fmt::format(", {} package failures", package_failures));
  return out;
}

// ---- The generic road -----------------------------------------------------------

std::string NdjsonPlugin::compress_generic_ndjson(std::string_view t) {
  std::optional<std::string> cut = cut_stream(t);
  return cut ? std::move(*cut) : std::string(t);
}

// ---- Compression and restoration ------------------------------------------------

std::string NdjsonPlugin::compress_text(std::string_view t,
                                        const core::dictionary_engine::DictionaryEngine& dict) const {
  std::string candidate;
  bool rewritten = false;
  if (switches_.summarize_go_test && is_go_test_json(t)) {
    GoTestStream stream = read_go_test_stream(t);
    // Without a single event there is nothing to report on: a report of
    // zeros would claim a clean run and drop the text, so the stream is cut
    // like any other instead.
    if (!stream.events.empty()) {
      candidate = render_go_test_summary(aggregate_go_test_events(stream.events), stream.error_lines, dict);
      rewritten = true;
    }
  }
  if (!rewritten) {
    std::optional<std::string> cut = cut_stream(t);
    if (!cut) return std::string(t);  // short enough to keep whole
    candidate = std::move(*cut);
  }
  // Both rewrites join their lines without a final line feed; the text's own
  // one goes back on, or the next slice would continue the last line.
  candidate.append(infra_tools_common::final_line_end(t));
  return core::utils::roi::prefer_non_expanding(t, std::move(candidate));
}

CompressResult NdjsonPlugin::compress(const core::text_slicer::Slice& slice,
                                      const core::plugin::PluginContext& ctx) const {
  const auto& dict = ctx.dict;
  return infra_tools_common::text_result(name(), compress_text(slice.content, dict));
}

}  // namespace quellarix::plugins::ndjson_plugin
