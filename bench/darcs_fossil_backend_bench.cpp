// The darcs and Fossil backends' AI-compact operations on large outputs made
// in the shapes the real tools print (tests/fixtures/real/darcs, .../fossil):
// the darcs structured log on 10,000 patches, the darcs and Fossil diff
// entries on 10 MB diffs and the Fossil timeline compactor on 10,000 rows. Figures: bytes per second and out_ratio (output bytes over
// input bytes).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/plugin_config_loader/run_routes.hpp"
#include "plugins/vcs_darcs_plugin/methods.hpp"
#include "plugins/vcs_fossil_plugin/methods.hpp"

namespace {

namespace qx = quellarix;
namespace darcs = qx::plugins::vcs_darcs_plugin::methods;
namespace fossil = qx::plugins::vcs_fossil_plugin::methods;

// A deployment whose route files recognise darcs and fossil command lines.
const std::vector<qx::core::plugin_config_loader::RunRouteCapability>& vcs_routes() {
  // The vector is made on the first call and never freed, so the reference stays good until the
  // process ends.
  static const auto* caps = [] {
    qx::core::plugin_config_loader::RunRouteCapability c;
    c.name = "vcs";
    c.route.command_keywords = {"darcs", "fossil"};
    return new std::vector<qx::core::plugin_config_loader::RunRouteCapability>{c};
  }();
  return *caps;
}

// Builds the patches from the index alone, so each run times the same text. Patch 12, for example,
// is by Alice, has a comment line, changes module12.c and adds test12.c, while patch 13 is by Bob
// and only changes module13.c.
const std::string& darcs_log_of_10000_patches() {
  static const std::string* text = [] {
    auto* s = new std::string("darcs log -s\n");
    for (int i = 0; i < 10000; ++i) {
      const std::string n = std::to_string(i);
      // Pads the number to 40 characters with 'a', itself a hexadecimal digit, so each patch has a
      // distinct hash of full length. The index has at most four digits, which keeps 40 - n.size()
      // well above zero.
      s->append("patch ").append(std::string(40 - n.size(), 'a')).append(n).append("\n");
      s->append(i % 3 == 0 ? "Author: Alice Example <alice@example.org>\n" : "Author: Bob Builder <bob@example.org>\n");
      s->append("Date:   Tue Jan  2 10:00:00 UTC 2024\n  * Change number ").append(n).append("\n");
      if (i % 2 == 0) s->append("  A comment line that explains the change.\n");
      s->append("    M ./src/module").append(std::to_string(i % 50)).append(".c -3 +5\n");
      if (i % 4 == 0) s->append("    A ./tests/test").append(n).append(".c\n");
      s->append("\n");
    }
    return s;
  }();
  return *text;
}

// A unified diff of about `bytes` bytes in darcs diff's shape.
std::string diff_of_about(size_t bytes, std::string_view command, std::string_view file_header) {
  // The command line comes first, then whole files until the size is reached, so the result can
  // run past bytes by part of one file. The file name is appended straight to file_header, which
  // therefore has to end exactly where a name can follow.
  std::string s(command);
  s.push_back('\n');
  for (int file = 0; s.size() < bytes; ++file) {
    const std::string name = "src/dir" + std::to_string(file % 40) + "/file" + std::to_string(file) + ".c";
    s.append(file_header).append(name).append("\n");
    // Only the "Index: " header, which the Fossil caller passes, is followed by a rule of equals
    // signs; the darcs header goes straight on to the --- line.
    if (file_header.starts_with("Index: ")) s.append(std::string(66, '=')).append("\n");
    s.append("--- old/").append(name).append("\t2024-01-02 10:00:00.000000000 +0000\n");
    s.append("+++ new/").append(name).append("\t2024-01-02 10:00:01.000000000 +0000\n");
    for (int hunk = 0; hunk < 4; ++hunk) {
      s.append("@@ -").append(std::to_string(hunk * 40 + 1)).append(",7 +").append(std::to_string(hunk * 40 + 1)).append(",7 @@\n");
      s.append(" int context_line_one(void) {\n   return 1;\n }\n");
      s.append("-  old_call(a, b);\n+  new_call(a, b, c);\n");
      s.append(" \n // trailing context\n");
    }
  }
  return s;
}

const std::string& darcs_diff_10mb() {
  static const std::string* text =
      new std::string(diff_of_about(10u << 20, "darcs diff -u", "diff -rN -u old-repo/x new-repo/"));
  return *text;
}

const std::string& fossil_diff_10mb() {
  static const std::string* text = new std::string(diff_of_about(10u << 20, "fossil diff", "Index: "));
  return *text;
}

// Day separators and check-in rows in both row shapes the compactor reads.
const std::string& fossil_timeline_of_10000_rows() {
  static const std::string* text = [] {
    auto* s = new std::string("fossil timeline -n 10000\n");
    for (int i = 0; i < 10000; ++i) {
      const std::string n = std::to_string(i);
      // Pads to ten characters, so row 42 gets eight 'f' and then 42. The padding works while the
      // index has no more than ten digits.
      const std::string hash = std::string(10 - n.size(), 'f') + n;
      // A separator comes before every twentieth row, and its day moves on once per 1,000 rows,
      // from 10 to 19. The same day therefore heads 50 separators in a row.
      if (i % 20 == 0) s->append("=== 2024-01-").append(std::to_string(10 + i / 1000)).append(" ===\n");
      // Even rows put the hash first, in brackets, with a time and the user; odd rows have the
      // date, the user and then a bare hash.
      if (i % 2 == 0) {
        s->append("[").append(hash).append("] 2024-01-02 10:11:12 [alice] Fix the parser crash number ").append(n).append("\n");
      } else {
        s->append("2024-01-02 bob ").append(hash).append(" Tidy the reader for case ").append(n).append("\n");
      }
    }
    return s;
  }();
  return *text;
}

// Both sizes are for a single pass; the iteration count is applied only to the throughput.
// in_bytes must not be zero, as it is the divisor.
void set_figures(benchmark::State& state, size_t in_bytes, size_t out_bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in_bytes));
  state.counters["out_ratio"] = static_cast<double>(out_bytes) / static_cast<double>(in_bytes);
}

