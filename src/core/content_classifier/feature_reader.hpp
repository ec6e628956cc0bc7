// The classifier's optional feature file: a JSON object that maps category
// names to extra token weights, so a site can teach the classifier about its
// own tools without a rebuild. Read once, when the process-wide model is built.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/content_classifier/model.hpp"
#include "core/result.hpp"

namespace quellarix::core::content_classifier::feature_reader {

// Supplies the config directory, the default home of the feature file. Only
// called when QX_CC_FEATURE_LIB does not name the file.
using ConfigDirFn = std::function<std::filesystem::path()>;

// The config directory as the plugin configuration defines it. This is the
// seam through which the process-wide model learns where configuration lives.
std::filesystem::path config_dir();

class FeatureError {
 public:
  enum class Kind { read, json };

  FeatureError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  Kind kind() const noexcept { return kind_; }
  const std::string& detail() const noexcept { return detail_; }
  // The displayed text: a fixed prefix for the kind, then the detail.
  std::string message() const;

 private:
  Kind kind_;
  std::string detail_;
};

// Category name (as written in the file) to its valid token weights.
using FeatureFile = std::unordered_map<std::string, TokenWeights, StringHash, std::equal_to<>>;

using LoadResult = Result<FeatureFile, FeatureError>;

// QX_CC_FEATURE_LIB when it holds more than white space (used untrimmed),
// else "classifier_features.json" in the directory `config_dir` gives.
std::filesystem::path default_feature_lib_path(const ConfigDirFn& config_dir);

// Reads a feature file. A path whose metadata cannot be obtained gives an
// empty result and no error. An unreadable file, a file over 64 MiB or one
// that is not UTF-8 is a read error; invalid JSON, a top level that is not an
// object, or a category whose value is not an object is a JSON error. Weights
// that are not positive finite numbers (or strings holding one) are dropped.
LoadResult load(const std::filesystem::path& path);

// Appends the loaded weights of every member that names a category exactly;
// other members are ignored.
void merge_into_model(NaiveBayesClassifier& model, FeatureFile loaded);

}  // namespace quellarix::core::content_classifier::feature_reader
