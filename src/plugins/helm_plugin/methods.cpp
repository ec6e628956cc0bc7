#include "plugins/helm_plugin/methods.hpp"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/logging.hpp"
#include "core/plugin_dispatcher/gate.hpp"
#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "plugins/helm_plugin/types.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/infra_tools_common/methods.hpp"

namespace quellarix::plugins::helm_plugin {
namespace {

namespace kit = infra_tools_common;
namespace text = core::text;

constexpr std::string_view kLogTarget = "plugins::helm_plugin::methods";

// The fields of the release report that install, upgrade and status print.
constexpr std::array<std::string_view, 9> kReportPrefixes = {
    "NAME:",    "LAST DEPLOYED:", "NAMESPACE:",   "STATUS:", "REVISION:",
    "TEST SUITE:", "Last Started:", "Last Completed:", "Phase:",
};

// The resource kinds a release lists by "kind/name".
constexpr std::array<std::string_view, 4> kResourcePrefixes = {"deployment/", "service/", "configmap/",
                                                               "secret/"};

// What detect looks for, ASCII case folded, declared once: the gate lists
// exactly this, so detect answers from the gate's bits, and alone searches
// the slice for all of it in one pass.
const core::plugin_dispatcher::GateSearch& signature() {
  static const core::plugin_dispatcher::GateSearch search(
      core::plugin::DetectGate{.literals = {"helm install", "helm upgrade", "last deployed:", "release \""}});
  return search;
}

// Helm reports a repository it could not refresh without any error word
// ("...Unable to get an update from the \"x\" chart repository"), often with
// a cause such as "no such host" below it; dropping it would turn a failed
// refresh into a clean REPO_UPDATE count.
bool is_helm_failure_line(std::string_view line) {
  return kit::is_error_line(line) || line.find("Unable to get an update") != std::string_view::npos;
}

// The first line of `lines` holding `needle` (exact case), blanks squeezed.
std::optional<std::string> first_line_holding(const std::vector<std::string_view>& lines,
                                              std::string_view needle) {
  for (std::string_view line : lines) {
    if (line.find(needle) != std::string_view::npos) return kit::compact_spaces(line);
  }
  return std::nullopt;
}

// The one status line of an output without report, resource or error lines.
std::optional<std::string> short_output_line(std::string_view text) {
  const std::string lower = text::ascii_lower(text);
  const std::vector<std::string_view> lines = text::split_lines(text);
  if (text::contains(lower, "rollback was a success")) return std::string("ROLLBACK: success");
  if (text::contains(lower, "update complete")) {
    return "REPO_UPDATE: repos=" + std::to_string(text::count_occurrences(text, "Successfully got an update"));
  }
  if (text::contains(lower, "saving ") && text::contains(lower, "charts")) {
    return "DEPS: downloads=" + std::to_string(text::count_occurrences(text, "Downloading "));
  }
  // The case-blind test admits "Uninstalled", but only the lower-case word
  // names the line to keep.
  if (text::contains(lower, "uninstalled")) return first_line_holding(lines, "uninstalled");
  return first_line_holding(lines, "Version:");
}

}  // namespace

namespace methods {

std::string compact_helm(std::string_view text) {
  QX_LOG(debug, std::string(kLogTarget), "compact_helm: {} bytes", text.size());
  kit::LineList out;
  kit::push_anchor(out, text);
  std::vector<std::string> report;
  std::set<std::string, std::less<>> resources;
  for (std::string_view raw : text::split_lines(text)) {
    const std::string_view line = text::trim(raw);
    if (core::text::starts_with_any(line, kReportPrefixes)) {
      report.push_back(kit::compact_spaces(line));
    } else if (core::text::starts_with_any(line, kResourcePrefixes)) {
      resources.emplace(line.substr(0, text::find_white_space(line)));
    } else if (is_helm_failure_line(line)) {
      report.emplace_back(line);
    }
  }
  if (!report.empty()) {
    std::string joined;
    for (const std::string& entry : report) {
      if (!joined.empty()) joined += " | ";
      joined += entry;
    }
    out.push_back(std::move(joined));
  }
  if (!resources.empty()) {
    std::string line = "RES: ";
    bool first = true;
    for (const std::string& resource : resources) {
      if (!first) line += ',';
      line += resource;
      first = false;
    }
    out.push_back(std::move(line));
  }
  if (out.size() < 2) {
    if (std::optional<std::string> status = short_output_line(text)) out.push_back(std::move(*status));
  }
  return kit::fallback_if_anchor_only(std::move(out), text);
}

}  // namespace methods

core::plugin::DetectGate HelmPlugin::gate() const { return signature().gate(); }

core::plugin::Detection HelmPlugin::detect_with_context(const core::text_slicer::Slice& slice,
                                                        const core::plugin::PluginContext& ctx) const {
  return signature().entries(slice, ctx) != 0 ? core::plugin::Detection(0.9f) : std::nullopt;
}

core::plugin::Detection HelmPlugin::detect(const core::text_slicer::Slice& slice) const {
  return signature().entries(slice.content, slice.slice_type) != 0 ? core::plugin::Detection(0.9f)
                                                                           : std::nullopt;
}

core::plugin::CompressResult HelmPlugin::compress(
    const core::text_slicer::Slice& slice, const core::plugin::PluginContext& /*ctx*/) const {
  return kit::compress_with_compactor(kName, slice, methods::compact_helm);
}

}  // namespace quellarix::plugins::helm_plugin
