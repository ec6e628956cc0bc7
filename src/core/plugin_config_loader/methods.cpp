#include "core/plugin_config_loader/methods.hpp"

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "core/logging.hpp"
#include "core/platform/files.hpp"
#include "core/plugin_config_loader/json_form.hpp"
#include "core/text/unicode.hpp"

#ifndef QX_ROUTE_DIR
#error "QX_ROUTE_DIR must be defined by the build"
#endif

namespace quellarix::core::plugin_config_loader {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPluginsSubdir = "config/plugins";
constexpr std::string_view kRouteSuffixDot = ".route.json";
constexpr std::string_view kRouteSuffixUnderscore = "_route.json";
// Route files are a few kilobytes; the cap keeps a misplaced device file or a
// runaway file from stalling the first command-line lookup.
constexpr size_t kMaxRouteFileBytes = 16u << 20;

bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// The lexical parent, or nullopt for a root or an empty path.
std::optional<fs::path> parent_of(const fs::path& p) {
  if (p.empty() || p == p.root_path()) return std::nullopt;
  fs::path parent = p.parent_path();
  if (parent == p) return std::nullopt;
  return parent;
}

bool is_route_file_name(std::string_view name) {
  return name.size() >= kRouteSuffixDot.size() && text::is_valid_utf8(name) &&
         (name.ends_with(kRouteSuffixDot) || name.ends_with(kRouteSuffixUnderscore));
}

// A path as a quoted string: double quotes around it, with backslash escapes
// for quotes, backslashes and control characters, so that odd file names
// cannot forge or split a log record.
void warn(std::string_view code, const fs::path& path, const std::string& detail) {
  QX_LOG(warn, kLogTarget, "{}:{}:{}", code, platform::quote_path(path), detail);
}

// One route file, or nullopt when it is skipped (logged unless disabled).
std::optional<RunRouteCapability> load_route_file(const fs::path& path) {
  std::string error;
  std::optional<std::string> text = platform::read_text_file(path, kMaxRouteFileBytes, &error);
  if (!text) {
    warn("E_PLUGIN_CONFIG_READ", path, error);
    return std::nullopt;
  }
  json::Result<RunRouteCapability> capability = parse_run_route_capability(*text);
  if (!capability) {
    warn("E_PLUGIN_CONFIG_PARSE", path, capability.error().message);
    return std::nullopt;
  }
  if (!capability.value().enabled) return std::nullopt;
  return std::move(capability).value();
}

}  // namespace

fs::path PluginConfigLoader::find_config_dir_for_executable(
    const std::optional<fs::path>& executable) {
  std::vector<fs::path> candidates = {fs::path("./config/plugins"), fs::path(kPluginsSubdir)};
  if (executable) {
    if (std::optional<fs::path> exe_dir = parent_of(*executable)) {
      candidates.push_back(*exe_dir / kPluginsSubdir);
      if (std::optional<fs::path> above = parent_of(*exe_dir)) {
        candidates.push_back(*above / kPluginsSubdir);
      }
    }
  }
  candidates.emplace_back("../../config/plugins");
  for (const fs::path& candidate : candidates) {
    if (path_exists(candidate)) return candidate;
  }
  return fs::path("./config/plugins");
}

std::optional<fs::path> current_executable() {
  // Inside the Python extension the running executable is the interpreter.
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe;
}

fs::path PluginConfigLoader::find_config_dir() {
  return find_config_dir_for_executable(current_executable());
}

fs::path PluginConfigLoader::resolve_config_dir() {
  return parent_of(find_config_dir()).value_or(fs::path("config"));
}

fs::path route_directory() { return fs::path(QX_ROUTE_DIR); }

std::vector<RunRouteCapability> builtin_run_route_capabilities() {
  RunRouteCapability generic;
  generic.name = "generic_text";
  generic.enabled = true;
  generic.priority = 0;
  generic.route.route_group = "generic";
  generic.is_fallback = true;
  return {std::move(generic)};
}

std::vector<RunRouteCapability> load_run_route_capabilities(
    const std::optional<fs::path>& directory) {
  const fs::path dir = directory ? *directory : PluginConfigLoader::find_config_dir();
  std::vector<RunRouteCapability> loaded;
  std::error_code ec;
  // Listing order is kept as the directory returns it; a listing that fails
  // part-way ends the scan quietly, as a missing directory does.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (!is_route_file_name(path.filename().native())) continue;
    if (std::optional<RunRouteCapability> capability = load_route_file(path)) {
      loaded.push_back(std::move(*capability));
    }
  }

  std::vector<RunRouteCapability> builtin = builtin_run_route_capabilities();
  if (loaded.empty()) return builtin;
  bool has_fallback = std::any_of(loaded.begin(), loaded.end(),
                                  [](const RunRouteCapability& c) { return c.is_fallback; });
  if (!has_fallback) {
    auto generic = std::find_if(builtin.begin(), builtin.end(),
                                [](const RunRouteCapability& c) { return c.is_fallback; });
    loaded.push_back(std::move(*generic));
  }
  std::stable_sort(loaded.begin(), loaded.end(),
                   [](const RunRouteCapability& a, const RunRouteCapability& b) {
                     return a.priority > b.priority;
                   });
  return loaded;
}

const std::vector<RunRouteCapability>& route_capabilities_cache() {
  static const std::vector<RunRouteCapability> cache =
      load_run_route_capabilities(route_directory());
  return cache;
}

}  // namespace quellarix::core::plugin_config_loader
