#include "core/redaction/secret_objects.hpp"

#include <algorithm>

#include "core/redaction/rules.hpp"
#include "core/text/text.hpp"

namespace quellarix::core::redaction {
namespace {

constexpr std::string_view kMask = "[SEC]";
constexpr std::string_view kSecretKind = "Secret";
constexpr size_t kNone = std::string_view::npos;
// Objects nested deeper than this are not followed (a Secret sits at the
// top or in a list's items): hostile nesting costs no more than a flat text.
constexpr size_t kMaxDepth = 64;

bool is_data_key(std::string_view key) { return key == "data" || key == "stringData"; }

// A stretch of the text to mask, and the object whose data holds it. It is
// masked once the whole text is read, if that object turned out a Secret:
// kubectl orders keys alphabetically, so the kind comes after the data.
struct Edit {
  size_t start;
  size_t end;
  size_t owner;
};

// The objects met so far (by id, in the order met) and what to mask in
// them.
class Findings {
 public:
  size_t new_object() {
    secret_.push_back(false);
    return secret_.size() - 1;
  }
  void mark_secret(size_t object) { secret_[object] = true; }
  // Starts only grow from one call to the next, and a stretch that starts
  // inside an earlier one ends inside it too (an object escaped in a value
  // of a data map).
  void add(size_t start, size_t end, size_t owner) { edits_.push_back({start, end, owner}); }

  // The text with the edits of Secret objects made; nothing when there are
  // none.
  [[nodiscard]] std::optional<std::string> apply(std::string_view text, std::vector<std::string>* hidden) const {
    std::optional<std::string> out;
    size_t pos = 0;
    for (const Edit& e : edits_) {
      // A stretch inside one masked already is hidden with it.
      if (!secret_[e.owner] || e.start < pos) continue;
      if (!out) out.emplace().reserve(text.size());
      out->append(text.substr(pos, e.start - pos)).append(kMask);
      if (hidden != nullptr) hidden->emplace_back(text.substr(e.start, e.end - e.start));
      pos = e.end;
    }
    if (out) out->append(text.substr(pos));
    return out;
  }

 private:
  std::vector<bool> secret_;
  std::vector<Edit> edits_;
};

// Where a quoted scalar that opens at `open` closes (its closing quote), or
// kNone when it does not close on the line. Double quotes escape with a
// backslash, single quotes by doubling.
size_t closing_quote(std::string_view line, size_t open) {
  const char quote = line[open];
  for (size_t i = open + 1; i < line.size(); ++i) {
    if (quote == '"' && line[i] == '\\') {
      ++i;
    } else if (line[i] == quote) {
      if (quote == '\'' && i + 1 < line.size() && line[i + 1] == '\'') {
        ++i;
      } else {
        return i;
      }
    }
  }
  return kNone;
}

struct ValueSpan {
  size_t start = 0;
  size_t end = 0;
};

// The value written from `from` to the end of the line: inside its quotes
// (to the line end when they close on a later line), or a plain value
// without a comment after it, nor the comma of a JSON member (`json`).
// Empty for no value, a block scalar's header ("|", ">-") and a flow
// collection ("{}").
ValueSpan scalar_at(std::string_view line, size_t from, bool json) {
  const std::string_view rest = text::trim_ascii_end(line.substr(std::min(from, line.size())));
  if (rest.empty()) return {};
  const size_t end = from + rest.size();
  const char first = rest.front();
  if (first == '"' || first == '\'') {
    const size_t close = closing_quote(line, from);
    return {from + 1, close == kNone ? end : close};
  }
  if (first == '|' || first == '>' || first == '{' || first == '[' || first == '#') return {};
  std::string_view plain = rest;
  for (size_t i = 1; i < plain.size(); ++i) {
    if (plain[i] == '#' && text::is_ascii_blank(plain[i - 1])) {
      plain = plain.substr(0, i);
      break;
    }
  }
  plain = text::trim_ascii_end(plain);
  if (json && plain.ends_with(',')) plain.remove_suffix(1);
  return {from, from + plain.size()};
}

// A line's key, as YAML writes one (plain or quoted) and a JSON member
// does: the key without its quotes, and where its value starts.
struct KeyOnLine {
  std::string_view name;
  size_t value;
  bool json;  // written in double quotes: its value may end with a comma
};

std::optional<KeyOnLine> key_at(std::string_view line, size_t from) {
  if (from >= line.size()) return std::nullopt;
  const char first = line[from];
  const auto after_colon = [&](size_t colon) -> size_t {
    if (colon >= line.size() || line[colon] != ':') return kNone;
    if (colon + 1 < line.size() && !text::is_ascii_blank(line[colon + 1])) return kNone;
    return text::run_end(line, colon + 1, text::is_ascii_blank);
  };
  if (first == '"' || first == '\'') {
    const size_t close = closing_quote(line, from);
    if (close == kNone) return std::nullopt;
    const size_t value = after_colon(text::run_end(line, close + 1, text::is_ascii_blank));
    if (value == kNone) return std::nullopt;
    return KeyOnLine{line.substr(from + 1, close - from - 1), value, first == '"'};
  }
  if (std::string_view("[]{}#&*!|>%@`,").find(first) != std::string_view::npos) return std::nullopt;
  for (size_t i = from; i < line.size(); ++i) {
    if (line[i] == '#' && i > from && text::is_ascii_blank(line[i - 1])) return std::nullopt;
    if (line[i] != ':') continue;
    const size_t value = after_colon(i);
    if (value == kNone) continue;
    const std::string_view name = text::trim_ascii_end(line.substr(from, i - from));
    if (name.empty()) return std::nullopt;
    return KeyOnLine{name, value, false};
  }
  return std::nullopt;
}

// The column of a line's first byte that is not a blank; kNone for a blank
// line.
size_t indent_of(std::string_view line) {
  const size_t at = text::run_end(line, 0, text::is_ascii_blank);
  return at < line.size() && !text::is_blank(line.substr(at)) ? at : kNone;
}

// The objects of YAML and indented JSON, told apart by indentation: an
// object is the run of key lines at one column. A line left of that column
// closes it, and so does a line at the column that holds no key (a command
// in a log), but for a closing bracket, a list item's dash and a comment,
// which belong to what holds them; "---" closes every object. The lines
// deeper than a data key are its map, whose values are masked when the
// object is a Secret.
class IndentedObjects {
 public:
  explicit IndentedObjects(std::string_view text) : text_(text) {}

