// The steps of the generic text cleaner, one function each, in the order the
// cleaner applies them. Exposed so that each treatment can be checked alone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/dedup_engine/engine.hpp"
#include "core/dictionary_engine/engine.hpp"
#include "core/text_slicer/slice.hpp"
#include "plugins/generic_text_plugin/plugin.hpp"

namespace quellarix::plugins::generic_text_plugin::methods {

// The whole cleaner: the switched-on treatments over the slice text, lines
// joined with "\n" and a final "\n" kept when the text (without escape
// sequences) ended with one.
std::string compress_generic_text(const GenericTextPlugin& plugin, const core::text_slicer::Slice& slice,
                                  const core::dictionary_engine::DictionaryEngine& dict,
                                  core::dedup_engine::DedupEngine& dedup);

// A ruler or separator ("-----", "=== ~~~") or a bare progress line
// ("45% ====>"); a blank line is not noise.
bool is_noise_line(std::string_view line);

// The macro reference for a line of 24 bytes or more when the dictionary
// gives one that is strictly shorter; otherwise the line.
std::string dictionary_line(const core::dictionary_engine::DictionaryEngine& dict, std::string line);

// Maximal runs of byte-identical consecutive lines, each folded by push_repeat.
std::vector<std::string> collapse_repeat_lines(std::vector<std::string> lines);
// A run of one is the line itself; a run of n >= 2 is "{line} ×{n}".
void push_repeat(std::vector<std::string>& out, std::string line, size_t run);

// The line's cross-slice reference when the store has met it before and the
// reference text is strictly shorter; otherwise the line.
std::string dedup_line(core::dedup_engine::DedupEngine& dedup, std::string line,
                       const core::dictionary_engine::DictionaryEngine& dict);

}  // namespace quellarix::plugins::generic_text_plugin::methods
