// The cvs backend's AI-compact entries on 10 MB outputs shaped as cvs 1.12
// writes them (the layout of tests/fixtures/real/cvs/log.txt and
// diff_unified.txt, with many files and revisions): compact_cvs_log_family_for_ai
// on a log, compact_cvs_diff_for_ai on a diff. Figures: bytes per second and
// out_ratio (output bytes over input bytes).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/plugin_config_loader/run_routes.hpp"
#include "plugins/vcs_cvs_plugin/methods.hpp"

namespace {

namespace qx = quellarix;
namespace cvs = quellarix::plugins::vcs_cvs_plugin::methods;

// 10 MiB, or 10,485,760 bytes. Both generators test it before starting a file, so they end on a
// whole file and run slightly past it.
constexpr size_t kTargetBytes = 10u << 20;

// Built on the first call and kept for the process, so the returned reference stays valid and
// later passes of the loop reuse the same vector.
const std::vector<qx::core::plugin_config_loader::RunRouteCapability>& cvs_routes() {
  static const auto caps = [] {
    qx::core::plugin_config_loader::RunRouteCapability c;
    c.name = "vcs";
    c.route.command_keywords = {"cvs"};
    return std::vector<qx::core::plugin_config_loader::RunRouteCapability>{c};
  }();
  return caps;
}

// Builds the log once, file by file. Each file has a header block, twelve revisions from 1.12 down
// to 1.1, and a closing rule of equals signs. The header's totals and its head revision agree with
// that loop, so change them together.
const std::string& cvs_log() {
  static const std::string text = [] {
    std::string s = "cvs log\ncvs log: Logging .\n";
    for (int file = 0; s.size() < kTargetBytes; ++file) {
      // The directories repeat after 97 files while the file number keeps growing, so each path is
      // unique: file 100 is src/mod3/file100.c.
      const std::string name = "src/mod" + std::to_string(file % 97) + "/file" + std::to_string(file) + ".c";
      if (file % 10 == 0) s += "cvs log: Logging src/mod" + std::to_string(file % 97) + "\n";
      s += "\nRCS file: /srv/cvsroot/proj/" + name + ",v\nWorking file: " + name +
           "\nhead: 1.12\nbranch:\nlocks: strict\naccess list:\nsymbolic names:\n\tREL_2: 1.12\n\tREL_1: 1.4\n"
           "\tstart: 1.1.1.1\n\tvendor: 1.1.1\nkeyword substitution: kv\ntotal revisions: 12;\tselected revisions: 12\n"
           "description:\n";
      for (int rev = 12; rev >= 1; --rev) {
        // With rev from 12 to 1 the day runs from 22 to 11, so it has two digits without padding.
        // The commitid depends on rev alone, so the same ids come back in each file.
        s += "----------------------------\nrevision 1." + std::to_string(rev) + "\ndate: 2024-01-" +
             std::to_string(10 + rev) + " 09:02:17 +0000;  author: alice;  state: Exp;  lines: +" +
             std::to_string(rev) + " -1;  commitid: qx1x" + std::to_string(rev) + ";\n";
        // Revisions 12, 9, 6 and 3 get a message with a blank line inside it; the other eight get
        // a single line.
        s += rev % 3 == 0 ? "Refuse a null string\n\nThe caller passes what the reader gave.\n" : "Count in run\n";
      }
      s += "=============================================================================\n";
    }
    return s;
  }();
  return text;
}

// Builds the diff once, with one small hunk for each file. Only the names and numbers differ
// between files; the change itself is the same throughout.
const std::string& cvs_diff() {
  static const std::string text = [] {
    std::string s = "cvs diff -u\ncvs diff: Diffing .\n";
    for (int file = 0; s.size() < kTargetBytes; ++file) {
      const std::string name = "lib/part" + std::to_string(file) + ".c";
      if (file % 10 == 0) s += "cvs diff: Diffing lib/sub" + std::to_string(file) + "\n";
      // The hunk header must match the body: seven context lines plus one removed or one added
      // line make 8 on each side. Adding or dropping a body line means changing the counts in "@@
      // -1,8 +1,8 @@".
      s += "Index: " + name + "\n===================================================================\n"
           "RCS file: /srv/cvsroot/proj/" + name + ",v\nretrieving revision 1.2\ndiff -u -r1.2 part" +
           std::to_string(file) + ".c\n--- " + name + "\t15 Dec 2026 12:51:54 -0000\t1.2\n+++ " + name +
           "\t15 Dec 2026 12:51:59 -0000\n@@ -1,8 +1,8 @@\n int parse(const char *s) {\n"
           "-  if (!s) return -1;\n+  if (!s || !*s) return -1;\n   int n = 0;\n   while (*s) {\n"
           "     n += *s++;\n   }\n   return n;\n }\n";
    }
    return s;
  }();
  return text;
}

void BM_CvsLogFamilyForAi(benchmark::State& state) {
  // The text is made here, ahead of the loop, so building 10 MB of log does not count.
  const std::string& text = cvs_log();
  size_t out_bytes = 0;
  for (auto _ : state) {
    std::string out = cvs::compact_cvs_log_family_for_ai(text, cvs_routes());
    out_bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  // Bytes per second is measured on the input, so the figure does not depend on how far the output
  // shrinks.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["out_ratio"] = static_cast<double>(out_bytes) / static_cast<double>(text.size());
}
BENCHMARK(BM_CvsLogFamilyForAi)->Unit(benchmark::kMillisecond);

void BM_CvsDiffForAi(benchmark::State& state) {
  const std::string& text = cvs_diff();
  size_t out_bytes = 0;
  for (auto _ : state) {
    std::string out = cvs::compact_cvs_diff_for_ai(text);
    out_bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["out_ratio"] = static_cast<double>(out_bytes) / static_cast<double>(text.size());
}
BENCHMARK(BM_CvsDiffForAi)->Unit(benchmark::kMillisecond);

}  // namespace
