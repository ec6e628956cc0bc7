#include "core/result_nets/document_net.hpp"

#include <unordered_set>

#include "core/decoder_shield/decoder_shield.hpp"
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

// Reference tokens whose entry is used too seldom to pay for its legend line
// (a line that de-duplication turned into "$M3" at its one repeat) are
// written out in their place, and their entries go when nothing else names
// them. References inside texts stay: the slice nets weighed those.
void inline_unpaid_references(compression::CompressionOutput& output) {
  using compression::Token;
  using compression::TokenKind;
  Dictionary& dictionary = output.dictionary;
  struct Use {
    uint64_t tokens = 0;
    bool in_text = false;
  };
  std::unordered_map<std::string_view, Use> uses;
  for (const Token& t : output.tokens) {
    if (t.kind == TokenKind::DictRef) ++uses[t.str()].tokens;
  }
  if (uses.empty()) return;
  for (const Token& t : output.tokens) {
    if (t.kind == TokenKind::DictRef) continue;
    for_each_reference(t.str(), [&](std::string_view ref) {
      if (auto it = uses.find(ref); it != uses.end()) it->second.in_text = true;
    });
  }
  std::unordered_map<std::string, std::string> unpaid;
  for (const auto& [ref, use] : uses) {
    if (use.in_text) continue;
    std::optional<std::string> value = dictionary.resolve(ref);
    if (!value) continue;
    if (use.tokens * ref.size() + legend_line_bytes(ref, *value) > use.tokens * value->size()) {
      unpaid.emplace(ref, std::move(*value));
    }
  }
  if (unpaid.empty()) return;

  compression::TokenList out;
  out.reserve(output.tokens.size());
  const auto append_text = [&](std::string_view text) {
    if (!out.empty() && out.back().kind == TokenKind::Text) {
      out.back().text.append(text);
    } else {
      out.push_back(Token::text_owned(std::string(text)));
    }
  };
  for (Token& t : output.tokens) {
    if (t.kind == TokenKind::DictRef) {
      if (auto it = unpaid.find(std::string(t.str())); it != unpaid.end()) {
        append_text(it->second);
        continue;
      }
    } else if (t.kind == TokenKind::Text) {
      append_text(t.str());
      continue;
    }
    out.push_back(std::move(t));
  }
  output.tokens = std::move(out);

  std::unordered_set<std::string> named;
  const auto note_names = [&](const StringMap& map) {
    for (const auto& [key, value] : map) for_each_reference(value, [&](std::string_view ref) { named.emplace(ref); });
  };
  for (const StringMap* map : {&dictionary.paths, &dictionary.packages, &dictionary.macros, &dictionary.files,
                               &dictionary.directories, &dictionary.flags, &dictionary.aliases}) {
    note_names(*map);
  }
  for (const auto& [kind, map] : dictionary.custom) note_names(map);
  for (const auto& [ref, value] : unpaid) {
    if (named.contains(ref)) continue;
    if (StringMap* map = map_holding(dictionary, ref)) map->erase(ref);
  }
}

}  // namespace

uint64_t reader_bytes(const compression::TokenList& tokens, const Dictionary& dictionary) {
  uint64_t total = token_bytes(tokens);
  // A shield reads as the look-alike it keeps from the decoders: it is the
  // price of giving that text back exactly, not a saving to weigh.
  if (!dictionary.aliases.empty()) {
    for (const compression::Token& t : tokens) {
      if (t.kind != compression::TokenKind::Text || t.str().find("$Q") == std::string_view::npos) continue;
      total = total - t.str().size() + decoder_shield::restore_shields(t.str(), dictionary.aliases, nullptr).size();
    }
  }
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
  inline_unpaid_references(output);

  if (reader_bytes(output.tokens, dictionary) <= input_bytes) return false;
  std::string whole = utils::strip_ansi(text::repair_utf8(input));
  if (redactor.may_hold_secret(whole)) whole = redactor.redact(whole);
  // Secrets before size: a document that masks what the input shows stays.
  size_t masks = 0;
  for (const compression::Token& t : output.tokens) masks += redaction::count_masks(t.str());
  if (masks > redaction::count_masks(whole)) return false;
  output.tokens.clear();
  if (!whole.empty()) output.tokens.push_back(compression::Token::text_owned(std::move(whole)));
  // The input as the roads read it holds the shields of its look-alikes:
  // restoration needs them to give the input back.
  dictionary_engine::StringMap shields = std::move(dictionary.aliases);
  output.dictionary = Dictionary{};
  output.dictionary.aliases = std::move(shields);
  return true;
}

}  // namespace quellarix::core::result_nets
