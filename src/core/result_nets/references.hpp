// The dictionary references a text uses and what a reader pays for them: a
// reference means nothing without its legend line (the reference, "=", the
// expanded value, a line end), so the size of a compact text is its own
// bytes plus one legend line per entry it refers to.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/compression/output.hpp"
#include "core/dictionary_engine/dictionary.hpp"
#include "core/dictionary_manager/manager.hpp"

namespace quellarix::core::result_nets {

class ViewTable;

// Calls visit(reference) for every "$" reference token of the text (the "$"
// and the longest run of letters, digits and "_" after it), in order,
// repeats included. Whether the dictionary knows it is the caller's test.
// ASCII letters, digits and "_": the ASCII bytes a reference token holds.
inline constexpr std::array<bool, 256> kAsciiReferenceByte = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x80; ++c) {
    table[static_cast<size_t>(c)] =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  return table;
}();

// Where the reference token opening with the "$" at `at` ends, as
// dictionary_engine::reference_token_end tells. References are ASCII nearly
// always: the token is read here, and only one that meets a byte past ASCII
// is left to the engine to decode.
inline size_t reference_end(std::string_view text, size_t at) {
  const size_t n = text.size();
  size_t end = at + 1;
  while (end < n && kAsciiReferenceByte[static_cast<unsigned char>(text[end])]) ++end;
  if (end < n && static_cast<unsigned char>(text[end]) >= 0x80) return dictionary_engine::reference_token_end(text, at);
  return end;
}

template <class Visit>
void for_each_reference(std::string_view text, Visit&& visit) {
  size_t at = text.find('$');
  while (at != std::string_view::npos) {
    const size_t end = reference_end(text, at);
    if (end > at + 1) {
      visit(text.substr(at, end - at));
      at = text.find('$', end);
    } else {
      at = text.find('$', at + 1);
    }
  }
}

// The expansion of `text` as entries.resolve_recursive(text) writes it, for
// the usual text whose expansion is one pass of plain replacements: entries
// without a budget, growth within the default limit, every value the text
// names free of "$", no two tokens side by side and no token followed by a
// byte past ASCII. No value then runs on from an open token or leaves one
// open, so nothing joins into a new token and no later pass has anything to
// do. Costs one lookup per change of token and no copy of a value. False,
// with `out` undefined, where the passes must decide.
[[nodiscard]] bool expand_one_pass(std::string_view text, const dictionary_engine::Dictionary& entries,
                                   std::string& out);

// Bytes of the legend line of a reference with an expanded value.
[[nodiscard]] constexpr uint64_t legend_line_bytes(std::string_view reference, std::string_view value) {
  return reference.size() + 1 + value.size() + 1;
}

// The stretches of a joined token list whose references still carry the
// numbers a chunk of the parallel road gave them, each with the map from
// those numbers to the document's (what DictionaryManager::adopt returned).
// Chunks number apart, so the same reference means different entries in two
// stretches; tokens outside every stretch carry the document's numbers
// already. The seal gives the stretches the document's numbers in its first
// walk over the tokens, before any net reads a reference.
struct ChunkNumbering {
  struct Stretch {
    size_t begin = 0;  // token indices, [begin, end)
    size_t end = 0;
    dictionary_manager::ReferenceMap map;
  };
  std::vector<Stretch> stretches;  // in token order, none overlapping

  [[nodiscard]] bool empty() const { return stretches.empty(); }
};

// Byte count of a token list as the output counts it: text and references
// by their bytes, a marker by its value plus 4.
[[nodiscard]] uint64_t token_bytes(const compression::TokenList& tokens);

// How many entries the nets take behind a text of `bytes` bytes: as many as
// it has bytes, kEntriesLimit at least. A reference takes two bytes or more,
// so the entries the text names are all taken, and as many again of those
// their values name: the nets read a result as its reader does, every
// reference written out. Read with some left standing, it holds what
// neither the input nor the reader's text holds (a reference's name glued
// to the bytes after it may read as a key's material), and its rows lack
// what those references stand for. The work stays in step with the text's
// length however far the entries' values refer on.
inline constexpr size_t kEntriesLimit = 4096;
[[nodiscard]] constexpr size_t entries_limit_for(size_t bytes) { return bytes > kEntriesLimit ? bytes : kEntriesLimit; }

// The entries behind the references of `text` as registered so far, and the
// entries their values refer to in turn, as a dictionary that resolves them.
// At most `limit` entries are taken, entries_limit_for(text.size()) when not
// given.
[[nodiscard]] dictionary_engine::Dictionary entries_behind(std::string_view text,
                                                           const dictionary_manager::DictionaryManager& manager);
[[nodiscard]] dictionary_engine::Dictionary entries_behind(
    std::string_view text, const dictionary_manager::DictionaryManager& manager, size_t limit);
// The same for a text whose references, each once and in order of first
// use, are `references`.
// `seen` is a table to work in (emptied first), kept by the caller for its
// room.
[[nodiscard]] dictionary_engine::Dictionary entries_behind(
    std::span<const std::string_view> references, const dictionary_manager::DictionaryManager& manager,
    ViewTable& seen, size_t limit);

}  // namespace quellarix::core::result_nets
