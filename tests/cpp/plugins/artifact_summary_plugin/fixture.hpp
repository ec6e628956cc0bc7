// Reports produced by real tools on a developer machine, read whole for the
// artifact summary tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace quellarix::plugins::artifact_summary_plugin::test_fixture {

inline std::string read(const char* name) {
  std::ifstream in(std::string(QX_TEST_FIXTURES) + "/plugins/artifact_summary_plugin/fixtures/" + name,
                   std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace quellarix::plugins::artifact_summary_plugin::test_fixture
