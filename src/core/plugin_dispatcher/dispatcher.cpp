#include <algorithm>
#include <cassert>

#include "core/dedup_engine/engine.hpp"
#include "core/dictionary_manager/manager.hpp"
#include "core/logging.hpp"
#include "core/plugin_dispatcher/gate.hpp"
#include "core/plugin_dispatcher/dispatcher.hpp"
#include "core/regex/regex.hpp"
#include "core/result_nets/slice_nets.hpp"
#include "core/utils/strip_ansi.hpp"

namespace quellarix::core::plugin_dispatcher {

using compression::Token;
using compression::TokenKind;
using compression::TokenList;
using text_slicer::Slice;

namespace {

constexpr uint32_t kMaxChainDepth = 6;
constexpr size_t kMaxUnwraps = 5;
constexpr size_t kQuickSkipLimit = 1000;
constexpr uint32_t kBlacklistFailures = 3;

const std::shared_ptr<const regex::LiteralSet>& quick_keyword_matcher() {
  static const auto matcher = std::make_shared<const regex::LiteralSet>(std::vector<std::string>{
      "gcc", "g++", "make[", "error:", "warning:", "note:", "at ", "Traceback", "Exception",
      "Caused by:", "{", "[", "http", "https", "diff --git", "--- ", "+++ ", "SELECT", "INSERT",
      "UPDATE", "DELETE", "/", "\\", ".", "-", "_", ":", "=", "toml"});
  return matcher;
}

const std::shared_ptr<spdlog::logger>& log() {
  static const auto logger = logging::logger("core::plugin_dispatcher::methods");
  return logger;
}

// The round of one slice keeps its lists in this thread's storage, which a
// round inside another would clear under it: a debug build holds that none
// does.
class OneRoundPerThread {
 public:
#ifndef NDEBUG
  OneRoundPerThread() { assert(++depth() == 1); }
  ~OneRoundPerThread() { --depth(); }

 private:
  static int& depth() {
    thread_local int rounds = 0;
    return rounds;
  }
#endif
};

// What one plugin's attempt at a slice registers: the entries of the road's
// dictionary (the follow-ups' included) and the line references of the
// plugins' de-duplication, which stand for such entries. An attempt whose
// result the core does not keep (the plugin broke down, a net handed the
// slice back, a follow-up's rewrite was dropped) takes all of it back, so
// that a refused result leaves no entry, number or memory behind. Every
// attempt is kept or taken back, an inner one before the one around it.
class Attempt {
 public:
  explicit Attempt(const PluginContext& ctx)
      : manager_(ctx.dict.manager()),
        dedup_(ctx.dedup),
        mark_(manager_ != nullptr ? manager_->mark() : dictionary_manager::DictionaryManager::Mark{}),
        dedup_mark_(dedup_.mark()) {}
  Attempt(const Attempt&) = delete;
  Attempt& operator=(const Attempt&) = delete;
  // Left by an exception: what it registered stays, as before attempts
  // could be taken back.
  ~Attempt() { keep(); }

  void keep() {
    if (manager_ != nullptr && !settled_) manager_->release(mark_);
    settled_ = true;
  }
  // `nets`: the road's, which may have noted the entries.
  void take_back(result_nets::RoadNets* nets) {
    if (settled_) return;
    settled_ = true;
    // An inert mark (a manager shared by threads) takes nothing back, and
    // the line references keep the entries they stand for.
    if (!mark_.active) return;
    if (nets != nullptr) nets->forget_entries_after(mark_);
    dedup_.roll_back(dedup_mark_);
    manager_->roll_back(mark_);
  }

