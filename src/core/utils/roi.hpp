// The never-expand rule shared by the pipeline and the plugins: a rewrite is
// kept only when it is not longer than the text it would replace, so no
// compression step can make its input worse.
#pragma once

#include <string>
#include <string_view>

namespace quellarix::core::utils::roi {

// Returns `candidate` when it is not longer than `input`, both in full and in
// trimmed length (trailing line feeds removed, then the trailing carriage
// returns that exposes); otherwise a copy of `input`. Equal length wins.
[[nodiscard]] std::string prefer_non_expanding(std::string_view input, std::string candidate);

}  // namespace quellarix::core::utils::roi
