// Calls a plugin the way the dispatcher does, over a bare text: a slice
// around the text, a dictionary engine (with or without a manager), a line
// de-duplication store and an arena, all owned by the harness.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/arena.hpp"
#include "core/dedup_engine/engine.hpp"
#include "core/dictionary_engine/engine.hpp"
#include "core/dictionary_manager/manager.hpp"
#include "core/plugin/plugin.hpp"
#include "core/rehydration_pipeline/pipeline.hpp"
#include "core/text_slicer/slice.hpp"

namespace quellarix::test_support {

// One row of a table of text-to-text cases, named in test output by `name`.
struct TextCase {
  const char* name;
  std::string_view input;
  std::string_view output;
};

inline void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// Names each instantiated case after its `name` field.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

inline core::text_slicer::Slice slice_of(std::string_view text) {
  core::text_slicer::Slice slice;
  slice.content = text;
  return slice;
}

class PluginHarness {
 public:
  // Without a manager every dictionary operation hands its input back.
  PluginHarness() = default;
  static PluginHarness with_dictionary() {
    PluginHarness h;
    h.manager_ = std::make_shared<core::dictionary_manager::DictionaryManager>();
    h.dict_ = core::dictionary_engine::DictionaryEngine::with_manager(h.manager_);
    return h;
  }

  core::plugin::CompressResult run(const core::plugin::Plugin& plugin,
                                              std::string_view text) {
    return plugin.compress(slice_of(text), context());
  }

  // The text of the single Text token the plugins here always return.
  std::string compress_text(const core::plugin::Plugin& plugin, std::string_view text) {
    const core::plugin::CompressResult result = run(plugin, text);
    EXPECT_EQ(result.tokens.size(), 1u);
    if (result.tokens.size() != 1) return {};
    EXPECT_EQ(result.tokens[0].kind, core::compression::TokenKind::Text);
    return std::string(result.tokens[0].str());
  }

  std::optional<float> detect(const core::plugin::Plugin& plugin, std::string_view text) const {
    return plugin.detect(slice_of(text));
  }

  // detect, then compress handed what detect prepared of the text, as the
  // dispatcher runs them; none when detect finds no match.
  std::optional<std::string> detect_then_compress_text(const core::plugin::Plugin& plugin, std::string_view text) {
    const core::text_slicer::Slice slice = slice_of(text);
    const core::plugin::Detection detected = plugin.detect(slice);
    if (!detected) return std::nullopt;
    core::plugin::PluginContext ctx = context();
    ctx.prepared = &detected.prepared();
    ctx.prepared_text = slice.content;
    const core::plugin::CompressResult result = plugin.compress(slice, ctx);
    EXPECT_EQ(result.tokens.size(), 1u);
    if (result.tokens.size() != 1) return std::string();
    return std::string(result.tokens[0].str());
  }

  // What the dispatcher would hand the plugin; `switches()` may be changed
  // before a call.
  core::plugin::PluginContext context() {
    return core::plugin::PluginContext{dict_, *dedup_, *arena_, nullptr, switches_};
  }
  core::plugin::CallSwitches& switches() { return switches_; }

  const core::dictionary_engine::DictionaryEngine& dict() const { return dict_; }
  core::dedup_engine::DedupEngine& dedup() { return *dedup_; }
  // The references registered so far, as restoration will see them.
  core::dictionary_engine::Dictionary dictionary() const {
    return manager_ ? manager_->snapshot() : core::dictionary_engine::Dictionary{};
  }

 private:
  std::shared_ptr<core::dictionary_manager::DictionaryManager> manager_;
  core::dictionary_engine::DictionaryEngine dict_;
  std::unique_ptr<core::dedup_engine::DedupEngine> dedup_ =
      std::make_unique<core::dedup_engine::DedupEngine>(core::dedup_engine::DedupConfig{});
  std::unique_ptr<core::TextArena> arena_ = std::make_unique<core::TextArena>();
  core::plugin::CallSwitches switches_;
};

// The text as restoration gives a compact text back: the decoders of
// `plugins` (none: restoration's own steps only), then the references of
// `dict` expanded.
inline std::string restore_text(std::string_view compact, const core::dictionary_engine::Dictionary& dict,
                                core::plugin::PluginList plugins = {}) {
  core::rehydration_pipeline::RehydrationPipeline pipeline(std::move(plugins), dict, true);
  core::compression::CompressionOutput output;
  output.tokens.push_back(core::compression::Token::text_owned(std::string(compact)));
  auto restored = pipeline.rehydrate(output);
  EXPECT_TRUE(restored);
  return restored ? restored.value() : std::string();
}

// restore_text with the decoder of a fresh P alone.
template <class P>
std::string restore_with(std::string_view compact, const core::dictionary_engine::Dictionary& dict) {
  core::plugin::PluginList plugins;
  plugins.push_back(std::make_unique<P>());
  return restore_text(compact, dict, std::move(plugins));
}

// Every plugin here answers with one Text token, no metadata, and its name.
inline void expect_plain_text_result(const core::plugin::CompressResult& result,
                                     std::string_view plugin_name) {
  ASSERT_EQ(result.tokens.size(), 1u);
  EXPECT_EQ(result.tokens[0].kind, core::compression::TokenKind::Text);
  EXPECT_FALSE(result.metadata.has_value());
  EXPECT_EQ(result.plugin_name, std::optional<std::string_view>(plugin_name));
}

}  // namespace quellarix::test_support