 private:
  dictionary_manager::DictionaryManager* manager_;
  dedup_engine::DedupEngine& dedup_;
  dictionary_manager::DictionaryManager::Mark mark_;
  size_t dedup_mark_;
  bool settled_ = false;
};

CompressResult passthrough(const Slice& working) {
  CompressResult r;
  r.tokens.push_back(Token::text_view(working.content));
  return r;
}

constexpr uint32_t kNothingPrepared = UINT32_MAX;

// Cheap to copy: what a candidate's detect prepared waits beside the list.
struct Candidate {
  const Plugin* plugin;
  float confidence;
  uint32_t index;                           // in the plugin set
  uint32_t prepared_at = kNothingPrepared;  // in the list of prepared states
  bool tried = false;
};

// A plugin that passed its gate and whose detect is asked only when its
// answer could still come first.
struct Unasked {
  uint32_t index;
  uint64_t gate_entries;
  bool asked = false;
};

// The order candidates are tried in, short of hints: higher confidence
// first, then lower priority, then the fixed order.
bool ranks_before(float confidence_a, uint8_t priority_a, uint32_t index_a, float confidence_b,
                  uint8_t priority_b, uint32_t index_b) {
  if (confidence_a != confidence_b) return confidence_a > confidence_b;
  if (priority_a != priority_b) return priority_a < priority_b;
  return index_a < index_b;
}

}  // namespace

namespace methods {

bool may_hold_naked_code(std::string_view text) {
  // A naked colour code is "[", one or more of "0-9;", then "m": logs are
  // full of brackets ("[INFO]", "[1/3]", "[2024-03-01"), and most open no
  // such run. The runs after two brackets never overlap: one pass.
  for (size_t at = text.find('['); at != std::string_view::npos; at = text.find('[', at + 1)) {
    if (utils::naked_code_length(text, at) != 0) return true;
  }
  return false;
}

CompressResult with_parse_tier(CompressResult&& result, ParseTier tier, std::string_view reason) {
  static constexpr std::string_view kTiers[] = {"full", "degraded", "passthrough"};
  if (!result.metadata) result.metadata.emplace();
  (*result.metadata)["parse_tier"] = std::string(kTiers[static_cast<size_t>(tier)]);
  (*result.metadata)["parse_reason"] = std::string(reason);
  return std::move(result);
}

Slice strip_ansi_slice(const Slice& slice, TextArena& arena) {
  if (slice.content.find('\x1b') == std::string_view::npos && !may_hold_naked_code(slice.content)) {
    return slice;  // neither escapes nor naked colour codes: nothing to strip
  }
  std::string stripped = utils::strip_ansi(slice.content);
  if (stripped.size() == slice.content.size()) return slice;
  return slice.with_content(arena.copy(stripped));
}

uint64_t estimated_size(const TokenList& tokens) {
  uint64_t total = 0;
  for (const Token& t : tokens) total += t.str().size() + (t.kind == TokenKind::Marker ? 4 : 0);
  return total;
}

}  // namespace methods

PluginDispatcher::PluginDispatcher(std::shared_ptr<const PluginSet> plugins, uint64_t time_budget_ms,
                                   const error_isolation::SafeExecutor& executor)
    : set_(std::move(plugins)),
      executor_(std::chrono::milliseconds(time_budget_ms), executor.contains()),
      time_budget_ms_(time_budget_ms),
      quick_keywords_(quick_keyword_matcher()) {}

PluginDispatcher::PluginDispatcher(PluginList plugins, uint64_t time_budget_ms,
                                   const error_isolation::SafeExecutor& executor)
    : PluginDispatcher(std::make_shared<const PluginSet>(std::move(plugins)), time_budget_ms, executor) {}

PluginDispatcher::~PluginDispatcher() = default;

const Plugin* PluginDispatcher::find(std::string_view name) const { return set_->find(name); }

uint64_t PluginDispatcher::gate_entries_for(size_t index, const Slice& slice, const PluginContext& ctx) const {
  const GateIndex* index_of_gates = gated_ ? set_->gates() : nullptr;
  if (index_of_gates == nullptr || plugins_[index]->gate_bypassed(ctx)) return ~uint64_t{0};
  return index_of_gates->entries_of(index, slice.content, slice.slice_type);
}

bool PluginDispatcher::is_plugin_blacklisted(std::string_view name) const {
  if (!any_blacklisted_.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(failures_mu_);
  auto it = failure_counts_.find(std::string(name));
  return it != failure_counts_.end() && it->second >= kBlacklistFailures;
}

void PluginDispatcher::record_plugin_failure(std::string_view name) const {
  {
    std::lock_guard<std::mutex> lock(failures_mu_);
    uint32_t& count = failure_counts_[std::string(name)];
    if (count != UINT32_MAX) ++count;
    if (count >= kBlacklistFailures) any_blacklisted_.store(true, std::memory_order_release);
  }
  log()->warn("plugin '{}' recorded failure (blacklist counting)", name);
}

void PluginDispatcher::record_plugin_breakdown(std::string_view name) const {
  {
    std::lock_guard<std::mutex> lock(panics_mu_);
    ++panic_counts_[std::string(name)];
  }
  record_plugin_failure(name);
}

Detection PluginDispatcher::contained_detect(const Plugin& plugin, const Slice& slice,
                                            const PluginContext& ctx, uint64_t gate_entries,
                                            bool* broke_down) const {
  auto detected = executor_.catch_panic([&] {
    if (gate_entries == ~uint64_t{0}) return plugin.detect_with_context(slice, ctx);
    PluginContext gated = ctx;
    gated.gate_entries = gate_entries;
    return plugin.detect_with_context(slice, gated);
  });
  if (detected) return std::move(detected).value();
  // A detect that breaks down counts like a compression that does, and as
  // no match.
  record_plugin_breakdown(plugin.name());
  if (broke_down != nullptr) *broke_down = true;
  return std::nullopt;
}

std::unordered_map<std::string, uint32_t> PluginDispatcher::drain_panic_counts() const {
  std::lock_guard<std::mutex> lock(panics_mu_);
  std::unordered_map<std::string, uint32_t> taken;
  taken.swap(panic_counts_);
  return taken;
}

CompressResult PluginDispatcher::dispatch_slice_sticky(
    const Slice& slice, const SliceHints& slice_hints,
    const PluginContext& ctx,
    std::optional<std::string>& sticky, result_nets::RoadNets* nets) const {
  using methods::with_parse_tier;
  const Slice working = methods::strip_ansi_slice(slice, ctx.arena);
  if (working.content.size() < slice.content.size()) {
    ansi_bytes_removed_.fetch_add(slice.content.size() - working.content.size());
  }
  [[maybe_unused]] const OneRoundPerThread one_round;
  // This thread's, its room kept between slices (see the candidate lists).
  thread_local std::vector<const Plugin*> chain;
  chain.clear();
  // Settled where it lies: a result is moved once on its way out, not once
  // more through here. A result handed back takes its attempt back.
  const auto settled = [&](CompressResult&& r, Attempt& attempt) -> CompressResult&& {
    if (nets != nullptr && nets->settle(working, r, chain)) {
      attempt.take_back(nets);
    } else {
      attempt.keep();
    }
    return std::move(r);
  };
  const auto passed_through = [&](ParseTier tier, std::string_view reason) {
    CompressResult r = passthrough(working);
    if (nets != nullptr) nets->settle_passthrough(r);
    return with_parse_tier(std::move(r), tier, reason);
  };

  // The sticky plugin's answer, when it gave one without breaking down: a
  // detect gives a slice the same answer every time it is asked, so the
  // round of candidates below takes it instead of asking again. One that
  // broke down is asked again, to count as every breakdown does.
  const Plugin* asked = nullptr;
  Detection asked_answer;
  if (sticky) {
    const size_t sticky_index = set_->index_of(*sticky);
    if (const Plugin* plugin = sticky_index < plugins_.size() ? plugins_[sticky_index].get() : nullptr) {
      bool broke_down = false;
      const Detection d = contained_detect(*plugin, working, ctx, ~uint64_t{0}, &broke_down);
      if (!broke_down) {
        asked = plugin;
        asked_answer = d;
      }
      if (d && *d > 0.5f) {
        Attempt attempt(ctx);
        if (auto r = run_chain(*plugin, sticky_index, working, ctx, 0, &chain, nets, &d.prepared())) {
          return with_parse_tier(settled(std::move(*r), attempt), ParseTier::Full, "sticky_plugin");
        }
        attempt.take_back(nets);
        chain.clear();
      }
    }
  }

  if (working.content.size() < kQuickSkipLimit && !quick_keywords_->contains_any(working.content)) {
    return passed_through(ParseTier::Passthrough, "quick_skip_no_keyword");
  }

  // One pass over the slice tells which plugins can match it at all.
  std::optional<GateIndex::Hits> hits;
  if (const GateIndex* index_of_gates = gated_ ? set_->gates() : nullptr) {
    hits = index_of_gates->evaluate(working.content, working.slice_type);
  }
  // The lists below are this thread's, kept between slices so that their
  // room is found once: no slice's round runs inside another's.
  thread_local std::vector<Candidate> candidates;
  thread_local std::vector<Unasked> unasked;
  candidates.clear();
  unasked.clear();
  std::vector<plugin::Prepared> prepared;
  const auto add_candidate = [&](uint32_t index, const Detection& d) {
    // An answer of 0.1 or less (or not a number) is no candidate.
    if (!d || !(*d > 0.1f)) return;
    Candidate& c = candidates.emplace_back(Candidate{plugins_[index].get(), *d, index});
    if (!d.prepared().empty()) {
      c.prepared_at = static_cast<uint32_t>(prepared.size());
      prepared.push_back(d.prepared());
    }
  };
  // The plugins that pass their gates, in the order their bounds rank them.
  for (const uint32_t i : set_->rank_order()) {
    const Plugin& plugin = *plugins_[i];
    // Most plugins are turned away by their gate, before their name is
    // looked up on the blacklist.
    uint64_t entries = ~uint64_t{0};
    if (hits && !plugin.gate_bypassed(ctx)) {
      if (!hits->passes(i)) continue;
      entries = hits->entries(i);
    }
    if (is_plugin_blacklisted(plugin.name())) continue;
    if (&plugin == asked) {
      add_candidate(i, asked_answer);
    } else if (set_->confidence_bound(i) > 0.1f) {  // a lower bound never makes a candidate
      unasked.push_back(Unasked{i, entries});
    }
  }

  // The hints move the candidates they name ahead of the others, each group
  // in the order above. Short of two untried candidates, one of them (not
  // the first) a name they may hold, they cannot change the order and are
  // never computed.
  const auto hinted = [&](const Candidate& c) { return slice_hints.may_name(c.plugin->name()); };
  const auto before = [](const Candidate& a, const Candidate& b) {
    return ranks_before(a.confidence, a.plugin->priority(), a.index, b.confidence, b.plugin->priority(), b.index);
  };
  const auto best_untried = [&]() -> Candidate* {
    Candidate* top = nullptr;
    for (Candidate& c : candidates) {
      if (!c.tried && (top == nullptr || before(c, *top))) top = &c;
    }
    if (top == nullptr) return nullptr;
    if (!slice_hints.known()) {
      const bool may_reorder = std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& c) {
        return !c.tried && &c != top && hinted(c);
      });
      if (!may_reorder) return top;
      (void)slice_hints.get();
    }
    for (Candidate& c : candidates) {
      if (c.tried || &c == top) continue;
      const bool hc = hinted(c), ht = hinted(*top);
      if (hc != ht ? hc : before(c, *top)) top = &c;
    }
    return top;
  };
  // Whether the unasked plugin at `index` could answer so as to come before
  // `best`: only its bound, priority and place, and whether the hints may
  // name it, are known.
  const auto may_come_before = [&](uint32_t index, const Candidate& best) {
    const Plugin& plugin = *plugins_[index];
    const bool by_rank = ranks_before(set_->confidence_bound(index), plugin.priority(), index, best.confidence,
                                      best.plugin->priority(), best.index);
    if (slice_hints.known()) {
      const bool may_be_hinted = slice_hints.may_name(plugin.name());
      if (may_be_hinted != hinted(best)) return may_be_hinted;
      return by_rank;
    }
    // Should the hints name it, best may be one they do not name: any answer
    // of it could then come first.
    return by_rank || slice_hints.may_name(plugin.name());
  };

