/*
 * Rewrites Spring Boot console output line by line. Each line is tried first as a dependency
 * download, then as an INFO or DEBUG log line, and is copied when neither pattern fits. Detection
 * runs the same log line test as the rewrite but looks for downloads by plain substring search,
 * then adds the signals into one score. The patterns are built on first use and shared by later
 * calls, while dictionary references come from the engine the caller passes in.
 */
#include "plugins/spring_boot_plugin/methods.hpp"

#include <optional>
#include <string>

#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/infra_tools_common/methods.hpp"

namespace quellarix::plugins::spring_boot_plugin {
namespace {

namespace text = core::text;
namespace kit = infra_tools_common;
using core::regex::Regex;

const Regex& maven_download_re() {
  static const Regex re(
      R"((?m)^(?P<verb>Download(?:ing|ed))\s+from\s+(?P<repo>[\w\-]+):\s+(?P<url>https?://\S+)(?:\s*\((?P<meta>[^()]*)\))?$)");
  return re;
}

// WARN and ERROR levels do not fit, so such lines keep their timestamp and thread. Of the four
// groups, compact_lifecycle reads only logger and msg.
const Regex& spring_lifecycle_re() {
  static const Regex re(
      R"((?m)^(?P<ts>.*)\s+(?P<level>INFO|DEBUG)\s+.*\s+---\s+\[.*\]\s+(?P<logger>[\w\.]+)\s+:\s+(?P<msg>.*)$)");
  return re;
}

// The lazy name ends at the first closing quote: "Initializing ExecutorService 'taskRunner'"
// yields taskRunner.
const Regex& bean_init_re() {
  static const Regex re(R"(Initializing (?:ExecutorService|Bean) '(?P<name>.*?)')");
  return re;
}

const Regex& thread_re() {
  static const Regex re(R"(\[[\w\-]{2,}\])");
  return re;
}

// Both slashes belong to the match, so the replacement has to write them back.
const Regex& context_re() {
  static const Regex re(R"(/[a-f0-9]{8,16}/)");
  return re;
}

// The literals every match of the two line patterns holds: lines without
// them (most lines) are settled without a search.
bool may_be_lifecycle_line(std::string_view line) {
  return text::contains(line, "---") && (text::contains(line, "INFO") || text::contains(line, "DEBUG"));
}

bool may_be_download_line(std::string_view line) { return text::contains(line, "Download"); }

std::string compact_download(const core::regex::Captures& m, const core::dictionary_engine::DictionaryEngine& dict) {
  std::string out(m.str("verb"));
  out += " from ";
  out += m.str("repo");
  out += ' ';
  out += dict.add_path_layered(m.str("url"));
  // The group is absent when the line has no parenthesis; an empty "()" after a space is present
  // but empty and is written back as " ()".
  if (const std::optional<std::string_view> meta = m.name("meta")) {
    out += " (";
    out += *meta;
    out += ')';
  }
  return out;
}

std::string compact_lifecycle(const core::regex::Captures& m, const core::dictionary_engine::DictionaryEngine& dict,
                              const SpringBootOptions& options) {
  const std::string_view logger_group = m.str("logger");
  // The logger is registered even when a bean line leaves it out, so the
  // dictionary sees every logger of the run.
  const std::string logger =
      options.reference_loggers ? dict.add_package(logger_group) : std::string(logger_group);
  const std::string_view msg = m.str("msg");
  // The search is not anchored, so a bean phrase anywhere in the message replaces the whole
  // message, including text around it.
  if (const std::optional<core::regex::Captures> bean = bean_init_re().captures(msg)) {
    const std::string_view name = bean->str("name");
    return "  Init bean " + dict.add_macro(name);
  }
  return logger + " " + std::string(msg);
}

}  // namespace

namespace methods {

bool has_lifecycle_line(std::string_view input) {
  for (std::string_view line : text::each_line(input)) {
    if (may_be_lifecycle_line(line) && spring_lifecycle_re().is_match(line)) return true;
  }
  return false;
}

std::string compact_spring_output(std::string_view input, const core::dictionary_engine::DictionaryEngine& dict,
                                  const SpringBootOptions& options) {
  std::string out;
  out.reserve(input.size());
  for (std::string_view line : text::each_line(input)) {
    std::optional<core::regex::Captures> m;
    // The captures are assigned inside the condition, so a line that fails the download pattern
    // still reaches the log line test, which sets m afresh.
    if (options.compact_downloads && may_be_download_line(line) && (m = maven_download_re().captures(line))) {
      out += compact_download(*m, dict);
    } else if (options.compact_lifecycle && may_be_lifecycle_line(line) &&
               (m = spring_lifecycle_re().captures(line))) {
      out += compact_lifecycle(*m, dict, options);
    } else {
      out += line;
    }
    out += '\n';
  }
  // The last line keeps the slice's own ending: a slice without a final
  // line feed gains none.
  if (!out.empty()) out.pop_back();
  out += kit::final_line_end(input);
  return out;
}

}  // namespace methods

// A score above 0.3 needs a download line or a lifecycle line (whose
// logger stands between " --- [thread]" and " : ").
core::plugin::DetectGate SpringBootPlugin::gate() const {
  // "Spring Boot" is not listed because detect gives it no score on its own. A new signal there
  // that can pass 0.3 alone needs an entry here too.
  return {.literals = {"Downloaded from", "Downloading from"}, .patterns = {R"(\s---\s+\[)"}};
}

core::plugin::Detection SpringBootPlugin::detect(const core::text_slicer::Slice& slice) const {
  const std::string_view content = slice.content;
  const bool downloads = text::contains(content, "Downloaded from") || text::contains(content, "Downloading from");
  const bool spring = text::contains(content, "Spring Boot") || text::contains(content, "Starting application");
  const bool lifecycle = methods::has_lifecycle_line(content);
  // Summed in double and rounded once, so 0.5 + 0.4 reads as the float 0.9.
  double score = 0.0;
  if (downloads) score += 0.6;
  if (spring && (downloads || lifecycle)) score += 0.5;
  if (lifecycle) score += 0.4;
  if (score <= 0.3) return std::nullopt;
  // Downloads with a Spring mention sum to 1.1, and all three signals to 1.5; the cap keeps both
  // within confidence_bound.
  return static_cast<float>(score < 1.0 ? score : 1.0);
}

core::plugin::CompressResult SpringBootPlugin::compress(
    const core::text_slicer::Slice& slice, const core::plugin::PluginContext& ctx) const {
  const auto& dict = ctx.dict;
  return kit::text_result(kName, methods::compact_spring_output(slice.content, dict, options_));
}

std::string SpringBootPlugin::normalize(std::string_view input) const {
  // Threads must be replaced first: "[CTX]" itself fits the thread pattern, so the reverse order
  // would turn "/deadbeef/" into "/[THREAD]/".
  return context_re().replace_all_literal(thread_re().replace_all_literal(input, "[THREAD]"), "/[CTX]/");
}

}  // namespace quellarix::plugins::spring_boot_plugin
