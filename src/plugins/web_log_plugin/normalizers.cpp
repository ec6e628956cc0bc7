#include "plugins/web_log_plugin/normalizers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"

namespace quellarix::plugins::web_log_plugin {

namespace text = core::text;

namespace {

std::string_view trim_quotes(std::string_view s) {
  return text::trim_end_byte(text::trim_start_byte(text::trim(s), '"'), '"');
}

// The first "T" that is not the letter of a " UTC" zone name.
size_t clock_separator(std::string_view s) {
  for (size_t at = s.find('T'); at != std::string_view::npos; at = s.find('T', at + 1)) {
    const bool in_utc = at >= 2 && s.substr(at - 2).starts_with(" UTC");
    if (!in_utc) return at;
  }
  return std::string_view::npos;
}

}  // namespace

std::string_view compact_time(std::string_view raw, KeptTexts& kept) {
  const std::string_view s = trim_quotes(raw);
  if (const size_t sep = clock_separator(s); sep != std::string_view::npos) {
    std::string_view clock = s.substr(sep + 1);
    clock = clock.substr(0, clock.find_first_of("+.Z"));
    if (!clock.empty()) return kept.keep({s.substr(0, sep), " ", clock});
  }
  // Most times hold no zone, or one " +0000" at their end: without a "+" or
  // a "UTC" in front of it there is nothing else to cut, and the time is a
  // piece of the text.
  std::string_view body = s;
  if (body.ends_with(" +0000")) body.remove_suffix(6);
  if (body.find('+') == std::string_view::npos && body.find("UTC") == std::string_view::npos) return body;
  std::string out(s);
  // Each zone's occurrences go left to right, as a replacement by nothing
  // would take them: the search resumes where the last one was cut out.
  for (std::string_view zone : {" +0000", " +0800", " UTC"}) {
    for (size_t at = out.find(zone); at != std::string::npos; at = out.find(zone, at)) out.erase(at, zone.size());
  }
  return kept.keep(out);
}

std::string compact_time(std::string_view raw) {
  KeptTexts kept;
  return std::string(compact_time(raw, kept));
}

std::string_view path_from_url(std::string_view raw) {
  const std::string_view s = text::trim(raw);
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!s.starts_with(scheme)) continue;
    const std::string_view rest = s.substr(scheme.size());
    const size_t slash = rest.find('/');
    return slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
  }
  return s;
}

std::string_view status_reason(std::string_view status) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kReasons = {{
      {"200", "OK"},
      {"201", "Created"},
      {"204", "No Content"},
      {"301", "Moved Permanently"},
      {"302", "Found"},
      {"400", "Bad Request"},
      {"401", "Unauthorized"},
      {"403", "Forbidden"},
      {"404", "Not Found"},
      {"408", "Request Timeout"},
      {"429", "Too Many Requests"},
      {"500", "Internal Server Error"},
      {"502", "Bad Gateway"},
      {"503", "Service Unavailable"},
      {"504", "Gateway Timeout"},
  }};
  if (status.size() != 3) return {};
  for (const auto& [code, reason] : kReasons) {
    if (code == status) return reason;
  }
  return {};
}

std::optional<uint64_t> parse_duration_ms(std::string_view raw) {
  std::string_view s = trim_quotes(raw);
  if (s.empty() || s == "-") return std::nullopt;
  if (s.ends_with('s')) s.remove_suffix(1);
  const std::optional<double> seconds = text::parse_f64(s);
  if (!seconds) return std::nullopt;
  const double millis = std::round(*seconds * 1000.0);
  if (std::isnan(millis) || millis <= 0.0) return 0;
  // 2^64 is the first double past the unsigned range.
  if (millis >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(millis);
}

std::string compact_spaces(std::string_view s) {
  std::string out;
  if (text::all_ascii(s)) {
    // Among ASCII bytes White_Space is exactly the blank and \t..\r: one pass
    // over the bytes, without a list of the pieces.
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
      const size_t start = text::run_end(s, i, text::is_ascii_space_byte);
      i = text::run_end(s, start, [](char c) { return !text::is_ascii_space_byte(c); });
      if (i == start) break;
      if (!out.empty()) out.push_back(' ');
      out.append(s.substr(start, i - start));
    }
    return out;
  }
  for (std::string_view piece : text::split_whitespace(s)) {
    if (!out.empty()) out.push_back(' ');
    out.append(piece);
  }
  return out;
}

std::string compact_w3c_text(std::string_view s) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kEscapes = {{
      {"%20", " "}, {"%2F", "/"}, {"%3A", ":"}, {"%3F", "?"}, {"%3D", "="}, {"+", " "}}};
  std::string out(s);
  for (const auto& [from, to] : kEscapes) {
    if (out.find(from) != std::string::npos) out = text::replace_all(out, from, to);
  }
  return out;
}

std::vector<std::string> split_csv_line(std::string_view line) {
  std::vector<std::string> fields;
  std::string field;
  bool in_quotes = false;
  const auto end_field = [&] {
    fields.emplace_back(text::trim(field));
    field.clear();
  };
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      if (in_quotes && i + 1 < line.size() && line[i + 1] == '"') {
        field.push_back('"');
        ++i;
      } else {
        in_quotes = !in_quotes;
      }
    } else if (c == ',' && !in_quotes) {
      end_field();
    } else {
      field.push_back(c);
    }
  }
  end_field();
  return fields;
}

size_t csv_field_count(std::string_view line, size_t limit) {
  // Only quotes and commas matter, so the walk jumps between them: access
  // lines hold a handful of each.
  constexpr size_t npos = std::string_view::npos;
  size_t count = 1;
  bool in_quotes = false;
  size_t i = 0;
  size_t next_comma = line.find(',');
  while (count < limit) {
    if (next_comma != npos && next_comma < i) next_comma = line.find(',', i);
    // Only a comma adds a field: past the last one the quotes do not matter.
    if (next_comma == npos) break;
    const size_t quote = line.find('"', i);
    const size_t at = in_quotes ? quote : std::min(quote, next_comma);
    if (at == npos) break;
    if (!in_quotes && at == next_comma) {
      ++count;
      i = at + 1;
    } else if (in_quotes && at + 1 < line.size() && line[at + 1] == '"') {
      i = at + 2;  // a doubled quote inside quotes is one quote character
    } else {
      in_quotes = !in_quotes;
      i = at + 1;
    }
  }
  return count;
}

bool is_cloudwatch_table_noise(std::string_view line) { return is_trimmed_cloudwatch_table_noise(text::trim(line)); }

bool is_trimmed_cloudwatch_table_noise(std::string_view t) {
  // A rule is made of "-" and "+" only; most lines open with another byte.
  if (t.empty() || ((t.front() == '-' || t.front() == '+') && t.find_first_not_of("-+") == std::string_view::npos)) {
    return true;
  }
  if (t.starts_with("|---")) return true;
  return t.find('|') != std::string_view::npos && text::contains_ignore_ascii_case(t, "timestamp") &&
         text::contains_ignore_ascii_case(t, "message");
}

std::string compact_stream(std::string_view stream) {
  const std::vector<std::string_view> pieces = text::split(stream, "/");
  if (pieces.size() < 3) return std::string(stream);
  std::string_view last = pieces.back();
  if (last.size() > 8 && text::is_char_boundary(last, 8)) last = last.substr(0, 8);
  std::string out(pieces[0]);
  out.append("/").append(pieces[1]).append("/").append(last);
  return out;
}

std::optional<uint64_t> parse_plain_u64(std::string_view s) {
  // One walk over the digits, read as they are checked: every record's
  // bytes field comes here.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace quellarix::plugins::web_log_plugin
