/*
 * Holds the table of all plugins the program knows and turns it into what a compression pipeline
 * needs. Each table row pairs a plugin's name, priority and seed categories with a function that
 * builds it. One path hands out the table itself, which standard_config places in a pipeline
 * configuration; the other runs the build functions in table order and wraps the plugins in one
 * immutable set. That set is created on first use and shared by every caller in the process, so
 * plugins must not keep the state of a single call.
 */
#include "cli/app.hpp"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "plugins/android_gradle_plugin/types.hpp"
#include "plugins/ansible_plugin/types.hpp"
#include "plugins/ansi_cleaner_plugin/types.hpp"
#include "plugins/artifact_summary_plugin/plugin.hpp"
#include "plugins/bazel_plugin/types.hpp"
#include "plugins/ci_log_plugin/plugin.hpp"
#include "plugins/cloud_log_plugin/types.hpp"
#include "plugins/cloudformation_plugin/types.hpp"
#include "plugins/db_log_plugin/types.hpp"
#include "plugins/dotnet_plugin/types.hpp"
#include "plugins/gcc_log_plugin/types.hpp"
#include "plugins/generic_text_plugin/plugin.hpp"
#include "plugins/git_diff_plugin/types.hpp"
#include "plugins/helm_plugin/types.hpp"
#include "plugins/java_stack_plugin/types.hpp"
#include "plugins/json_plugin/types.hpp"
#include "plugins/kubernetes_docker_plugin/types.hpp"
#include "plugins/ls_listing_plugin/types.hpp"
#include "plugins/markdown_plugin/plugin.hpp"
#include "plugins/maven_plugin/plugin.hpp"
#include "plugins/ndjson_plugin/plugin.hpp"
#include "plugins/node_error_plugin/types.hpp"
#include "plugins/nodejs_plugin/types.hpp"
#include "plugins/noise_filter_plugin/plugin.hpp"
#include "plugins/php_ruby_plugin/types.hpp"
#include "plugins/privacy_plugin/types.hpp"
#include "plugins/protobuf_plugin/types.hpp"
#include "plugins/pulumi_plugin/types.hpp"
#include "plugins/pytest_plugin/types.hpp"
#include "plugins/python_traceback_plugin/types.hpp"
#include "plugins/rust_go_plugin/types.hpp"
#include "plugins/shell_session_plugin/types.hpp"
#include "plugins/smart_code_plugin/types.hpp"
#include "plugins/smart_path_plugin/types.hpp"
#include "plugins/spring_boot_plugin/plugin.hpp"
#include "plugins/sql_plugin/plugin.hpp"
#include "plugins/static_rule_plugin/plugin.hpp"
#include "plugins/syslog_plugin/types.hpp"
#include "plugins/terraform_plugin/types.hpp"
#include "plugins/toml_ini_plugin/types.hpp"
#include "plugins/unity_unreal_plugin/types.hpp"
#include "plugins/vcs_plugin/plugin.hpp"
#include "plugins/web_log_plugin/plugin.hpp"
#include "plugins/webpack_vite_plugin/types.hpp"
#include "plugins/xcode_log_plugin/types.hpp"
#include "plugins/xml_html_plugin/types.hpp"
#include "plugins/yaml_plugin/types.hpp"

