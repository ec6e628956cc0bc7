// Console output of Spring Boot applications started through a build tool:
// dependency download lines lose their punctuation and put their URL through
// the dictionary, and INFO/DEBUG lines in the console layout shrink to logger
// and message (bean initialisations to one short line). Nothing is restored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::spring_boot_plugin {

struct SpringBootOptions {
  bool compact_downloads = true;  // rewrite "Downloading/Downloaded from" lines
  bool compact_lifecycle = true;  // rewrite INFO/DEBUG console lines
  bool reference_loggers = true;  // logger as a package reference in those lines
};

class SpringBootPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "spring_boot";
  static constexpr uint8_t kPriority = 115;

  // The registry builds it with every option on.
  explicit SpringBootPlugin(SpringBootOptions options = {}) : options_(options) {}

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // 0.6 for download lines, 0.4 for a console line, 0.5 more for "Spring Boot"
  // or "Starting application" beside either; at most 1, and a match only
  // above 0.3.
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return 1.0f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // The rewrite line by line, as one Text token; lines that fit no rule are
  // copied. The text keeps the slice's final line end.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  // Bracketed thread names become "[THREAD]", hexadecimal context segments
  // between slashes "/[CTX]/".
  std::string normalize(std::string_view text) const override;

  const SpringBootOptions& options() const { return options_; }

 private:
  SpringBootOptions options_;
};

}  // namespace quellarix::plugins::spring_boot_plugin
