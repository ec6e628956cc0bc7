/*
 * Maps a marker kind to its name by ordinal, and a name back to its kind by a linear search of the
 * same table.
 */
#include "core/compression/types.hpp"

#include <array>

namespace quellarix::core::compression {

namespace {

// Indexed by the enumeration's ordinal.
constexpr std::array<std::string_view, 5> kMarkerKindNames = {
    "StackFrame", "LogLine", "HtmlBlock", "CodeBlock", "JsonBlock"};

}  // namespace

std::string_view marker_kind_name(MarkerKind kind) {
  return kMarkerKindNames[static_cast<size_t>(kind)];
}

std::optional<MarkerKind> marker_kind_from_name(std::string_view name) {
  for (size_t i = 0; i < kMarkerKindNames.size(); ++i) {
    if (kMarkerKindNames[i] == name) return static_cast<MarkerKind>(i);
  }
  // A name must match exactly, case included; the empty name gives no kind.
  return std::nullopt;
}

}  // namespace quellarix::core::compression
