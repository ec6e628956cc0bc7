#include "plugins/db_log_plugin/methods.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "core/regex/regex.hpp"
#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "core/utils/roi.hpp"
#include "plugins/infra_tools_common/row_decoder.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/db_log_plugin/types.hpp"

namespace quellarix::plugins::db_log_plugin {

using core::json::Tree;
using core::plugin::CompressResult;
using core::plugin::Detection;

const core::regex::Regex& pg_pattern() {
  static const core::regex::Regex re(
      R"(^(?P<time>\d{4}-\d{2}-\d{2}\s\d{2}:\d{2}:\d{2}\.\d{3}\s[A-Z]+)\s+\[(?P<pid>\d+)\]\s+(?P<level>[A-Z]+):\s+(?P<msg>.*)$)");
  return re;
}

const core::regex::Regex& pg_duration_pattern() {
  static const core::regex::Regex re(
      R"(^(?P<time>\d{4}-\d{2}-\d{2}\s\d{2}:\d{2}:\d{2}\.\d{3}\s[A-Z]+)\s+\[(?P<pid>\d+)\]\s+LOG:\s+duration:\s+(?P<duration>[0-9.]+)\s+ms\s+(?P<msg>.*)$)");
  return re;
}

const core::regex::Regex& mysql_pattern() {
  static const core::regex::Regex re(
      R"(^(?P<time>\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{6}Z)\s+(?P<tid>\d+)\s+\[(?P<level>[A-Za-z]+)\]\s+(?P<msg>.*)$)");
  return re;
}

const core::regex::Regex& redis_pattern() {
  static const core::regex::Regex re(
      R"(^(?P<pid>\d+):(?P<role>[A-Z])\s+(?P<time>\d{1,2}\s+\w+\s+\d{4}\s+\d{2}:\d{2}:\d{2}\.\d{3})\s+(?P<level>[*#-])\s+(?P<msg>.*)$)");
  return re;
}

namespace {


// False only when the line cannot open as `shape` does, in which "0" stands
// for a digit, " " for a white space character, "A" for a capital and any
// other byte for itself. Each of them is one byte while the line's bytes are
// ASCII; a byte past ASCII (a digit or a space of another script) leaves the
// answer open.
bool may_open_like(std::string_view line, std::string_view shape) {
  for (size_t i = 0; i < shape.size(); ++i) {
    if (i == line.size()) return false;
    const char c = line[i];
    if (static_cast<unsigned char>(c) >= 0x80) return true;
    const char want = shape[i];
    const bool fits = want == '0'   ? c >= '0' && c <= '9'
                      : want == ' ' ? core::text::is_ascii_space_byte(c)
                      : want == 'A' ? c >= 'A' && c <= 'Z'
                                    : c == want;
    if (!fits) return false;
  }
  return true;
}


constexpr size_t kDetectLines = 10;
constexpr float kMinShare = 0.3f;
constexpr size_t kStatementLimit = 120;
constexpr size_t kJsonValueLimit = 80;
constexpr double kSlowMillis = 100.0;

const core::regex::Regex& mongo_pattern() {
  static const core::regex::Regex re(
      R"re("ctx"\s*:\s*"(?P<ctx>[^"]+)".*"msg"\s*:\s*"(?P<msg>[^"]+)")re");
  return re;
}


// Pieces split at white space, joined with single blanks.
std::string fold_white_space(std::string_view text) {
  std::string out;
  for (std::string_view piece : core::text::split_whitespace(text)) {
    if (!out.empty()) out.push_back(' ');
    out.append(piece);
  }
  return out;
}

std::string cut_with_ellipsis(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  std::string out(truncate_utf8_safe(text, limit));
  out.append("...");
  return out;
}

std::string concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

std::string_view error_tag(bool error, std::string_view tag, std::string_view error_form) {
  return error ? error_form : tag;
}

std::string pg_duration_row(std::string_view pid, std::string_view duration, std::string_view msg) {
  const std::optional<double> millis = core::text::parse_f64(duration);
  const std::string_view label = millis && *millis >= kSlowMillis ? "SLOW" : "DUR";
  return concat({"PG|pid=", pid, "|", label, "|", duration, "ms|", compact_query_label(msg)});
}

std::string pg_row(std::string_view pid, std::string_view level, std::string_view msg) {
  return concat({error_tag(is_db_error_level(level), "PG", "!PG"), "|pid=", pid, "|", level, "|", msg});
}

std::optional<std::string> pg_duration_row(std::string_view line) {
  const auto caps = pg_duration_pattern().captures(line);
  if (!caps) return std::nullopt;
  return pg_duration_row(caps->str("pid"), caps->str("duration"), caps->str("msg"));
}

std::optional<std::string> pg_row(std::string_view line) {
  const auto caps = pg_pattern().captures(line);
  if (!caps) return std::nullopt;
  return pg_row(caps->str("pid"), caps->str("level"), caps->str("msg"));
}

// The row of a PostgreSQL line of ASCII bytes, read as pg_duration_pattern
// and then pg_pattern read it: on ASCII, \d is a digit, \s a blank, and
// each run the patterns take is a whole run of its bytes, so there is one
// way to read the line. Nothing when neither pattern matches.
std::optional<std::string> ascii_pg_line_row(std::string_view s) {
  const auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
  if (!may_open_like(s, "0000-00-00 00:00:00.000 A")) return std::nullopt;
  const size_t zone_end = core::text::run_end(s, 24, capital);
  const size_t open = core::text::run_end(s, zone_end, core::text::is_ascii_space_byte);
  if (open == zone_end || open == s.size() || s[open] != '[') return std::nullopt;
  const size_t pid_end = core::text::run_end(s, open + 1, core::text::is_ascii_digit);
  if (pid_end == open + 1 || pid_end == s.size() || s[pid_end] != ']') return std::nullopt;
  const std::string_view pid = s.substr(open + 1, pid_end - open - 1);
  const size_t level = core::text::run_end(s, pid_end + 1, core::text::is_ascii_space_byte);
  if (level == pid_end + 1) return std::nullopt;
  const size_t level_end = core::text::run_end(s, level, capital);
  if (level_end == level || level_end == s.size() || s[level_end] != ':') return std::nullopt;
  const size_t msg = core::text::run_end(s, level_end + 1, core::text::is_ascii_space_byte);
  if (msg == level_end + 1) return std::nullopt;
  if (s.substr(level, level_end - level) == "LOG" && s.substr(msg).starts_with("duration:")) {
    const size_t number = core::text::run_end(s, msg + 9, core::text::is_ascii_space_byte);
    const size_t number_end =
        core::text::run_end(s, number, [](char c) { return core::text::is_ascii_digit(c) || c == '.'; });
    const size_t ms = core::text::run_end(s, number_end, core::text::is_ascii_space_byte);
    if (number > msg + 9 && number_end > number && ms > number_end && s.substr(ms, 2) == "ms") {
      const size_t query = core::text::run_end(s, ms + 2, core::text::is_ascii_space_byte);
      if (query > ms + 2) {
        return pg_duration_row(pid, s.substr(number, number_end - number), s.substr(query));
      }
    }
  }
  return pg_row(pid, s.substr(level, level_end - level), s.substr(msg));
}

std::optional<std::string> mysql_row(std::string_view line) {
  const auto caps = mysql_pattern().captures(line);
  if (!caps) return std::nullopt;
  const std::string_view level = caps->str("level");
  return concat({error_tag(is_db_error_level(level), "MY", "!MY"), "|tid=", caps->str("tid"), "|",
                 level, "|", caps->str("msg")});
}

// The severity of a line that merely holds MongoDB's keys: the quoted text
// after the first "s": key, or "?" when there is none.
std::string_view loose_mongo_severity(std::string_view line) {
  constexpr std::string_view kKey = "\"s\":";
  const size_t at = line.find(kKey);
  if (at == std::string_view::npos) return "?";
  std::string_view segment = line.substr(at + kKey.size());
  segment = segment.substr(0, segment.find(kKey));
  const size_t open = segment.find('"');
  if (open == std::string_view::npos) return "?";
  std::string_view rest = segment.substr(open + 1);
  return rest.substr(0, rest.find('"'));
}

std::optional<std::string> mongo_keys_row(std::string_view line) {
  const auto caps = mongo_pattern().captures(line);
  if (!caps) return std::nullopt;
  const std::string_view severity = loose_mongo_severity(line);
  return concat({error_tag(is_db_error_level(severity), "MONGO", "!MONGO"), "|ctx=",
                 caps->str("ctx"), "|", severity, "|", caps->str("msg")});
}

std::optional<std::string> redis_row(std::string_view line) {
  const auto caps = redis_pattern().captures(line);
  if (!caps) return std::nullopt;
  const std::string_view marker = caps->str("level");
  const std::string_view level = marker == "#" ? "ERR" : marker == "*" ? "INF" : "DBG";
  return concat({error_tag(level == "ERR", "REDIS", "!REDIS"), "|role=", caps->str("role"), "|",
                 level, "|", compact_redis_message(caps->str("msg"))});
}

const Tree* member(const Tree::Object& object, std::string_view key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &it->second;
}

std::string_view string_member_or(const Tree::Object& object, std::string_view key,
                                  std::string_view fallback) {
  const Tree* value = member(object, key);
  const std::string* text = value ? value->as_string() : nullptr;
  return text ? std::string_view(*text) : fallback;
}

// The command's verb and its target, or its first key when it names none of
// the usual verbs.
std::optional<std::string> compact_mongo_command(const Tree& command) {
  const Tree::Object* object = command.as_object();
  if (!object || object->empty()) return std::nullopt;
  static constexpr std::array<std::string_view, 7> kVerbs = {
      "find", "aggregate", "insert", "update", "delete", "count", "distinct"};
  for (std::string_view verb : kVerbs) {
    if (const Tree* value = member(*object, verb)) {
      return concat({verb, "=", compact_json_value(*value)});
    }
  }
  return concat({"cmd=", object->begin()->first});
}

// A whole number that a signed 64-bit integer holds.
std::optional<int64_t> as_i64(const Tree& value) {
  if (const auto* i = std::get_if<int64_t>(&value.value)) return *i;
  if (const auto* u = std::get_if<uint64_t>(&value.value)) {
    if (*u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return static_cast<int64_t>(*u);
  }
  return std::nullopt;
}

// MongoDB's structured log shape: "t" holding "$date", and the severity,
// component and message as strings.
bool is_mongo_record(const Tree::Object& object) {
  const Tree* time = member(object, "t");
  const Tree::Object* date = time ? time->as_object() : nullptr;
  if (!date || !member(*date, "$date")) return false;
  for (std::string_view key : {"s", "c", "msg"}) {
    const Tree* value = member(object, key);
    if (!value || !value->as_string()) return false;
  }
  return true;
}

// The row of a record in MongoDB's shape; nullopt for any other object.
std::optional<std::string> mongo_record_row(const Tree::Object& object) {
  if (!is_mongo_record(object)) return std::nullopt;
  const std::string* msg = member(object, "msg")->as_string();
  const std::string_view severity = string_member_or(object, "s", "?");
  const std::string_view ctx = string_member_or(object, "ctx", "-");
  const std::string_view component = string_member_or(object, "c", "-");

  std::string row;
  const bool error = is_db_error_level(severity) ||
                     core::text::ascii_lower(*msg).find("error") != std::string::npos;
  row.append(error ? "!MONGO" : "MONGO");
  for (std::string_view part : {concat({"ctx=", ctx}), std::string(component), std::string(severity), *msg}) {
    row.append("|").append(part);
  }

  const Tree* attr_value = member(object, "attr");
  const Tree::Object* attr = attr_value ? attr_value->as_object() : nullptr;
  if (!attr) return row;
  auto add = [&row](std::string_view part) { row.append("|").append(part); };
  if (const Tree* ns = member(*attr, "ns"); ns && ns->as_string()) add(concat({"ns=", *ns->as_string()}));
  if (const Tree* command = member(*attr, "command")) {
    if (auto part = compact_mongo_command(*command)) add(*part);
  }
  if (const Tree* dur = member(*attr, "durationMillis")) {
    if (auto millis = as_i64(*dur)) add(concat({"dur=", std::to_string(*millis), "ms"}));
  }
  if (const Tree* err = member(*attr, "error"); err && err->as_string()) add(concat({"err=", *err->as_string()}));
  if (const Tree* code = member(*attr, "code")) add(concat({"code=", compact_json_value(*code)}));
  return row;
}

// The parsed object of a line that is one JSON object as a whole; nullopt
// for any other line. The MongoDB keys route is for lines that merely carry
// the keys (behind a prefix, inside an array).
std::optional<Tree> json_object_line(std::string_view line) {
  const std::string_view trimmed = core::text::trim(line);
  if (!trimmed.starts_with('{') || !trimmed.ends_with('}')) return std::nullopt;
  std::optional<Tree> root = core::json::parse_tree(trimmed);
  if (!root || !root->as_object()) return std::nullopt;
  return root;
}

}  // namespace

bool is_db_error_level(std::string_view level) {
  // MongoDB writes its fatal severity as "F"; a fatal line is an error line.
  static constexpr std::array<std::string_view, 9> kLevels = {
      "E", "W", "F", "ERR", "ERROR", "FATAL", "PANIC", "SEVERE", "WARNING"};
  for (std::string_view l : kLevels) {
    if (core::text::eq_ignore_ascii_case(level, l)) return true;
  }
  return false;
}

std::string_view truncate_utf8_safe(std::string_view text, size_t limit) {
  return core::text::truncate_bytes(text, limit);
}

std::string compact_sql_statement(std::string_view statement) {
  return cut_with_ellipsis(fold_white_space(statement), kStatementLimit);
}

std::string compact_redis_message(std::string_view msg) { return fold_white_space(msg); }

std::string compact_query_label(std::string_view msg) {
  const std::string_view trimmed = core::text::trim(msg);
  const std::string lower = core::text::ascii_lower(trimmed);
  std::string_view query = trimmed;
  for (std::string_view marker : {std::string_view("statement:"), std::string_view("execute <unnamed>:")}) {
    const size_t at = lower.find(marker);
    if (at != std::string::npos) {
      query = core::text::trim(trimmed.substr(at + marker.size()));
      break;
    }
  }
  return compact_sql_statement(query);
}

std::string compact_json_value(const Tree& value) {
  if (const std::string* text = value.as_string()) return *text;
  std::string json;
  core::json::write_tree(json, value);
  return cut_with_ellipsis(json, kJsonValueLimit);
}

std::optional<std::string> compact_mongo_json_line(std::string_view line) {
  const std::optional<Tree> root = core::json::parse_tree(line);
  const Tree::Object* object = root ? root->as_object() : nullptr;
  if (!object) return std::nullopt;
  return mongo_record_row(*object);
}


bool may_open_as_pg(std::string_view line) { return may_open_like(line, "0000-00-00 00:00:00.000 A"); }

bool may_open_as_mysql(std::string_view line) { return may_open_like(line, "0000-00-00T00:00:00.000000Z"); }

bool may_open_as_redis(std::string_view line) {
  size_t i = 0;
  i = core::text::run_end(line, i, core::text::is_ascii_digit);
  return i > 0 ? may_open_like(line.substr(i), ":A ") : may_open_like(line, "0");
}

std::optional<std::string> compact_db_line(std::string_view line) {
  // The PostgreSQL, MySQL and Redis shapes open with a digit, the MongoDB
  // keys shape holds its quoted "ctx" key: a line without either never
  // reaches those patterns, so most texts never compile them. Their
  // openings are told apart from the bytes before any pattern runs.
  const bool digit_first = core::text::may_open_with_shape(line, "0");
  if (digit_first) {
    if (core::text::all_ascii(line)) {
      if (auto row = ascii_pg_line_row(line)) return row;
    } else if (may_open_as_pg(line)) {
      if (auto row = pg_duration_row(line)) return row;
      if (auto row = pg_row(line)) return row;
    }
    if (may_open_as_mysql(line)) {
      if (auto row = mysql_row(line)) return row;
    }
  }
  if (const std::optional<Tree> record = json_object_line(line)) {
    // Application logs write JSON records too (pino, bunyan, winston); a
    // record is MongoDB's only in MongoDB's shape, and every other one keeps
    // its own fields.
    return mongo_record_row(*record->as_object());
  }
  if (line.find(R"("ctx")") != std::string_view::npos) {
    if (auto row = mongo_keys_row(line)) return row;
  }
  if (!digit_first || !may_open_as_redis(line)) return std::nullopt;
  return redis_row(line);
}

bool recognises_db_line(std::string_view line) {
  // A line that does not open with a digit and is no record in MongoDB's
  // shape is recognised by none of the routes: a JSON object line goes only
  // to the structured route, and one that does not parse only to the keys
  // route. With no backslash in the line, no key can be written as "$date"
  // with escapes, so without the bare text no record has it; without the
  // quoted "ctx" key the keys route never starts. Such a line is told apart
  // without parsing its JSON.
  if (!core::text::may_open_with_shape(line, "0") && line.find(R"("ctx")") == std::string_view::npos &&
      line.find('\\') == std::string_view::npos && line.find("$date") == std::string_view::npos) {
    return false;
  }
  return compact_db_line(line).has_value();
}

std::optional<std::string> expand_db_row(std::string_view line) {
  static constexpr std::array<std::string_view, 4> kTags = {"!PG", "PG", "!MY", "MY"};
  for (std::string_view tag : kTags) {
    if (!line.starts_with(tag) || line.size() <= tag.size() || line[tag.size()] != '|') continue;
    const std::vector<std::string_view> fields = core::text::splitn(line.substr(tag.size() + 1), 3, "|");
    auto field = [&fields](size_t i) { return i < fields.size() ? fields[i] : std::string_view{}; };
    return concat({"[", tag, "] ", field(0), " ", field(1), ": ", field(2)});
  }
  return std::nullopt;
}

// A PostgreSQL line holds "[pid] LEVEL:", a MySQL line its microsecond
// "Z", thread id and "[", a Redis line "pid:role" at its start; MongoDB's
// lines are JSON objects (whose keys may be written with escapes) or hold
// its quoted "ctx" key.
core::plugin::DetectGate DbLogPlugin::gate() const {
  return {.literals = {"{", "\"ctx\""},
          .patterns = {R"(\[\d+\]\s+[A-Z]+:)", R"(Z\s+\d+\s+\[)", R"(\d+:[A-Z]\s)"}};
}

Detection DbLogPlugin::detect(const core::text_slicer::Slice& slice) const {
  size_t taken = 0;
  size_t recognised = 0;
  for (std::string_view line : core::text::each_line(slice.content)) {
    if (taken == kDetectLines) break;
    ++taken;
    if (recognises_db_line(line)) ++recognised;
  }
  if (taken == 0) return std::nullopt;
  const float share = static_cast<float>(recognised) / static_cast<float>(taken);
  if (share < kMinShare) return std::nullopt;
  return share;
}

CompressResult DbLogPlugin::compress(const core::text_slicer::Slice& slice,
                                     const core::plugin::PluginContext& /*ctx*/) const {
  std::string rewrite;
  rewrite.reserve(slice.content.size());
  // Each line keeps its own end, so CRLF input and a missing final line feed
  // come out as they went in.
  for (const auto& [line, end] : core::text::split_lines_with_ends(slice.content)) {
    if (auto row = compact_db_line(line)) {
      rewrite.append(*row);
    } else {
      rewrite.append(line);
    }
    rewrite.append(end);
  }
  return infra_tools_common::text_result(
      kName, infra_tools_common::unless_emptied(
                 slice.content, core::utils::roi::prefer_non_expanding(slice.content, std::move(rewrite))));
}

core::plugin::Decoded DbLogPlugin::decode(std::string_view text,
                                          const core::dictionary_engine::Dictionary& dict) const {
  (void)dict;
  return infra_tools_common::decode_rows(text, [](std::string_view line, std::string_view end) {
    std::optional<std::string> row = expand_db_row(line);
    if (row) row->append(end);
    return row;
  });
}

}  // namespace quellarix::plugins::db_log_plugin
