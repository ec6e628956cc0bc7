// The small classifiers the aggregation groups records by: the route of a
// path, the class of a status, a user agent and an address, probe routes,
// the kind of a request, the tag that names a user agent, display trimming,
// and the count maps every list of the aggregate is ranked from.
#pragma once

#include <array>
#include <charconv>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/short_text.hpp"
#include "plugins/web_log_plugin/records.hpp"

namespace quellarix::plugins::web_log_plugin {

// Hashes std::string and std::string_view alike, so maps keyed by owned
// text can be searched with borrowed text.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// Whether a map keeps its own copy of a new key's bytes, or views the
// caller's, which must then outlive the map (and every copy of it).
enum class KeyBytes : uint8_t { Copied, Viewed };

// Counts per text, kept flat in the order the keys arrived: the aggregation
// builds several of these for every small slice, where a node per key and a
// bucket array per map cost more than the counting. The first few entries
// live in the map itself, so a map of few keys (most of a slice's) never
// allocates; keys are searched linearly while few, then through an index of
// open-addressed slots. Every list the aggregate shows is ranked by count
// and then key (ranked_counts), so the map's own order never reaches the
// output. Copied keys share one store per map, which its copies share too;
// most keys of the aggregation are views of its records. Copyable and
// movable.
class CountMap {
 public:
  using value_type = std::pair<std::string_view, uint64_t>;
  using const_iterator = const value_type*;

  CountMap() {}
  // Like a map's: of repeated keys the first is kept. The keys are copied.
  CountMap(std::initializer_list<std::pair<std::string_view, uint64_t>> entries);
  CountMap(const CountMap& other) { *this = other; }
  CountMap(CountMap&& other) noexcept { *this = std::move(other); }
  CountMap& operator=(const CountMap& other);
  CountMap& operator=(CountMap&& other) noexcept;
  ~CountMap() = default;

  [[nodiscard]] const_iterator begin() const { return data(); }
  [[nodiscard]] const_iterator end() const { return data() + size_; }
  [[nodiscard]] size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] const_iterator find(std::string_view key) const;
  [[nodiscard]] bool contains(std::string_view key) const { return find(key) != end(); }
  // The key's count; throws std::out_of_range when absent.
  [[nodiscard]] uint64_t at(std::string_view key) const;
  // The key's count, a new key (copied) starting at 0.
  uint64_t& operator[](std::string_view key) {
    // The slot first: a new key may move the entries.
    const size_t position = slot(key);
    return data()[position].second;
  }
  // The position of the key's entry, a new key added with count 0.
  size_t slot(std::string_view key, KeyBytes bytes = KeyBytes::Copied);
  [[nodiscard]] const value_type& entry(size_t position) const { return data()[position]; }
  // Room for `n` keys before the entries move; taken only when the keys
  // outgrow the map's own room.
  void reserve(size_t n) {
    if (size_ > kInline) {
      heap_.reserve(n);
    } else {
      room_ = n;
    }
  }
  uint64_t& count_at(size_t position) { return data()[position].second; }
  // Copies every key it views, so that the map no longer needs their bytes.
  void copy_keys();

  // The same keys with the same counts, whatever their order.
  friend bool operator==(const CountMap& a, const CountMap& b);

 private:
  // Entries are held in `inline_` while there are this many at most, then
  // all of them in `heap_`.
  static constexpr size_t kInline = 8;
  static constexpr size_t kLinearLimit = 8;
  [[nodiscard]] const value_type* data() const { return entries_; }
  [[nodiscard]] value_type* data() { return entries_; }
  // Points entries_ where the entries are now.
  void locate() { entries_ = size_ <= kInline ? inline_ : heap_.data(); }
  [[nodiscard]] size_t position_of(std::string_view key) const;  // size() when absent
  void append(std::string_view key);
  void index_entry(size_t position);
  void rebuild_index();

  size_t size_ = 0;
  size_t room_ = 0;  // the reserve() asked for while the entries are inline
  // Only the first size_ entries are ever read: left uninitialised.
  union {
    value_type inline_[kInline];
  };
  std::vector<value_type> heap_;
  value_type* entries_ = inline_;  // inline_ or heap_, whichever holds them
  std::vector<uint32_t> index_;  // entry position + 1, 0 for a free slot; empty while linear
  KeptTexts copied_;
};

// Adds one to the key's count (a new key starts at 0).
void inc(CountMap& map, std::string_view key, KeyBytes bytes = KeyBytes::Copied);

// inc for a run of keys of which many repeat one of the last few distinct
// ones (the status class, method, source, client or agent of nearby
// records): such a key is counted without searching for it again. Holds the
// map by reference and its entries by position, which growth keeps.
class RepeatCounter {
 public:
  explicit RepeatCounter(CountMap& map, KeyBytes bytes = KeyBytes::Copied) : map_(map), bytes_(bytes) {}
  // Counts the key and gives the position of its entry. The recent keys are
  // tried in place; only a key not among them is looked up in the map.
  size_t add(std::string_view key) {
    for (const Recent& r : recent_) {
      // Viewed keys are often the very bytes counted before (a constant
      // source, a record's repeated field): the same view needs no compare.
      if (r.size == key.size() &&
          (r.data == key.data() || core::text::same_text(std::string_view(r.data, r.size), key))) {
        ++map_.count_at(r.position);
        return r.position;
      }
    }
    return add_new(key);
  }

