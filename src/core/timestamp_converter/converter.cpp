#include "core/timestamp_converter/converter.hpp"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quellarix::core::timestamp_converter {
namespace {

constexpr std::string_view kPipelineTag = "[Pipeline]";
constexpr std::string_view kPipelinePrefix = "$PL";
// Lines shorter than this cannot hold "[" + a date-time + "]".
constexpr size_t kMinTimestampLine = 20;
// Longest text between the brackets that is still read as a timestamp.
constexpr size_t kMaxTimestampText = 28;

// Leading Unicode White_Space removed; a malformed UTF-8 byte stops the trim.
std::string_view trim_start_unicode(std::string_view s) {
  // ICU indexes with 32-bit integers; no real run of blanks comes near that.
  constexpr size_t kIcuLimit = static_cast<size_t>(INT32_MAX);
  int32_t i = 0;
  const int32_t n = static_cast<int32_t>(std::min(s.size(), kIcuLimit));
  while (i < n) {
    int32_t next = i;
    UChar32 c;
    U8_NEXT(s.data(), next, n, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    i = next;
  }
  return s.substr(static_cast<size_t>(i));
}

bool looks_like_timestamp(std::string_view ts) {
  return ts.find('T') != std::string_view::npos &&
         ts.find_first_of(":-") != std::string_view::npos;
}

}  // namespace

void TimestampConverter::reset() {
  base.reset();
  awaiting_base = true;
}

std::optional<std::string> TimestampConverter::base_timestamp() const {
  if (!base) return std::nullopt;
  return utils::rfc3339::format_utc(*base);
}

std::optional<PrefixesAndRest> TimestampConverter::extract_prefixes_and_rest(
    std::string_view line) {
  if (line.empty()) return std::nullopt;
  std::string_view rest = line;
  std::string prefix;

  if (line.size() >= kMinTimestampLine && line.front() == '[') {
    const size_t close = line.find(']', 1);
    if (close != std::string_view::npos && close - 1 <= kMaxTimestampText) {
      const std::string_view ts = line.substr(1, close - 1);
      if (looks_like_timestamp(ts)) {
        // Only zone-less or "Z" timestamps are meant to convert: the added
        // "Z" makes any numeric offset unparseable.
        std::string zoned(ts);
        if (!zoned.ends_with('Z')) zoned += 'Z';
        if (auto t = utils::rfc3339::parse(zoned)) {
          if (!base) {
            base = *t;
            awaiting_base = false;
          }
          prefix = fmt::format("[T+{}ms]", utils::rfc3339::millis_between(*base, *t));
          rest = trim_start_unicode(line.substr(close + 1));
        }
      }
    }
  }

  if (rest.starts_with(kPipelineTag)) {
    if (!prefix.empty()) prefix += ' ';
    prefix += kPipelinePrefix;
    rest = trim_start_unicode(rest.substr(kPipelineTag.size()));
  }

  if (prefix.empty()) return std::nullopt;
  return PrefixesAndRest{std::move(prefix), std::string(rest)};
}

std::optional<std::string> TimestampConverter::convert(std::string_view line) {
  auto parts = extract_prefixes_and_rest(line);
  if (!parts) return std::nullopt;
  std::string out = std::move(parts->prefix);
  if (!parts->rest.empty()) {
    out += ' ';
    out += parts->rest;
  }
  return out;
}

std::string TimestampConverter::convert_line(std::string line) {
  if (auto converted = convert(line)) return std::move(*converted);
  return line;
}

}  // namespace quellarix::core::timestamp_converter
