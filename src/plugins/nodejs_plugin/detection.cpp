// Recognition of Node.js tool output, kept away from the neighbours that
// share its words: container transcripts (npm runs inside Docker builds),
// Node.js stack traces, webpack 4 and Vite bundler logs and the JSON log
// records of Node.js services.
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/regex/folded_literals.hpp"
#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "plugins/android_gradle_plugin/types.hpp"
#include "plugins/maven_plugin/plugin.hpp"
#include "plugins/ndjson_plugin/plugin.hpp"
#include "plugins/nodejs_plugin/line_words.hpp"
#include "plugins/nodejs_plugin/methods.hpp"
#include "plugins/nodejs_plugin/types.hpp"

namespace quellarix::plugins::nodejs_plugin {
namespace {

namespace text = core::text;

constexpr float kConfidence = 0.85f;
// Stack frames are looked for among this many leading lines.
constexpr size_t kFrameLines = 30;

// Step lines of a classic Docker build, container listings, BuildKit steps
// and kubectl sessions (compared case-sensitively).
bool is_container_transcript_line(std::string_view line) {
  const std::string_view t = text::trim_start(line);
  if (t.size() < 5) return false;
  if (t.starts_with("Step ") && text::contains(t, " : ")) return true;
  // The openings below start with one of six bytes: most lines are settled there.
  switch (t.front()) {
    case 'C': case '=': case 'k': case 'd': case 's': case 'w': break;
    default: return false;
  }
  return text::starts_with_any(t, {"CONTAINER ID", "=> [internal]", "kubectl ", "deployment.apps/", "statefulset.apps/",
                             "daemonset.apps/", "waiting for deployment"});
}

// The word lists below are searched over the whole slice; each is one
// process-wide set, read in one pass instead of a pass per word. The lower
// case lists match letters in either ASCII case, as the ASCII-lower-cased
// text would, without making that copy.
using Words = core::regex::LiteralSet;
using AnyCaseWords = core::regex::FoldedLiteralSet;

// Phrases of Docker tooling, in any ASCII case.
bool has_container_phrase(std::string_view content) {
  static const AnyCaseWords phrases({"docker build", "docker buildx", "docker compose", "docker-compose",
                              "sending build context to docker daemon", "successfully built", "successfully tagged",
                              "failed to solve:", "writing image sha256:", "naming to docker.io/"});
  return phrases.contains_any(content);
}

// The banners of webpack 4 and Vite: such a log is the bundler plugin's,
// which folds its asset tables, module lists and hot updates.
bool has_bundler_banner(std::string_view content) {
  static const Words banners({"Version: webpack", "VITE v", "computing gzip size", "Child mini-css-extract-plugin"});
  return banners.contains_any(content);
}

// "at fn (/srv/app/index.js:10:5)": a JavaScript frame with its location in
// parentheses.
bool is_js_frame(std::string_view line) {
  const std::string_view t = text::trim_start(line);
  return t.starts_with("at ") && text::contains(t, "(") && text::contains_any(t, {".js:", ".cjs:", ".mjs:", ".ts:"});
}

// Jest and Vitest print "at" frames under every failing test; such a run is
// this plugin's, while the same frames alone are a stack trace.
bool is_test_run_line(std::string_view line) {
  const std::string_view t = text::trim(line);
  return t.starts_with("PASS ") || t.starts_with("FAIL ") || line.starts_with("Test Suites:") ||
         t.starts_with("Test Files ");
}

// ESLint's closing line: "✖ 16 problems (11 errors, 5 warnings)".
bool is_eslint_closing_line(std::string_view line) {
  const std::string_view t = text::trim(line);
  return t.starts_with("\u2716 ") && text::contains(t, " problem");
}

// The tool names, in any ASCII case; the gate lists them in this order
// from its entry kFirstToolEntry on.
constexpr std::string_view kToolNames[] = {"pnpm ", "yarn ", "npm ",       "jest", "eslint",
                                           "webpack", "typescript", "error ts", "vite"};
constexpr size_t kFirstToolEntry = 3;

bool has_tool_keyword(std::string_view content) {
  // Beside the tool names: the closing lines of Jest and Vitest runs and
  // pnpm's progress line, which name no tool.
  static const Words marks({"node_modules", "Error:", "at Module.", "Test Suites:", "Test Files ", "Progress: resolved "});
  static const AnyCaseWords tools(std::vector<std::string>(std::begin(kToolNames), std::end(kToolNames)));
  if (marks.contains_any(content) || tools.contains_any(content)) return true;
  // The closing line opens with its cross: a text without one has none.
  if (!text::contains(content, "\u2716")) return false;
  for (std::string_view line : text::each_line(content)) {
    if (is_eslint_closing_line(line)) return true;
  }
  return false;
}

}  // namespace

namespace methods {

std::optional<float> detect_confidence(std::string_view content, bool names_a_tool) {
  // Every test below must pass; the one most texts fail, and the cheapest,
  // goes first.
  if (!names_a_tool && !has_tool_keyword(content)) return std::nullopt;
  size_t frames = 0;
  size_t index = 0;
  bool test_run = false;
  for (std::string_view line : text::each_line(content)) {
    if (is_container_transcript_line(line)) return std::nullopt;
    if (index++ < kFrameLines && is_js_frame(line)) ++frames;
    test_run = test_run || is_test_run_line(line);
  }
  if (has_container_phrase(content)) return std::nullopt;
  if (frames >= 2 && !test_run) return std::nullopt;
  if (has_bundler_banner(content)) return std::nullopt;
  // A Maven or Gradle build log quotes "Error:" in its Java exceptions; it
  // is its build plugin's.
  if (maven_plugin::MavenPlugin::is_maven_log(content) ||
      android_gradle_plugin::AndroidGradlePlugin::is_gradle_log(content)) {
    return std::nullopt;
  }
  // A Node.js service's JSON log records quote "Error:" and stack frames
  // inside their fields; such a stream belongs to the record plugins.
  if (ndjson_plugin::NdjsonPlugin::is_ndjson(content)) return std::nullopt;
  return kConfidence;
}

}  // namespace methods

core::plugin::DetectGate NodeJsPlugin::gate() const {
  core::plugin::DetectGate gate{.literals = {"node_modules", "error:", "at module."}, .patterns = {}};
  gate.literals.insert(gate.literals.end(), std::begin(kToolNames), std::end(kToolNames));
  gate.literals.insert(gate.literals.end(), {"test suites:", "test files ", "progress: resolved ", "\u2716"});
  return gate;
}

core::plugin::Detection NodeJsPlugin::detect(const core::text_slicer::Slice& slice) const {
  return methods::detect_confidence(slice.content);
}

core::plugin::Detection NodeJsPlugin::detect_with_context(const core::text_slicer::Slice& slice,
                                                          const core::plugin::PluginContext& ctx) const {
  // Every bit stands for entries nobody looked for.
  constexpr uint64_t kToolEntries = ((uint64_t{1} << std::size(kToolNames)) - 1) << kFirstToolEntry;
  const bool names_a_tool = ctx.gate_entries != ~uint64_t{0} && (ctx.gate_entries & kToolEntries) != 0;
  return methods::detect_confidence(slice.content, names_a_tool);
}

}  // namespace quellarix::plugins::nodejs_plugin
