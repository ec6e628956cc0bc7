/*
 * Keeps one atomic tally shared by all threads when counting is compiled in; otherwise the queries
 * return constants.
 */
#include "core/regex/search_counter.hpp"

#include <atomic>

namespace quellarix::core::regex::search_counter {

#ifdef QX_COUNT_REGEX_SEARCHES
namespace {
std::atomic<std::uint64_t> searches{0};
}

bool enabled() { return true; }
std::uint64_t total() { return searches.load(std::memory_order_relaxed); }
void reset() { searches.store(0, std::memory_order_relaxed); }
// Relaxed order suffices: concurrent increments are never lost, and the tally publishes no other
// data.
void note() { searches.fetch_add(1, std::memory_order_relaxed); }
#else
bool enabled() { return false; }
std::uint64_t total() { return 0; }
void reset() {}
#endif

}  // namespace quellarix::core::regex::search_counter
