// The classifier's built-in knowledge and the one model the whole process
// shares: the seed and corpus vocabularies per category, extended once by the
// optional feature file and then read-only for the life of the process.
#pragma once

#include <span>
#include <string_view>

#include "core/content_classifier/feature_reader.hpp"
#include "core/content_classifier/model.hpp"

namespace quellarix::core::content_classifier::features {

struct VocabularyEntry {
  std::string_view token;
  double weight;
};

// The built-in vocabulary of one category: hand-set seed weights and weights
// learnt from a corpus of real tool output. A token listed in both gets the
// sum of its two weights.
struct CategoryVocabulary {
  std::span<const VocabularyEntry> seed;
  std::span<const VocabularyEntry> corpus;
};

// Static storage; generic_text has neither list.
const CategoryVocabulary& builtin_vocabulary(Category category) noexcept;

// A token-to-weight map from a list; a token listed twice keeps its later weight.
TokenWeights make(std::span<const VocabularyEntry> entries);

// The built-in vocabulary as features: every category has a map, generic_text
// an empty one.
FeatureMap seed_features();

// Builds a model from the built-in vocabulary plus the feature file found
// through `config_dir` (or QX_CC_FEATURE_LIB). A feature file that cannot be
// used is skipped with a log record; the model is always usable.
NaiveBayesClassifier seed_model(const feature_reader::ConfigDirFn& config_dir);
NaiveBayesClassifier seed_model();

// The process-wide model, built by seed_model on the first call (concurrent
// first callers wait) and shared read-only afterwards.
const NaiveBayesClassifier& classifier();

}  // namespace quellarix::core::content_classifier::features
