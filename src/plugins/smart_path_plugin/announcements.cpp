#include "plugins/smart_path_plugin/announcements.hpp"

#include <span>
#include <string>

#include "core/regex/regex.hpp"

namespace quellarix::plugins::smart_path_plugin::announcements {
namespace {

enum class Shape : unsigned char {
  Prefix,     // the line, leading white space removed, starts with the text
  Pattern,    // an RE2 pattern matched at that same start; "." and "[ \t]" keep it on the line
  Substring,  // the text stands anywhere in the line
};

struct Announcement {
  Shape shape;
  std::string_view text;
  // For a pattern that is costly to compile (its Unicode word classes): the
  // literals of which every line it matches holds one.
  std::span<const std::string_view> cues = {};
};

using enum Shape;

constexpr std::string_view kDotnetFrameCues[] = {":line "};
constexpr std::string_view kMavenDownloadCues[] = {"Download"};
constexpr std::string_view kJavaFrameCues[] = {".java:", ".kt:", ".scala:", ".groovy:", "Native Method",
                                               "Unknown Source"};

// Case-sensitive, as the tools print them. Grouped by the plugin that takes
// such output; within a group, the lines its own recognition keys on.
constexpr Announcement kAnnouncements[] = {
    // Rust and Go package builds, test runs and runtime dumps.
    {Prefix, "Compiling "},
    {Pattern, R"(Finished .*\] target\(s\) in)"},
    {Pattern, R"(running(?: .*)? test)"},
    {Substring, " test result:"},
    {Pattern, R"(goroutine .*(?:\[.*\]|\].*\[))"},
    {Pattern, R"(thread '.*' panicked at)"},
    {Prefix, "panic: "},
    {Prefix, "=== RUN "},
    {Prefix, "--- FAIL: "},
    {Prefix, "--- PASS: "},
    {Pattern, R"((?:ok|FAIL)[ \t]+[^ \t]+[ \t]+(?:\d+\.\d+s|\(cached\)))"},

    // C and C++ compilers, make, CMake, Ninja, CTest, the linker, binutils.
    {Pattern, R"([^ \t:]+:\d+:\d+: (?:fatal error|error|warning|note): )"},
    {Substring, ": In function '"},
    {Substring, ": In function `"},
    {Substring, ": In member function '"},
    {Prefix, "In file included from "},
    {Substring, ": undefined reference to `"},
    {Prefix, "collect2: "},
    {Prefix, "/usr/bin/ld: "},
    {Pattern, R"(make(?:\[\d+\])?: (?:\*\*\*|Entering directory|Leaving directory|Nothing to be done))"},
    {Pattern, R"(\[[ \t]*\d+%\] (?:Building|Linking|Built target|Generating|Scanning))"},
    {Pattern, R"(\[\d+/\d+\] (?:Building|Linking|Generating|Compiling|Running|Copying))"},
    {Prefix, "-- Configuring done"},
    {Prefix, "-- Generating done"},
    {Prefix, "-- Build files have been written to:"},
    {Prefix, "CMake Error"},
    {Prefix, "CMake Warning"},
    {Prefix, "Test project "},
    {Prefix, "The following tests FAILED:"},
    {Prefix, "Errors while running CTest"},
    {Pattern, R"(\d+% tests passed, \d+ tests? failed)"},
    {Prefix, "Disassembly of section "},
    {Prefix, "SYMBOL TABLE:"},
    {Prefix, "RELOCATION RECORDS FOR ["},
    {Prefix, "Section Headers:"},
    {Prefix, "Relocation section '"},
    {Prefix, "Symbol table '"},
    {Substring, ":     file format "},

    // Xcode builds.
    {Pattern, R"(\*\* (?:BUILD|TEST|ARCHIVE|CLEAN|ANALYZE) (?:SUCCEEDED|FAILED) \*\*)"},
    {Substring, "(in target '"},
    {Pattern, R"((?:.*[ \t/])?xcodebuild(?:[ \t]|$))"},
    {Pattern, R"(/Applications/Xcode\.app/[^ \t]+[ \t]+-)"},

    // .NET builds and exceptions.
    {Pattern, R"(at [\w.<>`]+\(.*\) in .+:line \d+)", kDotnetFrameCues},
    {Prefix, "--- End of stack trace from previous location"},
    {Prefix, "Unhandled exception. "},
    {Pattern, R"(.*\(\d+,\d+\): (?:error|warning) CS\d{4})"},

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
    {Pattern, R"((?:\[INFO\] )?Download(?:ing|ed) from [\w-]+: https?://)", kMavenDownloadCues},
    {Prefix, "> Task :"},
    {Prefix, "BUILD SUCCESSFUL in "},
    {Prefix, "BUILD FAILED in "},
    {Prefix, "FAILURE: Build failed with an exception."},
    {Pattern, R"(\d+ actionable tasks?: )"},

    // Bazel.
    {Substring, "bazel build"},
    {Substring, "bazel test"},
    {Prefix, "INFO: Analyzed "},
    {Prefix, "INFO: Build completed"},

    // webpack and Vite.
    {Substring, "webpack"},
    {Prefix, "VITE v"},
    {Pattern, R"(vite v\d)"},
    {Substring, "computing gzip size"},
    {Prefix, "Hash: "},
    {Pattern, R"(✓ (?:\d+ modules transformed|built in ))"},

    // Node.js package managers, type checker, linters, test runners, runtime.
    {Prefix, "node_modules"},
    {Prefix, "npm "},
    {Prefix, "npm_"},
    {Prefix, "pnpm "},
    {Prefix, "yarn "},
    {Prefix, "npx "},
    {Prefix, "Progress: resolved "},
    {Pattern, R"(added \d+ packages?)"},
    {Pattern, R"(.*error TS\d+: )"},
    {Pattern, R"(Found \d+ errors?(?: in |\.))"},
    {Substring, "eslint"},
    {Pattern, R"(✖ \d+ problems? \()"},
    {Pattern, R"(\d+:\d+ +(?:error|warning)  )"},
    {Prefix, "jest "},
    {Substring, " jest "},
    {Substring, "vitest"},
    {Prefix, "PASS "},
    {Prefix, "FAIL "},
    {Prefix, "Test Suites: "},
    {Prefix, "Test Files "},
    {Pattern, R"(at .*(?:\(.*\.(?:js|cjs|mjs|ts):|\.(?:js|cjs|mjs|ts):.*\())"},
    {Prefix, "at async "},
    {Substring, "node:internal/"},
    {Substring, "internal/modules/cjs/loader.js"},

    // Java, Python, PHP and Ruby runtimes, Spring Boot.
    {Pattern, R"(at [\w$.<>/]+\((?:[\w$-]+\.(?:java|kt|scala|groovy):\d+|Native Method|Unknown Source)\))", kJavaFrameCues},
    {Prefix, "Exception in thread \""},
    {Prefix, "Caused by: "},
    {Prefix, "Traceback (most recent call last):"},
    {Pattern, R"(File ".*", line \d+)"},
    {Substring, "Fatal error:"},
    {Substring, "PHP Stack trace:"},
    {Substring, "rake aborted!"},
    {Pattern, R"(from [^ \t]+\.rb:\d+:in )"},
    {Substring, ":: Spring Boot ::"},

    // Test runs.
    {Pattern, R"(=+ (?:test session starts|FAILURES|ERRORS|short test summary info) =+)"},

    // Containers and clusters.
    {Prefix, "=> [internal]"},
    {Pattern, R"(#[0-9]+[\t\x0B\x0C\r\x{85}\p{Z}].*\[internal\])"},
    {Prefix, "failed to solve:"},
    {Prefix, "writing image sha256:"},
    {Prefix, "naming to docker.io/"},
    {Prefix, "CONTAINER ID"},
    {Pattern, R"(Step \d+/\d+ : )"},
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
    {Pattern, R"(NAME[ \t]+READY[ \t]+STATUS)"},

    // Infrastructure tools.
    {Prefix, "PLAY ["},
    {Prefix, "TASK ["},
    {Prefix, "PLAY RECAP"},
    {Prefix, "Terraform will perform"},
    {Pattern, R"(Plan: \d+ to add, \d+ to change, \d+ to destroy)"},
    {Prefix, "LAST DEPLOYED: "},
    {Prefix, "Previewing update ("},
    {Prefix, "Updating ("},
    {Substring, "pulumi:pulumi:Stack"},
    {Pattern, R"(.*(?:CREATE|UPDATE|DELETE)_(?:IN_PROGRESS|COMPLETE|FAILED)\b)"},
    {Prefix, "libprotoc "},

    // CI job logs.
    {Substring, "::group::"},
    {Substring, "::endgroup::"},
    {Pattern, R"(::(?:error|warning|notice)(?: [^:]*)?::)"},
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
    {Pattern, R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \[[a-z]+\] \d+#\d+: )"},
    {Pattern, R"([\da-fA-F:.]+ [^ \t]+ [^ \t]+ \[[^\]]+\] "[A-Z]+ [^ \t]+ [^"]*" \d{3} )"},
    {Pattern, R"([A-Z]+: +[\da-fA-F:.]+:\d+ - "[A-Z]+ [^ \t"]+ HTTP/)"},
    {Prefix, "#Fields: "},

    // System and database server logs.
    {Pattern, R"([A-Z][a-z]{2} [ \d]\d \d{2}:\d{2}:\d{2} [^ \t]+ [^ \t:\[]+(?:\[\d+\])?: )"},
    {Pattern, R"(.*(?:LOG|ERROR|FATAL|PANIC|WARNING|DETAIL|HINT|STATEMENT):  )"},

    // Cloud log tails and exports: the commands, and the header rows of the
    // tables and CSV files the consoles export.
    {Substring, "aws logs tail"},
    {Substring, "gcloud logging"},
    {Substring, "az monitor"},
    {Substring, "oci logging"},
    {Substring, "tccli cls"},
    {Substring, "hcloud lts"},
    {Substring, "wrangler tail"},
    {Pattern, R"(\| *(?:@timestamp|timestamp|TimeGenerated|datetime) *\|)"},
    {Pattern, R"((?:@timestamp|timestamp|TimeGenerated|datetime),[^ \t,]+,)"},

    // A certificate or key block: base64 lines are no paths (TLS tools print
    // them in their handshakes).
    {Pattern, R"(-----BEGIN [A-Z0-9 ]+-----)"},
};

bool is_cued(const Announcement& row) { return !row.cues.empty(); }

// The rows of one kind as an alternation: literal text quoted, patterns as
// they stand.
std::string alternation_of(Shape shape, bool cued) {
  std::string alternation;
  for (const Announcement& row : kAnnouncements) {
    if (row.shape != shape || is_cued(row) != cued) continue;
    if (!alternation.empty()) alternation += '|';
    alternation += row.shape == Pattern ? std::string(row.text) : core::regex::escape(row.text);
  }
  return alternation;
}

// Whether the text holds a cue of some cued row. A plain search per cue runs
// faster here than one automaton for all of them.
bool holds_cue(std::string_view text) {
  for (const Announcement& row : kAnnouncements) {
    for (std::string_view cue : row.cues) {
      if (text.find(cue) != std::string_view::npos) return true;
    }
  }
  return false;
}

// The substring rows and the line-start rows without cues, as one
// alternation.
std::string plain_alternation() {
  // "^\s*" may run over blank lines into the next one; it still stops where
  // some line's own text begins, which is all the rows look at.
  return "(?:" + alternation_of(Substring, false) + ")|^\\s*(?:" + alternation_of(Prefix, false) + "|" +
         alternation_of(Pattern, false) + ")";
}

// The plain rows or a cue of the cued rows: most texts hold neither, and one
// pass that stops at the first tells them apart.
const core::regex::Regex& plain_shapes_or_cues() {
  static const core::regex::Regex re = [] {
    std::string pattern = "(?m)" + plain_alternation();
    for (const Announcement& row : kAnnouncements) {
      for (std::string_view cue : row.cues) pattern += "|" + core::regex::escape(cue);
    }
    return core::regex::Regex(pattern);
  }();
  return re;
}

// Every row. Compiled once some text holds a cue: the word classes of the
// cued rows make them the costliest patterns to build.
const core::regex::Regex& every_shape() {
  static const core::regex::Regex re("(?m)" + plain_alternation() + "|^\\s*(?:" + alternation_of(Pattern, true) +
                                     ")");
  return re;
}

bool announces(std::string_view text) {
  if (!plain_shapes_or_cues().is_match(text)) return false;
  // Without a cue, what matched was a plain row.
  return !holds_cue(text) || every_shape().is_match(text);
}

// Texts above this size are tested afresh each time: the kept answer holds a
// copy of the text.
constexpr size_t kMaxKeptBytes = size_t{64} << 10;

// The path and code plugins ask about the same slice one after the other on
// the same thread: the last answer is kept with a copy of the very bytes it
// is for, so only an identical text reuses it. Per thread, because the
// plugins are shared by every thread of every call.
struct LastAnswer {
  bool held = false;
  bool announces = false;
  std::string text;
};

}  // namespace

bool any_line_announces_tool(std::string_view text) {
  thread_local LastAnswer last;
  if (last.held && last.text == text) return last.announces;
  const bool found = announces(text);
  if (text.size() <= kMaxKeptBytes) {
    last.held = true;
    last.announces = found;
    last.text.assign(text);
  } else {
    last.held = false;
  }
  return found;
}

bool line_announces_tool(std::string_view line) { return any_line_announces_tool(line); }

}  // namespace quellarix::plugins::smart_path_plugin::announcements
