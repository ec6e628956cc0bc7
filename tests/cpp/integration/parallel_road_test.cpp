// The parallel road must restore to what the sequential road restores for
// the same text: chunking may change reference numbers and which occurrence
// of a repeated line stays text, never the restored text. Lossy plugins see
// different slices on the two roads (no slice spans two chunks, the sticky
// plugin restarts in every chunk), so the exact comparison runs on the
// pipeline's own machinery; with the full plugin set the line structure is
// what must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cli/app.hpp"
#include "core/compression/output.hpp"
#include "core/compression_pipeline/pipeline.hpp"
#include "core/rehydration_pipeline/pipeline.hpp"
#include "document_round_trip.hpp"

namespace quellarix {
namespace {

using core::compression_pipeline::CompressionPipeline;
using core::compression_pipeline::PipelineConfig;

// A mixed log: build lines, repeated lines, paths, compile commands, JSON
// records, indented continuation lines, blank lines and CRLF stretches.
std::string mixed_input(size_t target, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out;
  out.reserve(target + 256);
  size_t i = 0;
  while (out.size() < target) {
    ++i;
    switch (rng() % 9) {
      case 0: out += "[" + std::to_string(i) + "] compiling module_" + std::to_string(rng() % 50) + "\n"; break;
      case 1: out += "Downloading artifacts from the cache server, please wait\n"; break;
      case 2: out += "/usr/bin/gcc -DDEBUG -O2 -c src/m" + std::to_string(rng() % 30) + ".c -o build/m.o\n"; break;
      case 3: out += "cp /home/user/project/src/file" + std::to_string(rng() % 200) + ".c /tmp/out/\n"; break;
      case 4: out += "{\"level\":\"info\",\"id\":" + std::to_string(i) + ",\"msg\":\"ok\"}\n"; break;
      case 5: out += "\tat com.example.Service.method(Service.java:" + std::to_string(rng() % 400) + ")\n"; break;
      case 6: out += "\n"; break;
      case 7: out += "warning: unused variable 'x" + std::to_string(rng() % 9) + "'\r\n"; break;
      default: out += "line " + std::to_string(i) + " value=" + std::to_string(rng()) + "\n"; break;
    }
  }
  return out;
}

std::string compress_and_restore(const std::string& text, uint64_t parallel_threshold,
                                 bool with_plugins) {
  PipelineConfig config;
  if (with_plugins) config.registry = cli::app::registry();
  config.parallel_threshold_bytes = parallel_threshold;
  auto plugins = [&] { return with_plugins ? cli::app::get_plugins() : core::plugin::PluginList{}; };
  CompressionPipeline pipeline(config, plugins(), core::metrics::MetricsCollector{});
  auto output = pipeline.compress_str(text);
  EXPECT_TRUE(output);
  EXPECT_EQ(output.value().metadata.slice_count == 0, parallel_threshold <= text.size());
  core::rehydration_pipeline::RehydrationPipeline restore(plugins(), output.value().dictionary, true);
  auto restored = restore.rehydrate(output.value());
  EXPECT_TRUE(restored);
  return restored.value();
}

// The thread sanitizer multiplies time and memory; smaller inputs still cut
// into several chunks there.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr size_t kLargestMiB = 3;
#else
constexpr size_t kLargestMiB = 12;
#endif

TEST(ParallelRoadTest, RestoresExactlyLikeTheSequentialRoad) {
  for (size_t mib : {size_t{1}, size_t{3}, kLargestMiB}) {
    const std::string text = mixed_input(mib * 1024 * 1024, static_cast<uint32_t>(mib));
    const std::string parallel = compress_and_restore(text, 1048576, false);
    const std::string sequential = compress_and_restore(text, UINT64_MAX, false);
    EXPECT_TRUE(parallel == text) << mib << " MiB";
    ASSERT_EQ(parallel.size(), sequential.size()) << mib << " MiB";
    const size_t first_difference =
        std::mismatch(parallel.begin(), parallel.end(), sequential.begin()).first - parallel.begin();
    EXPECT_EQ(first_difference, parallel.size())
        << mib << " MiB; parallel: " << parallel.substr(first_difference > 80 ? first_difference - 80 : 0, 200)
        << "\nsequential: " << sequential.substr(first_difference > 80 ? first_difference - 80 : 0, 200);
    // Every line feed of the input survives on both roads.
  }
}

// The real tool outputs of the fixtures, in path order, repeated until the
// text holds `target` bytes: a mix of formats whose repeats cross chunks.
std::string real_outputs(size_t target) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(QX_TEST_FIXTURES) / ".." / "fixtures" / "real")) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::string out;
  while (!files.empty() && out.size() < target) {
    for (const fs::path& file : files) {
      std::ifstream in(file, std::ios::binary);
      out.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (!out.ends_with('\n')) out += '\n';
      if (out.size() >= target) break;
    }
  }
  return out;
}

struct RoadResult {
  std::string document;
  std::string restored;
};