  [[nodiscard]] std::optional<std::string> mask(std::vector<std::string>* hidden) {
    for (std::string_view line : text::each_line(text_)) read(line);
    return found_.apply(text_, hidden);
  }

 private:
  struct Open {
    size_t column;
    size_t id;
  };
  // The data map being read: the object it belongs to, the column of its
  // key, the column of its members once the first is seen.
  struct DataMap {
    size_t owner;
    size_t column;
    size_t member_column = kNone;
  };

  void read(std::string_view line) {
    const size_t indent = indent_of(line);
    if (indent == kNone) return;
    if (block_ != kNone && indent > block_) return;
    block_ = kNone;
    if (data_ && indent > data_->column) {
      read_data_line(line, indent);
      return;
    }
    // A comment ends nothing, wherever it stands.
    if (line[indent] == '#') return;
    data_.reset();
    const std::string_view body = text::trim_ascii_end(line.substr(indent));
    if (indent == 0 && (body == "..." || body == "---" || (body.starts_with("---") && text::is_ascii_blank(body[3])))) {
      open_.clear();
      return;
    }
    const char first = body.front();
    if (first == '}' || first == ']') {
      close_deeper_than(indent);
      return;
    }
    size_t key_column = indent;
    if (first == '-' && (body.size() == 1 || text::is_ascii_blank(body[1]))) {
      // A list item: the previous item and everything in it are closed,
      // the list's owner stays; a key on the dash's line opens the item.
      close_deeper_than(indent);
      key_column = text::run_end(line, indent + 1, text::is_ascii_blank);
    }
    const std::optional<KeyOnLine> key = key_at(line, key_column);
    if (!key) {
      if (key_column == indent) close_from(indent);
      return;
    }
    close_deeper_than(key_column);
    if (open_.empty() || open_.back().column != key_column) {
      if (open_.size() == kMaxDepth) return;
      open_.push_back({key_column, found_.new_object()});
    }
    read_key(line, *key, key_column, open_.back().id);
  }

  void read_key(std::string_view line, const KeyOnLine& key, size_t column, size_t object) {
    const std::string_view value = text::trim_ascii_end(line.substr(key.value));
    if (key.name == "kind") {
      const ValueSpan s = scalar_at(line, key.value, key.json);
      if (line.substr(s.start, s.end - s.start) == kSecretKind) found_.mark_secret(object);
    } else if (is_data_key(key.name) && (value.empty() || value == "{" || value.starts_with('#'))) {
      data_ = DataMap{object, column};
    } else if (value.starts_with('|') || value.starts_with('>')) {
      block_ = column;
    }
  }

  void read_data_line(std::string_view line, size_t indent) {
    DataMap& map = *data_;
    const bool comment = line[indent] == '#';
    if (map.member_column == kNone) {
      if (comment) return;
      map.member_column = indent;
    }
    if (indent == map.member_column) {
      if (comment) return;
      if (const std::optional<KeyOnLine> key = key_at(line, indent)) {
        add(line, scalar_at(line, key->value, key->json), map.owner);
      }
    } else if (indent > map.member_column) {
      // Another line of the value above: a block scalar's, a plain or
      // quoted value folded over lines.
      add(line, {indent, indent + text::trim_ascii_end(line.substr(indent)).size()}, map.owner);
    }
  }

