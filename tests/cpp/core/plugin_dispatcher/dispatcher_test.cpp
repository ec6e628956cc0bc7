#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/dedup_engine/engine.hpp"
#include "core/dictionary_engine/engine.hpp"
#include "core/dictionary_manager/manager.hpp"
#include "core/plugin_dispatcher/dispatcher.hpp"
#include "core/result_nets/slice_nets.hpp"
#include "core/text/text.hpp"
#include "core/timestamp_converter/converter.hpp"
#include "core/utils/strip_ansi.hpp"

namespace quellarix::core::plugin_dispatcher {
namespace {

using compression::Token;
using compression::TokenKind;
using text_slicer::Slice;

// A plugin whose every answer is set by the test.
struct FakePlugin : Plugin {
  std::string id;
  uint8_t prio = 100;
  std::function<Detection(std::string_view)> on_detect = [](std::string_view) { return Detection{}; };
  std::function<compression::TokenList(std::string_view)> on_compress;
  std::vector<std::string_view> follow_ups;
  std::function<std::optional<std::string>(std::string_view)> on_unwrap;
  std::vector<std::string>* calls = nullptr;
  // Each compress notes here what its detect handed it ("-": nothing).
  std::vector<std::string>* handed = nullptr;
  mutable std::atomic<int> detect_calls{0};
  plugin::DetectGate gate_spec;
  float bound = std::numeric_limits<float>::infinity();

  FakePlugin(std::string name, uint8_t priority) : id(std::move(name)), prio(priority) {
    on_compress = [this](std::string_view text) {
      compression::TokenList out;
      out.push_back(Token::text_owned("[" + id + "]" + std::string(text)));
      return out;
    };
  }
  std::string_view name() const override { return id; }
  uint8_t priority() const override { return prio; }
  plugin::DetectGate gate() const override { return gate_spec; }
  float confidence_bound() const override { return bound; }
  Detection detect(const Slice& s) const override {
    ++detect_calls;
    return on_detect(s.content);
  }
  CompressResult compress(const Slice& s, const PluginContext& ctx) const override {
    if (calls) calls->push_back(id);
    if (handed) {
      const std::string* got = ctx.prepared_for<std::string>(s.content);
      handed->push_back(id + ":" + (got != nullptr ? *got : "-"));
    }
    CompressResult r;
    r.tokens = on_compress(s.content);
    r.plugin_name = name();
    return r;
  }
  std::vector<std::string_view> next_plugins() const override { return follow_ups; }
  std::optional<std::string> unwrap(std::string_view text) const override {
    return on_unwrap ? on_unwrap(text) : std::nullopt;
  }
};

Detection always(float c) { return Detection{c}; }

class DispatcherTest : public testing::Test {
 protected:
  FakePlugin& add(std::string name, uint8_t priority) {
    auto p = std::make_unique<FakePlugin>(std::move(name), priority);
    p->calls = &calls;
    FakePlugin& ref = *p;
    plugins.push_back(std::move(p));
    return ref;
  }
  PluginDispatcher& build() {
    dispatcher = std::make_unique<PluginDispatcher>(std::move(plugins), 1000,
                                                    error_isolation::SafeExecutor(std::chrono::seconds(1), true));
    return *dispatcher;
  }
  CompressResult run(std::string_view text, std::vector<std::string_view> hints = {}) {
    Slice slice;
    slice.content = text;
    return dispatcher->dispatch_slice_sticky(slice, std::span<const std::string_view>(hints), context, sticky);
  }
  static std::string joined(const CompressResult& r) {
    std::string s;
    for (const auto& t : r.tokens) s.append(t.str());
    return s;
  }
  static std::string reason(const CompressResult& r) { return r.metadata->at("parse_reason"); }
  static std::string tier(const CompressResult& r) { return r.metadata->at("parse_tier"); }

