#include "plugins/ls_listing_plugin/methods.hpp"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "core/text/text.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/infra_tools_common/methods.hpp"
#include "plugins/ls_listing_plugin/types.hpp"

namespace quellarix::plugins::ls_listing_plugin {

namespace text = core::text;
using core::plugin::CompressResult;
using core::plugin::Detection;

namespace {

constexpr size_t kMinEntries = 5;

const core::regex::Regex& entry_re() {
  static const core::regex::Regex re(
      R"(^(?P<date>\d{4}-\d{2}-\d{2}) (?P<time>\d{2}:\d{2}:\d{2})\s+(?P<size>\d+)\s+(?P<path>\S.*)$)");
  return re;
}

// One entry with single blanks between its fields, or nothing for a line
// that is no entry.
std::optional<std::string> folded_entry(std::string_view line) {
  const std::optional<core::regex::Captures> caps = entry_re().captures(line);
  if (!caps) return std::nullopt;
  return fmt::format("{} {} {} {}", caps->str("date"), caps->str("time"), caps->str("size"),
                     text::trim_end(caps->str("path")));
}

}  // namespace

const core::regex::Regex& listing_line_re() {
  static const core::regex::Regex re(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\s+\d+\s+\S)");
  return re;
}

std::optional<std::string> rewrite_listing(std::string_view t) {
  std::optional<std::string> header;
  std::vector<std::string> entries;
  std::vector<std::string_view> others;
  bool first = true;
  for (std::string_view raw : text::each_line(t)) {
    const std::string_view line = text::trim_start(raw);
    if (line.empty()) continue;
    std::optional<std::string> entry = folded_entry(line);
    // The first line heads the output (usually the echoed command). When it
    // is itself an entry it is counted as one: heading the output with it
    // would leave the count one short of the entries shown.
    if (first && !entry) {
      header = std::string(line);
    } else if (entry) {
      entries.push_back(std::move(*entry));
    } else {
      others.push_back(line);
    }
    first = false;
  }
  if (entries.size() < kMinEntries) return std::nullopt;

  std::string out;
  if (header) out.append(*header).push_back('\n');
  out.append(fmt::format("[LS] {} entries", entries.size()));
  for (const std::string& entry : entries) out.append("\n").append(entry);
  for (std::string_view other : others) out.append("\n").append(other);
  return out;
}

std::string compact_listing(std::string_view t) {
  std::optional<std::string> rewritten = rewrite_listing(t);
  return rewritten ? std::move(*rewritten) : std::string(t);
}

// detect counts entry lines.
core::plugin::DetectGate LsListingPlugin::gate() const {
  return {.patterns = {R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\s+\d+\s+\S)"}};
}

Detection LsListingPlugin::detect(const core::text_slicer::Slice& slice) const {
  uint64_t lines = 0, listing = 0;
  for (std::string_view raw : text::each_line(slice.content)) {
    const std::string_view line = text::trim_start(raw);
    if (line.empty()) continue;
    ++lines;
    if (listing_line_re().is_match(line)) ++listing;
  }
  if (listing > 4 && 2 * listing >= lines) return 0.9f;
  return std::nullopt;
}

CompressResult LsListingPlugin::compress(const core::text_slicer::Slice& slice,
                                         const core::plugin::PluginContext& /*ctx*/) const {
  // Every line that is no entry survives the rewrite, so no error line can
  // be lost and the error-signal step has nothing to add.
  const auto compactor = [](std::string_view stripped) {
    std::optional<std::string> rewritten = rewrite_listing(stripped);
    if (!rewritten) return std::string(stripped);
    rewritten->append(infra_tools_common::final_line_end(stripped));
    return std::move(*rewritten);
  };
  return infra_tools_common::compress_with_compactor(name(), slice, compactor,
                                                     infra_tools_common::ErrorSignal::Skip);
}

}  // namespace quellarix::plugins::ls_listing_plugin
