// The compactor of the protobuf plugin, exposed so that it can be checked
// apart from the escape removal, error-signal and never-expand steps around it.
#pragma once

#include <string>
#include <string_view>

#include "core/dictionary_engine/engine.hpp"

namespace quellarix::plugins::protobuf_plugin::methods {

// The anchor line; "PROTOC: {} errors, {} warnings" when diagnostics were
// found; every error, the first warnings while fewer than six diagnostic
// lines are kept, and every other error-looking line; or, without any of
// those, one line on generated files, the descriptor set or the compiler
// version. A text with nothing beyond the anchor comes back unchanged.
std::string compact_protobuf(std::string_view text, const core::dictionary_engine::DictionaryEngine& dict);

}  // namespace quellarix::plugins::protobuf_plugin::methods
