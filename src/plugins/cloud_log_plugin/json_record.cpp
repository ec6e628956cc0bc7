// One JSON document per line: CloudWatch and Lambda events, Cloud Logging
// entries, Azure Monitor rows, SLS and CLS records, Workers and HTTP request
// logs. Fields are looked up along fixed key paths, the first usable value
// winning; a request without a message becomes an access line.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/json/tree.hpp"
#include "core/text/text.hpp"
#include "plugins/cloud_log_plugin/methods.hpp"

namespace quellarix::plugins::cloud_log_plugin::methods {

namespace text = core::text;
using core::json::Tree;

namespace {

// Order is preference: the search stops at the first path that holds a string, number or boolean,
// so moving an entry changes which text becomes the message. In {"message": {"a": 1}, "log": "x"}
// the object under "message" is passed over and "log" gives "x". The paths hold views of string
// literals, which live as long as the program.
const std::vector<KeyPath>& message_paths() {
  static const std::vector<KeyPath> paths = {
      {"message"},           {"@message"},          {"log"},
      {"msg"},               {"content"},           {"textPayload"},
      {"jsonPayload", "message"}, {"jsonPayload", "msg"}, {"protoPayload", "status", "message"},
      {"properties", "message"},  {"LogMessage"},        {"ResultDescription"},
      {"Message"},           {"data", "message"},   {"data", "logContent"},
      {"data", "content"},   {"logContent"},        {"log_content"},
      {"Content"},           {"event"},             {"request", "url"},
  };
  return paths;
}

// Numbers count as well: {"time": 1700000000} gives the text "1700000000". Nothing is converted
// here, so readers of the time must expect several formats.
const std::vector<KeyPath>& time_paths() {
  static const std::vector<KeyPath> paths = {
      {"timestamp"}, {"time"},        {"@timestamp"}, {"datetime"},     {"TimeGenerated"},
      {"__time__"},  {"receiveTimestamp"}, {"eventTime"}, {"timeLocal"}, {"Timestamp"},
      {"timeUnixNano"}, {"EdgeStartTimestamp"},
  };
  return paths;
}

// A nested path must match in full: the container name is taken only when "resource" and "labels"
// are both objects, otherwise the search goes on to "resourceId".
const std::vector<KeyPath>& source_paths() {
  static const std::vector<KeyPath> paths = {
      {"logStream"},  {"@logStream"},   {"logStreamName"}, {"logName"},
      {"resource", "labels", "container_name"}, {"resourceId"}, {"Category"},
      {"__source__"}, {"source"},       {"resourceName"},  {"topic"},
      {"logsetName"}, {"logGroupName"}, {"containerName"}, {"cloud_RoleName"},
      {"scriptName"}, {"rayID"},        {"RayID"},
  };
  return paths;
}

// Broad keys such as "type" and "status" are in the list, so a level need not be a level word:
// {"status": 404} with no earlier key present gives the level "404".
const std::vector<KeyPath>& level_paths() {
  static const std::vector<KeyPath> paths = {
      {"level"}, {"severity"}, {"SeverityLevel"}, {"LogLevel"},
      {"priority"}, {"type"}, {"status"}, {"levelName"},
  };
  return paths;
}

// Each list is in order of preference. HttpAccessKeys stores spans of these arrays, not copies, so
// the arrays must outlive every use of it.
constexpr std::array<std::string_view, 5> kRequestAddressKeys = {"remoteIp", "clientIp", "ClientIP", "sourceIp", "ip"};
constexpr std::array<std::string_view, 3> kRequestMethodKeys = {"requestMethod", "method", "ClientRequestMethod"};
constexpr std::array<std::string_view, 4> kRequestUrlKeys = {"requestUrl", "requestUri", "url", "ClientRequestURI"};
constexpr std::array<std::string_view, 3> kRequestStatusKeys = {"status", "statusCode", "EdgeResponseStatus"};
// Differs from the list for "httpRequest" by accepting "path", which wins over "url" when an
// object has both.
constexpr std::array<std::string_view, 5> kPayloadUrlKeys = {"requestUrl", "requestUri", "path", "url",
                                                             "ClientRequestURI"};
constexpr std::array<std::string_view, 5> kRootAddressKeys = {"ClientIP", "remoteIp", "clientIp", "sourceIp", "ip"};
constexpr std::array<std::string_view, 3> kRootMethodKeys = {"ClientRequestMethod", "requestMethod", "method"};
constexpr std::array<std::string_view, 5> kRootUrlKeys = {"ClientRequestURI", "requestUrl", "requestUri", "path",
                                                          "url"};
// Order matters where a document carries two statuses: with "EdgeResponseStatus": 502 and
// "status": 200 the access line shows 502.
constexpr std::array<std::string_view, 4> kRootStatusKeys = {"EdgeResponseStatus", "status", "statusCode",
                                                             "elb_status_code"};

// An empty path returns the root itself. Every value walked through must be an object, but the
// last one may be of any kind, null included, so callers still check what they got. The pointer
// leads into the tree and is valid only as long as the tree is.
const Tree* json_at_path(const Tree& value, const KeyPath& path) {
  const Tree* current = &value;
  for (std::string_view key : path) {
    const Tree::Object* object = current->as_object();
    if (object == nullptr) return nullptr;
    const auto it = object->find(key);
    if (it == object->end()) return nullptr;
    current = &it->second;
  }
  return current;
}

// Each attempt takes all its fields from one object: a method under "httpRequest" is never joined
// with a status at the root. {"method": "get", "path": "/a", "status": 200} fails the first two
// attempts and gives INFO: -:0 - "GET /a HTTP/1.1" 200 OK from the root.
std::optional<std::string> synthesize_http_access_message(const Tree& document) {
  static const KeyPath kHttpRequest = {"httpRequest"};
  static const KeyPath kJsonPayload = {"jsonPayload"};
  static const KeyPath kRoot = {};
  const HttpAccessKeys attempts[] = {
      {kRequestAddressKeys, kRequestMethodKeys, kRequestUrlKeys, kRequestStatusKeys},
      {kRequestAddressKeys, kRequestMethodKeys, kPayloadUrlKeys, kRequestStatusKeys},
      {kRootAddressKeys, kRootMethodKeys, kRootUrlKeys, kRootStatusKeys},
  };
  // Paired by index with the key lists in attempts, so both arrays need the same length and order;
  // the loop bound comes from attempts alone.
  const KeyPath* objects[] = {&kHttpRequest, &kJsonPayload, &kRoot};
  for (size_t i = 0; i < std::size(attempts); ++i) {
    if (auto line = synthesize_http_access_from_path(document, *objects[i], attempts[i])) return line;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> json_scalar_text(const Tree& value) {
  // Strings leave here because write_tree would give them back as JSON text, with quotes and
  // escapes.
  if (const std::string* s = value.as_string()) return *s;
  if (value.is_null() || value.as_array() != nullptr || value.as_object() != nullptr) return std::nullopt;
  std::string out;
  core::json::write_tree(out, value);
  return out;
}

std::optional<std::string> first_json_string(const Tree& value, std::span<const KeyPath> paths) {
  for (const KeyPath& path : paths) {
    const Tree* found = json_at_path(value, path);
    if (found == nullptr) continue;
    // An empty string is a usable value and ends the search: {"message": "", "log": "x"} gives "",
    // not "x". Null, arrays and objects let the next path try.
    if (std::optional<std::string> text = json_scalar_text(*found)) return text;
  }
  return std::nullopt;
}

// Stricter than first_json_string: a blank string counts as missing, so {"requestUrl": " ", "url":
// "/a"} gives "/a" when both keys are asked in that order.
std::optional<std::string> first_object_string(const Tree& value, std::span<const std::string_view> keys) {
  const Tree::Object* object = value.as_object();
  if (object == nullptr) return std::nullopt;
  for (std::string_view key : keys) {
    const auto it = object->find(key);
    if (it == object->end()) continue;
    std::optional<std::string> found = json_scalar_text(it->second);
    if (!found) continue;
    if (it->second.as_string() == nullptr) return found;
    const std::string_view trimmed = text::trim(*found);
    // The trimmed view points into found, which dies with this pass of the loop, so the result has
    // to be a copy.
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

std::string normalize_access_path(std::string_view url) {
  const std::string_view trimmed = text::trim(url);
  if (trimmed.starts_with("http://") || trimmed.starts_with("https://")) {
    const size_t scheme_end = trimmed.find("://") + 3;
    // Starts behind the scheme, as the two slashes of "://" would otherwise be found first.
    const size_t slash = trimmed.find('/', scheme_end);
    if (slash != std::string_view::npos) return "/" + std::string(trimmed.substr(slash + 1));
  }
  return std::string(trimmed);
}

std::optional<std::string> synthesize_http_access_from_path(const Tree& value, const KeyPath& path,
                                                            const HttpAccessKeys& keys) {
  const Tree* object = json_at_path(value, path);
  if (object == nullptr) return std::nullopt;
  const std::optional<std::string> method = first_object_string(*object, keys.method);
  if (!method) return std::nullopt;
  const std::optional<std::string> url = first_object_string(*object, keys.url);
  if (!url) return std::nullopt;
  const std::optional<std::string> status = first_object_string(*object, keys.status);
  if (!status) return std::nullopt;
  const std::string address = first_object_string(*object, keys.address).value_or("-");
  // The port is a fixed 0, since none is looked up. The comparison is on text, which works for a
  // status given as the number 200 or the string "200" because first_object_string returns text
  // for both; 404 gives ERR.
  return fmt::format("INFO: {}:0 - \"{} {} HTTP/1.1\" {} {}", address, text::ascii_upper(*method),
                     normalize_access_path(*url), *status, *status == "200" ? "OK" : "ERR");
}

std::optional<CloudRecord> parse_json_record(std::string_view line) {
  // A message or a request is only ever read from an object: a line whose
  // document cannot be one (most lines of a log are no JSON at all) is not
  // handed to the parser, which would build an error for it.
  const size_t opening = line.find_first_not_of(" \t\n\r");
  if (opening == std::string_view::npos || line[opening] != '{') return std::nullopt;
  const std::optional<Tree> document = core::json::parse_tree(line);
  if (!document) return std::nullopt;
  // Any message found here, even an empty one, keeps the access line from being built; that
  // happens only when every message path fails.
  std::optional<std::string> message = first_json_string(*document, message_paths());
  if (!message) message = synthesize_http_access_message(*document);
  if (!message) return std::nullopt;
  CloudRecord record;
  record.provider = infer_provider_from_json(*document, line);
  // A missing time becomes an empty string, while a missing source or level stays without a value.
  // The difference matters for the level: is_error_record turns to the message only when the
  // record has no level.
  record.time = first_json_string(*document, time_paths()).value_or(std::string());
  record.message = std::move(*message);
  record.source = first_json_string(*document, source_paths());
  record.level = first_json_string(*document, level_paths());
  return record;
}

}  // namespace quellarix::plugins::cloud_log_plugin::methods
