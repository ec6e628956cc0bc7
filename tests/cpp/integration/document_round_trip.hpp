// A compression as the module makes it, for the integration tests that check
// what a reader gets: the document written as JSON and read back (what
// decompress sees), and the text restoration gives of it.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "cli/app.hpp"
#include "core/compression/output.hpp"
#include "core/compression_pipeline/pipeline.hpp"
#include "core/rehydration_pipeline/pipeline.hpp"

namespace quellarix::test_support {

struct DocumentRoundTrip {
  core::compression::CompressionOutput document;  // read back from its JSON form
  std::string json;
  std::string restored;
};

// Compresses `text` with the registry's plugins under `config`, writes the
// document, reads it back and restores it. Throws when a step fails.
inline DocumentRoundTrip document_round_trip(const std::string& text,
                                             core::compression_pipeline::PipelineConfig config) {
  core::compression_pipeline::CompressionPipeline pipeline(
      std::move(config), cli::app::plugin_set(), core::metrics::MetricsCollector(core::metrics::MetricsConfig{}));
  auto compressed = pipeline.compress_str(text);
  if (!compressed) throw std::runtime_error(compressed.error().text());
  DocumentRoundTrip out;
  out.json = core::compression::write_compression_output(compressed.value());
  auto read = core::compression::read_compression_output(out.json);
  if (!read) throw std::runtime_error(read.error());
  out.document = std::move(read).value();
  core::rehydration_pipeline::RehydrationPipeline restore(cli::app::plugin_set(), out.document.dictionary,
                                                          /*lenient=*/true);
  auto restored = restore.rehydrate(out.document);
  if (!restored) throw std::runtime_error(restored.error().text());
  out.restored = std::move(restored).value();
  return out;
}

}  // namespace quellarix::test_support
