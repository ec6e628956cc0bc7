#include "core/path_optimizer/token_boundary.hpp"

#include "core/text/text.hpp"

namespace quellarix::core::path_optimizer::token_boundary {

namespace {

constexpr bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

bool ends_at_token_boundary(std::string_view text, std::size_t end) {
  return end >= text.size() || !is_name_byte(text[end]);
}

std::string replace_path_token_boundary(std::string_view text, std::string_view path,
                                        std::string_view replacement) {
  return text::replace_all_where(text, path, replacement,
                                 [&](std::size_t end) { return ends_at_token_boundary(text, end); });
}

bool contains_path_token_boundary(std::string_view text, std::string_view path) {
  if (path.empty()) return false;
  for (std::size_t at = text.find(path); at != std::string_view::npos;
       at = text.find(path, at + path.size())) {
    if (ends_at_token_boundary(text, at + path.size())) return true;
  }
  return false;
}

}  // namespace quellarix::core::path_optimizer::token_boundary
