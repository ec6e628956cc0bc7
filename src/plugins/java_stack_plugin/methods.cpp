#include "plugins/java_stack_plugin/methods.hpp"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/arena.hpp"
#include "core/compression/output.hpp"
#include "core/regex/regex.hpp"
#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "core/timestamp_converter/converter.hpp"
#include "core/utils/roi.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/android_gradle_plugin/types.hpp"
#include "plugins/artifact_summary_plugin/methods.hpp"
#include "plugins/infra_tools_common/methods.hpp"
#include "plugins/infra_tools_common/row_decoder.hpp"
#include "plugins/java_stack_plugin/types.hpp"
#include "plugins/maven_plugin/plugin.hpp"

namespace quellarix::plugins::java_stack_plugin {
namespace {

namespace text = core::text;
namespace kit = infra_tools_common;
using core::regex::Regex;

constexpr uint64_t kShownFrames = 20;

constexpr std::string_view kHeadTag = "$JEX|";
constexpr std::string_view kFrameTag = "$JST|";
constexpr std::string_view kCauseTag = "$JCB|";

const Regex& exception_re() {
  static const Regex re("Exception in thread");
  return re;
}
const Regex& caused_by_re() {
  static const Regex re(R"(^\t?Caused by:)");
  return re;
}
const Regex& suppressed_re() {
  static const Regex re(R"(^\s*Suppressed:)");
  return re;
}
const Regex& stack_frame_re() {
  static const Regex re(R"(^\s*at )");
  return re;
}
const Regex& exception_head_re() {
  static const Regex re(R"(^\s*[\w$]+(?:\.[\w$]+)*(?:Exception|Error|Throwable)(?::.*)?$)");
  return re;
}

bool starts_stack(std::string_view line) {
  return exception_re().is_match(line) || caused_by_re().is_match(line) || exception_head_re().is_match(line);
}

void append_line(std::string& out, std::string_view line) {
  out.append(line);
  out.push_back('\n');
}

bool holds_bar(std::string_view s) { return s.find('|') != std::string_view::npos; }

// The class name of a head or cause text: up to the first ":" or the end,
// with the rest from that ":" on.
std::pair<std::string_view, std::string_view> split_class_and_rest(std::string_view s) {
  const size_t colon = s.find(':');
  if (colon == std::string_view::npos) return {s, {}};
  return {s.substr(0, colon), s.substr(colon)};
}

// A row's fields must not hold "|" except the last, which restoration takes
// whole; a line that would break that stays as it is.
std::optional<std::string> encode_head(std::string_view line, const core::dictionary_engine::DictionaryEngine& dict) {
  const size_t at = line.find("java.");
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view prefix = line.substr(0, at);
  const auto [class_name, rest] = split_class_and_rest(line.substr(at));
  if (holds_bar(prefix) || holds_bar(class_name)) return std::nullopt;
  std::string row(kHeadTag);
  row += prefix;
  row += '|';
  row += methods::encode_exception_class_name(class_name, dict);
  row += '|';
  row += rest;
  return row;
}

std::optional<std::string> encode_frame(std::string_view line, const core::dictionary_engine::DictionaryEngine& dict) {
  std::string_view frame = text::trim_start(line);
  frame.remove_prefix(3);  // "at "
  const size_t paren = frame.find('(');
  if (paren == std::string_view::npos) return std::nullopt;
  const std::string_view qualified = frame.substr(0, paren);
  const size_t method_dot = qualified.rfind('.');
  if (method_dot == std::string_view::npos || method_dot == 0) return std::nullopt;
  const size_t class_dot = qualified.rfind('.', method_dot - 1);
  if (class_dot == std::string_view::npos) return std::nullopt;
  const std::string_view package = qualified.substr(0, class_dot);
  const std::string_view class_method = qualified.substr(class_dot + 1);
  if (holds_bar(package) || holds_bar(class_method)) return std::nullopt;
  std::string row(kFrameTag);
  row += dict.add_package(package);
  row += '|';
  row += class_method;
  row += '|';
  row += frame.substr(paren);
  return row;
}

std::optional<std::string> encode_cause(std::string_view line, const core::dictionary_engine::DictionaryEngine& dict) {
  constexpr std::string_view kCausedBy = "Caused by: ";
  const size_t at = line.find(kCausedBy);
  if (at == std::string_view::npos) return std::nullopt;
  const auto [class_name, rest] = split_class_and_rest(line.substr(at + kCausedBy.size()));
  if (holds_bar(class_name)) return std::nullopt;
  std::string row(kCauseTag);
  row += methods::encode_exception_class_name(class_name, dict);
  row += '|';
  row += rest;
  return row;
}

std::string encode_line(std::string_view line, const core::dictionary_engine::DictionaryEngine& dict) {
  std::optional<std::string> row;
  if (exception_re().is_match(line)) {
    row = encode_head(line, dict);
  } else if (stack_frame_re().is_match(line)) {
    row = encode_frame(line, dict);
  } else if (caused_by_re().is_match(line)) {
    row = encode_cause(line, dict);
  }
  return row ? std::move(*row) : std::string(line);
}

// The parts of a row joined, followed by `end`, written once into a string
// of their size: a resolved class name may be long.
std::string joined(std::initializer_list<std::string_view> parts, std::string_view end) {
  size_t size = end.size();
  for (std::string_view part : parts) size += part.size();
  std::string out;
  out.reserve(size);
  for (std::string_view part : parts) out.append(part);
  out.append(end);
  return out;
}

// A row as restoration reads it: its tag and its fields, as many as the
// tag's row has (the last runs to the line's end).
struct Row {
  std::string_view tag;
  std::vector<std::string_view> f;
};

std::optional<Row> read_row(std::string_view line) {
  for (const auto& [tag, fields] : {std::pair{kHeadTag, size_t{4}}, std::pair{kFrameTag, size_t{4}},
                                    std::pair{kCauseTag, size_t{3}}}) {
    if (!line.starts_with(tag)) continue;
    std::vector<std::string_view> f = text::splitn(line, fields, "|");
    if (f.size() < fields) return std::nullopt;
    return Row{tag, std::move(f)};
  }
  return std::nullopt;
}

// The field of a row that restoring it expands: the exception class of a
// head or a cause, the class of a frame.
std::string_view expanded_field(const Row& row) { return row.tag == kHeadTag ? row.f[2] : row.f[1]; }

// One restored row followed by `end`, or nothing when the line is no
// complete row.
std::optional<std::string> restore_row(std::string_view line, const core::dictionary_engine::Dictionary& dict,
                                       std::string_view end) {
  const std::optional<Row> row = read_row(line);
  if (!row) return std::nullopt;
  const std::vector<std::string_view>& f = row->f;
  std::string held;  // a resolved name that is no stored value
  const std::string_view name = dict.resolve_in_place(expanded_field(*row), held);
  if (row->tag == kHeadTag) return joined({f[1], name, f[3]}, end);
  if (row->tag == kFrameTag) return joined({"\tat ", name, ".", f[2], f[3]}, end);
  return joined({"Caused by: ", name, f[2]}, end);
}

// One piece of the de-duplication walk: a line outside any block, or a block
// with the blank line that closed it, if any.
struct DedupItem {
  std::string block;                    // empty for a plain line
  std::string_view line;                // the plain line, or the closing blank line
  bool closed_by_blank = false;
};

}  // namespace

namespace methods {

std::string dedupe_same_stack(std::string_view input) {
  std::vector<DedupItem> items;
  std::string block;
  bool in_block = false;
  const auto close_block = [&](std::optional<std::string_view> blank) {
    DedupItem item;
    item.block = std::move(block);
    if (blank) {
      item.line = *blank;
      item.closed_by_blank = true;
    }
    items.push_back(std::move(item));
    block.clear();
  };
  for (std::string_view line : text::each_line(input)) {
    if (exception_re().is_match(line)) {
      if (!block.empty()) close_block(std::nullopt);
      append_line(block, line);
      in_block = true;
    } else if (in_block) {
      if (text::is_blank(line)) {
        // The block is complete here; closing it now keeps the lines after
        // it in their place.
        close_block(line);
        in_block = false;
      } else {
        append_line(block, line);
      }
    } else {
      DedupItem item;
      item.line = line;
      items.push_back(std::move(item));
    }
  }
  if (!block.empty()) close_block(std::nullopt);

  std::unordered_map<std::string_view, uint64_t> totals;
  for (const DedupItem& item : items) {
    if (!item.block.empty()) text::saturating_increment(totals[item.block]);
  }
  std::unordered_map<std::string_view, uint64_t> seen;
  std::string out;
  out.reserve(input.size());
  for (const DedupItem& item : items) {
    if (item.block.empty()) {
      append_line(out, item.line);
      continue;
    }
    uint64_t& n = seen[item.block];
    text::saturating_increment(n);
    if (n == 1) {
      out += item.block;
      if (item.closed_by_blank) append_line(out, item.line);
    } else if (n == 2) {
      out += "[DUPLICATE] Same exception occurred " + std::to_string(totals[item.block]) + " times (first shown)\n";
    }
  }
  return out;
}

std::string truncate_deep_stack(std::string_view input) {
  const std::vector<std::string_view> lines = text::split_lines(input);
  // Frame count of the stack each line belongs to, taken at its opening line.
  std::vector<uint64_t> stack_totals(lines.size(), 0);
  {
    size_t opener = lines.size();  // none
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string_view line = lines[i];
      if (starts_stack(line)) {
        opener = i;
      } else if (opener == lines.size()) {
        continue;
      } else if (stack_frame_re().is_match(line)) {
        text::saturating_increment(stack_totals[opener]);
      } else if (text::is_blank(line)) {
        opener = lines.size();
      }
    }
  }
  std::string out;
  out.reserve(input.size());
  bool in_stack = false;
  uint64_t frames = 0;
  uint64_t total = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (starts_stack(line)) {
      append_line(out, line);
      in_stack = true;
      frames = 0;
      total = stack_totals[i];
    } else if (!in_stack) {
      append_line(out, line);
    } else if (stack_frame_re().is_match(line)) {
      text::saturating_increment(frames);
      if (frames <= kShownFrames) {
        append_line(out, line);
      } else if (frames == kShownFrames + 1) {
        out += "[STACK] " + std::to_string(total) + " frames (first " + std::to_string(kShownFrames) + " shown, " +
               std::to_string(total - kShownFrames) + " omitted)\n";
      }
    } else if (!text::is_blank(line)) {
      append_line(out, line);
    } else {
      append_line(out, line);
      in_stack = false;
    }
  }
  return out;
}

