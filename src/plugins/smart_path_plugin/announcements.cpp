#include "plugins/smart_path_plugin/announcements.hpp"

#include <span>
#include <string>
#include <vector>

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

// The line-start rows (with the cued patterns or without them) as one
// pattern.
std::string line_start_pattern(bool with_cued) {
  // "^\s*" may run over blank lines into the next one; it still stops where
  // some line's own text begins, which is all the rows look at.
  std::string alternation;
  for (const Announcement& row : kAnnouncements) {
    if (row.shape == Substring || (is_cued(row) && !with_cued)) continue;
    if (!alternation.empty()) alternation += '|';
    alternation += row.shape == Prefix ? core::regex::escape(row.text) : std::string(row.text);
  }
  return "(?m)^\\s*(?:" + alternation + ")";
}

// Every line-start row. Compiled once some text holds a cue: the cued
// patterns are the larger part of its compilation.
const core::regex::Regex& all_line_starts() {
  static const core::regex::Regex re(line_start_pattern(true));
  return re;
}

// The line-start rows a text without cues can match.
const core::regex::Regex& uncued_line_starts() {
  static const core::regex::Regex re(line_start_pattern(false));
  return re;
}

// The substring rows and then the cues, found together in one pass.
struct Literals {
  core::regex::PatternSet set;
  size_t substrings = 0;  // the set's first entries; the cues follow
};

const Literals& literals() {
  static const Literals literals = [] {
    std::vector<std::string> texts;
    for (const Announcement& row : kAnnouncements) {
      if (row.shape == Substring) texts.push_back(core::regex::escape(row.text));
    }
    const size_t substrings = texts.size();
    for (const Announcement& row : kAnnouncements) {
      for (std::string_view cue : row.cues) texts.push_back(core::regex::escape(cue));
    }
    return Literals{core::regex::PatternSet(texts), substrings};
  }();
  return literals;
}

}  // namespace

bool any_line_announces_tool(std::string_view text) {
  const Literals& known = literals();
  std::vector<int> found;
  if (!known.set.matching(text, found)) {
    // The engine gave up on this text: the substrings are looked for one by
    // one, and every line-start row is tried.
    for (const Announcement& row : kAnnouncements) {
      if (row.shape == Substring && text.find(row.text) != std::string_view::npos) return true;
    }
    return all_line_starts().is_match(text);
  }
  bool cued = false;
  for (int at : found) {
    if (static_cast<size_t>(at) < known.substrings) return true;
    cued = true;
  }
  return (cued ? all_line_starts() : uncued_line_starts()).is_match(text);
}

bool line_announces_tool(std::string_view line) { return any_line_announces_tool(line); }

}  // namespace quellarix::plugins::smart_path_plugin::announcements
