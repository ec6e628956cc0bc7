// One row of the plugin registry: a plugin's name, its priority, how to build
// it and the document categories that start a large input with it as the
// seed plugin. The registry table itself lives above the core, beside the
// plugins; the core reads it through a span.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "core/content_classifier/model.hpp"
#include "core/plugin/plugin.hpp"

namespace quellarix::core::plugin {

// A set of content categories as bits, one per Category::Value.
using CategorySet = std::uint32_t;

template <typename... Values>
constexpr CategorySet categories(Values... values) {
  return ((CategorySet{1} << static_cast<unsigned>(values)) | ... | CategorySet{0});
}

struct PluginDescriptor {
  std::string_view name;
  std::uint8_t priority = 0;
  // Builds a fresh plugin; null for a registry slot whose plugin is not built.
  std::unique_ptr<Plugin> (*make)() = nullptr;
  CategorySet seed_categories = 0;

  [[nodiscard]] constexpr bool seeds(content_classifier::Category category) const {
    return (seed_categories >> category.index()) & 1u;
  }
};

using Registry = std::span<const PluginDescriptor>;

// The seed plugin of a document category: the first row that lists the
// category; none for a category no row lists.
[[nodiscard]] constexpr std::optional<std::string_view> seed_plugin_for(
    Registry registry, content_classifier::Category category) {
  for (const PluginDescriptor& row : registry) {
    if (row.seeds(category)) return row.name;
  }
  return std::nullopt;
}

}  // namespace quellarix::core::plugin
