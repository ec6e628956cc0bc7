/*
 * Builds the sorted list of framework and language detection configs from JSON files under a base
 * directory. load_all_configs runs load_configs_from_dir on two subdirectories, which hands each
 * file's text to parse_framework_config; from there the read_ functions descend through file, rule
 * and pattern, passing errors up as results. A file that cannot be read or parsed is logged and
 * skipped, while a directory that cannot be listed ends the whole load with an error. The base
 * directory comes from the caller or from default_base_dir, whose hook is process-wide state
 * behind one mutex.
 */
#include "core/text_slicer/config_loader.hpp"
#include "core/plugin_config_loader/methods.hpp"
#include "core/platform/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/json/reader.hpp"
#include "core/logging.hpp"
#include "core/text/unicode.hpp"
#include "utils/i18n/i18n.hpp"

namespace quellarix::core::text_slicer::config_loader {
namespace {

namespace fs = std::filesystem;
using json::RecordReader;
using json::RecordShape;
using json::Value;

// Rule files are a few kilobytes; the cap keeps a misplaced device or a
// runaway file from stalling the first tag-mode line.
constexpr size_t kMaxRuleFileBytes = 16u << 20;

// A function-local static is built on first use, so a call made during another file's static
// initialisation still finds the mutex ready.
std::mutex& hook_mutex() {
  static std::mutex mu;
  return mu;
}

// Hands out a reference to the one shared hook, so callers hold hook_mutex() while they read or
// assign it.
BaseDirHook& hook_slot() {
  static BaseDirHook hook;
  return hook;
}

bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// Only a final ".json" counts; a name that is nothing but ".json" has no
// extension at all.
bool has_json_extension(const fs::path& path) {
  const std::string name = path.filename().string();
  if (name == "..") return false;
  // The last dot decides and case counts: "vue.json" passes, "vue.json.bak" and "vue.JSON" do not.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return std::string_view(name).substr(dot + 1) == "json";
}

// ---- Rule file reading --------------------------------------------------

json::Result<uint8_t> read_u8(Value v) {
  auto wide = json::read_u64(v);
  if (!wide) {
    // An integer that read_u64 did not accept has the right type but a value out of range, so it
    // gets a different error from a string or a fraction.
    if (v.is_number() && v.is_integer()) return v.invalid_value("u8");
    return v.invalid_type("u8");
  }
  // Checked on the wide value, because the cast below would turn 300 into 44 without complaint.
  if (wide.value() > 255) return v.invalid_value("u8");
  return static_cast<uint8_t>(wide.value());
}

// The message quotes the value's text, so callers make sure that the value is a string first.
json::Error unknown_variant(Value v, std::string_view expected) {
  return v.error("unknown variant `" + std::string(v.text()) + "`, expected " +
                 std::string(expected));
}

json::Result<SliceType> read_slice_type(Value v) {
  if (!v.is_string()) return v.invalid_type("a slice type name");
  if (auto type = slice_type_from_name(v.text())) return *type;
  return unknown_variant(v, "a slice type name such as `Line` or `VueComponent`");
}

json::Result<FeaturePatternType> read_pattern_type(Value v) {
  if (!v.is_string()) return v.invalid_type("a pattern type name");
  if (auto type = feature_pattern_type_from_name(v.text())) return *type;
  return unknown_variant(v, "one of `contains`, `starts_with`, `ends_with`, `regex`, "
                            "`prefix_char`, `paired_delimiters`");
}

// read_pattern addresses these members by position, so reordering the list means changing its
// indexes too.
constexpr std::array<std::string_view, 3> kPatternMembers = {"pattern_type", "pattern",
                                                             "end_delimiter"};
constexpr RecordShape kPatternShape{"struct FeaturePattern", kPatternMembers, 3};

// The member reads are not checked one by one; the outcome is whatever finish() returns, so it
// comes last.
json::Result<FeaturePattern> read_pattern(Value v) {
  FeaturePattern out;
  RecordReader r(v, kPatternShape);
  r.required(0, out.pattern_type, read_pattern_type);
  r.required(1, out.pattern, json::read_string);
  r.optional(2, out.end_delimiter, json::read_string);
  return r.finish(std::move(out));
}

json::Result<std::vector<FeaturePattern>> read_patterns(Value v) {
  return json::read_array<FeaturePattern>(v, read_pattern);
}

// The member list of each rule kind; "type" is listed so that a repeated
// tag is refused like any other repeated key.
constexpr std::array<std::string_view, 2> kListMembers = {"type", "patterns"};
constexpr RecordShape kAnyShape{"struct variant DetectionRuleFile::Any", kListMembers, 2};
constexpr RecordShape kAllShape{"struct variant DetectionRuleFile::All", kListMembers, 2};
constexpr std::array<std::string_view, 3> kComboMembers = {"type", "required", "optional"};
constexpr RecordShape kComboShape{"struct variant DetectionRuleFile::Combo", kComboMembers, 3};

// Goes over the object twice: first to find the "type" tag, wherever it stands among the members,
// then to read the members with the shape that the tag selects.
json::Result<DetectionRule> read_rule(Value v) {
  if (!v.is_object()) return v.invalid_type("internally tagged enum DetectionRuleFile");
  std::optional<Value> tag;
  for (Value member : v.children()) {
    if (member.key() != "type") continue;
    // Refused during the scan, since with two tags the choice of shape would depend on which one
    // was kept.
    if (tag) return member.key_error("duplicate field `type`");
    tag = member;
  }
  if (!tag) return v.error("missing field `type`");
  if (!tag->is_string()) return tag->invalid_type("a rule type name");

  DetectionRule out;
  const std::string_view name = tag->text();
  if (name == "any" || name == "all") {
    out.kind = name == "any" ? DetectionRule::Kind::Any : DetectionRule::Kind::All;
    RecordReader r(v, name == "any" ? kAnyShape : kAllShape);
    // Index 1 is "patterns"; index 0 is the tag, already dealt with above.
    r.required(1, out.patterns, read_patterns);
    return r.finish(std::move(out));
  }
  if (name == "combo") {
    out.kind = DetectionRule::Kind::Combo;
    RecordReader r(v, kComboShape);
    r.required(1, out.required, read_patterns);
    r.required(2, out.optional, read_patterns);
    return r.finish(std::move(out));
  }
  return unknown_variant(*tag, "one of `any`, `all`, `combo`");
}

constexpr std::array<std::string_view, 5> kFileMembers = {"name", "description", "priority",
                                                          "slice_type", "rules"};
constexpr RecordShape kFileShape{"struct FrameworkConfigFile", kFileMembers, 5};

json::Result<FrameworkDetectionConfig> read_config_file(Value v) {
  FrameworkDetectionConfig out;
  std::optional<std::string> description;  // read for its type, then dropped
  RecordReader r(v, kFileShape);
  r.required(0, out.name, json::read_string);
  r.optional(1, description, json::read_string);
  r.required(2, out.priority, read_u8);
  r.required(3, out.slice_type, read_slice_type);
  r.required(4, out.rules, [](Value rules) { return json::read_array<DetectionRule>(rules, read_rule); });
  return r.finish(std::move(out));
}

}  // namespace

// An empty hook brings back the built-in search. A ConfigLoader takes its directory when
// constructed, so a hook set later does not move an existing loader.
void set_default_base_dir_hook(BaseDirHook hook) {
  std::lock_guard<std::mutex> lock(hook_mutex());
  hook_slot() = std::move(hook);
}

// Tries the hook, then ./config, then config beside the executable, then two levels above it: for
// /srv/app/build/bin/tool the last is /srv/app/config.
fs::path default_base_dir() {
  BaseDirHook hook;
  {
    // The hook is copied under the lock and called after its release; a hook that called
    // set_default_base_dir_hook would otherwise block on a mutex its own thread holds.
    std::lock_guard<std::mutex> lock(hook_mutex());
    hook = hook_slot();
  }
  if (hook) return hook();
  std::error_code ec;
  // symlink_status does not follow links, so a ./config link whose target is gone still counts as
  // present and is chosen.
  if (fs::symlink_status("./config", ec).type() != fs::file_type::not_found && !ec) {
    return fs::path("./config");
  }
  fs::path exe_dir(".");
  if (const auto exe = plugin_config_loader::current_executable(); exe && exe->has_parent_path()) {
    exe_dir = exe->parent_path();
  }
  if (fs::exists(exe_dir / "config", ec)) return exe_dir / "config";
  // The last resort is returned without checking that it exists.
  return exe_dir / "../../config";
}

ConfigLoader::ConfigLoader() : base_dir_(default_base_dir()) {}

ConfigLoader::ConfigLoader(fs::path base_dir) : base_dir_(std::move(base_dir)) {}

// When neither directory exists the result is an empty list, not an error; the log entry is the
// only sign of it.
ConfigsOrError ConfigLoader::load_all_configs() const {
  const fs::path frameworks = base_dir_ / "frameworks";
  const fs::path languages = base_dir_ / "languages";
  const bool have_frameworks = path_exists(frameworks);
  const bool have_languages = path_exists(languages);

  if (!have_frameworks && !have_languages &&
      detail::log_enabled(spdlog::level::err, kLogTarget)) {
    logging::logger(kLogTarget)->error(
        "E_FRAMEWORK_CONFIG_DIR_MISSING:{} (frameworks/ and languages/ both absent;"
        "                  framework/language detection will run with ZERO configs)",
        quote_path(base_dir_));
  }

  std::vector<FrameworkDetectionConfig> configs;
  // Frameworks are gathered before languages, and the sort below keeps that order among equal
  // priorities.
  for (const auto& [present, dir] : {std::pair{have_frameworks, frameworks},
                                     std::pair{have_languages, languages}}) {
    if (!present) continue;
    ConfigsOrError loaded = load_configs_from_dir(dir);
    // An error in the second directory also discards what the first one gave.
    if (!loaded) return loaded.error();
    for (FrameworkDetectionConfig& config : loaded.value()) configs.push_back(std::move(config));
  }
  // Highest priority first, and stable: framework A at 10, language B at 20 and language C at 10
  // come out as B, A, C. Within one directory, ties keep the listing order, which the file system
  // decides.
  std::stable_sort(configs.begin(), configs.end(),
                   [](const FrameworkDetectionConfig& a, const FrameworkDetectionConfig& b) {
                     return a.priority > b.priority;
                   });
  return configs;
}

ConfigsOrError ConfigLoader::load_configs_from_dir(const fs::path& dir) const {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return fmt::format("E_FRAMEWORK_CONFIG_READ_DIR:{}:{}", quote_path(dir), ec.message());

  std::vector<FrameworkDetectionConfig> configs;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fmt::format("E_FRAMEWORK_CONFIG_READ_ENTRY:{}", ec.message());
    const fs::path path = it->path();
    if (!has_json_extension(path)) continue;

    std::string failure;
    std::string read_error;
    std::optional<std::string> text = platform::read_text_file(path, kMaxRuleFileBytes, &read_error);
    if (!text) {
      failure = fmt::format("E_FRAMEWORK_CONFIG_READ_FILE:{}:{}", quote_path(path), read_error);
    } else if (auto config = parse_framework_config(*text); !config) {
      failure = fmt::format("E_FRAMEWORK_CONFIG_PARSE_JSON:{}:{}", quote_path(path), config.error());
    } else {
      // Logged before the move below, because the message still needs the config's name.
      detail::log_catalog(spdlog::level::info, kLogTarget, "core_framework_config_loaded",
                          {config.value().name, quote_path(path)});
      configs.push_back(std::move(config).value());
      // Success skips the shared warning; both failure branches fall through to it with `failure`
      // filled in.
      continue;
    }
    detail::log_catalog(spdlog::level::warn, kLogTarget, "core_framework_config_load_failed",
                        {quote_path(path), failure});
  }
  // A failed increment makes the iterator equal to the end iterator and so ends the loop; without
  // this check a half-read directory would pass for a complete one.
  if (ec) return fmt::format("E_FRAMEWORK_CONFIG_READ_ENTRY:{}", ec.message());
  return configs;
}