std::string compress_suppressed_exceptions(std::string_view input) {
  const std::vector<std::string_view> lines = text::split_lines(input);
  uint64_t headers_in_text = 0;
  for (std::string_view line : lines) {
    if (suppressed_re().is_match(line)) text::saturating_increment(headers_in_text);
  }
  std::string out;
  out.reserve(input.size());
  uint64_t headers = 0;
  bool in_suppressed = false;
  for (std::string_view line : lines) {
    if (suppressed_re().is_match(line)) {
      if (headers == 0) {
        append_line(out, line);
      } else if (headers == 1) {
        out += "[SUPPRESSED] " + std::to_string(headers_in_text) + " exceptions (details omitted)\n";
      }
      text::saturating_increment(headers);
      in_suppressed = true;
    } else if (in_suppressed && (stack_frame_re().is_match(line) || text::is_blank(line))) {
      if (headers < 2) append_line(out, line);
      if (text::is_blank(line)) in_suppressed = false;
    } else {
      append_line(out, line);
    }
  }
  return out;
}

std::optional<std::string_view> extract_exception_type(std::string_view line) {
  const size_t at = line.find("java.");
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view class_name = split_class_and_rest(line.substr(at)).first;
  const size_t dot = class_name.rfind('.');
  return class_name.substr(dot + 1);
}

