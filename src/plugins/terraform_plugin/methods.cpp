#include "plugins/terraform_plugin/methods.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/plugin_dispatcher/gate.hpp"
#include "core/regex/regex.hpp"
#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/infra_tools_common/methods.hpp"
#include "plugins/terraform_plugin/types.hpp"

namespace quellarix::plugins::terraform_plugin {
namespace {

namespace kit = infra_tools_common;
namespace text = core::text;
using core::regex::Captures;
using core::regex::Regex;

// "# address will be action"; group 1 the address, group 2 the action. A
// replacement is announced as "must be replaced" (or "is tainted, so must be
// replaced"): it is listed like every other action.
const Regex& res_re() {
  static const Regex re(
      R"re(^\s*#\s+([A-Za-z0-9_./\-\[\]"]+)\s+(?:is tainted, so\s+)?(?:will|must) be\s+(.+)$)re");
  return re;
}

// Unanchored: the summary may follow a prefix on its line.
const Regex& plan_re() {
  static const Regex re(R"(Plan:\s+(\d+)\s+to add,\s+(\d+)\s+to change,\s+(\d+)\s+to destroy)");
  return re;
}

// What detect looks for, ASCII case folded, declared once: the gate lists
// exactly this, so detect answers from the gate's bits, and alone searches
// the slice for all of it in one pass.
const core::plugin_dispatcher::GateSearch& signature() {
  static const core::plugin_dispatcher::GateSearch search(
      core::plugin::DetectGate{.literals = {"terraform will perform", "terraform plan", "terraform apply", "plan:"}});
  return search;
}

// The one line a short output is reduced to, if any.
std::optional<std::string> short_output_line(std::string_view text) {
  const std::string lower = text::ascii_lower(text);
  if (lower.find("no changes.") != std::string::npos) return std::string("ST:[CLEAN]");
  if (lower.find("import successful") != std::string::npos) return std::string("IMPORT: successful");
  const std::vector<std::string_view> lines = text::split_lines(text);
  if (lower.find("switched to workspace") != std::string::npos) {
    for (std::string_view line : lines) {
      const std::string_view trimmed = text::trim(line);
      if (trimmed.starts_with('*')) return "WS: " + std::string(trimmed);
    }
    return std::nullopt;
  }
  for (std::string_view line : lines) {
    if (line.size() >= 11 && line.starts_with("Terraform v")) return std::string(line);
  }
  return std::nullopt;
}

}  // namespace

namespace methods {

std::string_view action_letter(std::string_view action) {
  const std::string lower = text::ascii_lower(action);
  if (lower.find("created") != std::string::npos) return "A";
  if (lower.find("destroyed") != std::string::npos) return "D";
  if (lower.find("updated") != std::string::npos || lower.find("changed") != std::string::npos) return "M";
  if (lower.find("replaced") != std::string::npos) return "R";
  return "*";
}

std::string compact_terraform(std::string_view text, const core::dictionary_engine::DictionaryEngine& dict) {
  kit::LineList out;
  kit::push_anchor(out, text);
  kit::LineList body;
  uint64_t after_apply = 0;
  std::optional<std::string> plan;
  for (std::string_view raw : text::split_lines(text)) {
    const std::string_view line = text::trim(raw);
    // The patterns run only where they can match: the resource line opens
    // with "#" once trimmed of the blanks "\s" stands for, the plan line
    // holds "Plan:".
    std::optional<Captures> res;
    if (line.starts_with('#')) res = res_re().captures(line);
    if (res) {
      std::string entry(action_letter(res->str(2)));
      entry += ' ';
      entry += dict.add_path_layered(res->str(1));
      body.push_back(std::move(entry));
    } else if (line.find("(known after apply)") != std::string_view::npos) {
      after_apply = text::sat_add(after_apply, 1);
    } else if (const std::optional<Captures> p =
                   line.find("Plan:") == std::string_view::npos ? std::nullopt : plan_re().captures(line)) {
      plan = "PLAN: +" + std::string(p->str(1)) + " ~" + std::string(p->str(2)) + " -" + std::string(p->str(3));
    } else if (kit::is_error_line(line)) {
      body.emplace_back(line);
    }
  }
  if (plan) out.push_back(std::move(*plan));
  for (std::string& entry : body) out.push_back(std::move(entry));
  if (after_apply > 0) out.push_back("computed: " + std::to_string(after_apply) + " attrs");
  if (out.size() < 2) {
    if (std::optional<std::string> status = short_output_line(text)) out.push_back(std::move(*status));
  }
  return kit::fallback_if_anchor_only(std::move(out), text);
}

}  // namespace methods

core::plugin::DetectGate TerraformPlugin::gate() const { return signature().gate(); }

core::plugin::Detection TerraformPlugin::detect_with_context(const core::text_slicer::Slice& slice,
                                                             const core::plugin::PluginContext& ctx) const {
  return signature().entries(slice, ctx) != 0 ? core::plugin::Detection(0.9f) : std::nullopt;
}

core::plugin::Detection TerraformPlugin::detect(const core::text_slicer::Slice& slice) const {
  return signature().entries(slice.content, slice.slice_type) != 0 ? core::plugin::Detection(0.9f)
                                                                           : std::nullopt;
}

core::plugin::CompressResult TerraformPlugin::compress(
    const core::text_slicer::Slice& slice, const core::plugin::PluginContext& ctx) const {
  const auto& dict = ctx.dict;
  return kit::compress_with_compactor(kName, slice, [&dict](std::string_view stripped) {
    return methods::compact_terraform(stripped, dict);
  });
}

}  // namespace quellarix::plugins::terraform_plugin
