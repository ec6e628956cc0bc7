// Whether a slice is a cloud log export or tail: a gate of plain signals,
// then hints from CLI commands, structured keys and table or CSV headers,
// plus the share of the first lines the record readers accept.
#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/regex/folded_literals.hpp"
#include "core/text/text.hpp"
#include "plugins/cloud_log_plugin/methods.hpp"
#include "plugins/cloud_log_plugin/types.hpp"

namespace quellarix::plugins::cloud_log_plugin {

namespace text = core::text;
using core::regex::FoldedLiteralSet;

namespace methods {

namespace {

constexpr size_t kSampleLines = 12;
constexpr float kHint = 0.45f;
constexpr float kTableHint = 0.35f;

constexpr std::array<std::string_view, 8> kCommandNeedles = {
    "aws logs tail", "gcloud logging", "az monitor", "aliyun", "oci logging", "tccli cls", "hcloud lts",
    "wrangler tail"};

constexpr std::array<std::string_view, 13> kStructuredNeedles = {
    "\"textPayload\"", "\"jsonPayload\"",   "\"httpRequest\"", "\"logGroup\"", "\"logStream\"",
    "\"logStreamName\"", "\"TimeGenerated\"", "\"@message\"",  "__time__",     "\"timeLocal\"",
    "\"logContent\"",  "\"rayID\"",         "\"RayID\""};

constexpr std::array<std::string_view, 4> kPipeHeaderNeedles = {"| timestamp", "| TimeGenerated", "| @timestamp",
                                                                "| datetime"};
constexpr std::array<std::string_view, 4> kCsvHeaderNeedles = {"timestamp,", "TimeGenerated,", "@timestamp,",
                                                               "datetime,"};

constexpr std::array<std::string_view, 10> kLoweredNeedles = {
    "timegenerated", "logmessage", "__time__", "__source__", "logsetname", "loggroupname", "log_content",
    "logstream",     "ocid1.",     "oraclecloud"};

// Every needle the signal reads, searched in either case, in one skipping
// pass: a text holding none of them can carry the signal only through a JSON
// line that names a provider, and the whole text (unwrap reads every input)
// is then never searched needle by needle.
const FoldedLiteralSet& signal_needles() {
  static const FoldedLiteralSet set = [] {
    std::vector<std::string> needles = {"logs tail", "timestamp"};
    for (const auto& group : {std::span<const std::string_view>(kCommandNeedles),
                              std::span<const std::string_view>(kStructuredNeedles),
                              std::span<const std::string_view>(kPipeHeaderNeedles),
                              std::span<const std::string_view>(kCsvHeaderNeedles),
                              std::span<const std::string_view>(kLoweredNeedles)}) {
      for (std::string_view needle : group) needles.emplace_back(needle);
    }
    return FoldedLiteralSet(needles);
  }();
  return set;
}

// The needles of the three hint scores as written, in one skipping pass: a
// text holds one of them exactly when one of its hint scores is not 0.
const FoldedLiteralSet& hint_needles() {
  static const FoldedLiteralSet set = [] {
    std::vector<std::string> needles;
    for (const auto& group : {std::span<const std::string_view>(kCommandNeedles),
                              std::span<const std::string_view>(kStructuredNeedles),
                              std::span<const std::string_view>(kPipeHeaderNeedles),
                              std::span<const std::string_view>(kCsvHeaderNeedles)}) {
      for (std::string_view needle : group) needles.emplace_back(needle);
    }
    return FoldedLiteralSet(needles, false);
  }();
  return set;
}

// Calls `f` with each of the first kSampleLines lines, trimmed; blank lines
// take their place among them but are not handed over.
template <typename F>
void for_each_sample_line(std::string_view text, F&& f) {
  size_t taken = 0;
  for (std::string_view line : text::each_line(text)) {
    if (taken++ == kSampleLines) return;
    const std::string_view trimmed = text::trim(line);
    if (!trimmed.empty() && f(trimmed)) return;
  }
}

// Whether byte `c` occurs among the first kSampleLines lines: in the text up
// to its kSampleLines-th line feed, which holds them whatever else ends a line.
bool sample_holds(std::string_view text, char c) {
  size_t end = 0;
  for (size_t k = 0; k < kSampleLines && end < text.size(); ++k) {
    const size_t lf = text.find('\n', end);
    end = lf == std::string_view::npos ? text.size() : lf + 1;
  }
  return text.substr(0, end).find(c) != std::string_view::npos;
}

bool names_a_provider_in_json(std::string_view text) {
  // Only a sample line that opens with "{" is read: a text whose sample
  // holds none (most texts unwrap asks about) is not cut into lines.
  if (!sample_holds(text, '{')) return false;
  bool found = false;
  for_each_sample_line(text, [&](std::string_view line) {
    // Most JSON logs name no provider at all: their lines are not parsed.
    if (!line.starts_with('{') || !may_name_a_provider_in_json(line)) return false;
    const std::optional<CloudRecord> record = parse_json_record(line);
    found = record && !record->provider.empty() && record->provider != "cloud";
    return found;
  });
  return found;
}

}  // namespace

float detect_command_hint_score(std::string_view text) {
  return text::contains_any(text, kCommandNeedles) ? kHint : 0.0f;
}

float detect_structured_field_hint_score(std::string_view text) {
  return text::contains_any(text, kStructuredNeedles) ? kHint : 0.0f;
}

float detect_table_or_csv_hint_score(std::string_view text) {
  float score = 0.0f;
  if (text::contains_any(text, kPipeHeaderNeedles)) score += kTableHint;
  if (text::contains_any(text, kCsvHeaderNeedles)) score += kTableHint;
  return score;
}

float detect_parse_ratio_score(const CloudLogPlugin& plugin, std::string_view text) {
  size_t seen = 0, parsed = 0;
  std::optional<CsvHeader> header;
  for_each_sample_line(text, [&](std::string_view line) {
    ++seen;
    if (std::optional<CsvHeader> next = parse_csv_header(line)) {
      header = std::move(next);
      ++parsed;
    } else if (plugin.parse_cloud_record(line, header ? &*header : nullptr)) {
      ++parsed;
    }
    return false;
  });
  if (seen == 0) return 0.0f;
  return static_cast<float>(parsed) / static_cast<float>(seen) * 0.5f;
}

namespace {

// The three hint scores of a text.
struct HintScores {
  float command = 0.0f;
  float structured = 0.0f;
  float table = 0.0f;
};

// The signal of a text that holds a needle of signal_needles() but none of
// the hint needles.
bool shell_signal_without_hints(std::string_view text) {
  if (text.find("logs tail") != std::string_view::npos) return true;
  // The lower-cased needles, found in the text in either case, as in the
  // text lower-cased.
  static const FoldedLiteralSet lowered_needles(std::vector<std::string>(kLoweredNeedles.begin(), kLoweredNeedles.end()));
  static const FoldedLiteralSet timestamp({"timestamp"});
  static const FoldedLiteralSet message({"message"});
  if (lowered_needles.contains_any(text)) return true;
  if (timestamp.contains_any(text) && message.contains_any(text)) return true;
  return names_a_provider_in_json(text);
}

// has_cloud_shell_signal, leaving the hint scores it reads in `hints`: a
// text without any of the signal's needles holds none of theirs either, so
// they stay 0 there. Detection adds them up without reading them again.
bool shell_signal(std::string_view text, HintScores& hints) {
  if (!signal_needles().contains_any(text)) return names_a_provider_in_json(text);
  hints = {detect_command_hint_score(text), detect_structured_field_hint_score(text),
           detect_table_or_csv_hint_score(text)};
  if (hints.command > 0.0f || hints.structured > 0.0f || hints.table > 0.0f) return true;
  return shell_signal_without_hints(text);
}

}  // namespace

bool has_cloud_shell_signal(std::string_view text) {
  // shell_signal without the hint scores: the first needle found settles it,
  // so the text is not searched for every other needle (unwrap asks this of
  // every text it is handed, on every pass).
  if (!signal_needles().contains_any(text)) return names_a_provider_in_json(text);
  if (hint_needles().contains_any(text)) return true;
  return shell_signal_without_hints(text);
}

}  // namespace methods

core::plugin::DetectGate CloudLogPlugin::gate() const {
  // Every needle of the signal (its hints, its lower-cased words) and every
  // word that can make a JSON line name a provider: a JSON key of
  // infer_provider_from_json or a needle of infer_provider.
  return {.literals = {"logs tail", "gcloud", "az monitor", "aliyun", "oci", "tccli", "hcloud", "wrangler",
                       "textpayload", "jsonpayload", "protopayload", "httprequest", "loggroup", "logstream",
                       "timegenerated", "@message", "__time__", "__source__", "timelocal", "logcontent",
                       "log_content", "rayid", "timestamp", "datetime", "logmessage", "logsetname", "oraclecloud",
                       "huaweicloud", "lts/", "tencentcloud", "cls/", "cloudflare", "scriptname", "ecs/",
                       "logname", "googleapis.com", "projects/", "microsoft.", "resourceid", "topic",
                       "clientrequesturi"},
          .patterns = {}};
}

core::plugin::Detection CloudLogPlugin::detect(const core::text_slicer::Slice& slice) const {
  const std::string_view content = slice.content;
  methods::HintScores hints;
  if (!methods::shell_signal(content, hints)) return std::nullopt;
  float score = 0.0f;
  score += hints.command;
  score += hints.structured;
  score += hints.table;
  score += methods::detect_parse_ratio_score(*this, content);
  if (!(score >= 0.35f)) return std::nullopt;
  return std::min(score, 1.0f);
}

}  // namespace quellarix::plugins::cloud_log_plugin
