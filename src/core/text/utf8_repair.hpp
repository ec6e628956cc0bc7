// UTF-8 validation and lossy decoding. Input from Python is always valid, but
// pieces and lines are cut from bytes, so every cut is checked and repaired
// the standard way: each maximal invalid subpart becomes one U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include "core/text/unicode.hpp"

namespace quellarix::core::text {

[[nodiscard]] std::string repair_utf8(std::string_view bytes);

}  // namespace quellarix::core::text
