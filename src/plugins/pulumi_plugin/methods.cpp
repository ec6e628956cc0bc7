#include "plugins/pulumi_plugin/methods.hpp"

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/logging.hpp"
#include "core/plugin_dispatcher/gate.hpp"
#include "core/regex/regex.hpp"
#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/infra_tools_common/methods.hpp"
#include "plugins/pulumi_plugin/types.hpp"

namespace quellarix::plugins::pulumi_plugin {
namespace {

namespace kit = infra_tools_common;
namespace text = core::text;

constexpr std::string_view kLogTarget = "plugins::pulumi_plugin::methods";

// A resource step: sign, type (with at least one colon), name. Pulumi draws
// every resource below the stack as a tree ("+   └─ aws:s3:Bucket  logs"); the
// drawing between the sign and the type is skipped, or only the stack would
// ever be counted.
const core::regex::Regex& res_re() {
  static const core::regex::Regex re(
      R"(^\s*([+\-~])\s+(?:[│├└─]+\s*)*([\w./-]+:[\w:./-]+)\s+([\w./-]+))");
  return re;
}

// A replacement step: "+-" (or "-+") replaces a resource, "++" creates the
// replacement and "--" deletes the replaced one. All are listed; only the
// replacement itself is counted, so that one replaced resource counts once.
const core::regex::Regex& replace_re() {
  static const core::regex::Regex re(
      R"(^\s*(\+-|-\+|\+\+|--)\s+(?:[│├└─]+\s*)*([\w./-]+:[\w:./-]+)\s+([\w./-]+))");
  return re;
}

bool is_replacement(std::string_view sign) { return sign == "+-" || sign == "-+"; }

// What detect looks for, ASCII case folded, declared once: the gate lists
// exactly this, so detect answers from the gate's bits, and alone searches
// the slice for all of it in one pass.
const core::plugin_dispatcher::GateSearch& signature() {
  static const core::plugin_dispatcher::GateSearch search(
      core::plugin::DetectGate{.literals = {"previewing update", "updating (", "pulumi:pulumi:stack", "pulumi up"}});
  return search;
}

// The operation key of replacements in the counts.
constexpr char kReplaceLetter = 'R';

char operation_letter(std::string_view sign) {
  if (sign == "+") return 'A';
  if (sign == "~") return 'M';
  return 'D';
}

// "{type} {name}" as the dictionary shows it.
std::string step_subject(const core::regex::Captures& step,
                         const core::dictionary_engine::DictionaryEngine& dict) {
  std::string subject(step.str(2));
  subject += ' ';
  subject += step.str(3);
  return dict.add_path_layered(subject);
}

// The one status line of an output without steps, summary or error lines.
std::optional<std::string> short_output_line(std::string_view text) {
  const std::string lower = text::ascii_lower(text);
  const std::vector<std::string_view> lines = text::split_lines(text);
  if (text::contains(lower, "unchanged")) {
    for (std::string_view line : lines) {
      if (text::contains(text::trim(line), "unchanged")) return kit::compact_spaces(line);
    }
    return std::nullopt;
  }
  if (text::contains(lower, "current stack outputs")) {
    uint64_t outputs = 0;
    for (std::string_view line : lines) {
      if (text::contains(text::trim_start(line), " : ")) text::saturating_increment(outputs);
    }
    return "OUTPUTS: " + std::to_string(outputs);
  }
  if (text::contains(lower, "successfully installed plugin")) {
    for (std::string_view line : lines) {
      if (text::contains(line, "Successfully installed")) return kit::compact_spaces(line);
    }
    return std::nullopt;
  }
  for (std::string_view line : lines) {
    if (line.starts_with('v')) return std::string(line);
  }
  return std::nullopt;
}

}  // namespace

namespace methods {

std::string compact_pulumi(std::string_view text, const core::dictionary_engine::DictionaryEngine& dict) {
  QX_LOG(debug, std::string(kLogTarget), "compact_pulumi: {} bytes", text.size());
  kit::LineList out;
  kit::push_anchor(out, text);
  std::vector<std::string> steps;
  std::map<char, uint64_t> operations;
  for (std::string_view raw : text::split_lines(text)) {
    const std::string_view line = text::trim(raw);
    if (const std::optional<core::regex::Captures> step = res_re().captures(line)) {
      const char letter = operation_letter(step->str(1));
      text::saturating_increment(operations[letter]);
      steps.push_back(std::string(1, letter) + ' ' + step_subject(*step, dict));
    } else if (const std::optional<core::regex::Captures> replaced = replace_re().captures(line)) {
      if (is_replacement(replaced->str(1))) text::saturating_increment(operations[kReplaceLetter]);
      steps.push_back(std::string(replaced->str(1)) + ' ' + step_subject(*replaced, dict));
    } else if (line.size() >= 10 && line.starts_with("Resources:")) {
      out.push_back(kit::compact_spaces(line));
    } else if (kit::is_error_line(line)) {
      out.emplace_back(line);
    }
  }
  if (!operations.empty()) {
    const auto count = [&operations](char letter) {
      const auto it = operations.find(letter);
      return it == operations.end() ? uint64_t{0} : it->second;
    };
    std::string ops = "OPS: +" + std::to_string(count('A')) + " ~" + std::to_string(count('M')) + " -" +
                      std::to_string(count('D'));
    if (const uint64_t replaced = count(kReplaceLetter); replaced > 0) ops += " +-" + std::to_string(replaced);
    out.push_back(std::move(ops));
  }
  for (std::string& step : steps) out.push_back(std::move(step));
  if (out.size() < 2) {
    if (std::optional<std::string> status = short_output_line(text)) out.push_back(std::move(*status));
  }
  return kit::fallback_if_anchor_only(std::move(out), text);
}

}  // namespace methods

core::plugin::DetectGate PulumiPlugin::gate() const { return signature().gate(); }

core::plugin::Detection PulumiPlugin::detect_with_context(const core::text_slicer::Slice& slice,
                                                          const core::plugin::PluginContext& ctx) const {
  return signature().entries(slice, ctx) != 0 ? core::plugin::Detection(0.9f) : std::nullopt;
}

core::plugin::Detection PulumiPlugin::detect(const core::text_slicer::Slice& slice) const {
  return signature().entries(slice.content, slice.slice_type) != 0 ? core::plugin::Detection(0.9f)
                                                                           : std::nullopt;
}

core::plugin::CompressResult PulumiPlugin::compress(const core::text_slicer::Slice& slice,
                                                    const core::plugin::PluginContext& ctx) const {
  const auto& dict = ctx.dict;
  return kit::compress_with_compactor(kName, slice, [&dict](std::string_view stripped) {
    return methods::compact_pulumi(stripped, dict);
  });
}

}  // namespace quellarix::plugins::pulumi_plugin
