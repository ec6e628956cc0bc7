#include "plugins/web_log_plugin/classify.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

#include "core/regex/regex.hpp"
#include "core/result_nets/error_lines.hpp"
#include "core/text/short_text.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "plugins/web_log_plugin/normalizers.hpp"

namespace quellarix::plugins::web_log_plugin {

namespace text = core::text;

CountMap::CountMap(std::initializer_list<std::pair<std::string_view, uint64_t>> entries) {
  for (const auto& [key, count] : entries) {
    if (position_of(key) != size()) continue;
    (*this)[key] = count;
  }
}

CountMap& CountMap::operator=(const CountMap& other) {
  if (this == &other) return *this;
  size_ = other.size_;
  room_ = other.room_;
  if (size_ <= kInline) {
    std::uninitialized_copy_n(other.inline_, size_, inline_);
    heap_.clear();
  } else {
    heap_ = other.heap_;
  }
  locate();
  index_ = other.index_;
  copied_ = other.copied_;
  return *this;
}

CountMap& CountMap::operator=(CountMap&& other) noexcept {
  if (this == &other) return *this;
  size_ = other.size_;
  room_ = other.room_;
  if (size_ <= kInline) std::uninitialized_copy_n(other.inline_, size_, inline_);
  heap_ = std::move(other.heap_);
  locate();
  index_ = std::move(other.index_);
  copied_ = std::move(other.copied_);
  other.size_ = 0;
  other.heap_.clear();
  other.index_.clear();
  other.locate();
  return *this;
}

size_t CountMap::position_of(std::string_view key) const {
  const value_type* const entries = data();
  const auto same = [key](std::string_view held) {
    return core::text::same_text(held, key);
  };
  if (index_.empty()) {
    for (size_t i = 0; i < size_; ++i) {
      if (same(entries[i].first)) return i;
    }
    return size_;
  }
  const size_t mask = index_.size() - 1;
  for (size_t s = core::text::hash_text(key) & mask;; s = (s + 1) & mask) {
    const uint32_t held = index_[s];
    if (held == 0) return size_;
    if (same(entries[held - 1].first)) return held - 1;
  }
}

void CountMap::append(std::string_view key) {
  if (size_ < kInline) {
    std::construct_at(&inline_[size_], key, 0);
  } else {
    if (size_ == kInline) {
      // The entries leave the map for the heap, with room for as many again.
      heap_.reserve(std::max(room_, 2 * kInline));
      heap_.assign(inline_, inline_ + kInline);
    }
    heap_.emplace_back(key, 0);
  }
  ++size_;
  locate();
}

void CountMap::index_entry(size_t position) {
  const size_t mask = index_.size() - 1;
  size_t s = core::text::hash_text(data()[position].first) & mask;
  while (index_[s] != 0) s = (s + 1) & mask;
  index_[s] = static_cast<uint32_t>(position + 1);
}

void CountMap::rebuild_index() {
  size_t capacity = 32;
  while (capacity < size_ * 2) capacity *= 2;
  index_.assign(capacity, 0);
  for (size_t i = 0; i < size_; ++i) index_entry(i);
}

size_t CountMap::slot(std::string_view key, KeyBytes bytes) {
  const size_t found = position_of(key);
  if (found != size_) return found;
  append(bytes == KeyBytes::Copied ? copied_.keep(key) : key);
  if (!index_.empty() && size_ * 2 <= index_.size()) {
    index_entry(found);
  } else if (size_ > kLinearLimit) {
    rebuild_index();
  }
  return found;
}

void CountMap::copy_keys() {
  // The index holds positions, which stay; the hashes of equal bytes stay too.
  KeptTexts copies;
  value_type* const entries = data();
  for (size_t i = 0; i < size_; ++i) entries[i].first = copies.keep(entries[i].first);
  copied_ = std::move(copies);
}

CountMap::const_iterator CountMap::find(std::string_view key) const { return begin() + position_of(key); }

uint64_t CountMap::at(std::string_view key) const {
  const auto it = find(key);
  if (it == end()) throw std::out_of_range("CountMap::at");
  return it->second;
}

bool operator==(const CountMap& a, const CountMap& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, count] : a) {
    const auto it = b.find(key);
    if (it == b.end() || it->second != count) return false;
  }
  return true;
}

