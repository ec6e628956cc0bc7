// Containment of plugin breakdowns: an exception escaping a plugin operation
// is caught here and turned into an ExecutionError value, so one broken
// plugin costs only its own result.
#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/logging.hpp"
#include "core/result.hpp"

namespace quellarix::core::error_isolation {

enum class ExecutionErrorKind : uint8_t { PluginPanic, Timeout, InvalidResult, Other };

struct ExecutionError {
  ExecutionErrorKind kind = ExecutionErrorKind::PluginPanic;
  std::chrono::milliseconds timeout{0};  // for Timeout
  std::string detail;                    // for Other
  std::string text() const;
};

// "1s", "250ms": the short form durations are shown in.
std::string format_duration(std::chrono::milliseconds d);

template <typename T>
using Executed = Result<T, ExecutionError>;

class SafeExecutor {
 public:
  SafeExecutor(std::chrono::milliseconds budget, bool contain) : budget_(budget), contain_(contain) {}

  std::chrono::milliseconds budget() const { return budget_; }
  bool contains() const { return contain_; }

  // Runs `op`; with containment on, a breakdown becomes PluginPanic.
  template <typename F>
  auto catch_panic(F&& op) const -> Executed<decltype(op())> {
    using T = decltype(op());
    if (!contain_) return Executed<T>(op());
    try {
      return Executed<T>(op());
    } catch (const std::exception& e) {
      log_panic(e.what());
    } catch (...) {
      log_panic(nullptr);
    }
    return ExecutionError{ExecutionErrorKind::PluginPanic, {}, {}};
  }

 private:
  static void log_panic(const char* message);
  std::chrono::milliseconds budget_;
  bool contain_;
};

}  // namespace quellarix::core::error_isolation
