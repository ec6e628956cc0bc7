#include <limits>

#include "core/dedup_engine/siphash.hpp"
#include "core/dedup_engine/engine.hpp"
#include "core/dictionary_manager/manager.hpp"

namespace quellarix::core::dedup_engine {

namespace {

bool long_enough(std::string_view line, const DedupConfig& config) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  const std::size_t min_bytes = config.min_tokens > kMax / 4 ? kMax : config.min_tokens * 4;
  return line.size() >= min_bytes;
}

DedupResult reference_result(std::string_view reference) {
  DedupResult result;
  result.tokens.push_back(compression::Token::dict_ref(std::string(reference)));
  return result;
}

// A registration that handed the text back unchanged (too short for the
// dictionary, or no dictionary at all) is no reference: as a DictRef it would
// be re-expanded on restoration and counted as one token, so the line has to
// stay text instead.
bool is_reference_for(std::string_view reference, std::string_view line) { return reference != line; }

}  // namespace

bool DedupEngine::considers(std::string_view line) const { return long_enough(line, config_); }

std::optional<DedupResult> DedupEngine::dedup_cross_slice(std::string_view line,
                                                          dictionary_manager::DictionaryManager* manager) {
  if (!considers(line)) return std::nullopt;
  const std::optional<std::string_view> reference =
      dedup_hashed(line, line_hash(line), [manager](std::string_view text) -> std::optional<std::string> {
        if (manager == nullptr) return std::nullopt;
        std::string made = manager->get_or_add_macro(text);
        if (!is_reference_for(made, text)) return std::nullopt;
        return made;
      });
  if (!reference) return std::nullopt;
  return reference_result(*reference);
}

}  // namespace quellarix::core::dedup_engine
