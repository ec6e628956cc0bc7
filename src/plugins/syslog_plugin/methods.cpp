#include "plugins/syslog_plugin/methods.hpp"

#include <fmt/format.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/compression/output.hpp"
#include "core/text/text.hpp"
#include "core/utils/roi.hpp"
#include "plugins/infra_tools_common/row_decoder.hpp"
#include "plugins/syslog_plugin/types.hpp"

namespace quellarix::plugins::syslog_plugin {

namespace text = core::text;
using core::plugin::CompressResult;
using core::plugin::Detection;
using core::plugin::PeeledDocument;

namespace {

constexpr size_t kDetectLines = 5;
constexpr float kMinShare = 0.5f;

// The groups of syslog_line_re; "pid" is empty when the line has none.
struct LineFields {
  std::string_view time;
  std::string_view host;
  std::string_view proc;
  std::string_view pid;
  std::string_view msg;
};

bool is_name_byte(char c) {
  return text::is_ascii_word_byte(c) || c == '-' || c == '.';
}

// A line of ASCII bytes read as syslog_line_re reads it: on ASCII, \s is a
// blank and \d a digit, and every run the pattern takes is a whole run of
// its bytes, so there is one way to read the line.
std::optional<LineFields> read_ascii_line(std::string_view s) {
  if (s.size() < 3 || s[0] < 'A' || s[0] > 'Z' || s[1] < 'a' || s[1] > 'z' || s[2] < 'a' || s[2] > 'z') {
    return std::nullopt;
  }
  const size_t day = text::run_end(s, 3, text::is_ascii_space_byte);
  const size_t day_end = text::run_end(s, day, text::is_ascii_digit);
  const size_t clock = text::run_end(s, day_end, text::is_ascii_space_byte);
  if (day == 3 || day_end == day || clock == day_end || s.size() - clock < 8) return std::nullopt;
  for (size_t i = 0; i < 8; ++i) {
    if (i % 3 == 2 ? s[clock + i] != ':' : !text::is_ascii_digit(s[clock + i])) return std::nullopt;
  }
  LineFields f;
  f.time = s.substr(0, clock + 8);
  const size_t host = text::run_end(s, clock + 8, text::is_ascii_space_byte);
  const size_t host_end = text::run_end(s, host, is_name_byte);
  const size_t proc = text::run_end(s, host_end, text::is_ascii_space_byte);
  const size_t proc_end = text::run_end(s, proc, is_name_byte);
  if (host == clock + 8 || host_end == host || proc == host_end || proc_end == proc) return std::nullopt;
  f.host = s.substr(host, host_end - host);
  f.proc = s.substr(proc, proc_end - proc);
  size_t colon = proc_end;
  if (colon < s.size() && s[colon] == '[') {
    const size_t pid_end = text::run_end(s, colon + 1, text::is_ascii_digit);
    if (pid_end == colon + 1 || pid_end == s.size() || s[pid_end] != ']') return std::nullopt;
    f.pid = s.substr(colon + 1, pid_end - colon - 1);
    colon = pid_end + 1;
  }
  if (colon == s.size() || s[colon] != ':') return std::nullopt;
  const size_t msg = text::run_end(s, colon + 1, text::is_ascii_space_byte);
  if (msg == colon + 1) return std::nullopt;
  f.msg = s.substr(msg);
  return f;
}

std::optional<LineFields> read_line(std::string_view line) {
  if (text::all_ascii(line)) return read_ascii_line(line);
  const std::optional<core::regex::Captures> caps = syslog_line_re().captures(line);
  if (!caps) return std::nullopt;
  return LineFields{caps->str("time"), caps->str("host"), caps->str("proc"), caps->str("pid"), caps->str("msg")};
}

std::string row_of(const LineFields& f, std::string_view host, std::string_view proc) {
  return fmt::format("{}{}|{}|{}|{}|{}", kRowTag, f.time, host, proc, f.pid, f.msg);
}

}  // namespace

const core::regex::Regex& syslog_line_re() {
  static const core::regex::Regex re(
      R"(^(?P<time>[A-Z][a-z]{2}\s+\d+\s+\d{2}:\d{2}:\d{2})\s+(?P<host>[a-zA-Z0-9_\-\.]+)\s+(?P<proc>[a-zA-Z0-9_\-\.]+)(?:\[(?P<pid>\d+)\])?:\s+(?P<msg>.*)$)");
  return re;
}

std::optional<std::string> syslog_row(std::string_view line, const core::dictionary_engine::DictionaryEngine* dict) {
  const std::optional<LineFields> fields = read_line(line);
  if (!fields) return std::nullopt;
  if (dict == nullptr) return row_of(*fields, fields->host, fields->proc);
  return row_of(*fields, dict->add_macro(fields->host), dict->add_macro(fields->proc));
}

namespace {

// The six fields of a row (tag, time, host, process, pid, message), or none
// for a line that is no row.
std::optional<std::vector<std::string_view>> row_fields(std::string_view line) {
  if (!line.starts_with(kRowTag)) return std::nullopt;
  std::vector<std::string_view> fields = text::splitn(line, 6, "|");
  if (fields.size() != 6) return std::nullopt;
  return fields;
}

}  // namespace

std::optional<std::string> restore_row(std::string_view line, const core::dictionary_engine::Dictionary& dict,
                                       std::string_view end) {
  const std::optional<std::vector<std::string_view>> row = row_fields(line);
  if (!row) return std::nullopt;
  const std::vector<std::string_view>& fields = *row;
  std::string held_host;
  std::string held_proc;
  const std::string_view host = dict.resolve_in_place(fields[2], held_host);
  const std::string_view proc = dict.resolve_in_place(fields[3], held_proc);
  // Written once into a string of its final size: a host name may be long.
  std::string out;
  out.reserve(fields[1].size() + host.size() + proc.size() + fields[4].size() + fields[5].size() + 6 + end.size());
  out.append(fields[1]).append(" ").append(host).append(" ").append(proc);
  if (!fields[4].empty()) out.append("[").append(fields[4]).append("]");
  out.append(": ").append(fields[5]).append(end);
  return out;
}

size_t row_price(std::string_view line, const core::dictionary_engine::Dictionary& dict) {
  const std::optional<std::vector<std::string_view>> row = row_fields(line);
  if (!row) return 0;
  const size_t host = dict.first_pass_growth((*row)[2]);
  const size_t proc = dict.first_pass_growth((*row)[3]);
  return host > SIZE_MAX - proc ? SIZE_MAX : host + proc;
}

SyslogPlugin::SyslogPlugin() = default;

const core::regex::Regex& SyslogPlugin::line_pattern() const { return syslog_line_re(); }

// detect counts lines that open with a syslog time stamp.
core::plugin::DetectGate SyslogPlugin::gate() const {
  return {.patterns = {R"([A-Z][a-z]{2}\s+\d+\s+\d{2}:\d{2}:\d{2}\s)"}};
}

Detection SyslogPlugin::detect(const core::text_slicer::Slice& slice) const {
  size_t taken = 0, matched = 0;
  for (std::string_view line : text::each_line(slice.content)) {
    if (taken == kDetectLines) break;
    ++taken;
    if (syslog_line_re().is_match(line)) ++matched;
  }
  if (taken == 0) return std::nullopt;
  const float share = static_cast<float>(matched) / static_cast<float>(taken);
  if (share >= kMinShare) return share;
  return std::nullopt;
}

CompressResult SyslogPlugin::compress(const core::text_slicer::Slice& slice,
                                      const core::plugin::PluginContext& ctx) const {
  const auto& dict = ctx.dict;
  const std::string_view content = slice.content;
  std::string out;
  out.reserve(content.size());
  // Each line keeps its own end, so restoration gives back the line ends
  // and a missing final line feed as they came.
  for (std::string_view raw : text::split_lines_keep_ends(content)) {
    const text::LineWithEnd piece = text::split_line_end(raw);
    if (std::optional<std::string> row = syslog_row(piece.content, &dict)) {
      out.append(*row).append(piece.end);
    } else {
      out.append(raw);
    }
  }
  CompressResult result;
  result.tokens.push_back(
      core::compression::Token::text_owned(core::utils::roi::prefer_non_expanding(content, std::move(out))));
  result.plugin_name = name();
  return result;
}

core::plugin::Decoded SyslogPlugin::decode(std::string_view t, const core::dictionary_engine::Dictionary& dict) const {
  if (t.find(kRowTag) == std::string_view::npos) return core::plugin::Decoded::unchanged();
  return infra_tools_common::decode_rows(
      t, [&dict](std::string_view line, std::string_view end) { return restore_row(line, dict, end); });
}

size_t SyslogPlugin::decode_price(std::string_view t, const core::dictionary_engine::Dictionary& dict) const {
  return infra_tools_common::price_rows(
      t, [&dict](std::string_view line) { return row_price(line, dict); });
}

std::optional<PeeledDocument> SyslogPlugin::peel_document(std::string_view t) const {
  const std::vector<std::string_view> pieces = text::split_lines_keep_ends(t);
  if (pieces.size() < 2) return std::nullopt;
  PeeledDocument peeled;
  peeled.skin.append(pieces[0]);
  // Only the syslog lines ahead of the first other line join the skin: the
  // skin is put in front of the inner text, so taking later ones as well
  // would move them ahead of lines that came before them.
  size_t i = 1;
  for (; i < pieces.size(); ++i) {
    const text::LineWithEnd piece = text::split_line_end(pieces[i]);
    std::optional<std::string> row = syslog_row(piece.content, nullptr);
    if (!row) break;
    peeled.skin.append(*row).append(piece.end);
  }
  if (i == pieces.size()) return std::nullopt;
  const size_t inner_start = static_cast<size_t>(pieces[i].data() - t.data());
  peeled.inner = std::string(t.substr(inner_start));
  return peeled;
}

}  // namespace quellarix::plugins::syslog_plugin