  PluginList plugins;
  std::unique_ptr<PluginDispatcher> dispatcher;
  std::vector<std::string> calls;
  dictionary_engine::DictionaryEngine engine;
  dedup_engine::DedupEngine dedup{dedup_engine::DedupConfig{}};
  TextArena arena;
  timestamp_converter::TimestampConverter ts;
  std::optional<std::string> sticky;
  plugin::CallSwitches switches;
  PluginContext context{engine, dedup, arena, &ts, switches};
};

TEST_F(DispatcherTest, QuickSkipByLengthAndKeywords) {
  add("p", 100).on_detect = [](std::string_view) { return always(0.9f); };
  build();
  const auto r999 = run(std::string(999, 'a'));
  EXPECT_EQ(reason(r999), "quick_skip_no_keyword");
  EXPECT_EQ(tier(r999), "passthrough");
  EXPECT_FALSE(r999.plugin_name.has_value());
  EXPECT_EQ(reason(run(std::string(1000, 'a'))), "plugin_match");
  sticky.reset();
  EXPECT_EQ(reason(run("please select it")), "quick_skip_no_keyword");
  EXPECT_EQ(reason(run("a = b")), "plugin_match");
  sticky.reset();
  const auto empty = run("");
  ASSERT_EQ(empty.tokens.size(), 1u);
  EXPECT_EQ(empty.tokens[0].str(), "");
}

TEST_F(DispatcherTest, OrderByConfidenceThenPriorityThenRegistry) {
  add("high_prio_value", 150).on_detect = [](std::string_view) { return always(0.8f); };
  add("low_prio_value", 95).on_detect = [](std::string_view) { return always(0.8f); };
  build();
  EXPECT_EQ(joined(run("x=1")), "[low_prio_value]x=1");
  EXPECT_EQ(sticky, "low_prio_value");
}

TEST_F(DispatcherTest, HintsComeFirstButThresholdHolds) {
  add("strong", 100).on_detect = [](std::string_view) { return always(0.9f); };
  add("hinted", 100).on_detect = [](std::string_view) { return always(0.3f); };
  add("edge", 100).on_detect = [](std::string_view) { return always(0.1f); };
  build();
  EXPECT_EQ(run("x=1", {"hinted"}).plugin_name, "hinted");
  sticky.reset();
  EXPECT_EQ(run("x=1", {"edge"}).plugin_name, "strong");
}

TEST_F(DispatcherTest, HintsAreComputedOnlyWhenTwoCandidatesRemain) {
  add("strong", 100).on_detect = [](std::string_view t) { return always(t == "x=1" ? 0.9f : 0.6f); };
  add("other", 100).on_detect = [](std::string_view t) { return t == "x=1" ? Detection{} : always(0.5f); };
  build();
  int computed = 0;
  const std::array<std::string_view, 1> other = {"other"};
  const auto run_counting = [&](std::string_view text) {
    Slice slice;
    slice.content = text;
    sticky.reset();
    return dispatcher->dispatch_slice_sticky(slice, SliceHints(std::function<SliceHints::Names()>([&] {
                                               ++computed;
                                               return SliceHints::Names(other);
                                             })),
                                             context, sticky);
  };
  EXPECT_EQ(run_counting("x=1").plugin_name, "strong");
  EXPECT_EQ(computed, 0);
  // Both take "y=2": the hint decides, read once.
  EXPECT_EQ(run_counting("y=2").plugin_name, "other");
  EXPECT_EQ(computed, 1);
}

// Hints that can name no candidate behind the first could not change the
// order, and are not computed; when a later candidate may be named, they
// are, and decide as before.
TEST_F(DispatcherTest, HintsThatCouldNotReorderAreNotComputed) {
  add("first", 100).on_detect = [](std::string_view) { return always(0.9f); };
  add("second", 100).on_detect = [](std::string_view) { return always(0.5f); };
  build();
  const std::array<std::string_view, 1> second = {"second"};
  for (const bool second_nameable : {false, true}) {
    static bool nameable = false;
    nameable = second_nameable;
    int computed = 0;
    Slice slice;
    slice.content = "x=1";
    sticky.reset();
    const auto r = dispatcher->dispatch_slice_sticky(
        slice,
        SliceHints(std::function<SliceHints::Names()>([&] {
                     ++computed;
                     return SliceHints::Names(second);
                   }),
                   [](std::string_view plugin) { return plugin == "first" || (nameable && plugin == "second"); }),
        context, sticky);
    EXPECT_EQ(computed, second_nameable ? 1 : 0);
    EXPECT_EQ(r.plugin_name, second_nameable ? "second" : "first");
  }
  // Hints given as a list name exactly what they hold.
  const std::array<std::string_view, 1> listed = {"second"};
  EXPECT_TRUE(SliceHints(SliceHints::Names(listed)).may_name("second"));
  EXPECT_FALSE(SliceHints(SliceHints::Names(listed)).may_name("first"));
}

// A detect whose bound cannot beat the best answer so far is not asked; it
// is asked once that answer's compress fails, or when the hints may put it
// first.
TEST_F(DispatcherTest, ABoundThatCannotWinLeavesTheDetectUnasked) {
  FakePlugin& low = add("low", 100);
  low.bound = 0.5f;
  low.on_detect = [](std::string_view) { return always(0.5f); };
  FakePlugin& best = add("best", 100);
  best.bound = 0.9f;
  bool best_fails = false;
  best.on_detect = [](std::string_view) { return always(0.9f); };
  best.on_compress = [&](std::string_view text) {
    if (best_fails) throw std::runtime_error("broken");
    compression::TokenList out;
    out.push_back(Token::text_owned("[best]" + std::string(text)));
    return out;
  };
  FakePlugin& never = add("never", 100);  // at most 0.1: never a candidate
  never.bound = 0.1f;
  never.on_detect = [](std::string_view) { return always(0.1f); };
  build();
  EXPECT_EQ(joined(run("x=1")), "[best]x=1");
  EXPECT_EQ(low.detect_calls, 0);
  sticky.reset();
  EXPECT_EQ(run("x=1", {"low"}).plugin_name, "low");
  EXPECT_EQ(low.detect_calls, 1);
  sticky.reset();
  best_fails = true;
  EXPECT_EQ(joined(run("x=1")), "[low]x=1");
  EXPECT_EQ(low.detect_calls, 2);
  EXPECT_EQ(never.detect_calls, 0);
}

// A bound equal to the best answer: the plugin is asked when priority or the
// fixed order would put an equal answer first, and the choice is the one
// every detect asked would give.
TEST_F(DispatcherTest, ABoundEqualToTheBestIsDecidedByTheFixedOrder) {
  struct Case {
    uint8_t priority;
    bool registered_first;
    bool asked;
    std::string_view chosen;
  };
  for (const Case& c : {Case{95, false, true, "tied"}, Case{150, true, false, "best"},
                        Case{100, true, true, "tied"}, Case{100, false, false, "best"}}) {
    SCOPED_TRACE(testing::Message() << int{c.priority} << (c.registered_first ? " first" : " last"));
    calls.clear();
    sticky.reset();
    const auto add_tied = [&] {
      FakePlugin& tied = add("tied", c.priority);
      tied.bound = 0.8f;
      tied.on_detect = [](std::string_view) { return always(0.8f); };
      return &tied;
    };
    FakePlugin* tied = c.registered_first ? add_tied() : nullptr;
    FakePlugin& best = add("best", 100);
    best.bound = 0.8f;
    best.on_detect = [](std::string_view) { return always(0.8f); };
    if (tied == nullptr) tied = add_tied();
    build();
    EXPECT_EQ(run("x=1").plugin_name, c.chosen);
    // The one of the two that ranks first is asked first; the other only
    // when an equal answer of it would still come first.
    EXPECT_EQ(tied->detect_calls, c.asked ? 1 : 0);
    EXPECT_EQ(best.detect_calls, c.asked ? 0 : 1);
  }
}

TEST_F(DispatcherTest, GatesSpareDetectAndChangeNoAnswer) {
  auto& error_word = add("error_word", 100);
  error_word.on_detect = [](std::string_view t) { return t.find("ERROR") != t.npos ? always(0.8f) : Detection{}; };
  error_word.gate_spec = {.literals = {"error"}};
  auto& any = add("any", 200);
  any.on_detect = [](std::string_view) { return always(0.5f); };
  build();
  EXPECT_EQ(run("an ERROR here.").plugin_name, "error_word");
  sticky.reset();
  EXPECT_EQ(run("all well here.").plugin_name, "any");
  EXPECT_EQ(error_word.detect_calls.load(), 1);  // the gate turned the second text away
  EXPECT_EQ(any.detect_calls.load(), 2);
  dispatcher->set_gated_detection(false);
  sticky.reset();
  EXPECT_EQ(run("all well here.").plugin_name, "any");
  EXPECT_EQ(error_word.detect_calls.load(), 2);
}

TEST_F(DispatcherTest, StickyNeedsMoreThanHalf) {
  auto& s = add("sticky", 100);
  float confidence = 0.5f;
  s.on_detect = [&](std::string_view) { return always(confidence); };
  add("other", 200).on_detect = [](std::string_view) { return always(0.4f); };
  build();
  sticky = "sticky";
  // 0.5 is not enough: normal detection runs; "sticky" still wins there.
  EXPECT_EQ(reason(run("x=1")), "plugin_match");
  confidence = 0.51f;
  EXPECT_EQ(reason(run("x=1")), "sticky_plugin");
}

// A sticky plugin that declines a slice is not asked about it again in the
// round of candidates, which still ranks its answer; one whose detect broke
// down is asked again, and each breakdown counts.
TEST_F(DispatcherTest, TheStickyPluginsAnswerServesTheRound) {
  auto& s = add("sticky", 100);
  float confidence = 0.3f;
  bool breaks = false;
  s.on_detect = [&](std::string_view) {
    if (breaks) throw std::runtime_error("boom");
    return always(confidence);
  };
  add("other", 200).on_detect = [](std::string_view) { return always(0.2f); };
  build();
  sticky = "sticky";
  EXPECT_EQ(run("x=1").plugin_name, "sticky");  // 0.3 ranks first in the round
  EXPECT_EQ(s.detect_calls.load(), 1);
  EXPECT_EQ(reason(run("x=1")), "plugin_match");
  EXPECT_EQ(s.detect_calls.load(), 2);
  confidence = 0.05f;  // below every candidate's threshold
  EXPECT_EQ(run("x=1").plugin_name, "other");
  EXPECT_EQ(s.detect_calls.load(), 3);
  sticky = "sticky";
  breaks = true;
  EXPECT_EQ(run("x=1").plugin_name, "other");
  EXPECT_EQ(s.detect_calls.load(), 5);
  EXPECT_EQ(dispatcher->drain_panic_counts().at("sticky"), 2u);
}

TEST_F(DispatcherTest, BreakdownsAreContainedCountedAndBlacklist) {
  auto& bad = add("bad", 10);
  bad.on_detect = [](std::string_view) { return always(0.9f); };
  bad.on_compress = [](std::string_view) -> compression::TokenList { throw std::runtime_error("boom"); };
  add("good", 200).on_detect = [](std::string_view) { return always(0.2f); };
  build();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(run("x=1").plugin_name, "good");
  EXPECT_TRUE(dispatcher->is_plugin_blacklisted("bad"));
  const int before = bad.detect_calls.load();
  (void)run("x=1");
  EXPECT_EQ(bad.detect_calls.load(), before);  // no longer asked
  EXPECT_EQ(dispatcher->drain_panic_counts().at("bad"), 3u);
  EXPECT_TRUE(dispatcher->drain_panic_counts().empty());
}

TEST_F(DispatcherTest, AllCandidatesFailingDegradesAndKeepsSticky) {
  auto& bad = add("bad", 10);
  bad.on_detect = [](std::string_view) { return always(0.9f); };
  bad.on_compress = [](std::string_view) -> compression::TokenList { throw 42; };
  build();
  sticky = "missing";
  const auto r = run("x=1");
  EXPECT_EQ(tier(r), "degraded");
  EXPECT_EQ(reason(r), "plugin_failed");
  EXPECT_EQ(joined(r), "x=1");
  EXPECT_EQ(sticky, "missing");
}

TEST_F(DispatcherTest, NoCandidate) {
  add("never", 10);
  build();
  const auto r = run("x=1");
  EXPECT_EQ(reason(r), "no_plugin_candidate");
  EXPECT_EQ(tier(r), "passthrough");
}

TEST_F(DispatcherTest, FollowUpChainsStopAndAreBounded) {
  // "a" re-dispatches its text to "a" itself: a chain of six levels at most.
  auto& a = add("a", 10);
  a.on_detect = [](std::string_view) { return always(0.9f); };
  a.follow_ups = {"missing", "a"};
  build();
  EXPECT_EQ(joined(run("x=1")), "[a][a][a][a][a][a]x=1");
}

TEST_F(DispatcherTest, FollowUpWithoutTextTokensEndsTheChain) {
  auto& first = add("first", 10);
  first.on_detect = [](std::string_view) { return always(0.9f); };
  first.on_compress = [](std::string_view) {
    compression::TokenList out;
    out.push_back(Token::dict_ref("$M1"));
    return out;
  };
  first.follow_ups = {"second", "third"};
  add("second", 20);
  add("third", 30);
  build();
  const auto r = run("x=1");
  ASSERT_EQ(r.tokens.size(), 1u);
  EXPECT_EQ(r.tokens[0].kind, TokenKind::DictRef);
  EXPECT_EQ(calls, std::vector<std::string>{"first"});
}

TEST_F(DispatcherTest, EscapeBytesAreCountedEvenOnPassThrough) {
  add("p", 10);
  build();
  const auto r = run("\x1b[31mred\x1b[0m plus \x1b[1m");  // 5 + 4 + 4 = 13 escape bytes
  EXPECT_EQ(joined(r), "red plus ");
  EXPECT_EQ(dispatcher->take_ansi_bytes_removed(), 13u);
  EXPECT_EQ(dispatcher->take_ansi_bytes_removed(), 0u);
}

TEST_F(DispatcherTest, UnwrapsAtMostFiveTimes) {
  add("wrapper", 10).on_unwrap = [](std::string_view text) -> std::optional<std::string> {
    if (!text.starts_with("<") || !text.ends_with(">")) return std::nullopt;
    return std::string(text.substr(1, text.size() - 2));
  };
  build();
  EXPECT_EQ(dispatcher->unwrap_recursive("<<<<<<x>>>>>>"), "<x>");
  EXPECT_EQ(dispatcher->unwrap_recursive("<x>"), "x");
  EXPECT_EQ(dispatcher->unwrap_recursive("x"), std::nullopt);
}

TEST_F(DispatcherTest, AnUnwrapThatGivesItsInputBackEndsTheUnwrapping) {
  // Takes one "<" off, or gives the text back as it is, as an unwrap that
  // finds nothing more to take off may.
  add("peeler", 10).on_unwrap = [](std::string_view text) -> std::optional<std::string> {
    return std::string(text.starts_with("<") ? text.substr(1) : text);
  };
  add("never", 20).on_unwrap = [](std::string_view) -> std::optional<std::string> { return "never reached"; };
  build();
  EXPECT_EQ(dispatcher->unwrap_recursive("<<x"), "x");
  EXPECT_EQ(dispatcher->unwrap_recursive("x"), "x");
  EXPECT_EQ(dispatcher->unwrap_recursive("<<<<<<x"), "<x");
}

// What a detect prepared reaches its own plugin's compress of that slice:
// on the sticky path, in the round of candidates and in a follow-up, and
// never another plugin's compress. A compress that breaks down with it is
// counted like any other, and the next candidate is handed its own.
TEST_F(DispatcherTest, DetectHandsWhatItReadToItsOwnCompress) {
  const auto preparing = [](std::string tag, float confidence) {
    return [tag, confidence](std::string_view text) {
      return Detection(confidence, plugin::Prepared::hold(tag + "(" + std::string(text) + ")"));
    };
  };
  std::vector<std::string> handed;
  FakePlugin& outer = add("outer", 100);
  outer.on_detect = preparing("outer", 0.9f);
  outer.follow_ups = {"inner"};
  outer.on_compress = [](std::string_view text) {
    compression::TokenList out;
    out.push_back(Token::text_owned("<" + std::string(text) + ">"));
    return out;
  };
  FakePlugin& inner = add("inner", 100);
  inner.gate_spec = {.literals = {"<"}};
  inner.on_detect = [&](std::string_view text) {
    return text.starts_with("<") ? preparing("inner", 0.5f)(text) : Detection{};
  };
  FakePlugin& plain = add("plain", 100);
  plain.on_detect = [](std::string_view) { return always(0.2f); };
  for (FakePlugin* p : {&outer, &inner, &plain}) p->handed = &handed;
  build();

  EXPECT_EQ(joined(run("x=1")), "[inner]<x=1>");
  EXPECT_EQ(handed, (std::vector<std::string>{"outer:outer(x=1)", "inner:inner(<x=1>)"}));
  handed.clear();
  ASSERT_EQ(sticky, "outer");
  (void)run("y=2");  // the sticky plugin's own detect
  EXPECT_EQ(handed, (std::vector<std::string>{"outer:outer(y=2)", "inner:inner(<y=2>)"}));

  // A compress that breaks down: the next candidate is handed only its own.
  handed.clear();
  sticky.reset();
  outer.on_compress = [](std::string_view) -> compression::TokenList { throw std::runtime_error("broke"); };
  EXPECT_EQ(joined(run("z=3")), "[plain]z=3");
  EXPECT_EQ(handed, (std::vector<std::string>{"outer:outer(z=3)", "plain:-"}));
  EXPECT_EQ(dispatcher->drain_panic_counts().at("outer"), 1u);
}

// An unwrap that hands something on gets it back on its next pass over the
// inner document it gave, and only then; no other plugin sees it.
TEST_F(DispatcherTest, UnwrapHandsWhatItReadToItsOwnNextPass) {
  struct Peeler : FakePlugin {
    using FakePlugin::FakePlugin;
    std::vector<std::string>* earlier_seen = nullptr;
    std::optional<plugin::Unwrapped> unwrap_prepared(std::string_view text,
                                                     const plugin::Prepared& earlier) const override {
      const std::string* got = earlier.get<std::string>();
      earlier_seen->push_back(id + ":" + (got != nullptr ? *got : "-"));
      if (!text.starts_with("<")) return std::nullopt;
      std::string inner(text.substr(1));
      return plugin::Unwrapped{inner, plugin::Prepared::hold("from " + id + " " + inner)};
    }
  };
  std::vector<std::string> seen;
  auto first = std::make_unique<Peeler>("first", 10);
  first->earlier_seen = &seen;
  auto second = std::make_unique<Peeler>("second", 20);
  second->earlier_seen = &seen;
  plugins.push_back(std::move(first));
  plugins.push_back(std::move(second));
  build();
  EXPECT_EQ(dispatcher->unwrap_recursive("<<x"), "x");
  EXPECT_EQ(seen, (std::vector<std::string>{"first:-", "first:from first <x", "first:from first x", "second:-"}));
}

TEST_F(DispatcherTest, AuditTraceAndDuplicateNames) {
  add("dup", 1).on_detect = [](std::string_view) { return always(0.9f); };
  add("dup", 2).on_detect = [](std::string_view) { return always(0.9f); };
  build();
  EXPECT_EQ(dispatcher->find("dup")->priority(), 2);  // the later one wins lookups
  dispatcher->begin_audit_trace();
  (void)run("x=1");
  (void)run("y=22");
  const auto effects = dispatcher->take_audit_effects();
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0].invocation_count, 2u);
  EXPECT_EQ(effects[0].input_bytes, 7u);
  EXPECT_TRUE(effects[0].changed);
  const auto chain = dispatcher->audit_plugin_chain();
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[1].text(), "dup@2");
}

