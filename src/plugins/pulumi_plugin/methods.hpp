// The compactor of the pulumi plugin, exposed so that it can be checked apart
// from the escape removal, error-signal and never-expand steps around it.
#pragma once

#include <string>
#include <string_view>

#include "core/dictionary_engine/engine.hpp"

namespace quellarix::plugins::pulumi_plugin::methods {

// The anchor line; the "Resources:" line and the error lines in input order;
// "OPS: +{} ~{} -{}" when resource steps were seen, followed by " +-{}" with
// the count of replacements ("+-" or "-+" steps) when there are any; one
// line per step, "A",
// "M" or "D" (or a replacement's own two-character sign) and the type and
// name as the dictionary shows them. Without any of those, one status line
// for an unchanged run, a stack-output listing, a plugin installation or a
// version output. A text with nothing beyond the anchor comes back unchanged.
std::string compact_pulumi(std::string_view text, const core::dictionary_engine::DictionaryEngine& dict);

}  // namespace quellarix::plugins::pulumi_plugin::methods