// Syntax errors and errors in the shape of the data both come back as message text alone, to which
// load_configs_from_dir adds the path.
core::Result<FrameworkDetectionConfig, std::string> parse_framework_config(
    std::string_view json_text) {
  auto doc = json::Document::parse(json_text);
  if (!doc) return doc.error().message;
  auto config = read_config_file(doc.value().root());
  if (!config) return config.error().message;
  return std::move(config).value();
}

std::string quote_path(const fs::path& path) { return platform::quote_path(path); }

namespace detail {

// A logger without sinks counts as off even when its level would let the message through.
bool log_enabled(spdlog::level::level_enum level, const std::string& target) {
  auto logger = logging::logger(target);
  return logger->should_log(level) && !logger->sinks().empty();
}

void log_catalog(spdlog::level::level_enum level, const std::string& target,
                 std::string_view key, std::initializer_list<std::string_view> args) {
  // Leaving early spares the template lookup and the filling for a message that would go nowhere.
  if (!log_enabled(level, target)) return;
  const std::string message = utils::i18n::detail::fill_placeholders(
      utils::i18n::lookup_template(key), std::span<const std::string_view>(args.begin(), args.size()));
  // The filled text is passed as a finished message without arguments, so braces in a path are not
  // taken for placeholders.
  logging::logger(target)->log(level, message);
}

}  // namespace detail

}  // namespace quellarix::core::text_slicer::config_loader
