#include "plugins/cloudformation_plugin/methods.hpp"

#include <cstdint>
#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/plugin_dispatcher/gate.hpp"
#include "core/regex/regex.hpp"
#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "plugins/cloudformation_plugin/types.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/infra_tools_common/methods.hpp"

namespace quellarix::plugins::cloudformation_plugin {

using core::plugin::CompressResult;
using core::plugin::Detection;
using infra_tools_common::LineList;

namespace {

// What detect looks for, ASCII case folded, declared once ("aws
// cloudformation" is covered by "cloudformation"): the gate lists exactly
// this, so detect answers from the gate's bits, and alone searches the slice
// for all of it in one pass.
const core::plugin_dispatcher::GateSearch& signature() {
  static const core::plugin_dispatcher::GateSearch search(
      core::plugin::DetectGate{.literals = {"cloudformation", "create_in_progress", "update_rollback"}});
  return search;
}

constexpr size_t kBodyLimit = 80;
constexpr size_t kProblemLimit = 8;
constexpr size_t kFallbackLimit = 80;

// A resource status word (letters and digits, an underscore, more of them)
// followed by white space, anywhere in the line.
const core::regex::Regex& event_re() {
  static const core::regex::Regex re(R"((?i)([A-Z0-9]+_[A-Z0-9_]+)\s+([A-Za-z0-9-]+)?\s*(.*)$)");
  return re;
}

// A table border: nothing but "|" and "-".
bool is_border(std::string_view line) {
  return line.find_first_not_of("|-") == std::string_view::npos;
}

struct Problem {
  std::string text;
  bool counted;  // an event line, which the status counts stand for
};

struct Condensation {
  std::map<std::string, uint64_t, std::less<>> status_counts;
  LineList body;
  std::vector<Problem> problems;
};

Condensation condense(std::string_view text, std::string_view anchor) {
  Condensation c;
  for (std::string_view raw : core::text::each_line(text)) {
    const std::string_view line = core::text::trim(raw);
    if (line.empty() || line == anchor || is_border(line)) continue;
    if (const auto caps = event_re().captures(line)) {
      const std::string status = core::text::ascii_upper(caps->str(1));
      uint64_t& count = c.status_counts[status];
      count = core::text::sat_add(count, 1);
      std::string compacted = infra_tools_common::compact_spaces(line);
      if (status.find("FAILED") != std::string::npos || status.find("ROLLBACK") != std::string::npos) {
        c.problems.push_back({compacted, true});
      }
      c.body.push_back(std::move(compacted));
    } else if (infra_tools_common::is_error_line(line)) {
      c.problems.push_back({std::string(line), false});
    } else {
      c.body.push_back(infra_tools_common::compact_spaces(line));
    }
  }
  return c;
}

void summarise(std::string_view text, LineList& out) {
  const std::string anchor = out.empty() ? std::string() : out.front();
  Condensation c = condense(text, anchor);
  if (!c.status_counts.empty()) {
    std::string events = "EVENTS:";
    for (const auto& [status, count] : c.status_counts) {
      events.append(" ").append(status).append("=").append(std::to_string(count));
    }
    out.push_back(std::move(events));
  }
  const size_t body_kept = std::min(c.body.size(), kBodyLimit);
  for (size_t i = 0; i < body_kept; ++i) out.push_back(std::move(c.body[i]));

  std::unordered_set<std::string> written(out.begin(), out.end());
  for (size_t i = 0; i < c.problems.size(); ++i) {
    // Past the first few, an event line is already stood for by its status
    // count; any other error line has nothing that stands for it, so it stays.
    if (i >= kProblemLimit && c.problems[i].counted) continue;
    if (written.insert(c.problems[i].text).second) out.push_back(std::move(c.problems[i].text));
  }

  if (out.size() < 2) {
    size_t taken = 0;
    for (std::string_view raw : core::text::each_line(text)) {
      if (taken == kFallbackLimit) break;
      const std::string_view line = core::text::trim(raw);
      if (line.empty()) continue;
      out.push_back(infra_tools_common::compact_spaces(line));
      ++taken;
    }
  }
}

}  // namespace

std::string compact_cloudformation(std::string_view text) {
  return infra_tools_common::compact_with_anchor(text, summarise);
}

core::plugin::DetectGate CloudFormationPlugin::gate() const { return signature().gate(); }

Detection CloudFormationPlugin::detect_with_context(const core::text_slicer::Slice& slice,
                                                    const core::plugin::PluginContext& ctx) const {
  return signature().entries(slice, ctx) != 0 ? Detection(kConfidence) : std::nullopt;
}

Detection CloudFormationPlugin::detect(const core::text_slicer::Slice& slice) const {
  return signature().entries(slice.content, slice.slice_type) != 0 ? Detection(kConfidence) : std::nullopt;
}

CompressResult CloudFormationPlugin::compress(const core::text_slicer::Slice& slice,
                                              const core::plugin::PluginContext& /*ctx*/) const {
  return infra_tools_common::compress_with_compactor(kName, slice, compact_cloudformation);
}

}  // namespace quellarix::plugins::cloudformation_plugin
