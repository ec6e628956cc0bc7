// The fuzz target of compress and decompress. Every input is tried three
// ways, each with its own promise:
//  - as a document: restoring it, however hostile, ends inside the budget
//    (a result no larger than the cap allows, or ExpansionLimit), never
//    with another failure;
//  - as text, through the full plugin set: compress, write, read back and
//    restore without a failure;
//  - as text carried unchanged (every slice passes through, while the
//    registered decoders, and the literals they declare, stay in play):
//    restoring gives the text back byte for byte.
// A failed promise aborts, which libFuzzer and the plain driver report.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "cli/app.hpp"
#include "core/compression/output.hpp"
#include "core/compression_pipeline/pipeline.hpp"
#include "core/plugin_dispatcher/plugin_set.hpp"
#include "core/redaction/redactor.hpp"
#include "core/rehydration_pipeline/pipeline.hpp"
#include "core/text/unicode.hpp"
#include "core/utils/strip_ansi.hpp"

namespace quellarix::fuzz {
namespace {

using core::compression::CompressionOutput;
using core::rehydration_pipeline::RehydrationError;
using core::rehydration_pipeline::RehydrationPipeline;

[[noreturn]] void broken(const char* promise, std::string_view detail) {
  std::fprintf(stderr, "promise broken: %s\n%.*s\n", promise, static_cast<int>(std::min<size_t>(detail.size(), 2000)),
               detail.data());
  std::abort();
}

// A registered plugin with its restoration only: it recognises nothing, so
// every slice passes through, and declares and decodes as the plugin does.
class DecoderOnly final : public core::plugin::Plugin {
 public:
  explicit DecoderOnly(std::unique_ptr<core::plugin::Plugin> inner) : inner_(std::move(inner)) {}
  std::string_view name() const override { return inner_->name(); }
  uint8_t priority() const override { return inner_->priority(); }
  core::plugin::Detection detect(const core::text_slicer::Slice&) const override { return std::nullopt; }
  core::plugin::CompressResult compress(const core::text_slicer::Slice&,
                                        const core::plugin::PluginContext&) const override {
    return {};
  }
  std::span<const std::string_view> decoder_literals() const override { return inner_->decoder_literals(); }
  core::plugin::DecoderReach decoder_reach() const override { return inner_->decoder_reach(); }
  core::plugin::Decoded decode(std::string_view text, const core::dictionary_engine::Dictionary& dict) const override {
    return inner_->decode(text, dict);
  }
  size_t decode_price(std::string_view text, const core::dictionary_engine::Dictionary& dict) const override {
    return inner_->decode_price(text, dict);
  }

 private:
  std::unique_ptr<core::plugin::Plugin> inner_;
};

using SharedSet = std::shared_ptr<const core::plugin_dispatcher::PluginSet>;

// Built once, like the process's own set: a case pays for its calls, not for
// indexing 47 plugins again.
const SharedSet& decoders_only() {
  static const SharedSet set = [] {
    core::plugin::PluginList plugins;
    for (auto& p : cli::app::get_plugins()) plugins.push_back(std::make_unique<DecoderOnly>(std::move(p)));
    return std::make_shared<const core::plugin_dispatcher::PluginSet>(std::move(plugins));
  }();
  return set;
}

// What a restoration may write: the document's own text, what its decoders
// make of their rows (a small multiple), and the budget.
size_t restoration_bound(const CompressionOutput& output) {
  const size_t document = core::rehydration_pipeline::methods::document_size(output.tokens, output.dictionary);
  return 8 * (document + core::dictionary_engine::expansion_limit_for(document));
}

std::string restore(const CompressionOutput& output, const SharedSet& plugins, const char* promise) {
  RehydrationPipeline pipeline(plugins, output.dictionary, true);
  auto restored = pipeline.rehydrate(output);
  if (!restored) {
    if (restored.error().kind != RehydrationError::Kind::ExpansionLimit) broken(promise, restored.error().text());
    return {};
  }
  if (restored.value().size() > restoration_bound(output)) broken(promise, "restored text past the bound");
  return std::move(restored).value();
}

void as_document(std::string_view input) {
  auto read = core::compression::read_compression_output(input);
  if (!read) return;
  restore(read.value(), cli::app::plugin_set(), "a document restores within its budget");
}

CompressionOutput compress(std::string_view text, const SharedSet& plugins, const char* promise) {
  core::compression_pipeline::CompressionPipeline pipeline(cli::app::standard_config(), plugins,
                                                           core::metrics::MetricsCollector{});
  auto output = pipeline.compress_str(text);
  if (!output) broken(promise, output.error().text());
  return std::move(output).value();
}

void as_text(std::string_view input) {
  const CompressionOutput output = compress(input, cli::app::plugin_set(), "compress never fails");
  auto read = core::compression::read_compression_output(core::compression::write_compression_output(output));
  if (!read) broken("a written document reads back", read.error());
  RehydrationPipeline pipeline(cli::app::plugin_set(), read.value().dictionary, true);
  auto restored = pipeline.rehydrate(read.value());
  if (!restored) broken("a compressed text restores", restored.error().text());
}

void as_text_carried_unchanged(std::string_view input) {
  // Repaired UTF-8, removed escape codes and masked secrets are no part of
  // this promise.
  if (!core::text::is_valid_utf8(input) || core::utils::strip_ansi(input) != input) return;
  static const core::redaction::Redactor redactor = core::redaction::Redactor::from_working_directory();
  if (redactor.may_hold_secret(input) && redactor.redact(input) != input) return;
  const CompressionOutput output = compress(input, decoders_only(), "compress never fails");
  const std::string back = restore(output, cli::app::plugin_set(), "a text carried unchanged restores");
  if (back == input) return;
  const size_t at = static_cast<size_t>(std::mismatch(back.begin(), back.end(), input.begin(), input.end()).first -
                                        back.begin());
  const size_t from = at > 60 ? at - 60 : 0;
  broken("a text carried unchanged comes back byte for byte",
         "input:    " + std::string(input.substr(from, 120)) + "\nrestored: " + back.substr(from, 120));
}

}  // namespace
}  // namespace quellarix

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  quellarix::fuzz::as_document(input);
  quellarix::fuzz::as_text(input);
  quellarix::fuzz::as_text_carried_unchanged(input);
  return 0;
}
