// webpack's build statistics: the asset list, the module tree and the
// closing "compiled" line become the module count, the build time and the
// first two assets. Lines that report an error are never folded away.
#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "plugins/infra_tools_common/methods.hpp"
#include "plugins/nodejs_plugin/line_words.hpp"
#include "plugins/nodejs_plugin/methods.hpp"

namespace quellarix::plugins::nodejs_plugin::methods {
namespace {

namespace text = core::text;

constexpr size_t kListedAssets = 2;

// "1234 ms" or "850ms" as seconds with three decimals; nothing when the
// word does not read as a number.
std::optional<std::string> seconds_text(std::string_view word) {
  while (word.ends_with("ms")) word.remove_suffix(2);
  const std::optional<double> ms = text::parse_f64(word);
  if (!ms) return std::nullopt;
  return fmt::format(" in {:.3f}s", *ms / 1000.0);
}

}  // namespace

BlockResult compress_webpack_output(Lines lines) {
  std::vector<std::string> assets;
  uint64_t modules = 0;
  std::optional<std::string_view> time_word;
  size_t consumed = 0;
  for (std::string_view line : lines) {
    // "[1 error]" on a module line, "compiled with 2 errors": the block
    // ends before such a line, which then stays as webpack printed it.
    if (infra_tools_common::is_error_line(line)) break;
    if (line.starts_with("asset ")) {
      if (assets.size() < kListedAssets) {
        const std::vector<std::string_view> words = text::split_whitespace(line.substr(6));
        if (words.size() >= 2) assets.push_back(std::string(words[0]) + " (" + std::string(words[1]) + ")");
      }
    } else if (text::contains(line, " modules")) {
      if (const std::optional<std::string_view> first = nth_word(line, 0)) {
        if (const std::optional<uint64_t> n = read_count(*first)) modules = text::sat_add(modules, *n);
      }
    } else if (text::contains(line, "webpack ") && text::contains(line, " compiled")) {
      if (const std::optional<std::string_view> took = between_first(line, " in ")) {
        time_word = nth_word(*took, 0);
      }
      ++consumed;
      break;
    } else if (line.starts_with("Entrypoint ")) {
      // webpack 5 lists each entry point's chunks between assets and modules.
    } else if (!text::is_blank(line) && !line.starts_with("  ")) {
      break;
    }
    ++consumed;
  }
  if (assets.empty() && modules == 0) return {std::nullopt, consumed};
  std::string summary;
  if (modules > 0) {
    summary += "[WEBPACK] Built " + std::to_string(modules) + " modules";
    if (time_word) {
      if (const std::optional<std::string> seconds = seconds_text(*time_word)) summary += *seconds;
    }
    summary += " (details suppressed)\n";
  }
  if (!assets.empty()) {
    summary += "[WEBPACK] Main assets: ";
    for (size_t k = 0; k < assets.size(); ++k) {
      if (k > 0) summary += ", ";
      summary += assets[k];
    }
    summary += '\n';
  }
  return {BlockRewrite{std::move(summary), consumed}, consumed};
}

}  // namespace quellarix::plugins::nodejs_plugin::methods