void inc(CountMap& map, std::string_view key, KeyBytes bytes) { ++map.count_at(map.slot(key, bytes)); }

size_t RepeatCounter::add_new(std::string_view key) {
  const size_t position = map_.slot(key, bytes_);
  const std::string_view held = map_.entry(position).first;
  recent_[next_] = {held.data(), held.size(), position};
  next_ = (next_ + 1) % kRecent;
  ++map_.count_at(position);
  return position;
}

uint64_t count_of(const CountMap& map, std::string_view key) {
  const auto it = map.find(key);
  return it == map.end() ? 0 : it->second;
}

std::vector<std::pair<std::string_view, uint64_t>> ranked_counts(const CountMap& map, size_t n) {
  std::vector<std::pair<std::string_view, uint64_t>> entries;
  entries.reserve(map.size());
  for (const auto& [key, count] : map) entries.emplace_back(key, count);
  const size_t keep = std::min(n, entries.size());
  std::partial_sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(keep), entries.end(),
                    kRanksBefore);
  entries.resize(keep);
  return entries;
}

std::vector<std::pair<std::string, uint64_t>> sorted_counts(const CountMap& map) {
  std::vector<std::pair<std::string, uint64_t>> out;
  for (const auto& [key, count] : ranked_counts(map, 10)) out.emplace_back(std::string(key), count);
  return out;
}

namespace {

bool is_id_segment(std::string_view segment) {
  const auto hex_or_dash = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
  };
  if (segment.size() >= 16 && std::all_of(segment.begin(), segment.end(), hex_or_dash)) return true;
  return segment.size() >= 4 && std::all_of(segment.begin(), segment.end(), text::is_ascii_digit);
}

// A text with its ASCII letters lower-cased, held on the stack when it is
// short: agents and routes are lower-cased several times per slice, and most
// agents are too long for a string's own buffer. Not copyable.
class LowerText {
 public:
  explicit LowerText(std::string_view s) {
    if (s.size() <= kInline) {
      std::transform(s.begin(), s.end(), inline_.begin(), text::ascii_to_lower);
      view_ = std::string_view(inline_.data(), s.size());
    } else {
      heap_ = text::ascii_lower(s);
      view_ = heap_;
    }
  }
  LowerText(const LowerText&) = delete;
  LowerText& operator=(const LowerText&) = delete;

  std::string_view view() const { return view_; }

 private:
  static constexpr size_t kInline = 256;
  std::array<char, kInline> inline_;
  std::string heap_;
  std::string_view view_;
};

}  // namespace

size_t write_normalized_route(std::string_view path, char* out) {
  std::string_view rest = path_from_url(path);
  rest = rest.substr(0, rest.find('?'));
  // Each kept segment takes a slash and at most its own length, so the route
  // is no longer than the rest plus the slash it may lack, and the rest is
  // no longer than the path (or is "/").
  char* at = out;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t slash = rest.find('/', start);
    if (slash == std::string_view::npos) slash = rest.size();
    const std::string_view segment = rest.substr(start, slash - start);
    if (!segment.empty()) {
      *at++ = '/';
      const std::string_view kept = is_id_segment(segment) ? std::string_view(":id") : segment;
      std::memcpy(at, kept.data(), kept.size());
      at += kept.size();
    }
    start = slash + 1;
  }
  if (at == out) *at++ = '/';
  return static_cast<size_t>(at - out);
}

std::string normalize_route(std::string_view path) {
  std::string route;
  route.resize(path.size() + 1);
  route.resize(write_normalized_route(path, route.data()));
  return route;
}

std::string_view status_bucket(std::string_view status) {
  if (status.empty()) return "other";
  switch (status.front()) {
    case '2': return "2xx";
    case '3': return "3xx";
    case '4': return "4xx";
    case '5': return "5xx";
    default: return "other";
  }
}

std::string_view ua_class(std::string_view ua) { return ua_profile(ua).ua_class; }

