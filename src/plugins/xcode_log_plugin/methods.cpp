#include "plugins/xcode_log_plugin/methods.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/regex/folded_literals.hpp"
#include "core/result_nets/error_lines.hpp"
#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "core/utils/roi.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/infra_tools_common/row_decoder.hpp"
#include "plugins/xcode_log_plugin/types.hpp"

namespace quellarix::plugins::xcode_log_plugin {

namespace text = core::text;
using core::regex::Captures;
using core::regex::Match;
using core::regex::Regex;

namespace methods {

namespace {

constexpr std::size_t kDetectLines = 20;
constexpr float kMatchRatio = 0.2f;
// The widest indentation a row records; a line indented further stays as it
// is, and a row that claims more is not read, so a document cannot make
// restoration write an unbounded run of blanks.
constexpr std::uint64_t kMaxIndent = 1024;

constexpr std::string_view kCd = "cd ";
constexpr std::string_view kResponseFile = "Using response file: ";

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Characters (not bytes) of the line's leading white space.
std::size_t leading_whitespace_chars(std::string_view line) {
  const std::string_view space = line.substr(0, line.size() - text::trim_start(line).size());
  std::size_t chars = 0;
  for (const char c : space) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
  }
  return chars;
}

// The text after every leading repetition of `word`, trimmed.
std::string_view after_repeated(std::string_view s, std::string_view word) {
  while (s.starts_with(word)) s.remove_prefix(word.size());
  return text::trim(s);
}

void append_field(std::string& row, std::string_view field) {
  row.push_back('|');
  row.append(field);
}

// The literals every match of step_re / tool_re holds: a line without them
// costs no search.
bool may_be_step(std::string_view line) { return text::contains(line, "(in target"); }
bool may_be_tool(std::string_view line) {
  return text::contains(line, "/Applications/Xcode.app/") || text::contains(line, "/usr/bin/");
}

// A line's step and tool matches, each read once per slice: both the
// argument count and the row need them.
struct LineMatches {
  std::optional<Captures> step;
  std::optional<Captures> tool;
};

LineMatches match_line(std::string_view line) {
  LineMatches m;
  if (may_be_step(line)) m.step = step_captures(line);
  if (may_be_tool(line)) m.tool = tool_captures(line);
  return m;
}

// Argument texts stand behind a macro reference only when the slice repeats
// them: a reference used once costs its legend line and saves nothing.
class ArgumentMacros {
 public:
  ArgumentMacros(const std::vector<LineMatches>& matches,
                 const core::dictionary_engine::DictionaryEngine& engine)
      : engine_(engine) {
    for (const LineMatches& m : matches) {
      if (m.step) ++uses_[m.step->str("rest")];
      if (m.tool) ++uses_[m.tool->str("args")];
    }
  }

  std::string field(std::string_view text) const {
    const auto found = uses_.find(text);
    if (found != uses_.end() && found->second > 1) return engine_.add_macro(text);
    return std::string(text);
  }

