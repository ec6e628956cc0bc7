// What the bench tools share: a file's bytes, a compress call as the module
// makes it (a pipeline per call over the process's plugins, then the
// document's JSON text), and callgrind's markers, which do nothing outside
// valgrind (and where its header is missing).
#pragma once

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#endif

#include "cli/app.hpp"
#include "core/compression/output.hpp"
#include "core/compression_pipeline/pipeline.hpp"

namespace quellarix::bench {

inline std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// The module's compress: the document's JSON text, empty on an error. Out
// of line: bench/call_instructions.py finds the call by its name.
[[gnu::noinline]] inline std::string compress_call(std::string_view text) {
  std::optional<core::compression::CompressionOutput> output;
  {
    core::compression_pipeline::CompressionPipeline pipeline(
        cli::app::standard_config(), cli::app::plugin_set(),
        core::metrics::MetricsCollector(core::metrics::MetricsConfig{100, true, true, true, true}));
    auto result = pipeline.compress_str(text);
    if (!result) return {};
    output.emplace(std::move(result).value());
  }
  return core::compression::write_compression_output(*output);
}

}  // namespace quellarix::bench
