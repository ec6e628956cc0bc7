#include "plugins/unity_unreal_plugin/methods.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "core/path_compressor/methods.hpp"
#include "core/text/text.hpp"
#include "plugins/infra_tools_common/methods.hpp"

namespace quellarix::plugins::unity_unreal_plugin::methods {
namespace {

constexpr size_t kMinFoldedRun = 6;

// Whether the line holds a run of 32 capital hex digits, which every GUID
// the pattern takes is.
bool may_hold_guid(std::string_view line) {
  std::size_t run = 0;
  for (const char c : line) {
    run = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') ? run + 1 : 0;
    if (run == 32) return true;
  }
  return false;
}

std::string referenced_line(std::string_view line, const core::dictionary_engine::DictionaryEngine& engine) {
  const std::string with_macros =
      may_hold_guid(line) ? guid_re().replace_all_with(line,
                                                       [&engine](const core::regex::Captures& caps) {
                                                         return engine.add_macro(caps.whole().text);
                                                       })
                          : std::string(line);
  return core::path_compressor::methods::replace_paths_in_text_scoped(with_macros, engine)
      .into_string(with_macros);
}

}  // namespace

const core::regex::Regex& guid_re() {
  static const core::regex::Regex re(R"(\b[A-F0-9]{32}\b)");
  return re;
}

const core::regex::Regex& addr_re() {
  static const core::regex::Regex re(R"(0x[0-9a-fA-F]{8,16})");
  return re;
}

bool is_asset_loading_line(std::string_view line) {
  const bool loads = line.find("Loading Object") != std::string_view::npos ||
                     (line.find("Loading ") != std::string_view::npos &&
                      line.find(".uasset") != std::string_view::npos);
  return loads && !infra_tools_common::is_error_line(line);
}

std::string compress_engine_log(std::string_view text, const core::dictionary_engine::DictionaryEngine& engine) {
  const std::vector<core::text::LineWithEnd> lines = core::text::split_lines_with_ends(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < lines.size()) {
    size_t run = 0;
    while (i + run < lines.size() && is_asset_loading_line(lines[i + run].content)) ++run;
    if (run >= kMinFoldedRun) {
      out += "[ENGINE_ASSETS: " + std::to_string(run) + " objects loaded]";
      i += run;
    } else {
      // A short run goes line by line; each of its lines starts a fresh
      // count, which can only find the same short run again.
      out += referenced_line(lines[i].content, engine);
      ++i;
    }
    // Lines end with a bare line feed; the last keeps its own ending, so a
    // slice without a final line feed gains none.
    const std::string_view end = lines[i - 1].end;
    if (i == lines.size()) {
      out += end;
    } else if (!end.empty()) {
      out += '\n';
    }
  }
  return out;
}

std::string mask_ids(std::string_view text) {
  return addr_re().replace_all_literal(guid_re().replace_all_literal(text, "[GUID]"), "0x[ADDR]");
}

}  // namespace quellarix::plugins::unity_unreal_plugin::methods