namespace quellarix::cli::app {
namespace {

using core::content_classifier::Category;
using core::plugin::categories;
using core::plugin::CategorySet;
using core::plugin::PluginDescriptor;
using Owned = std::unique_ptr<core::plugin::Plugin>;

// The builder used by rows that name no other. It needs P to have a default constructor and to
// derive from Plugin, since the pointer is converted to the base type on return.
template <typename P>
Owned make() {
  return std::make_unique<P>();
}

// Plugins the registry assembles from its own values.
Owned make_php_ruby() {
  // Needs its own builder because make<P>() passes no constructor arguments; the same goes for the
  // Maven and .NET builders below.
  return std::make_unique<plugins::php_ruby_plugin::PhpRubyPlugin>(/*strip_html_enabled=*/true);
}
Owned make_maven() {
  return std::make_unique<plugins::maven_plugin::MavenPlugin>(/*fold_javadoc=*/true, /*fold_downloads=*/true);
}
Owned make_dotnet() {
  return std::make_unique<plugins::dotnet_plugin::DotNetPlugin>(/*stack_traces=*/true, /*msbuild=*/true,
                                                                /*extra=*/true);
}
// Privacy and vcs are shared by every call like the others: what they read
// of a call's surroundings reaches them through the call's environment.
Owned make_privacy() {
  // The constructor is given the result of the plugin's own static base().
  return std::make_unique<plugins::privacy_plugin::PrivacyPlugin>(plugins::privacy_plugin::PrivacyPlugin::base());
}
// The plugin's own factory supplies the instance, so no settings are chosen here.
Owned make_vcs() { return plugins::vcs_plugin::VcsPlugin::process_wide(); }
Owned make_git_diff() {
  using plugins::git_diff_plugin::GitDiffPlugin;
  // The name and priority passed here are the same constants that row() reads for the table, so
  // the table entry and the plugin built from it are given equal values.
  return std::make_unique<GitDiffPlugin>(GitDiffPlugin::kName, GitDiffPlugin::kContextLines,
                                         GitDiffPlugin::kPriority);
}

// The row of a built plugin: its name and priority are the plugin's own.
template <typename P>
constexpr PluginDescriptor row(CategorySet seeds = 0, Owned (*build)() = make<P>) {
  // The values are in the field order of PluginDescriptor, and `build` becomes the `make` field
  // that get_plugins calls. row<JsonPlugin>() thus gives no seed categories and make<JsonPlugin>.
  // Since `seeds` comes first, a row with its own builder but no categories must pass 0
  // explicitly, as privacy and vcs do.
  return {P::kName, P::kPriority, build, seeds};
}

// The registry, in its fixed order. A plugin joins the library with its
// folder and its row here; a row whose `make` is null holds the slot (name,
// priority, seed categories) of a plugin that is not built.
constexpr PluginDescriptor kRegistry[] = {
    row<plugins::android_gradle_plugin::AndroidGradlePlugin>(categories(Category::gradle)),
    row<plugins::ansible_plugin::AnsiblePlugin>(categories(Category::ansible)),
    row<plugins::ansi_cleaner_plugin::AnsiCleanerPlugin>(),
    row<plugins::artifact_summary_plugin::ArtifactSummaryPlugin>(),
    row<plugins::bazel_plugin::BazelPlugin>(categories(Category::bazel)),
    row<plugins::cloud_log_plugin::CloudLogPlugin>(categories(Category::cloud_log)),
    row<plugins::cloudformation_plugin::CloudFormationPlugin>(categories(Category::cloudformation)),
    row<plugins::ci_log_plugin::CiLogPlugin>(categories(Category::ci_log)),
    row<plugins::db_log_plugin::DbLogPlugin>(categories(Category::db_log)),
    row<plugins::dotnet_plugin::DotNetPlugin>(categories(Category::dotnet), make_dotnet),
    row<plugins::gcc_log_plugin::GccLogPlugin>(categories(Category::gcc)),
    row<plugins::helm_plugin::HelmPlugin>(categories(Category::helm)),
    row<plugins::java_stack_plugin::JavaStackPlugin>(categories(Category::java)),
    row<plugins::json_plugin::JsonPlugin>(),
    row<plugins::kubernetes_docker_plugin::KubernetesDockerPlugin>(categories(Category::docker_k8s)),
    row<plugins::ls_listing_plugin::LsListingPlugin>(),
    row<plugins::ndjson_plugin::NdjsonPlugin>(),
    row<plugins::markdown_plugin::MarkdownPlugin>(),
    row<plugins::maven_plugin::MavenPlugin>(categories(Category::maven), make_maven),
    row<plugins::node_error_plugin::NodeErrorPlugin>(),
    row<plugins::nodejs_plugin::NodeJsPlugin>(categories(Category::node)),
    row<plugins::noise_filter_plugin::NoiseFilterPlugin>(),
    row<plugins::generic_text_plugin::GenericTextPlugin>(),
    row<plugins::php_ruby_plugin::PhpRubyPlugin>(categories(Category::php_ruby), make_php_ruby),
    row<plugins::protobuf_plugin::ProtobufPlugin>(),
    row<plugins::pulumi_plugin::PulumiPlugin>(categories(Category::pulumi)),
    row<plugins::privacy_plugin::PrivacyPlugin>(0, make_privacy),
    row<plugins::pytest_plugin::PytestPlugin>(categories(Category::test)),
    row<plugins::python_traceback_plugin::PythonTracebackPlugin>(categories(Category::python_traceback)),
    row<plugins::rust_go_plugin::RustGoPlugin>(categories(Category::cargo, Category::golang)),
    row<plugins::shell_session_plugin::ShellSessionPlugin>(),
    row<plugins::smart_code_plugin::SmartCodePlugin>(),
    row<plugins::smart_path_plugin::SmartPathPlugin>(),
    row<plugins::spring_boot_plugin::SpringBootPlugin>(categories(Category::spring_boot)),
    row<plugins::sql_plugin::SqlPlugin>(categories(Category::sql)),
    row<plugins::static_rule_plugin::SimpleRulePlugin>(),
    row<plugins::syslog_plugin::SyslogPlugin>(categories(Category::syslog)),
    row<plugins::terraform_plugin::TerraformPlugin>(categories(Category::terraform)),
    row<plugins::toml_ini_plugin::TomlIniPlugin>(),
    row<plugins::unity_unreal_plugin::UnityUnrealPlugin>(categories(Category::unity_unreal)),
    row<plugins::web_log_plugin::WebLogPlugin>(categories(Category::web_log)),
    row<plugins::xcode_log_plugin::XcodeLogPlugin>(categories(Category::xcode)),
    row<plugins::webpack_vite_plugin::WebpackVitePlugin>(categories(Category::web)),
    row<plugins::xml_html_plugin::XmlHtmlPlugin>(),
    row<plugins::vcs_plugin::VcsPlugin>(0, make_vcs),
    row<plugins::git_diff_plugin::GitDiffPlugin>(categories(Category::git_diff), make_git_diff),
    row<plugins::yaml_plugin::YamlPlugin>(),
};
// Stops the build when a row is added or dropped without changing this number. It checks the count
// only, so replacing one row with another or reordering them passes unnoticed.
static_assert(std::size(kRegistry) == 47);

}  // namespace

// The table is a constant with static storage, so it stays valid for the whole run and can be read
// from several threads.
core::plugin::Registry registry() { return kRegistry; }

// Builds a new, separate instance of every plugin on each call and keeps the table order. Code
// that wants the shared instances uses plugin_set() instead.
core::plugin::PluginList get_plugins() {
  core::plugin::PluginList plugins;
  plugins.reserve(std::size(kRegistry));
  // Inside this loop `row` is the table entry and hides the row() template used to fill the table.
  for (const PluginDescriptor& row : kRegistry) {
    // Rows without a builder are skipped, so the list may be shorter than the table, and a
    // position in one need not match the same position in the other.
    if (row.make != nullptr) plugins.push_back(row.make());
  }
  return plugins;
}

namespace {

// Built on the first call, so importing the module costs nothing; the
// patterns the plugins compile on first use stay with them. Never
// destroyed: a call still running on another thread while the process exits
// keeps its plugins.
const std::shared_ptr<const core::plugin_dispatcher::PluginSet>& shared_plugin_set() {
  // Initialisation of a local static is thread-safe: if several threads arrive first together, one
  // builds the set and the others wait. The static is a plain pointer to a heap-allocated
  // shared_ptr, so no destructor runs at exit, and the reference it holds keeps the count above
  // zero even after all callers have released theirs.
  static const auto* const shared =
      new std::shared_ptr<const core::plugin_dispatcher::PluginSet>(
          std::make_shared<const core::plugin_dispatcher::PluginSet>(get_plugins()));
  return *shared;
}

}  // namespace

// Returns a copy of the shared_ptr, which raises the reference count but builds nothing after the
// first call. This keeps it cheap to create a pipeline per call, as the benchmarks do in their
// loops.
std::shared_ptr<const core::plugin_dispatcher::PluginSet> plugin_set() { return shared_plugin_set(); }

// Sets the registry and leaves every other field at its default. The result is the caller's own
// copy, free to be adjusted before use, for instance by raising parallel_threshold_bytes. The
// plugins are not part of it: a pipeline takes plugin_set() as a separate argument, and both come
// from the same table.
core::compression_pipeline::PipelineConfig standard_config() {
  core::compression_pipeline::PipelineConfig config;
  config.registry = registry();
  return config;
}

}  // namespace quellarix::cli::app
