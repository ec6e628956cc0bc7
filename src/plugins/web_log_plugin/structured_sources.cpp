/*
 * Turns log lines that carry named fields, as W3C columns, CSV columns or JSON members, into
 * access records. A header line is first recognised and reduced to lower-case column names; later
 * rows are read against those names by position, while a JSON line brings its own names. Each
 * reader looks fields up through a list of aliases in order of preference and gives no record when
 * a field it requires is missing. Values found on the way live in local strings or in the parsed
 * tree, so they pass through the record's own kept texts before the record views them. Cheap scans
 * over the raw bytes come before the costly splitting and parsing.
 */
#include "plugins/web_log_plugin/structured_sources.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/text/text.hpp"
#include "plugins/web_log_plugin/normalizers.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quellarix::plugins::web_log_plugin {

namespace text = core::text;
using core::json::Tree;

namespace {

// Matches inside a header too, so "log_message" answers to "message". The comparison is exact in
// case: headers must be lower-cased before they get here.
bool any_contains(const std::vector<std::string>& headers, std::string_view needle) {
  return std::any_of(headers.begin(), headers.end(),
                     [needle](const std::string& h) { return h.find(needle) != std::string::npos; });
}

// Null both when the value is no object and when the name is absent, so callers can step down
// without testing the type first. The pointer is into the tree and lives no longer than it.
const Tree* member(const Tree& value, std::string_view name) {
  const Tree::Object* object = value.as_object();
  if (object == nullptr) return nullptr;
  const auto it = object->find(name);
  return it == object->end() ? nullptr : &it->second;
}

// A row can be shorter than its header: a column past its end has no value, which is not the same
// as an empty one. The result owns its text whether the row holds strings or views.
template <class Values>
std::optional<std::string> value_at(const Values& values, size_t i) {
  if (i >= values.size()) return std::nullopt;
  return std::string(values[i]);
}

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Whether `word` (lower-case) is read from `at` on, in either case and with
// the quotes that splitting drops passed over.
bool word_at(std::string_view line, size_t at, std::string_view word) {
  // Quotes are skipped before each letter, not only at the start, so sta"tus still reads as
  // "status". A line that ends inside the word is a no.
  for (char w : word) {
    while (at < line.size() && line[at] == '"') ++at;
    if (at == line.size() || ascii_lower(line[at]) != w) return false;
    ++at;
  }
  return true;
}

// Whether the line, so read, holds "message" or "status": a header that
// names neither is none of ours, and a line with commas is then settled
// without being split.
//
// Both words hold an "s": "status" opens with it and "message" has its first
// one after "me". The search finds every "s" or "S" (sixteen bytes a step
// where it can), tries "status" there and "message" from the "m" two letters
// before it, quotes passed over backwards as word_at passes them forwards.
bool may_name_header_words(std::string_view line) {
  constexpr size_t npos = std::string_view::npos;
  // The position of the letter before `at` (quotes passed over), or npos.
  const auto letter_before = [line](size_t at) {
    while (at > 0 && line[at - 1] == '"') --at;
    return at == 0 ? npos : at - 1;
  };
  // `at` is the position of an "s" in either case. Stepping back twice finds where "message" would
  // have to begin, and word_at then checks the word from there in full.
  const auto names_word_at = [&](size_t at) {
    if (word_at(line, at, "status")) return true;
    if (const size_t e = letter_before(at); e != npos && ascii_lower(line[e]) == 'e') {
      if (const size_t m = letter_before(e); m != npos && word_at(line, m, "message")) return true;
    }
    return false;
  };
  // Shared by both loops: the bytewise loop goes on where the vector loop stopped.
  size_t at = 0;
#if defined(__SSE2__)
  // Sixteen bytes a step: a byte is "s" or "S" exactly when it is "s" with
  // the 0x20 bit set, so one compare finds both. Either word goes on from
  // its "s" with a "t" or an "s" (or a quote before them): an "s" followed by
  // anything else names neither.
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const __m128i s_letter = _mm_set1_epi8('s');
  const __m128i t_letter = _mm_set1_epi8('t');
  const __m128i quote = _mm_set1_epi8('"');
  // Seventeen bytes, because `next` is loaded one byte further on than `bytes`. A line of 40 bytes
  // takes steps at 0 and 16, then 8 bytes are left for the loop below. `at` grows only while more
  // than 16 bytes remain, so the unsigned subtraction can't wrap.
  for (; line.size() - at >= 17; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + at + 1));
    const __m128i next_lower = _mm_or_si128(next, case_bit);
    // The quote is compared with the bytes as they are: setting the 0x20 bit would also turn a
    // 0x02 byte into a quote.
    const __m128i goes_on = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(next_lower, t_letter),
                                                      _mm_cmpeq_epi8(next_lower, s_letter)),
                                         _mm_cmpeq_epi8(next, quote));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(bytes, case_bit), s_letter), goes_on)));
    // Bit k of the mask stands for the byte at + k. Each round takes the lowest set bit and clears
    // it, so candidates are tried from left to right.
    for (; mask != 0; mask &= mask - 1) {
      if (names_word_at(at + static_cast<size_t>(__builtin_ctz(mask)))) return true;
    }
  }
