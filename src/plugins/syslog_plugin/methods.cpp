#include "plugins/syslog_plugin/methods.hpp"

#include <fmt/format.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/compression/output.hpp"
#include "core/text/text.hpp"
#include "core/utils/roi.hpp"
#include "plugins/syslog_plugin/types.hpp"

namespace quellarix::plugins::syslog_plugin {

namespace text = core::text;
using core::plugin::CompressResult;
using core::plugin::Detection;
using core::plugin::PeeledDocument;

namespace {

constexpr size_t kDetectLines = 5;
constexpr float kMinShare = 0.5f;

std::string row_of(const core::regex::Captures& caps, std::string_view host, std::string_view proc) {
  return fmt::format("{}{}|{}|{}|{}|{}", kRowTag, caps.str("time"), host, proc, caps.str("pid"), caps.str("msg"));
}

}  // namespace

const core::regex::Regex& syslog_line_re() {
  static const core::regex::Regex re(
      R"(^(?P<time>[A-Z][a-z]{2}\s+\d+\s+\d{2}:\d{2}:\d{2})\s+(?P<host>[a-zA-Z0-9_\-\.]+)\s+(?P<proc>[a-zA-Z0-9_\-\.]+)(?:\[(?P<pid>\d+)\])?:\s+(?P<msg>.*)$)");
  return re;
}

std::optional<std::string> syslog_row(std::string_view line, const core::dictionary_engine::DictionaryEngine* dict) {
  const std::optional<core::regex::Captures> caps = syslog_line_re().captures(line);
  if (!caps) return std::nullopt;
  if (dict == nullptr) return row_of(*caps, caps->str("host"), caps->str("proc"));
  return row_of(*caps, dict->add_macro(caps->str("host")), dict->add_macro(caps->str("proc")));
}

std::optional<std::string> restore_row(std::string_view line, const core::dictionary_engine::Dictionary& dict) {
  if (!line.starts_with(kRowTag)) return std::nullopt;
  const std::vector<std::string_view> fields = text::splitn(line, 6, "|");
  if (fields.size() != 6) return std::nullopt;
  const std::string host = dict.resolve_or_self(fields[2]);
  const std::string proc = dict.resolve_or_self(fields[3]);
  if (fields[4].empty()) return fmt::format("{} {} {}: {}", fields[1], host, proc, fields[5]);
  return fmt::format("{} {} {}[{}]: {}", fields[1], host, proc, fields[4], fields[5]);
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

std::string SyslogPlugin::decompress(std::string_view t, const core::dictionary_engine::Dictionary& dict) const {
  if (t.find(kRowTag) == std::string_view::npos) return std::string(t);
  std::string out;
  out.reserve(t.size() + t.size() / 4);
  for (std::string_view raw : text::split_lines_keep_ends(t)) {
    const text::LineWithEnd piece = text::split_line_end(raw);
    if (std::optional<std::string> line = restore_row(piece.content, dict)) {
      out.append(*line).append(piece.end);
    } else {
      out.append(raw);
    }
  }
  return out;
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