// Lookups by name hold for every list, whatever lists this thread indexed
// before it: the same names in another order, other names in the order that
// sorted the last ones, repeats (the later plugin wins).
TEST(DispatcherNamesTest, LookupsHoldAcrossListsOfOneThread) {
  const std::vector<std::vector<std::string>> lists = {
      {"gcc", "alpha", "zeta", "maven"}, {"gcc", "alpha", "zeta", "maven"}, {"zeta", "maven", "gcc", "alpha"},
      {"b", "a", "d", "c"},              {"dup", "a", "dup", "c"},          {"dup", "a", "dup", "c"},
      {"gcc", "alpha", "zeta", "maven"}, {"w", "x", "y"},                   {"y", "x", "w"},
      {"same", "same", "same"},          {"q", "p", "r"},
  };
  for (const auto& names : lists) {
    PluginList plugins;
    for (size_t i = 0; i < names.size(); ++i) {
      plugins.push_back(std::make_unique<FakePlugin>(names[i], static_cast<uint8_t>(i + 1)));
    }
    const PluginDispatcher dispatcher(std::move(plugins), 1000,
                                      error_isolation::SafeExecutor(std::chrono::seconds(1), true));
    for (size_t i = 0; i < names.size(); ++i) {
      size_t last = i;
      for (size_t j = 0; j < names.size(); ++j) {
        if (names[j] == names[i]) last = j;
      }
      const Plugin* found = dispatcher.find(names[i]);
      ASSERT_NE(found, nullptr) << names[i];
      EXPECT_EQ(found->priority(), last + 1) << names[i];
    }
    EXPECT_EQ(dispatcher.find("absent"), nullptr);
    EXPECT_EQ(dispatcher.find(""), nullptr);
  }
}