 private:
  static constexpr size_t kRecent = 4;
  // A recent key (as the map holds it) and its entry; a size no key has
  // until filled.
  struct Recent {
    const char* data = nullptr;
    size_t size = static_cast<size_t>(-1);
    size_t position = 0;
  };
  size_t add_new(std::string_view key);

  CountMap& map_;
  KeyBytes bytes_;
  std::array<Recent, kRecent> recent_{};  // distinct keys, the oldest replaced first
  size_t next_ = 0;
};
// The key's count, 0 when absent.
[[nodiscard]] uint64_t count_of(const CountMap& map, std::string_view key);
// The count order: count descending, then key ascending.
[[nodiscard]] inline bool ranks_before(const std::pair<std::string_view, uint64_t>& a,
                                      const std::pair<std::string_view, uint64_t>& b) {
  return a.second != b.second ? a.second > b.second : a.first < b.first;
}
// ranks_before as a function object, which a sort inlines where it would
// call a function pointer for every comparison.
inline constexpr auto kRanksBefore = [](const std::pair<std::string_view, uint64_t>& a,
                                        const std::pair<std::string_view, uint64_t>& b) { return ranks_before(a, b); };
// The entries in the count order, at most `n`.
[[nodiscard]] std::vector<std::pair<std::string_view, uint64_t>> ranked_counts(const CountMap& map, size_t n);
// ranked_counts with n = 10, the keys copied.
[[nodiscard]] std::vector<std::pair<std::string, uint64_t>> sorted_counts(const CountMap& map);

// The path without scheme, host and query, empty segments dropped, and
// segments of 16+ hex digits or dashes, or of 4+ decimal digits, as ":id".
[[nodiscard]] std::string normalize_route(std::string_view path);
// normalize_route written at `out`, which has room for path.size() + 1
// bytes (no route is longer); the number of bytes written.
size_t write_normalized_route(std::string_view path, char* out);
// "2xx".."5xx" by the first byte, "other" for anything else.
[[nodiscard]] std::string_view status_bucket(std::string_view status);
// "Unknown", "Health/Kubernetes", "Health/ALB", "Bot/Google", "Bot/Bing",
// "Bot/Script", "Browser" or "Other".
[[nodiscard]] std::string_view ua_class(std::string_view ua);
// Routes that look for secrets or admin pages (.env, wp-, .git, admin, ...).
[[nodiscard]] bool is_sensitive_probe(std::string_view route);
// "health", "static", "bot" or "routine", for a normalised route.
[[nodiscard]] std::string_view routine_kind(std::string_view route, std::string_view ua);
// What routine_kind reads from a user agent, read once for an agent that many
// records share.
struct UaTraits {
  bool health = false;  // a health checker's agent
  bool bot = false;     // ua_class says "Bot/..."
};
[[nodiscard]] UaTraits ua_traits(std::string_view ua);
// What the aggregate reads from one user agent (its traits, ua_class and
// ua_token_base), from a single lower-cased copy of it.
struct UaProfile {
  UaTraits traits;
  std::string_view ua_class;
  std::string_view token_base;
};
[[nodiscard]] UaProfile ua_profile(std::string_view ua);
// routine_kind with the agent's traits at hand.
[[nodiscard]] std::string_view routine_kind(std::string_view route, UaTraits ua);
// The token tag of a user agent: "$UA_KUBE", "$UA_ELB", "$UA_BOT_GOOGLE",
// "$UA_BOT_BING", "$UA_REQ", "$UA_CLI", "$UA_BROWSER" or "$UA".
[[nodiscard]] std::string_view ua_token_base(std::string_view ua);
// The text, or its first `n` bytes (cut back to a character boundary)
// followed by "...".
[[nodiscard]] std::string trim_to(std::string_view text, size_t n);
// The first `n` bytes of `text` (cut back to a character boundary) and
// "..." appended to `out`.
void append_cut(std::string& out, std::string_view text, size_t n);
// trim_to(text, n) appended to `out`; inline, as every key of the
// aggregate's lists comes here.
inline void append_trimmed(std::string& out, std::string_view text, size_t n) {
  if (text.size() <= n) {
    out.append(text);
  } else {
    append_cut(out, text, n);
  }
}
// The value's decimal digits appended to `out`.
inline void append_decimal(std::string& out, uint64_t value) {
  char digits[20];
  out.append(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
}

// Whether a line carries a word that marks an error line: error, fatal,
// failed, failure, exception, panic, traceback, abort, denied, rejected,
// "segmentation fault" (ASCII case ignored) or a compiler code such as E0308,
// TS2304 or CS1002.
[[nodiscard]] bool carries_error_words(std::string_view line);
// Whether the line holds such a compiler code: "E", "TS" or "CS" and four
// digits, as a word of its own.
[[nodiscard]] bool has_compiler_code(std::string_view line);

// "Internal" for loopback, 10/8, 172.16/12, 192.168/16 and fc/fd addresses;
// "Documentation/Scanner" for 203.0.113.x, "Documentation/Edge" for
// 198.51.100.x, "Unknown" for "" and "-", "External" otherwise.
[[nodiscard]] std::string_view ip_class(std::string_view ip);
[[nodiscard]] bool is_internal_ip(std::string_view ip);

}  // namespace quellarix::plugins::web_log_plugin
