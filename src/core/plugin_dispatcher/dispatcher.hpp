// The dispatcher that picks a plugin for each slice.
// The dispatcher strips escape sequences, keeps a "sticky" plugin while it
// still recognises the text, skips short keyword-free slices, tries rated
// candidates in rank order under containment (asking a detect only when its
// answer could still come first), and runs follow-up chains.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/arena.hpp"
#include "core/compression/output.hpp"
#include "core/plugin/plugin.hpp"
#include "core/dictionary_engine/engine.hpp"
#include "core/error_isolation/safe_executor.hpp"
#include "core/plugin_dispatcher/plugin_set.hpp"
#include "core/text_slicer/slice.hpp"

namespace quellarix::core::dictionary_engine { class DictionaryEngine; }
namespace quellarix::core::dedup_engine { class DedupEngine; }
namespace quellarix::core::timestamp_converter { struct TimestampConverter; }
namespace quellarix::core::regex { class LiteralSet; }
namespace quellarix::core::result_nets { class RoadNets; }
namespace quellarix::core::plugin_dispatcher { class GateIndex; }

namespace quellarix::core::plugin_dispatcher {

using plugin::CompressResult;
using plugin::Plugin;
using plugin::PluginContext;
using plugin::PluginList;
using plugin::Detection;

struct PluginAuditDescriptor {
  std::string plugin_id;
  uint8_t priority = 0;
  std::string text() const { return plugin_id + "@" + std::to_string(priority); }
};

struct PluginAuditEffect {
  std::string plugin_id;
  uint8_t priority = 0;
  uint64_t invocation_count = 0;
  uint64_t input_bytes = 0;
  uint64_t output_estimated_bytes = 0;
  bool changed = false;
};

enum class ParseTier : uint8_t { Full = 0, Degraded = 1, Passthrough = 2 };

// The names of the plugins a slice's content suggests, read by the
// dispatcher only when two candidates remain: given as they are, or computed
// on the first read (most slices never need them).
class SliceHints {
 public:
  using Names = std::span<const std::string_view>;
  // Whether a plugin's name can be among the hints.
  using MayName = bool (*)(std::string_view plugin);
  SliceHints() = default;
  SliceHints(Names names) : names_(names) {}  // NOLINT(google-explicit-constructor): a list is its own hints
  // Hints computed on the first read; with `may_name`, they never name a
  // plugin it turns down.
  explicit SliceHints(std::function<Names()> compute, MayName may_name = nullptr)
      : compute_(std::move(compute)), may_name_(may_name) {}

  [[nodiscard]] Names get() const {
    if (compute_) {
      names_ = compute_();
      compute_ = nullptr;
    }
    return names_;
  }
  // Whether the hints are computed (may_name is then exact).
  [[nodiscard]] bool known() const { return !compute_; }
  // Whether the hints may name `plugin` (true when that is not known).
  [[nodiscard]] bool may_name(std::string_view plugin) const {
    if (!compute_) return std::find(names_.begin(), names_.end(), plugin) != names_.end();
    return may_name_ == nullptr || may_name_(plugin);
  }

 private:
  mutable Names names_;
  mutable std::function<Names()> compute_;
  MayName may_name_ = nullptr;
};

class PluginDispatcher {
 public:
  PluginDispatcher(std::shared_ptr<const PluginSet> plugins, uint64_t time_budget_ms,
                   const error_isolation::SafeExecutor& executor);
  // A set of these plugins of the dispatcher's own.
  PluginDispatcher(PluginList plugins, uint64_t time_budget_ms, const error_isolation::SafeExecutor& executor);
  ~PluginDispatcher();
  PluginDispatcher(const PluginDispatcher&) = delete;
  PluginDispatcher& operator=(const PluginDispatcher&) = delete;

  // With `nets`, every result (pass-through included) goes through the
  // road's result nets before it is handed back.
  CompressResult dispatch_slice_sticky(const text_slicer::Slice& slice,
                                       const SliceHints& hints,
                                       const PluginContext& ctx,
                                       std::optional<std::string>& sticky,
                                       result_nets::RoadNets* nets = nullptr) const;

  // The plugin's compress of the slice, its follow-up plugins run over the
  // text tokens of the result; none when the compress fails.
  std::optional<CompressResult> compress_with_follow_ups(
      const Plugin& plugin, const text_slicer::Slice& slice, const PluginContext& ctx,
      uint32_t depth) const;

