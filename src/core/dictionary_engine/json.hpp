// The JSON form of the Dictionary: one object with the eight maps as members,
// in declared order. It is the "dictionary" member of every output document.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/dictionary_engine/engine.hpp"
#include "core/json/reader.hpp"

namespace quellarix::core::dictionary_engine {

// Appends the dictionary as one compact JSON object; each map's entries are
// written in the map's iteration order.
void write_dictionary_json(std::string& out, const Dictionary& dictionary);
// About how many bytes write_dictionary_json appends (before escapes), so a
// writer can reserve once instead of growing a large document by copies.
size_t dictionary_json_size_hint(const Dictionary& dictionary);

// Reads a dictionary from an object (members in any order, others skipped,
// each of the eight required) or from an array of exactly eight maps.
json::Result<Dictionary> read_dictionary_json(json::Value value);
// The same for a whole JSON text.
json::Result<Dictionary> read_dictionary_json(std::string_view text);

}  // namespace quellarix::core::dictionary_engine
