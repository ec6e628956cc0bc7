// Byte counts and date-times in the one short form every AI-compact output
// uses: "2048 bytes" as "2K", "2024-01-15T10:30:45" as "20240115 10:30".
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/regex/regex.hpp"
#include "plugins/vcs_plugin/ai_passes.hpp"

namespace quellarix::plugins::vcs_plugin::methods {
namespace {

using core::regex::Captures;
using core::regex::Regex;

#define QX_SIZE_KEYS \
  "(?:file(?:\\s|-)?size|filesize|size|content(?:\\s|-)?length|payload(?:\\s|-)?size|blob(?:\\s|-)?size)"
#define QX_SIZE_NUMBER "(?P<num>\\d{1,3}(?:,\\d{3})+|\\d+)"

const Regex& size_bytes_phrase_re() {
  static const Regex re("(?i)\\b" QX_SIZE_NUMBER "\\s*(?:bytes?|b)\\b");
  return re;
}

const Regex& size_key_value_re() {
  static const Regex re("(?i)\\b(?P<key>" QX_SIZE_KEYS ")\\b(?P<sep>\\s*[:=]\\s*)" QX_SIZE_NUMBER "\\b");
  return re;
}

const Regex& size_json_key_value_re() {
  static const Regex re("(?i)\"(?P<key>" QX_SIZE_KEYS ")\"(?P<sep>\\s*:\\s*)" QX_SIZE_NUMBER "\\b");
  return re;
}

#undef QX_SIZE_KEYS
#undef QX_SIZE_NUMBER

// Only blanks and tabs join a date to its time: a date that ends one line
// and a time that starts the next are two facts, not one.
const Regex& compactable_date_time_re() {
  static const Regex re(R"((?P<y>\d{4})[-/](?P<m>\d{2})[-/](?P<d>\d{2})[T \t]+(?P<h>\d{2}):(?P<mi>\d{2})(?::\d{2})?)");
  return re;
}

// The human form when it is not longer than the number it replaces.
std::string human_if_not_longer(std::string_view number) {
  std::optional<std::string> human = compact_human_size_text(number);
  if (human && human->size() <= number.size()) return std::move(*human);
  return std::string(number);
}

std::optional<uint64_t> parse_count(std::string_view number) {
  std::string digits;
  for (char c : number) {
    if (c != ',') digits.push_back(c);
  }
  std::string_view d = digits;
  if (d.starts_with('+')) d.remove_prefix(1);
  if (d.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : d) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::optional<std::string> compact_human_size_text(std::string_view number) {
  const std::optional<uint64_t> value = parse_count(number);
  if (!value) return std::nullopt;
  if (*value < 1024) return std::to_string(*value) + "B";
  static constexpr char kUnits[] = {'K', 'M', 'G', 'T'};
  double x = static_cast<double>(*value) / 1024.0;
  size_t unit = 0;
  while (x >= 1024.0 && unit + 1 < std::size(kUnits)) {
    x /= 1024.0;
    ++unit;
  }
  char buf[64];
  // printf rounds the exact binary value half to even: 1.25 K prints "1.2".
  std::snprintf(buf, sizeof buf, x - std::floor(x) < 0.05 ? "%.0f%c" : "%.1f%c", x, kUnits[unit]);
  return std::string(buf);
}

std::string compact_size_mentions_for_text(std::string_view input) {
  std::string out = size_bytes_phrase_re().replace_all_with(input, [](const Captures& c) {
    std::optional<std::string> human = compact_human_size_text(c.str("num"));
    return human ? std::move(*human) : std::string(c.whole().text);
  });
  out = size_key_value_re().replace_all_with(out, [](const Captures& c) {
    return std::string(c.str("key")) + std::string(c.str("sep")) + human_if_not_longer(c.str("num"));
  });
  return size_json_key_value_re().replace_all_with(out, [](const Captures& c) {
    return "\"" + std::string(c.str("key")) + "\"" + std::string(c.str("sep")) + human_if_not_longer(c.str("num"));
  });
}

std::string normalize_compact_vcs_conventions(std::string_view input) {
  if (input.empty()) return std::string();
  return compactable_date_time_re().replace_all_with(input, [](const Captures& c) {
    std::string out;
    out.append(c.str("y")).append(c.str("m")).append(c.str("d"));
    out.push_back(' ');
    out.append(c.str("h")).push_back(':');
    out.append(c.str("mi"));
    return out;
  });
}

}  // namespace quellarix::plugins::vcs_plugin::methods
