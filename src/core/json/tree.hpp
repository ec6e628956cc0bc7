// An owned JSON value tree for the components that rewrite documents rather
// than read records: objects are maps ordered by the bytes of their keys with
// the last of repeated keys kept, and numbers carry the type they are written
// back with, so parse-then-write gives the library's canonical compact form
// without changing the value of any number.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json/reader.hpp"

namespace quellarix::core::json {

// A number whose value no 64-bit integer or double holds (beyond the double
// range, or more digits than a double keeps): its source text, written back
// as it is so that rewriting a document never changes a value.
struct RawNumber {
  std::string text;

  friend bool operator==(const RawNumber&, const RawNumber&) = default;
};

struct Tree {
  using Array = std::vector<Tree>;
  using Object = std::map<std::string, Tree, std::less<>>;
  // Integers that fit 64 bits stay integers: non-negative ones as uint64_t,
  // negative ones as int64_t. Every other number is a double ("-0" included,
  // which has no integer form) when the double's shortest text has the same
  // decimal value as the source (2.50 and 1e2 do, 0.1000000000000000055 does
  // not), else a RawNumber.
  using Variant = std::variant<std::monostate, bool, int64_t, uint64_t, double, RawNumber,
                               std::string, Array, Object>;

  Variant value;

  bool is_null() const { return std::holds_alternative<std::monostate>(value); }
  const std::string* as_string() const { return std::get_if<std::string>(&value); }
  const Array* as_array() const { return std::get_if<Array>(&value); }
  const Object* as_object() const { return std::get_if<Object>(&value); }

  friend bool operator==(const Tree&, const Tree&) = default;
};

// The tree of a parsed value.
Tree to_tree(Value value);

// Parses one JSON text (white space around it allowed) into a tree; nullopt
// when it is no JSON or is nested deeper than the reader's limit (128 levels).
std::optional<Tree> parse_tree(std::string_view text);

// Appends the compact form: no white space, members in key order, integers
// as digits, doubles in shortest round-trip form with ".0" on integral values,
// raw numbers as their source text.
void write_tree(std::string& out, const Tree& tree);

}  // namespace quellarix::core::json