#endif
  // The last 16 bytes at most after the vector loop, or the whole line where there is none. No
  // look at the following byte here: word_at checks the bounds itself.
  for (; at < line.size(); ++at) {
    if ((line[at] | 0x20) == 's' && names_word_at(at)) return true;
  }
  return false;
}

}  // namespace

std::optional<CsvState> csv_header(std::string_view line) { return csv_header(line, csv_field_count(line, 2)); }

// `fields` is the line's field count, passed in so that a caller that has it already needn't count
// again. The tests run from cheapest to dearest, and the line is split only when all the others
// have let it through.
std::optional<CsvState> csv_header(std::string_view line, size_t fields) {
  if (fields < 2) return std::nullopt;
  const std::string_view lead = text::trim_start(line);
  // A JSON line has commas as well and often a "message" member, so it would otherwise pass for a
  // header.
  if (lead.starts_with('{') || lead.starts_with('[')) return std::nullopt;
  // A yes is only a maybe, since the word may run across quotes or stand in a line that fails the
  // tests on the split names below.
  if (!may_name_header_words(line)) return std::nullopt;
  CsvState state;
  state.headers = split_csv_line(line);
  // csv_value compares with lower-case aliases, so "ClientRequestMethod" is found as
  // "clientrequestmethod".
  for (std::string& h : state.headers) h = text::ascii_lower(h);
  const bool names_message = any_contains(state.headers, "message");
  const bool names_access = any_contains(state.headers, "status") &&
                            (any_contains(state.headers, "method") || any_contains(state.headers, "request"));
  if (!names_message && !names_access) return std::nullopt;
  return state;
}

// The directive is matched in its exact case, the names after it in any case. Method and status
// must be there as whole names; the path column isn't asked for here, but parse_w3c_record gives
// no record without one.
std::optional<CsvState> w3c_header(std::string_view line) {
  constexpr std::string_view kDirective = "#Fields:";
  const std::string_view lead = text::trim_start(line);
  if (!lead.starts_with(kDirective)) return std::nullopt;
  CsvState state;
  for (std::string_view name : text::split_whitespace(lead.substr(kDirective.size()))) {
    state.headers.push_back(text::ascii_lower(name));
  }
  const auto names = [&state](std::string_view n) {
    return std::find(state.headers.begin(), state.headers.end(), n) != state.headers.end();
  };
  if (!names("cs-method") || !names("sc-status")) return std::nullopt;
  return state;
}

// Whole names are tried for every alias before parts of names. With the columns
// "request_time,time" the alias "time" gives the second column; a search for parts alone would
// stop at the first. Within a pass the order of the aliases outranks that of the columns. The
// first matching column settles the answer, even if the row has no value there.
std::optional<std::string> csv_value(const std::vector<std::string>& headers,
                                     const std::vector<std::string>& values, Aliases aliases) {
  for (std::string_view alias : aliases) {
    for (size_t i = 0; i < headers.size(); ++i) {
      if (headers[i] == alias) return value_at(values, i);
    }
  }
  for (std::string_view alias : aliases) {
    for (size_t i = 0; i < headers.size(); ++i) {
      if (headers[i].find(alias) != std::string::npos) return value_at(values, i);
    }
  }
  return std::nullopt;
}

