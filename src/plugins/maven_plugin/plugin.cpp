// Detection, the line walk of compression, the download fold and the
// error-signal guard of the Maven plugin.
#include <algorithm>
#include <optional>
#include <string>

#include "core/dictionary_engine/engine.hpp"
#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "core/utils/roi.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/maven_plugin/line_terms.hpp"
#include "plugins/maven_plugin/patterns.hpp"
#include "plugins/maven_plugin/plugin.hpp"

namespace quellarix::plugins::maven_plugin {
namespace {

namespace text = core::text;
namespace kit = infra_tools_common;
using core::plugin::CompressResult;
using core::plugin::Detection;
using core::regex::Captures;

constexpr size_t kMinFoldedDownloads = 3;
constexpr size_t kMinFoldedJavadocLines = 4;

bool is_download_line(std::string_view line) {
  return text::contains(line, "Downloading from") || text::contains(line, "Downloaded from");
}

// Lines that another step or the build summary reads; no fold swallows them.
bool is_landmark(std::string_view line) {
  static const core::regex::LiteralSet landmarks(
      {"T E S T S", "Tests run:", "Results:", "BUILD SUCCESS", "BUILD FAILURE", "Reactor Summary", "Total time:"});
  return landmarks.contains_any(line);
}

// "Errors: 0" in a test counter line says there was none.
const core::regex::Regex& no_errors_re() {
  static const core::regex::Regex re(R"((?i)errors:\s*0+\b)");
  return re;
}

const core::regex::Regex& error_sign_re() {
  static const core::regex::Regex re(R"((?i)error|fatal|panic)");
  return re;
}

// Whether the text says "error", "fatal" or "panic" (in any case) other than
// in a test counter's "Errors: 0".
bool carries_error_sign(std::string_view text) {
  if (!error_sign_re().is_match(text)) return false;
  // Without an "errors: 0" to take out, the text stays what was just read.
  if (!no_errors_re().is_match(text)) return true;
  return error_sign_re().is_match(no_errors_re().replace_all_literal(text, ""));
}

// A javadoc progress line; the pattern runs only on a line saying
// "Generating", which each of its matches does.
bool is_javadoc_line(std::string_view line) {
  return line.find("Generating") != std::string_view::npos && patterns::javadoc_re().is_match(line);
}

size_t javadoc_run(const Lines& lines, size_t i) {
  size_t j = i;
  while (j < lines.size() && is_javadoc_line(lines[j])) ++j;
  return j - i;
}

// "[INFO] <tree><group>:<artifact>:<version>[:<scope>]": the node without
// its packaging word, the tree drawing before it kept as it stands, so that
// a node keeps its depth.
std::string tree_node(std::string_view line, const Captures& caps) {
  const core::regex::Match& ga = *caps.group(static_cast<size_t>(patterns::dep_tree_node_re().group_index("ga")));
  std::string node(line.substr(0, ga.start));
  node += ga.text;
  node += ':';
  node += caps.str("ver");
  if (const std::optional<std::string_view> scope = caps.name("scope")) {
    node += ':';
    node += *scope;
  }
  node += '\n';
  return node;
}

}  // namespace

bool MavenPlugin::is_maven_log(std::string_view content) {
  for (std::string_view line : text::each_line(content)) {
    const std::string_view t = text::trim_start(line);
    if (!t.starts_with(terms::kInfo)) continue;
    if (t.starts_with("[INFO] Building ") || t.starts_with("[INFO] BUILD SUCCESS") ||
        t.starts_with("[INFO] BUILD FAILURE") || t.starts_with("[INFO] Reactor Summary")) {
      return true;
    }
  }
  return false;
}

core::plugin::DetectGate MavenPlugin::gate() const {
  return {{"[INFO] Building", "from pom.xml", "Generating", "Download"}, {}};
}

Detection MavenPlugin::detect(const core::text_slicer::Slice& slice) const {
  const std::string_view content = slice.content;
  float score = 0.0f;
  if (text::contains(content, "[INFO] Building") || text::contains(content, "from pom.xml")) score = 0.5f;
  if (patterns::javadoc_re().is_match(content)) score += 0.6f;
  if (patterns::download_re().is_match(content)) score += 0.6f;
  if (!(score > 0.3f)) return std::nullopt;
  return std::min(score, 1.0f);
}

BlockStep MavenPlugin::fold_dependency_downloads(const Lines& lines, size_t i) {
  size_t downloads = 0;
  size_t run_end = i;  // one past the last download line
  size_t j = i;
  for (; j < lines.size(); ++j) {
    const std::string_view line = lines[j];
    if (is_download_line(line)) {
      ++downloads;
      run_end = j + 1;
      continue;
    }
    if (line.starts_with(terms::kInfo) && (text::contains(line, "Building") || text::contains(line, "Compiling"))) break;
    if (line.starts_with(terms::kWarning) || line.starts_with(terms::kError) || is_landmark(line)) break;
    if (core::text::is_blank(line) || line.starts_with(terms::kInfo)) continue;
    break;
  }
  const size_t reach = std::min(j + 1, lines.size());
  if (downloads < kMinFoldedDownloads) return {{}, 0, reach};
  BlockStep step{"[MAVEN] Resolving " + std::to_string(downloads) + " dependencies (details suppressed)\n",
                 run_end - i, reach};
  for (size_t j = i; j < run_end; ++j) {
    if (!terms::carries_failure_word(lines[j])) continue;
    step.text += lines[j];
    step.text += '\n';
  }
  return step;
}

CompressResult MavenPlugin::compress(const core::text_slicer::Slice& slice,
                                     const core::plugin::PluginContext& ctx) const {
  const std::string_view input = slice.content;
  if (input.size() < kMinRewriteBytes) return kit::text_result(kName, std::string(input));

  const Lines lines = text::split_lines(input);
  std::string out;
  out.reserve(input.size());
  // Each block step with the line before which it is known not to apply.
  size_t downloads_idle = 0, warnings_idle = 0, errors_idle = 0, junit_idle = 0;
  // Runs a block step from line i unless it is idle there; writes its text
  // when it consumed lines and returns how many it consumed.
  const auto take = [&out, &lines](size_t& idle_until, size_t i, BlockStep (*step_at)(const Lines&, size_t)) {
    if (i < idle_until) return size_t{0};
    BlockStep step = step_at(lines, i);
    if (step.consumed == 0) {
      idle_until = step.reach;
      return size_t{0};
    }
    out += step.text;
    return step.consumed;
  };

  size_t i = 0;
  while (i < lines.size()) {
    const std::string_view line = lines[i];
    size_t consumed = 0;
    if (fold_downloads_ && is_download_line(line)) consumed = take(downloads_idle, i, fold_dependency_downloads);
    if (consumed == 0 && line.starts_with(terms::kWarning) && text::contains(line, ".java:[")) {
      consumed = take(warnings_idle, i, compress_javac_warnings);
    }
    if (consumed == 0 && line.starts_with(terms::kError) && text::contains(line, ".java") &&
        text::contains(line, ":[")) {
      consumed = take(errors_idle, i, compress_javac_errors);
    }
    if (consumed == 0 && text::contains(line, "T E S T S")) consumed = take(junit_idle, i, compress_junit_output);
    if (consumed == 0 && fold_javadoc_ && is_javadoc_line(line)) {
      const size_t run = javadoc_run(lines, i);
      if (run >= kMinFoldedJavadocLines) {
        out += "[JAVADOC] Generating HTML documentation (" + std::to_string(run) + " lines suppressed)\n";
        consumed = run;
      }
    }
    if (consumed > 0) {
      i += consumed;
      continue;
    }

    // Each pattern below opens the line with its literal, and the tree
    // node and separator ones hold a ":" and a run of "-" after it: other
    // lines are asked nothing.
    if (fold_downloads_ && line.starts_with("Download")) {
      if (const std::optional<Captures> caps = patterns::download_re().captures(line)) {
        out += "Downloading " + ctx.dict.add_path_layered(caps->str("url")) + "\n";
        ++i;
        continue;
      }
    }
    const bool info = line.starts_with("[INFO]");
    std::optional<Captures> node;
    if (info && line.find(':') != std::string_view::npos) node = patterns::dep_tree_node_re().captures(line);
    if (node) {
      out += tree_node(line, *node);
    } else if (!(info && text::contains(line, "-----") && patterns::dep_sep_re().is_match(line))) {
      out += line;
      out += '\n';
    }
    ++i;
  }
  out += extract_build_summary(input);

  std::string result = core::utils::roi::prefer_non_expanding(input, keep_maven_error_signal(input, std::move(out)));
  // A log of nothing but separators must not vanish.
  return kit::text_result(kName, kit::unless_emptied(input, std::move(result)));
}

std::string keep_maven_error_signal(std::string_view input, std::string candidate) {
  if (carries_error_sign(candidate)) return candidate;
  // The sign pattern has no anchor: a line holds a match only where the
  // whole input does.
  // Nor does it hold a line feed: the lines to read are those a match of
  // the whole input falls in, each found by one search from the last.
  std::size_t from = 0;
  while (const std::optional<core::regex::Match> sign = error_sign_re().find_at(input, from)) {
    const std::size_t before = input.rfind('\n', sign->start);
    const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
    const std::size_t end = input.find('\n', sign->start);
    std::string_view line = input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Lines as each_line cuts them: a "\r" before the line feed is no content.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (carries_error_sign(line)) {
      if (!candidate.empty() && !candidate.ends_with('\n')) candidate += '\n';
      candidate += text::trim(line);
      candidate += '\n';
      break;
    }
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
  return candidate;
}

}  // namespace quellarix::plugins::maven_plugin
