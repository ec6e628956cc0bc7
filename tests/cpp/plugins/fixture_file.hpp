// Reads a fixture file of the C++ tests, by its path below tests/cpp, so that
// plugin tests can run over real tool output kept next to them.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace quellarix::test_support {

// The whole file at `path`, bytes as they are; nothing when it cannot be read.
inline std::optional<std::string> read_file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return std::move(s).str();
}

// The whole file, bytes as they are; a missing file fails the test.
inline std::string read_fixture(std::string_view relative) {
  const auto path = std::filesystem::path(QX_TEST_FIXTURES) / relative;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace quellarix::test_support
