// The output dictionary: the eight maps that references such as $P3 or $M12
// expand through. It travels inside every CompressionOutput.
#pragma once

#include <string>
#include <unordered_map>

namespace quellarix::core::dictionary_engine {

using StringMap = std::unordered_map<std::string, std::string>;

struct Dictionary {
  StringMap paths;
  StringMap packages;
  StringMap macros;
  StringMap files;
  StringMap directories;
  StringMap flags;
  std::unordered_map<std::string, StringMap> custom;
  StringMap aliases;

  friend bool operator==(const Dictionary&, const Dictionary&) = default;
};

}  // namespace quellarix::core::dictionary_engine
