// Reading a run-route capability from the text of a route file. The reader is
// strict where a silently misread route would mislead command recognition
// (wrong types, duplicate keys, trailing text) and lenient where the format
// allows (unknown keys, records written as arrays of their field values).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/plugin_config_loader/types.hpp"

namespace quellarix::core::plugin_config_loader {

// Parses one capability from `json`. On failure returns nullopt and, when
// `error` is given, stores the reason with the line and column where the
// reader stopped. Never throws; nesting deeper than 128 levels is rejected.
std::optional<RunRouteCapability> parse_run_route_capability(std::string_view json,
                                                             std::string* error = nullptr);

}  // namespace quellarix::core::plugin_config_loader
