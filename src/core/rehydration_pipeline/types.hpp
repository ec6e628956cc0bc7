// Restoration: turns a CompressionOutput back into text.
#pragma once

#include <string>

#include "core/compression/types.hpp"

namespace quellarix::core::rehydration_pipeline {

// Joins the token texts: a Text as written, a Marker by its value, a DictRef
// expanded through the dictionary where it can be.
std::string rehydrate_tokens(const compression::TokenList& tokens,
                             const dictionary_engine::Dictionary& dictionary);

}  // namespace quellarix::core::rehydration_pipeline
