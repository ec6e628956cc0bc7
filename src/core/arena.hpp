// The text arena of one call (or one chunk of the parallel road): slice and
// output text are bump-allocated here and released together at the end.
#pragma once

#include <cstring>
#include <memory_resource>
#include <string_view>

namespace quellarix::core {

class TextArena {
 public:
  TextArena() : resource_(4096) {}
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;

  // Copies the text into the arena; the view lives as long as the arena.
  std::string_view copy(std::string_view text) {
    if (text.empty()) return {};
    auto* p = static_cast<char*>(resource_.allocate(text.size(), 1));
    std::memcpy(p, text.data(), text.size());
    return {p, text.size()};
  }

  std::pmr::memory_resource* resource() { return &resource_; }

 private:
  std::pmr::monotonic_buffer_resource resource_;
};

}  // namespace quellarix::core
