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

bool in_range(char c, char low, char high) { return c >= low && c <= high; }

// The length of the escape sequence that ansi_re matches at `at` (an ESC),
// or 0. The pattern's classes are disjoint ASCII ranges, so its one match
// at a position is found without backtracking, a byte at a time; no other
// byte of a UTF-8 text falls in them.
size_t escape_length(std::string_view text, size_t at) {
  const size_t n = text.size();
  if (at + 1 >= n) return 0;
  const char intro = text[at + 1];
  if (in_range(intro, '@', 'Z') || intro == '-' || intro == '_') return 2;
  if (intro != '[') return 0;
  size_t i = at + 2;
  while (i < n && in_range(text[i], '0', '?')) ++i;
  while (i < n && in_range(text[i], ' ', '/')) ++i;
  return i < n && in_range(text[i], '@', '~') ? i + 1 - at : 0;
}

// A naked code survives when a "]" follows it that does not itself lead
// into another "[".
bool keeps_naked_code(std::string_view text, size_t end) {
  return end < text.size() && text[end] == ']' && (end + 1 >= text.size() || text[end + 1] != '[');
}

// Every match of `length_at` that starts at a `lead` byte, leftmost first and
// not overlapping (as the pattern's find_all walks them), is cut out of
// `text` unless `keep` says otherwise. The rest goes to `out` only when some
// cut is made; the answer is whether one was.
template <typename LengthAt, typename Keep>
bool cut_matches(std::string_view text, char lead, LengthAt length_at, Keep keep, std::string& out) {
  bool cut = false;
  size_t copied = 0;
  for (size_t at = text.find(lead); at != std::string_view::npos;) {
    const size_t length = length_at(text, at);
    if (length == 0) {
      at = text.find(lead, at + 1);
      continue;
    }
    const size_t end = at + length;
    if (!keep(text, end)) {
      if (!cut) {
        out.clear();
        out.reserve(text.size());
        cut = true;
      }
      out.append(text.substr(copied, at - copied));
      copied = end;
    }
    at = text.find(lead, end);
  }
  if (cut) out.append(text.substr(copied));
  return cut;
}

bool cut_escapes(std::string_view text, std::string& out) {
  return cut_matches(text, kEsc, escape_length, [](std::string_view, size_t) { return false; }, out);
}

bool cut_naked_codes(std::string_view text, std::string& out) {
  return cut_matches(text, '[', naked_code_length, keeps_naked_code, out);
}

}  // namespace

size_t naked_code_length(std::string_view text, size_t at) {
  size_t i = at + 1;
  while (i < text.size() && (in_range(text[i], '0', '9') || text[i] == ';')) ++i;
  return i > at + 1 && i < text.size() && text[i] == 'm' ? i + 1 - at : 0;
}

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
  std::string out;
  if (cut_escapes(text, out)) return out;
  return std::string(text);
}

std::string strip_ansi(std::string_view text) {
  // Naked codes are looked for after the escapes are gone: removing one can
  // join the pieces of a code.
  std::string without_escapes;
  const bool escapes_cut = cut_escapes(text, without_escapes);
  const std::string_view rest = escapes_cut ? std::string_view(without_escapes) : text;
  std::string out;
  if (cut_naked_codes(rest, out)) return out;
  if (escapes_cut) return without_escapes;
  return std::string(text);
}

StrippedText strip_ansi_counted(std::string_view text) {
  StrippedText r{strip_ansi(text), 0};
  r.removed_bytes = text.size() - r.text.size();
  return r;
}

}  // namespace quellarix::core::utils
