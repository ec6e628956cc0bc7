// What the cloud log plugin's tests share: one plugin and a record builder.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "plugins/cloud_log_plugin/methods.hpp"
#include "plugins/cloud_log_plugin/types.hpp"

namespace quellarix::plugins::cloud_log_plugin::tests {

inline methods::CloudRecord rec(std::string provider, std::string time, std::string message,
                                std::optional<std::string> source, std::optional<std::string> level) {
  return methods::CloudRecord{std::move(provider), std::move(time), std::move(message), std::move(source),
                              std::move(level)};
}

inline const CloudLogPlugin& plugin() {
  static const CloudLogPlugin p;
  return p;
}

}  // namespace quellarix::plugins::cloud_log_plugin::tests
