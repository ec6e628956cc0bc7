// Small text builders shared by the plugin tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quellarix::test_support {

// `s` written `n` times in a row.
inline std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace quellarix::test_support