RoadResult compress_with_plugins(const std::string& text, uint64_t parallel_threshold) {
  PipelineConfig config;
  config.registry = cli::app::registry();
  config.parallel_threshold_bytes = parallel_threshold;
  CompressionPipeline pipeline(config, cli::app::get_plugins(), core::metrics::MetricsCollector{});
  auto output = pipeline.compress_str(text);
  EXPECT_TRUE(output);
  if (!output) return {};
  core::rehydration_pipeline::RehydrationPipeline restore(cli::app::get_plugins(), output.value().dictionary, true);
  auto restored = restore.rehydrate(output.value());
  EXPECT_TRUE(restored);
  output.value().metadata.processing_time_ms = 0;  // the clock is no part of the answer
  return {core::compression::write_compression_output(output.value()), restored ? restored.value() : ""};
}

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr size_t kRepeatMiB = 1;
constexpr int kRepeatCalls = 3;
#else
constexpr size_t kRepeatMiB = 4;
constexpr int kRepeatCalls = 10;
#endif

TEST(ParallelRoadTest, SameDocumentAndRestoredTextOnEveryCall) {
  const std::string text = real_outputs(kRepeatMiB * 1024 * 1024);
  ASSERT_GE(text.size(), kRepeatMiB * 1024 * 1024);
  const RoadResult first = compress_with_plugins(text, 1048576);
  ASSERT_NE(first.document.find("\"slice_count\":0"), std::string::npos);  // the parallel road ran
  // Chunks that register in another order must not show: the fixtures'
  // repeats give the dictionary hundreds of entries.
  ASSERT_NE(first.document.find("\"$M"), std::string::npos);
  for (int call = 1; call < kRepeatCalls; ++call) {
    const RoadResult again = compress_with_plugins(text, 1048576);
    EXPECT_TRUE(again.document == first.document) << "call " << call << " gave another document";
    EXPECT_TRUE(again.restored == first.restored) << "call " << call << " restored to another text";
  }
}

// A flat map of distinct keys, then a repeated line: every chunk's YAML
// rewrite of its keys is handed back and takes its keys' entries with it,
// so the repeated line is macro 1 on every call, whichever chunk finishes
// first.
TEST(ParallelRoadTest, AFlatMapsHandedBackKeysLeaveNoNumberOnEveryCall) {
  std::string text;
  for (int i = 100000; i < 160000; ++i) text += "Name" + std::to_string(i) + ": value " + std::to_string(i) + "\n";
  const std::string line = "Retrying connection to the package registry after a timeout\n";
  text += "\n" + line + line + line;
  const RoadResult first = compress_with_plugins(text, 1048576);
  ASSERT_NE(first.document.find("\"slice_count\":0"), std::string::npos);  // the parallel road ran
  EXPECT_NE(first.document.find("\"macros\":{\"$M1\":\"Retrying connection"), std::string::npos);
  EXPECT_EQ(first.document.find("\"$M2"), std::string::npos);
  EXPECT_TRUE(first.restored == text);
  for (int call = 1; call < 3; ++call) {
    EXPECT_TRUE(compress_with_plugins(text, 1048576).document == first.document) << "call " << call;
  }
}

TEST(ParallelRoadTest, RestoresExactlyWhenChunksLeaveThePieceCuts) {
  // The second half repeats the first: its lines cost a reference each, so
  // the chunks that take it reach far past the cuts the pieces were read at,
  // and the first half is cut finer.
  const std::string half = mixed_input(kLargestMiB * 1024 * 1024 / 2, 5);
  const std::string text = half + half + "tail without line feed\r";
  const std::string parallel = compress_and_restore(text, 1048576, false);
  EXPECT_TRUE(parallel == text);
  EXPECT_TRUE(parallel == compress_and_restore(text, UINT64_MAX, false));
}

TEST(ParallelRoadTest, KeepsEveryLineFeedWithThePluginSet) {
  const std::string text = mixed_input(3 * 1024 * 1024, 7);
  const std::string parallel = compress_and_restore(text, 1048576, true);
  const std::string sequential = compress_and_restore(text, UINT64_MAX, true);
  const auto line_feeds = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
  EXPECT_EQ(line_feeds(parallel), line_feeds(text));
  EXPECT_EQ(line_feeds(sequential), line_feeds(text));
}