  while (true) {
    // Ask, in rank order, each detect whose answer could come before the
    // best untried answer so far. The best only rises as answers come in,
    // so a detect left unasked stays one that could not come first.
    Candidate* best = best_untried();
    for (Unasked& u : unasked) {
      if (u.asked || (best != nullptr && !may_come_before(u.index, *best))) continue;
      u.asked = true;
      const size_t answered = candidates.size();
      add_candidate(u.index, contained_detect(*plugins_[u.index], working, ctx, u.gate_entries));
      if (candidates.size() != answered) best = best_untried();
    }
    if (best == nullptr) break;
    best->tried = true;
    const Candidate c = *best;
    const plugin::Prepared* handed = c.prepared_at != kNothingPrepared ? &prepared[c.prepared_at] : nullptr;
    Attempt attempt(ctx);
    if (auto r = run_chain(*c.plugin, c.index, working, ctx, 0, &chain, nets, handed)) {
      if (sticky) {
        sticky->assign(c.plugin->name());
      } else {
        sticky.emplace(c.plugin->name());
      }
      return with_parse_tier(settled(std::move(*r), attempt), ParseTier::Full, "plugin_match");
    }
    attempt.take_back(nets);
    chain.clear();
  }
  if (!candidates.empty()) return passed_through(ParseTier::Degraded, "plugin_failed");
  return passed_through(ParseTier::Passthrough, "no_plugin_candidate");
}

