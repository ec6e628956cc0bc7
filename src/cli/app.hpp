// The plugin registry: the complete plugin set in its fixed order. The order
// breaks the last ties between equal candidates, is the order unwrapping is
// offered in and breaks ties between equal priorities at restoration.
#pragma once

#include <memory>
#include <string_view>

#include "core/compression_pipeline/pipeline.hpp"
#include "core/plugin/plugin.hpp"
#include "core/plugin/registry.hpp"
#include "core/plugin_dispatcher/plugin_set.hpp"

namespace quellarix::cli::app {

// Every row of the registry, in order, built or not.
[[nodiscard]] core::plugin::Registry registry();

// A fresh list of the plugins that are built, in registry order. Built anew
// on every call: constructors re-read the files they depend on.
[[nodiscard]] core::plugin::PluginList get_plugins();

// The plugins every library call uses, in registry order: built once per
// process (on the first call) and shared (plugins are immutable and
// thread-safe); what a call reads of its surroundings reaches them through
// the call's environment. Safe to call from several threads at once.
[[nodiscard]] std::shared_ptr<const core::plugin_dispatcher::PluginSet> plugin_set();

// The pipeline configuration the library's entry points use: the defaults,
// with the registry for the choice of a seed plugin.
[[nodiscard]] core::compression_pipeline::PipelineConfig standard_config();

}  // namespace quellarix::cli::app
