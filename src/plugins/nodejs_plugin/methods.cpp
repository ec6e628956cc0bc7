#include "plugins/nodejs_plugin/methods.hpp"

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictionary_manager/manager.hpp"
#include "core/path_compressor/methods.hpp"
#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "core/utils/roi.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/infra_tools_common/methods.hpp"
#include "plugins/nodejs_plugin/line_words.hpp"
#include "plugins/nodejs_plugin/types.hpp"

namespace quellarix::plugins::nodejs_plugin {
namespace {

namespace text = core::text;
namespace kit = infra_tools_common;
using methods::append_line;
using methods::BlockResult;
using methods::Lines;
using methods::starts_with_numeric;

// The block compressors in the order the scanner tries them.
enum Block : size_t { Pnpm, Yarn, Npm, Tsc, Eslint, Webpack, Jest, Vitest, kBlockCount };

// Which compressor a line hands its block to, or none. The rows that drop or
// copy a line outright are handled by the scanner itself.
bool triggers(Block block, Lines rest) {
  const std::string_view line = rest.front();
  const std::string_view left = text::trim_start(line);
  switch (block) {
    case Pnpm:
      // Current pnpm prints progress lines before "Packages:".
      return (!left.starts_with("npm WARN") && text::contains(left, "WARN") &&
              text::contains(text::ascii_lower(left), "deprecated")) ||
             left.starts_with("Packages: ") || left.starts_with("Progress: resolved ");
    case Yarn:
      return text::starts_with_any(left, {"yarn install", "[1/4] Resolving packages", "warning "});
    case Npm:
      // npm 7 and later spell the warning in lower case.
      return text::contains_any(line, {"npm WARN deprecated", "npm warn deprecated"}) ||
             (text::contains(line, "added ") && text::contains(line, " packages"));
    case Tsc:
      return methods::is_tsc_diagnostic_line(line);
    case Eslint:
      return methods::is_eslint_file_line(line) && rest.size() > 1 && starts_with_numeric(text::trim(rest[1]));
    case Webpack:
      return line.starts_with("asset ") || (text::contains(line, "webpack ") && text::contains(line, " compiled"));
    case Jest: {
      const std::string_view t = text::trim(line);
      return t.starts_with("PASS ") || t.starts_with("FAIL ");
    }
    case Vitest:
      return text::starts_with_any(left, {"\u2713 ", "\u2717 ", "\u2193 "}) ||
             methods::is_vitest_failed_file_line(left);
    case kBlockCount:
      break;
  }
  return false;
}

BlockResult run_block(Block block, Lines rest) {
  switch (block) {
    case Pnpm:
      return methods::compress_pnpm_install(rest);
    case Yarn:
      return methods::compress_yarn_install(rest);
    case Npm:
      return methods::compress_npm_install(rest);
    case Tsc:
      return methods::compress_tsc_output_v2(rest);
    case Eslint:
      return methods::compress_eslint_output(rest);
    case Webpack:
      return methods::compress_webpack_output(rest);
    case Jest:
      return methods::compress_jest_output(rest);
    case Vitest:
      return methods::compress_vitest_output(rest);
    case kBlockCount:
      break;
  }
  return {};
}

// "FAIL  Tests failed. Watching for file changes...": Vitest's closing word
// in watch mode. It reports a failure, so it is copied as it stands, and it
// never opens a Jest block.
bool is_watch_failure_line(std::string_view line) {
  const std::string_view t = text::trim(line);
  return t.starts_with("FAIL") && text::contains(t, "Tests failed");
}

// What a reader pays for `text`: its bytes and one legend line
// ("$P1=/srv/app/src" and a line end) per distinct reference it uses.
uint64_t reader_cost(std::string_view text, const core::dictionary_engine::DictionaryEngine& dict) {
  uint64_t cost = text.size();
  if (!dict.referencing()) return cost;
  std::set<std::string_view> seen;
  for (size_t at = text.find('$'); at != std::string_view::npos; at = text.find('$', at + 1)) {
    size_t end = at + 1;
    while (end < text.size() && text[end] >= 'A' && text[end] <= 'Z') ++end;
    const size_t digits = end;
    end = text::run_end(text, end, text::is_ascii_digit);
    if (end == digits) continue;
    const std::string_view reference = text.substr(at, end - at);
    if (!seen.insert(reference).second) continue;
    if (const auto value = dict.find_reference(reference)) {
      cost = core::text::sat_add(cost, reference.size() + value->size() + 2);
    }
  }
  return cost;
}

}  // namespace

namespace methods {

bool is_vitest_summary_line(std::string_view line) {
  const std::string_view left = text::trim_start(line);
  std::string_view rest;
  if (left.starts_with("\u2713 ")) {
    rest = left.substr(std::string_view("\u2713 ").size());
  } else if (left.starts_with("\u2717 ")) {
    rest = left.substr(std::string_view("\u2717 ").size());
  } else {
    return false;
  }
  rest = text::trim_start(rest);
  return !rest.empty() && rest.front() >= '0' && rest.front() <= '9';
}

std::string apply_advanced_compression(std::string_view input) {
  const std::vector<std::string_view> lines = text::split_lines(input);
  std::string out;
  out.reserve(input.size());
  // Per compressor: the first line it may be offered again after declining
  // the block that started at an earlier line.
  std::array<size_t, kBlockCount> declined_until{};
  size_t i = 0;
  while (i < lines.size()) {
    const Lines rest(lines.data() + i, lines.size() - i);
    const std::string_view line = lines[i];
    bool taken = false;
    for (size_t b = 0; b < kBlockCount && !taken; ++b) {
      const Block block = static_cast<Block>(b);
      if (block == Jest && is_watch_failure_line(line)) break;
      if (block == Vitest && is_vitest_summary_line(line)) {
        // A count line reporting failures stays; a plain one goes.
        if (kit::is_error_line(line)) break;
        ++i;
        taken = true;
        break;
      }
      if (i < declined_until[b] || !triggers(block, rest)) continue;
      BlockResult result = run_block(block, rest);
      if (result.rewrite && result.rewrite->lines_consumed >= 1) {
        out += result.rewrite->text;
        i += result.rewrite->lines_consumed;
        taken = true;
      } else {
        declined_until[b] = i + result.span;
      }
    }
    if (taken) continue;
    append_line(out, line);
    ++i;
  }
  return out;
}

}  // namespace methods

core::plugin::CompressResult NodeJsPlugin::compress(const core::text_slicer::Slice& slice,
                                                    const core::plugin::PluginContext& ctx) const {
  std::string rewrite = methods::apply_advanced_compression(slice.content);
  // The rewrite ends its last line only where the slice does, so a slice
  // without a final line feed gains none.
  if (!slice.content.ends_with('\n') && rewrite.ends_with('\n')) rewrite.pop_back();
  std::string with_paths =
      core::path_compressor::methods::replace_paths_in_text_scoped(rewrite, ctx.dict).into_string(rewrite);
  // Paths become references only where that pays with their legend lines
  // counted; a rewrite never costs a reader more than the slice did.
  std::string candidate =
      reader_cost(with_paths, ctx.dict) <= rewrite.size() ? std::move(with_paths) : std::move(rewrite);
  if (reader_cost(candidate, ctx.dict) > slice.content.size()) candidate = std::string(slice.content);
  std::string kept = core::utils::roi::prefer_non_expanding(slice.content, std::move(candidate));
  return kit::text_result(kName, kit::unless_emptied(slice.content, std::move(kept)));
}

}  // namespace quellarix::plugins::nodejs_plugin
