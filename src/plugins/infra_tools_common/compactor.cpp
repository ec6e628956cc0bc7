/*
 * Turns a slice's text into a one-token plugin result by running a supplied compactor between
 * shared steps. compress_with_compactor hands the text to run_compactor, and text_result packs
 * what comes back. compact_with_anchor is a body that such a compactor can use.
 */
#include "plugins/infra_tools_common/compactor.hpp"

#include <utility>

#include "core/utils/roi.hpp"
#include "core/utils/strip_ansi.hpp"

namespace quellarix::plugins::infra_tools_common {

std::string compact_with_anchor(std::string_view stripped, const Summariser& summarise) {
  LineList lines;
  push_anchor(lines, stripped);
  summarise(stripped, lines);
  return fallback_if_anchor_only(std::move(lines), stripped);
}

std::string run_compactor(std::string_view text, const Compactor& compactor, ErrorSignal signal) {
  const std::string stripped = core::utils::strip_ansi(text);
  std::string compacted = compactor(stripped);
  // Compares with the stripped text because that is all the compactor saw.
  if (signal == ErrorSignal::Keep) compacted = keep_error_signal(stripped, std::move(compacted));
  // Summary lines are joined without a closing line end, but the slice had
  // one, and the next slice's text follows right after this one's.
  const std::string_view line_end = final_line_end(text);
  // An empty result must stay empty here: a lone line end would get past unless_emptied and
  // replace the whole text.
  if (!compacted.empty() && !line_end.empty() && final_line_end(compacted).empty()) {
    compacted.append(line_end);
  }
  // The size check comes after the line end is added, so that byte counts too: "abc" plus "\n"
  // against "abc\n" is 4 to 4. An empty rewrite is never longer, hence the outer check.
  return unless_emptied(text, core::utils::roi::prefer_non_expanding(text, std::move(compacted)));
}

std::string unless_emptied(std::string_view original, std::string rewrite) {
  if (rewrite.empty() && !original.empty()) return std::string(original);
  return rewrite;
}

core::plugin::CompressResult text_result(std::string_view plugin_name, std::string text) {
  core::plugin::CompressResult result;
  result.tokens.push_back(core::compression::Token::text_owned(std::move(text)));
  result.plugin_name = plugin_name;
  return result;
}

core::plugin::CompressResult compress_with_compactor(std::string_view plugin_name,
                                                                const core::text_slicer::Slice& slice,
                                                                const Compactor& compactor,
                                                                ErrorSignal signal) {
  return text_result(plugin_name, run_compactor(slice.content, compactor, signal));
}

}  // namespace quellarix::plugins::infra_tools_common
