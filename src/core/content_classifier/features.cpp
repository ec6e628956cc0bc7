/*
 * Builds the one content model the process shares. Each category's seed and corpus lists are
 * folded into a token map, the maps become a naive Bayes model with smoothing 1.0, the optional
 * feature file is merged in, and the likelihood table is built last. The first call to classifier
 * runs this chain; later calls get the same object.
 */
#include "core/content_classifier/features.hpp"

#include <utility>

#include "core/logging.hpp"

namespace quellarix::core::content_classifier::features {

TokenWeights make(std::span<const VocabularyEntry> entries) {
  TokenWeights weights;
  weights.reserve(entries.size());
  for (const VocabularyEntry& entry : entries) {
    weights.insert_or_assign(std::string(entry.token), entry.weight);
  }
  return weights;
}

FeatureMap seed_features() {
  FeatureMap features;
  for (std::size_t i = 0; i < kCategoryCount; ++i) {
    const Category category = Category::from_index(i);
    const CategoryVocabulary& vocabulary = builtin_vocabulary(category);
    TokenWeights weights = make(vocabulary.seed);
    for (const VocabularyEntry& entry : vocabulary.corpus) {
      // A token absent from the seed starts at 0.0 here. One in both lists adds up: gcc's make
      // gets 6 + 2 = 8.
      weights[std::string(entry.token)] += entry.weight;
    }
    features.emplace(category, std::move(weights));
  }
  return features;
}

NaiveBayesClassifier seed_model(const feature_reader::ConfigDirFn& config_dir) {
  NaiveBayesClassifier model = NaiveBayesClassifier::from_features(seed_features(), 1.0);
  feature_reader::LoadResult loaded =
      feature_reader::load(feature_reader::default_feature_lib_path(config_dir));
  if (!loaded) {
    QX_LOG(warn, "quellarix::core::content_classifier::features",
           "增量特征库合并跳过（{}），使用种子+语料特征", loaded.error().message());
  } else {
    feature_reader::merge_into_model(model, std::move(loaded).value());
  }
  // The table is a snapshot of the weights, so it has to follow the merge; weights added later
  // would not be in it.
  model.build_likelihood_table();
  return model;
}

NaiveBayesClassifier seed_model() { return seed_model(feature_reader::config_dir); }

const NaiveBayesClassifier& classifier() {
  static const NaiveBayesClassifier kClassifier = seed_model();
  return kClassifier;
}

}  // namespace quellarix::core::content_classifier::features
