// The steps of the engine-log compression: which lines load assets, the
// folding of their long runs, the per-line references, and the masking of
// GUIDs and addresses.
#pragma once

#include <string>
#include <string_view>

#include "core/dictionary_engine/engine.hpp"
#include "core/regex/regex.hpp"

namespace quellarix::plugins::unity_unreal_plugin::methods {

// 32 upper-case hexadecimal digits standing alone. Compiled once per process.
const core::regex::Regex& guid_re();
// "0x" and 8 to 16 hexadecimal digits. Compiled once per process.
const core::regex::Regex& addr_re();

// A line holding "Loading Object", or "Loading " together with ".uasset"
// (case-sensitive), that reports no error: a failed load is never folded
// away.
[[nodiscard]] bool is_asset_loading_line(std::string_view line);

// Runs of six or more asset-loading lines become "[ENGINE_ASSETS: {n}
// objects loaded]"; every other line has its GUIDs replaced by macro
// references (when the engine has a manager) and its paths by path
// references. Lines end with "\n", the last one with the text's own final
// line end.
[[nodiscard]] std::string compress_engine_log(std::string_view text,
                                              const core::dictionary_engine::DictionaryEngine& engine);

// Every GUID becomes "[GUID]", then every address "0x[ADDR]".
[[nodiscard]] std::string mask_ids(std::string_view text);

}  // namespace quellarix::plugins::unity_unreal_plugin::methods
