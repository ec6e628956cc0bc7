#include "core/result_nets/references.hpp"

#include <unordered_set>
#include <vector>

#include "core/dictionary_manager/manager.hpp"

namespace quellarix::core::result_nets {

uint64_t token_bytes(const compression::TokenList& tokens) {
  uint64_t total = 0;
  for (const compression::Token& t : tokens) {
    total += t.str().size() + (t.kind == compression::TokenKind::Marker ? 4 : 0);
  }
  return total;
}

dictionary_engine::Dictionary entries_behind(std::string_view text,
                                             const dictionary_manager::DictionaryManager& manager,
                                             size_t limit) {
  dictionary_engine::Dictionary dict;
  std::unordered_set<std::string> seen;
  std::vector<std::string> queue;
  const auto enqueue = [&](std::string_view reference) {
    if (seen.size() < limit && seen.emplace(reference).second) queue.emplace_back(reference);
  };
  for_each_reference(text, enqueue);
  while (!queue.empty()) {
    const std::string reference = std::move(queue.back());
    queue.pop_back();
    const std::optional<dictionary_manager::RegisteredText> entry = manager.find_reference(reference);
    if (!entry) continue;
    if (reference.starts_with("$PK")) {
      dict.packages.emplace(reference, entry->text);
    } else if (reference.starts_with("$P")) {
      dict.paths.emplace(reference, entry->text);
    } else if (reference.starts_with("$M")) {
      dict.macros.emplace(reference, entry->text);
    } else if (reference.starts_with("$Q")) {
      dict.aliases.emplace(reference, entry->text);
    } else {
      dict.flags.emplace(reference, entry->text);
    }
    for_each_reference(entry->text, enqueue);
  }
  return dict;
}

}  // namespace quellarix::core::result_nets
