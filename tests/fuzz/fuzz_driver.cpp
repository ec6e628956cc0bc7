// A plain driver for the fuzz target, for builds without libFuzzer: replays
// the seeds, then mutates seeds at random, each phase within a time budget of
// its own, and reports how many cases each ran. A case is judged by the
// processor time it takes (a shared, loaded host stretches wall time, not
// work): one that takes too long, hangs, or grows the process past its
// memory limit counts as a failure, like a broken promise; the input at
// fault is written to "fuzz-failure.bin" in the working directory.
//
//   quellarix_fuzz_driver [--seed-seconds R] [--seconds M] [--seed S] [--max-len BYTES] DIR...
//
// R (default 60) bounds the replay of the seeds, M (default 30) the
// mutation; each phase runs at least one case. A replay the budget cuts
// short starts, on the next run, where the random seed says, so that runs
// with different seeds cover every seed.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Clock = std::chrono::steady_clock;

// Processor time of the whole process (every thread a case starts) that one
// case may take.
constexpr double kCaseCpuSeconds = 10.0;
// A case still running after this much wall time is taken for a hang (a
// deadlock takes no processor time) and ends the run.
constexpr unsigned kHangSeconds = 300;
constexpr long kMemoryLimitKiB = 3L << 20;  // 3 GiB resident

// The pieces that restoration and the decoders key on, and numbers that ask
// for much: what random bytes would take long to find.
const std::vector<std::string>& tokens() {
  static const std::vector<std::string> t = {
      "$M1", "$M2", "$P1", "$P2", "$PK1", "$D1", "$D2", "$C1", "$Q1", "$Q2", "$PL ", "$PL\n", "$$",
      "$PY|TB\n", "$PY|FL|1|f|$P1/a.py\n", "$PY|EX|$PK1|m\n", "$ND|EX|E|m\n", "$ND|FL|4|f|$P1|1|2\n",
      "$JEX|a|$PK1|b\n", "$JST|$PK1|m|(A.java:1)\n", "$JCB|$PK1|x\n", "$SYS|t|$M1|$M2|1|m\n",
      "$SC|1\n", "$SC|2|nolf\n", "$S|99999999999", "$S|4", "$JSON|{\"$M1\":\"$M1\"}\n", "$YAML|\n",
      "$TOML|\n", "PG|a|b|c\n", "!MY|a|b|c\n", "paths: $P1=$P2/x; $P2=$P1/y\n", "// [FUZZY_DUP] base=$M1",
      ", patch=0:a->b,1:c->d", ",99999999999999999999:x->y", "\r\n", "\r", "\x1b[31m", "[0m", "\xff",
      "\xc3", "\xe2\x80\xa8", "\x01", "\"Text\":\"", "{\"DictRef\":\"$M1\"},", "\"macros\":{\"$M1\":\"$M1 $M1\"}",
      "\"paths\":{\"$P1\":\"$D1/x\"}", "\"aliases\":{\"$Q1\":\"$Q1$Q1\"}", "\\u0000", "\\n", "99999999999",
  };
  return t;
}

std::string current;  // the case running now, for the failure report
double slowest = 0;     // the most processor time one case took, in seconds

void write_failure() {
  const int fd = ::open("fuzz-failure.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  size_t done = 0;
  while (done < current.size()) {
    const ssize_t n = ::write(fd, current.data() + done, current.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

void on_fatal_signal(int sig) {
  write_failure();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

long resident_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

[[noreturn]] void fail(const char* why) {
  std::fprintf(stderr, "fuzz driver: %s (input written to fuzz-failure.bin, %zu bytes)\n", why, current.size());
  write_failure();
  std::exit(1);
}

double process_cpu_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void run(const std::string& input) {
  current = input;
  const double start = process_cpu_seconds();
  ::alarm(kHangSeconds);
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  ::alarm(0);
  const double took = process_cpu_seconds() - start;
  slowest = std::max(slowest, took);
  if (took > kCaseCpuSeconds) fail("a case took too much processor time");
  if (resident_kib() > kMemoryLimitKiB) fail("the process grew past its memory limit");
}

std::string mutate(const std::vector<std::string>& seeds, std::mt19937_64& rng, size_t max_len) {
  std::string s = seeds[rng() % seeds.size()];
  const auto pos = [&] { return s.empty() ? size_t{0} : static_cast<size_t>(rng() % (s.size() + 1)); };
  const int steps = 1 + static_cast<int>(rng() % 8);
  for (int i = 0; i < steps; ++i) {
    switch (rng() % 7) {
      case 0:
        if (!s.empty()) s[rng() % s.size()] ^= static_cast<char>(1u << (rng() % 8));
        break;
      case 1: s.insert(pos(), 1, static_cast<char>(rng() % 256)); break;
      case 2: {
        const size_t at = pos();
        s.erase(at, std::min<size_t>(rng() % 64, s.size() - at));
        break;
      }
      case 3: {
        const size_t at = pos();
        const std::string piece = s.substr(at, rng() % 256);
        s.insert(pos(), piece);
        break;
      }
      case 4:
      case 5: s.insert(pos(), tokens()[rng() % tokens().size()]); break;
      default: {
        const std::string& other = seeds[rng() % seeds.size()];
        const size_t from = other.empty() ? 0 : rng() % other.size();
        s.insert(pos(), other.substr(from, rng() % 512));
        break;
      }
    }
  }
  if (s.size() > max_len) s.resize(max_len);
  return s;
}

Clock::time_point after(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  double seed_seconds = 60;
  double seconds = 30;
  uint64_t seed = std::random_device{}();
  size_t max_len = 64 * 1024;
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--seed-seconds" && i + 1 < argc) {
      seed_seconds = std::atof(argv[++i]);
    } else if (arg == "--seed" && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--max-len" && i + 1 < argc) {
      max_len = std::strtoull(argv[++i], nullptr, 10);
    } else {
      dirs.emplace_back(arg);
    }
  }
  for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGALRM}) ::signal(sig, on_fatal_signal);

  std::vector<std::string> seeds;
  for (const std::string& dir : dirs) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  if (seeds.empty()) seeds.emplace_back();
  std::sort(seeds.begin(), seeds.end());  // one seed value, one run

  const auto replay_start = Clock::now();
  const auto replay_deadline = after(seed_seconds);
  const size_t first = static_cast<size_t>(seed % seeds.size());
  size_t replayed = 0;
  do {
    run(seeds[(first + replayed) % seeds.size()]);
    ++replayed;
  } while (replayed < seeds.size() && Clock::now() < replay_deadline);
  const double replay_took = seconds_since(replay_start);

  const auto mutation_start = Clock::now();
  const auto mutation_deadline = after(seconds);
  std::mt19937_64 rng(seed);
  uint64_t mutations = 0;
  do {
    run(mutate(seeds, rng, max_len));
    ++mutations;
  } while (Clock::now() < mutation_deadline);
  std::fprintf(stderr,
               "fuzz driver: replayed %zu of %zu seeds in %.1f s, ran %llu mutations in %.1f s "
               "(random seed %llu), no failure; the slowest case took %.2f s of processor time\n",
               replayed, seeds.size(), replay_took, static_cast<unsigned long long>(mutations),
               seconds_since(mutation_start), static_cast<unsigned long long>(seed), slowest);
  return 0;
}
