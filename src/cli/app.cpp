#include "cli/app.hpp"

#include <memory>

#include "plugins/ansible_plugin/types.hpp"
#include "plugins/ansi_cleaner_plugin/types.hpp"
#include "plugins/artifact_summary_plugin/types.hpp"
#include "plugins/cloudformation_plugin/types.hpp"
#include "plugins/db_log_plugin/types.hpp"
#include "plugins/generic_text_plugin/types.hpp"
#include "plugins/git_diff_plugin/types.hpp"
#include "plugins/helm_plugin/types.hpp"
#include "plugins/java_stack_plugin/types.hpp"
#include "plugins/json_plugin/types.hpp"
#include "plugins/kubernetes_docker_plugin/types.hpp"
#include "plugins/ls_listing_plugin/types.hpp"
#include "plugins/markdown_plugin/types.hpp"
#include "plugins/ndjson_plugin/types.hpp"
#include "plugins/node_error_plugin/types.hpp"
#include "plugins/noise_filter_plugin/types.hpp"
#include "plugins/php_ruby_plugin/types.hpp"
#include "plugins/privacy_plugin/types.hpp"
#include "plugins/protobuf_plugin/types.hpp"
#include "plugins/pulumi_plugin/types.hpp"
#include "plugins/pytest_plugin/types.hpp"
#include "plugins/python_traceback_plugin/types.hpp"
#include "plugins/shell_session_plugin/types.hpp"
#include "plugins/smart_code_plugin/types.hpp"
#include "plugins/smart_path_plugin/types.hpp"
#include "plugins/spring_boot_plugin/types.hpp"
#include "plugins/sql_plugin/types.hpp"
#include "plugins/static_rule_plugin/types.hpp"
#include "plugins/syslog_plugin/types.hpp"
#include "plugins/terraform_plugin/types.hpp"
#include "plugins/toml_ini_plugin/types.hpp"
#include "plugins/vcs_plugin/types.hpp"
#include "plugins/xml_html_plugin/types.hpp"
#include "plugins/yaml_plugin/types.hpp"

namespace quellarix::cli::app {

core::plugin_dispatcher::PluginList get_plugins() {
  core::plugin_dispatcher::PluginList plugins;
  plugins.reserve(kRegistrySlots.size());
  // Plugins join here, in slot order, as they are built.
  plugins.push_back(std::make_unique<plugins::ansible_plugin::AnsiblePlugin>());
  plugins.push_back(std::make_unique<plugins::ansi_cleaner_plugin::AnsiCleanerPlugin>());
  plugins.push_back(std::make_unique<plugins::artifact_summary_plugin::ArtifactSummaryPlugin>());
  plugins.push_back(std::make_unique<plugins::cloudformation_plugin::CloudFormationPlugin>());
  plugins.push_back(std::make_unique<plugins::db_log_plugin::DbLogPlugin>());
  plugins.push_back(std::make_unique<plugins::helm_plugin::HelmPlugin>());
  plugins.push_back(std::make_unique<plugins::java_stack_plugin::JavaStackPlugin>());
  plugins.push_back(std::make_unique<plugins::json_plugin::JsonPlugin>());
  plugins.push_back(std::make_unique<plugins::kubernetes_docker_plugin::KubernetesDockerPlugin>());
  plugins.push_back(std::make_unique<plugins::ls_listing_plugin::LsListingPlugin>());
  plugins.push_back(std::make_unique<plugins::ndjson_plugin::NdjsonPlugin>());
  plugins.push_back(std::make_unique<plugins::markdown_plugin::MarkdownPlugin>());
  plugins.push_back(std::make_unique<plugins::node_error_plugin::NodeErrorPlugin>());
  plugins.push_back(std::make_unique<plugins::noise_filter_plugin::NoiseFilterPlugin>());
  plugins.push_back(std::make_unique<plugins::generic_text_plugin::GenericTextPlugin>());
  plugins.push_back(std::make_unique<plugins::php_ruby_plugin::PhpRubyPlugin>(true));
  plugins.push_back(std::make_unique<plugins::protobuf_plugin::ProtobufPlugin>());
  plugins.push_back(std::make_unique<plugins::pulumi_plugin::PulumiPlugin>());
  plugins.push_back(std::make_unique<plugins::privacy_plugin::PrivacyPlugin>());
  plugins.push_back(std::make_unique<plugins::pytest_plugin::PytestPlugin>());
  plugins.push_back(std::make_unique<plugins::python_traceback_plugin::PythonTracebackPlugin>());
  plugins.push_back(std::make_unique<plugins::shell_session_plugin::ShellSessionPlugin>());
  plugins.push_back(std::make_unique<plugins::smart_code_plugin::SmartCodePlugin>());
  plugins.push_back(std::make_unique<plugins::smart_path_plugin::SmartPathPlugin>());
  plugins.push_back(std::make_unique<plugins::spring_boot_plugin::SpringBootPlugin>());
  plugins.push_back(std::make_unique<plugins::sql_plugin::SqlPlugin>());
  plugins.push_back(std::make_unique<plugins::static_rule_plugin::SimpleRulePlugin>());
  plugins.push_back(std::make_unique<plugins::syslog_plugin::SyslogPlugin>());
  plugins.push_back(std::make_unique<plugins::terraform_plugin::TerraformPlugin>());
  plugins.push_back(std::make_unique<plugins::toml_ini_plugin::TomlIniPlugin>());
  plugins.push_back(std::make_unique<plugins::xml_html_plugin::XmlHtmlPlugin>());
  plugins.push_back(std::make_unique<plugins::vcs_plugin::VcsPlugin>());
  plugins.push_back(std::make_unique<plugins::git_diff_plugin::GitDiffPlugin>(
      plugins::git_diff_plugin::GitDiffPlugin::kName, plugins::git_diff_plugin::GitDiffPlugin::kContextLines,
      plugins::git_diff_plugin::GitDiffPlugin::kPriority));
  plugins.push_back(std::make_unique<plugins::yaml_plugin::YamlPlugin>());
  return plugins;
}

}  // namespace quellarix::cli::app
