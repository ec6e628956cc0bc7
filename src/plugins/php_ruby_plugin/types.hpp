// PHP and Ruby failures: fatal errors and stack traces, Rails template
// errors, rake aborts, Ruby backtraces and the HTML error pages PHP
// frameworks render. The one rewrite is taking the markup off such a page;
// the text is otherwise kept as it is, so there is nothing to restore.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::php_ruby_plugin {

class PhpRubyPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "php_ruby";
  static constexpr uint8_t kPriority = 85;

  explicit PhpRubyPlugin(bool strip_html_enabled) : strip_html_enabled_(strip_html_enabled) {}

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // 0.9 for a PHP or Ruby failure mark ("Fatal error:", "PHP Stack trace:",
  // "Uncaught Error:", "ActionView::Template::Error", ".rb:", "rake
  // aborted!"), else 0.95 for a framework error page ("<title>Whoops!",
  // "exception_title", "sf-stacktrace"), else no match. Case-sensitive.
  core::plugin::DetectGate gate() const override;
  // Answers from the gate's bits when the dispatcher hands them in.
  core::plugin::Detection detect_with_context(const core::text_slicer::Slice& slice,
                                              const core::plugin::PluginContext& ctx) const override;
  [[nodiscard]] float confidence_bound() const override { return 0.95f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // The slice text, its markup removed when stripping is on and the text
  // holds "<html>" or "<div". One Text token, no metadata.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  // The markup removed (when stripping is on, whatever the text holds) and
  // every 32-digit lower-case hexadecimal word, a request id, made "[ID]".
  std::string normalize(std::string_view text) const override;

  // The text with every markup tag removed: "<" then a letter, "/", "!" or
  // "?", up to the next ">" with no "<" between. A tag that spans lines
  // leaves its line ends behind, so the page keeps its lines. A "<" that
  // opens no tag (a comparison, "<=") stays with the text after it.
  static std::string strip_html(std::string_view text);

  bool strip_html_enabled() const { return strip_html_enabled_; }

 private:
  bool strip_html_enabled_;
};

}  // namespace quellarix::plugins::php_ruby_plugin
