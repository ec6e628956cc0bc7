// What one large compress call costs against the same text compressed in
// calls of about 1 MB (each taking the sequential road), and what the first
// call of a process costs against a later one, as the module makes the
// calls (pipeline, plugins and document writing; a pipeline per call).
//
//   quellarix_road_cost [--threads N] [--reps N] [--piece BYTES] [--no-pieces] FILE
//
// Under `valgrind --tool=callgrind --collect-atstart=no` the tool collects
// only its measured sections and dumps each under its own name:
//   "first"   the first call of the process on the whole text;
//   "whole"   a later call on the whole text;
//   "pieces"  the text in calls of at most BYTES each (1,000,000 by
//             default), cut after line feeds, one after another.
// Run plainly, it prints the processor time (all threads) and the wall time
// of the first call, and the least of each over N later calls of each kind:
//   FIRST <cpu ms> <wall ms>
//   WHOLE <cpu ms> <wall ms>
//   PIECES <cpu ms> <wall ms> <number of pieces>
// --threads N caps the pool at N threads; --reps 0 leaves out the timed
// calls (for callgrind); --no-pieces leaves out the calls in pieces.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tbb/global_control.h>

#include "module_calls.hpp"

namespace {

using quellarix::bench::compress_call;
using quellarix::bench::read_file;

// `text` cut after line feeds into pieces of at most `limit` bytes (a line
// longer than that is a piece of its own).
std::vector<std::string_view> pieces_of(std::string_view text, size_t limit) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = std::min(text.size(), start + limit);
    if (end < text.size()) {
      const size_t lf = text.rfind('\n', end - 1);
      end = lf != std::string_view::npos && lf >= start ? lf + 1 : std::min(text.size(), text.find('\n', end) + 1);
      if (end == 0) end = text.size();
    }
    pieces.push_back(text.substr(start, end - start));
    start = end;
  }
  return pieces;
}

struct Times {
  double cpu_ms = 0;
  double wall_ms = 0;
};

double clock_ms(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

template <typename Call>
Times timed(const Call& call) {
  const double cpu = clock_ms(CLOCK_PROCESS_CPUTIME_ID);
  const double wall = clock_ms(CLOCK_MONOTONIC);
  call();
  return {clock_ms(CLOCK_PROCESS_CPUTIME_ID) - cpu, clock_ms(CLOCK_MONOTONIC) - wall};
}

template <typename Call>
void counted(const char* name, const Call& call) {
  CALLGRIND_TOGGLE_COLLECT;
  call();
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT(name);
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 3;
  size_t piece = 1000000;
  size_t threads = 0;
  bool with_pieces = true;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) {
      reps = std::max(0, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--piece") == 0 && i + 1 < argc) {
      piece = static_cast<size_t>(std::max(1L, std::atol(argv[++i])));
    } else if (std::strcmp(argv[i], "--no-pieces") == 0) {
      with_pieces = false;
    } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      threads = static_cast<size_t>(std::max(1, std::atoi(argv[++i])));
    } else {
      path = argv[i];
    }
  }
  if (path == nullptr) {
    std::fprintf(stderr, "usage: quellarix_road_cost [--threads N] [--reps N] [--piece BYTES] [--no-pieces] FILE\n");
    return 2;
  }
  std::optional<tbb::global_control> pool_cap;
  if (threads > 0) pool_cap.emplace(tbb::global_control::max_allowed_parallelism, threads);
  const std::string text = read_file(path);
  const std::vector<std::string_view> pieces = pieces_of(text, piece);
  const auto whole_call = [&] { (void)compress_call(text); };
  const auto piece_calls = [&] {
    if (!with_pieces) return;
    for (const std::string_view p : pieces) (void)compress_call(p);
  };

  Times first;
  counted("first", [&] { first = timed(whole_call); });
  piece_calls();  // the pieces' first calls
  counted("whole", whole_call);
  counted("pieces", piece_calls);

  Times whole{1e300, 1e300}, split{1e300, 1e300};
  for (int r = 0; r < reps; ++r) {
    const Times w = timed(whole_call);
    const Times s = timed(piece_calls);
    whole = {std::min(whole.cpu_ms, w.cpu_ms), std::min(whole.wall_ms, w.wall_ms)};
    split = {std::min(split.cpu_ms, s.cpu_ms), std::min(split.wall_ms, s.wall_ms)};
  }
  std::printf("BYTES %zu\n", text.size());
  std::printf("FIRST %.1f %.1f\n", first.cpu_ms, first.wall_ms);
  if (reps > 0) {
    std::printf("WHOLE %.1f %.1f\n", whole.cpu_ms, whole.wall_ms);
    if (with_pieces) std::printf("PIECES %.1f %.1f %zu\n", split.cpu_ms, split.wall_ms, pieces.size());
  }
  return 0;
}
