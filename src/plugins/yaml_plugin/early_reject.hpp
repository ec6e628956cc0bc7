// A quick look at a text's first lines that settles, without the YAML reader,
// that most log slices are no YAML document a rewrite serves. It never
// refuses a text the reader would take: every refusal stands on how the
// reader treats plain scalars, keys, values and indentation on lines of
// printable characters.
#pragma once

#include <string_view>

namespace quellarix::plugins::yaml_plugin {

// True only when the text, read as YAML, is certainly not exactly one
// document whose root is a mapping or a sequence: its first node is a plain
// scalar that no ": " follows on its line (or a bracketed word that more
// follows on such a line, or a quoted scalar alone on its line), or it opens
// a mapping at column 0 that meets, in a run of simple "key: value" lines
// and the mappings they open below empty values, a line the reader fails on
// ("a: b: c", a key line less deep than an open mapping at a column where
// none is open) or a key a second time in the root mapping.
// False says nothing: the reader decides.
[[nodiscard]] bool rules_out_collection_document(std::string_view text);

}  // namespace quellarix::plugins::yaml_plugin
