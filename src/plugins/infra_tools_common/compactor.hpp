// The compactor convention of the plugins built on the helper kit: escape
// sequences removed, the anchor line first with the summary lines after it,
// the raw text back when nothing beyond the anchor was found, a lost error
// line kept, and no rewrite that is longer than the slice it replaces.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"
#include "core/text_slicer/slice.hpp"
#include "plugins/infra_tools_common/methods.hpp"

namespace quellarix::plugins::infra_tools_common {

// Whether a compactor's result goes through keep_error_signal. Skip is for a
// compactor that keeps every error line by construction.
enum class ErrorSignal : uint8_t { Keep, Skip };

// Appends a compactor's summary lines after the anchor.
using Summariser = std::function<void(std::string_view stripped, LineList& lines)>;
// A whole compactor: the slice text without escape sequences in, the
// compacted text out.
using Compactor = std::function<std::string(std::string_view stripped)>;

// A compactor's usual body: the anchor line of `stripped`, then whatever
// `summarise` appends, then fallback_if_anchor_only. A summariser that
// appends nothing gives `stripped` back.
std::string compact_with_anchor(std::string_view stripped, const Summariser& summarise);

// The whole convention around a compactor, for a slice text: escape
// sequences removed (core::utils::strip_ansi), compacted, the error signal
// kept unless `signal` is Skip, and the result kept only when it does not
// expand `text` (core::utils::roi::prefer_non_expanding). A result that
// would turn a non-empty text into nothing gives the text back.
std::string run_compactor(std::string_view text, const Compactor& compactor,
                          ErrorSignal signal = ErrorSignal::Keep);

// `rewrite`, unless it is empty while `original` is not: then a copy of
// `original`. No plugin may make a non-empty text vanish.
std::string unless_emptied(std::string_view original, std::string rewrite);

// A plugin's result: one Text token holding `text`, no metadata, and the
// plugin's name, which must be a static string (the plugin's name()).
core::plugin::CompressResult text_result(std::string_view plugin_name, std::string text);

// run_compactor over the slice text, as the plugin's result.
core::plugin::CompressResult compress_with_compactor(
    std::string_view plugin_name, const core::text_slicer::Slice& slice, const Compactor& compactor,
    ErrorSignal signal = ErrorSignal::Keep);

}  // namespace quellarix::plugins::infra_tools_common
