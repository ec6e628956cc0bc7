// The short road for reading a document: the compact form that
// write_compression_output emits, read straight into a CompressionOutput
// without a tree. Anything else (white space, another member order, an
// unknown member, a positional record, an escape it leaves to the general
// reader, a number beyond nineteen digits, a malformed text) is handed back
// unread, and the general reader decides; so every document it reads, the
// general reader reads the same, and every error is the general reader's.
#pragma once

#include <optional>
#include <string_view>

#include "core/compression/output.hpp"

namespace quellarix::core::compression {

// The document, when `text` is in the compact form; none otherwise.
std::optional<CompressionOutput> read_compact_output(std::string_view text);

}  // namespace quellarix::core::compression
