#include "core/result_nets/document_net.hpp"

#include <unordered_set>

#include "core/redaction/rules.hpp"
#include "core/result_nets/references.hpp"
#include "core/text/utf8_repair.hpp"
#include "core/utils/strip_ansi.hpp"

namespace quellarix::core::result_nets {
namespace {

using dictionary_engine::Dictionary;
using dictionary_engine::StringMap;

// The marker an entry that held part of a secret shows in its place.
constexpr std::string_view kSecretMarker = "[SEC]";

// The distinct references of the tokens that the dictionary resolves; the
// views point into the tokens.
std::unordered_set<std::string_view> referenced(const compression::TokenList& tokens,
                                                const Dictionary& dictionary) {
  std::unordered_set<std::string_view> seen, refs;
  for (const compression::Token& t : tokens) {
    for_each_reference(t.str(), [&](std::string_view ref) {
      if (seen.insert(ref).second && dictionary.resolve_one_level(ref)) refs.insert(ref);
    });
  }
  return refs;
}

StringMap* map_holding(Dictionary& dictionary, const std::string& reference) {
  for (StringMap* map : {&dictionary.packages, &dictionary.paths, &dictionary.macros, &dictionary.flags,
                         &dictionary.directories, &dictionary.files, &dictionary.aliases}) {
    if (map->contains(reference)) return map;
  }
  return nullptr;
}

void mask_values(StringMap& map, const redaction::Redactor& redactor) {
  for (auto& [key, value] : map) {
    if (redactor.may_hold_secret(value)) value = redactor.redact(value);
  }
}

}  // namespace

uint64_t reader_bytes(const compression::TokenList& tokens, const Dictionary& dictionary) {
  uint64_t total = token_bytes(tokens);
  for (std::string_view ref : referenced(tokens, dictionary)) {
    total += legend_line_bytes(ref, dictionary.resolve(ref).value_or(std::string()));
  }
  return total;
}

bool seal_document(compression::CompressionOutput& output, std::string_view input, uint64_t input_bytes,
                   const redaction::Redactor& redactor, const std::set<std::string>& tainted) {
  Dictionary& dictionary = output.dictionary;
  if (!tainted.empty()) {
    const std::unordered_set<std::string_view> refs = referenced(output.tokens, dictionary);
    for (const std::string& ref : tainted) {
      StringMap* map = map_holding(dictionary, ref);
      if (map == nullptr) continue;
      if (refs.contains(ref)) {
        (*map)[ref] = std::string(kSecretMarker);
      } else {
        map->erase(ref);
      }
    }
  }
  for (StringMap* map : {&dictionary.paths, &dictionary.packages, &dictionary.macros, &dictionary.files,
                         &dictionary.directories, &dictionary.flags, &dictionary.aliases}) {
    mask_values(*map, redactor);
  }
  for (auto& [kind, map] : dictionary.custom) mask_values(map, redactor);

  if (reader_bytes(output.tokens, dictionary) <= input_bytes) return false;
  std::string whole = utils::strip_ansi(text::repair_utf8(input));
  if (redactor.may_hold_secret(whole)) whole = redactor.redact(whole);
  // Secrets before size: a document that masks what the input shows stays.
  size_t masks = 0;
  for (const compression::Token& t : output.tokens) masks += redaction::count_masks(t.str());
  if (masks > redaction::count_masks(whole)) return false;
  output.tokens.clear();
  if (!whole.empty()) output.tokens.push_back(compression::Token::text_owned(std::move(whole)));
  output.dictionary = Dictionary{};
  return true;
}

}  // namespace quellarix::core::result_nets
