// The second pass of the aggregation: routine buckets (requests without a
// 4xx/5xx answer by kind, status, method and route), scan groups (clients
// collecting 403/404 answers, or a probe for secrets spread over several
// clients), bursts of one 5xx error, and the tokens that name the most
// frequent clients and user agents.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/web_log_plugin/classify.hpp"
#include "plugins/web_log_plugin/records.hpp"

namespace quellarix::plugins::web_log_plugin {

// Records of groups point into the record list of the aggregation, which
// outlives every group built from it.
using RecordRef = const WebAccessRecord*;
using TextSet = std::set<std::string, std::less<>>;
// Client address or user agent -> its token ("$IP1", "$IP_ATK", "$UA_CLI", ...).
using TokenMap = std::map<std::string, std::string, std::less<>>;

// How many distinct texts the records of a group hold in one field, and the
// text when there is only one: all a routine line shows of them.
struct DistinctTexts {
  size_t count = 0;
  std::string_view sole{};  // a view of a record's field; empty unless count is 1
};

// Status and method view a record's fields.
struct RoutineBucket {
  std::string_view status;
  std::string_view method;
  std::string route;
  std::string_view kind;  // "health", "static", "bot" or "routine"
  uint64_t count = 0;
  DistinctTexts ips;
  DistinctTexts uas;
  uint64_t duration_sum_ms = 0;
  uint64_t duration_count = 0;
};

struct ScanGroup {
  std::vector<RecordRef> records;  // input order, never empty
  TextSet targets;                 // distinct normalised routes
};

struct AccessV3Collection {
  std::vector<RoutineBucket> routines;
  std::vector<ScanGroup> scans;
  std::vector<std::vector<RecordRef>> bursts;  // 5xx groups of 3+ records
  // Counted here, unless the collection was handed the counts: then the
  // accessors below read the caller's, which outlive it.
  CountMap ip_counts;
  CountMap ua_counts;
  // The profile of each agent of uas(), by its position there (empty
  // when the collection did not read them).
  std::vector<UaProfile> ua_profiles;
  CountMap status_counts;  // per status class
  const CountMap* given_ips = nullptr;
  const CountMap* given_uas = nullptr;
  const CountMap* given_status_classes = nullptr;

  [[nodiscard]] const CountMap& ips() const { return given_ips != nullptr ? *given_ips : ip_counts; }
  [[nodiscard]] const CountMap& uas() const { return given_uas != nullptr ? *given_uas : ua_counts; }
  [[nodiscard]] const CountMap& status_classes() const {
    return given_status_classes != nullptr ? *given_status_classes : status_counts;
  }
  uint64_t health_hits = 0;
  uint64_t static_hits = 0;
  uint64_t bot_hits = 0;
  TextSet scan_ips;
};

// The normalised route of every record, in record order, their bytes held
// in one block that a move keeps in place. Movable, not copyable.
class NormalizedRoutes {
 public:
  explicit NormalizedRoutes(std::span<const WebAccessRecord> records);
  NormalizedRoutes(NormalizedRoutes&&) = default;
  NormalizedRoutes& operator=(NormalizedRoutes&&) = default;

  [[nodiscard]] std::span<const std::string_view> views() const { return routes_; }
  // The routes as the aggregation's functions take them.
  operator std::span<const std::string_view>() const { return routes_; }
  [[nodiscard]] size_t size() const { return routes_.size(); }
  [[nodiscard]] std::string_view operator[](size_t i) const { return routes_[i]; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::vector<std::string_view> routes_;
};
[[nodiscard]] NormalizedRoutes normalized_routes(std::span<const WebAccessRecord> records);

// `routes` holds normalized_routes(records).
[[nodiscard]] AccessV3Collection collect_access_v3_collection(std::span<const WebAccessRecord> records,
                                                              std::span<const std::string_view> routes);
[[nodiscard]] AccessV3Collection collect_access_v3_collection(std::span<const WebAccessRecord> records);
// The same with the per-address, per-agent and per-status-class counts of
// the records already at hand (the summary's), which the collection reads in
// place rather than counting them again: they must outlive it.
struct RecordCounts {
  const CountMap& ips;
  const CountMap& uas;
  const CountMap& status_classes;
  // Per record, a number for its address, agent and normalised route, equal
  // for equal texts and different for different ones (the summary's
  // positions of them).
  std::span<const uint32_t> ip_keys;
  std::span<const uint32_t> ua_keys;
  std::span<const uint32_t> route_keys;
};
[[nodiscard]] AccessV3Collection collect_access_v3_collection(std::span<const WebAccessRecord> records,
                                                              std::span<const std::string_view> routes,
                                                              const RecordCounts& counts);
// Whether the collection of these records may hold a scan group: false when
// fewer records got a 403 or 404 than the smallest group takes.
[[nodiscard]] bool may_hold_scans(std::span<const WebAccessRecord> records);
// "$IP_ATK" for the smallest scanner address, "$IP1".."$IPn" for the other
// addresses among the ten most frequent.
[[nodiscard]] TokenMap build_ip_tokens(const AccessV3Collection& collection);
// The profile of an agent of the collection's records.
[[nodiscard]] UaProfile profile_of(const AccessV3Collection& collection, std::string_view ua);
// The tag of each of the ten most frequent user agents, with its rank
// appended when the tag is already taken.
[[nodiscard]] TokenMap build_ua_tokens(const AccessV3Collection& collection);
// `base`, or `base` followed by `rank` when `used` holds it already; the
// result is marked used.
[[nodiscard]] std::string unique_token(std::string_view base, size_t rank, TextSet& used);

// The value's token, or the value cut to 28 bytes.
[[nodiscard]] std::string token_ref(std::string_view value, const TokenMap& tokens);
// token_ref(value, tokens) appended to `out`.
void append_token_ref(std::string& out, std::string_view value, const TokenMap& tokens);
// "-" for no value, token_ref of a single one, "Mixed(n)" for more.
template <class Set>
[[nodiscard]] std::string token_set_ref(const Set& values, const TokenMap& tokens) {
  if (values.empty()) return "-";
  if (values.size() == 1) return token_ref(*values.begin(), tokens);
  return "Mixed(" + std::to_string(values.size()) + ")";
}
[[nodiscard]] std::string token_set_ref(const TextSet& values, const TokenMap& tokens);
// The same for the distinct texts of a group.
[[nodiscard]] std::string distinct_token_ref(const DistinctTexts& values, const TokenMap& tokens);

}  // namespace quellarix::plugins::web_log_plugin
