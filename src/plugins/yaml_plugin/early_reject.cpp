#include "plugins/yaml_plugin/early_reject.hpp"

#include <array>
#include <string>
#include <unordered_set>

#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "plugins/yaml_plugin/document.hpp"

namespace quellarix::plugins::yaml_plugin {

namespace {

// Bytes that open a plain scalar wherever they stand in block context;
// every YAML indicator is left out, and "-" is handled apart. A byte above
// ASCII opens a character the reader takes as an ordinary one (the lines
// the look reads hold no other).
bool opens_plain_scalar(std::string_view rest) {
  const char c = rest.front();
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  if (static_cast<unsigned char>(c) >= 0x80) return true;
  if (c == '-') return rest.size() > 1 && rest[1] != ' ';
  return std::string_view("$()/_.+~;=").find(c) != std::string_view::npos;
}

// A line as the reader's scanner splits it, for lines whose tokens are plain
// scalars and value indicators only.
struct PlainLine {
  enum class Form {
    Other,        // anything else (a tab in the key among it): the look gives up
    Scalar,       // "a" (a comment may follow)
    Key,          // "a:"
    KeyValue,     // "a: b"
    TwoKeys,      // "a: b: ..." - the reader fails on the second ": "
  };
  Form form = Form::Other;
  size_t indent = 0;
  std::string_view key;  // the first scalar, trailing blanks dropped
};

// Where a plain scalar from `at` ends: at a ":" before a blank or the line
// end (the value indicator), at a blank before "#" (a comment), or at the
// line end. `value` tells which.
size_t plain_scalar_end(std::string_view line, size_t at, bool& value) {
  for (size_t i = at; i < line.size(); ++i) {
    if (line[i] == ':' && (i + 1 == line.size() || core::text::is_ascii_blank(line[i + 1]))) {
      value = true;
      return i;
    }
    if (core::text::is_ascii_blank(line[i]) && i + 1 < line.size() && line[i + 1] == '#') {
      value = false;
      return i;
    }
  }
  value = false;
  return line.size();
}

std::string_view drop_trailing_spaces(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The line's form; `line` passed `is_look_line` and is neither blank nor a
// comment.
PlainLine read_plain_line(std::string_view line) {
  PlainLine out;
  while (out.indent < line.size() && line[out.indent] == ' ') ++out.indent;
  // Document markers and directives start at column 0.
  if (line.starts_with("---") || line.starts_with("...")) return out;
  size_t at = out.indent;
  if (!opens_plain_scalar(line.substr(at))) return out;
  bool value = false;
  size_t end = plain_scalar_end(line, at, value);
  out.key = drop_trailing_spaces(line.substr(at, end - at));
  if (!value) {
    out.form = PlainLine::Form::Scalar;
    return out;
  }
  // Keys are compared byte for byte: a tab the reader might keep or drop
  // ends the look.
  if (out.key.find('\t') != std::string_view::npos) return out;
  at = end + 1;
  while (at < line.size() && core::text::is_ascii_blank(line[at])) ++at;
  if (at == line.size() || line[at] == '#') {
    out.form = PlainLine::Form::Key;
    return out;
  }
  if (!opens_plain_scalar(line.substr(at))) return out;
  end = plain_scalar_end(line, at, value);
  out.form = value ? PlainLine::Form::TwoKeys : PlainLine::Form::KeyValue;
  return out;
}

// A first line that opens with a bracketed word ("[INFO] ...", "[Package
// Manager] ...") and goes on after it with anything but a comment, and holds
// no ": " anywhere: the bracket is a flow sequence that is the first
// document's whole root, so the rest of the line starts a second document
// or fails.
bool bracketed_word_then_more(std::string_view line, size_t at) {
  if (at >= line.size() || line[at] != '[') return false;
  size_t i = at + 1;
  if (i >= line.size() || !core::text::is_ascii_word_byte(line[i])) return false;
  while (i < line.size() && line[i] != ']') {
    const char c = line[i];
    const bool inner_dash = c == '-' && i + 1 < line.size() && core::text::is_ascii_word_byte(line[i + 1]);
    if (!core::text::is_ascii_word_byte(c) && c != ' ' && c != '.' && !inner_dash) return false;
    ++i;
  }
  if (i + 1 >= line.size() || line[i + 1] != ' ') return false;
  const size_t rest = line.find_first_not_of(' ', i + 1);
  if (rest == std::string_view::npos || line[rest] == '#') return false;
  for (size_t j = 0; j < line.size(); ++j) {
    if (line[j] == ':' && (j + 1 == line.size() || line[j + 1] == ' ')) return false;
  }
  return true;
}

// Lines the look reads: printable ASCII, tabs, and well-formed UTF-8 above
// ASCII other than the characters some YAML readers take as line breaks
// (U+0085, U+2028, U+2029) and the byte order mark.
bool is_look_line(std::string_view line) {
  bool above_ascii = false;
  for (const char c : line) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      above_ascii = true;
    } else if ((c < ' ' && c != '\t') || c == 0x7F) {
      return false;
    }
  }
  if (!above_ascii) return true;
  return core::text::is_valid_utf8(line) && line.find("\xC2\x85") == std::string_view::npos &&
         line.find("\xE2\x80\xA8") == std::string_view::npos &&
         line.find("\xE2\x80\xA9") == std::string_view::npos &&
         line.find("\xEF\xBB\xBF") == std::string_view::npos;
}

// A first node that is a quoted scalar closed on its own line with nothing
// but blanks or a comment after it.
bool quoted_scalar_alone(std::string_view line, size_t at) {
  const char quote = line[at];
  if (quote != '\'' && quote != '"') return false;
  size_t i = at + 1;
  for (; i < line.size(); ++i) {
    if (quote == '"' && line[i] == '\\') {
      ++i;
    } else if (line[i] == quote) {
      if (quote == '\'' && i + 1 < line.size() && line[i + 1] == '\'') {
        ++i;
      } else {
        break;
      }
    }
  }
  if (i >= line.size()) return false;
  size_t rest = i + 1;
  if (rest == line.size()) return true;
  if (!core::text::is_ascii_blank(line[rest])) return false;
  while (rest < line.size() && core::text::is_ascii_blank(line[rest])) ++rest;
  return rest == line.size() || line[rest] == '#';
}

// The columns of the block mappings open inside the root mapping, innermost
// last; deeper nesting ends the look.
class OpenMappings {
 public:
  [[nodiscard]] bool empty() const { return depth_ == 0; }
  [[nodiscard]] size_t innermost() const { return columns_[depth_ - 1]; }
  [[nodiscard]] bool push(size_t column) {
    if (depth_ == columns_.size()) return false;
    columns_[depth_++] = column;
    return true;
  }
  // Closes the mappings deeper than `column`.
  void close_deeper_than(size_t column) {
    while (depth_ > 0 && columns_[depth_ - 1] > column) --depth_;
  }
  void clear() { depth_ = 0; }

