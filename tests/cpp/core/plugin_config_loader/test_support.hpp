// Shared helpers of the run-route tests: fixture locations, scratch
// directories, a working-directory guard and a capture of this module's log
// records.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "core/logging.hpp"
#include "core/plugin_config_loader/methods.hpp"

namespace quellarix::core::plugin_config_loader::testing {

inline std::filesystem::path fixture_dir(std::string_view name) {
  return std::filesystem::path(QX_TEST_FIXTURES) / "core/plugin_config_loader/fixtures" / name;
}

// A fresh directory under the system temp directory, removed with its
// contents at the end of the scope.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qx_routes_XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes `content` to `relative`, creating parent directories.
  std::filesystem::path write(const std::filesystem::path& relative, std::string_view content) const {
    std::filesystem::path target = path_ / relative;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << content;
    return target;
  }
  std::filesystem::path mkdir(const std::filesystem::path& relative) const {
    std::filesystem::create_directories(path_ / relative);
    return path_ / relative;
  }

 private:
  std::filesystem::path path_;
};

// Changes the working directory for the scope.
class CwdGuard {
 public:
  explicit CwdGuard(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CwdGuard() {
    std::error_code ec;
    std::filesystem::current_path(saved_, ec);
  }
  CwdGuard(const CwdGuard&) = delete;
  CwdGuard& operator=(const CwdGuard&) = delete;

 private:
  std::filesystem::path saved_;
};

// Collects the records this module logs while it is alive.
class LogCapture {
 public:
  struct Record {
    spdlog::level::level_enum level;
    std::string message;
  };

  LogCapture() : sink_(std::make_shared<Sink>()), logger_(logging::logger(kLogTarget)) {
    logger_->sinks().push_back(sink_);
  }
  ~LogCapture() {
    auto& sinks = logger_->sinks();
    std::erase(sinks, sink_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Record> records() const {
    std::lock_guard<std::mutex> lock(sink_->mu);
    return sink_->records;
  }
  std::vector<std::string> messages_starting_with(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const Record& r : records()) {
      if (r.message.starts_with(prefix)) out.push_back(r.message);
    }
    return out;
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    std::mutex mu;
    std::vector<Record> records;

   protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::lock_guard<std::mutex> lock(mu);
      records.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}
  };

  std::shared_ptr<Sink> sink_;
  std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace quellarix::core::plugin_config_loader::testing
