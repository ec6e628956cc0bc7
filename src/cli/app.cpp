#include "cli/app.hpp"

#include <memory>

#include "plugins/ansi_cleaner_plugin/types.hpp"
#include "plugins/artifact_summary_plugin/types.hpp"
#include "plugins/generic_text_plugin/types.hpp"
#include "plugins/git_diff_plugin/types.hpp"
#include "plugins/java_stack_plugin/types.hpp"
#include "plugins/json_plugin/types.hpp"
#include "plugins/ls_listing_plugin/types.hpp"
#include "plugins/markdown_plugin/types.hpp"
#include "plugins/ndjson_plugin/types.hpp"
#include "plugins/noise_filter_plugin/types.hpp"
#include "plugins/privacy_plugin/types.hpp"
#include "plugins/protobuf_plugin/types.hpp"
#include "plugins/shell_session_plugin/types.hpp"
#include "plugins/smart_code_plugin/types.hpp"
#include "plugins/smart_path_plugin/types.hpp"
#include "plugins/spring_boot_plugin/types.hpp"
#include "plugins/sql_plugin/types.hpp"
#include "plugins/static_rule_plugin/types.hpp"
#include "plugins/vcs_plugin/types.hpp"
#include "plugins/xml_html_plugin/types.hpp"

namespace quellarix::cli::app {

core::plugin_dispatcher::PluginList get_plugins() {
  core::plugin_dispatcher::PluginList plugins;
  plugins.reserve(kRegistrySlots.size());
  // Plugins join here, in slot order, as they are built.
  plugins.push_back(std::make_unique<plugins::ansi_cleaner_plugin::AnsiCleanerPlugin>());
  plugins.push_back(std::make_unique<plugins::artifact_summary_plugin::ArtifactSummaryPlugin>());
  plugins.push_back(std::make_unique<plugins::java_stack_plugin::JavaStackPlugin>());
  plugins.push_back(std::make_unique<plugins::json_plugin::JsonPlugin>());
  plugins.push_back(std::make_unique<plugins::ls_listing_plugin::LsListingPlugin>());
  plugins.push_back(std::make_unique<plugins::ndjson_plugin::NdjsonPlugin>());
  plugins.push_back(std::make_unique<plugins::markdown_plugin::MarkdownPlugin>());
  plugins.push_back(std::make_unique<plugins::noise_filter_plugin::NoiseFilterPlugin>());
  plugins.push_back(std::make_unique<plugins::generic_text_plugin::GenericTextPlugin>());
  plugins.push_back(std::make_unique<plugins::protobuf_plugin::ProtobufPlugin>());
  plugins.push_back(std::make_unique<plugins::privacy_plugin::PrivacyPlugin>());
  plugins.push_back(std::make_unique<plugins::shell_session_plugin::ShellSessionPlugin>());
  plugins.push_back(std::make_unique<plugins::smart_code_plugin::SmartCodePlugin>());
  plugins.push_back(std::make_unique<plugins::smart_path_plugin::SmartPathPlugin>());
  plugins.push_back(std::make_unique<plugins::spring_boot_plugin::SpringBootPlugin>());
  plugins.push_back(std::make_unique<plugins::sql_plugin::SqlPlugin>());
  plugins.push_back(std::make_unique<plugins::static_rule_plugin::SimpleRulePlugin>());
  plugins.push_back(std::make_unique<plugins::xml_html_plugin::XmlHtmlPlugin>());
  plugins.push_back(std::make_unique<plugins::vcs_plugin::VcsPlugin>());
  plugins.push_back(std::make_unique<plugins::git_diff_plugin::GitDiffPlugin>(
      plugins::git_diff_plugin::GitDiffPlugin::kName, plugins::git_diff_plugin::GitDiffPlugin::kContextLines,
      plugins::git_diff_plugin::GitDiffPlugin::kPriority));
  return plugins;
}

}  // namespace quellarix::cli::app
