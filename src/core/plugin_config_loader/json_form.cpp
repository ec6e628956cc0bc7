/*
 * Turns the JSON text of one route file into a RunRouteCapability. The text becomes a document,
 * and its root passes down through one reader per record type, with generic helpers for lists and
 * maps. Each record reader fills a default-constructed struct and addresses members by their index
 * in a name table, so table and indices must change together. Results of single member reads are
 * not checked on the way; a failure reaches the caller through finish.
 */
#include "core/plugin_config_loader/json_form.hpp"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quellarix::core::plugin_config_loader {
namespace {

using json::Result;
using json::Value;

// The order is also that of the array form: ["vcs", true, 10, {}] gives name, enabled, priority
// and route.
constexpr std::string_view kCapabilityMembers[] = {
    "name",           "enabled",         "priority",         "route",       "skills",
    "workspace_commands", "run_parse_hints", "run_tool_aliases", "run_intents", "is_fallback"};
// Positionally the record may stop after `route`, the last required field.
constexpr json::RecordShape kCapabilityShape{"struct RunRouteCapability", kCapabilityMembers, 4};

constexpr std::string_view kConfigMembers[] = {"command_keywords", "command_regex",
                                               "command_arg_prefixes", "route_group"};
constexpr json::RecordShape kConfigShape{"struct RunRouteConfig", kConfigMembers, 0};

constexpr std::string_view kArgPrefixMembers[] = {"command", "args"};
// Only the command is needed, so ["git"] is a whole record with empty args.
constexpr json::RecordShape kArgPrefixShape{"struct RunRouteArgPrefix", kArgPrefixMembers, 1};

constexpr std::string_view kHintsMembers[] = {"options_with_value", "inline_value_prefixes"};
constexpr json::RecordShape kHintsShape{"struct RunParseHints", kHintsMembers, 0};

// Reads member i when it is given; an absent member keeps the default already
// in `out`. Null is no way of leaving a member out: it fails like any other
// value of the wrong type.
template <class T, class Read>
void defaulted(json::RecordReader& r, size_t i, T& out, Read&& read) {
  if (r.member(i)) r.required(i, out, read);
}

Result<std::vector<std::string>> read_strings(Value v) {
  return json::read_array<std::string>(v, json::read_string);
}

// A repeated key keeps its last value.
template <class T, class Read>
Result<std::map<std::string, T>> read_map(Value v, Read&& read) {
  if (!v.is_object()) return v.invalid_type("a map");
  std::map<std::string, T> map;
  for (Value entry : v.children()) {
    auto value = read(entry);
    // The first bad entry fails the whole map; entries read before it are dropped.
    if (!value) return value.error();
    // Assigning overwrites an earlier entry, where emplace would keep the first.
    map.insert_or_assign(std::string(entry.key()), std::move(value).value());
  }
  return map;
}

Result<RunRouteArgPrefix> read_arg_prefix(Value v) {
  json::RecordReader r(v, kArgPrefixShape);
  RunRouteArgPrefix out;
  r.required(0, out.command, json::read_string);
  defaulted(r, 1, out.args, read_strings);
  return r.finish(std::move(out));
}

Result<RunRouteConfig> read_route_config(Value v) {
  json::RecordReader r(v, kConfigShape);
  RunRouteConfig out;
  defaulted(r, 0, out.command_keywords, read_strings);
  // The field stays nullopt when the member is absent, which keeps "no regex" apart from an empty
  // one.
  r.optional(1, out.command_regex, json::read_string);
  defaulted(r, 2, out.command_arg_prefixes, [](Value a) {
    return json::read_array<RunRouteArgPrefix>(a, read_arg_prefix);
  });
  defaulted(r, 3, out.route_group, json::read_string);
  return r.finish(std::move(out));
}

Result<RunParseHints> read_parse_hints(Value v) {
  json::RecordReader r(v, kHintsShape);
  RunParseHints out;
  defaulted(r, 0, out.options_with_value, read_strings);
  defaulted(r, 1, out.inline_value_prefixes, read_strings);
  return r.finish(std::move(out));
}

}  // namespace

// Given just a name and a route, the result is enabled, has priority 10 and is no fallback.
Result<RunRouteCapability> read_run_route_capability(Value v) {
  json::RecordReader r(v, kCapabilityShape);
  RunRouteCapability out;
  r.required(0, out.name, json::read_string);
  defaulted(r, 1, out.enabled, json::read_bool);
  defaulted(r, 2, out.priority, json::read_u32);
  // The route must be present but may be {}: none of its own members is required, and its keyword
  // list is then empty.
  r.required(3, out.route, read_route_config);
  defaulted(r, 4, out.skills, read_strings);
  defaulted(r, 5, out.workspace_commands,
            [](Value m) { return read_map<std::vector<std::string>>(m, read_strings); });
  defaulted(r, 6, out.run_parse_hints,
            [](Value m) { return read_map<RunParseHints>(m, read_parse_hints); });
  defaulted(r, 7, out.run_tool_aliases,
            [](Value m) { return read_map<std::string>(m, json::read_string); });
  // Two nested maps: {"git": {"log": "history"}} ends as run_intents["git"]["log"] == "history".
  defaulted(r, 8, out.run_intents, [](Value m) {
    return read_map<std::map<std::string, std::string>>(
        m, [](Value inner) { return read_map<std::string>(inner, json::read_string); });
  });
  defaulted(r, 9, out.is_fallback, json::read_bool);
  return r.finish(std::move(out));
}

Result<RunRouteCapability> parse_run_route_capability(std::string_view text) {
  auto doc = json::Document::parse(text);
  if (!doc) return doc.error();
  // The document lives until this returns; the capability owns its strings and may outlast it.
  return read_run_route_capability(doc.value().root());
}

}  // namespace quellarix::core::plugin_config_loader
