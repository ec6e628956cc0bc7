// Line records for slicer tests: borrowed text at a given offset and line.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/stream_reader/reader.hpp"

namespace quellarix::core::text_slicer::slicer_test {

inline stream_reader::SliceInput rec(std::string_view text, uint64_t offset, uint64_t line,
                                     const stream_reader::FileMetadata* source = nullptr) {
  return stream_reader::SliceInput(text, offset, line, source);
}

}  // namespace quellarix::core::text_slicer::slicer_test
