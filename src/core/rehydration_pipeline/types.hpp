// Restoration: turns a CompressionOutput back into text. Token texts are
// joined, every plugin rebuilds its own compact forms, pipeline notes and
// dictionary references are expanded and near-duplicate lines rebuilt. An AI
// mode condenses the result for a model reader; strict checks can refuse
// references that stay unresolved.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/compression/types.hpp"
#include "core/plugin/plugin.hpp"
#include "core/error_isolation/types.hpp"
#include "core/result.hpp"

namespace quellarix::core::metrics { class MetricsCollector; }

namespace quellarix::core::rehydration_pipeline {

struct RehydrationError {
  enum class Kind : uint8_t { UnknownToken, DictResolutionFailed };
  Kind kind = Kind::UnknownToken;
  std::string reference;
  std::string text() const;
};

class RehydrationPipeline {
 public:
  RehydrationPipeline(plugin::PluginList plugins,
                      dictionary_engine::Dictionary dictionary, bool lenient);

  Result<std::string, RehydrationError> rehydrate(const compression::CompressionOutput& output) const;
  Result<std::string, RehydrationError> rehydrate_with(const compression::CompressionOutput& output,
                                                       bool ai_mode) const;
  Result<std::string, RehydrationError> rehydrate_tokens_with(const compression::TokenList& tokens,
                                                              bool ai_mode) const;

  const plugin::PluginList& plugins() const { return plugins_; }
  // Plugins whose restoration broke down, and how often.
  const std::map<std::string, uint32_t>& decompress_failures() const { return decompress_failures_; }

 private:
  plugin::PluginList plugins_;
  dictionary_engine::Dictionary dictionary_;
  bool lenient_;
  error_isolation::SafeExecutor contained_;
  mutable std::map<std::string, uint32_t> decompress_failures_;
  mutable size_t expansion_limit_ = 0;
};

namespace methods {

// The first dictionary reference left in a text ($P12, $PK3, $D1, $M7, $C2),
// or none; in AI mode directory references are tolerated.
std::optional<std::string> find_unresolved_dict_token(std::string_view text, bool ai_mode);
// Rebuilds the lines marked as near duplicates from their base and patches.
std::string rebuild_fuzzy_duplicates(std::string_view text, const dictionary_engine::Dictionary& dict,
                                     bool ai_mode);
// The AI-mode line filter: keeps error, structural and summary lines.
std::string ai_filter_lines(std::string_view text);

}  // namespace methods

using methods::find_unresolved_dict_token;

}  // namespace quellarix::core::rehydration_pipeline
