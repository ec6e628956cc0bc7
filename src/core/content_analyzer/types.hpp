// The content analyser: hand-written line rules first, then the classifier,
// turned into advice for the pipeline — plugin hints for each slice, a
// document's category (for the seed plugin) and the category of a small
// document that its plugin may peel.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "core/content_classifier/model.hpp"
#include "core/text_slicer/slice.hpp"

namespace quellarix::core::content_analyzer {

using content_classifier::Category;
using PluginNames = std::span<const std::string_view>;

// Safe for concurrent use by multiple threads. Copies share what the last
// classification left behind.
class ContentAnalyzer {
 public:
  ContentAnalyzer();
  PluginNames candidate_plugins_for_slice(const text_slicer::Slice& slice) const;
  PluginNames bayesian_fallback(std::string_view text) const;
  std::optional<Category> document_category(std::string_view text) const;
  // Only ever syslog, ci_log or cloud_log.
  std::optional<Category> document_skin(std::string_view text) const;
  // Whether candidate_plugins_for_slice can name `plugin` for any slice.
  [[nodiscard]] static bool may_name(std::string_view plugin);

 private:
  struct LastClassified;
  // The classifier's answer for `text`: a small document is classified for
  // its skin and again for the hints of its one slice, which holds the same
  // text, so the last text and its answer are kept.
  content_classifier::Verdict classify(std::string_view text) const;

  std::shared_ptr<LastClassified> last_;
};

namespace methods {

// dotnet, cargo or cloud_log, from the first lines' anchors (a .NET test
// run, a Rust compiler error, a record of a cloud provider's log export);
// none otherwise.
std::optional<Category> anchored_category(std::string_view text);
// Whether the first 40 lines look like INI or TOML.
bool sniff_ini_toml(std::string_view text);

}  // namespace methods

}  // namespace quellarix::core::content_analyzer