  void add(std::string_view line, ValueSpan span, size_t owner) {
    const std::string_view value = line.substr(span.start, span.end - span.start);
    if (value.empty() || is_placeholder(value)) return;
    const size_t at = static_cast<size_t>(line.data() - text_.data());
    found_.add(at + span.start, at + span.end, owner);
  }

  // Closes the objects whose keys stand right of `column`.
  void close_deeper_than(size_t column) {
    while (!open_.empty() && open_.back().column > column) open_.pop_back();
  }
  // Closes the objects whose keys stand at `column` or right of it.
  void close_from(size_t column) {
    while (!open_.empty() && open_.back().column >= column) open_.pop_back();
  }

  std::string_view text_;
  Findings found_;
  std::vector<Open> open_;
  std::optional<DataMap> data_;
  // The column of a key whose block scalar follows: the deeper lines after
  // it are text, not keys.
  size_t block_ = kNone;
};

// One character of a one-line object and where the next begins. Inside a
// JSON string (`escaped`) the object's quotes are written \" and its
// backslashes \\, and an unescaped quote ends the string and the object
// with it: nothing then.
struct ObjectChar {
  char c;
  size_t next;
};

// Whether a character of a one-line object ends a value written without
// quotes; escaped line feeds and tabs read as blanks.
bool ends_bare_value(char c) { return std::string_view(",}] \t\r").find(c) != kNone; }

std::optional<ObjectChar> char_at(std::string_view line, size_t at, bool escaped) {
  if (at >= line.size()) return std::nullopt;
  if (!escaped) return ObjectChar{line[at], at + 1};
  if (line[at] == '"') return std::nullopt;
  if (line[at] != '\\') return ObjectChar{line[at], at + 1};
  if (at + 1 >= line.size()) return std::nullopt;
  const char e = line[at + 1];
  if (e == '"' || e == '\\' || e == '/') return ObjectChar{e, at + 2};
  // \n, \t, \uXXXX: a character that is no quote, bracket or separator.
  return ObjectChar{' ', e == 'u' ? std::min(at + 6, line.size()) : at + 2};
}

// The objects of one-line JSON: what `jq -c` prints, and the copy of an
// applied object that kubectl keeps in an annotation, a JSON string in the
// YAML or JSON it prints ("{\"apiVersion\":\"v1\",\"data\":{...}"). Such a
// string among the values of a one-line object is read too (that annotation
// in what `jq -c` prints, the object a log record holds in a member); an
// object escaped twice (a string inside an escaped object) is not.
class InlineObjects {
 public:
  explicit InlineObjects(std::string_view text) : text_(text) {}

  [[nodiscard]] std::optional<std::string> mask(std::vector<std::string>* hidden) {
    // Such a line names the kind in quotes, \"Secret\" included.
    constexpr std::string_view kQuotedKind = "\"Secret";
    size_t line_end = 0;
    for (size_t at = text_.find(kQuotedKind); at != std::string_view::npos;
         at = text_.find(kQuotedKind, std::max(at + 1, line_end))) {
      const size_t newline = text_.rfind('\n', at);
      const size_t start = newline == std::string_view::npos ? 0 : newline + 1;
      line_end = std::min(text_.find('\n', at), text_.size());
      read_line(text_.substr(start, line_end - start), start);
    }
    return found_.apply(text_, hidden);
  }

 private:
  struct Frame {
    bool object;
    size_t id;
    size_t data_of;  // for a data map, the object it belongs to; kNone otherwise
  };

  void read_line(std::string_view line, size_t offset) { read_objects(line, offset, 0, true); }

  // Reads every object that opens in `line` from `from` on: an escaped one
  // ({\"...), and where `raw` one written as it is ({"...).
  void read_objects(std::string_view line, size_t offset, size_t from, bool raw) {
    for (size_t at = from; at + 1 < line.size(); ++at) {
      if (line[at] != '{') continue;
      const bool escaped = line.substr(at + 1).starts_with("\\\"");
      if (!escaped && (!raw || line[at + 1] != '"')) continue;
      at = std::max(at, read_object(line, offset, at, escaped));
    }
  }

  // Masks the value [start, end) of a data map of object `owner` when it
  // turns out a Secret, unless the value is empty or a placeholder.
  void add_value(std::string_view line, size_t offset, size_t start, size_t end, size_t owner) {
    const std::string_view value = line.substr(start, end - start);
    if (!value.empty() && !is_placeholder(value)) found_.add(offset + start, offset + end, owner);
  }

