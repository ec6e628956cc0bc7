#include "plugins/yaml_plugin/early_reject.hpp"

#include <string>
#include <unordered_set>

#include "core/text/text.hpp"

namespace quellarix::plugins::yaml_plugin {

namespace {

// Bytes that open a plain scalar wherever they stand in block context;
// every YAML indicator is left out, and "-" is handled apart.
bool opens_plain_scalar(std::string_view rest) {
  const char c = rest.front();
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  if (c == '-') return rest.size() > 1 && rest[1] != ' ';
  return std::string_view("$()/_.+~;=").find(c) != std::string_view::npos;
}

// A line as the reader's scanner splits it, for lines whose tokens are plain
// scalars and value indicators only.
struct PlainLine {
  enum class Form {
    Other,        // anything else: the look gives up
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
    if (line[i] == ':' && (i + 1 == line.size() || line[i + 1] == ' ')) {
      value = true;
      return i;
    }
    if (line[i] == ' ' && i + 1 < line.size() && line[i + 1] == '#') {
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

// The line's form; `line` holds printable ASCII and spaces only and is
// neither blank nor a comment.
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
  at = end + 1;
  while (at < line.size() && line[at] == ' ') ++at;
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

bool is_plain_ascii(std::string_view line) {
  for (const char c : line) {
    if (c < ' ' || c > '~') return false;
  }
  return true;
}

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
// Lines with a tab, a carriage return, a byte outside printable ASCII, an
// indentation, or any other token end the look: it then says nothing.
bool rules_out_collection_document(std::string_view text) {
  bool started = false;
  // Whether the last pair's value stood on its key's line.
  bool last_had_value = false;
  // A column 0 plain scalar without a ": " was met in the root mapping.
  bool bare_scalar = false;
  std::unordered_set<std::string_view> keys;
  // Lines cut at line feeds only: any other break byte fails the ASCII test.
  for (size_t start = 0; start < text.size();) {
    size_t stop = text.find('\n', start);
    if (stop == std::string_view::npos) stop = text.size();
    const std::string_view line = text.substr(start, stop - start);
    start = stop + 1;
    if (!is_plain_ascii(line)) return false;
    const size_t content = line.find_first_not_of(' ');
    if (content == std::string_view::npos || line[content] == '#') continue;
    const PlainLine plain = read_plain_line(line);
    using Form = PlainLine::Form;
    if (!started) {
      // The first token: a key may start here at any indentation.
      if (plain.form == Form::Scalar || plain.form == Form::TwoKeys) return true;
      if (bracketed_word_then_more(line, plain.indent)) return true;
      if (plain.indent != 0 || (plain.form != Form::Key && plain.form != Form::KeyValue)) return false;
      started = true;
    } else {
      // Deeper lines may continue a scalar or open a collection: the look
      // ends there.
      if (plain.indent != 0) return false;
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
  }
  return false;
}

}  // namespace quellarix::plugins::yaml_plugin