// A build log whose line feeds were lost, of the smallest size that takes
// the parallel road: thousands of error reports, each with a directory of
// its own, which the path plugin writes as references. The result is read
// as a reader reads it, every reference written out, on both roads: its
// legend lines outweigh what the references save, so the document is the
// input; a begin marker with no key material after it stays readable (the
// references' names, glued to the file names after them, are no material);
// each report stands once. A key cut short loses its material alone.
TEST(ParallelRoadTest, ALongLineOfPathsAfterABareBeginMarkerStandsOnceOnBothRoads) {
  constexpr size_t kParallelBytes = 1048576;
  const auto reports = [&](std::string_view head, std::string_view between) {
    std::string text(head);
    for (size_t n = 0; text.size() < kParallelBytes; ++n) {
      const std::string name = std::to_string(n);
      if (n > 0) text += between;
      text += "ERROR: failed to copy /home/ci/build/out/mod" + name + "/file" + name + ".o: permission denied";
    }
    text.resize(kParallelBytes);
    return text;
  };
  const std::string cut_short = "x '-----BEGIN PRIVATE KEY----- MIIEvQIBADANBgkqhkiG9w0B\n";
  struct Case {
    const char* name;
    std::string input;
    std::string compact;  // what reader and restore get
  };
  std::vector<Case> cases;
  for (const std::string_view between : {" ", "\n"}) {
    for (const std::string_view head : {"", "hello world\n", "x '-----BEGIN PRIVATE KEY-----\n",
                                        "-----BEGIN PRIVATE KEY-----\n", "-----BEGIN PRIVATE KEY-----\nhello world\n"}) {
      const std::string text = reports(head, between);
      cases.push_back({between == " " ? "one line" : "a line each", text, text});
    }
    const std::string text = reports(cut_short, between);
    cases.push_back({between == " " ? "one line, key cut short" : "a line each, key cut short", text,
                     "x '[PK]\n" + text.substr(cut_short.size())});
  }
  for (const Case& c : cases) {
    ASSERT_EQ(c.input.size(), kParallelBytes);
    const std::string head = c.input.substr(0, c.input.find('\n') + 1);
    for (const uint64_t threshold : {uint64_t{kParallelBytes}, UINT64_MAX}) {
      core::compression_pipeline::PipelineConfig config = cli::app::standard_config();
      config.parallel_threshold_bytes = threshold;
      const test_support::DocumentRoundTrip trip = test_support::document_round_trip(c.input, config);
      EXPECT_EQ(trip.document.metadata.slice_count == 0, threshold == kParallelBytes) << c.name;
      std::string compact;
      for (const auto& t : trip.document.tokens) compact += t.str();
      const std::string road = std::string(threshold == kParallelBytes ? "parallel" : "sequential") + ", " + c.name +
                               ", after " + head;
      EXPECT_EQ(compact.size(), c.compact.size()) << road;
      EXPECT_TRUE(compact == c.compact) << road << ": " << compact.substr(0, 80);
      EXPECT_EQ(trip.restored.size(), c.compact.size()) << road;
      EXPECT_TRUE(trip.restored == c.compact) << road << ": " << trip.restored.substr(0, 80);
    }
  }
}

}  // namespace
}  // namespace quellarix

namespace quellarix {
namespace {

// Records, for every detect and compress call, whether the call saw the
// caller's switches.
class SwitchRecorder final : public core::plugin::Plugin {
 public:
  SwitchRecorder(std::atomic<uint64_t>* seen, std::atomic<uint64_t>* missed) : seen_(seen), missed_(missed) {}
  std::string_view name() const override { return "recorder"; }
  uint8_t priority() const override { return 100; }
  core::plugin::Detection detect(const core::text_slicer::Slice&) const override {
    missed_->fetch_add(1);  // the context-free form is never the dispatcher's
    return std::nullopt;
  }
  core::plugin::Detection detect_with_context(const core::text_slicer::Slice&,
                                              const core::plugin::PluginContext& ctx) const override {
    record(ctx);
    return 0.9f;
  }
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                        const core::plugin::PluginContext& ctx) const override {
    record(ctx);
    core::plugin::CompressResult result;
    result.tokens.push_back(core::compression::Token::text_view(slice.content));
    result.plugin_name = name();
    return result;
  }

 private:
  void record(const core::plugin::PluginContext& ctx) const {
    const bool sees = ctx.switches.vcs_ai_compact && ctx.switches.vcs_ai_profile == 3;
    (sees ? seen_ : missed_)->fetch_add(1);
  }
  std::atomic<uint64_t>* seen_;
  std::atomic<uint64_t>* missed_;
};

PipelineConfig parallel_config_with_ai_compact() {
  PipelineConfig config;
  config.parallel_threshold_bytes = 1048576;
  config.switches.vcs_ai_compact = true;
  config.switches.vcs_ai_profile = 3;
  return config;
}

TEST(ParallelRoadTest, EveryPluginCallSeesTheCallersSwitches) {
  std::atomic<uint64_t> seen{0}, missed{0};
  core::plugin::PluginList plugins;
  plugins.push_back(std::make_unique<SwitchRecorder>(&seen, &missed));
  CompressionPipeline pipeline(parallel_config_with_ai_compact(), std::move(plugins),
                               core::metrics::MetricsCollector{});
  const std::string text = mixed_input(4u << 20, 11);
  const auto output = pipeline.compress_str(text);
  ASSERT_TRUE(output);
  EXPECT_EQ(output.value().metadata.slice_count, 0u);  // the parallel road ran
  EXPECT_GT(seen.load(), 1000u);
  EXPECT_EQ(missed.load(), 0u);
}

}  // namespace
}  // namespace quellarix