 private:
  std::array<size_t, 16> columns_{};
  size_t depth_ = 0;
};

}  // namespace

// Why each refusal holds (the reader's scanner and parser, block context):
// - A plain scalar gets a simple-key candidate only where a key may start
//   (a line start, or after "- ", "? " or a ": " that closed no key), the
//   candidate lapses at the line end, and a ": " that closes no candidate
//   fails unless a key may start there, which it may not right after a
//   scalar. So "a: b: c" fails on its second ": " whatever came before.
// - The text's first token, a plain scalar with no ": " on its line, is the
//   first document's root: a scalar, whatever follows. A flow sequence
//   there with no ": " on its line is the whole root just as well: what
//   follows it on the line belongs to another document.
// - After a first line "a:" or "a: b" at column 0 the root is a block
//   mapping at column 0, which only a document marker ends. A plain scalar
//   continues onto lines indented deeper than its mapping, so every column 0
//   "key:" line of such a run starts afresh and adds a pair to the root (a
//   value left empty is null): a key seen before gives two equal keys, which
//   the reading refuses.
// - A column 0 plain scalar without a ": " in that root mapping, after a
//   pair whose value stood on its key's line, takes the place of a key that
//   has no value; the reader accepts it only as the text's last node, and a
//   plain line after it at column 0 (with a ": " or without) always fails.
//   (After "a:" it would be that key's value instead.)
// - A quoted scalar first, closed on its line, is the root just as a plain
//   one is: the line end ends its chance to be a key.
// - Inside the root mapping, "key:" with its value left empty followed by a
//   deeper "key:" or "key: value" line opens a block mapping at that
//   column. A plain value continues only onto lines deeper than its
//   mapping, so a "key:" line less deep than an open mapping closes it and
//   every other one deeper than the line; if no open mapping (nor the root)
//   stands at the line's own column, the line opens a new mapping where the
//   one left open expects its next key: the reader fails there.
// Lines with a tab in their indentation or their key, a carriage return,
// another control byte, a line break of other readers, or any other token
// end the look, and so does a deeper line in any other place: it then says
// nothing.
bool rules_out_collection_document(std::string_view text) {
  bool started = false;
  // Whether the last pair's value stood on its key's line.
  bool last_had_value = false;
  // A column 0 plain scalar without a ": " was met in the root mapping.
  bool bare_scalar = false;
  // Whether the last line was a key with its value left empty.
  bool value_pending = false;
  OpenMappings nested;
  std::unordered_set<std::string_view> keys;
  // Lines cut at line feeds only: any other break byte fails the line test.
  for (size_t start = 0; start < text.size();) {
    size_t stop = text.find('\n', start);
    if (stop == std::string_view::npos) stop = text.size();
    const std::string_view line = text.substr(start, stop - start);
    start = stop + 1;
    if (!is_look_line(line)) return false;
    const size_t content = line.find_first_not_of(' ');
    if (content == std::string_view::npos || line[content] == '#') continue;
    const PlainLine plain = read_plain_line(line);
    using Form = PlainLine::Form;
    const bool key_line = plain.form == Form::Key || plain.form == Form::KeyValue;
    if (!started) {
      // The first token: a key may start here at any indentation.
      if (plain.form == Form::Scalar || plain.form == Form::TwoKeys) return true;
      if (bracketed_word_then_more(line, plain.indent)) return true;
      if (quoted_scalar_alone(line, plain.indent)) return true;
      if (plain.indent != 0 || !key_line) return false;
      started = true;
    } else if (plain.indent != 0) {
      // Deeper lines may continue a scalar or open a collection: the look
      // follows only key lines under a key whose value is left empty, and
      // the key lines after them.
      if (bare_scalar || !key_line) return false;
      if (nested.empty() || plain.indent > nested.innermost()) {
        if (!value_pending || !nested.push(plain.indent)) return false;
      } else if (plain.indent < nested.innermost()) {
        nested.close_deeper_than(plain.indent);
        if (nested.empty() || nested.innermost() != plain.indent) return true;
      }
      value_pending = plain.form == Form::Key;
      continue;
    } else {
      if (!nested.empty()) {
        // The root pair's value was a mapping.
        nested.clear();
        last_had_value = false;
      }
      if (plain.form == Form::TwoKeys) return true;
      if (bare_scalar && plain.form != Form::Other) return true;
      if (plain.form == Form::Scalar && last_had_value) {
        bare_scalar = true;
        continue;
      }
      if (plain.form != Form::Key && plain.form != Form::KeyValue) return false;
    }
    if (!keys.insert(plain.key).second) return true;
    last_had_value = plain.form == Form::KeyValue;
    value_pending = plain.form == Form::Key;
  }
  return false;
}

}  // namespace quellarix::plugins::yaml_plugin
