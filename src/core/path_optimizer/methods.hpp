// The inline path dictionary: a trailing "paths: $P1=dir; $P2=dir" line that
// makes a compact text self-contained. The optimiser expands whatever aliases
// a text carries, picks the directory prefixes that save the most estimated
// tokens in two greedy passes and rewrites the path-bearing lines with fresh
// aliases. Nothing here fails; at worst the text comes back as it was.
// The aliases are local to the text; inline_dictionary.hpp says how they are
// kept apart from the output Dictionary's references and undone on restoration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dictionary_engine/engine.hpp"
#include "core/path_optimizer/options.hpp"

namespace quellarix::core::path_optimizer::methods {

// One path-bearing line taken apart. Rewriting a line puts the three parts
// back together around the aliased path.
struct VcsPathOccurrence {
  std::string status_prefix;  // "?? ", "M ", "MM " ... kept verbatim; may be empty
  std::string path;           // trimmed
  std::string suffix;         // " (note)" at the end of the line, or empty

  friend bool operator==(const VcsPathOccurrence&, const VcsPathOccurrence&) = default;
};

// Status lines ("?? x", "M x", "MM x"), and bare path lines without blanks.
// Commit headers, diff markers and dictionary lines are no occurrences.
std::optional<VcsPathOccurrence> parse_vcs_path_line(std::string_view line);

// Splits a trailing " (...)" note off `rest`; nothing when `rest` is blank.
std::optional<VcsPathOccurrence> split_path_with_suffix(std::string_view status_prefix,
                                                        std::string_view rest);

// The directory prefixes of a path, shallowest first, leading slashes kept:
// /usr/include/sys/types.h gives /usr, /usr/include, /usr/include/sys. A
// rename ("a -> b") gives none. At most the 64 shallowest are returned, which
// bounds the work on absurdly deep paths.
std::vector<std::string> generate_prefix_candidates(std::string_view path);

// Expands every alias of `entries` ((alias, path) pairs) at token boundaries,
// longest alias first, equal lengths by the larger number first.
std::string replace_all_path_tokens(std::string_view text,
                                    const std::vector<std::pair<std::string, std::string>>& entries);

// Re-optimises the "paths: " lines of a text: aliases expanded, prefixes
// chosen afresh, path lines rewritten and one new block appended. A text
// without a valid entry comes back unchanged, and so does one whose aliases
// would cost more than 64 times its size to write out (aliases naming each
// other, a long path named very often); without a worthwhile prefix it comes
// back expanded, with no block and no final line feed. Fresh aliases
// count from $P1 but pass over any "$P<n>" the expanded text still holds (a
// reference of the document's dictionary), so
// inline_dictionary::expand_inline_path_dictionary undoes exactly them.
std::string optimize_path_dictionary_blocks_with_options(std::string_view text,
                                                         const PathDictionaryOptions& options);

// Lists the "$P<n>" references the text uses often enough, with their paths
// from the engine's dictionary, as a "paths: " block, and re-optimises it,
// taking the fresh aliases' numbers from the engine's manager (when it has
// one) so that they never meet a path reference of the document. Without
// such references the text comes back unchanged.
std::string append_optimized_inline_path_dictionary_with_options(
    std::string_view text, const dictionary_engine::DictionaryEngine& engine,
    const PathDictionaryOptions& options);

}  // namespace quellarix::core::path_optimizer::methods
