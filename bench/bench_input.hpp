// The inputs the benches read from files named in the environment (the
// scripts beside them write the files and set the variables).
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace quellarix::bench {

// The whole file that `variable` names, read once by the caller and kept for
// the process; nullptr when the variable is unset or the file unreadable.
inline const std::string* read_input(const char* variable) {
  const char* path = std::getenv(variable);
  if (path == nullptr) return nullptr;
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::ostringstream s;
  s << in.rdbuf();
  return new std::string(s.str());
}

}  // namespace quellarix::bench
