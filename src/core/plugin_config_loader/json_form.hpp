// Reading a run-route capability from the text of a route file. The reader is
// strict where a silently misread route would mislead command recognition
// (wrong types, null where a value belongs, duplicate keys, trailing text) and
// lenient where the format allows (unknown keys, records written as arrays of
// their field values, absent fields taking their defaults).
#pragma once

#include <string_view>

#include "core/json/reader.hpp"
#include "core/plugin_config_loader/run_routes.hpp"

namespace quellarix::core::plugin_config_loader {

// One capability from a parsed JSON value.
json::Result<RunRouteCapability> read_run_route_capability(json::Value value);

// One capability from the whole text of a route file; errors name the
// problem and the line and column where reading stopped.
json::Result<RunRouteCapability> parse_run_route_capability(std::string_view text);

}  // namespace quellarix::core::plugin_config_loader
