// Access lines into records: the order in which the shapes are tried, the
// wrapper shapes (three-field CSV rows, CloudWatch stream lines and table
// rows) and the five plain line shapes. Every pattern is anchored at the
// start of the text, so a first-byte test skips the ones that cannot match
// without entering the regular-expression engine.
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "plugins/web_log_plugin/normalizers.hpp"
#include "plugins/web_log_plugin/patterns.hpp"
#include "plugins/web_log_plugin/plugin.hpp"

namespace quellarix::plugins::web_log_plugin {

namespace text = core::text;

namespace {

bool opens_with(std::string_view s, bool (*pred)(char)) { return !s.empty() && pred(s.front()); }

// Whether `s` may open with \d{4}- as an ISO date does. Access lines open with
// an address, whose first dot or colon comes before the fifth byte.
bool may_open_iso_date(std::string_view s) {
  // Settled in place for most lines: five ASCII bytes, the fifth no "-".
  if (s.size() >= 5 && s[4] != '-' &&
      static_cast<unsigned char>(s[0] | s[1] | s[2] | s[3] | s[4]) < 0x80) {
    return false;
  }
  return text::may_open_with_shape(s, "0000-");
}
bool may_open_alb(char c) { return c == 'h' || c == 'w' || c == 'g'; }
bool may_open_envoy(char c) { return c == '['; }
bool may_open_uvicorn(char c) { return c >= 'A' && c <= 'Z'; }
bool may_open_table(char c) { return c == '|'; }

// The builders below fill the record inside the optional the parsers return,
// so a record is not moved on its way out. Their texts are views of the
// message, `source`, `time` and `raw`, which outlive the record, or kept in
// `kept`, which becomes the record's.

// The time a wrapper supplied, compacted, or the one the line carries.
std::string_view given_time_or(std::optional<std::string_view> given, std::string_view own, KeptTexts& kept) {
  return compact_time(given ? *given : own, kept);
}

// The first blank-separated word of an NCSA tail that reads as seconds.
std::optional<uint64_t> tail_duration(std::optional<std::string_view> tail) {
  if (!tail) return std::nullopt;
  for (std::string_view word : text::split_whitespace(*tail)) {
    if (auto ms = parse_duration_ms(word)) return ms;
  }
  return std::nullopt;
}

std::optional<WebAccessRecord> from_alb(const core::regex::Captures& c, std::optional<std::string_view> time,
                                        std::string_view raw, KeptTexts&& kept) {
  std::optional<WebAccessRecord> built(std::in_place);
  WebAccessRecord& r = *built;
  r.kept = std::move(kept);
  r.source = r.kept.keep({"ALB:", c.str("kind")});
  r.time = given_time_or(time, c.str("time"), r.kept);
  r.ip = c.str("ip");
  r.method = c.str("method");
  r.path = path_from_url(c.str("path"));
  const std::string_view target = c.str("target_status");
  r.status = target == "-" ? c.str("elb_status") : target;
  r.bytes = c.str("sent");
  r.referer = "-";
  r.ua = c.str("ua");
  r.reason = status_reason(r.status);
  r.duration_ms = parse_duration_ms(c.str("target_time"));
  if (!r.duration_ms) r.duration_ms = parse_duration_ms(c.str("request_time"));
  r.raw = raw;
  return built;
}

std::optional<WebAccessRecord> from_envoy(const core::regex::Captures& c, std::optional<std::string_view> time,
                                          std::string_view raw, KeptTexts&& kept) {
  std::optional<WebAccessRecord> built(std::in_place);
  WebAccessRecord& r = *built;
  r.kept = std::move(kept);
  r.source = "Envoy";
  r.time = given_time_or(time, c.str("time"), r.kept);
  r.ip = c.str("xff");
  r.method = c.str("method");
  r.path = path_from_url(c.str("path"));
  r.status = c.str("status");
  r.bytes = c.str("bytes_out");
  r.referer = "-";
  r.ua = c.str("ua");
  r.reason = c.str("flags");
  r.duration_ms = parse_plain_u64(c.str("duration"));
  r.raw = raw;
  return built;
}

std::optional<WebAccessRecord> from_uvicorn(const core::regex::Captures& c, std::string_view source,
                                            std::optional<std::string_view> time, std::string_view raw,
                                            KeptTexts&& kept) {
  std::optional<WebAccessRecord> built(std::in_place);
  WebAccessRecord& r = *built;
  r.kept = std::move(kept);
  r.source = source;
  r.time = time ? compact_time(*time, r.kept) : "-";
  r.ip = c.str("ip");
  r.method = c.str("method");
  r.path = c.str("path");
  r.status = c.str("status");
  r.bytes = "-";
  r.referer = "-";
  r.ua = "-";
  r.reason = r.kept.keep(compact_spaces(c.str("reason")));
  r.raw = raw;
  return built;
}

std::optional<WebAccessRecord> from_ncsa(const NcsaFields& f, bool combined, std::string_view source,
                                         std::optional<std::string_view> time, std::string_view raw,
                                         KeptTexts&& kept) {
  std::optional<WebAccessRecord> built(std::in_place);
  WebAccessRecord& r = *built;
  r.kept = std::move(kept);
  r.source = source;
  r.time = given_time_or(time, f.time, r.kept);
  r.ip = f.ip;
  r.method = f.method;
  r.path = f.path;
  r.status = f.status;
  r.bytes = f.bytes;
  r.referer = combined ? f.referer : "-";
  r.ua = combined ? f.ua : "-";
  r.reason = status_reason(r.status);
  r.duration_ms = tail_duration(f.tail);
  r.raw = raw;
  return built;
}

// A provider name of a three-field row: 1 to 32 bytes of letters, digits,
// "-" and "_".
bool is_provider_name(std::string_view s) {
  if (s.empty() || s.size() > 32) return false;
  for (text::CodePoint cp : text::code_points(s)) {
    if (cp.value != '-' && cp.value != '_' && !text::is_alphanumeric(cp.value)) return false;
  }
  return true;
}

}  // namespace

namespace {

// A message already trimmed. `m`, `source`, `time` and `raw` outlive the
// record or are held by `kept`, which the record takes over.
std::optional<WebAccessRecord> read_trimmed_message(std::string_view m, std::string_view source,
                                                    std::optional<std::string_view> time, std::string_view raw,
                                                    KeptTexts&& kept) {
  if (m.empty()) return std::nullopt;
  const char first = m.front();
  if (may_open_alb(first) && may_match_alb(m)) {
    if (auto c = alb_re().captures(m)) return from_alb(*c, time, raw, std::move(kept));
  }
  if (may_open_envoy(first)) {
    if (auto c = envoy_re().captures(m)) return from_envoy(*c, time, raw, std::move(kept));
  }
  if (may_open_uvicorn(first) && may_match_uvicorn(m)) {
    if (auto c = uvicorn_re().captures(m)) return from_uvicorn(*c, source, time, raw, std::move(kept));
  }
  if (auto n = match_ncsa_line(m)) return from_ncsa(n->fields, n->combined, source, time, raw, std::move(kept));
  return std::nullopt;
}

// The wrapper shapes, in order: a three-field CSV row, a CloudWatch stream
// line, a CloudWatch table row. A wrapper that matches without yielding a
// record leaves the whole line to the JSON step and the plain fallback; a
// stream line is never also read as a table row.
// `csv_fields` is csv_field_count(t, 4).
std::optional<WebAccessRecord> wrapped_record(const WebLogPlugin& plugin, std::string_view t, size_t csv_fields) {
  if (csv_fields == 3) {
    const std::vector<std::string> fields = split_csv_line(t);
    if (fields[0].find(':') != std::string::npos && is_provider_name(fields[1])) {
      if (auto r = plugin.parse_access_message(fields[2], fields[1], fields[0], t)) return r;
    }
  }
  // A line that may open with a date cannot open with the table's bar. Every
  // access shape quotes its request, so without a double quote a stream
  // line yields no record and neither does anything else here: the groups,
  // which cost far more than the match, are not read.
  if (may_open_iso_date(t)) {
    if (t.find('"') == std::string_view::npos) return std::nullopt;
    if (auto c = time_stream_re().captures(t)) {
      // The message and time are pieces of the line; only the source is made.
      KeptTexts kept;
      const std::string_view source = kept.keep({"AWS:", compact_stream(c->str("stream"))});
      return read_trimmed_message(text::trim(c->str("message")), source, c->str("time"), t, std::move(kept));
    }
  }
  if (opens_with(t, may_open_table)) {
    if (auto c = cloudwatch_table_re().captures(t)) {
      return read_trimmed_message(text::trim(c->str("message")), "CLOUD_TABLE", c->str("time"), t, KeptTexts{});
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<WebAccessRecord> WebLogPlugin::parse_access_message(std::string_view message,
                                                                  std::string_view source,
                                                                  std::optional<std::string_view> time,
                                                                  std::string_view raw) const {
  // The message, source and time may be texts of the caller's that end with
  // the call (a CSV field, a JSON member): the record keeps its own copies.
  // `raw` is the caller's line.
  const std::string_view m = text::trim(message);
  if (m.empty()) return std::nullopt;
  KeptTexts kept;
  const std::string_view kept_message = kept.keep(m);
  const std::string_view kept_source = kept.keep(source);
  std::optional<std::string_view> kept_time;
  if (time) kept_time = kept.keep(*time);
  return read_trimmed_message(kept_message, kept_source, kept_time, raw, std::move(kept));
}

std::optional<WebAccessRecord> WebLogPlugin::parse_access_record(std::string_view line, const CsvState* csv,
                                                                 const CsvState* w3c) const {
  const std::string_view t = text::trim(line);
  if (t.empty() || t.starts_with('#') || is_trimmed_cloudwatch_table_noise(t)) return std::nullopt;
  return parse_trimmed_access_record(t, csv, w3c);
}

std::optional<WebAccessRecord> WebLogPlugin::parse_trimmed_access_record(std::string_view t, const CsvState* csv,
                                                                         const CsvState* w3c) const {
  // The quote test of the overload below, made before the fields are
  // counted for nothing.
  if (w3c == nullptr && csv == nullptr && t.find('"') == std::string_view::npos) return std::nullopt;
  return parse_trimmed_access_record(t, csv, w3c, csv_field_count(t, 4));
}

std::optional<WebAccessRecord> WebLogPlugin::parse_trimmed_access_record(std::string_view t, const CsvState* csv,
                                                                         const CsvState* w3c,
                                                                         size_t csv_fields) const {
  // Without column names every shape reads a double quote somewhere in the
  // line: the quoted request of each access shape (a wrapper's message is cut
  // from the line, a CSV field unquoted from it) or a JSON member's name.
  if (w3c == nullptr && csv == nullptr && t.find('"') == std::string_view::npos) return std::nullopt;
  if (w3c != nullptr) {
    if (auto r = parse_w3c_record(t, *w3c)) return r;
  }
  if (csv != nullptr) {
    if (auto r = parse_csv_record(t, *csv)) return r;
  }
  if (auto r = wrapped_record(*this, t, csv_fields)) return r;
  if (t.starts_with('{')) {
    if (auto r = parse_json_record(t)) return r;
  }
  return read_trimmed_message(t, "WEB", std::nullopt, t, KeptTexts{});
}

std::optional<WebAccessRecord> WebLogPlugin::parse_plain_ncsa_record(std::string_view t) const {
  const std::optional<NcsaLine> n = match_ncsa_line(t);
  if (!n) return std::nullopt;
  const NcsaFields& f = n->fields;
  // The request's opening quote comes right before the method. With no
  // quote before it and none in the path, the line's quotes are the pairs
  // around the request, referer and agent, then the tail's: a comma is
  // outside quotes only before the request or in the tail.
  const auto request = static_cast<size_t>(f.method.data() - t.data()) - 1;
  const std::string_view head = t.substr(0, request);
  if (head.find('"') != std::string_view::npos || head.find(',') != std::string_view::npos ||
      f.path.find('"') != std::string_view::npos || (f.tail && f.tail->find(',') != std::string_view::npos)) {
    return std::nullopt;
  }
  // A single field: no CSV header, no three-field row. No other shape reads
  // a line opening with an address followed by white space (the stream
  // line's date, the table's bar, a JSON object, ALB's kind, Envoy's
  // bracket), and uvicorn's line has a quote where NCSA has its bracket.
  return from_ncsa(f, n->combined, "WEB", std::nullopt, t, KeptTexts{});
}

bool WebLogPlugin::reads_access_record(std::string_view line, const CsvState* csv, const CsvState* w3c) const {
  return reads_trimmed_access_record(text::trim(line), csv, w3c);
}

bool WebLogPlugin::reads_trimmed_access_record(std::string_view t, const CsvState* csv, const CsvState* w3c) const {
  // Every shape tried before the plain ones either yields a record or passes
  // the line on, so a line the NCSA shapes take is a record whatever comes
  // first.
  if (t.empty() || t.starts_with('#') || is_trimmed_cloudwatch_table_noise(t)) return false;
  if (match_ncsa_line(t)) return true;
  return parse_trimmed_access_record(t, csv, w3c).has_value();
}

}  // namespace quellarix::plugins::web_log_plugin
