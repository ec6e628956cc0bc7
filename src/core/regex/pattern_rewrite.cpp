#include "core/regex/pattern_rewrite.hpp"

#include <array>
#include <stdexcept>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/utf8.h>

namespace quellarix::core::regex::detail {
namespace {

enum Shorthand : size_t { kWord, kDigit, kSpace, kShorthandCount };

// Class bodies (no brackets) for each shorthand and its complement. Every
// element is written as a full range "lo-hi", so a body never leaves a dangling
// character that a following '-' could turn into a range.
struct ClassBodies {
  std::array<std::string, kShorthandCount> positive;
  std::array<std::string, kShorthandCount> complement;
};

void append_code_point(std::string& out, UChar32 c) {
  if (c < 0x80) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      out += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
    return;
  }
  uint8_t buf[U8_MAX_LENGTH];
  int32_t len = 0;
  U8_APPEND_UNSAFE(buf, len, c);
  out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
}

std::string body_of(const icu::UnicodeSet& set) {
  std::string out;
  for (int32_t r = 0; r < set.getRangeCount(); ++r) {
    append_code_point(out, set.getRangeStart(r));
    out += '-';
    append_code_point(out, set.getRangeEnd(r));
  }
  return out;
}

// The sets come from ICU rather than RE2's \p tables because RE2 cannot write
// the complement of a union inside a class ([\W_] needs "not L, not M, ...");
// taking both halves from one source keeps \w and [\W] exact complements.
ClassBodies build_bodies() {
  UErrorCode status = U_ZERO_ERROR;
  std::array<icu::UnicodeSet, kShorthandCount> sets;
  sets[kWord].applyIntPropertyValue(UCHAR_GENERAL_CATEGORY_MASK,
                                    U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK,
                                    status);
  sets[kDigit].applyIntPropertyValue(UCHAR_GENERAL_CATEGORY_MASK, U_GC_ND_MASK, status);
  sets[kSpace].applyIntPropertyValue(UCHAR_WHITE_SPACE, 1, status);
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("Unicode property tables unavailable: ") +
                             u_errorName(status));
  }
  ClassBodies bodies;
  for (size_t k = 0; k < kShorthandCount; ++k) {
    bodies.positive[k] = body_of(sets[k]);
    icu::UnicodeSet rest(sets[k]);
    rest.complement();
    rest.remove(0xD800, 0xDFFF);  // surrogates never occur in UTF-8 text
    bodies.complement[k] = body_of(rest);
  }
  return bodies;
}

const ClassBodies& class_bodies() {
  static const ClassBodies bodies = build_bodies();
  return bodies;
}

// Maps w d s W D S to their shorthand; false for any other escape letter.
bool shorthand_of(char c, Shorthand* which, bool* negated) {
  switch (c) {
    case 'w': case 'W': *which = kWord; break;
    case 'd': case 'D': *which = kDigit; break;
    case 's': case 'S': *which = kSpace; break;
    default: return false;
  }
  *negated = (c == 'W' || c == 'D' || c == 'S');
  return true;
}

bool is_flag_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

class Rewriter {
 public:
  explicit Rewriter(std::string_view in) : in_(in) { out_.reserve(in.size() + 16); }

  RewrittenPattern run() {
    while (pos_ < in_.size()) step();
    return {std::move(out_), saw_not_word_boundary_};
  }

 private:
  void step() {
    if (verbose_ && skip_verbose_filler()) return;
    switch (in_[pos_]) {
      case '\\': escape_outside_class(); return;
      case '[': char_class(); return;
      case '(': group_open(); return;
      case ')':
        out_ += ')';
        ++pos_;
        if (!verbose_stack_.empty()) {
          verbose_ = verbose_stack_.back();
          verbose_stack_.pop_back();
        }
        return;
      default: copy_char(out_);
    }
  }

  // Byte length of the UTF-8 character at `at` (1 for a stray byte).
  size_t char_len(size_t at) const {
    const auto lead = static_cast<unsigned char>(in_[at]);
    size_t len = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return std::min(len, in_.size() - at);
  }

  void copy_char(std::string& dst) {
    const size_t len = char_len(pos_);
    dst.append(in_.substr(pos_, len));
    pos_ += len;
  }

