#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "core/logging.hpp"
#include "core/observability/probe.hpp"
#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"

namespace quellarix::core::observability {

namespace {

constexpr uint64_t kDefaultMinMs = 200;

const std::shared_ptr<spdlog::logger>& log() {
  static const auto logger = logging::logger("core::observability");
  return logger;
}

// An environment value that is valid UTF-8, or nothing.
std::optional<std::string_view> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::string_view v(value);
  if (!text::is_valid_utf8(v)) return std::nullopt;
  return v;
}

void write_stderr_line(const std::string& line) {
  std::string out = line;
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

std::mutex& profiler_mutex() {
  static std::mutex mu;
  return mu;
}

using ProfileTable = std::map<std::string, ProfileEntry, std::less<>>;

ProfileTable& profiler() {
  static ProfileTable table;
  return table;
}

}  // namespace

namespace {

bool verbose_from(std::optional<std::string_view> v) {
  return v && (*v == "1" || text::eq_ignore_ascii_case(*v, "true"));
}

uint64_t min_ms_from(std::optional<std::string_view> v) {
  if (!v || v->empty() || v->front() == '-') return kDefaultMinMs;
  return text::parse_u64(*v).value_or(kDefaultMinMs);
}

// Both monitor settings from one walk over the environment: a probe reads
// them at its start, and every call opens several probes. The first entry
// of a name counts, as for getenv.
struct MonitorSettings {
  bool verbose = false;
  uint64_t min_ms = kDefaultMinMs;
};

MonitorSettings monitor_settings() {
  constexpr std::string_view kPrefix = "QX_MON_";
  constexpr std::string_view kVerbose = "VERBOSE=";
  constexpr std::string_view kMinMs = "MIN_MS=";
  std::optional<std::string_view> verbose;
  std::optional<std::string_view> min_ms;
  const auto value = [](std::string_view entry) -> std::optional<std::string_view> {
    if (!text::is_valid_utf8(entry)) return std::nullopt;
    return entry;
  };
  bool verbose_seen = false;
  bool min_ms_seen = false;
  char** const entries = environ;
  for (char** at = entries; entries != nullptr && *at != nullptr; ++at) {
    const char* entry = *at;
    // Most entries differ at their first byte.
    if (entry[0] != 'Q' || entry[1] != 'X' || std::strncmp(entry, kPrefix.data(), kPrefix.size()) != 0) continue;
    const std::string_view rest(entry + kPrefix.size());
    if (!verbose_seen && rest.starts_with(kVerbose)) {
      verbose_seen = true;
      verbose = value(rest.substr(kVerbose.size()));
    } else if (!min_ms_seen && rest.starts_with(kMinMs)) {
      min_ms_seen = true;
      min_ms = value(rest.substr(kMinMs.size()));
    }
    if (verbose_seen && min_ms_seen) break;
  }
  return {verbose_from(verbose), min_ms_from(min_ms)};
}

}  // namespace

bool monitor_verbose() { return verbose_from(env_text("QX_MON_VERBOSE")); }

uint64_t monitor_min_ms() { return min_ms_from(env_text("QX_MON_MIN_MS")); }

namespace {

// The first white-space separated field. The kernel writes blanks and
// digits there; only another byte needs the full Unicode split.
std::string_view first_field(std::string_view rest) {
  const size_t start = rest.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  size_t end = start;
  end = text::run_end(rest, end, text::is_ascii_digit);
  if (end > start && (end == rest.size() || rest[end] == ' ' || rest[end] == '\t')) {
    return rest.substr(start, end - start);
  }
  const auto fields = text::split_whitespace(rest);
  return fields.empty() ? std::string_view() : fields[0];
}

}  // namespace

uint64_t available_memory_bytes() {
  // Every probe start reads this, several times per library call: no
  // stream, a buffer on the stack, and reads only until the figure's line,
  // one of the file's first, is whole.
  constexpr std::string_view kKey = "MemAvailable:";
  const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::array<char, 4096> buffer;
  size_t filled = 0;
  const auto holds_figure_line = [&] {
    const std::string_view read(buffer.data(), filled);
    for (size_t at = read.find(kKey); at != std::string_view::npos; at = read.find(kKey, at + 1)) {
      if (at == 0 || read[at - 1] == '\n') return read.find('\n', at) != std::string_view::npos;
    }
    return false;
  };
  while (filled < buffer.size() && !holds_figure_line()) {
    const ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    filled += static_cast<size_t>(n);
  }
  ::close(fd);
  for (std::string_view line : text::each_line(std::string_view(buffer.data(), filled))) {
    if (!line.starts_with(kKey)) continue;
    return text::sat_mul(text::parse_u64(first_field(line.substr(kKey.size()))).value_or(0), 1024);
  }
  return 0;
}

namespace {

// How old a memory figure a probe may start from when its end line is
// unlikely to be printed (see start_figure).
constexpr std::chrono::milliseconds kRecentFigure{100};

// The last figure a probe read, and when (steady clock, nanoseconds; 0:
// none yet). Two probes racing may pair one's figure with the other's time,
// both fresh.
std::atomic<uint64_t> last_figure{0};
std::atomic<int64_t> last_figure_at{0};

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

uint64_t fresh_figure() {
  const uint64_t figure = available_memory_bytes();
  last_figure.store(figure, std::memory_order_relaxed);
  last_figure_at.store(now_ns(), std::memory_order_relaxed);
  return figure;
}

// The available memory a probe starts from. Reading it costs the kernel a
// walk over its memory statistics, several microseconds, while the probed
// steps take a fraction of a millisecond: a probe whose end line is sure to
// be printed reads it afresh; any other prints only after a step of at
// least a millisecond, and starts from a figure read in the last tenth of a
// second.
uint64_t start_figure(bool verbose, uint64_t min_ms) {
  if (verbose || min_ms == 0) return fresh_figure();
  const int64_t at = last_figure_at.load(std::memory_order_relaxed);
  if (at == 0 || now_ns() - at > std::chrono::nanoseconds(kRecentFigure).count()) return fresh_figure();
  return last_figure.load(std::memory_order_relaxed);
}

}  // namespace

ScopeProbe::ScopeProbe(std::string_view scope, std::string_view action) : scope_(scope), action_(action) {
  // The start text is formatted only for someone who reads it: the library
  // installs no log sink, and the monitor is mostly off.
  const MonitorSettings settings = monitor_settings();
  const bool verbose = settings.verbose;
  verbose_ = verbose;
  min_ms_ = settings.min_ms;
  mem_start_ = start_figure(verbose, min_ms_);
  if (verbose || log()->should_log(spdlog::level::debug)) {
    const std::string start = fmt::format("[QX_MON] event=start scope={} action={}", scope_, action_);
    log()->debug("{}", start);
    if (verbose) write_stderr_line(start);
  }
  start_ = std::chrono::steady_clock::now();
}

void ScopeProbe::add_field(std::string_view key, uint64_t value) {
  fields_.emplace_back(std::string(key), std::to_string(value));
}

std::string ScopeProbe::end_text() const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start_).count();
  const uint64_t mem_now = available_memory_bytes();
  const int64_t delta = mem_now >= mem_start_ ? static_cast<int64_t>(mem_now - mem_start_)
                                              : -static_cast<int64_t>(mem_start_ - mem_now);
  std::string joined;
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (i > 0) joined.push_back(' ');
    joined += fields_[i].first + "=" + fields_[i].second;
  }
  return fmt::format("[QX_MON] event=end scope={} action={} elapsed_ms={} mem_avail_delta_bytes={} {}",
                     scope_, action_, elapsed, delta, joined);
}

ScopeProbe::~ScopeProbe() {
  try {
    const auto elapsed = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start_).count());
    if (!verbose_ && elapsed < min_ms_) return;
    const std::string end = end_text();
    log()->info("{}", end);
    write_stderr_line(end);
  } catch (...) {
    // A probe never disturbs the step it watches.
  }
}

void record_profile(std::string_view name, unsigned __int128 amount) {
  record_profile_batch(name, 1, amount);
}

void record_profile_batch(std::string_view name, uint64_t count, unsigned __int128 total) {
  if (count == 0) return;
  std::lock_guard<std::mutex> lock(profiler_mutex());
  ProfileTable& table = profiler();
  auto it = table.find(name);  // no allocation once a name is known
  if (it == table.end()) it = table.emplace(std::string(name), ProfileEntry{}).first;
  ProfileEntry& entry = it->second;
  entry.count += count;
  entry.total += total;
}

std::map<std::string, ProfileEntry> profile_snapshot() {
  std::lock_guard<std::mutex> lock(profiler_mutex());
  return {profiler().begin(), profiler().end()};
}

}  // namespace quellarix::core::observability
