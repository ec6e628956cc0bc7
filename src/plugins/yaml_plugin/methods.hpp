// Free helpers of the YAML plugin that restoration and tests call directly.
#pragma once

#include <string>
#include <string_view>

#include "core/dictionary_engine/types.hpp"

namespace quellarix::plugins::yaml_plugin::methods {

// The text with every macro or path reference the dictionary knows expanded;
// unknown references stay as they are.
std::string restore_yaml_string(std::string_view text,
                                const core::dictionary_engine::Dictionary& dict);

}  // namespace quellarix::plugins::yaml_plugin::methods
