#include "plugins/yaml_plugin/key_line.hpp"

#include "core/regex/regex.hpp"
#include "core/text/text.hpp"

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
// ":" continues it), and so is the run of white space after it (":" is
// none): a ":" after the key and its ASCII blanks decides yes, and another
// ASCII byte decides no. Only a byte past ASCII (which may open a White_Space
// character) leaves the answer to the pattern.
bool is_key_line(std::string_view rest) {
  size_t key = 0;
  while (key < rest.size() && is_key_byte(rest[key])) ++key;
  if (key == 0) return false;
  size_t after = key;
  while (after < rest.size() && core::text::is_ascii_space_byte(rest[after])) ++after;
  if (after == rest.size()) return false;
  const auto next = static_cast<unsigned char>(rest[after]);
  if (next == ':') return true;
  return next >= 0x80 && key_line_re().is_match(rest);
}

}  // namespace quellarix::plugins::yaml_plugin
