/*
 * Picks the text that the compressor returns, in two attempts that each have to pass a length
 * check against the slice. The first appends the inline path dictionary to the compacted text; the
 * second leaves the dictionary out and writes the path references in full from a snapshot of the
 * engine. When neither passes, the slice itself comes back.
 */
#include "plugins/gcc_log_plugin/finalize.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/dictionary_manager/manager.hpp"
#include "core/path_optimizer/methods.hpp"
#include "core/path_optimizer/token_boundary.hpp"
#include "core/regex/regex.hpp"
#include "core/utils/roi.hpp"

namespace quellarix::plugins::gcc_log_plugin::methods {

namespace {

using core::dictionary_engine::Dictionary;

const core::regex::Regex& path_token_re() {
  static const core::regex::Regex re(R"(\$P\d+)");
  return re;
}

// Every path reference of the dictionary written out as its path, longer
// references first so that $P12 is never read as $P1 and a "2".
std::string expand_gcc_path_tokens(std::string_view compacted,
                                   const core::dictionary_engine::DictionaryEngine& engine) {
  const Dictionary dictionary = engine.snapshot();
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(dictionary.paths.size());
  for (const auto& [reference, path] : dictionary.paths) {
    pairs.emplace_back(reference, dictionary.resolve_or_self(path));
  }
  // Equal lengths need no order of their own: of two different references of one length, neither
  // is the start of the other.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    return a.first.size() > b.first.size();
  });
  std::vector<core::path_optimizer::token_boundary::TokenStep> steps(pairs.begin(), pairs.end());
  return core::path_optimizer::token_boundary::replace_path_tokens_in_turn(compacted, steps);
}

}  // namespace

std::string finalize_gcc_compaction(std::string_view slice, std::string compacted,
                                    const core::dictionary_engine::DictionaryEngine& engine) {
  std::string with_dictionary =
      core::path_optimizer::methods::append_optimized_inline_path_dictionary_with_options(
          compacted, engine, kGccPathDictionaryOptions);
  std::string kept = core::utils::roi::prefer_non_expanding(slice, std::move(with_dictionary));
  // A result equal to the slice means the dictionary did not pay. `compacted` is not moved from
  // above because it is read again here; without a reference in it there is nothing to write out.
  if (kept != slice || !path_token_re().is_match(compacted)) return kept;
  return core::utils::roi::prefer_non_expanding(slice, expand_gcc_path_tokens(compacted, engine));
}

}  // namespace quellarix::plugins::gcc_log_plugin::methods
