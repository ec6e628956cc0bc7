#include "core/logging.hpp"

#include <mutex>

namespace quellarix::core::logging {

std::shared_ptr<spdlog::logger> logger(const std::string& target) {
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  if (auto existing = spdlog::get(target)) return existing;
  // No sink: a host that wants these records registers its own logger first.
  auto created = std::make_shared<spdlog::logger>(target);
  created->set_level(spdlog::get_level());
  spdlog::register_logger(created);
  return created;
}

}  // namespace quellarix::core::logging