namespace {

// What the health, static and probe tests read from one route.
struct RouteTraits {
  bool health = false;
  bool is_static = false;
  bool sensitive = false;
};

// Whether `lower` (lower-case) is at `at` of `s`, ASCII case ignored.
bool lower_word_at(std::string_view s, size_t at, std::string_view lower) {
  if (s.size() - at < lower.size()) return false;
  for (size_t i = 0; i < lower.size(); ++i) {
    if (text::ascii_to_lower(s[at + i]) != lower[i]) return false;
  }
  return true;
}

// The route's traits, ASCII case ignored, from one walk over its bytes: a
// byte that can open a needle (each needle's first letter) is tried against
// that letter's needles only. Health: "/health", "/ready" or "/live" in it,
// or "/ping" all of it. Static: one of the asset extensions ends it; every
// extension is "." and letters, so it is what follows the last ".". Probe:
// ".env", "wp-", "wp/", "admin" ("phpmyadmin" among them), "config",
// "backup", ".git", "passwd" or "secret" in it.
RouteTraits route_traits(std::string_view route) {
  RouteTraits traits;
  size_t last_dot = std::string_view::npos;
  for (size_t at = 0; at < route.size(); ++at) {
    switch (text::ascii_to_lower(route[at])) {
      case '/':
        traits.health = traits.health || lower_word_at(route, at, "/health") || lower_word_at(route, at, "/ready") ||
                        lower_word_at(route, at, "/live");
        break;
      case '.':
        last_dot = at;
        traits.sensitive = traits.sensitive || lower_word_at(route, at, ".env") || lower_word_at(route, at, ".git");
        break;
      case 'w':
        traits.sensitive = traits.sensitive || lower_word_at(route, at, "wp-") || lower_word_at(route, at, "wp/");
        break;
      case 'a': traits.sensitive = traits.sensitive || lower_word_at(route, at, "admin"); break;
      case 'c': traits.sensitive = traits.sensitive || lower_word_at(route, at, "config"); break;
      case 'b': traits.sensitive = traits.sensitive || lower_word_at(route, at, "backup"); break;
      case 'p': traits.sensitive = traits.sensitive || lower_word_at(route, at, "passwd"); break;
      case 's': traits.sensitive = traits.sensitive || lower_word_at(route, at, "secret"); break;
      default: break;
    }
  }
  traits.health = traits.health || text::eq_ignore_ascii_case(route, "/ping");
  if (last_dot != std::string_view::npos) {
    static constexpr std::array<std::string_view, 11> kExtensions = {"js",  "css", "png", "jpg",  "jpeg", "gif",
                                                                     "svg", "ico", "map", "woff", "woff2"};
    const std::string_view extension = route.substr(last_dot + 1);
    traits.is_static = std::any_of(kExtensions.begin(), kExtensions.end(), [extension](std::string_view e) {
      return text::eq_ignore_ascii_case(extension, e);
    });
  }
  return traits;
}

}  // namespace

bool is_sensitive_probe(std::string_view route) { return route_traits(route).sensitive; }

UaTraits ua_traits(std::string_view ua) { return ua_profile(ua).traits; }

std::string_view routine_kind(std::string_view route, UaTraits ua) {
  const RouteTraits traits = route_traits(route);
  if (traits.health || ua.health) return "health";
  if (traits.is_static) return "static";
  if (ua.bot) return "bot";
  return "routine";
}

std::string_view routine_kind(std::string_view route, std::string_view ua) {
  return routine_kind(route, ua_traits(ua));
}

std::string_view ua_token_base(std::string_view ua) { return ua_profile(ua).token_base; }

