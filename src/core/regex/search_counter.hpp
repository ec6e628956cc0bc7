// How many searches the regex engine ran: the figure behind "regex searches
// per input byte" in bench/. Counting is compiled in only when the build
// defines QX_COUNT_REGEX_SEARCHES (cmake -DQX_COUNT_REGEX_SEARCHES=ON); in
// every other build `note` is an empty inline function and costs nothing.
#pragma once

#include <cstdint>

namespace quellarix::core::regex::search_counter {

// Whether this build counts; without it `total` stays 0.
[[nodiscard]] bool enabled();
// Searches run by all threads since the process started or the last reset.
[[nodiscard]] std::uint64_t total();
void reset();

#ifdef QX_COUNT_REGEX_SEARCHES
void note();
#else
inline void note() {}
#endif

}  // namespace quellarix::core::regex::search_counter
