// The plugin registry: the complete plugin set in its fixed order. The order
// breaks the last ties between equal candidates, is the order unwrapping is
// offered in and breaks ties between equal priorities at restoration.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/plugin_dispatcher/types.hpp"

namespace quellarix::cli::app {

struct RegistrySlot {
  std::string_view name;
  uint8_t priority;
};

// Every slot of the registry, in order, with the priority its plugin carries.
inline constexpr std::array<RegistrySlot, 47> kRegistrySlots = {{
    {"android_gradle", 80}, {"ansible", 91}, {"ansi_cleaner", 255}, {"artifact_summary", 55},
    {"bazel", 95}, {"cloud_log", 41}, {"cloudformation", 93}, {"ci_log", 40}, {"db_log", 165},
    {"dotnet", 120}, {"gcc_log", 150}, {"helm", 94}, {"java_stack", 86}, {"json", 146},
    {"kubernetes_docker", 130}, {"ls_listing", 165}, {"ndjson", 145}, {"markdown", 110},
    {"maven", 210}, {"node_error", 85}, {"nodejs", 90}, {"noise_filter", 200},
    {"generic_text", 160}, {"php_ruby", 85}, {"protobuf", 96}, {"pulumi", 92}, {"privacy", 0},
    {"pytest", 97}, {"python_traceback", 80}, {"rust_go", 185}, {"shell_session", 200},
    {"smart_code", 200}, {"smart_path", 250}, {"spring_boot", 115}, {"sql", 110},
    {"static_rule", 95}, {"syslog", 160}, {"terraform", 90}, {"toml_ini", 145},
    {"unity_unreal", 88}, {"web_log", 170}, {"xcode_log", 195}, {"webpack_vite", 82},
    {"xml_html", 140}, {"vcs", 150}, {"git_diff", 160}, {"yaml", 145},
}};

// A fresh list of the plugins that exist, in registry order. Built anew on
// every call: constructors re-read the files they depend on.
core::plugin_dispatcher::PluginList get_plugins();

}  // namespace quellarix::cli::app
