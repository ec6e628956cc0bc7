/*
 * Turns a finished collection and its two token maps into lines of text appended to the caller's
 * string. The entry point first decides whether the block is written at all, then runs the
 * emitters in a fixed order: both dictionaries, the DIAG line, routines, scans, bursts. The
 * emitters share no state but the output string and read the collection without changing it. Rows
 * are taken in the order the collection holds them, so its sorting decides which survive the line
 * limits. The token maps have to belong to the same collection, since the dictionary lines look up
 * its ranked addresses and agents in them.
 */
#include "plugins/web_log_plugin/v3_render.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "plugins/web_log_plugin/classify.hpp"
#include "plugins/web_log_plugin/normalizers.hpp"

namespace quellarix::plugins::web_log_plugin {

using namespace std::string_view_literals;

namespace {

// Used twice: as the gate of the whole block, which a scan group can override, and as the gate of
// the DIAG line, which nothing overrides.
constexpr size_t kV3MinRecords = 24;
constexpr size_t kDictUaLimit = 42;
// The three line limits carry the bound stated in the header: 2 dictionary lines + 1 DIAG + 8 + 5
// + 5 = 21. Raising one raises that bound.
constexpr size_t kRoutineLines = 8;
constexpr size_t kScanLines = 5;
constexpr size_t kBurstLines = 5;
constexpr size_t kScanTargetSample = 8;

// "$W|{name}|{entries joined by ','}\n" for the ten most frequent values that
// have a token, nothing when none has; `append_entry(out, token, value)`
// writes each entry in place.
template <class AppendEntry>
void append_dict_line(std::string& out, std::string_view name, const CountMap& counts, const TokenMap& tokens,
                      AppendEntry&& append_entry) {
  if (tokens.empty()) return;
  // `out` may already hold other text, so growth past this length, not emptiness, tells whether an
  // entry was written. The prefix waits for the first entry, which leaves no bare "$W|name|"
  // behind.
  const size_t start = out.size();
  for (const auto& [value, count] : ranked_counts(counts, 10)) {
    const auto it = tokens.find(value);
    // A ranked value without a token still uses up one of the ten places.
    if (it == tokens.end()) continue;
    if (out.size() == start) {
      out.append("$W|"sv).append(name).push_back('|');
    } else {
      out.push_back(',');
    }
    append_entry(out, it->second, value);
  }
  if (out.size() != start) out.push_back('\n');
}

// Where the noise counts of the DIAG line matter: sources that log probes,
// assets and crawlers beside the application's traffic.
bool has_noise_source(std::span<const WebAccessRecord> records) {
  return std::any_of(records.begin(), records.end(), [](const WebAccessRecord& r) {
    return r.source == "Envoy" || r.source == "IIS_W3C" || r.source == "CloudFront";
  });
}

void emit_access_diag(std::string& out, std::span<const WebAccessRecord> records, const AccessV3Collection& c) {
  // A block forced by a scan group in a log of, say, 10 records has no DIAG line.
  if (records.size() < kV3MinRecords) return;
  const uint64_t c4 = count_of(c.status_classes(), "4xx");
  const uint64_t c5 = count_of(c.status_classes(), "5xx");
  out.append("$W|DIAG|err_rate="sv).append(format_error_rate(c4 + c5, records.size())).append("|4xx="sv);
  append_decimal(out, c4);
  out.append("|5xx="sv);
  append_decimal(out, c5);
  if (has_noise_source(records)) {
    out.append(fmt::format("|noise=health:{},static:{},bot:{}", c.health_hits, c.static_hits, c.bot_hits));
  }
  out.append("\n"sv);
}

void emit_access_routines(std::string& out, const AccessV3Collection& c, const TokenMap& ip_tokens,
                          const TokenMap& ua_tokens) {
  size_t written = 0;
  for (const RoutineBucket& b : c.routines) {
    if (written == kRoutineLines) break;
    // A one-off routine request is skipped without using up a line; the other kinds are shown even
    // with a count of 1.
    if (b.kind == "routine" && b.count <= 1) continue;
    // Written piece by piece: up to eight of these per slice, and a format
    // call costs more than the line.
    out.append("$W|ROUTINE|kind="sv).append(b.kind).append("|"sv).append(b.status).append(" "sv);
    out.append(status_reason(b.status)).append("|"sv).append(b.method).append(" "sv).append(b.route).append("|count="sv);
    append_decimal(out, b.count);
    out.append("|ips="sv).append(distinct_token_ref(b.ips, ip_tokens));
    out.append("|ua="sv).append(distinct_token_ref(b.uas, ua_tokens));
    out.append("|avg_ms="sv);
    // Keeps the division below from a zero divisor and tells "no durations" from an average of 0.
    // The average is cut to whole milliseconds: 11 ms over 4 requests gives 2.
    if (b.duration_count == 0) {
      out.append("-"sv);
    } else {
      append_decimal(out, b.duration_sum_ms / b.duration_count);
    }
    out.append("\n"sv);
    ++written;
  }
}

// The set is sorted, so the sample is the first eight routes in byte order, not the most requested
// ones; "targets=" still gives the full number.
std::string render_scan_target_sample(const TextSet& targets) {
  std::string out;
  size_t n = 0;
  for (const std::string& t : targets) {
    if (n++ == kScanTargetSample) break;
    if (!out.empty()) out.push_back(',');
    out.append(t);
  }
  return out;
}

void emit_access_scans(std::string& out, const AccessV3Collection& c, const TokenMap& ip_tokens,
                       const TokenMap& ua_tokens) {
  for (size_t i = 0; i < c.scans.size() && i < kScanLines; ++i) {
    const ScanGroup& g = c.scans[i];
    // The sets fold repeats: 40 hits from one address show its token, hits from three addresses
    // show "Mixed(3)".
    TextSet ips;
    TextSet uas;
    for (RecordRef r : g.records) {
      ips.emplace(r->ip);
      uas.emplace(r->ua);
    }
    out.append(fmt::format("!$W|SCAN|source={}|ua={}|window={}..{}|hits={}|targets={}|sample={}\n",
                           token_set_ref(ips, ip_tokens), token_set_ref(uas, ua_tokens), g.records.front()->time,
                           g.records.back()->time, g.records.size(), g.targets.size(),
                           render_scan_target_sample(g.targets)));
  }
}

void emit_access_bursts(std::string& out, const AccessV3Collection& c, const TokenMap& ip_tokens) {
  for (size_t i = 0; i < c.bursts.size() && i < kBurstLines; ++i) {
    const std::vector<RecordRef>& burst = c.bursts[i];
    // The first record speaks for the group's status, method and route, so a group must not mix
    // them or be empty. The window runs from first to last in list order; times are not compared.
    const WebAccessRecord& first = *burst.front();
    TextSet ips;
    for (RecordRef r : burst) ips.emplace(r->ip);
    out.append(fmt::format("!$W|BURST|{} {}|{} {}|window={}..{}|count={}|ips={}|sample_ip={}\n", first.status,
                           status_reason(first.status), first.method, normalize_route(first.path), first.time,
                           burst.back()->time, burst.size(), ips.size(), token_set_ref(ips, ip_tokens)));
  }
}

}  // namespace

bool should_emit_access_v3(size_t record_count, bool forced) { return forced || record_count >= kV3MinRecords; }

// No records give "0.0%" instead of a division by zero. 1 error in 16 records is exactly 6.25 and
// prints as "6.2%".
std::string format_error_rate(uint64_t errors, size_t records) {
  if (records == 0) return "0.0%";
  const double rate = static_cast<double>(errors) * 100.0 / static_cast<double>(records);
  return fmt::format("{:.1f}%", rate);
}

void append_access_v3_ir(std::string& out, std::span<const WebAccessRecord> records,
                         const AccessV3Collection& c, const TokenMap& ip_tokens, const TokenMap& ua_tokens) {
  if (!should_emit_access_v3(records.size(), !c.scans.empty())) return;
  append_dict_line(out, "DICT_IP", c.ips(), ip_tokens,
                   [](std::string& to, std::string_view token, std::string_view ip) {
                     to.append(token).append("="sv).append(ip).append("("sv).append(ip_class(ip)).append(")"sv);
                   });
  // The class comes from the full agent text; only the displayed text is cut.
  append_dict_line(out, "DICT_UA", c.uas(), ua_tokens,
                   [&c](std::string& to, std::string_view token, std::string_view ua) {
                     to.append(token).append("="sv);
                     append_trimmed(to, ua, kDictUaLimit);
                     to.append("("sv).append(profile_of(c, ua).ua_class).append(")"sv);
                   });
  emit_access_diag(out, records, c);
  emit_access_routines(out, c, ip_tokens, ua_tokens);
  emit_access_scans(out, c, ip_tokens, ua_tokens);
  emit_access_bursts(out, c, ip_tokens);
}

}  // namespace quellarix::plugins::web_log_plugin
