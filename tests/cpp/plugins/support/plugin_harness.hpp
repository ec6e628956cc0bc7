// What a plugin test needs around one compress call: a slice over a text, a
// dictionary engine with or without a manager, a de-duplication store and an
// arena, and a way to restore through the dictionary the call filled.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/arena.hpp"
#include "core/dedup_engine/types.hpp"
#include "core/dictionary_engine/types.hpp"
#include "core/dictionary_manager/methods.hpp"
#include "core/plugin_dispatcher/types.hpp"
#include "core/text_slicer/types.hpp"

namespace quellarix::testing_support {

inline core::text_slicer::Slice slice_of(std::string_view text) {
  core::text_slicer::Slice s;
  s.content = text;
  return s;
}

class PluginHarness {
 public:
  // `with_manager` false gives the no-dictionary engine.
  explicit PluginHarness(bool with_manager = true)
      : manager_(with_manager ? std::make_shared<core::dictionary_manager::DictionaryManager>()
                              : nullptr),
        engine_(core::dictionary_engine::DictionaryEngine{manager_}),
        dedup_(core::dedup_engine::DedupConfig{}) {}

  const core::dictionary_engine::DictionaryEngine& engine() const { return engine_; }
  core::TextArena& arena() { return arena_; }

  core::plugin_dispatcher::CompressResult compress(const core::plugin_dispatcher::Plugin& plugin,
                                                   std::string_view text) {
    return plugin.compress(slice_of(text), engine_, dedup_, arena_);
  }

  // The single text a one-token result holds.
  std::string compress_text(const core::plugin_dispatcher::Plugin& plugin, std::string_view text) {
    core::plugin_dispatcher::CompressResult r = compress(plugin, text);
    return r.tokens.size() == 1 ? std::string(r.tokens.front().str()) : std::string("<tokens>");
  }

  core::dictionary_engine::Dictionary dictionary() const {
    return manager_ ? manager_->snapshot() : core::dictionary_engine::Dictionary{};
  }

 private:
  std::shared_ptr<core::dictionary_manager::DictionaryManager> manager_;
  core::dictionary_engine::DictionaryEngine engine_;
  core::dedup_engine::DedupEngine dedup_;
  core::TextArena arena_;
};

}  // namespace quellarix::testing_support
