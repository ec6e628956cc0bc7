#include "plugins/node_error_plugin/methods.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "core/utils/roi.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/infra_tools_common/row_decoder.hpp"
#include "plugins/node_error_plugin/types.hpp"

namespace quellarix::plugins::node_error_plugin {
namespace {

namespace text = core::text;

constexpr std::string_view kHeadTag = "$ND|EX|";
constexpr std::string_view kFrameTag = "$ND|FL|";
constexpr std::string_view kAnonymous = "<anonymous>";
constexpr std::string_view kFourBlanks = "    ";
// Detection reads no further than this many lines.
constexpr size_t kDetectLines = 10;

// "{class}: {message}", optionally behind the "(node:PID) " that Node.js puts
// before process warnings.
const core::regex::Regex& head_re() {
  static const core::regex::Regex re(
      R"(^(?:\(node:\d+\)\s*)?(?P<class>[A-Z]\w*(?:Error|Exception|Warning)): (?P<msg>.*)$)");
  return re;
}

// A head whose class is the bare word "Error", as `throw new Error(...)`
// prints it. Many tools start a message so; only an indented "at " frame on
// the next line (of any shape: "at f [as g] (node:net:1:2)" too) makes it a
// Node.js head.
const core::regex::Regex& bare_head_re() {
  static const core::regex::Regex re(R"(^(?P<class>Error): (?P<msg>.*)$)");
  return re;
}

const core::regex::Regex& frame_below_re() {
  static const core::regex::Regex re(R"(^\s+at \S)");
  return re;
}

// "at {function} ({file}[:{line}:{column}])" with any leading indentation.
const core::regex::Regex& frame_re() {
  static const core::regex::Regex re(
      R"(^\s*at (?P<func>[^\s]+) \((?P<file>(?:[A-Za-z]:\\?)?[^:]+)(?::(?P<line>\d+):(?P<col>\d+))?\)$)");
  return re;
}

// Classes that are common enough to read better spelled out than as a
// dictionary reference.
bool is_plain_class(std::string_view cls) {
  return cls.ends_with("Error") || cls.ends_with("Exception") || cls == "DeprecationWarning" ||
         cls == "UnhandledPromiseRejectionWarning";
}

std::optional<std::string> encode_head(const core::regex::Regex& re, const core::regex::Captures& caps,
                                       const core::dictionary_engine::DictionaryEngine& dict) {
  const core::regex::Match& cls = *caps.group(static_cast<size_t>(re.group_index("class")));
  // A row has no field for the "(node:PID)" prefix; such a line stays as
  // written rather than lose it.
  if (cls.start != 0) return std::nullopt;
  const std::string_view msg = caps.str("msg");
  std::string row(kHeadTag);
  row += is_plain_class(cls.text) ? std::string(cls.text) : dict.add_package(cls.text);
  row += '|';
  row += msg;
  return row;
}

std::optional<std::string> encode_frame(const core::regex::Captures& caps,
                                        const core::dictionary_engine::DictionaryEngine& dict) {
  const std::string_view func = caps.str("func");
  const std::string_view file = caps.str("file");
  // A "|" inside a field would split the row at the wrong place on the way back.
  if (func.find('|') != std::string_view::npos || file.find('|') != std::string_view::npos) return std::nullopt;
  const core::regex::Match& func_match = *caps.group(static_cast<size_t>(frame_re().group_index("func")));
  // The indentation is everything before the "at " in front of the function.
  const std::string_view indentation = caps.whole().text.substr(0, func_match.start - 3);
  std::string row(kFrameTag);
  row += methods::indentation_code(indentation);
  row += '|';
  row += func;
  row += '|';
  row += file == kAnonymous ? std::string(file) : dict.add_path_layered(file);
  if (const auto line = caps.name("line")) {
    row += '|';
    row += *line;
    row += '|';
    row += caps.str("col");
  }
  return row;
}

}  // namespace

namespace methods {

std::string indentation_code(std::string_view indentation) {
  if (indentation == kFourBlanks) return "4";
  std::string code = "\"";
  code += indentation;
  code += '"';
  return code;
}

std::string indentation_from_code(std::string_view code) {
  if (code == "4") return std::string(kFourBlanks);
  return std::string(text::trim_end_byte(text::trim_start_byte(code, '"'), '"'));
}

bool may_be_head_line(std::string_view line) {
  return text::contains(line, "Error: ") || text::contains(line, "Exception: ") ||
         text::contains(line, "Warning: ");
}

bool may_be_frame_line(std::string_view line) { return line.ends_with(')') && text::contains(line, "at "); }

bool is_head_line(std::string_view line, std::string_view next) {
  if (!may_be_head_line(line)) return false;
  return head_re().is_match(line) ||
         (line.starts_with("Error: ") && text::contains(next, "at ") && frame_below_re().is_match(next));
}

std::optional<std::string> encode_line(std::string_view line, std::string_view next,
                                       const core::dictionary_engine::DictionaryEngine& dict) {
  if (may_be_head_line(line)) {
    if (const auto caps = head_re().captures(line)) return encode_head(head_re(), *caps, dict);
    if (line.starts_with("Error: ") && text::contains(next, "at ") && frame_below_re().is_match(next)) {
      if (const auto caps = bare_head_re().captures(line)) return encode_head(bare_head_re(), *caps, dict);
    }
  }
  if (!may_be_frame_line(line)) return std::nullopt;
  if (const auto caps = frame_re().captures(line)) return encode_frame(*caps, dict);
  return std::nullopt;
}

std::optional<std::string> encode_line(std::string_view line,
                                       const core::dictionary_engine::DictionaryEngine& dict) {
  return encode_line(line, {}, dict);
}

namespace {

// A row as restoration reads it: a head ("$ND|EX|", four fields) or a frame
// ("$ND|FL|", five to seven fields).
struct Row {
  bool head;
  std::vector<std::string_view> parts;
};

std::optional<Row> read_row(std::string_view line) {
  if (line.starts_with(kHeadTag)) {
    std::vector<std::string_view> parts = text::splitn(line, 4, "|");
    if (parts.size() != 4) return std::nullopt;
    return Row{true, std::move(parts)};
  }
  if (line.starts_with(kFrameTag)) {
    std::vector<std::string_view> parts = text::splitn(line, 7, "|");
    if (parts.size() < 5) return std::nullopt;
    return Row{false, std::move(parts)};
  }
  return std::nullopt;
}

// The field of a row that restoring it expands: the class of a head, the
// file of a frame (none for an anonymous one).
std::string_view expanded_field(const Row& row) {
  if (row.head) return row.parts[2];
  return row.parts[4] == kAnonymous ? std::string_view() : row.parts[4];
}

}  // namespace

std::optional<std::string> decode_row(std::string_view line, const core::dictionary_engine::Dictionary& dict,
                                      std::string_view end) {
  const std::optional<Row> row = read_row(line);
  if (!row) return std::nullopt;
  const std::vector<std::string_view>& parts = row->parts;
  // Each line is written once into a string of its final size: a resolved
  // name may be long.
  std::string held;
  const std::string_view expanded = dict.resolve_in_place(expanded_field(*row), held);
  std::string out;
  if (row->head) {
    out.reserve(expanded.size() + 2 + parts[3].size() + end.size());
    out.append(expanded).append(": ").append(parts[3]).append(end);
    return out;
  }
  const std::string indentation = indentation_from_code(parts[2]);
  const std::string_view file = parts[4] == kAnonymous ? parts[4] : expanded;
  const bool position = parts.size() == 7;
  out.reserve(indentation.size() + parts[3].size() + file.size() + 6 +
              (position ? parts[5].size() + parts[6].size() + 2 : 0) + end.size());
  out.append(indentation).append("at ").append(parts[3]).append(" (").append(file);
  if (position) out.append(":").append(parts[5]).append(":").append(parts[6]);
  out.append(")").append(end);
  return out;
}

size_t row_price(std::string_view line, const core::dictionary_engine::Dictionary& dict) {
  const std::optional<Row> row = read_row(line);
  return row ? dict.first_pass_growth(expanded_field(*row)) : 0;
}

}  // namespace methods

// Every line detect counts is an error head or an "at f (file)" frame.
core::plugin::DetectGate NodeErrorPlugin::gate() const {
  return {.patterns = {R"((?:Error|Exception|Warning): )", R"(at [^\s]+ \()"}};
}

core::plugin::Detection NodeErrorPlugin::detect(const core::text_slicer::Slice& slice) const {
  size_t taken = 0;
  size_t matching = 0;
  bool head_seen = false;
  // Each line is judged once the next is known (a bare "Error:" head needs
  // the frame below it); the line after the tenth is read for that alone.
  std::optional<std::string_view> pending;
  const auto judge = [&](std::string_view line, std::string_view next) {
    ++taken;
    if (methods::is_head_line(line, next)) {
      head_seen = true;
      ++matching;
    } else if (methods::may_be_frame_line(line) && frame_re().is_match(line)) {
      ++matching;
    }
  };
  for (std::string_view line : text::each_line(slice.content)) {
    if (pending) judge(*pending, line);
    pending.reset();
    if (taken == kDetectLines) break;
    pending = line;
  }
  if (pending) judge(*pending, {});
  if (taken == 0) return std::nullopt;
  if (head_seen && matching >= 2) return 0.8f;
  const float share = static_cast<float>(matching) / static_cast<float>(taken);
  if (share >= 0.4f) return share;
  return std::nullopt;
}

core::plugin::CompressResult NodeErrorPlugin::compress(
    const core::text_slicer::Slice& slice, const core::plugin::PluginContext& ctx) const {
  const auto& dict = ctx.dict;
  std::string candidate;
  candidate.reserve(slice.content.size());
  const std::vector<text::LineWithEnd> lines = text::split_lines_with_ends(slice.content);
  for (size_t i = 0; i < lines.size(); ++i) {
    const text::LineWithEnd& line = lines[i];
    const std::string_view next = i + 1 < lines.size() ? lines[i + 1].content : std::string_view();
    if (std::optional<std::string> row = methods::encode_line(line.content, next, dict)) {
      candidate += *row;
    } else {
      candidate += line.content;
    }
    candidate += line.end;
  }
  return infra_tools_common::text_result(
      kName, core::utils::roi::prefer_non_expanding(slice.content, std::move(candidate)));
}

core::plugin::Decoded NodeErrorPlugin::decode(std::string_view text,
                                              const core::dictionary_engine::Dictionary& dict) const {
  if (text.find("$ND|") == std::string_view::npos) return core::plugin::Decoded::unchanged();
  return infra_tools_common::decode_rows(text, [&dict](std::string_view line, std::string_view end) {
    return methods::decode_row(line, dict, end);
  });
}

size_t NodeErrorPlugin::decode_price(std::string_view text, const core::dictionary_engine::Dictionary& dict) const {
  return infra_tools_common::price_rows(
      text, [&dict](std::string_view line) { return methods::row_price(line, dict); });
}

}  // namespace quellarix::plugins::node_error_plugin
