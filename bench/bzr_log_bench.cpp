// The bzr backend's log compaction on a long "bzr log" of 10,000 revisions
// in bzr's long format (the shape of tests/fixtures/real/bzr/log.txt: a dash
// rule, revno, committer, branch nick, timestamp, an indented message; every
// tenth revision a merge with two nested revisions, every fifth a tag), and
// the log entry as the AI-compact mode calls it. QX_BZR_LOG_INPUT names a
// real log to use in its place.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin_config_loader/run_routes.hpp"
#include "plugins/vcs_bzr_plugin/methods.hpp"

namespace {

namespace bzr = quellarix::plugins::vcs_bzr_plugin;

// Opens each entry and carries its own newline, so revision() adds none after it.
constexpr std::string_view kRule = "------------------------------------------------------------\n";
constexpr std::string_view kCommitters[] = {"Alice Liddell <alice@example.org>", "Bob Stone <bob@example.org>",
                                            "Carol King"};
// Message lines, "|" between them.
constexpr std::string_view kMessages[] = {
    "Fix the parser on empty input from older servers",
    "Add tests for the record reader||It reads one record per line.",
    "Bump the version to 2.4.1 and update the changelog|and say so in the notes",
    "Build with warnings",
};

// Appends one entry to out, with indent put before each line so that a nested revision keeps the
// same layout further right. The index i alone picks the tag, committer, minute and message, so
// the text is the same on each run. For i = 10 that gives tag v2, Bob Stone, minute 20 and the
// version-bump message.
void revision(std::string& out, std::string_view indent, const std::string& revno, size_t i) {
  out.append(indent).append(kRule);
  out.append(indent).append("revno: ").append(revno).append("\n");
  if (i % 5 == 0) out.append(indent).append("tags: v").append(std::to_string(i / 5)).append("\n");
  out.append(indent).append("committer: ").append(kCommitters[i % std::size(kCommitters)]).append("\n");
  out.append(indent).append("branch nick: trunk\n");
  // The sum stays within 10 to 59, so the minute has two digits without padding.
  out.append(indent).append("timestamp: Mon 2024-01-15 10:").append(std::to_string(10 + i % 50)).append(":00 +0000\n");
  out.append(indent).append("message:\n");
  std::string_view message = kMessages[i % std::size(kMessages)];
  while (true) {
    const size_t bar = message.find('|');
    // On the last piece bar is npos, and substr then takes the rest of the message. An empty piece
    // between two bars still gives a line, holding just the indent and two spaces.
    out.append(indent).append("  ").append(message.substr(0, bar)).append("\n");
    if (bar == std::string_view::npos) break;
    message.remove_prefix(bar + 1);
  }
}

// Builds the log newest first, as the loop counts down to 1. Nested entries come on top of the
// count asked for: 10,000 gives 10,000 mainline and 2,000 nested entries.
std::string long_log(size_t revisions) {
  std::string out = "bzr log -n0\n";
  for (size_t r = revisions; r > 0; --r) {
    revision(out, "", std::to_string(r), r);
    if (r % 10 == 0) {
      // The nested numbers branch off the revision before the merge: under revno 10 come 9.1.2 and
      // 9.1.1. Passing r + 1 and r + 2 varies their committer and message, and neither is a
      // multiple of 5, so nested entries carry no tag.
      revision(out, "    ", std::to_string(r - 1) + ".1.2", r + 1);
      revision(out, "    ", std::to_string(r - 1) + ".1.1", r + 2);
    }
  }
  return out;
}

const std::string& input() {
  static const std::string* text = [] {
    if (const char* path = std::getenv("QX_BZR_LOG_INPUT")) {
      std::ifstream in(path, std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      // A file that could not be opened leaves the stream failed, and control drops to the
      // generated log.
      if (in) return new std::string(s.str());
    }
    return new std::string(long_log(10'000));
  }();
  return *text;
}

// A deployment whose route files recognise bzr command lines.
const std::vector<quellarix::core::plugin_config_loader::RunRouteCapability>& bzr_routes() {
  static const auto* caps = [] {
    quellarix::core::plugin_config_loader::RunRouteCapability c;
    c.name = "vcs";
    c.route.command_keywords = {"bzr"};
    return new std::vector<quellarix::core::plugin_config_loader::RunRouteCapability>{c};
  }();
  return *caps;
}

// out_bytes is the size of one result, not a sum over iterations, so out_ratio compares one output
// with one input. Below 1 means the output is shorter.
void report(benchmark::State& state, const std::string& text, size_t out_bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["in_bytes"] = static_cast<double>(text.size());
  state.counters["out_ratio"] = static_cast<double>(out_bytes) / static_cast<double>(text.size());
}

void BM_BzrLogCmd(benchmark::State& state) {
  // Fetched before the loop, so that reading or generating the log is not timed.
  const std::string& text = input();
  size_t out_bytes = 0;
  for (auto _ : state) {
    const std::string out = bzr::methods::compact_bzr_log_cmd(text);
    out_bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, text, out_bytes);
}
BENCHMARK(BM_BzrLogCmd)->Unit(benchmark::kMillisecond);

void BM_BzrLogEntry(benchmark::State& state) {
  const std::string& text = input();
  size_t out_bytes = 0;
  for (auto _ : state) {
    const std::string out = bzr::methods::compact_bzr_log_family_for_ai(text, bzr_routes());
    out_bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, text, out_bytes);
}
BENCHMARK(BM_BzrLogEntry)->Unit(benchmark::kMillisecond);

}  // namespace
