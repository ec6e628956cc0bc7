// Reads the framework and language rules that the slicer's tag mode matches
// lines against: every "*.json" file of the "frameworks" and "languages"
// directories below a config base directory, sorted by priority. A broken
// file is skipped with a warning record; nothing here reaches the caller.
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/common.h>

#include "core/result.hpp"
#include "core/text_slicer/framework_rules.hpp"
#include "core/text_slicer/slice.hpp"

namespace quellarix::core::text_slicer::config_loader {

inline constexpr const char* kLogTarget = "quellarix::core::text_slicer::config_loader";

// Where a ConfigLoader built without a directory reads from. The hook is
// process-wide and asked each time such a loader is built; the process
// installs its configuration discovery here once, before the rules are first
// needed. Without a hook (or after installing an empty one) the base
// directory is "./config".
using BaseDirHook = std::function<std::filesystem::path()>;
void set_default_base_dir_hook(BaseDirHook hook);
std::filesystem::path default_base_dir();

using ConfigsOrError = core::Result<std::vector<FrameworkDetectionConfig>, std::string>;

class ConfigLoader {
 public:
  ConfigLoader();
  explicit ConfigLoader(std::filesystem::path base_dir);

  const std::filesystem::path& base_dir() const { return base_dir_; }

  // The rules of "frameworks" then "languages", sorted stably by priority,
  // higher first. Neither directory existing is no error (an error record is
  // written and the list is empty); a directory that cannot be listed, or
  // an entry that cannot be read, fails the whole load with its error text.
  ConfigsOrError load_all_configs() const;

  // The rules of every "*.json" file of one directory, in listing order.
  // Unreadable and invalid files are skipped with a warning record.
  ConfigsOrError load_configs_from_dir(const std::filesystem::path& dir) const;

 private:
  std::filesystem::path base_dir_;
};

// Reads one rule file's text. Unknown keys are ignored; a missing or
// repeated key, a wrong type, a priority above 255, an unknown slice type,
// rule type or pattern type make it unreadable. The error names the fault
// and where the reader stopped.
core::Result<FrameworkDetectionConfig, std::string> parse_framework_config(
    std::string_view json_text);

// A path as a double-quoted string in which quotes, backslashes, control
// characters and bytes that are not UTF-8 are escaped, so that no file name
// can forge or split a log record.
std::string quote_path(const std::filesystem::path& path);

namespace detail {

// Writes a record from a message-catalog key with its "{}" placeholders
// filled in order. The catalog is consulted only when the record can reach
// a sink: at or above the target's level, with a sink installed.
void log_catalog(spdlog::level::level_enum level, const std::string& target,
                 std::string_view key, std::initializer_list<std::string_view> args);

// Whether a record of this level on this target would reach a sink.
bool log_enabled(spdlog::level::level_enum level, const std::string& target);

}  // namespace detail

}  // namespace quellarix::core::text_slicer::config_loader
