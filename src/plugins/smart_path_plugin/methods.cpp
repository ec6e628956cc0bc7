#include <algorithm>

#include "core/arena.hpp"
#include "core/path_compressor/methods.hpp"
#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "plugins/android_gradle_plugin/types.hpp"
#include "plugins/maven_plugin/types.hpp"
#include "plugins/ndjson_plugin/types.hpp"
#include "plugins/smart_path_plugin/types.hpp"

namespace quellarix::plugins::smart_path_plugin {

using core::plugin::CompressResult;
using core::plugin::Detection;

namespace {

bool starts_with_any(std::string_view s, std::initializer_list<std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view p) { return s.starts_with(p); });
}

bool contains_any(std::string_view s, std::initializer_list<std::string_view> needles) {
  return std::any_of(needles.begin(), needles.end(),
                     [&](std::string_view n) { return s.find(n) != std::string_view::npos; });
}

// Substrings that mark a line as another tool's wherever they stand, found
// in one pass.
const core::regex::LiteralSet& foreign_substrings() {
  static const core::regex::LiteralSet set({
      " test result:",
      "docker build", "docker compose", "docker-compose",  // "docker buildx" included
      "node:internal/", "internal/modules/cjs/loader.js",
      " jest ", "eslint", "webpack", "vitest",
  });
  return set;
}

// The line's first word up to Unicode white space.
std::string_view first_word(std::string_view line) {
  size_t i = 0;
  while (i < line.size()) {
    const core::text::Decoded d = core::text::decode_at(line, i);
    if (core::text::is_white_space(d.value)) break;
    i += d.size;
  }
  return line.substr(0, i);
}

// "#" and one or more ASCII digits: a container build step number.
bool is_build_step_word(std::string_view word) {
  return word.size() >= 2 && word.front() == '#' &&
         std::all_of(word.begin() + 1, word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_gutter_line(std::string_view line) { return core::text::trim_start(line).starts_with('|'); }

}  // namespace

bool SmartPathPlugin::has_diagnostic_anchor(std::string_view text) {
  for (std::string_view line : core::text::split_lines(text)) {
    if (starts_with_any(core::text::trim_start(line),
                        {"-->", "warning:", "note:", "help:", "error:", "error["})) {
      return true;
    }
  }
  return false;
}

bool SmartPathPlugin::is_foreign_anchor(std::string_view l) {
  using core::text::contains;
  if (starts_with_any(l, {"Compiling ", "=> [internal]", "failed to solve:",
                          "writing image sha256:", "naming to docker.io/", "CONTAINER ID",
                          "kubectl ", "deployment.apps/", "statefulset.apps/", "daemonset.apps/",
                          "waiting for deployment", "error: deployment", "at async ",
                          "node_modules", "npm ", "npm_", "pnpm ", "yarn ", "npx ", "jest ",
                          "PASS ", "FAIL "})) {
    return true;
  }
  if (l.starts_with("goroutine ") && contains(l, "[") && contains(l, "]")) return true;
  if (l.starts_with("Finished ") && contains(l, "] target(s) in")) return true;
  if (l.starts_with("running ") && contains(l, " test")) return true;
  // A JavaScript stack frame names a script file inside parentheses.
  if (l.starts_with("at ") && contains(l, "(") &&
      contains_any(l, {".js:", ".cjs:", ".mjs:", ".ts:"})) {
    return true;
  }
  if (contains(l, "[internal]") && is_build_step_word(first_word(l))) return true;
  return foreign_substrings().contains_any(l);
}

Detection SmartPathPlugin::detect(const core::text_slicer::Slice& slice) const {
  const std::string_view text = slice.content;
  if (text.find_first_of("/\\") == std::string_view::npos) return std::nullopt;
  if (has_diagnostic_anchor(text)) return kLowConfidence;
  // A stream of JSON records carries its paths and URLs inside fields that
  // the record plugin keeps whole; it is not path-heavy text.
  if (ndjson_plugin::NdjsonPlugin::is_ndjson(text)) return kLowConfidence;
  // A Maven or Gradle build log prints many paths; it is its build plugin's.
  if (maven_plugin::MavenPlugin::is_maven_log(text) ||
      android_gradle_plugin::AndroidGradlePlugin::is_gradle_log(text)) {
    return kLowConfidence;
  }
  for (std::string_view line : core::text::split_lines(text)) {
    if (is_foreign_anchor(core::text::trim_start(line))) return kLowConfidence;
  }
  return kHighConfidence;
}

CompressResult SmartPathPlugin::compress(const core::text_slicer::Slice& slice,
                                         const core::plugin::PluginContext& ctx) const {
  const auto& dict = ctx.dict;
  auto& arena = ctx.arena;
  std::string_view text = slice.content;
  if (has_diagnostic_anchor(text)) {
    // Compiler diagnostics draw source excerpts in a "|" gutter; the paths
    // are what is worth keeping, the gutter is not.
    std::string rebuilt;
    rebuilt.reserve(text.size() + 1);
    for (std::string_view line : core::text::split_lines(text)) {
      if (is_gutter_line(line)) continue;
      rebuilt.append(line).push_back('\n');
    }
    text = arena.copy(rebuilt);
  } else {
    text = arena.copy(text);
  }
  const core::path_compressor::methods::ScopedPathText replaced =
      core::path_compressor::methods::replace_paths_in_text_scoped(text, dict, &arena);
  CompressResult result;
  // Both the arena copy and an arena result outlive the call's tokens.
  result.tokens.push_back(core::compression::Token::text_view(replaced.text_or(text)));
  result.plugin_name = name();
  return result;
}

}  // namespace quellarix::plugins::smart_path_plugin
