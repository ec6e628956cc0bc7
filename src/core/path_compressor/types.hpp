// Local path aliases without a dictionary: a compressor collects the absolute
// paths of one text, names each frequent directory prefix "$P<n>" and writes
// the alias in place of the prefix. The aliases belong to the rewritten text;
// they never enter the output Dictionary. A text that must be restored
// carries them in an inline "paths: " block (extract_and_compress_with_inline_
// dictionary), which path_optimizer::inline_dictionary::expand_inline_path_
// dictionary undoes before the global expansion could misread them.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quellarix::core::path_compressor {

// Owned by one caller and changed through exclusive access. Chosen aliases
// accumulate across calls: a compressor used on a second text also applies
// the aliases of the first.
struct PathCompressor {
  std::map<std::string, std::string> prefix_aliases;  // alias -> directory prefix
  std::size_t next_alias = 1;
  // Prefixes shorter than this many bytes are not counted.
  std::size_t min_prefix_len = 10;
  // A prefix must be counted this often to be aliased.
  std::size_t min_occurrences = 2;

  // Counts the "/"-prefixes of every path (duplicates included) and aliases
  // the longest frequent ones, skipping any prefix that would also cover a
  // path already covered by a longer choice.
  void extract_common_prefixes(const std::vector<std::string_view>& paths);

  // Collects the absolute paths of `text`, chooses prefixes and replaces each
  // aliased prefix (longest first) where it ends a name. A text without an
  // absolute path comes back as a copy and leaves the aliases untouched.
  // No alias is chosen, nor an earlier one applied, whose "$P<n>" the text
  // already holds.
  std::string extract_and_compress_from_text(std::string_view text);

  // extract_and_compress_from_text with the aliases it wrote listed in a
  // block line below the text (inline_dictionary::append_inline_path_
  // dictionary), so expand_inline_path_dictionary gives the text back byte
  // for byte. A text holding a "paths: " line of its own comes back as a copy.
  std::string extract_and_compress_with_inline_dictionary(std::string_view text);
};

}  // namespace quellarix::core::path_compressor
