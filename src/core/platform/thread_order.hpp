// Tells the thread sanitizer about orderings it cannot see. oneTBB hands
// tasks to its workers through its own uninstrumented library, so without a
// hint every write a task makes to memory the spawning thread prepared (and
// every read of a task's result afterwards) looks like a race. Outside
// sanitizer builds these are empty.
#pragma once

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace quellarix::core::platform {

// Everything this thread did before the call happens before whatever a
// thread does after a later ordered_after on the same address.
inline void ordered_before([[maybe_unused]] const void* token) noexcept {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(const_cast<void*>(token));
#endif
}

inline void ordered_after([[maybe_unused]] const void* token) noexcept {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(const_cast<void*>(token));
#endif
}

}  // namespace quellarix::core::platform