  // Length of the white-space character at `at`, 0 when there is none.
  size_t space_len(size_t at) const {
    int32_t i = static_cast<int32_t>(at);
    const auto n = static_cast<int32_t>(std::min<size_t>(in_.size(), at + U8_MAX_LENGTH));
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(in_.data()), i, n, c);
    return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) ? static_cast<size_t>(i) - at : 0;
  }

  // In verbose mode white space and "#" comments (to the line end) vanish.
  bool skip_verbose_filler() {
    if (const size_t len = space_len(pos_)) {
      pos_ += len;
      return true;
    }
    if (in_[pos_] != '#') return false;
    const size_t nl = in_.find('\n', pos_);
    pos_ = nl == std::string_view::npos ? in_.size() : nl + 1;
    return true;
  }

  // Copies one escape unchanged; \p{..}, \P{..} and \x{..} with their braces.
  void copy_escape(std::string& dst) {
    if (pos_ + 1 >= in_.size()) {  // trailing backslash: RE2 reports it
      dst += '\\';
      ++pos_;
      return;
    }
    const char e = in_[pos_ + 1];
    if ((e == 'p' || e == 'P' || e == 'x') && pos_ + 2 < in_.size() && in_[pos_ + 2] == '{') {
      const size_t close = in_.find('}', pos_ + 3);
      const size_t end = close == std::string_view::npos ? in_.size() : close + 1;
      dst.append(in_.substr(pos_, end - pos_));
      pos_ = end;
      return;
    }
    dst += '\\';
    ++pos_;
    copy_char(dst);
  }

  void escape_outside_class() {
    Shorthand which{};
    bool negated = false;
    const char e = pos_ + 1 < in_.size() ? in_[pos_ + 1] : '\0';
    if (shorthand_of(e, &which, &negated)) {
      out_ += negated ? "[^" : "[";
      out_ += class_bodies().positive[which];
      out_ += ']';
      pos_ += 2;
      return;
    }
    if (e == 'Q') {  // \Q...\E is literal text; RE2 reads it itself
      const size_t close = in_.find("\\E", pos_ + 2);
      const size_t end = close == std::string_view::npos ? in_.size() : close + 2;
      out_.append(in_.substr(pos_, end - pos_));
      pos_ = end;
      return;
    }
    if (e == 'B') saw_not_word_boundary_ = true;
    copy_escape(out_);
  }

  // Inside a class a negated shorthand becomes the complement's ranges: RE2
  // cannot nest a negation there, and [^...] of a union is not a union.
  void char_class() {
    const size_t start = pos_;
    std::string body;
    ++pos_;
    const bool negated = pos_ < in_.size() && in_[pos_] == '^';
    if (negated) ++pos_;
    bool first = true;
    while (true) {
      if (pos_ >= in_.size()) {  // unterminated: hand RE2 the original text
        out_.append(in_.substr(start));
        return;
      }
      const char c = in_[pos_];
      if (c == ']' && !first) break;
      if (verbose_) {
        if (const size_t len = space_len(pos_)) {
          pos_ += len;
          continue;
        }
      }
      first = false;
      if (c == '[' && pos_ + 1 < in_.size() && in_[pos_ + 1] == ':') {  // [:alpha:]
        const size_t close = in_.find(":]", pos_ + 2);
        const size_t end = close == std::string_view::npos ? in_.size() : close + 2;
        body.append(in_.substr(pos_, end - pos_));
        pos_ = end;
        continue;
      }
      if (c != '\\') {
        copy_char(body);
        continue;
      }
      Shorthand which{};
      bool shorthand_negated = false;
      if (pos_ + 1 < in_.size() && shorthand_of(in_[pos_ + 1], &which, &shorthand_negated)) {
        body += shorthand_negated ? class_bodies().complement[which]
                                  : class_bodies().positive[which];
        pos_ += 2;
        continue;
      }
      copy_escape(body);
    }
    ++pos_;  // the closing ']'
    out_ += negated ? "[^" : "[";
    out_ += body;
    out_ += ']';
  }

  void group_open() {
    verbose_stack_.push_back(verbose_);
    if (pos_ + 1 >= in_.size() || in_[pos_ + 1] != '?') {
      out_ += '(';
      ++pos_;
      return;
    }
    const size_t after = pos_ + 2;
    // (?<name>...) is written (?P<name>...) for RE2; (?<= and (?<! stay.
    if (after + 1 < in_.size() && in_[after] == '<' && in_[after + 1] != '=' &&
        in_[after + 1] != '!') {
      out_ += "(?P<";
      pos_ = after + 1;
      return;
    }
    size_t end = after;
    while (end < in_.size() && (is_flag_letter(in_[end]) || in_[end] == '-')) ++end;
    if (end == after || end >= in_.size() || (in_[end] != ')' && in_[end] != ':')) {
      out_ += "(?";  // (?:, (?P<..>, or something RE2 will judge
      pos_ = after;
      return;
    }
    flag_group(in_.substr(after, end - after), in_[end] == ':');
    pos_ = end + 1;
  }

  // x (verbose) is applied here and u (Unicode, always on) is dropped; the
  // other flags go to RE2 unchanged.
  void flag_group(std::string_view flags, bool scoped) {
    std::string set;
    std::string cleared;
    bool has_dash = false;
    bool dropped_after_dash = false;
    bool verbose = verbose_;
    for (const char f : flags) {
      if (f == '-') {
        has_dash = true;
      } else if (f == 'x') {
        verbose = !has_dash;
        dropped_after_dash |= has_dash;
      } else if (f == 'u' && !has_dash) {
        // Unicode mode is the only mode.
      } else {
        (has_dash ? cleared : set) += f;
      }
    }
    std::string kept = set;
    if (!cleared.empty() || (has_dash && !dropped_after_dash)) kept += "-" + cleared;
    if (scoped) {
      out_ += "(?" + kept + ":";
    } else {
      verbose_stack_.pop_back();  // a bare flag group opens no group
      if (!kept.empty()) out_ += "(?" + kept + ")";
    }
    verbose_ = verbose;
  }

  std::string_view in_;
  size_t pos_ = 0;
  std::string out_;
  bool verbose_ = false;
  std::vector<bool> verbose_stack_;
  bool saw_not_word_boundary_ = false;
};

}  // namespace

