// The git backend's log parser on a large `git log --oneline`: the whole
// parse through process_parser, and the shortest-unique-prefix map alone,
// at 256 KiB, 1 MiB and 4 MiB (about 5,000, 20,000 and 80,000 hashes), so
// that the time per byte shows how the map grows. A second set of hashes
// shares its first 30 characters, the case a pairwise comparison makes
// quadratic. QX_GIT_LOG_INPUT names a real log to use in place of the
// generated ones (then only its own size is timed).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bench_input.hpp"
#include "plugins/vcs_git_plugin/log_parser.hpp"
#include "plugins/vcs_git_plugin/process.hpp"

namespace {

namespace git = quellarix::plugins::vcs_git_plugin;

// Subjects of typical length: a 1 MiB log holds about 20,000 commits.
constexpr std::string_view kSubjects[] = {
    "Fix the parser on empty input from older servers",
    "Add tests for the reflog reader and its selectors",
    "Merge branch 'topic/status-tree' into main",
    "Bump the version to 2.4.1 and update the changelog",
    "Refactor the status reader into smaller functions",
    "docs: explain how the shortest prefix map works",
};

// A `git log --oneline` of about `bytes` bytes: the command line, then one
// "{hash} {subject}" line per commit. Hashes are hexadecimal from a fixed
// generator; `shared_prefix` characters are common to all of them and the
// rest is what tells them apart, shown at git's default 7 characters or
// more.
std::string oneline_log(size_t bytes, size_t shared_prefix) {
  std::string out = "git log --oneline\n";
  uint64_t state = 0x9E3779B97F4A7C15ULL;
  const std::string prefix(shared_prefix, 'a');
  for (size_t i = 0; out.size() < bytes; ++i) {
    std::string hash = prefix;
    while (hash.size() < shared_prefix + 12) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      hash.push_back("0123456789abcdef"[state & 15]);
    }
    out.append(hash.substr(0, std::max<size_t>(shared_prefix + 7, 7))).push_back(' ');
    out.append(kSubjects[i % std::size(kSubjects)]).push_back('\n');
  }
  return out;
}

const std::string& input(size_t bytes, size_t shared_prefix) {
  static const std::string* real = quellarix::bench::read_input("QX_GIT_LOG_INPUT");
  if (real != nullptr) return *real;
  static std::vector<std::pair<std::pair<size_t, size_t>, std::string>> made;
  for (const auto& [key, text] : made) {
    if (key == std::pair{bytes, shared_prefix}) return text;
  }
  made.push_back({{bytes, shared_prefix}, oneline_log(bytes, shared_prefix)});
  return made.back().second;
}

void report(benchmark::State& state, const std::string& text, size_t hashes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["hashes"] = static_cast<double>(hashes);
  state.counters["ns_per_hash"] = benchmark::Counter(
      static_cast<double>(hashes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_GitLogOneline(benchmark::State& state) {
  const std::string& text = input(static_cast<size_t>(state.range(0)) << 10, static_cast<size_t>(state.range(1)));
  const git::parser::GitLogParser parser;
  for (auto _ : state) benchmark::DoNotOptimize(git::methods::process_parser(text, parser));
  report(state, text, git::parser::collect_git_log_hash_candidates(text).size());
}

void BM_ShortestUniquePrefixMap(benchmark::State& state) {
  const std::string& text = input(static_cast<size_t>(state.range(0)) << 10, static_cast<size_t>(state.range(1)));
  const std::vector<std::string_view> candidates = git::parser::collect_git_log_hash_candidates(text);
  for (auto _ : state) benchmark::DoNotOptimize(git::parser::build_shortest_unique_prefix_map(candidates));
  report(state, text, candidates.size());
}

// {KiB, shared prefix}
BENCHMARK(BM_GitLogOneline)->Args({256, 0})->Args({1024, 0})->Args({4096, 0})->Args({1024, 30})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortestUniquePrefixMap)->Args({256, 0})->Args({1024, 0})->Args({4096, 0})->Args({1024, 30})
    ->Unit(benchmark::kMillisecond);

}  // namespace
