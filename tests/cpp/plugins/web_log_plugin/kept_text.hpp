// Records view their texts (the raw line and every field) instead of owning
// them; a test that builds a text on the fly parks it here so that the view
// stays valid to the end of the test program.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace quellarix::plugins::web_log_plugin {

inline std::string_view kept(std::string s) {
  // A deque never moves its elements as it grows, so earlier views stay valid.
  static std::deque<std::string> texts;
  return texts.emplace_back(std::move(s));
}

}  // namespace quellarix::plugins::web_log_plugin
