// Tails of web services made of nothing but access lines: one summary line
// per distinct request (provider, source, method, path, status, reason) with
// its time span, hits and clients; health probes get a tag of their own.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "plugins/cloud_log_plugin/methods.hpp"
#include "plugins/cloud_log_plugin/types.hpp"

namespace quellarix::plugins::cloud_log_plugin {

namespace text = core::text;
using methods::AccessRecord;
using methods::CloudRecord;

namespace methods {

namespace {

// Time, level and ip stay out of the key, so requests that differ only in these fall into one
// group. A missing source is keyed as "-", the same text the summary line prints for it.
std::string group_key(const AccessRecord& r) {
  return fmt::format("{}|{}|{}|{}|{}|{}", r.provider, r.source.value_or("-"), r.method, r.path, r.status, r.reason);
}

// Method, path and status must match exactly; only the reason ignores case, so "OK" and "ok" both
// count while "/health/" or a 204 does not.
bool is_health_probe(const AccessRecord& r) {
  return r.method == "GET" && r.path == "/health" && r.status == "200" && text::ascii_lower(r.reason) == "ok";
}

}  // namespace

// A space is added only before a word that follows another, so outer white space vanishes: "  Not
// Found " becomes "Not Found", and blank input gives an empty string.
std::string compact_spaces(std::string_view s) {
  std::string out;
  for (std::string_view word : text::split_whitespace(s)) {
    if (!out.empty()) out.push_back(' ');
    out.append(word);
  }
  return out;
}

// All or nothing: the first record that is not an access line discards the whole list, so a
// summary can't silently swallow other messages. Empty input gives an empty list, not nullopt.
std::optional<std::vector<AccessRecord>> collect_strict_access_records(const CloudLogPlugin& plugin,
                                                                       std::span<const CloudRecord> records) {
  std::vector<AccessRecord> out;
  out.reserve(records.size());
  for (const CloudRecord& record : records) {
    std::optional<AccessRecord> access = plugin.parse_access_record(record);
    if (!access) return std::nullopt;
    out.push_back(std::move(*access));
  }
  return out;
}

// Records keep their input order inside a group, which the summary's time span relies on.
std::vector<std::vector<AccessRecord>> group_access_records(std::vector<AccessRecord> records) {
  std::map<std::string, std::vector<AccessRecord>> by_key;
  for (AccessRecord& record : records) {
    // The key has to be built before the record is moved into its group.
    std::string key = group_key(record);
    by_key[std::move(key)].push_back(std::move(record));
  }
  std::vector<std::vector<AccessRecord>> groups;
  groups.reserve(by_key.size());
  for (auto& [key, group] : by_key) groups.push_back(std::move(group));
  // Groups arrive in key order from the map; the stable sort keeps that order where first times
  // are equal. Each group holds at least one record, so front() is valid.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const auto& a, const auto& b) { return a.front().time < b.front().time; });
  return groups;
}

// Expects a group that shares one key and reads the common fields from its first record. The level
// also comes from that record, and the span runs from first to last as given. Clients a, b, a
// yield hits=3 and ips=a:2,b:1.
std::optional<std::string> format_access_summary_line(std::span<const AccessRecord> group) {
  if (group.empty()) return std::nullopt;
  const AccessRecord& first = group.front();
  std::map<std::string_view, uint64_t> ips;
  for (const AccessRecord& record : group) ++ips[record.ip];
  std::string ip_list;
  for (const auto& [ip, count] : ips) {
    if (!ip_list.empty()) ip_list.push_back(',');
    fmt::format_to(std::back_inserter(ip_list), "{}:{}", ip, count);
  }
  // A status that doesn't parse as a number keeps the plain prefix; 404 gets "!$CL", 302 gets
  // "$CL".
  const std::optional<uint32_t> status = text::parse_u32(first.status);
  const std::string_view prefix = status && *status >= 400 ? "!$CL" : "$CL";
  const std::string_view tag = is_health_probe(first) ? "WEB_HEALTH" : "WEB_ACCESS";
  return fmt::format("{}|{}|provider={}|{}..{}|source={}|{} {}|{} {}|hits={}|ips={}|level={}\n", prefix, tag,
                     first.provider, first.time, group.back().time, first.source.value_or("-"), first.method,
                     first.path, first.status, first.reason, group.size(), ip_list, first.level);
}

}  // namespace methods

// The level is taken from the access line itself, not from the record around it.
std::optional<AccessRecord> CloudLogPlugin::parse_access_record(const CloudRecord& record) const {
  const auto caps = access_line_re().captures(text::trim(record.message));
  if (!caps) return std::nullopt;
  AccessRecord access;
  access.provider = record.provider;
  access.time = methods::compact_cloud_time(record.time);
  access.level = caps->str("level");
  access.ip = caps->str("ip");
  access.method = caps->str("method");
  access.path = caps->str("path");
  access.status = caps->str("status");
  access.reason = methods::compact_spaces(caps->str("reason"));
  if (record.source) access.source = methods::compact_cloud_source(*record.source);
  return access;
}

std::optional<std::string> CloudLogPlugin::try_render_access_summary(std::span<const CloudRecord> records) const {
  std::optional<std::vector<AccessRecord>> access = methods::collect_strict_access_records(*this, records);
  // The minimum counts records, not groups: two different requests still render, as two lines.
  if (!access || access->size() < 2) return std::nullopt;
  std::string out;
  for (const auto& group : methods::group_access_records(std::move(*access))) {
    if (std::optional<std::string> line = methods::format_access_summary_line(group)) out.append(*line);
  }
  return out;
}

}  // namespace quellarix::plugins::cloud_log_plugin