  std::optional<std::string> unwrap_recursive(std::string_view text) const;

  bool is_plugin_blacklisted(std::string_view name) const;
  void record_plugin_failure(std::string_view name) const;

  void begin_audit_trace();
  std::vector<PluginAuditEffect> take_audit_effects();
  std::vector<PluginAuditDescriptor> audit_plugin_chain() const;

  // Gated detection (on at construction): detect runs only for plugins whose
  // gate the slice passes. Off, every plugin is asked; the documents are the
  // same, only slower. Set before the first dispatch.
  void set_gated_detection(bool on) { gated_ = on; }
  bool gated_detection() const { return gated_; }

  const Plugin* find(std::string_view name) const;
  const PluginList& plugins() const { return set_->plugins(); }
  const PluginSet& plugin_set() const { return *set_; }
  uint64_t time_budget_ms() const { return time_budget_ms_; }

  // Escape bytes removed so far; the audit record reads and resets it.
  uint64_t take_ansi_bytes_removed() { return ansi_bytes_removed_.exchange(0); }
  // Breakdown counts per plugin since the last drain.
  std::unordered_map<std::string, uint32_t> drain_panic_counts() const;

 private:
  // compress_with_follow_ups, noting in `chain` (when given) each plugin
  // whose output the result holds; with `nets`, a follow-up's rewrite that
  // grows its text is dropped. `prepared`: what the plugin's detect read of
  // this slice, handed to its compress. `index`: the plugin's position in
  // the set, or npos for a plugin the set does not hold.
  std::optional<CompressResult> run_chain(const Plugin& plugin, size_t index, const text_slicer::Slice& slice,
                                          const PluginContext& ctx, uint32_t depth,
                                          std::vector<const Plugin*>* chain,
                                          result_nets::RoadNets* nets,
                                          const plugin::Prepared* prepared = nullptr) const;
  // detect under containment: a breakdown counts against the plugin, sets
  // `*broke_down` (when given) and answers no match. `gate_entries` is what
  // the context hands the plugin.
  Detection contained_detect(const Plugin& plugin, const text_slicer::Slice& slice,
                             const PluginContext& ctx, uint64_t gate_entries = ~uint64_t{0},
                             bool* broke_down = nullptr) const;
  // The entries of the gate of the plugin at `index` that `slice` holds (0:
  // the gate turns it away); every bit when gating is off or the call's
  // state bypasses the gate.
  uint64_t gate_entries_for(size_t index, const text_slicer::Slice& slice, const PluginContext& ctx) const;
  void record_plugin_breakdown(std::string_view name) const;

  std::shared_ptr<const PluginSet> set_;
  const PluginList& plugins_ = set_->plugins();
  error_isolation::SafeExecutor executor_;
  uint64_t time_budget_ms_;
  std::shared_ptr<const regex::LiteralSet> quick_keywords_;
  bool gated_ = true;

  mutable std::mutex failures_mu_;  // lock A
  mutable std::unordered_map<std::string, uint32_t> failure_counts_;
  // Set once any plugin reaches the blacklist; until then the check, made for
  // every plugin on every slice, takes no lock.
  mutable std::atomic<bool> any_blacklisted_{false};
  mutable std::mutex panics_mu_;    // lock B
  mutable std::unordered_map<std::string, uint32_t> panic_counts_;
  mutable std::mutex effects_mu_;   // lock C
  mutable std::vector<PluginAuditEffect> audit_effects_;
  mutable std::atomic<uint64_t> ansi_bytes_removed_{0};
  std::atomic<bool> audit_active_{false};
};

namespace methods {

CompressResult with_parse_tier(CompressResult&& result, ParseTier tier, std::string_view reason);
// Whether `text` holds a naked colour code ("[31m", "[0;1m") that the ANSI
// stripping removes when no escape byte precedes it.
[[nodiscard]] bool may_hold_naked_code(std::string_view text);
// The slice with its escape sequences removed (a copy in the arena), or the
// slice itself when there were none.
text_slicer::Slice strip_ansi_slice(const text_slicer::Slice& slice, TextArena& arena);
// Estimated output bytes of a token list: text lengths, markers plus 4.
uint64_t estimated_size(const compression::TokenList& tokens);

}  // namespace methods

}  // namespace quellarix::core::plugin_dispatcher