TEST_F(DispatcherTest, FollowUpsRunOnlyOnTextTheyRecognise) {
  auto& first = add("first", 10);
  first.on_detect = [](std::string_view) { return always(0.9f); };
  first.on_compress = [](std::string_view) {
    compression::TokenList out;
    out.push_back(Token::text_owned("error.log listed\n"));
    out.push_back(Token::dict_ref("$M1"));
    out.push_back(Token::text_owned("path /a/b\n"));
    return out;
  };
  first.follow_ups = {"errors_only", "paths"};
  // Would keep only error lines: it must not see the listing.
  auto& errors_only = add("errors_only", 20);
  errors_only.on_detect = [](std::string_view t) {
    return t.starts_with("error:") ? always(0.5f) : Detection{};
  };
  add("paths", 30).on_detect = [](std::string_view t) {
    return t.find('/') != std::string_view::npos ? always(0.2f) : Detection{};
  };
  build();
  const auto r = run("x=1");
  ASSERT_EQ(r.tokens.size(), 3u);
  EXPECT_EQ(r.tokens[0].str(), "error.log listed\n");
  EXPECT_EQ(r.tokens[2].str(), "[paths]path /a/b\n");
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "paths"}));
}

TEST_F(DispatcherTest, BreakingDetectOrUnwrapCountsAsNoMatch) {
  auto& bad = add("bad_detect", 10);
  bad.on_detect = [](std::string_view) -> Detection { throw std::runtime_error("detect broke"); };
  bad.on_unwrap = [](std::string_view) -> std::optional<std::string> { throw 7; };
  add("good", 20).on_detect = [](std::string_view) { return always(0.3f); };
  build();
  sticky = "bad_detect";
  EXPECT_EQ(run("x=1").plugin_name, "good");
  EXPECT_EQ(dispatcher->unwrap_recursive("<x>"), std::nullopt);
  EXPECT_GE(dispatcher->drain_panic_counts().at("bad_detect"), 3u);
  EXPECT_TRUE(dispatcher->is_plugin_blacklisted("bad_detect"));
}

