#include "plugins/web_log_plugin/patterns.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/text/text.hpp"
#include "plugins/web_log_plugin/classify.hpp"

namespace quellarix::plugins::web_log_plugin {

using core::regex::Regex;
using core::text::all_ascii;

const Regex& combined_re() {
  static const Regex re(
      R"re(^(?P<ip>[\da-fA-F:\.]+)\s+(?P<ident>\S+)\s+(?P<user>\S+)\s+\[(?P<time>[^\]]+)\]\s+"(?P<method>[A-Z]+)\s+(?P<path>[^\s]+)\s+(?P<proto>[^"]+)"\s+(?P<status>\d{3})\s+(?P<bytes>\d+|-)\s+"(?P<referer>[^"]*)"\s+"(?P<ua>[^"]*)"(?:\s+(?P<tail>.*))?$)re");
  return re;
}

const Regex& common_re() {
  static const Regex re(
      R"re(^(?P<ip>[\da-fA-F:\.]+)\s+(?P<ident>\S+)\s+(?P<user>\S+)\s+\[(?P<time>[^\]]+)\]\s+"(?P<method>[A-Z]+)\s+(?P<path>[^\s]+)\s+(?P<proto>[^"]+)"\s+(?P<status>\d{3})\s+(?P<bytes>\d+|-)(?:\s+(?P<tail>.*))?$)re");
  return re;
}

const Regex& nginx_error_re() {
  static const Regex re(
      R"re(^(?P<time>\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})\s+\[(?P<level>[a-z]+)\]\s+(?P<pid>\d+)#\d+:\s+\*\d+\s+(?P<msg>.*)$)re");
  return re;
}

const Regex& uvicorn_re() {
  static const Regex re(
      R"re(^(?P<level>[A-Z]+):\s+(?P<ip>[\da-fA-F:\.]+):\d+\s+-\s+"(?P<method>[A-Z]+)\s+(?P<path>[^\s"]+)\s+HTTP/[0-9.]+"\s+(?P<status>\d{3})\s+(?P<reason>.*)$)re");
  return re;
}

const Regex& envoy_re() {
  static const Regex re(
      R"re(^\[(?P<time>[^\]]+)\]\s+"(?P<method>[A-Z]+)\s+(?P<path>[^\s"]+)\s+HTTP/[0-9.]+"\s+(?P<status>\d{3})\s+(?P<flags>\S+)\s+(?P<bytes_in>\d+|-)\s+(?P<bytes_out>\d+|-)\s+(?P<duration>\d+|-)\s+\S+\s+"(?P<xff>[^"]*)"\s+"(?P<ua>[^"]*)".*$)re");
  return re;
}

const Regex& alb_re() {
  static const Regex re(
      R"re(^(?P<kind>http|https|h2|ws|wss|grpcs)\s+(?P<time>\d{4}-\d{2}-\d{2}T\S+)\s+\S+\s+(?P<ip>[\da-fA-F:\.]+):\d+\s+\S+\s+(?P<request_time>-?\d+(?:\.\d+)?)\s+(?P<target_time>-?\d+(?:\.\d+)?)\s+(?P<response_time>-?\d+(?:\.\d+)?)\s+(?P<elb_status>\d{3}|-)\s+(?P<target_status>\d{3}|-)\s+(?P<received>\d+|-)\s+(?P<sent>\d+|-)\s+"(?P<method>[A-Z]+)\s+(?P<path>[^\s"]+)\s+HTTP/[0-9.]+"\s+"(?P<ua>[^"]*)".*$)re");
  return re;
}

const Regex& time_stream_re() {
  static const Regex re(R"re(^(?P<time>\d{4}-\d{2}-\d{2}T\S+)\s+(?P<stream>\S+)\s+(?P<message>.+)$)re");
  return re;
}

const Regex& cloudwatch_table_re() {
  static const Regex re(
      R"re(^\|\s*(?P<time>\d{10,}|\d{4}-\d{2}-\d{2}T[^|]+)\s*\|\s*(?P<message>.*?)\s*\|$)re");
  return re;
}

namespace {

// White_Space among the ASCII bytes: tab, line feed, vertical tab, form
// feed, carriage return and blank, exactly what \s matches there.
// The scanners' byte classes, one table lookup each: the runs they take
// are most of a line's bytes.
enum ByteClass : uint8_t { kSpace = 1, kDigit = 2, kIpChar = 4, kUpper = 8 };

constexpr std::array<uint8_t, 256> kByteClasses = [] {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    uint8_t bits = 0;
    if (core::text::is_ascii_space_byte(b)) bits |= kSpace;
    if (b >= '0' && b <= '9') bits |= kDigit | kIpChar;
    if ((b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F') || b == ':' || b == '.') bits |= kIpChar;
    if (b >= 'A' && b <= 'Z') bits |= kUpper;
    table[static_cast<size_t>(b)] = bits;
  }
  return table;
}();

constexpr bool in_class(char c, uint8_t cls) { return (kByteClasses[static_cast<unsigned char>(c)] & cls) != 0; }
constexpr bool is_space(char c) { return in_class(c, kSpace); }
constexpr bool is_digit(char c) { return in_class(c, kDigit); }
constexpr bool is_ip_char(char c) { return in_class(c, kIpChar); }
constexpr bool is_upper(char c) { return in_class(c, kUpper); }

// The classes as function objects: a run given one of these inlines its test
// into the loop, where a function pointer would be called for every byte.
constexpr auto kIsSpace = [](char c) { return is_space(c); };
constexpr auto kIsDigit = [](char c) { return is_digit(c); };
constexpr auto kIsIpChar = [](char c) { return is_ip_char(c); };
constexpr auto kIsUpper = [](char c) { return is_upper(c); };

// A cursor over one ASCII line. Every step either consumes what the pattern
// would or reports that the pattern cannot match.
class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}

  size_t pos() const { return i_; }
  bool at_end() const { return i_ == s_.size(); }
  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }

  // One or more bytes of the class, as many as there are.
  template <class Pred>
  std::optional<std::string_view> run(Pred pred) {
    // Walked with local pointers: the runs are most of a line's bytes, and
    // the members would be reloaded for every byte.
    const char* const begin = s_.data() + i_;
    const char* const end = s_.data() + s_.size();
    const char* at = begin;
    while (at != end && pred(*at)) ++at;
    if (at == begin) return std::nullopt;
    i_ += static_cast<size_t>(at - begin);
    return std::string_view(begin, static_cast<size_t>(at - begin));
  }
  bool spaces() { return run(kIsSpace).has_value(); }
  bool literal(char c) {
    if (peek() != c || at_end()) return false;
    ++i_;
    return true;
  }
  // Everything up to (not including) the next `c`, possibly nothing; the
  // cursor stops on `c`.
  std::optional<std::string_view> until(char c) {
    const size_t at = s_.find(c, i_);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view piece = s_.substr(i_, at - i_);
    i_ = at;
    return piece;
  }
  // \d+|- : the digits when there are any, else one dash.
  std::optional<std::string_view> digits_or_dash() {
    if (auto digits = run(kIsDigit)) return digits;
    if (peek() == '-' && !at_end()) return s_.substr(i_++, 1);
    return std::nullopt;
  }
  std::string_view rest() const { return s_.substr(i_); }
  void seek(size_t i) { i_ = i; }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

constexpr auto kNotSpace = [](char c) { return !is_space(c); };

}  // namespace

bool may_match_uvicorn(std::string_view line) {
  const size_t at = core::text::run_end(line, 0, kIsUpper);
  return at > 0 && at < line.size() && line[at] == ':';
}

bool may_match_alb(std::string_view line) {
  for (std::string_view kind : {"http", "https", "h2", "ws", "wss", "grpcs"}) {
    if (line.size() <= kind.size() || !line.starts_with(kind)) continue;
    const char next = line[kind.size()];
    if (is_space(next) || static_cast<unsigned char>(next) >= 0x80) return true;
  }
  return false;
}

namespace {

// A bare field of a tail: "-", or a number, time or duration ("0.003",
// "12ms", "1,5", "-1").
bool is_bare_field(std::string_view word) {
  if (word == "-") return true;
  size_t digits = 0, i = 0;
  for (; i < word.size(); ++i) {
    if (core::text::is_ascii_digit(word[i])) {
      ++digits;
    } else if (std::string_view(".,:+-").find(word[i]) == std::string_view::npos) {
      break;
    }
  }
  // At most a two-letter unit after the number.
  return digits > 0 && word.size() - i <= 2 &&
         std::all_of(word.begin() + static_cast<std::ptrdiff_t>(i), word.end(), core::text::is_ascii_letter);
}

}  // namespace

bool is_field_tail(std::string_view tail) {
  if (carries_error_words(tail)) return false;
  size_t i = 0;
  while (i < tail.size()) {
    if (is_space(tail[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    // A name=value pair's name, then its value; a quoted value or string
    // runs to its closing quote.
    while (end < tail.size() && (core::text::is_ascii_word_byte(tail[end]) || tail[end] == '.' ||
                                 (end > i && tail[end] == '-'))) {
      ++end;
    }
    const bool pair = end > i && end < tail.size() && tail[end] == '=';
    size_t value = pair ? end + 1 : i;
    if (value < tail.size() && tail[value] == '"') {
      const size_t close = tail.find('"', value + 1);
      if (close == std::string_view::npos) return false;
      end = close + 1;
    } else {
      end = value;
      while (end < tail.size() && !is_space(tail[end])) ++end;
      if (!pair && !is_bare_field(tail.substr(i, end - i))) return false;
    }
    if (end < tail.size() && !is_space(tail[end])) return false;
    i = end;
  }
  return true;
}

namespace {

// The fields both shapes share after the address (the cursor right after
// it, f.ip holding it) up to the bytes: the cursor stops right after the
// bytes. False when neither shape can match.
bool scan_ncsa_fields_after_address(Cursor& cur, std::string_view line, NcsaFields& f) {
  // Each greedy run below must be followed by a byte it cannot hold (a blank,
  // "]", a quote), so the pattern's backtracking never shortens it; the
  // groups are therefore the maximal runs the cursor takes.
  if (!cur.spaces()) return false;
  auto ident = cur.run(kNotSpace);
  if (!ident || !cur.spaces()) return false;
  auto user = cur.run(kNotSpace);
  if (!user || !cur.spaces() || !cur.literal('[')) return false;
  auto time = cur.until(']');
  if (!time || time->empty()) return false;
  cur.literal(']');
  if (!cur.spaces() || !cur.literal('"')) return false;
  auto method = cur.run(kIsUpper);
  if (!method || !cur.spaces()) return false;
  auto path = cur.run(kNotSpace);
  if (!path) return false;
  // The blanks after the path and the protocol ([^"]+) share one stretch:
  // the blanks take all they can while leaving the protocol one byte.
  const size_t blanks_start = cur.pos();
  if (!cur.spaces()) return false;
  size_t proto_start = cur.pos();
  cur.seek(blanks_start);
  auto up_to_quote = cur.until('"');
  if (!up_to_quote) return false;
  const size_t quote = cur.pos();
  if (proto_start == quote) {
    if (quote - blanks_start < 2) return false;
    proto_start = quote - 1;
  }
  f.proto = line.substr(proto_start, quote - proto_start);
  cur.literal('"');
  if (!cur.spaces()) return false;
  auto status = cur.run(kIsDigit);
  if (!status || status->size() != 3 || !cur.spaces()) return false;
  auto bytes = cur.digits_or_dash();
  if (!bytes) return false;
  f.ident = *ident;
  f.user = *user;
  f.time = *time;
  f.method = *method;
  f.path = *path;
  f.status = *status;
  f.bytes = *bytes;
  return true;
}

// The same from the line's start, the address read here.
bool scan_ncsa_fields(Cursor& cur, std::string_view line, NcsaFields& f) {
  auto ip = cur.run(kIsIpChar);
  if (!ip) return false;
  f.ip = *ip;
  return scan_ncsa_fields_after_address(cur, line, f);
}

// The combined line's quoted referer and agent, from right after the bytes.
bool scan_referer_and_agent(Cursor& cur, NcsaFields& f) {
  if (!cur.spaces() || !cur.literal('"')) return false;
  auto referer = cur.until('"');
  if (!referer) return false;
  cur.literal('"');
  if (!cur.spaces() || !cur.literal('"')) return false;
  auto ua = cur.until('"');
  if (!ua) return false;
  cur.literal('"');
  f.referer = *referer;
  f.ua = *ua;
  return true;
}

// "(?:\s+(?P<tail>.*))?$": nothing, or blanks and then the rest, which "."
// reads only up to a line feed.
bool scan_tail(Cursor& cur, NcsaFields& f) {
  if (cur.at_end()) return true;
  if (!cur.spaces() || cur.rest().find('\n') != std::string_view::npos) return false;
  f.tail = cur.rest();
  return true;
}

// scan_ncsa_ascii for a line already known to be ASCII.
std::optional<NcsaFields> scan_ncsa(std::string_view line, bool combined) {
  Cursor cur(line);
  NcsaFields f;
  if (!scan_ncsa_fields(cur, line, f)) return std::nullopt;
  if (combined && !scan_referer_and_agent(cur, f)) return std::nullopt;
  if (!scan_tail(cur, f)) return std::nullopt;
  return f;
}

}  // namespace

std::optional<NcsaFields> scan_ncsa_ascii(std::string_view line, bool combined) {
  if (!all_ascii(line)) return std::nullopt;
  return scan_ncsa(line, combined);
}

namespace {

std::optional<NcsaFields> fields_from(const core::regex::Captures& caps, bool combined) {
  NcsaFields f;
  f.ip = caps.str("ip");
  f.ident = caps.str("ident");
  f.user = caps.str("user");
  f.time = caps.str("time");
  f.method = caps.str("method");
  f.path = caps.str("path");
  f.proto = caps.str("proto");
  f.status = caps.str("status");
  f.bytes = caps.str("bytes");
  if (combined) {
    f.referer = caps.str("referer");
    f.ua = caps.str("ua");
  }
  f.tail = caps.name("tail");
  return f;
}

// An ASCII byte outside the address class cannot open either shape, and
// both shapes bracket their time: most other lines that open with a hex
// letter or a digit are settled before their bytes are read.
// Nor can a line whose address is followed by an ASCII byte other than
// white space (a date, a number): a byte outside ASCII may open white space.
// `ip_end` is set to the end of the address when the line opens with ASCII.
bool may_be_ncsa(std::string_view line, size_t& ip_end) {
  ip_end = 0;
  if (line.empty()) return false;
  const unsigned char first = static_cast<unsigned char>(line.front());
  if (first < 0x80) {
    ip_end = core::text::run_end(line, 0, kIsIpChar);
    if (ip_end == 0 || ip_end == line.size()) return false;
    const auto next = static_cast<unsigned char>(line[ip_end]);
    if (next < 0x80 && !is_space(static_cast<char>(next))) return false;
  }
  return line.find('[') != std::string_view::npos;
}

// The pattern's groups, for a line with bytes outside ASCII.
std::optional<NcsaFields> match_ncsa_pattern(std::string_view line, bool combined) {
  const auto caps = (combined ? combined_re() : common_re()).captures(line);
  if (!caps) return std::nullopt;
  return fields_from(*caps, combined);
}

bool tail_is_fields(const NcsaFields& f) { return !f.tail || is_field_tail(*f.tail); }

std::optional<NcsaFields> match_ncsa(std::string_view line, bool combined) {
  size_t ip_end = 0;
  if (!may_be_ncsa(line, ip_end)) return std::nullopt;
  std::optional<NcsaFields> f = all_ascii(line) ? scan_ncsa(line, combined) : match_ncsa_pattern(line, combined);
  if (f && !tail_is_fields(*f)) return std::nullopt;
  return f;
}

}  // namespace

std::optional<NcsaFields> match_combined(std::string_view line) { return match_ncsa(line, true); }

std::optional<NcsaLine> match_ncsa_line(std::string_view line) {
  size_t ip_end = 0;
  if (!may_be_ncsa(line, ip_end)) return std::nullopt;
  if (!all_ascii(line)) {
    if (auto f = match_ncsa_pattern(line, true); f && tail_is_fields(*f)) return NcsaLine{*f, true};
    if (auto f = match_ncsa_pattern(line, false); f && tail_is_fields(*f)) return NcsaLine{*f, false};
    return std::nullopt;
  }
  // The shapes share everything up to the bytes: read once, then the
  // combined ending tried, then the common one from the same place.
  // The address was read already.
  Cursor cur(line);
  cur.seek(ip_end);
  std::optional<NcsaLine> read(std::in_place);
  NcsaFields& f = read->fields;
  f.ip = line.substr(0, ip_end);
  if (!scan_ncsa_fields_after_address(cur, line, f)) return std::nullopt;
  const size_t after_bytes = cur.pos();
  if (scan_referer_and_agent(cur, f)) {
    if (scan_tail(cur, f) && tail_is_fields(f)) {
      read->combined = true;
      return read;
    }
    f.referer = {};
    f.ua = {};
    f.tail.reset();
  }
  cur.seek(after_bytes);
  if (scan_tail(cur, f) && tail_is_fields(f)) return read;
  return std::nullopt;
}

namespace {

// \d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}: digits everywhere but at the five
// separators.
constexpr std::string_view kDateShape = "0000/00/00 00:00:00";

// An error line opens with its date: a line whose ASCII opening is not one
// is not an error line, and costs no search. Nor is a line without the "#"
// between the process and thread numbers, which the pattern takes as written.
bool may_be_nginx_error(std::string_view line) {
  if (line.empty()) return false;
  const unsigned char first = static_cast<unsigned char>(line.front());
  if (first < 0x80 && !is_digit(static_cast<char>(first))) return false;
  return core::text::may_open_with_shape(line, kDateShape) && line.find('#') != std::string_view::npos;
}

// scan_nginx_error_ascii for an ASCII line that may_be_nginx_error lets
// through: its first bytes are the date.
std::optional<NginxErrorFields> scan_nginx_error(std::string_view line) {
  Cursor cur(line);
  cur.seek(kDateShape.size());
  NginxErrorFields f;
  f.time = line.substr(0, kDateShape.size());
  // As in the NCSA scanner, every run stops at a byte the next step needs
  // and the run cannot hold, so backtracking never changes a group.
  if (!cur.spaces() || !cur.literal('[')) return std::nullopt;
  auto level = cur.run([](char c) { return c >= 'a' && c <= 'z'; });
  if (!level || !cur.literal(']') || !cur.spaces()) return std::nullopt;
  auto pid = cur.run(kIsDigit);
  if (!pid || !cur.literal('#') || !cur.run(kIsDigit) || !cur.literal(':')) return std::nullopt;
  if (!cur.spaces() || !cur.literal('*') || !cur.run(kIsDigit) || !cur.spaces()) return std::nullopt;
  // "(?P<msg>.*)$": the rest, which "." reads only up to a line feed; the
  // blanks before it (line feeds among them) went to \s+.
  if (cur.rest().find('\n') != std::string_view::npos) return std::nullopt;
  f.level = *level;
  f.pid = *pid;
  f.msg = cur.rest();
  return f;
}

}  // namespace

std::optional<NginxErrorFields> scan_nginx_error_ascii(std::string_view line) {
  if (!all_ascii(line) || !may_be_nginx_error(line)) return std::nullopt;
  return scan_nginx_error(line);
}

std::optional<NginxErrorFields> match_nginx_error(std::string_view line) {
  if (!may_be_nginx_error(line)) return std::nullopt;
  if (all_ascii(line)) return scan_nginx_error(line);
  const auto caps = nginx_error_re().captures(line);
  if (!caps) return std::nullopt;
  return NginxErrorFields{caps->str("time"), caps->str("level"), caps->str("pid"), caps->str("msg")};
}

bool is_nginx_error(std::string_view line) {
  if (!may_be_nginx_error(line)) return false;
  if (all_ascii(line)) return scan_nginx_error(line).has_value();
  return nginx_error_re().is_match(line);
}
std::optional<NcsaFields> match_common(std::string_view line) { return match_ncsa(line, false); }

}  // namespace quellarix::plugins::web_log_plugin
