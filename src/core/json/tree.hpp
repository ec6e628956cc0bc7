// An owned JSON value tree for the components that rewrite documents rather
// than read records: objects are maps ordered by the bytes of their keys with
// the last of repeated keys kept, and numbers carry the type they are written
// back with, so parse-then-write gives the library's canonical compact form.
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

struct Tree {
  using Array = std::vector<Tree>;
  using Object = std::map<std::string, Tree, std::less<>>;
  // Integers that fit 64 bits stay integers: non-negative ones as uint64_t,
  // negative ones as int64_t. Every other number is a double ("-0" included,
  // which has no integer form).
  using Variant = std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, Array,
                               Object>;

  Variant value;

  bool is_null() const { return std::holds_alternative<std::monostate>(value); }
  const std::string* as_string() const { return std::get_if<std::string>(&value); }
  const Array* as_array() const { return std::get_if<Array>(&value); }
  const Object* as_object() const { return std::get_if<Object>(&value); }

  friend bool operator==(const Tree&, const Tree&) = default;
};

// The tree of a parsed value. nullopt when a number lies outside the double
// range (it has no value the writer could give back).
std::optional<Tree> to_tree(Value value);

// Parses one JSON text (white space around it allowed) into a tree; nullopt
// when it is no JSON, is nested deeper than the reader's limit (128 levels)
// or holds a number outside the double range.
std::optional<Tree> parse_tree(std::string_view text);

// Appends the compact form: no white space, members in key order, integers
// as digits, doubles in shortest round-trip form with ".0" on integral values.
void write_tree(std::string& out, const Tree& tree);

}  // namespace quellarix::core::json
