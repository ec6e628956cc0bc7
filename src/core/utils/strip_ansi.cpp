#include "core/utils/strip_ansi.hpp"

#include <stdexcept>

namespace quellarix::core::utils {
namespace {

constexpr char kEsc = '\x1B';

// The patterns are constants; failing to compile one is a build defect, so
// it surfaces as an exception with a fixed text rather than as a silent
// pass-through.
regex::Regex compile_constant(std::string_view pattern, const char* failure) {
  std::string error;
  auto re = regex::Regex::compile(pattern, &error);
  if (!re) throw std::logic_error(std::string(failure) + ": " + error);
  return std::move(*re);
}

// A naked code survives when a "]" follows it that does not itself lead
// into another "[".
bool keeps_naked_code(std::string_view text, size_t end) {
  return end < text.size() && text[end] == ']' && (end + 1 >= text.size() || text[end + 1] != '[');
}

std::string remove_naked_codes(std::string text) {
  if (text.find('[') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (const regex::Match& m : naked_csi_re().find_all(text)) {
    if (keeps_naked_code(text, m.end)) continue;
    out.append(text, copied, m.start - copied);
    copied = m.end;
  }
  out.append(text, copied, std::string::npos);
  return out;
}

}  // namespace

const regex::Regex& ansi_re() {
  static const regex::Regex re =
      compile_constant("\\x1B(?:[@-Z\\-_]|\\[[0-?]*[ -/]*[@-~])", "ANSI 剥离正则编译失败");
  return re;
}

const regex::Regex& naked_csi_re() {
  static const regex::Regex re = compile_constant("\\[[0-9;]+m", "裸 CSI 剥离正则编译失败");
  return re;
}

std::string strip_escape_sequences(std::string_view text) {
  if (text.find(kEsc) == std::string_view::npos) return std::string(text);
  return ansi_re().replace_all_literal(text, "");
}

std::string strip_ansi(std::string_view text) {
  if (text.find(kEsc) == std::string_view::npos && text.find('[') == std::string_view::npos) {
    return std::string(text);
  }
  return remove_naked_codes(strip_escape_sequences(text));
}

StrippedText strip_ansi_counted(std::string_view text) {
  StrippedText r{strip_ansi(text), 0};
  r.removed_bytes = text.size() - r.text.size();
  return r;
}

}  // namespace quellarix::core::utils
