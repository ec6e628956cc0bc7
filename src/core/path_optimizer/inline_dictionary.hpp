// The inline path dictionary as a text format: writing a "paths: " block line
// and undoing it. A compact text names directory prefixes with local aliases
// ("$P1/user.py") and carries their meaning in a block line below it.
//
// Local aliases look exactly like the output Dictionary's path references,
// so the compact form stays readable, but they mean something else: "$P1" of
// a block is not "$P1" of the document's dictionary. Two rules keep the two
// apart:
//  - writers never choose a local alias whose "$P<n>" already stands in the
//    text they rewrite (alias_tokens_in, next_free_alias_number), so inside
//    the lines a block covers every such token is either local or global,
//    never both;
//  - the plugin that wrote a block calls expand_inline_path_dictionary first
//    in its decompress. Restoration runs plugin decompression before the
//    global dictionary expansion, so by then the local aliases are gone and
//    only global references are left for the dictionary.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/dictionary_engine/dictionary.hpp"

namespace quellarix::core::path_optimizer::inline_dictionary {

// The text every block line starts with.
inline constexpr std::string_view kBlockPrefix = "paths: ";
// What every block line starts with: the prefix and its first alias's "$P"
// (the literal a decoder of blocks keys on).
inline constexpr std::string_view kBlockStart = "paths: $P";

// (alias, directory prefix), as listed in a block.
using AliasEntry = std::pair<std::string, std::string>;

// Calls f(begin, end) for every "$P" followed by digits, `end` behind the
// whole digit run; the scan resumes there.
template <class F>
void for_each_alias_run(std::string_view s, F&& f) {
  dictionary_engine::for_each_reference_literal(
      s, [&f](dictionary_engine::ReferenceForm form, std::size_t begin, std::size_t end) {
        if (form == dictionary_engine::ReferenceForm::Path) f(begin, end);
      });
}

// Every "$P<digits>" run of the text (the whole digit run, wherever it
// stands): the alias names a writer must not reuse for this text.
std::unordered_set<std::string> alias_tokens_in(std::string_view text);

// The smallest number from `from` on whose "$P<n>" is not in `taken`.
std::size_t next_free_alias_number(const std::unordered_set<std::string>& taken,
                                   std::size_t from);

// Whether a prefix can be listed in a block and read back byte for byte:
// not empty, no ";" or line break, no white space at either end.
bool is_listable_prefix(std::string_view prefix);

// "paths: " and the entries "{alias}={prefix}" joined by "; ", then a line
// feed. The entries are written in the order given.
std::string render_inline_path_dictionary(const std::vector<AliasEntry>& entries);

// The text with a block line below it. The block always starts a line; it
// ends with a line feed exactly when the text did, so that
// expand_inline_path_dictionary gives the text back byte for byte. No
// entries: a copy of the text.
std::string append_inline_path_dictionary(std::string_view text,
                                          const std::vector<AliasEntry>& entries);

// Undoes every block line of the text. A block covers the lines between the
// previous block (or the start) and itself: in them each local alias that
// ends at a token boundary becomes its prefix (aliases inside prefixes
// resolved first), and the block line goes, with the line feed the writer
// put before it when it has none of its own. Everything else, global
// references included, passes unchanged. A "paths: " line that no writer
// produced (an entry not "$P<digits>=prefix", an alias listed twice, an
// alias cycle, a block that covers no line) stays as text. What the
// expansion adds is taken from `budget` when one is given; when it cannot pay,
// the text comes back unchanged.
std::string expand_inline_path_dictionary(std::string_view text,
                                          dictionary_engine::ExpansionBudget* budget = nullptr);
// The same, or none where it gives the text back as it stands (no block it
// undoes, or a budget that cannot pay), so that a decoder can say unchanged
// rather than copy the text.
std::optional<std::string> expanded_inline_path_dictionary(std::string_view text,
                                                           dictionary_engine::ExpansionBudget* budget = nullptr);

}  // namespace quellarix::core::path_optimizer::inline_dictionary