// With the road's nets, every result goes through them, and a follow-up's
// rewrite that grows its text is dropped while the chain goes on.
TEST_F(DispatcherTest, ResultsPassTheRoadsNets) {
  auto& first = add("first", 10);
  first.on_detect = [](std::string_view text) { return text.starts_with("x=1") ? always(0.9f) : Detection{}; };
  first.on_compress = [](std::string_view text) {
    compression::TokenList out;
    out.push_back(Token::text_owned("kept " + std::string(text.substr(0, 4)) + "\n"));
    return out;
  };
  first.follow_ups = {"grower", "second"};
  const auto on_kept = [](std::string_view text) { return text.starts_with("kept") ? always(0.5f) : Detection{}; };
  auto& grower = add("grower", 20);
  grower.on_detect = on_kept;
  grower.on_compress = [](std::string_view text) {
    compression::TokenList out;
    out.push_back(Token::text_owned(std::string(text) + " and much more"));
    return out;
  };
  auto& second = add("second", 30);
  second.on_detect = on_kept;
  second.on_compress = [](std::string_view text) {
    compression::TokenList out;
    out.push_back(Token::text_owned("[2]" + std::string(text.substr(5))));
    return out;
  };
  build();
  const redaction::Redactor redactor;
  result_nets::RoadNets nets(redactor, nullptr);
  Slice slice;
  slice.content = "x=1 with password=hunter22 and a long enough tail for every rewrite\n";
  const CompressResult r = dispatcher->dispatch_slice_sticky(slice, {}, context, sticky, &nets);
  EXPECT_EQ(joined(r), "[2]x=1 \n");
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "grower", "second"}));

  // Text no plugin takes passes through masked.
  Slice plain;
  plain.content = "deploy with token: abcdefgh1 and more";
  sticky.reset();
  const CompressResult passed = dispatcher->dispatch_slice_sticky(plain, {}, context, sticky, &nets);
  EXPECT_EQ(joined(passed), "deploy with token: [SEC] and more");
  EXPECT_EQ(reason(passed), "no_plugin_candidate");
}