 private:
  const core::dictionary_engine::DictionaryEngine& engine_;
  std::unordered_map<std::string_view, std::size_t> uses_;
};

std::optional<std::string> step_row(const std::optional<Captures>& caps,
                                    const core::dictionary_engine::DictionaryEngine& engine,
                                    const ArgumentMacros& macros) {
  if (!caps) return std::nullopt;
  const std::string_view dest = caps->str("dest");
  const std::optional<std::string_view> src = caps->name("src");
  // The path fields are cut at "|" again on the way back.
  if (text::contains(dest, "|") || (src && text::contains(*src, "|"))) return std::nullopt;
  std::string row = "$XC|C";
  append_field(row, caps->str("cmd"));
  append_field(row, engine.add_path_layered(dest));
  append_field(row, src ? engine.add_path_layered(*src) : std::string());
  append_field(row, macros.field(caps->str("rest")));
  return row;
}

std::optional<std::string> tool_row(const std::optional<Captures>& caps,
                                    const core::dictionary_engine::DictionaryEngine& engine,
                                    const ArgumentMacros& macros) {
  if (!caps) return std::nullopt;
  const std::string_view indent = caps->str("indent");
  const std::string_view bin = caps->str("bin");
  if (indent.size() > kMaxIndent || text::contains(bin, "|")) return std::nullopt;
  std::string row = "$XC|B";
  append_field(row, std::to_string(indent.size()));
  append_field(row, engine.add_path_layered(bin));
  append_field(row, macros.field(caps->str("args")));
  return row;
}

// A "cd " or "Using response file: " line as its row with `tag`.
std::optional<std::string> prefixed_path_row(std::string_view line, std::string_view word,
                                             std::string_view tag,
                                             const core::dictionary_engine::DictionaryEngine& engine) {
  const std::string_view bare = text::trim_start(line);
  if (!bare.starts_with(word)) return std::nullopt;
  const std::size_t indent = leading_whitespace_chars(line);
  if (indent > kMaxIndent) return std::nullopt;
  std::string row(tag);
  append_field(row, std::to_string(indent));
  append_field(row, engine.add_path_layered(after_repeated(bare, word)));
  return row;
}

std::optional<std::string> row_of(std::string_view line, const LineMatches& matches,
                                  const core::dictionary_engine::DictionaryEngine& engine,
                                  const ArgumentMacros& macros) {
  if (names_failure(line)) return std::nullopt;
  if (std::optional<std::string> row = step_row(matches.step, engine, macros)) return row;
  if (std::optional<std::string> row = tool_row(matches.tool, engine, macros)) return row;
  if (std::optional<std::string> row = prefixed_path_row(line, kCd, "$XC|CD", engine)) return row;
  return prefixed_path_row(line, kResponseFile, "$XC|RF", engine);
}

// The indentation field of a row, 0 when it is no number; nothing when it
// claims more than a row ever records or than restoration's budget pays for.
std::optional<std::size_t> read_indent(std::string_view field, const core::dictionary_engine::Dictionary& dict) {
  const std::optional<std::uint64_t> n = text::parse_u64(field);
  if (!n) return 0;
  if (*n > kMaxIndent || !dict.take_expansion(static_cast<std::size_t>(*n))) return std::nullopt;
  return static_cast<std::size_t>(*n);
}

// The line a row stands for; nothing for a probe row, a row with too few
// fields or any other line.
std::optional<std::string> line_of_row(std::string_view row,
                                       const core::dictionary_engine::Dictionary& dict) {
  if (row.size() < 6) return std::nullopt;
  if (row.starts_with("$XC|C|")) {
    const std::vector<std::string_view> parts = text::splitn(row, 6, "|");
    if (parts.size() < 6) return std::nullopt;
    std::string line(parts[2]);
    line += ' ' + dict.resolve_or_self(parts[3]);
    if (!parts[4].empty()) line += ' ' + dict.resolve_or_self(parts[4]);
    line += ' ' + dict.resolve_or_self(parts[5]);
    return line;
  }
  if (row.starts_with("$XC|B|")) {
    const std::vector<std::string_view> parts = text::splitn(row, 5, "|");
    if (parts.size() < 5) return std::nullopt;
    const std::optional<std::size_t> indent = read_indent(parts[2], dict);
    if (!indent) return std::nullopt;
    return std::string(*indent, ' ') + dict.resolve_or_self(parts[3]) + ' ' +
           dict.resolve_or_self(parts[4]);
  }
  for (const auto& [tag, word] : {std::pair{std::string_view("$XC|CD|"), kCd},
                                  std::pair{std::string_view("$XC|RF|"), kResponseFile}}) {
    if (!row.starts_with(tag)) continue;
    const std::vector<std::string_view> parts = text::splitn(row, 4, "|");
    if (parts.size() < 4) return std::nullopt;
    const std::optional<std::size_t> indent = read_indent(parts[2], dict);
    if (!indent) return std::nullopt;
    return std::string(*indent, ' ') + std::string(word) + dict.resolve_or_self(parts[3]);
  }
  return std::nullopt;
}

}  // namespace

const Regex& step_re() {
  static const Regex re(
      R"(^(?P<cmd>[A-Z][a-zA-Z0-9_]+)\s+(?P<dest>[^\s]+)(?:\s+(?P<src>[^\s]+))?\s+(?P<rest>\(in target.*)$)");
  return re;
}

const Regex& tool_re() {
  static const Regex re(
      R"(^(?P<indent>\s*)(?P<bin>/Applications/Xcode\.app/[^\s]+|/usr/bin/[^\s]+)\s+(?P<args>.*)$)");
  return re;
}

const Regex& deriveddata_hash_re() {
  static const Regex re(R"(/DerivedData/[^/]+-[a-z0-9]+/)");
  return re;
}

namespace {

size_t skip_blanks(std::string_view s, size_t at) { return text::run_end(s, at, text::is_ascii_space_byte); }

size_t skip_non_blanks(std::string_view s, size_t at) {
  return text::run_end(s, at, [](char c) { return !text::is_ascii_space_byte(c); });
}

std::optional<Match> group(std::string_view s, size_t start, size_t end) {
  return Match{start, end, s.substr(start, end - start)};
}

// On ASCII bytes \s is a blank and every step of step_re and tool_re has
// one way to go: runs of blanks and of other bytes are taken whole. These
// read a line of ASCII bytes as the patterns do, without the cost of
// capturing through their Unicode classes.
std::optional<Captures> ascii_step_captures(std::string_view s) {
  if (s.empty() || s[0] < 'A' || s[0] > 'Z') return std::nullopt;
  const size_t cmd_end = text::run_end(s, 1, text::is_ascii_word_byte);
  if (cmd_end == 1) return std::nullopt;
  const size_t dest = skip_blanks(s, cmd_end);
  if (dest == cmd_end || dest == s.size()) return std::nullopt;
  const size_t dest_end = skip_non_blanks(s, dest);
  const size_t second = skip_blanks(s, dest_end);
  if (second == dest_end || second == s.size()) return std::nullopt;
  constexpr std::string_view kRest = "(in target";
  std::vector<std::optional<Match>> groups(5);
  const size_t second_end = skip_non_blanks(s, second);
  const size_t third = skip_blanks(s, second_end);
  if (s.substr(third).starts_with(kRest)) {
    groups[3] = group(s, second, second_end);
    groups[4] = group(s, third, s.size());
  } else if (s.substr(second).starts_with(kRest)) {
    groups[4] = group(s, second, s.size());
  } else {
    return std::nullopt;
  }
  groups[0] = group(s, 0, s.size());
  groups[1] = group(s, 0, cmd_end);
  groups[2] = group(s, dest, dest_end);
  return Captures(std::move(groups), &step_re());
}

std::optional<Captures> ascii_tool_captures(std::string_view s) {
  const size_t bin = skip_blanks(s, 0);
  const std::string_view rest = s.substr(bin);
  const size_t prefix = rest.starts_with("/Applications/Xcode.app/") ? 24 : rest.starts_with("/usr/bin/") ? 9 : 0;
  if (prefix == 0) return std::nullopt;
  const size_t bin_end = skip_non_blanks(s, bin);
  const size_t args = skip_blanks(s, bin_end);
  if (bin_end == bin + prefix || args == bin_end) return std::nullopt;
  std::vector<std::optional<Match>> groups(4);
  groups[0] = group(s, 0, s.size());
  groups[1] = group(s, 0, bin);
  groups[2] = group(s, bin, bin_end);
  groups[3] = group(s, args, s.size());
  return Captures(std::move(groups), &tool_re());
}

}  // namespace

std::optional<Captures> step_captures(std::string_view line) {
  return text::all_ascii(line) ? ascii_step_captures(line) : step_re().captures(line);
}

std::optional<Captures> tool_captures(std::string_view line) {
  return text::all_ascii(line) ? ascii_tool_captures(line) : tool_re().captures(line);
}

bool names_failure(std::string_view line) {
  const std::string lowered = text::ascii_lower(line);
  for (std::string_view word : core::result_nets::kErrorSignalWords) {
    for (std::size_t at = lowered.find(word); at != std::string::npos;
         at = lowered.find(word, at + 1)) {
      if (at == 0 || !is_word_byte(lowered[at - 1])) return true;
    }
  }
  return false;
}

bool is_probe_line(std::string_view line) {
  return text::contains(line, "/dev/null") &&
         (text::contains(line, "clang") || text::contains(line, "libtool")) && !names_failure(line);
}

bool is_detect_hit(std::string_view line) {
  // Every test but the response file's needs one of these in the line: a
  // line without any (most of them) is settled by one search.
  static const core::regex::FoldedLiteralSet kNeeded(
      std::vector<std::string>{"(in target", "/Applications/Xcode.app/", "/usr/bin/", "xcodebuild", "CompileC ",
                               "Linking ", "/dev/null"},
      false);
  if (!kNeeded.contains_any(line)) return text::trim_start(line).starts_with(kResponseFile);
  // The readings by hand hold for lines without a line feed (all that
  // detect asks about); a line with one goes to the patterns.
  const bool one_line = line.find('\n') == std::string_view::npos;
  return (may_be_step(line) && (one_line ? step_captures(line).has_value() : step_re().is_match(line))) ||
         (may_be_tool(line) && (one_line ? tool_captures(line).has_value() : tool_re().is_match(line))) ||
         text::contains(line, "xcodebuild") || text::contains(line, "CompileC ") ||
         text::contains(line, "Linking ") || is_probe_line(line) ||
         text::trim_start(line).starts_with(kResponseFile);
}

std::string compress_text(std::string_view input,
                          const core::dictionary_engine::DictionaryEngine& engine) {
  const std::vector<text::LineWithEnd> lines = text::split_lines_with_ends(input);
  std::vector<LineMatches> matches;
  matches.reserve(lines.size());
  for (const text::LineWithEnd& line : lines) matches.push_back(match_line(line.content));
  const ArgumentMacros macros(matches, engine);
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i].content;
    if (is_probe_line(line)) {
      std::size_t run = 1;
      while (i + run < lines.size() && is_probe_line(lines[i + run].content)) ++run;
      i += run - 1;
      out += "$XC|PROBE|x" + std::to_string(run);
    } else if (std::optional<std::string> row = row_of(line, matches[i], engine, macros)) {
      out += *row;
    } else {
      out += line;
    }
    out += lines[i].end;
  }
  return core::utils::roi::prefer_non_expanding(input, std::move(out));
}

