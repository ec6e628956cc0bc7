// The last step of the compiler-log compressor: the inline path dictionary
// appended when it pays, and never a result longer than the slice.
#pragma once

#include <string>
#include <string_view>

#include "core/dictionary_engine/engine.hpp"
#include "core/path_optimizer/options.hpp"

namespace quellarix::plugins::gcc_log_plugin::methods {

// The compressor's own inline dictionary settings, independent of the
// caller's: any prefix used twice, and a reference listed from one use on.
inline constexpr core::path_optimizer::methods::PathDictionaryOptions kGccPathDictionaryOptions{
    .prefix_min_occurrences = 2,
    .second_pass_min_occurrences = 2,
    .prefix_entry_overhead_tokens = 0,
    .min_total_savings_tokens = 0,
    .second_pass_alias_overhead_tokens = 1,
    .min_alias_uses = 1,
    .enabled = true,
    .second_pass = true,
};

// `compacted` with its inline path dictionary when that is not longer than
// `slice`. Otherwise, when `compacted` holds "$P<n>" references, those
// written out as their paths (at token boundaries, longer references first)
// when that is not longer than `slice`; in every other case `slice` itself.
[[nodiscard]] std::string finalize_gcc_compaction(
    std::string_view slice, std::string compacted,
    const core::dictionary_engine::DictionaryEngine& engine);

}  // namespace quellarix::plugins::gcc_log_plugin::methods