// Each line of `text` as its macro's reference and a line feed.
compression::TokenList lines_as_macros(std::string_view text, const dictionary_engine::DictionaryEngine& engine) {
  compression::TokenList out;
  for (std::string_view line : text::split_lines(text)) {
    out.push_back(Token::dict_ref(engine.add_macro(line)));
    out.push_back(Token::text_owned("\n"));
  }
  return out;
}

// An attempt the core does not keep (its result grew past the slice with
// its legend, the plugin broke down, or it gave the slice back itself)
// takes back what it registered: the road's dictionary and the plugins'
// de-duplication are as they were, and a later slice's entries take the
// numbers next in line. An attempt the core keeps keeps its entries.
TEST_F(DispatcherTest, ARefusedAttemptTakesBackWhatItRegistered) {
  auto manager = std::make_shared<dictionary_manager::DictionaryManager>(dictionary_manager::ManagerAccess::Owned);
  engine = dictionary_engine::DictionaryEngine::with_manager(manager);
  // Each line becomes a macro reference; the line also goes through the
  // plugins' de-duplication twice, which registers it the second time.
  auto& lines = add("lines", 10);
  lines.on_detect = [](std::string_view) { return always(0.9f); };
  lines.on_compress = [this](std::string_view text) {
    compression::TokenList out = lines_as_macros(text, engine);
    for (std::string_view line : text::split_lines(text)) {
      const std::string seen = "seen twice: " + std::string(line);
      (void)dedup.dedup_cross_slice(seen, engine);
      (void)dedup.dedup_cross_slice(seen, engine);
    }
    if (text.starts_with("breaks")) throw std::runtime_error("broke");
    if (text.starts_with("hands back")) {
      out.clear();
      out.push_back(Token::text_owned(std::string(text)));
    }
    return out;
  };
  build();
  const redaction::Redactor redactor;
  result_nets::RoadNets nets(redactor, manager.get());
  const auto dispatch = [&](const std::string& text) {
    Slice slice;
    slice.content = text;
    sticky.reset();
    return dispatcher->dispatch_slice_sticky(slice, {}, context, sticky, &nets);
  };
  EXPECT_EQ(manager->get_or_add_macro("registered before any slice"), "$M1");
  const dictionary_engine::Dictionary before = manager->snapshot();

  for (const std::string text : {"grows past the slice: line one\ngrows past the slice: line two\n",
                                 "breaks: after its first line is registered\n",
                                 "hands back: its own slice text unchanged\n"}) {
    const CompressResult r = dispatch(text);
    EXPECT_EQ(joined(r), text);
    EXPECT_EQ(manager->snapshot(), before) << text;
    EXPECT_EQ(dedup.reference_count(), 0u) << text;
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"lines", "lines", "lines"}));

  std::string repeated;
  for (int i = 0; i < 8; ++i) repeated += "a line repeated often: enough to pay its legend\n";
  const CompressResult kept = dispatch(repeated);
  EXPECT_EQ(reason(kept), "plugin_match");
  EXPECT_EQ(joined(kept), "$M2\n$M2\n$M2\n$M2\n$M2\n$M2\n$M2\n$M2\n");
  EXPECT_EQ(manager->snapshot().macros,
            (dictionary_engine::StringMap{{"$M1", "registered before any slice"},
                                          {"$M2", "a line repeated often: enough to pay its legend"},
                                          {"$M3", "seen twice: a line repeated often: enough to pay its legend"}}));
  // A line a refused attempt saw stays seen, and its reference now is a
  // new entry of its own text.
  const std::string seen = "seen twice: grows past the slice: line one";
  const auto again = dedup.dedup_cross_slice(seen, engine);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->tokens.front().str(), "$M4");
  EXPECT_EQ(manager->find_reference("$M4")->text, seen);
}

