// The library's logging facade. Records go to spdlog loggers named after
// their module path; the library never installs a sink, so they reach nobody
// unless a host adds one.
#pragma once

#include <memory>
#include <string>

#include <spdlog/spdlog.h>

namespace quellarix::core::logging {

// The logger for a target such as "core::compression_pipeline::methods".
// Created without sinks on first use and registered process-wide.
std::shared_ptr<spdlog::logger> logger(const std::string& target);

}  // namespace quellarix::core::logging

#define QX_LOG(lvl, target, ...) \
  ::quellarix::core::logging::logger(target)->log(::spdlog::level::lvl, __VA_ARGS__)
