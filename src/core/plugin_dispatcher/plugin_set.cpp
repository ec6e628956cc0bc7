/*
 * Derives once, in the constructor, the lookup tables that dispatch and restoration read: names to
 * positions, orderings, confidence bounds and follow-up lists. Positions in the plugin list tie
 * the tables together, so that list must not change afterwards. The gate index alone waits for its
 * first request.
 */
#include "core/plugin_dispatcher/plugin_set.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "core/logging.hpp"
#include "core/plugin_dispatcher/gate.hpp"

namespace quellarix::core::plugin_dispatcher {
namespace {

const std::shared_ptr<spdlog::logger>& set_log() {
  static const auto logger = logging::logger("core::plugin_dispatcher::methods");
  return logger;
}

}  // namespace

PluginSet::PluginSet(plugin::PluginList plugins)
    : plugins_(std::move(plugins)),
      decoder_literals_(std::make_unique<const decoder_shield::DecoderLiterals>(plugins_)) {
  // A plugin's name lives as long as the plugin, which the set owns.
  index_.reserve(plugins_.size());
  for (size_t i = 0; i < plugins_.size(); ++i) index_.emplace_back(plugins_[i]->name(), i);
  // Pairs sort by name, then position, so plugins sharing a name end up adjacent with the latest
  // last. Names a, b, a give (a,0), (a,2), (b,1), and the loop below leaves a at 2 and b at 1. The
  // earlier plugin loses only its name lookup; it stays in the list and the orderings.
  std::sort(index_.begin(), index_.end());
  std::vector<std::pair<std::string_view, size_t>> unique;
  unique.reserve(index_.size());
  for (const auto& entry : index_) {
    if (!unique.empty() && unique.back().first == entry.first) {
      set_log()->warn("duplicate plugin name registered: {}", entry.first);
      unique.back().second = entry.second;
    } else {
      unique.push_back(entry);
    }
  }
  index_ = std::move(unique);
  restoration_order_.reserve(plugins_.size());
  for (const auto& p : plugins_) restoration_order_.push_back(p.get());
  std::stable_sort(restoration_order_.begin(), restoration_order_.end(),
                   [](const plugin::Plugin* a, const plugin::Plugin* b) { return a->priority() < b->priority(); });
  for (const plugin::Plugin* p : restoration_order_) {
    const auto literals = p->decoder_literals();
    if (std::any_of(literals.begin(), literals.end(), [](std::string_view l) { return !l.empty(); })) {
      decoders_.push_back(p);
    }
  }
  confidence_bounds_.reserve(plugins_.size());
  rank_order_.reserve(plugins_.size());
  for (size_t i = 0; i < plugins_.size(); ++i) {
    const float bound = plugins_[i]->confidence_bound();
    // A NaN would break the strict ordering the sort below needs; infinity ranks such a plugin
    // first instead.
    confidence_bounds_.push_back(std::isnan(bound) ? std::numeric_limits<float>::infinity() : bound);
    rank_order_.push_back(static_cast<uint32_t>(i));
  }
  std::stable_sort(rank_order_.begin(), rank_order_.end(), [this](uint32_t a, uint32_t b) {
    if (confidence_bounds_[a] != confidence_bounds_[b]) return confidence_bounds_[a] > confidence_bounds_[b];
    return plugins_[a]->priority() < plugins_[b]->priority();
  });
  follow_up_start_.reserve(plugins_.size() + 1);
  follow_up_start_.push_back(0);
  for (const auto& p : plugins_) {
    for (std::string_view name : p->next_plugins()) {
      // Needs the finished name index, as index_of searches it by halves. An unknown name gives
      // npos, the largest size_t, which fails this test.
      if (const size_t at = index_of(name); at < plugins_.size()) follow_ups_.push_back(static_cast<uint32_t>(at));
    }
    // Closes the plugin's range even when it added nothing: 2, 0 and 1 known follow-ups give
    // starts 0, 2, 2, 3.
    follow_up_start_.push_back(static_cast<uint32_t>(follow_ups_.size()));
  }
}

PluginSet::~PluginSet() = default;

size_t PluginSet::index_of(std::string_view name) const {
  const auto it = std::lower_bound(index_.begin(), index_.end(), name,
                                   [](const auto& entry, std::string_view n) { return entry.first < n; });
  return it != index_.end() && it->first == name ? it->second : npos;
}

const GateIndex* PluginSet::gates() const {
  // Concurrent first callers wait here for one build. A caught failure still counts as done, so
  // the pointer stays null and later calls don't retry or warn again.
  std::call_once(gates_built_, [this] {
    std::vector<const plugin::Plugin*> list;
    list.reserve(plugins_.size());
    for (const auto& p : plugins_) list.push_back(p.get());
    try {
      gates_ = std::make_unique<const GateIndex>(list);
    } catch (const std::exception& e) {
      // A gate pattern that does not compile (a rule file's, say) costs the
      // speed of gating, never a match: every plugin is asked.
      set_log()->warn("gated detection off: {}", e.what());
    }
  });
  return gates_.get();
}

}  // namespace quellarix::core::plugin_dispatcher
