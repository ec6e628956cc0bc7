#include "plugins/yaml_plugin/key_line.hpp"

#include "core/regex/regex.hpp"

namespace quellarix::plugins::yaml_plugin {
namespace {

const core::regex::Regex& key_line_re() {
  static const core::regex::Regex re(R"(^[a-zA-Z0-9_-]+\s*:)");
  return re;
}

bool is_key_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

// The key's run of bytes is maximal in any match (neither White_Space nor
// ":" continues it), so a ":" right after the run decides yes, and a byte
// that opens no White_Space character decides no; only white space after a
// key leaves the answer to the pattern.
bool is_key_line(std::string_view rest) {
  size_t key = 0;
  while (key < rest.size() && is_key_byte(rest[key])) ++key;
  if (key == 0 || key == rest.size()) return false;
  const auto next = static_cast<unsigned char>(rest[key]);
  if (next == ':') return true;
  const bool may_open_space = next == ' ' || (next >= '\t' && next <= '\r') || next >= 0x80;
  return may_open_space && key_line_re().is_match(rest);
}

}  // namespace quellarix::plugins::yaml_plugin
