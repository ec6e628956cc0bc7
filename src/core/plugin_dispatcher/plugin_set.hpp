// The plugins a process compresses and restores with, and everything read
// from them once: their names, the index of their gates, the literals their
// decoders key on and the order restoration runs them in. Built once and
// shared by every call; immutable, so threads read it without locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/decoder_shield/decoder_shield.hpp"
#include "core/plugin/plugin.hpp"

namespace quellarix::core::plugin_dispatcher {

class GateIndex;

class PluginSet {
 public:
  // Takes the plugins in their fixed order (the registry's), which breaks
  // the last ties between candidates and between equal priorities.
  explicit PluginSet(plugin::PluginList plugins);
  PluginSet(const PluginSet&) = delete;
  PluginSet& operator=(const PluginSet&) = delete;
  ~PluginSet();

  static constexpr size_t npos = static_cast<size_t>(-1);

  [[nodiscard]] const plugin::PluginList& plugins() const { return plugins_; }
  [[nodiscard]] size_t size() const { return plugins_.size(); }
  [[nodiscard]] const plugin::Plugin& operator[](size_t at) const { return *plugins_[at]; }
  // The position of the plugin of that name (the later one when two share
  // it); npos for an unknown name.
  [[nodiscard]] size_t index_of(std::string_view name) const;
  [[nodiscard]] const plugin::Plugin* find(std::string_view name) const {
    const size_t at = index_of(name);
    return at < plugins_.size() ? plugins_[at].get() : nullptr;
  }
  // The index of the plugins' gates, positions as in plugins(); null when a
  // gate pattern does not compile (every plugin is then asked). Compiled on
  // first use: a set that only restores never needs it.
  [[nodiscard]] const GateIndex* gates() const;
  [[nodiscard]] const decoder_shield::DecoderLiterals& decoder_literals() const { return *decoder_literals_; }
  // The plugins by priority, the fixed order breaking ties.
  [[nodiscard]] std::span<const plugin::Plugin* const> restoration_order() const { return restoration_order_; }
  // Those of them that declare decoder literals, in the same order.
  [[nodiscard]] std::span<const plugin::Plugin* const> decoders() const { return decoders_; }
  // The highest confidence the detect of the plugin at `at` can answer
  // (infinity for a bound that is not a number).
  [[nodiscard]] float confidence_bound(size_t at) const { return confidence_bounds_[at]; }
  // The positions of the plugins in the order their best possible answers
  // rank them: bound first, then priority, then the fixed order.
  [[nodiscard]] std::span<const uint32_t> rank_order() const { return rank_order_; }
  // The positions of the plugin's follow-ups (next_plugins(), read once),
  // in its order; names no plugin of the set has are left out.
  [[nodiscard]] std::span<const uint32_t> follow_ups(size_t at) const {
    return std::span<const uint32_t>(follow_ups_).subspan(follow_up_start_[at],
                                                          follow_up_start_[at + 1] - follow_up_start_[at]);
  }

 private:
  plugin::PluginList plugins_;
  // By name: each name once, sorted, with its plugin's position.
  std::vector<std::pair<std::string_view, size_t>> index_;
  std::unique_ptr<const decoder_shield::DecoderLiterals> decoder_literals_;
  std::vector<const plugin::Plugin*> restoration_order_;
  std::vector<const plugin::Plugin*> decoders_;
  std::vector<float> confidence_bounds_;
  std::vector<uint32_t> rank_order_;
  // Plugin i's follow-ups: follow_ups_[follow_up_start_[i], follow_up_start_[i + 1]).
  std::vector<uint32_t> follow_ups_;
  std::vector<uint32_t> follow_up_start_;
  mutable std::once_flag gates_built_;
  mutable std::unique_ptr<const GateIndex> gates_;
};

}  // namespace quellarix::core::plugin_dispatcher
