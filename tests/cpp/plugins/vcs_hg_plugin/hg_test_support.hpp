// Shared pieces of the Mercurial backend's tests: records written the way
// the backend writes them, and the real hg outputs under tests/fixtures.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_hg_plugin::hg_test {

// Each record in the hg display, one per line, no final line feed.
inline std::string hg_lines(const std::vector<vcs_plugin::kit::VcsRecord>& records) {
  std::string out;
  for (const auto& record : records) {
    if (!out.empty()) out.push_back('\n');
    vcs_plugin::kit::display_hg(record, out);
  }
  return out;
}

inline std::optional<std::string> hg_lines(const std::optional<vcs_plugin::kit::VcsDocument>& document) {
  if (!document) return std::nullopt;
  return hg_lines(document->records);
}

// A real hg output made by tests/fixtures/real/make_hg_fixtures.sh.
inline std::string real_hg_output(std::string_view name) {
  const std::filesystem::path path =
      std::filesystem::path(QX_TEST_FIXTURES).parent_path() / "fixtures/real/hg" / (std::string(name) + ".txt");
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace quellarix::plugins::vcs_hg_plugin::hg_test
