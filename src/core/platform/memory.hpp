// Hints to the operating system about large, short-lived buffers. A token
// list of a large input spans tens of megabytes that are written once, front
// to back; backing it with huge pages turns thousands of page faults into a
// handful. Hints only: where the system offers none, nothing happens.
#pragma once

#include <cstddef>

namespace quellarix::core::platform {

// Asks for huge pages over the whole pages inside [data, data + bytes).
// Meant for memory not yet written; regions under 4 MiB are left alone.
void advise_huge_pages(void* data, std::size_t bytes) noexcept;

// Has the system back the whole pages inside [data, data + bytes) with
// memory now, ready to be written, without writing it: the page faults of
// a buffer's first writes taken in advance, which threads may take over
// stretches of one buffer at once. The bytes keep what they held.
void prefault_pages(void* data, std::size_t bytes) noexcept;

}  // namespace quellarix::core::platform