std::optional<CompressResult> PluginDispatcher::compress_with_follow_ups(
    const Plugin& plugin, const Slice& slice, const PluginContext& ctx, uint32_t depth) const {
  const size_t index = set_->index_of(plugin.name());
  return run_chain(plugin, index < plugins_.size() && plugins_[index].get() == &plugin ? index : PluginSet::npos, slice,
                   ctx, depth, nullptr, nullptr);
}

std::optional<CompressResult> PluginDispatcher::run_chain(const Plugin& plugin, size_t index, const Slice& slice,
                                                          const PluginContext& ctx, uint32_t depth,
                                                          std::vector<const Plugin*>* chain,
                                                          result_nets::RoadNets* nets,
                                                          const plugin::Prepared* prepared) const {
  if (depth >= kMaxChainDepth) return std::nullopt;

  auto executed = executor_.catch_panic([&] {
    if (prepared == nullptr || prepared->empty()) return plugin.compress(slice, ctx);
    // Only this compress sees what the plugin's detect read: the
    // follow-ups below are handed their own.
    PluginContext handed = ctx;
    handed.prepared = prepared;
    handed.prepared_text = slice.content;
    return plugin.compress(slice, handed);
  });
  if (!executed) {
    const error_isolation::ExecutionError& error = executed.error();
    if (error.kind == error_isolation::ExecutionErrorKind::PluginPanic) {
      record_plugin_breakdown(plugin.name());
    } else {
      log()->warn("plugin '{}' execution error: {}", plugin.name(), error.text());
      record_plugin_failure(plugin.name());
    }
    return std::nullopt;
  }
  CompressResult result = std::move(executed).value();
  if (chain != nullptr) chain->push_back(&plugin);

  if (audit_active_.load(std::memory_order_relaxed)) {
    const uint64_t estimate = methods::estimated_size(result.tokens);
    const uint64_t input = slice.content.size();
    std::lock_guard<std::mutex> lock(effects_mu_);
    auto it = std::find_if(audit_effects_.begin(), audit_effects_.end(),
                           [&](const PluginAuditEffect& e) { return e.plugin_id == plugin.name(); });
    if (it != audit_effects_.end()) {
      ++it->invocation_count;
      it->input_bytes += input;
      it->output_estimated_bytes += estimate;
      it->changed = it->changed || estimate != input;
    } else {
      audit_effects_.push_back({std::string(plugin.name()), plugin.priority(), 1, input, estimate,
                                estimate != input});
    }
  }

  // The set read the follow-ups of its plugins once; a plugin it does not
  // hold names its own.
  std::vector<uint32_t> named;
  if (index >= plugins_.size()) {
    for (std::string_view next_name : plugin.next_plugins()) {
      if (const size_t at = set_->index_of(next_name); at < plugins_.size()) named.push_back(static_cast<uint32_t>(at));
    }
  }
  for (const uint32_t next_index : index < plugins_.size() ? set_->follow_ups(index) : std::span<const uint32_t>(named)) {
    const Plugin* next = plugins_[next_index].get();
    // A follow-up runs only on the text tokens it recognises, so that a
    // compactor meant for its own kind of text never rewrites unrelated text.
    TokenList rebuilt;
    rebuilt.reserve(result.tokens.size());
    bool ran = false, any = false;
    for (Token& token : result.tokens) {
      if (token.kind != TokenKind::Text) {
        rebuilt.push_back(std::move(token));
        continue;
      }
      // The gate reads the token's text where it is; only a text it lets
      // through is copied, to outlive the token (the follow-up's result may
      // view it).
      Slice follow = slice.with_content(token.str());
      follow.id = 0;
      const uint64_t entries = gate_entries_for(next_index, follow, ctx);
      if (entries == 0) {
        rebuilt.push_back(std::move(token));
        continue;
      }
      follow.content = ctx.arena.copy(token.str());
      const Detection detected = contained_detect(*next, follow, ctx, entries);
      if (!detected) {
        rebuilt.push_back(std::move(token));
        continue;
      }
      ran = true;
      const size_t chain_mark = chain != nullptr ? chain->size() : 0;
      Attempt attempt(ctx);
      std::optional<CompressResult> sub =
          run_chain(*next, next_index, follow, ctx, depth + 1, chain, nets, &detected.prepared());
      // A follow-up's rewrite that, with the legend lines it needs, is longer
      // than the text it was given is dropped as any result that grows; the
      // follow-up still counts as having answered.
      const bool grows = sub && nets != nullptr && nets->grows(follow.content, sub->tokens);
      if (grows && chain != nullptr) chain->resize(chain_mark);
      if (sub && !grows) {
        attempt.keep();
        any = true;
        for (Token& t : sub->tokens) rebuilt.push_back(std::move(t));
      } else {
        attempt.take_back(nets);
        any = any || grows;
        rebuilt.push_back(std::move(token));
      }
    }
    result.tokens = std::move(rebuilt);
    if (ran && !any) break;
  }
  return result;
}