// A follow-up's rewrite that grows is dropped, and what the follow-up
// registered for it with it; the plugin before it keeps its entries.
TEST_F(DispatcherTest, ADroppedFollowUpTakesBackWhatItRegistered) {
  auto manager = std::make_shared<dictionary_manager::DictionaryManager>(dictionary_manager::ManagerAccess::Owned);
  engine = dictionary_engine::DictionaryEngine::with_manager(manager);
  auto& first = add("first", 10);
  first.on_detect = [](std::string_view) { return always(0.9f); };
  first.on_compress = [this](std::string_view text) {
    // The last line stays text, for the follow-up.
    const size_t tail = text.rfind("tail");
    compression::TokenList out = lines_as_macros(text.substr(0, tail), engine);
    out.push_back(Token::text_owned(std::string(text.substr(tail))));
    return out;
  };
  first.follow_ups = {"grower"};
  auto& grower = add("grower", 20);
  grower.on_detect = [](std::string_view text) { return text.starts_with("tail") ? always(0.5f) : Detection{}; };
  grower.on_compress = [this](std::string_view) {
    compression::TokenList out;
    out.push_back(Token::dict_ref(engine.add_macro("the follow-up's entry, longer than the text it stands in")));
    return out;
  };
  build();
  const redaction::Redactor redactor;
  result_nets::RoadNets nets(redactor, manager.get());
  std::string text;
  for (int i = 0; i < 8; ++i) text += "a line repeated often: enough to pay its legend\n";
  text += "tail line for the follow-up\n";
  Slice slice;
  slice.content = text;
  const CompressResult r = dispatcher->dispatch_slice_sticky(slice, {}, context, sticky, &nets);
  EXPECT_EQ(joined(r), "$M1\n$M1\n$M1\n$M1\n$M1\n$M1\n$M1\n$M1\ntail line for the follow-up\n");
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "grower"}));
  EXPECT_EQ(manager->snapshot().macros,
            (dictionary_engine::StringMap{{"$M1", "a line repeated often: enough to pay its legend"}}));
  EXPECT_EQ(manager->get_or_add_macro("the next entry of the road"), "$M2");
}

