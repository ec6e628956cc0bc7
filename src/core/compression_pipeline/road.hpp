// The state one road of the pipeline carries while it dispatches slices: the
// token list it builds, its engines and arena, the context every plugin call
// of the road sees, and the nets every result passes. The sequential road has
// one; the parallel road has one per chunk. Not shared between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/arena.hpp"
#include "core/compression/token.hpp"
#include "core/compression_pipeline/pipeline.hpp"
#include "core/dedup_engine/engine.hpp"
#include "core/dictionary_engine/engine.hpp"
#include "core/plugin/plugin.hpp"
#include "core/result_nets/slice_nets.hpp"
#include "core/timestamp_converter/converter.hpp"

namespace quellarix::core::compression_pipeline {

// Where the dispatch time a road records starts: with the analyser's hints
// (what a slice costs on the calling thread) or after them (what the plugins
// cost; the parallel road's chunks).
enum class DispatchClock : std::uint8_t { FromHints, AfterHints };

struct Road {
  Road(const dictionary_engine::DictionaryEngine& engine, const dedup_engine::DedupConfig& dedup_config,
       timestamp_converter::TimestampConverter* converter, const plugin::CallSwitches& switches,
       const plugin::CallEnvironment& environment, DispatchClock clock)
      : dict(engine), dedup(dedup_config), line_dedup(dedup_config), ts(converter),
        context{dict, dedup, arena, ts, switches, ~std::uint64_t{0}, &environment},
        nets(*environment.redactor, engine.manager.get()), clock(clock) {}
  Road(const Road&) = delete;
  Road& operator=(const Road&) = delete;

  TextArena arena;
  compression::TokenList out;
  DispatchMetricsDelta delta;
  const dictionary_engine::DictionaryEngine& dict;
  dedup_engine::DedupEngine dedup;
  // The road's line de-duplication; the plugins' engine is `dedup`. One
  // owner, so no locks.
  dedup_engine::DedupEngine line_dedup;
  std::optional<std::string> sticky;
  timestamp_converter::TimestampConverter* ts;
  // What every plugin call of this road sees: the caller's switches included.
  plugin::PluginContext context;
  // Every slice result of the road goes through them.
  result_nets::RoadNets nets;
  DispatchClock clock;

  // Adds a token to the list, owned: the slice texts it may view die before
  // the list does. Text that follows text joins it at once: both roads fuse
  // neighbouring texts in the end, so the list never holds the run's pieces
  // (or their separate copies) on the way there.
  void append(compression::Token&& t) {
    if (t.kind == compression::TokenKind::Text && !out.empty() &&
        out.back().kind == compression::TokenKind::Text) {
      out.back().text.append(t.str());
      return;
    }
    out.push_back(std::move(t).into_owned());
  }
};

}  // namespace quellarix::core::compression_pipeline
