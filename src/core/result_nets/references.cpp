/*
 * Gathers the dictionary entries a text's references lead to, writes simple expansions in a single
 * pass and sums token sizes. The entries_behind overloads differ in where the first references
 * come from and who owns the table of those seen; they all end in one worklist, which follows
 * references from value to value. The dictionary that comes out can be handed to expand_one_pass,
 * which gives up with false as soon as plain replacement might not be the whole answer.
 */
#include "core/result_nets/references.hpp"

#include <string>
#include <vector>

#include "core/dictionary_manager/manager.hpp"
#include "core/result_nets/view_table.hpp"

namespace quellarix::core::result_nets {

uint64_t token_bytes(const compression::TokenList& tokens) {
  uint64_t total = 0;
  for (const compression::Token& t : tokens) {
    total += t.str().size() + (t.kind == compression::TokenKind::Marker ? 4 : 0);
  }
  return total;
}

namespace {

// The entries behind the references `seed` names (it calls its argument
// with each), as entries_behind describes.
template <class Seed>
dictionary_engine::Dictionary entries_named(Seed&& seed, const dictionary_manager::DictionaryManager& manager,
                                            ViewTable& seen, size_t limit) {
  dictionary_engine::Dictionary dict;
  // The references are views of the text and of the values the dictionary
  // holds, which stay where they are while entries are added.
  seen.clear();
  std::vector<std::string_view> queue;
  const auto enqueue = [&](std::string_view reference) {
    // The limit is tested first, so a full table takes nothing new. Since a reference is queued
    // only on its first insert, values that refer to each other in a circle still come to an end.
    // A reference the manager does not know uses up a place too.
    if (seen.size() < limit && seen.insert(reference)) queue.push_back(reference);
  };
  seed(enqueue);
  while (!queue.empty()) {
    const std::string_view reference = queue.back();
    queue.pop_back();
    std::optional<dictionary_manager::RegisteredText> entry = manager.find_reference(reference);
    if (!entry) continue;
    // "$PK" has to be tested before "$P", which it also starts with: "$PK3" would otherwise land
    // among the paths.
    dictionary_engine::StringMap& kind = reference.starts_with("$PK")  ? dict.packages
                                         : reference.starts_with("$P") ? dict.paths
                                         : reference.starts_with("$M") ? dict.macros
                                         : reference.starts_with("$Q") ? dict.aliases
                                                                       : dict.flags;
    const auto placed = kind.emplace(std::string(reference), std::move(entry->text)).first;
    // Reads the stored value, not the looked-up entry: the queue and the table keep views of it,
    // and the entry is gone after this round.
    for_each_reference(placed->second, enqueue);
  }
  return dict;
}

}  // namespace

dictionary_engine::Dictionary entries_behind(std::string_view text,
                                             const dictionary_manager::DictionaryManager& manager) {
  return entries_behind(text, manager, entries_limit_for(text.size()));
}

dictionary_engine::Dictionary entries_behind(std::string_view text,
                                             const dictionary_manager::DictionaryManager& manager,
                                             size_t limit) {
  ViewTable seen(16);
  return entries_named([&](const auto& enqueue) { for_each_reference(text, enqueue); }, manager, seen, limit);
}

dictionary_engine::Dictionary entries_behind(std::span<const std::string_view> references,
                                             const dictionary_manager::DictionaryManager& manager,
                                             ViewTable& seen, size_t limit) {
  return entries_named(
      [&](const auto& enqueue) {
        for (const std::string_view reference : references) enqueue(reference);
      },
      manager, seen, limit);
}

bool expand_one_pass(std::string_view text, const dictionary_engine::Dictionary& entries, std::string& out) {
  if (entries.budget != nullptr) return false;
  out.clear();
  out.reserve(text.size() + text.size() / 4);
  size_t growth = 0;
  size_t written = 0;
  size_t last_end = std::string_view::npos;
  std::string_view last_token;
  const std::string* last_value = nullptr;
  for (size_t at = text.find('$'); at != std::string_view::npos; at = text.find('$', last_end)) {
    // In "$P1$P2" the second "$" is found at 3, just where the first token ended.
    if (at == last_end) return false;
    const size_t end = reference_end(text, at);
    if (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) return false;
    const std::string_view token = text.substr(at, end - at);
    if (token != last_token) {
      last_token = token;
      last_value = nullptr;
      if (const dictionary_engine::StringMap* map = entries.map_for_reference(token)) {
        const auto it = map->find(std::string(token));
        if (it != map->end()) {
          if (it->second.find('$') != std::string::npos) return false;
          last_value = &it->second;
        }
      }
    }
    last_end = end;
    // An unknown token stays as written: `written` does not move, so the next append copies it
    // along with the text around it.
    if (last_value == nullptr) continue;
    // Only gains count: a value shorter than its token does not offset a longer one elsewhere.
    if (last_value->size() > token.size()) growth += last_value->size() - token.size();
    out.append(text.substr(written, at - written));
    out.append(*last_value);
    written = end;
  }
  if (growth > dictionary_engine::expansion_limit_for(text.size())) return false;
  out.append(text.substr(written));
  return true;
}

}  // namespace quellarix::core::result_nets