std::optional<std::string> PluginDispatcher::unwrap_recursive(std::string_view text) const {
  std::optional<std::string> current;
  // What the plugin that gave `current` read of it, for its own next pass.
  const Plugin* handed_by = nullptr;
  plugin::Prepared handed;
  for (size_t unwraps = 0; unwraps < kMaxUnwraps; ++unwraps) {
    const std::string_view input = current ? std::string_view(*current) : text;
    std::optional<plugin::Unwrapped> inner;
    const Plugin* unwrapped_by = nullptr;
    for (const auto& plugin : plugins_) {
      static const plugin::Prepared kNothing;
      const plugin::Prepared& earlier = plugin.get() == handed_by ? handed : kNothing;
      auto r = executor_.catch_panic([&] { return plugin->unwrap_prepared(input, earlier); });
      auto* got = r ? &r.value() : nullptr;
      if (got == nullptr) {
        record_plugin_breakdown(plugin->name());
      } else if (*got) {
        inner = std::move(**got);
        unwrapped_by = plugin.get();
        break;
      }
    }
    if (!inner) break;
    // A text that unwraps to itself does so on every pass left: those passes
    // (each a walk over the whole text) would change nothing.
    const bool settled = inner->inner == input;
    current = std::move(inner->inner);
    handed_by = unwrapped_by;
    handed = std::move(inner->prepared);
    if (settled) break;
  }
  return current;
}

void PluginDispatcher::begin_audit_trace() {
  audit_active_.store(true);
  {
    std::lock_guard<std::mutex> lock(effects_mu_);
    audit_effects_.clear();
  }
  ansi_bytes_removed_.store(0);
}

std::vector<PluginAuditEffect> PluginDispatcher::take_audit_effects() {
  audit_active_.store(false);
  std::lock_guard<std::mutex> lock(effects_mu_);
  std::vector<PluginAuditEffect> taken;
  taken.swap(audit_effects_);
  return taken;
}

std::vector<PluginAuditDescriptor> PluginDispatcher::audit_plugin_chain() const {
  std::vector<PluginAuditDescriptor> chain;
  chain.reserve(plugins_.size());
  for (const auto& p : plugins_) chain.push_back({std::string(p->name()), p->priority()});
  return chain;
}

}  // namespace quellarix::core::plugin_dispatcher
