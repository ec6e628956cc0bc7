#include "plugins/smart_path_plugin/announcements.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/regex/regex.hpp"
#include "core/text/text.hpp"

namespace quellarix::plugins::smart_path_plugin::announcements {
namespace {

enum class Shape : unsigned char {
  Prefix,     // the line, leading white space removed, starts with the text
  Pattern,    // an RE2 pattern matched at that same start (read after "^\s*" in multi-line mode)
  Substring,  // the text stands anywhere in the line
};

// Where a pattern's match can begin: the first character of the line once
// its leading white space is removed (no pattern row begins with white
// space), so that character and the ones after it tell which rows may match
// on that line at all.
enum class Opening : unsigned char {
  Any,          // no condition on the opening
  Leads,        // the line's own text opens with one of `leads`
  // With a year and a slash: four ASCII digits and "/", or a non-ASCII
  // character among the first 16 bytes (a digit of another script) after an
  // opening digit or non-ASCII byte.
  SlashedYear,
  // With a month name: an ASCII capital, two small letters, a space, then a
  // space, an ASCII digit or a non-ASCII byte.
  MonthDay,
};

struct Announcement {
  Shape shape;
  std::string_view text;
  // For a pattern: the condition on the opening, and literals of which every
  // match holds one (none: no such condition). Lists are split at "\n",
  // which no line holds.
  Opening opening = Opening::Any;
  std::string_view leads = {};
  std::string_view needs = {};
};

using enum Shape;
using enum Opening;

// Case-sensitive, as the tools print them. Grouped by the plugin that takes
// such output; within a group, the lines its own recognition keys on. After a
// pattern come what its matches open with and the literals they hold: both
// are read off the text before the pattern runs, so each must hold for every
// match (a pattern may run on past a line end through a negated class, but
// it always opens a line's own text).
constexpr Announcement kAnnouncements[] = {
    // Rust and Go package builds, test runs and runtime dumps.
    {Prefix, "Compiling "},
    {Pattern, R"(Finished .*\] target\(s\) in)", Leads, "Finished ", "] target(s) in"},
    {Pattern, R"(running(?: .*)? test)", Leads, "running"},
    {Substring, " test result:"},
    {Pattern, R"(goroutine .*(?:\[.*\]|\].*\[))", Leads, "goroutine "},
    {Pattern, R"(thread '.*' panicked at)", Leads, "thread '", "' panicked at"},
    {Prefix, "panic: "},
    {Prefix, "=== RUN "},
    {Prefix, "--- FAIL: "},
    {Prefix, "--- PASS: "},
    {Pattern, R"((?:ok|FAIL)[ \t]+[^ \t]+[ \t]+(?:\d+\.\d+s|\(cached\)))", Leads, "ok \nok\t\nFAIL \nFAIL\t"},

    // C and C++ compilers, make, CMake, Ninja, CTest, the linker, binutils.
    {Pattern, R"([^ \t:]+:\d+:\d+: (?:fatal error|error|warning|note): )", Any, {},
     ": fatal error: \n: error: \n: warning: \n: note: "},
    {Substring, ": In function '"},
    {Substring, ": In function `"},
    {Substring, ": In member function '"},
    {Prefix, "In file included from "},
    {Substring, ": undefined reference to `"},
    {Prefix, "collect2: "},
    {Prefix, "/usr/bin/ld: "},
    {Pattern, R"(make(?:\[\d+\])?: (?:\*\*\*|Entering directory|Leaving directory|Nothing to be done))", Leads, "make",
     ": ***\n: Entering directory\n: Leaving directory\n: Nothing to be done"},
    {Pattern, R"(\[[ \t]*\d+%\] (?:Building|Linking|Built target|Generating|Scanning))", Leads, "[",
     "%] Building\n%] Linking\n%] Built target\n%] Generating\n%] Scanning"},
    {Pattern, R"(\[\d+/\d+\] (?:Building|Linking|Generating|Compiling|Running|Copying))", Leads, "[",
     "] Building\n] Linking\n] Generating\n] Compiling\n] Running\n] Copying"},
    {Prefix, "-- Configuring done"},
    {Prefix, "-- Generating done"},
    {Prefix, "-- Build files have been written to:"},
    {Prefix, "CMake Error"},
    {Prefix, "CMake Warning"},
    {Prefix, "Test project "},
    {Prefix, "The following tests FAILED:"},
    {Prefix, "Errors while running CTest"},
    {Pattern, R"(\d+% tests passed, \d+ tests? failed)", Any, {}, "% tests passed, "},
    {Prefix, "Disassembly of section "},
    {Prefix, "SYMBOL TABLE:"},
    {Prefix, "RELOCATION RECORDS FOR ["},
    {Prefix, "Section Headers:"},
    {Prefix, "Relocation section '"},
    {Prefix, "Symbol table '"},
    {Substring, ":     file format "},

    // Xcode builds.
    {Pattern, R"(\*\* (?:BUILD|TEST|ARCHIVE|CLEAN|ANALYZE) (?:SUCCEEDED|FAILED) \*\*)", Leads, "** ",
     " SUCCEEDED **\n FAILED **"},
    {Substring, "(in target '"},
    {Pattern, R"((?:.*[ \t/])?xcodebuild(?:[ \t]|$))", Any, {}, "xcodebuild"},
    {Pattern, R"(/Applications/Xcode\.app/[^ \t]+[ \t]+-)", Leads, "/Applications/Xcode.app/"},

    // .NET builds and exceptions.
    {Pattern, R"(at [\w.<>`]+\(.*\) in .+:line \d+)", Leads, "at ", ":line "},
    {Prefix, "--- End of stack trace from previous location"},
    {Prefix, "Unhandled exception. "},
    {Pattern, R"(.*\(\d+,\d+\): (?:error|warning) CS\d{4})", Any, {}, "): error CS\n): warning CS"},

    // Unity and Unreal engine logs.
    {Substring, "LogUObject"},
    {Substring, "LogHAL"},
    {Substring, "LogLinker"},
    {Substring, "FAndroidApp"},
    {Substring, "Building AssetBundle"},
    {Substring, "Shader compilation"},

    // Maven, Gradle and Android builds.
    {Prefix, "[INFO] Building "},
    {Prefix, "[INFO] BUILD SUCCESS"},
    {Prefix, "[INFO] BUILD FAILURE"},
    {Prefix, "[INFO] Reactor Summary"},
    {Pattern, R"((?:\[INFO\] )?Download(?:ing|ed) from [\w-]+: https?://)", Leads, "[INFO] Download\nDownload",
     "Downloading from \nDownloaded from "},
    {Prefix, "> Task :"},
    {Prefix, "BUILD SUCCESSFUL in "},
    {Prefix, "BUILD FAILED in "},
    {Prefix, "FAILURE: Build failed with an exception."},
    {Pattern, R"(\d+ actionable tasks?: )", Any, {}, " actionable task"},

    // Bazel.
    {Substring, "bazel build"},
    {Substring, "bazel test"},
    {Prefix, "INFO: Analyzed "},
    {Prefix, "INFO: Build completed"},

    // webpack and Vite.
    {Substring, "webpack"},
    {Prefix, "VITE v"},
    {Pattern, R"(vite v\d)", Leads, "vite v"},
    {Substring, "computing gzip size"},
    {Prefix, "Hash: "},
    {Pattern, R"(✓ (?:\d+ modules transformed|built in ))", Leads, "✓ ", " modules transformed\nbuilt in "},

    // Node.js package managers, type checker, linters, test runners, runtime.
    {Prefix, "node_modules"},
    {Prefix, "npm "},
    {Prefix, "npm_"},
    {Prefix, "pnpm "},
    {Prefix, "yarn "},
    {Prefix, "npx "},
    {Prefix, "Progress: resolved "},
    {Pattern, R"(added \d+ packages?)", Leads, "added "},
    {Pattern, R"(.*error TS\d+: )", Any, {}, "error TS"},
    {Pattern, R"(Found \d+ errors?(?: in |\.))", Leads, "Found "},
    {Substring, "eslint"},
    {Pattern, R"(✖ \d+ problems? \()", Leads, "✖ "},
    {Pattern, R"(\d+:\d+ +(?:error|warning)  )", Any, {}, "error  \nwarning  "},
    {Prefix, "jest "},
    {Substring, " jest "},
    {Substring, "vitest"},
    {Prefix, "PASS "},
    {Prefix, "FAIL "},
    {Prefix, "Test Suites: "},
    {Prefix, "Test Files "},
    {Pattern, R"(at .*(?:\(.*\.(?:js|cjs|mjs|ts):|\.(?:js|cjs|mjs|ts):.*\())", Leads, "at ",
     ".js:\n.cjs:\n.mjs:\n.ts:"},
    {Prefix, "at async "},
    {Substring, "node:internal/"},
    {Substring, "internal/modules/cjs/loader.js"},

    // Java, Python, PHP and Ruby runtimes, Spring Boot.
    {Pattern, R"(at [\w$.<>/]+\((?:[\w$-]+\.(?:java|kt|scala|groovy):\d+|Native Method|Unknown Source)\))", Leads,
     "at ", ".java:\n.kt:\n.scala:\n.groovy:\nNative Method\nUnknown Source"},
    {Prefix, "Exception in thread \""},
    {Prefix, "Caused by: "},
    {Prefix, "Traceback (most recent call last):"},
    {Pattern, R"(File ".*", line \d+)", Leads, "File \"", "\", line "},
    {Substring, "Fatal error:"},
    {Substring, "PHP Stack trace:"},
    {Substring, "rake aborted!"},
    {Pattern, R"(from [^ \t]+\.rb:\d+:in )", Leads, "from ", ".rb:"},
    {Substring, ":: Spring Boot ::"},

    // Test runs.
    {Pattern, R"(=+ (?:test session starts|FAILURES|ERRORS|short test summary info) =+)", Leads, "=",
     "= test session starts =\n= FAILURES =\n= ERRORS =\n= short test summary info ="},

    // Containers and clusters.
    {Prefix, "=> [internal]"},
    {Pattern, R"(#[0-9]+[\t\x0B\x0C\r\x{85}\p{Z}].*\[internal\])", Leads, "#", "[internal]"},
    {Prefix, "failed to solve:"},
    {Prefix, "writing image sha256:"},
    {Prefix, "naming to docker.io/"},
    {Prefix, "CONTAINER ID"},
    {Pattern, R"(Step \d+/\d+ : )", Leads, "Step "},
    {Prefix, "Sending build context to Docker daemon"},
    {Prefix, "Successfully built "},
    {Prefix, "Successfully tagged "},
    {Substring, "docker build"},
    {Substring, "docker compose"},
    {Substring, "docker-compose"},
    {Prefix, "kubectl "},
    {Prefix, "deployment.apps/"},
    {Prefix, "statefulset.apps/"},
    {Prefix, "daemonset.apps/"},
    {Prefix, "waiting for deployment"},
    {Prefix, "error: deployment"},
    {Pattern, R"(NAME[ \t]+READY[ \t]+STATUS)", Leads, "NAME", "READY"},

    // Infrastructure tools.
    {Prefix, "PLAY ["},
    {Prefix, "TASK ["},
    {Prefix, "PLAY RECAP"},
    {Prefix, "Terraform will perform"},
    {Pattern, R"(Plan: \d+ to add, \d+ to change, \d+ to destroy)", Leads, "Plan: ", " to add, "},
    {Prefix, "LAST DEPLOYED: "},
    {Prefix, "Previewing update ("},
    {Prefix, "Updating ("},
    {Substring, "pulumi:pulumi:Stack"},
    {Pattern, R"(.*(?:CREATE|UPDATE|DELETE)_(?:IN_PROGRESS|COMPLETE|FAILED)\b)", Any, {},
     "_IN_PROGRESS\n_COMPLETE\n_FAILED"},
    {Prefix, "libprotoc "},

    // CI job logs.
    {Substring, "::group::"},
    {Substring, "::endgroup::"},
    {Pattern, R"(::(?:error|warning|notice)(?: [^:]*)?::)", Leads, "::error\n::warning\n::notice"},
    {Substring, "##[section]"},
    {Substring, "##[error]"},
    {Substring, "##teamcity["},
    {Substring, "[Pipeline]"},
    {Substring, "Running with gitlab-runner"},
    {Substring, "section_start:"},
    {Substring, "section_end:"},
    {Substring, "buildkite-agent"},
    {Substring, "travis_fold:"},
    {Substring, "travis_time:"},
    {Prefix, "Finished: FAILURE"},
    {Prefix, "Finished: UNSTABLE"},
    {Prefix, "ERROR: Job failed"},
    {Substring, "Process completed with exit code"},

    // Web server logs: error lines, access lines, W3C field lists.
    {Pattern, R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \[[a-z]+\] \d+#\d+: )", SlashedYear, {}, "] "},
    {Pattern, R"([\da-fA-F:.]+ [^ \t]+ [^ \t]+ \[[^\]]+\] "[A-Z]+ [^ \t]+ [^"]*" \d{3} )", Any, {}, "] \""},
    {Pattern, R"([A-Z]+: +[\da-fA-F:.]+:\d+ - "[A-Z]+ [^ \t"]+ HTTP/)", Any, {}, " - \""},
    {Prefix, "#Fields: "},

    // System and database server logs.
    {Pattern, R"([A-Z][a-z]{2} [ \d]\d \d{2}:\d{2}:\d{2} [^ \t]+ [^ \t:\[]+(?:\[\d+\])?: )", MonthDay},
    {Pattern, R"(.*(?:LOG|ERROR|FATAL|PANIC|WARNING|DETAIL|HINT|STATEMENT):  )", Any, {},
     "LOG:  \nERROR:  \nFATAL:  \nPANIC:  \nWARNING:  \nDETAIL:  \nHINT:  \nSTATEMENT:  "},

    // Cloud log tails and exports: the commands, and the header rows of the
    // tables and CSV files the consoles export.
    {Substring, "aws logs tail"},
    {Substring, "gcloud logging"},
    {Substring, "az monitor"},
    {Substring, "oci logging"},
    {Substring, "tccli cls"},
    {Substring, "hcloud lts"},
    {Substring, "wrangler tail"},
    {Pattern, R"(\| *(?:@timestamp|timestamp|TimeGenerated|datetime) *\|)", Leads, "|",
     "timestamp\nTimeGenerated\ndatetime"},
    {Pattern, R"((?:@timestamp|timestamp|TimeGenerated|datetime),[^ \t,]+,)", Leads,
     "@timestamp,\ntimestamp,\nTimeGenerated,\ndatetime,"},

    // A certificate or key block: base64 lines are no paths (TLS tools print
    // them in their handshakes).
    {Pattern, R"(-----BEGIN [A-Z0-9 ]+-----)", Leads, "-----BEGIN "},
};

constexpr size_t kRows = std::size(kAnnouncements);
using RowSet = std::bitset<kRows>;

// The items of a list split at "\n".
std::vector<std::string_view> items_of(std::string_view list) {
  std::vector<std::string_view> items;
  while (!list.empty()) {
    const size_t cut = list.find('\n');
    items.push_back(list.substr(0, cut));
    if (cut == std::string_view::npos) break;
    list.remove_prefix(cut + 1);
  }
  return items;
}

// How common a byte is in tool output, roughly: 0 for the rarest.
int commonness(char c) {
  if (c == ' ') return 4;
  if (core::text::is_ascii_letter(c) || core::text::is_ascii_digit(c)) return 3;
  if (c == '"') return 2;
  if (c == '-' || c == '.' || c == ':' || c == '/' || c == '_' || c == ',') return 1;
  return 0;
}

// Where a short literal is looked up: its rarest byte, the first of equals.
size_t anchor_of(std::string_view literal) {
  size_t anchor = 0;
  for (size_t i = 1; i < literal.size(); ++i) {
    if (commonness(literal[i]) < commonness(literal[anchor])) anchor = i;
  }
  return anchor;
}

// A literal of a row.
struct Cue {
  std::string_view literal;
  uint16_t row;
  // Its first byte pair (for the openings of two bytes or more).
  uint16_t opening_pair = 0;
  // Its first four bytes (for the texts looked for anywhere).
  uint32_t opening_quad = 0;
  // Where a short text is looked up from (see anchor_of).
  size_t anchor = 0;
};

// The rows' literals sorted for the two passes over a text. Built once,
// read-only afterwards.
struct Index {
  // By first byte: the texts a line may open with (the prefix rows, and the
  // leads of the pattern rows).
  std::array<std::vector<Cue>, 256> openings;
  // The texts looked for anywhere (the substring rows, and what every match
  // of a pattern row holds), of kMinInner bytes or more, by a hash of their
  // first four bytes.
  static constexpr size_t kBuckets = 4096;
  std::array<std::vector<Cue>, kBuckets> by_first;
  // Such a text holds kStride neighbouring runs of four bytes from its
  // start, so one of them opens at a multiple of kStride: the pass reads
  // the four bytes there only. For every 16-bit hash of four bytes, bit k
  // tells whether a run with that hash stands k bytes into such a text
  // (k < kStride).
  static constexpr size_t kStride = 3;
  static constexpr size_t kMinInner = kStride + 3;
  std::array<uint8_t, 65536> marks{};
  // The shorter texts, looked for one by one and only when they may decide.
  std::vector<Cue> short_texts;
  RowSet pattern_set;   // the pattern rows
  RowSet opening_rows;  // rows with a condition on their opening
  RowSet needs_rows;    // rows with literals every match holds
  RowSet year_rows;
  RowSet month_rows;

  // The two bytes at `p` as one number (in the machine's byte order, the
  // same for the literals and the texts).
  static uint16_t pair_at(const char* p) {
    uint16_t pair;
    std::memcpy(&pair, p, sizeof pair);
    return pair;
  }

  static uint32_t quad_at(const char* p) {
    uint32_t quad;
    std::memcpy(&quad, p, sizeof quad);
    return quad;
  }

  static uint32_t hash_of(uint32_t quad) { return quad * 2654435761u; }
  static size_t bucket_of(uint32_t quad) { return hash_of(quad) >> 20; }
  static size_t mark_of(uint32_t quad) { return hash_of(quad) >> 16; }

  void add_inner(std::string_view literal, size_t row) {
    Cue cue{literal, static_cast<uint16_t>(row)};
    if (literal.size() < 2) throw std::logic_error("an announcement literal needs two bytes");
    if (literal.size() < kMinInner) {
      cue.anchor = anchor_of(literal);
      short_texts.push_back(cue);
      return;
    }
    cue.opening_quad = quad_at(literal.data());
    by_first[bucket_of(cue.opening_quad)].push_back(cue);
    for (size_t k = 0; k < kStride; ++k) marks[mark_of(quad_at(literal.data() + k))] |= static_cast<uint8_t>(1u << k);
  }

  void add_opening(std::string_view literal, size_t row) {
    Cue cue{literal, static_cast<uint16_t>(row)};
    if (literal.size() >= 2) cue.opening_pair = pair_at(literal.data());
    openings[static_cast<unsigned char>(literal[0])].push_back(cue);
  }

  Index() {
    for (size_t row = 0; row < kRows; ++row) {
      const Announcement& a = kAnnouncements[row];
      switch (a.shape) {
        case Prefix: add_opening(a.text, row); break;
        case Substring: add_inner(a.text, row); break;
        case Pattern:
          pattern_set.set(row);
          if (a.opening != Any) opening_rows.set(row);
          if (a.opening == SlashedYear) year_rows.set(row);
          if (a.opening == MonthDay) month_rows.set(row);
          for (std::string_view lead : items_of(a.leads)) add_opening(lead, row);
          for (std::string_view need : items_of(a.needs)) add_inner(need, row);
          if (!a.needs.empty()) needs_rows.set(row);
          break;
      }
    }
  }
};

const Index& index() {
  static const Index built;
  return built;
}

// The length of the white-space character that opens `s` (0 for none): the
// characters "\s" stands for in the patterns (Unicode White_Space), by their
// UTF-8 bytes.
size_t space_length(std::string_view s) {
  const auto byte = [&](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  const unsigned b0 = byte(0);
  if (core::text::is_ascii_space_byte(b0)) return 1;
  if (b0 == 0xC2) return byte(1) == 0x85 || byte(1) == 0xA0 ? 2 : 0;  // U+0085, U+00A0
  if (b0 == 0xE1) return byte(1) == 0x9A && byte(2) == 0x80 ? 3 : 0;  // U+1680
  if (b0 == 0xE3) return byte(1) == 0x80 && byte(2) == 0x80 ? 3 : 0;  // U+3000
  if (b0 != 0xE2) return 0;
  const unsigned b2 = byte(2);
  if (byte(1) == 0x80) {  // U+2000..U+200A, U+2028, U+2029, U+202F
    return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
  }
  return byte(1) == 0x81 && b2 == 0x9F ? 3 : 0;  // U+205F
}

// The line without its leading white space.
std::string_view own_text(std::string_view line) {
  while (const size_t n = space_length(line)) line.remove_prefix(n);
  return line;
}

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

bool is_non_ascii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// See Opening.
bool opens_slashed_year(std::string_view own) {
  if (own.empty() || !(core::text::is_ascii_digit(own[0]) || is_non_ascii(own[0]))) return false;
  if (own.size() >= 5 && std::all_of(own.begin(), own.begin() + 4, core::text::is_ascii_digit) && own[4] == '/') {
    return true;
  }
  const std::string_view head = own.substr(0, 16);
  return std::any_of(head.begin(), head.end(), is_non_ascii);
}

bool opens_month_day(std::string_view own) {
  return own.size() >= 5 && is_upper(own[0]) && is_lower(own[1]) && is_lower(own[2]) && own[3] == ' ' &&
         (own[4] == ' ' || core::text::is_ascii_digit(own[4]) || is_non_ascii(own[4]));
}

// A pattern row alone, in the multi-line form every row is read in.
const core::regex::Regex& row_pattern(size_t row) {
  static std::array<std::once_flag, kRows> once;
  static std::array<std::optional<core::regex::Regex>, kRows> compiled;
  // Compiled on first need: a text must hold a row's literals before its
  // pattern is built, which keeps the costly word classes of the frame rows
  // out of most processes.
  std::call_once(once[row], [&] {
    compiled[row].emplace("(?m)^\\s*(?:" + std::string(kAnnouncements[row].text) + ")");
  });
  return *compiled[row];
}

// Whether a literal opens at `start`, where the text holds `quad`: a
// substring row answers at once (true); the literals of the pattern rows
// are noted in `held`.
bool literal_at(const Index& ix, std::string_view text, size_t start, uint32_t quad, RowSet& held) {
  for (const Cue& cue : ix.by_first[Index::bucket_of(quad)]) {
    if (cue.opening_quad != quad || start + cue.literal.size() > text.size()) continue;
    if (text.compare(start, cue.literal.size(), cue.literal) != 0) continue;
    if (kAnnouncements[cue.row].shape == Substring) return true;
    held.set(cue.row);
  }
  return false;
}

// Whether a short literal, looked up by the byte at `anchor`, stands in
// the text.
bool holds_short(std::string_view text, std::string_view literal, size_t anchor) {
  const char* const data = text.data();
  const size_t size = text.size();
  if (literal.size() > size) return false;
  const size_t last = size - literal.size() + anchor;  // the anchor's last place
  for (size_t from = anchor; from <= last;) {
    const void* hit = std::memchr(data + from, literal[anchor], last + 1 - from);
    if (hit == nullptr) return false;
    const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - data);
    const size_t start = at - anchor;
    size_t i = 0;
    while (i < literal.size() && data[start + i] == literal[i]) ++i;
    if (i == literal.size()) return true;
    from = at + 1;
  }
  return false;
}

// First the opening of every line: a prefix row (or one of `openings`)
// answers at once; the openings of the pattern rows are noted in `opened`.
bool openings_announce(std::string_view text, std::span<const std::string_view> openings, RowSet& opened) {
  const Index& ix = index();
  std::bitset<256> opening_bytes;
  for (std::string_view opening : openings) opening_bytes.set(static_cast<unsigned char>(opening.front()));
  for (size_t at = 0;;) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view own = own_text(text.substr(at, end - at));
    if (!own.empty()) {
      const auto first = static_cast<unsigned char>(own[0]);
      if (opening_bytes[first] && std::any_of(openings.begin(), openings.end(), [&](std::string_view opening) {
            return own.starts_with(opening);
          })) {
        return true;
      }
      const uint16_t pair = own.size() >= 2 ? Index::pair_at(own.data()) : 0;
      for (const Cue& cue : ix.openings[first]) {
        if (cue.literal.size() >= 2 && cue.opening_pair != pair) continue;
        if (!own.starts_with(cue.literal)) continue;
        if (kAnnouncements[cue.row].shape == Prefix) return true;
        opened.set(cue.row);
      }
      if (opens_slashed_year(own)) opened |= ix.year_rows;
      if (opens_month_day(own)) opened |= ix.month_rows;
    }
    if (end == text.size()) break;
    at = end + 1;
  }
  return false;
}

// Then the literals anywhere: a substring row answers at once; the literals
// of the pattern rows are noted. Last the patterns whose conditions the text
// meets.
bool literals_announce(std::string_view text, const RowSet& opened) {
  const Index& ix = index();
  RowSet held;
  if (text.size() >= Index::kMinInner) {
    const char* const data = text.data();
    const size_t size = text.size();
    const uint8_t* const marks = ix.marks.data();
    constexpr size_t kStride = Index::kStride;
    const auto mark_at = [&](size_t at) { return marks[Index::mark_of(Index::quad_at(data + at))]; };
    // A marked place k bytes into a text has its start checked the same
    // way; each occurrence of a text has exactly one place at a multiple
    // of kStride among its first kStride bytes, so it is met once.
    const auto settle = [&](size_t at) {
      unsigned starts = mark_at(at);
      for (size_t k = 0; starts != 0; ++k, starts >>= 1) {
        if ((starts & 1u) == 0 || k > at || at - k + Index::kMinInner > size) continue;
        const uint32_t quad = Index::quad_at(data + at - k);
        if ((marks[Index::mark_of(quad)] & 1u) != 0 && literal_at(ix, text, at - k, quad, held)) return true;
      }
      return false;
    };
    // Four places a round; the marks of all four are read before any branch.
    size_t at = 0;
    for (; at + 3 * kStride + 4 <= size; at += 4 * kStride) {
      if ((mark_at(at) | mark_at(at + kStride) | mark_at(at + 2 * kStride) | mark_at(at + 3 * kStride)) == 0) continue;
      for (size_t k = 0; k < 4; ++k) {
        if (settle(at + k * kStride)) return true;
      }
    }
    for (; at + 4 <= size; at += kStride) {
      if (settle(at)) return true;
    }
  }
  for (const Cue& cue : ix.short_texts) {
    const bool may_decide = kAnnouncements[cue.row].shape == Substring ||
                            (!held[cue.row] && (!ix.opening_rows[cue.row] || opened[cue.row]));
    if (!may_decide || !holds_short(text, cue.literal, cue.anchor)) continue;
    if (kAnnouncements[cue.row].shape == Substring) return true;
    held.set(cue.row);
  }
  // Last the patterns whose conditions the text meets.
  const RowSet runnable = ix.pattern_set & (opened | ~ix.opening_rows) & (held | ~ix.needs_rows);
  for (size_t row = runnable._Find_first(); row < kRows; row = runnable._Find_next(row)) {
    if (row_pattern(row).is_match(text)) return true;
  }
  return false;
}

bool announces(std::string_view text) {
  RowSet opened;
  return openings_announce(text, {}, opened) || literals_announce(text, opened);
}

}  // namespace

bool any_line_announces_tool(std::string_view text) { return announces(text); }

bool opens_or_announces(std::string_view text, std::span<const std::string_view> openings,
                        bool (*also)(std::string_view)) {
  RowSet opened;
  if (openings_announce(text, openings, opened)) return true;
  if (also != nullptr && also(text)) return true;
  return literals_announce(text, opened);
}

bool line_announces_tool(std::string_view line) { return any_line_announces_tool(line); }

std::string one_pattern() {
  std::string anywhere;
  std::string at_line_start;
  for (const Announcement& row : kAnnouncements) {
    std::string& alternation = row.shape == Substring ? anywhere : at_line_start;
    if (!alternation.empty()) alternation += '|';
    alternation += row.shape == Pattern ? std::string(row.text) : core::regex::escape(row.text);
  }
  return "(?m)(?:" + anywhere + ")|^\\s*(?:" + at_line_start + ")";
}

}  // namespace quellarix::plugins::smart_path_plugin::announcements