std::string extract_exception_summary(std::string_view input) {
  std::map<std::string_view, uint64_t> counts;
  std::string out;
  out.reserve(input.size() + 64);
  for (std::string_view line : text::each_line(input)) {
    append_line(out, line);
    if (!exception_re().is_match(line)) continue;
    if (const std::optional<std::string_view> type = extract_exception_type(line)) {
      text::saturating_increment(counts[*type]);
    }
  }
  if (counts.empty()) return out;
  std::vector<std::pair<std::string_view, uint64_t>> items(counts.begin(), counts.end());
  // The map is ordered by name already; a stable sort by count keeps that
  // order among equal counts.
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  uint64_t total = 0;
  for (const auto& [type, n] : items) total = n > std::numeric_limits<uint64_t>::max() - total
                                                 ? std::numeric_limits<uint64_t>::max()
                                                 : total + n;
  out += "[SUMMARY] " + std::to_string(total) + " exceptions: ";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(items[i].second);
    out += ' ';
    out += items[i].first;
  }
  out += '\n';
  return out;
}

std::string encode_exception_class_name(std::string_view class_name,
                                        const core::dictionary_engine::DictionaryEngine& dict) {
  const auto reference = [&dict](std::string_view name) { return dict.add_package(name); };
  const size_t dot = class_name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view simple = class_name.substr(dot + 1);
    if (simple.ends_with("Exception") || simple.ends_with("Error") || simple.ends_with("Throwable")) {
      const std::string_view package = class_name.substr(0, dot);
      if (package.empty()) return std::string(simple);
      return reference(package) + "." + std::string(simple);
    }
  }
  return reference(class_name);
}

