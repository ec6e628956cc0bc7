// A plain driver for the fuzz target, for builds without libFuzzer: replays
// every seed, then mutates seeds at random until the time is up. A case that
// runs too long (or hangs) or grows the process past its memory limit counts
// as a failure, like a broken promise; the input at fault is written to
// "fuzz-failure.bin" in the working directory.
//
//   quellarix_fuzz_driver [--seconds N] [--seed S] [--max-len BYTES] DIR...
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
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

constexpr double kCaseSeconds = 10.0;
// A case still running after this long is taken for a hang and ends the run.
constexpr unsigned kHangSeconds = 120;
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

void run(const std::string& input) {
  current = input;
  const auto start = Clock::now();
  ::alarm(kHangSeconds);
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  ::alarm(0);
  if (std::chrono::duration<double>(Clock::now() - start).count() > kCaseSeconds) fail("a case ran too long");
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

}  // namespace

int main(int argc, char** argv) {
  double seconds = 30;
  uint64_t seed = std::random_device{}();
  size_t max_len = 64 * 1024;
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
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

  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (const std::string& s : seeds) run(s);
  std::mt19937_64 rng(seed);
  uint64_t cases = seeds.size();
  while (Clock::now() < deadline) {
    run(mutate(seeds, rng, max_len));
    ++cases;
  }
  std::fprintf(stderr, "fuzz driver: %llu cases (%zu seeds, random seed %llu), no failure\n",
               static_cast<unsigned long long>(cases), seeds.size(), static_cast<unsigned long long>(seed));
  return 0;
}
