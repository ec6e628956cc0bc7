/*
 * Turns a failed execution into a code string, adding the time limit or detail after a colon for
 * two kinds, and logs panics under the same code.
 */
#include "core/error_isolation/safe_executor.hpp"

namespace quellarix::core::error_isolation {

std::string format_duration(std::chrono::milliseconds d) {
  const auto ms = d.count();
  // 2000 gives "2s" and 0 gives "0s", but 1500 stays "1500ms", so no fraction is lost.
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + "s";
  return std::to_string(ms) + "ms";
}

std::string ExecutionError::text() const {
  switch (kind) {
    case ExecutionErrorKind::PluginPanic: return "E_EXECUTION_PLUGIN_PANIC";
    case ExecutionErrorKind::Timeout: return "E_EXECUTION_TIMEOUT:" + format_duration(timeout);
    case ExecutionErrorKind::InvalidResult: return "E_EXECUTION_INVALID_RESULT";
    case ExecutionErrorKind::Other: return "E_EXECUTION_OTHER:" + detail;
  }
  // Reached when kind matches no case above; such a value reads as a panic.
  return "E_EXECUTION_PLUGIN_PANIC";
}

void SafeExecutor::log_panic(const char* message) {
  // Fetched once, on the first call; later calls reuse it.
  static const auto log = logging::logger("core::error_isolation::methods");
  log->error("E_EXECUTION_PLUGIN_PANIC: {}",
             message != nullptr ? message : "<non-string panic payload>");
}

}  // namespace quellarix::core::error_isolation
