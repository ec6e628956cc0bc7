// Reports produced by real tools on a developer machine, read whole for the
// artifact summary tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace quellarix::plugins::artifact_summary_plugin::test_fixture {

// `path` is below the real tool outputs, such as "pytest/pytest_junit.xml".
inline std::string read(const char* path) {
  std::ifstream in(std::string(QX_TEST_FIXTURES) + "/../fixtures/real/" + path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace quellarix::plugins::artifact_summary_plugin::test_fixture