core::plugin::Decoded restore_rows(std::string_view text, const core::dictionary_engine::Dictionary& dict) {
  if (!text::contains(text, "$XC|")) return core::plugin::Decoded::unchanged();
  return infra_tools_common::decode_rows(text, [&dict](std::string_view line, std::string_view end) {
    std::optional<std::string> row = line_of_row(line, dict);
    if (row) row->append(end);
    return row;
  });
}

}  // namespace methods

core::plugin::DetectGate XcodeLogPlugin::gate() const {
  return {.literals = {"(in target", "/Applications/Xcode.app/", "/usr/bin/", "xcodebuild",
                       "CompileC ", "Linking ", "/dev/null", "Using response file: "},
          .patterns = {}};
}

core::plugin::Detection XcodeLogPlugin::detect(const core::text_slicer::Slice& slice) const {
  // Blank lines do not count: xcodebuild opens every log with a preamble of
  // short notes between blank lines before its first build step.
  std::size_t taken = 0;
  std::size_t hits = 0;
  for (std::string_view line : text::each_line(slice.content)) {
    if (taken == methods::kDetectLines) break;
    if (text::is_blank(line)) continue;
    ++taken;
    if (methods::is_detect_hit(line)) ++hits;
  }
  if (taken == 0) return std::nullopt;
  const float ratio = static_cast<float>(hits) / static_cast<float>(taken);
  if (ratio < methods::kMatchRatio) return std::nullopt;
  return ratio;
}

core::plugin::CompressResult XcodeLogPlugin::compress(const core::text_slicer::Slice& slice,
                                                     const core::plugin::PluginContext& ctx) const {
  return infra_tools_common::text_result(kName, methods::compress_text(slice.content, ctx.dict));
}

std::span<const std::string_view> XcodeLogPlugin::decoder_literals() const {
  static constexpr std::string_view kLiterals[] = {"$XC|"};
  return kLiterals;
}

core::plugin::Decoded XcodeLogPlugin::decode(std::string_view text,
                                             const core::dictionary_engine::Dictionary& dict) const {
  return methods::restore_rows(text, dict);
}

std::string XcodeLogPlugin::normalize(std::string_view text) const {
  return methods::deriveddata_hash_re().replace_all_literal(text, "/DerivedData/[PROJECT]/");
}

}  // namespace quellarix::plugins::xcode_log_plugin