// Times `run` on `text`.
template <class Run>
void time_operation(benchmark::State& state, const std::string& text, Run&& run) {
  // Keeps the size of the last result, which outlives the loop because the result itself is
  // destroyed at the end of each pass.
  size_t out = 0;
  for (auto _ : state) {
    std::string result = run(text);
    out = result.size();
    benchmark::DoNotOptimize(result);
  }
  set_figures(state, text.size(), out);
}

void BM_DarcsStructuredLog10000Patches(benchmark::State& state) {
  // The log is an argument, so it is built before the timed loop starts. vcs_routes() is called
  // inside the lambda, and after the first pass it only hands back the vector already made.
  time_operation(state, darcs_log_of_10000_patches(),
                 [](const std::string& t) { return darcs::compact_darcs_log_for_ai(t, vcs_routes()); });
}
BENCHMARK(BM_DarcsStructuredLog10000Patches)->Unit(benchmark::kMillisecond);

void BM_DarcsDiffEntry10MB(benchmark::State& state) {
  time_operation(state, darcs_diff_10mb(), [](const std::string& t) { return darcs::compact_darcs_diff_for_ai(t); });
}
BENCHMARK(BM_DarcsDiffEntry10MB)->Unit(benchmark::kMillisecond);

void BM_FossilDiffEntry10MB(benchmark::State& state) {
  time_operation(state, fossil_diff_10mb(), [](const std::string& t) { return fossil::compact_fossil_diff_for_ai(t); });
}
BENCHMARK(BM_FossilDiffEntry10MB)->Unit(benchmark::kMillisecond);

void BM_FossilTimeline10000Rows(benchmark::State& state) {
  time_operation(state, fossil_timeline_of_10000_rows(), [](const std::string& t) { return fossil::compact_fossil_timeline(t); });
}
BENCHMARK(BM_FossilTimeline10000Rows)->Unit(benchmark::kMillisecond);

}  // namespace
