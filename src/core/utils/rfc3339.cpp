/*
 * Converts between RFC 3339 text and a UTC instant, and measures the distance between two
 * instants. Parsing moves one position through the text with small readers that advance it only on
 * success, then checks the calendar and clock values and subtracts the offset. Formatting splits
 * the seconds into a day and a time of day, rounding down so that times before 1970 work too. A
 * leap second travels as nanoseconds of 1e9 or more, which formatting and differences both take
 * into account.
 */
#include "core/utils/rfc3339.hpp"

#include "core/text/text.hpp"

#include <chrono>
#include <limits>

#include <fmt/format.h>

namespace quellarix::core::utils::rfc3339 {
namespace {

constexpr int64_t kNanosPerSecond = 1'000'000'000;
constexpr int64_t kSecondsPerDay = 86'400;
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// A sum overflows only when both operands have the same sign, so the sign of `b` tells which limit
// was passed.
int64_t sat_add(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMax : kMin;
  return r;
}

// Subtracting a negative `b` can only overflow upward, a positive one only downward.
int64_t sat_sub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kMax : kMin;
  return r;
}

int64_t sat_mul(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? kMin : kMax;
  return r;
}

// Reads exactly `width` decimal digits at `pos`, advancing it.
std::optional<int> fixed_digits(std::string_view s, size_t& pos, size_t width) {
  // The subtraction cannot wrap, because `pos` never moves past the end of the text.
  if (s.size() - pos < width) return std::nullopt;
  int v = 0;
  for (size_t i = 0; i < width; ++i) {
    char c = s[pos + i];
    if (!text::is_ascii_digit(c)) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  pos += width;
  return v;
}

bool expect(std::string_view s, size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

bool expect_either(std::string_view s, size_t& pos, char a, char b) {
  if (pos >= s.size() || (s[pos] != a && s[pos] != b)) return false;
  ++pos;
  return true;
}

// Division in C++ truncates toward zero, so a negative inexact quotient needs one less: -1 /
// 86'400 gives 0, corrected to -1, the last day of 1969.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::optional<UtcTime> parse(std::string_view s) {
  size_t pos = 0;
  auto year = fixed_digits(s, pos, 4);
  if (!year || !expect(s, pos, '-')) return std::nullopt;
  auto month = fixed_digits(s, pos, 2);
  if (!month || !expect(s, pos, '-')) return std::nullopt;
  auto day = fixed_digits(s, pos, 2);
  if (!day || !expect_either(s, pos, 'T', 't')) return std::nullopt;
  auto hour = fixed_digits(s, pos, 2);
  if (!hour || !expect(s, pos, ':')) return std::nullopt;
  auto minute = fixed_digits(s, pos, 2);
  if (!minute || !expect(s, pos, ':')) return std::nullopt;
  auto second = fixed_digits(s, pos, 2);
  if (!second) return std::nullopt;

  int64_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    size_t digits = 0;
    for (; pos < s.size() && text::is_ascii_digit(s[pos]); ++pos, ++digits) {
      // Later digits are still counted, which keeps the padding loop below from running for them.
      if (digits < 9) nanos = nanos * 10 + (s[pos] - '0');
    }
    if (digits == 0) return std::nullopt;
    // Scales a short fraction to nanoseconds: ".5" reads as 5 and is multiplied by ten eight
    // times, giving 500'000'000.
    for (; digits < 9; ++digits) nanos *= 10;
  }

  int64_t offset_seconds = 0;
  if (pos >= s.size()) return std::nullopt;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    const int sign = s[pos] == '-' ? -1 : 1;
    ++pos;
    auto oh = fixed_digits(s, pos, 2);
    if (!oh || !expect(s, pos, ':')) return std::nullopt;
    auto om = fixed_digits(s, pos, 2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    offset_seconds = sign * (*oh * 3600 + *om * 60);
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;

  const std::chrono::year_month_day ymd{std::chrono::year{*year},
                                        std::chrono::month{static_cast<unsigned>(*month)},
                                        std::chrono::day{static_cast<unsigned>(*day)}};
  // The chrono types accept impossible dates such as February 30 when built; ok() rejects them
  // before the conversion to days.
  if (!ymd.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;

  const bool leap = *second == 60;
  const int64_t days = std::chrono::sys_days{ymd}.time_since_epoch().count();
  // For 23:59:60.5 the seconds are those of :59 and the nanoseconds become 1'500'000'000.
  const int64_t local = days * kSecondsPerDay + *hour * 3600 + *minute * 60 + (leap ? 59 : *second);
  UtcTime t;
  // Local time is ahead of UTC for a positive offset, so 10:00+02:00 becomes 08:00.
  t.seconds = local - offset_seconds;
  t.nanos = static_cast<uint32_t>(nanos + (leap ? kNanosPerSecond : 0));
  return t;
}

std::string format_utc(const UtcTime& t) {
  const int64_t days = floor_div(t.seconds, kSecondsPerDay);
  const int64_t secs_of_day = t.seconds - days * kSecondsPerDay;
  // Days beyond what the calendar types hold cannot come from parse(); clamp
  // so a hand-made value still formats instead of wrapping.
  constexpr int64_t kDayLimit = 365LL * 30000;
  // Only the day is clamped; the time of day stays as computed. The limit is just under 30'000
  // years either way, within the range of std::chrono::year.
  const int64_t clamped = days < -kDayLimit ? -kDayLimit : (days > kDayLimit ? kDayLimit : days);
  const std::chrono::year_month_day ymd{
      std::chrono::sys_days{std::chrono::days{static_cast<int>(clamped)}}};

  const int year = static_cast<int>(ymd.year());
  const bool leap = t.nanos >= kNanosPerSecond;
  const uint32_t frac = leap ? t.nanos - static_cast<uint32_t>(kNanosPerSecond) : t.nanos;
  const int second = static_cast<int>(secs_of_day % 60) + (leap ? 1 : 0);

  std::string out;
  // An offset can push a parsed time out of the four-digit years: 0000-01-01T00:00:00+01:00 falls
  // in year -1 and prints as "-0001".
  if (year < 0) {
    out = fmt::format("-{:04}", -year);
  } else if (year > 9999) {
    out = fmt::format("+{}", year);
  } else {
    out = fmt::format("{:04}", year);
  }
  out += fmt::format("-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()), secs_of_day / 3600,
                     (secs_of_day / 60) % 60, second);
  if (frac != 0) {
    // Tries the shortest form first: 120'000'000 prints as ".120", while 1'500'000 needs six
    // digits and prints as ".001500".
    if (frac % 1'000'000 == 0) {
      out += fmt::format(".{:03}", frac / 1'000'000);
    } else if (frac % 1'000 == 0) {
      out += fmt::format(".{:06}", frac / 1'000);
    } else {
      out += fmt::format(".{:09}", frac);
    }
  }
  out += "+00:00";
  return out;
}

int64_t millis_between(const UtcTime& from, const UtcTime& to) {
  int64_t dsec = sat_sub(to.seconds, from.seconds);
  int64_t dn = static_cast<int64_t>(to.nanos) - static_cast<int64_t>(from.nanos);
  // Bring the nanosecond part below one second and to the sign of the
  // seconds, so that truncating it truncates the whole difference toward 0.
  while (dn >= kNanosPerSecond) {
    dn -= kNanosPerSecond;
    dsec = sat_add(dsec, 1);
  }
  while (dn <= -kNanosPerSecond) {
    dn += kNanosPerSecond;
    dsec = sat_sub(dsec, 1);
  }
  // From 0.9 s to 2.1 s the parts are 2 s and -800'000'000 ns; borrowing a second makes them 1 s
  // and 200'000'000 ns, hence 1200 ms. The other branch mirrors this for negative differences.
  if (dsec > 0 && dn < 0) {
    dsec -= 1;
    dn += kNanosPerSecond;
  } else if (dsec < 0 && dn > 0) {
    dsec += 1;
    dn -= kNanosPerSecond;
  }
  return sat_add(sat_mul(dsec, 1000), dn / 1'000'000);
}

// A default UtcTime is the Unix epoch. One nanosecond before it gives 0, not -1.
int64_t epoch_millis(const UtcTime& t) { return millis_between(UtcTime{}, t); }

}  // namespace quellarix::core::utils::rfc3339