namespace {

// The agent rules, in their order: the first needle the lower-cased agent
// contains gives its class and its token tag (go-http-client gives no tag:
// its agents take the tag of a later rule, else the plain one); the first
// two make a health checker. Each needle is searched once for all three.
struct AgentNeedle {
  std::string_view needle;
  std::string_view ua_class;
  std::string_view token_base;  // empty: no rule of ua_token_base
  bool health;
};
constexpr std::array<AgentNeedle, 9> kAgentNeedles = {{
    {"kube-probe", "Health/Kubernetes", "$UA_KUBE", true},
    {"elb-healthchecker", "Health/ALB", "$UA_ELB", true},
    {"googlebot", "Bot/Google", "$UA_BOT_GOOGLE", false},
    {"bingbot", "Bot/Bing", "$UA_BOT_BING", false},
    {"python-requests", "Bot/Script", "$UA_REQ", false},
    {"curl/", "Bot/Script", "$UA_CLI", false},
    {"wget/", "Bot/Script", "$UA_CLI", false},
    {"go-http-client", "Bot/Script", "", false},
    {"mozilla/", "Browser", "$UA_BROWSER", false},
}};

}  // namespace

UaProfile ua_profile(std::string_view ua) {
  const LowerText lower(ua);
  std::string_view cls;
  std::string_view token_base;
  bool health = false;
  for (const AgentNeedle& rule : kAgentNeedles) {
    // Once the class and the tag are settled only a health needle can change
    // the answer, and both come first.
    if (!cls.empty() && !token_base.empty()) break;
    if (lower.view().find(rule.needle) == std::string_view::npos) continue;
    health = health || rule.health;
    if (cls.empty()) cls = rule.ua_class;
    if (token_base.empty()) token_base = rule.token_base;
  }
  if (ua.empty() || ua == "-") cls = "Unknown";
  if (cls.empty()) cls = "Other";
  if (token_base.empty()) token_base = "$UA";
  return {.traits = {.health = health, .bot = cls.starts_with("Bot/")}, .ua_class = cls, .token_base = token_base};
}

std::string trim_to(std::string_view s, size_t n) {
  std::string out;
  append_trimmed(out, s, n);
  return out;
}

void append_cut(std::string& out, std::string_view s, size_t n) { out.append(text::truncate_bytes(s, n)).append("..."); }

// A code's prefix ends with "E" or "S" right before its digits, and lines
// hold few of either: the search jumps from one to the next (memchr) and
// reads the bytes around each. Digits are word bytes, so four digits and then
// no word byte are a run of exactly four.
bool has_compiler_code(std::string_view line) {
  const size_t n = line.size();
  const auto word_at = [&](size_t i) { return text::is_ascii_word_byte(line[i]); };
  const auto code_at = [&](size_t letter) {
    if (letter + 5 > n) return false;
    for (size_t i = letter + 1; i <= letter + 4; ++i) {
      if (!text::is_ascii_digit(line[i])) return false;
    }
    if (letter + 5 < n && word_at(letter + 5)) return false;
    if (line[letter] == 'E') return letter == 0 || !word_at(letter - 1);
    // "TS" or "CS" at the start of a word.
    return letter >= 1 && (line[letter - 1] == 'T' || line[letter - 1] == 'C') && (letter == 1 || !word_at(letter - 2));
  };
  for (const char letter : {'E', 'S'}) {
    for (size_t at = line.find(letter); at != std::string_view::npos; at = line.find(letter, at + 1)) {
      if (code_at(at)) return true;
    }
  }
  return false;
}

bool carries_error_words(std::string_view line) {
  return core::result_nets::mentions_error_signal_word(line) || has_compiler_code(line);
}

bool is_internal_ip(std::string_view ip) {
  if (ip == "127.0.0.1" || ip == "::1") return true;
  if (ip.starts_with("10.") || ip.starts_with("192.168.") || ip.starts_with("fc") || ip.starts_with("fd")) {
    return true;
  }
  if (!ip.starts_with("172.")) return false;
  std::string_view second = ip.substr(4);
  second = second.substr(0, second.find('.'));
  const std::optional<uint64_t> octet = parse_plain_u64(second);
  return octet && *octet <= 255 && *octet >= 16 && *octet <= 31;
}

std::string_view ip_class(std::string_view ip) {
  if (ip.empty() || ip == "-") return "Unknown";
  if (is_internal_ip(ip)) return "Internal";
  if (ip.starts_with("203.0.113.")) return "Documentation/Scanner";
  if (ip.starts_with("198.51.100.")) return "Documentation/Edge";
  return "External";
}

}  // namespace quellarix::plugins::web_log_plugin