RewrittenPattern rewrite_pattern(std::string_view pattern) { return Rewriter(pattern).run(); }

namespace {

// Reads RE2's syntax far enough to tell whether a line feed can be matched.
// A character is read as its code point; what cannot be judged is kUnknown.
class LineFeedReader {
 public:
  explicit LineFeedReader(std::string_view in) : in_(in) {}

  bool may_match_line_feed() {
    // A flag group that sets "s" anywhere lets "." take a line feed; the
    // scope of the flag is not followed.
    const bool dot_all = sets_dot_all();
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c == '.') {
        if (dot_all) return true;
        ++pos_;
      } else if (c == '[') {
        if (class_may_match()) return true;
      } else if (c == '\\') {
        if (escape_outside_class()) return true;
      } else if (c == '(' && pos_ + 1 < in_.size() && in_[pos_ + 1] == '?') {
        skip_group_head();
      } else {
        if (c == '\n') return true;
        ++pos_;
      }
    }
    return false;
  }

 private:
  static constexpr int64_t kUnknown = -1;
  static constexpr int64_t kLineFeed = '\n';

  bool sets_dot_all() const {
    for (size_t at = in_.find("(?"); at != std::string_view::npos; at = in_.find("(?", at + 2)) {
      for (size_t i = at + 2; i < in_.size() && in_[i] != ':' && in_[i] != ')'; ++i) {
        if (in_[i] == '-') break;
        if (in_[i] == 's') return true;
        if (!is_flag_letter(in_[i])) break;
      }
    }
    return false;
  }

  // "(?flags:", "(?flags)", "(?P<name>" or "(?:": nothing in it matches.
  void skip_group_head() {
    pos_ += 2;
    if (pos_ < in_.size() && in_[pos_] == 'P') {
      const size_t close = in_.find('>', pos_);
      pos_ = close == std::string_view::npos ? in_.size() : close + 1;
      return;
    }
    while (pos_ < in_.size() && (is_flag_letter(in_[pos_]) || in_[pos_] == '-')) ++pos_;
    if (pos_ < in_.size() && (in_[pos_] == ':' || in_[pos_] == ')')) ++pos_;
  }

  // Outside a class: whether the escape at pos_ can match a line feed.
  bool escape_outside_class() {
    if (pos_ + 1 >= in_.size()) return true;
    const char e = in_[pos_ + 1];
    if (e == 'Q') {
      const size_t close = in_.find("\\E", pos_ + 2);
      const size_t end = close == std::string_view::npos ? in_.size() : close;
      const bool holds = in_.substr(pos_ + 2, end - pos_ - 2).find('\n') != std::string_view::npos;
      pos_ = close == std::string_view::npos ? in_.size() : close + 2;
      return holds;
    }
    // Assertions and the classes that hold no line feed.
    if (e == 'b' || e == 'B' || e == 'A' || e == 'z' || e == 'S' || e == 'w' || e == 'd') {
      pos_ += 2;
      return false;
    }
    const int64_t c = escaped_char();
    return c == kUnknown || c == kLineFeed;
  }

  // The code point of the escape at pos_ (moving past it), or kUnknown for
  // one that stands for several characters or cannot be judged.
  int64_t escaped_char() {
    const char e = pos_ + 1 < in_.size() ? in_[pos_ + 1] : '\0';
    pos_ += 2;
    switch (e) {
      case 'n': return '\n';
      case 't': return '\t';
      case 'r': return '\r';
      case 'f': return '\f';
      case 'v': return '\v';
      case 'a': return '\a';
      case 'x': return hex_escape();
      default: break;
    }
    const bool punctuation = (e >= '!' && e <= '/') || (e >= ':' && e <= '@') || (e >= '[' && e <= '`') ||
                             (e >= '{' && e <= '~');
    return punctuation ? static_cast<unsigned char>(e) : kUnknown;
  }

  // After "\x": two hex digits or a braced hex number.
  int64_t hex_escape() {
    const bool braced = pos_ < in_.size() && in_[pos_] == '{';
    const size_t begin = braced ? pos_ + 1 : pos_;
    const size_t end = braced ? in_.find('}', begin) : std::min(in_.size(), begin + 2);
    if (end == std::string_view::npos || end == begin || end - begin > 8) return kUnknown;
    int64_t value = 0;
    for (size_t i = begin; i < end; ++i) {
      const char h = in_[i];
      const int digit = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10
                      : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
      if (digit < 0) return kUnknown;
      value = value * 16 + digit;
    }
    pos_ = braced ? end + 1 : end;
    return value;
  }

  // One character of a class body: its code point (a UTF-8 character is
  // above any line feed), moving past it.
  int64_t class_char() {
    if (in_[pos_] == '\\') {
      const char e = pos_ + 1 < in_.size() ? in_[pos_ + 1] : '\0';
      if (e == 'S' || e == 'w' || e == 'd') {
        pos_ += 2;
        return kNoLineFeedSet;
      }
      return escaped_char();
    }
    const auto c = static_cast<unsigned char>(in_[pos_++]);
    while (c >= 0xC0 && pos_ < in_.size() && (static_cast<unsigned char>(in_[pos_]) & 0xC0) == 0x80) ++pos_;
    return c;
  }

  // Whether the class at pos_ can match a line feed; moves past it.
  bool class_may_match() {
    ++pos_;
    const bool negated = pos_ < in_.size() && in_[pos_] == '^';
    if (negated) ++pos_;
    bool holds = false;    // the body surely holds a line feed
    bool unknown = false;  // the body may hold one
    bool first = true;
    while (pos_ < in_.size() && (in_[pos_] != ']' || first)) {
      first = false;
      if (in_[pos_] == '[' && pos_ + 1 < in_.size() && in_[pos_ + 1] == ':') {
        const size_t close = in_.find(":]", pos_ + 2);
        pos_ = close == std::string_view::npos ? in_.size() : close + 2;
        unknown = true;
        continue;
      }
      const int64_t lo = class_char();
      int64_t hi = lo;
      if (pos_ + 1 < in_.size() && in_[pos_] == '-' && in_[pos_ + 1] != ']') {
        ++pos_;
        hi = class_char();
      }
      if (lo == kNoLineFeedSet && hi == kNoLineFeedSet) continue;
      if (lo < 0 || hi < 0) {
        unknown = true;
      } else if (lo <= kLineFeed && kLineFeed <= hi) {
        holds = true;
      }
    }
    if (pos_ < in_.size()) ++pos_;  // the closing ']'
    return negated ? !holds : holds || unknown;
  }

  // A class shorthand inside a body that holds no line feed (\S \w \d).
  static constexpr int64_t kNoLineFeedSet = -2;

  std::string_view in_;
  size_t pos_ = 0;
};

}  // namespace

bool may_match_line_feed(std::string_view rewritten) { return LineFeedReader(rewritten).may_match_line_feed(); }

}  // namespace quellarix::core::regex::detail
