#include "plugins/python_traceback_plugin/methods.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/logging.hpp"
#include "core/path_compressor/methods.hpp"
#include "core/plugin_dispatcher/gate.hpp"
#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "core/utils/roi.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/infra_tools_common/methods.hpp"
#include "plugins/infra_tools_common/row_decoder.hpp"
#include "plugins/python_traceback_plugin/types.hpp"

namespace quellarix::plugins::python_traceback_plugin {
namespace {

namespace text = core::text;
namespace kit = infra_tools_common;

using methods::kChainMarker;
using methods::kTracebackHeader;

constexpr std::string_view kFrameNeedle = "  File ";
constexpr std::string_view kHeaderRow = "$PY|TB";
constexpr std::string_view kFrameTag = "$PY|FL|";
constexpr std::string_view kExceptionTag = "$PY|EX|";

// What detect looks for, case included, declared once: the gate lists
// exactly this, so detect answers from the gate's bits, and alone searches
// the slice for it.
const core::plugin_dispatcher::GateSearch& signature() {
  static const core::plugin_dispatcher::GateSearch search(
      core::plugin::DetectGate{.patterns = {R"(Traceback \(most recent call last\):|\.py", line )"}});
  return search;
}

const core::regex::Regex& traceback_re() {
  static const core::regex::Regex re(R"(Traceback \(most recent call last\):)");
  return re;
}

// Group 1 the file, group 2 the line number, group 3 the function.
const core::regex::Regex& frame_re() {
  static const core::regex::Regex re(R"re(  File "([^"]+)", line (\d+), in (.+))re");
  return re;
}

// Group 1 the type, group 2 the message.
const core::regex::Regex& exception_re() {
  static const core::regex::Regex re(R"(^([a-zA-Z0-9_.]+): (.*)$)");
  return re;
}

void trace(std::string_view step) {
  static const std::shared_ptr<spdlog::logger> log =
      core::logging::logger("plugins::python_traceback_plugin::methods");
  log->trace("{}", step);
}

using Line = text::LineWithEnd;

std::vector<Line> lines_of(std::string_view s) { return text::split_lines_with_ends(s); }

// Builds a text line by line. Lines keep their own ends; a line that had
// none gets a line feed once another line follows it, so lines never merge.
class LineWriter {
 public:
  void line(std::string_view content, std::string_view end) {
    if (open_) out_.push_back('\n');
    out_.append(content);
    out_.append(end);
    open_ = end.empty();
  }
  void line(const Line& l) { line(l.content, l.end); }
  // A line this plugin writes itself; it ends like the line it stands for,
  // or with a line feed.
  void note(std::string_view content, std::string_view end = {}) { line(content, end.empty() ? "\n" : end); }
  std::string take() && { return std::move(out_); }

 private:
  std::string out_;
  bool open_ = false;
};

bool contains(std::string_view s, std::string_view needle) { return s.find(needle) != std::string_view::npos; }

// Frame lines inside the traceback, walked as truncate_deep_stack walks them.
size_t frames_in_traceback(const std::vector<Line>& lines) {
  bool in_traceback = false;
  size_t frames = 0;
  for (const Line& line : lines) {
    if (contains(line.content, kTracebackHeader)) {
      in_traceback = true;
    } else if (in_traceback && contains(line.content, kFrameNeedle)) {
      ++frames;
    } else if (in_traceback && contains(line.content, ":") && !line.content.starts_with("  ")) {
      in_traceback = false;
    }
  }
  return frames;
}

// The output ends as the slice ends: with its final line end, or without one.
std::string with_final_line_end_of(std::string out, std::string_view slice) {
  out.resize(out.size() - kit::final_line_end(out).size());
  out.append(kit::final_line_end(slice));
  return out;
}

std::string frame_row(const core::regex::Captures& m, const core::dictionary_engine::DictionaryEngine& dict) {
  const std::string_view file = m.str(1);
  std::string row(kFrameTag);
  row += m.str(2);
  row += '|';
  row += m.str(3);
  row += '|';
  row += core::path_compressor::methods::replace_paths_in_text_scoped(file, dict).into_string(file);
  return row;
}

// A row restores a frame line byte for byte only when the line is nothing
// but the frame, and neither the function nor the file holds the field
// separator; the path field also loses trailing white space.
bool frame_fits_row(const core::regex::Captures& m) {
  const std::string_view file = m.str(1);
  return m.whole().start == 0 && !contains(m.str(3), "|") && !contains(file, "|") &&
         text::trim_end(file).size() == file.size();
}

std::vector<std::string_view> row_fields(std::string_view row) { return text::split(row, "|"); }

// A row as restoration reads it: where its tag stands in the line and its
// fields (none for a header row).
struct Row {
  enum class Kind : uint8_t { Header, Frame, Exception };
  Kind kind;
  size_t at;
  std::vector<std::string_view> fields;
};

// The row a line holds; none for a line with too few fields, which is left
// as it stands.
std::optional<Row> read_row(std::string_view content) {
  if (const size_t at = content.find(kHeaderRow); at != std::string_view::npos) {
    return Row{Row::Kind::Header, at, {}};
  }
  if (const size_t at = content.find(kFrameTag); at != std::string_view::npos) {
    std::vector<std::string_view> f = row_fields(content.substr(at));
    if (f.size() < 5) return std::nullopt;
    return Row{Row::Kind::Frame, at, std::move(f)};
  }
  if (const size_t at = content.find(kExceptionTag); at != std::string_view::npos) {
    std::vector<std::string_view> f = row_fields(content.substr(at));
    if (f.size() < 4) return std::nullopt;
    return Row{Row::Kind::Exception, at, std::move(f)};
  }
  return std::nullopt;
}

// The field of a row that restoring it expands: the file of a frame, the
// name of an exception.
std::string_view expanded_field(const Row& row) {
  switch (row.kind) {
    case Row::Kind::Header: return {};
    case Row::Kind::Frame: return text::trim_end(row.fields[4]);
    case Row::Kind::Exception: return row.fields[2];
  }
  return {};
}

}  // namespace

namespace methods {

bool is_known_exception_name(std::string_view name) {
  if (name.empty()) return false;
  const bool name_shaped = std::all_of(name.begin(), name.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' ||
           b == '.' || b >= 0x80;
  });
  if (!name_shaped) return false;
  static constexpr std::string_view kBareNames[] = {"SystemExit", "KeyboardInterrupt", "GeneratorExit",
                                                    "StopIteration", "StopAsyncIteration"};
  if (std::find(std::begin(kBareNames), std::end(kBareNames), name) != std::end(kBareNames)) return true;
  return name.ends_with("Error") || name.ends_with("Exception") || name.ends_with("Warning");
}

std::optional<std::string> extract_exception_type(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view name = text::trim(line.substr(0, colon));
  if (!is_known_exception_name(name)) return std::nullopt;
  return std::string(name);
}

std::string truncate_deep_stack(std::string_view input) {
  trace("truncate_deep_stack");
  const std::vector<Line> lines = lines_of(input);
  const size_t total = frames_in_traceback(lines);
  LineWriter out;
  bool in_traceback = false;
  size_t frame = 0;
  for (const Line& line : lines) {
    if (contains(line.content, kTracebackHeader)) {
      out.line(line);
      in_traceback = true;
      frame = 0;
    } else if (in_traceback && contains(line.content, kFrameNeedle)) {
      ++frame;
      if (frame <= kShownFrames) {
        out.line(line);
      } else if (frame == kShownFrames + 1) {
        out.note("[STACK] " + std::to_string(total) + " frames (first " + std::to_string(kShownFrames) +
                     " shown, " + std::to_string(total - kShownFrames) + " omitted)",
                 line.end);
      }
    } else {
      out.line(line);
      if (in_traceback && contains(line.content, ":") && !line.content.starts_with("  ")) in_traceback = false;
    }
  }
  return std::move(out).take();
}

std::string compress_chained_exceptions(std::string_view input) {
  trace("compress_chained_exceptions");
  const std::vector<Line> lines = lines_of(input);
  // The note stands for every marker after the first, so it counts them all.
  const size_t markers = std::count_if(lines.begin(), lines.end(),
                                       [](const Line& l) { return contains(l.content, kChainMarker); });
  LineWriter out;
  size_t seen = 0;
  for (const Line& line : lines) {
    if (!contains(line.content, kChainMarker)) {
      out.line(line);
      continue;
    }
    ++seen;
    if (seen == 1) {
      out.line(line);
    } else if (seen == 2) {
      out.note("[CHAINED] " + std::to_string(markers) + " exceptions (see details below)", line.end);
    }
  }
  return std::move(out).take();
}

std::string dedupe_similar_exceptions(std::string_view input) {
  trace("dedupe_similar_exceptions");
  LineWriter out;
  std::vector<Line> block;
  bool in_traceback = false;
  std::map<std::string, size_t> seen;
  // A traceback that never named a known exception has nothing to be a
  // duplicate of: it stays whole.
  const auto keep_block = [&] {
    for (const Line& l : block) out.line(l);
    block.clear();
  };
  for (const Line& line : lines_of(input)) {
    if (contains(line.content, kTracebackHeader)) {
      keep_block();
      block.push_back(line);
      in_traceback = true;
    } else if (in_traceback) {
      block.push_back(line);
      const std::optional<std::string> type = extract_exception_type(line.content);
      if (!type) continue;
      in_traceback = false;
      // Settled as soon as its type is known, so the lines after it follow it.
      const size_t n = ++seen[*type];
      if (n == 1) {
        keep_block();
      } else {
        out.note("[DUPLICATE] Similar " + *type + " #" + std::to_string(n) + ": " + std::string(line.content),
                 line.end);
        block.clear();
      }
    } else {
      out.line(line);
    }
  }
  keep_block();
  return std::move(out).take();
}

std::optional<std::string> exception_summary(std::string_view input) {
  std::map<std::string, size_t> counts;
  size_t total = 0;
  for (std::string_view line : text::each_line(input)) {
    if (std::optional<std::string> type = extract_exception_type(line)) {
      ++counts[std::move(*type)];
      ++total;
    }
  }
  if (counts.empty()) return std::nullopt;
  std::vector<std::pair<std::string, size_t>> items(counts.begin(), counts.end());
  // The map already orders names; a stable sort by count keeps that order
  // among equal counts.
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string summary = "[SUMMARY] " + std::to_string(total) + " exceptions: ";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) summary += ", ";
    summary += std::to_string(items[i].second) + " " + items[i].first;
  }
  return summary;
}

std::string encode_rows(std::string_view input, const core::dictionary_engine::DictionaryEngine& dict) {
  LineWriter out;
  bool in_traceback = false;
  for (const Line& line : lines_of(input)) {
    if (traceback_re().is_match(line.content)) {
      in_traceback = true;
      // Text beside the header would not come back from the row.
      out.line(line.content == kTracebackHeader ? kHeaderRow : line.content, line.end);
      continue;
    }
    if (in_traceback) {
      // Each pattern captures only a line holding its literal.
      std::optional<core::regex::Captures> frame;
      if (contains(line.content, "  File \"")) frame = frame_re().captures(line.content);
      if (frame) {
        out.line(frame_fits_row(*frame) ? frame_row(*frame, dict) : std::string(line.content), line.end);
        continue;
      }
      std::optional<core::regex::Captures> exc;
      if (contains(line.content, ": ")) exc = exception_re().captures(line.content);
      if (exc) {
        const std::string_view type = exc->str(1);
        std::string row(kExceptionTag);
        row += is_known_exception_name(type) ? std::string(type) : dict.add_package(type);
        row += '|';
        row += exc->str(2);
        out.line(row, line.end);
        in_traceback = false;
        continue;
      }
    }
    out.line(line);
  }
  return std::move(out).take();
}

void emit_prefix(std::string& out, std::string_view prefix) {
  const std::string_view kept = text::trim_end_byte(prefix, '\r');
  if (text::is_blank(kept)) return;
  out.append(kept);
  out.push_back('\n');
}

}  // namespace methods

core::plugin::DetectGate PythonTracebackPlugin::gate() const { return signature().gate(); }

core::plugin::Detection PythonTracebackPlugin::detect_with_context(const core::text_slicer::Slice& slice,
                                                                  const core::plugin::PluginContext& ctx) const {
  return signature().entries(slice, ctx) != 0 ? core::plugin::Detection(0.9f) : std::nullopt;
}

core::plugin::Detection PythonTracebackPlugin::detect(const core::text_slicer::Slice& slice) const {
  return signature().entries(slice.content, slice.slice_type) != 0 ? core::plugin::Detection(0.9f)
                                                                           : std::nullopt;
}

core::plugin::CompressResult PythonTracebackPlugin::compress(
    const core::text_slicer::Slice& slice, const core::plugin::PluginContext& ctx) const {
  const auto& dict = ctx.dict;
  const std::string_view input = slice.content;
  const size_t tracebacks = text::count_occurrences(input, methods::kTracebackHeader);
  const size_t frames = text::count_occurrences(input, kFrameNeedle);
  std::string prepared;
  if (tracebacks <= 1 && frames > methods::kShownFrames) {
    prepared = methods::truncate_deep_stack(input);
  } else if (tracebacks <= 1 && contains(input, methods::kChainMarker)) {
    prepared = methods::compress_chained_exceptions(input);
  } else if (tracebacks <= 1) {
    prepared = std::string(input);
  } else {
    prepared = methods::dedupe_similar_exceptions(input);
    if (std::optional<std::string> summary = methods::exception_summary(input)) {
      if (!prepared.empty() && kit::final_line_end(prepared).empty()) prepared.push_back('\n');
      prepared += *summary;
      prepared.push_back('\n');
    }
  }
  std::string encoded = with_final_line_end_of(methods::encode_rows(prepared, dict), input);
  return kit::text_result(
      kName, kit::unless_emptied(input, core::utils::roi::prefer_non_expanding(input, std::move(encoded))));
}

core::plugin::Decoded PythonTracebackPlugin::decode(std::string_view input,
                                                    const core::dictionary_engine::Dictionary& dict) const {
  if (!contains(input, "$PY|")) return core::plugin::Decoded::unchanged();
  return kit::decode_rows(input, [&dict](std::string_view content,
                                         std::string_view end) -> std::optional<std::string> {
    const std::optional<Row> row = read_row(content);
    if (!row) return std::nullopt;
    std::string out;
    methods::emit_prefix(out, content.substr(0, row->at));
    const std::vector<std::string_view>& f = row->fields;
    // Written once into a string of its final size: a file or a name may be
    // long.
    std::string held;
    const std::string_view expanded = dict.resolve_in_place(expanded_field(*row), held);
    switch (row->kind) {
      case Row::Kind::Header:
        out.append(methods::kTracebackHeader);
        break;
      case Row::Kind::Frame:
        out.reserve(out.size() + expanded.size() + f[2].size() + f[3].size() + 21 + end.size());
        out.append("  File \"").append(expanded).append("\", line ").append(f[2]).append(", in ").append(f[3]);
        break;
      case Row::Kind::Exception:
        out.reserve(out.size() + expanded.size() + content.size() + 2 + end.size());
        out += expanded;
        out += ": ";
        for (size_t i = 3; i < f.size(); ++i) {
          if (i > 3) out.push_back('|');
          out.append(f[i]);
        }
        break;
    }
    out.append(end);
    return out;
  });
}

size_t PythonTracebackPlugin::decode_price(std::string_view input,
                                           const core::dictionary_engine::Dictionary& dict) const {
  return kit::price_rows(input, [&dict](std::string_view content) -> size_t {
    const std::optional<Row> row = read_row(content);
    return row ? dict.first_pass_growth(expanded_field(*row)) : 0;
  });
}

}  // namespace quellarix::plugins::python_traceback_plugin