  // Where a value written without quotes (a number, true) that goes on at
  // `at` ends.
  static size_t bare_value_end(std::string_view line, size_t at, bool escaped) {
    for (std::optional<ObjectChar> in = char_at(line, at, escaped); in && !ends_bare_value(in->c);
         in = char_at(line, at, escaped)) {
      at = in->next;
    }
    return at;
  }

  // Moves `at` from the first byte of a string's content to its closing
  // quote; false when the line or the string holding the object ends first
  // (`at` is then where it ended).
  static bool read_string(std::string_view line, size_t& at, bool escaped) {
    for (;;) {
      const std::optional<ObjectChar> in = char_at(line, at, escaped);
      if (!in) return false;
      if (in->c == '"') return true;
      if (in->c == '\\') {
        const std::optional<ObjectChar> escaped_char = char_at(line, in->next, escaped);
        if (!escaped_char) return false;
        at = escaped_char->next;
      } else {
        at = in->next;
      }
    }
  }

  // Reads the object that opens at `open`; where reading stopped.
  size_t read_object(std::string_view line, size_t offset, size_t open, bool escaped) {
    std::vector<Frame> frames{{true, found_.new_object(), kNone}};
    std::string_view key;
    bool after_colon = false;
    size_t at = open + 1;
    while (!frames.empty()) {
      const size_t here = at;
      const std::optional<ObjectChar> ch = char_at(line, at, escaped);
      if (!ch) return at;
      at = ch->next;
      switch (ch->c) {
        case '"': {
          const size_t start = at;
          const bool closed = read_string(line, at, escaped);
          const std::string_view content = line.substr(start, at - start);
          const Frame& frame = frames.back();
          const bool is_key = frame.object && !after_colon;
          if (is_key) {
            key = content;
          } else if (frame.object) {
            if (key == "kind" && content == kSecretKind) found_.mark_secret(frame.id);
            // A value cut short by the line's end is masked as far as it goes.
            if (frame.data_of != kNone) add_value(line, offset, start, at, frame.data_of);
            after_colon = false;
          }
          // A value may hold an object written out as a JSON string, read
          // no further than the string goes.
          if (!is_key && !escaped) read_objects(line.substr(0, at), offset, start, false);
          if (!closed) return at;
          at = char_at(line, at, escaped)->next;
          break;
        }
        case ':':
          after_colon = true;
          break;
        case ',':
          after_colon = false;
          break;
        case '{':
        case '[': {
          if (frames.size() == kMaxDepth) return at;
          const bool object = ch->c == '{';
          const bool data = object && frames.back().object && after_colon && is_data_key(key);
          const size_t data_of = data ? frames.back().id : kNone;
          frames.push_back({object, object ? found_.new_object() : kNone, data_of});
          after_colon = false;
          break;
        }
        case '}':
        case ']':
          frames.pop_back();
          after_colon = false;
          break;
        default:
          // A value without quotes: a number, true.
          if (after_colon && frames.back().data_of != kNone && !ends_bare_value(ch->c)) {
            at = bare_value_end(line, at, escaped);
            add_value(line, offset, here, at, frames.back().data_of);
            after_colon = false;
          }
          break;
      }
    }
    return at - 1;
  }

  std::string_view text_;
  Findings found_;
};

}  // namespace

bool may_hold_secret_object(std::string_view text) {
  for (size_t at = text.find(kSecretKind); at != std::string_view::npos; at = text.find(kSecretKind, at + 1)) {
    // Back from the value over its quote, the blanks, the colon, the
    // blanks and the key's quote to the key: `kind: Secret`,
    // `"kind": "Secret"`, `\"kind\":\"Secret\"`.
    size_t i = at;
    const auto skip_back = [&](std::string_view bytes) {
      while (i > 0 && bytes.find(text[i - 1]) != std::string_view::npos) --i;
    };
    skip_back("\"'\\");
    skip_back(" \t");
    if (i == 0 || text[i - 1] != ':') continue;
    --i;
    skip_back(" \t");
    skip_back("\"'\\");
    if (text.substr(0, i).ends_with("kind")) return true;
  }
  return false;
}

std::optional<std::string> mask_secret_objects(std::string_view text, std::vector<std::string>* hidden) {
  if (!may_hold_secret_object(text)) return std::nullopt;
  std::optional<std::string> out = IndentedObjects(text).mask(hidden);
  const std::string_view indented = out ? std::string_view(*out) : text;
  if (std::optional<std::string> inline_masked = InlineObjects(indented).mask(hidden)) {
    out = std::move(inline_masked);
  }
  return out;
}

}  // namespace quellarix::core::redaction