// The byte test in front of the stripper must let through every text whose
// naked colour codes the stripper removes: texts built from the bytes the
// pattern cares about, held against the pattern itself and the stripper.
TEST(NakedCodeTest, PrefilterIsANecessaryConditionOfStripping) {
  constexpr std::string_view kBytes = "[[[]m;;0123456789 a\n\xd9\xa3";
  std::mt19937 rng(20261215);
  size_t with_code = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    const size_t length = rng() % 12;
    for (size_t i = 0; i < length; ++i) text += kBytes[rng() % kBytes.size()];
    const bool flagged = methods::may_hold_naked_code(text);
    EXPECT_EQ(flagged, utils::naked_csi_re().is_match(text)) << text;
    if (!flagged) {
      EXPECT_EQ(utils::strip_ansi(text), text) << text;
    }
    with_code += flagged ? 1 : 0;
  }
  EXPECT_GT(with_code, 100u);  // the cases reach both answers
  for (std::string_view text : {"[INFO] ok", "[1/3] step", "[2024-03-01 10:00]", "x[31mred[0m", "[;m", "[m", "[0;1"}) {
    EXPECT_EQ(methods::may_hold_naked_code(text), utils::naked_csi_re().is_match(text)) << text;
  }
}

TEST(ParseTierTest, ReplacesPluginValues) {
  CompressResult r;
  r.metadata = plugin::MetadataMap{{"parse_tier", "mine"}, {"extra", "kept"}};
  r = methods::with_parse_tier(std::move(r), ParseTier::Degraded, "plugin_failed");
  EXPECT_EQ(r.metadata->at("parse_tier"), "degraded");
  EXPECT_EQ(r.metadata->at("parse_reason"), "plugin_failed");
  EXPECT_EQ(r.metadata->at("extra"), "kept");
}

}  // namespace
}  // namespace quellarix::core::plugin_dispatcher
