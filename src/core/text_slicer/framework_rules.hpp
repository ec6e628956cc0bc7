// The framework and language rules of the slicer's tag mode: how a line is tested, and what it becomes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_slicer/slice.hpp"

namespace quellarix::core::text_slicer {

// How one pattern of a framework rule is tested against a line.
enum class FeaturePatternType : uint8_t {
  Contains, StartsWith, EndsWith, Regex, PrefixChar, PairedDelimiters
};

// "contains", "starts_with", "ends_with", "regex", "prefix_char",
// "paired_delimiters": the names rule files use; nothing else is accepted.
std::string_view feature_pattern_type_name(FeaturePatternType type);
std::optional<FeaturePatternType> feature_pattern_type_from_name(std::string_view name);

struct FeaturePattern {
  FeaturePatternType pattern_type = FeaturePatternType::Contains;
  std::string pattern;
  // The closing text of a PairedDelimiters pattern; other types ignore it.
  std::optional<std::string> end_delimiter;

  friend bool operator==(const FeaturePattern&, const FeaturePattern&) = default;
};

// One condition of a framework rule. Any holds when one of `patterns`
// matches (never for an empty list), All when every one does (always for an
// empty list), Combo when every `required` pattern matches and, unless
// `optional` is empty, at least one of `optional` does.
struct DetectionRule {
  enum class Kind : uint8_t { Any, All, Combo };
  Kind kind = Kind::Any;
  std::vector<FeaturePattern> patterns;  // Any, All
  std::vector<FeaturePattern> required;  // Combo
  std::vector<FeaturePattern> optional;  // Combo

  friend bool operator==(const DetectionRule&, const DetectionRule&) = default;
};

// A framework or template-language rule: a line for which every rule holds
// becomes a slice of `slice_type`. Rules with a higher priority are tried
// first.
struct FrameworkDetectionConfig {
  std::vector<DetectionRule> rules;
  std::string name;
  SliceType slice_type = SliceType::Unknown;
  uint8_t priority = 0;

  friend bool operator==(const FrameworkDetectionConfig&, const FrameworkDetectionConfig&) = default;
};

}  // namespace quellarix::core::text_slicer