std::string compress_lines_to_text(std::string_view input, const core::dictionary_engine::DictionaryEngine& dict,
                                   core::timestamp_converter::TimestampConverter* ts) {
  const std::string summarised = extract_exception_summary(
      compress_suppressed_exceptions(truncate_deep_stack(dedupe_same_stack(input))));
  std::string rows;
  rows.reserve(summarised.size());
  for (std::string_view line : text::each_line(summarised)) {
    if (ts != nullptr) {
      append_line(rows, encode_line(ts->convert_line(std::string(line)), dict));
    } else {
      append_line(rows, encode_line(line, dict));
    }
  }
  // The steps end every line with "\n"; the last one takes the input's own
  // ending back, so a slice without a final line feed gains none.
  if (!rows.empty()) rows.pop_back();
  rows += kit::final_line_end(input);
  return kit::unless_emptied(input, core::utils::roi::prefer_non_expanding(input, std::move(rows)));
}

core::plugin::Decoded restore_rows(std::string_view input, const core::dictionary_engine::Dictionary& dict) {
  if (input.find('$') == std::string_view::npos) return core::plugin::Decoded::unchanged();
  return kit::decode_rows(
      input, [&dict](std::string_view line, std::string_view end) { return restore_row(line, dict, end); });
}

size_t rows_price(std::string_view input, const core::dictionary_engine::Dictionary& dict) {
  return kit::price_rows(input, [&dict](std::string_view line) -> size_t {
    const std::optional<Row> row = read_row(line);
    return row ? dict.first_pass_growth(expanded_field(*row)) : 0;
  });
}

}  // namespace methods

// A frame line names its ".java:" or ".kt:" source; a trace without one
// has its thread head or "Caused by:".
core::plugin::DetectGate JavaStackPlugin::gate() const {
  return {.literals = {".java:", ".kt:", "Exception in thread", "Caused by:"}};
}

core::plugin::Detection JavaStackPlugin::detect(const core::text_slicer::Slice& slice) const {
  const std::string_view content = slice.content;
  // A test report (Surefire's JUnit XML) quotes the traces of its failures;
  // the report is the artifact summary's, which keeps every failing case.
  if (text::contains_ignore_ascii_case(content, "<testcase") &&
      artifact_summary_plugin::methods::looks_like_junit(text::ascii_lower(content))) {
    return std::nullopt;
  }
  // A Maven or Gradle build log quotes the traces of its failing tests and
  // tasks; the log is its build plugin's.
  if (maven_plugin::MavenPlugin::is_maven_log(content) ||
      android_gradle_plugin::AndroidGradlePlugin::is_gradle_log(content)) {
    return std::nullopt;
  }
  if (text::contains(content, "at ") && (text::contains(content, ".java:") || text::contains(content, ".kt:"))) {
    return 0.9f;
  }
  if (text::contains(content, "Exception in thread") || text::contains(content, "Caused by:")) return 0.95f;
  return std::nullopt;
}

core::plugin::CompressResult JavaStackPlugin::compress(const core::text_slicer::Slice& slice,
                                                    const core::plugin::PluginContext& ctx) const {
  return kit::text_result(kName, methods::compress_lines_to_text(slice.content, ctx.dict, ctx.timestamps));
}

core::plugin::Decoded JavaStackPlugin::decode(std::string_view text,
                                              const core::dictionary_engine::Dictionary& dict) const {
  return methods::restore_rows(text, dict);
}

size_t JavaStackPlugin::decode_price(std::string_view text, const core::dictionary_engine::Dictionary& dict) const {
  return methods::rows_price(text, dict);
}

}  // namespace quellarix::plugins::java_stack_plugin