// Whole names only, unlike csv_value: "time" must not pick up "time-taken", nor "cs-uri" the
// column "cs-uri-stem".
std::optional<std::string> w3c_value(const std::vector<std::string>& names,
                                     const std::vector<std::string_view>& values, Aliases aliases) {
  for (std::string_view alias : aliases) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == alias) return value_at(values, i);
    }
  }
  return std::nullopt;
}

// Each step goes one object deeper, so {"resource", "type"} reads the type inside resource. A
// missing step, or an end that is no string, gives nothing. The view is into the tree, which must
// outlive it.
std::optional<std::string_view> json_string(const Tree& value, Aliases path) {
  const Tree* at = &value;
  for (std::string_view step : path) {
    at = member(*at, step);
    if (at == nullptr) return std::nullopt;
  }
  const std::string* s = at->as_string();
  if (s == nullptr) return std::nullopt;
  return std::string_view(*s);
}

// Takes a status written as "200" or as 200 and gives the same text for both. Unsigned numbers
// above the signed 64-bit maximum and members of other types count as absent.
std::optional<std::string> json_status(const Tree& value, std::string_view name) {
  const Tree* m = member(value, name);
  if (m == nullptr) return std::nullopt;
  if (const std::string* s = m->as_string()) return *s;
  if (const auto* i = std::get_if<int64_t>(&m->value)) return std::to_string(*i);
  if (const auto* u = std::get_if<uint64_t>(&m->value)) {
    if (*u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::to_string(*u);
  }
  return std::nullopt;
}

namespace {

// The value kept in `kept`, or the constant fallback.
template <class Text>
std::string_view kept_or(const std::optional<Text>& v, std::string_view fallback, KeptTexts& kept) {
  // The fallback is returned as the view it came as, so it must outlive the record; the callers
  // pass string literals.
  return v ? kept.keep(*v) : fallback;
}

// The first member of `names` holding a string.
std::optional<std::string_view> first_string(const Tree& value, Aliases names) {
  // A name whose member is missing or no string is passed over, and the next one gets its turn.
  for (std::string_view name : names) {
    if (auto s = json_string(value, {name})) return s;
  }
  return std::nullopt;
}

// The same search with integers let in, for statuses and byte counts.
std::optional<std::string> first_status(const Tree& value, Aliases names) {
  for (std::string_view name : names) {
    if (auto s = json_status(value, name)) return s;
  }
  return std::nullopt;
}

}  // namespace

std::optional<WebAccessRecord> WebLogPlugin::parse_w3c_record(std::string_view t, const CsvState& w3c) const {
  const std::vector<std::string>& names = w3c.headers;
  const std::vector<std::string_view> values = text::split_whitespace(t);
  // Values belong to names by position, so a row that is too short is refused. Extra values at the
  // end are ignored.
  if (values.size() < names.size()) return std::nullopt;
  auto method = w3c_value(names, values, {"cs-method"});
  auto status = w3c_value(names, values, {"sc-status"});
  auto path = w3c_value(names, values, {"cs-uri-stem", "cs-uri"});
  if (!method || !status || !path) return std::nullopt;
  // W3C logs write "-" for an empty field, so it adds no query. "/a" with "q=1" becomes "/a?q=1".
  if (auto query = w3c_value(names, values, {"cs-uri-query"}); query && !query->empty() && *query != "-") {
    path->append("?").append(*query);
  }
  const auto names_any = [&names](auto&& pred) { return std::any_of(names.begin(), names.end(), pred); };
  WebAccessRecord r;
  KeptTexts& kept = r.kept;
  // The writer is told by its column names alone. This has to come before the duration, whose unit
  // depends on the source.
  if (names_any([](const std::string& n) { return n.starts_with("x-edge-"); })) {
    r.source = "CloudFront";
  } else if (names_any([](const std::string& n) { return n == "s-sitename"; })) {
    r.source = "IIS_W3C";
  } else {
    r.source = "W3C";
  }
  const auto date = w3c_value(names, values, {"date"});
  const auto clock = w3c_value(names, values, {"time"});
  // One of the two columns is enough; the other counts as empty.
  if (date || clock) r.time = kept.keep(compact_spaces(date.value_or("") + " " + clock.value_or("")));
  r.ip = kept_or(w3c_value(names, values, {"c-ip", "client-ip", "x-forwarded-for"}), "-", kept);
  r.method = kept.keep(*method);
  r.path = kept.keep(path_from_url(*path));
  r.status = kept.keep(*status);
  r.bytes = kept_or(w3c_value(names, values, {"sc-bytes", "bytes"}), "-", kept);
  const auto referer = w3c_value(names, values, {"cs(referer)"});
  r.referer = referer ? kept.keep(compact_w3c_text(*referer)) : "-";
  const auto ua = w3c_value(names, values, {"cs(user-agent)", "user-agent"});
  r.ua = ua ? kept.keep(compact_w3c_text(*ua)) : "-";
  r.reason = status_reason(r.status);
  if (const auto taken = w3c_value(names, values, {"time-taken"})) {
    // IIS writes milliseconds; the other W3C writers seconds.
    r.duration_ms = r.source == "IIS_W3C" ? parse_plain_u64(*taken) : parse_duration_ms(*taken);
  }
  r.raw = t;
  return r;
}

std::optional<WebAccessRecord> WebLogPlugin::parse_csv_record(std::string_view t, const CsvState& csv) const {
  const std::vector<std::string>& headers = csv.headers;
  const std::vector<std::string> values = split_csv_line(t);
  // Stricter than the W3C reader: one value too many is refused as well, since a stray comma would
  // shift the columns after it.
  if (values.size() != headers.size()) return std::nullopt;
  // A message column decides the row: what parse_access_message answers is final, and the columns
  // below are read only when no header contains one of these names.
  if (auto message = csv_value(headers, values, {"message", "log", "textpayload"})) {
    const std::string source = csv_value(headers, values, {"provider", "cloud", "source"}).value_or("CSV");
    const auto time = csv_value(headers, values, {"timestamp", "time"});
    return parse_access_message(*message, source,
                                time ? std::optional<std::string_view>(*time) : std::nullopt, t);
  }
  auto method = csv_value(headers, values, {"method", "request_method", "clientrequestmethod"});
  auto path = csv_value(headers, values, {"path", "uri", "request_uri", "clientrequesturi", "url"});
  auto status = csv_value(headers, values, {"status", "response_status", "edgeresponsestatus"});
  if (!method || !path || !status) return std::nullopt;
  WebAccessRecord r;
  KeptTexts& kept = r.kept;
  const auto source = csv_value(headers, values, {"provider", "source"});
  r.source = source ? kept.keep(*source) : "CSV_ACCESS";
  const auto time = csv_value(headers, values, {"timestamp", "time"});
  // `time` is a local string, so its text is kept before compact_time sees it: a view of the local
  // would dangle once the record is returned.
  r.time = time ? compact_time(kept.keep(*time), kept) : "-";
  r.ip = kept_or(csv_value(headers, values, {"ip", "remote_addr", "client_ip", "clientip"}), "-", kept);
  r.method = kept.keep(*method);
  r.path = kept.keep(path_from_url(*path));
  r.status = kept.keep(*status);
  r.bytes = kept_or(csv_value(headers, values, {"bytes", "body_bytes_sent"}), "-", kept);
  r.referer = kept_or(csv_value(headers, values, {"referer", "http_referer"}), "-", kept);
  r.ua = kept_or(
      csv_value(headers, values, {"user_agent", "ua", "http_user_agent", "clientrequestuseragent"}), "-", kept);
  r.reason = status_reason(r.status);
  if (const auto d = csv_value(headers, values, {"request_time", "duration", "latency", "upstream_response_time"})) {
    r.duration_ms = parse_duration_ms(*d);
  }
  r.raw = t;
  return r;
}

bool may_name_record_member(std::string_view json) {
  if (json.find('\\') != std::string_view::npos) return true;
  // Every quote is tried as the opening one of a name: the byte after it
  // picks the name it may open.
  const auto names_at = [json](size_t at, std::string_view name) {
    // The closing quote is required, so "methods" is not "method". The length is tested before
    // that byte is read.
    return json.substr(at).starts_with(name) && at + name.size() < json.size() && json[at + name.size()] == '"';
  };
  // Closing quotes and quotes around values are tried too. {"a":"method"} therefore gets a yes,
  // which costs no more than a parse.
  for (size_t quote = json.find('"'); quote != std::string_view::npos; quote = json.find('"', quote + 1)) {
    const size_t at = quote + 1;
    if (at == json.size()) break;
    switch (json[at]) {
      case 'm':
        if (names_at(at, "method")) return true;
        break;
      case 'h':
        if (names_at(at, "httpRequest")) return true;
        break;
      case 'r':
        if (names_at(at, "request_method")) return true;
        break;
      case 'C':
        if (names_at(at, "ClientRequestMethod")) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

std::optional<WebAccessRecord> WebLogPlugin::parse_json_record(std::string_view t) const {
  // The shapes below read a message member, httpRequest or a method member
  // first: a text none of them can read is not parsed.
  if (!may_name_record_member(t)) return std::nullopt;
  // The tree owns the strings that the views below point into and ends with this function, so what
  // goes into a record from it is kept first.
  const std::optional<Tree> root = core::json::parse_tree(t);
  if (!root) return std::nullopt;
  const Tree& v = *root;
  if (const auto message = first_string(v, {"message", "log", "textPayload"})) {
    std::optional<std::string_view> source = first_string(v, {"cloud", "provider"});
    if (!source) source = json_string(v, {"resource", "type"});
    const auto time = first_string(v, {"timestamp", "@timestamp", "time"});
    // A message that is no access line doesn't end the search: the members beside it may still
    // describe a request.
    if (auto record = parse_access_message(*message, source.value_or("JSON"), time, t)) return record;
  }
  // From here on the httpRequest shape is final: without a status inside it there is no record,
  // even if the outer object has a method and a status of its own.
  if (const Tree* r = member(v, "httpRequest")) {
    auto status = json_status(*r, "status");
    if (!status) return std::nullopt;
    WebAccessRecord rec;
    KeptTexts& kept = rec.kept;
    rec.source = "GCP_HTTP";
    const auto time = json_string(v, {"timestamp"});
    rec.time = time ? compact_time(kept.keep(*time), kept) : "-";
    rec.ip = kept_or(json_string(*r, {"remoteIp"}), "-", kept);
    rec.method = kept_or(json_string(*r, {"requestMethod"}), "GET", kept);
    rec.path = kept.keep(path_from_url(json_string(*r, {"requestUrl"}).value_or("-")));
    rec.status = kept.keep(*status);
    // Read as a status is, because the size may be a string or an integer.
    rec.bytes = kept_or(json_status(*r, "responseSize"), "-", kept);
    rec.referer = kept_or(json_string(*r, {"referer"}), "-", kept);
    rec.ua = kept_or(json_string(*r, {"userAgent"}), "-", kept);
    rec.reason = status_reason(rec.status);
    if (const auto latency = json_string(*r, {"latency"})) rec.duration_ms = parse_duration_ms(*latency);
    rec.raw = t;
    return rec;
  }
  // The flat shape, with the fields on the outer object. Method and status are required; a missing
  // path, like the other missing texts, falls back to a constant.
  const auto method = first_string(v, {"request_method", "method", "ClientRequestMethod"});
  if (!method) return std::nullopt;
  auto status = first_status(v, {"status", "EdgeResponseStatus", "response_status"});
  if (!status) return std::nullopt;
  WebAccessRecord rec;
  KeptTexts& kept = rec.kept;
  rec.path = kept.keep(
      path_from_url(first_string(v, {"request_uri", "path", "uri", "ClientRequestURI"}).value_or("-")));
  rec.source = kept_or(first_string(v, {"source", "provider"}), "JSON_ACCESS", kept);
  const auto time = first_string(v, {"time_local", "time", "timestamp", "EdgeStartTimestamp"});
  rec.time = time ? compact_time(kept.keep(*time), kept) : "-";
  rec.ip = kept_or(first_string(v, {"remote_addr", "client_ip", "ClientIP"}), "-", kept);
  rec.method = kept.keep(*method);
  rec.status = kept.keep(*status);
  rec.bytes = kept_or(first_status(v, {"body_bytes_sent", "bytes", "EdgeResponseBytes"}), "-", kept);
  rec.referer = kept_or(first_string(v, {"http_referer", "referer"}), "-", kept);
  rec.ua = kept_or(first_string(v, {"http_user_agent", "user_agent", "ClientRequestUserAgent"}), "-", kept);
  rec.reason = status_reason(rec.status);
  if (const auto d = first_string(v, {"request_time", "upstream_response_time"})) {
    rec.duration_ms = parse_duration_ms(*d);
  }
  rec.raw = t;
  return rec;
}

}  // namespace quellarix::plugins::web_log_plugin
