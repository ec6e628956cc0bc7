#include "plugins/yaml_plugin/document.hpp"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <sstream>
#include <stdexcept>

#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"

namespace quellarix::plugins::yaml_plugin {

using Kind = YamlValue::Kind;

bool operator==(const YamlValue& a, const YamlValue& b) {
  return a.kind == b.kind && a.text == b.text && a.items == b.items && a.pairs == b.pairs;
}

namespace {

// Up to this many pairs a key is compared with each key before it; the
// index costs more than it saves on the small maps most documents hold.
constexpr size_t kPairsSearchedInTurn = 32;

}  // namespace

size_t MappingPairs::hash_of(const YamlValue& key) {
  // Equal keys have the same kind and text; collections differ further
  // down and meet in one hash, where they are compared whole.
  return std::hash<std::string_view>{}(key.text) * 31 + static_cast<size_t>(key.kind);
}

void MappingPairs::index(size_t position) { by_hash_.emplace(hash_of(pairs_[position].first), position); }

YamlValue::Pair* MappingPairs::find(const YamlValue& key) {
  if (pairs_.size() <= kPairsSearchedInTurn) {
    for (YamlValue::Pair& pair : pairs_) {
      if (pair.first == key) return &pair;
    }
    return nullptr;
  }
  const auto [first, last] = by_hash_.equal_range(hash_of(key));
  for (auto it = first; it != last; ++it) {
    if (pairs_[it->second].first == key) return &pairs_[it->second];
  }
  return nullptr;
}

void MappingPairs::append(YamlValue&& key, YamlValue&& value) {
  pairs_.emplace_back(std::move(key), std::move(value));
  if (pairs_.size() == kPairsSearchedInTurn + 1) {
    by_hash_.reserve(2 * pairs_.size());
    for (size_t i = 0; i < pairs_.size(); ++i) index(i);
  } else if (pairs_.size() > kPairsSearchedInTurn + 1) {
    index(pairs_.size() - 1);
  }
}

void MappingPairs::insert_or_assign(YamlValue&& key, YamlValue&& value) {
  if (YamlValue::Pair* pair = find(key)) {
    pair->second = std::move(value);
    return;
  }
  append(std::move(key), std::move(value));
}

// ---- Scalar resolution -------------------------------------------------------

namespace {

const core::regex::Regex& null_re() {
  static const core::regex::Regex re(R"(^(?:~|null|Null|NULL|)$)");
  return re;
}
const core::regex::Regex& bool_re() {
  static const core::regex::Regex re(R"(^(?:true|True|TRUE|false|False|FALSE)$)");
  return re;
}
const core::regex::Regex& int_re() {
  static const core::regex::Regex re(R"(^(?:[-+]?[0-9]+|0o[0-7]+|0x[0-9a-fA-F]+)$)");
  return re;
}
const core::regex::Regex& float_re() {
  static const core::regex::Regex re(
      R"(^(?:[-+]?(?:\.[0-9]+|[0-9]+(?:\.[0-9]*)?)(?:[eE][-+]?[0-9]+)?|[-+]?\.(?:inf|Inf|INF)|\.(?:nan|NaN|NAN))$)");
  return re;
}

// Plain texts that older (YAML 1.1) readers, still common, take for booleans,
// numbers, dates or merge keys. A string that was quoted in its document stays
// quoted when it looks like one of these, so no reader sees another type.
const core::regex::Regex& yaml11_typed_re() {
  static const core::regex::Regex re(
      R"(^(?:y|Y|yes|Yes|YES|n|N|no|No|NO|on|On|ON|off|Off|OFF|<<|=)$)"
      R"(|^[-+]?(?:0b[01_]+|0x[0-9a-fA-F_]+|[0-9][0-9_]*(?::[0-5]?[0-9])+(?:\.[0-9_]*)?)$)"
      R"(|^[-+]?(?:[0-9][0-9_]*(?:\.[0-9_]*)?|\.[0-9_]+)(?:[eE][-+]?[0-9]+)?$)"
      R"(|^[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}(?:(?:[Tt]|[ \t]+)[0-9]{1,2}:[0-9]{2}:[0-9]{2}(?:\.[0-9]*)?)"
      R"((?:[ \t]*(?:Z|[-+][0-9]{1,2}(?::[0-9]{2})?))?)?$)");
  return re;
}

// Whether a text's first byte may open a match of the anchored patterns
// above; most scalars of a document (keys, words, references) open with
// none of these, and then no pattern need be run on them.
bool may_open_typed(std::string_view text, std::string_view openers) {
  if (text.empty()) return true;
  const char first = text.front();
  return (first >= '0' && first <= '9') || openers.find(first) != std::string_view::npos;
}

// First bytes of null, bool, int and float texts (digits aside).
constexpr std::string_view kCoreTypedOpeners = "~nNtTfF+-.";
// First bytes of what yaml11_typed_re matches (digits aside).
constexpr std::string_view kYaml11TypedOpeners = "yYnNoO<=+-.";

}  // namespace

Kind resolve_plain_scalar(std::string_view text) {
  if (!may_open_typed(text, kCoreTypedOpeners)) return Kind::String;
  if (null_re().is_match(text)) return Kind::Null;
  if (bool_re().is_match(text)) return Kind::Bool;
  if (int_re().is_match(text)) return Kind::Int;
  if (float_re().is_match(text)) return Kind::Float;
  return Kind::String;
}

// ---- Reading -----------------------------------------------------------------

size_t estimate_nesting(std::string_view text) {
  size_t deepest = 0;
  std::vector<size_t> open_indents;
  size_t flow = 0;
  for (std::string_view line : core::text::each_line(text)) {
    size_t indent = 0;
    while (indent < line.size() && line[indent] == ' ') ++indent;
    const std::string_view rest = line.substr(indent);
    if (core::text::trim_ascii(rest).empty() || rest.front() == '#') continue;
    while (!open_indents.empty() && open_indents.back() >= indent) open_indents.pop_back();
    open_indents.push_back(indent);

    size_t indicators = 0;
    size_t line_flow = flow;
    for (size_t i = 0; i < rest.size(); ++i) {
      const char c = rest[i];
      if (c == '-' || c == '?' || c == ':') {
        if (i + 1 == rest.size() || rest[i + 1] == ' ' || rest[i + 1] == '\t') ++indicators;
      } else if (c == '[' || c == '{') {
        line_flow = std::max(line_flow, ++flow);
      } else if ((c == ']' || c == '}') && flow > 0) {
        --flow;
      }
    }
    deepest = std::max(deepest, open_indents.size() + indicators + line_flow);
  }
  return deepest;
}

namespace {

bool literal_fits(std::string_view s);  // with the writer, below

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr bool is_break(char c) { return c == '\n' || c == '\r'; }

// Where a node's content starts, from where the reader marks it: past its
// anchor and tag, and the blanks, line breaks and comments after them.
size_t content_start(std::string_view text, size_t at) {
  while (at < text.size()) {
    const char c = text[at];
    if (c == '&' || c == '!') {
      while (at < text.size() && !core::text::is_ascii_blank(text[at]) && !is_break(text[at])) ++at;
    } else if (core::text::is_ascii_blank(c) || is_break(c)) {
      ++at;
    } else if (c == '#') {
      at = std::min(text.find('\n', at), text.size());
    } else {
      break;
    }
  }
  return at;
}

// A quoted scalar that runs over a line break, escaped or not: the reader
// folds the break into a blank or drops it.
bool quoted_spans_lines(std::string_view text, size_t at) {
  const char quote = text[at];
  for (size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (is_break(c)) return true;
    if (c == '\\' && quote == '"') {
      if (++i < text.size() && is_break(text[i])) return true;
    } else if (c == quote) {
      if (quote == '\'' && i + 1 < text.size() && text[i + 1] == '\'') {
        ++i;
        continue;
      }
      return false;
    }
  }
  return false;
}

// A folded block whose reading joins lines: between its first and last
// line that hold text, the value keeps fewer line breaks than the block
// has, since a break between two lines of the block's indentation becomes a
// blank and one before empty lines is dropped. The block ends at the first
// line holding text that is less indented than its first such line, or than
// an explicit indentation indicator. That indicator counts from the parent's
// indentation, unknown here; taking the parent at column 0 can only lengthen
// the block, and a longer block is only ever judged to join more.
bool folded_joins_lines(std::string_view text, size_t at, std::string_view value) {
  const size_t value_begin = value.find_first_not_of('\n');
  if (value_begin == std::string_view::npos) return false;
  const std::string_view kept = value.substr(value_begin, value.find_last_not_of('\n') + 1 - value_begin);
  const size_t header_end = text.find('\n', at);
  if (header_end == std::string_view::npos) return false;
  size_t indent = std::string_view::npos;
  for (size_t i = at + 1; i < std::min(header_end, at + 3); ++i) {
    if (text[i] >= '1' && text[i] <= '9') indent = static_cast<size_t>(text[i] - '0');
  }
  size_t first = std::string_view::npos;
  size_t last = 0;
  size_t line_index = 0;
  for (size_t begin = header_end + 1; begin < text.size(); ++line_index) {
    const size_t end = std::min(text.find('\n', begin), text.size());
    const std::string_view line = text.substr(begin, end - begin);
    begin = end + 1;
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    const size_t spaces = std::min(line.find_first_not_of(' '), line.size());
    if (indent == std::string_view::npos) indent = spaces;
    if (spaces < indent) break;
    if (first == std::string_view::npos) first = line_index;
    last = line_index;
  }
  if (first == std::string_view::npos) return false;
  return static_cast<size_t>(std::count(kept.begin(), kept.end(), '\n')) < last - first;
}

// Whether the scalar the reader marks at `at` (a byte of `text`), read as
// `value`, stands on lines the value does not keep apart, so that no
// rewrite of the document gives them back: a plain scalar continued on a
// further line (its value is then not its text), a quoted one over a line
// break, a folded block that joins lines, or a literal block of several
// lines that the writer could not write as a literal block again.
bool scalar_joins_lines(std::string_view text, size_t at, std::string_view value) {
  at = content_start(text, at);
  // A mark that does not lead to the scalar's text: take no chances.
  if (at >= text.size()) return true;
  switch (text[at]) {
    case '"':
    case '\'':
      return quoted_spans_lines(text, at);
    case '|':
      return value.find('\n') != std::string_view::npos && !literal_fits(value);
    case '>':
      return folded_joins_lines(text, at, value);
    default:
      return text.compare(at, value.size(), value) != 0;
  }
}

constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

// One node of the graph yaml-cpp's own loader builds from the parse events.
// Aliases share nodes there, so they share indices here.
struct GraphNode {
  enum class Type { Null, Scalar, Sequence, Map };
  Type type = Type::Null;
  std::string tag;
  std::string scalar;
  std::vector<size_t> items;
  std::vector<std::pair<size_t, size_t>> pairs;  // in document order, repeats kept
};

// Builds the first document's node graph from the parse events, as yaml-cpp's
// loader does (a node is a key when its map has no key waiting), in the same
// pass that bounds them: the YAML reader can keep emitting nodes for ever on
// some malformed inputs (an unclosed quote after a flow of commas among
// them), so past `cap` events, or at a second document, the read stops.
class GraphBuilder final : public YAML::EventHandler {
 public:
  using Type = GraphNode::Type;

  // `lines_of`: the text read, when no scalar of it may join its lines; the
  // first that does stops the read.
  GraphBuilder(size_t cap, std::optional<std::string_view> lines_of) : cap_(cap), lines_of_(lines_of) {
    // The reader's marks count from after a byte order mark.
    if (lines_of_ && lines_of_->starts_with(kByteOrderMark)) mark_offset_ = kByteOrderMark.size();
  }

  void OnDocumentStart(const YAML::Mark&) override {
    count();
    if (++documents_ > 1) throw std::length_error("more than one YAML document");
  }
  void OnDocumentEnd() override { count(); }
  void OnNull(const YAML::Mark&, YAML::anchor_t anchor) override {
    count();
    push(create(Type::Null, std::string(), anchor));
    pop();
  }
  void OnAlias(const YAML::Mark&, YAML::anchor_t anchor) override {
    count();
    push(anchors_.at(anchor));
    pop();
  }
  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    count();
    if (lines_of_) {
      const size_t at = mark_offset_ + static_cast<size_t>(std::max(0, mark.pos));
      if (scalar_joins_lines(*lines_of_, at, value)) throw std::invalid_argument("a YAML scalar joins lines");
    }
    const size_t node = create(Type::Scalar, tag, anchor);
    nodes_[node].scalar = value;
    push(node);
    pop();
  }
  void OnSequenceStart(const YAML::Mark&, const std::string& tag, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    count();
    push(create(Type::Sequence, tag, anchor));
  }
  void OnSequenceEnd() override {
    count();
    pop();
  }
  void OnMapStart(const YAML::Mark&, const std::string& tag, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    count();
    push(create(Type::Map, tag, anchor));
    ++map_depth_;
  }
  void OnMapEnd() override {
    count();
    --map_depth_;
    pop();
  }

  size_t documents() const { return documents_; }
  const std::vector<GraphNode>& nodes() const { return nodes_; }
  std::optional<size_t> root() const { return root_; }

 private:
  void count() {
    if (++events_ > cap_) throw std::length_error("too many YAML events");
  }

  size_t create(Type type, const std::string& tag, YAML::anchor_t anchor) {
    GraphNode& created = nodes_.emplace_back();
    created.type = type;
    created.tag = tag;
    const size_t node = nodes_.size() - 1;
    if (anchor != 0) {
      if (anchors_.size() <= anchor) anchors_.resize(anchor + 1);
      anchors_[anchor] = node;
    }
    return node;
  }

  void push(size_t node) {
    const bool needs_key = !stack_.empty() && nodes_[stack_.back()].type == Type::Map &&
                           keys_.size() < map_depth_;
    stack_.push_back(node);
    if (needs_key) keys_.emplace_back(node, false);
  }

  void pop() {
    const size_t node = stack_.back();
    stack_.pop_back();
    if (stack_.empty()) {
      root_ = node;
      return;
    }
    GraphNode& collection = nodes_[stack_.back()];
    if (collection.type == Type::Sequence) {
      collection.items.push_back(node);
    } else if (collection.type == Type::Map) {
      std::pair<size_t, bool>& key = keys_.back();
      if (key.second) {
        collection.pairs.emplace_back(key.first, node);
        keys_.pop_back();
      } else {
        key.second = true;
      }
    }
  }

  size_t cap_;
  std::optional<std::string_view> lines_of_;
  size_t mark_offset_ = 0;
  size_t events_ = 0;
  size_t documents_ = 0;
  std::vector<GraphNode> nodes_;
  std::vector<size_t> anchors_;
  std::vector<size_t> stack_;
  std::vector<std::pair<size_t, bool>> keys_;  // a map's key and whether it is complete
  size_t map_depth_ = 0;
  std::optional<size_t> root_;
};

class Converter {
 public:
  using Type = GraphNode::Type;

  Converter(const std::vector<GraphNode>& nodes, size_t max_depth, size_t budget)
      : nodes_(nodes), max_depth_(max_depth), budget_(budget) {}

  // Aliases share nodes, so a document can describe a graph far larger than
  // its text, or a cycle; the depth bound and the node budget stop both. A
  // document without a root reads as an untagged null.
  std::optional<YamlValue> convert(std::optional<size_t> node, size_t depth) {
    if (depth > max_depth_ || budget_ == 0) return std::nullopt;
    --budget_;
    if (!node) return YamlValue::null();
    const GraphNode& n = nodes_[*node];
    const std::string& tag = n.tag;
    const bool untagged = tag.empty() || tag == "?" || tag == "!";
    switch (n.type) {
      case Type::Null:
        if (untagged || tag == std::string(kCoreTagPrefix) + "null") return YamlValue::null();
        if (tag == std::string(kCoreTagPrefix) + "str") return YamlValue::string("");
        return YamlValue::tagged(tag, YamlValue::null());
      case Type::Scalar:
        return scalar(tag, n.scalar);
      case Type::Sequence: {
        std::vector<YamlValue> items;
        items.reserve(n.items.size());
        for (const size_t item : n.items) {
          std::optional<YamlValue> v = convert(item, depth + 1);
          if (!v) return std::nullopt;
          items.push_back(std::move(*v));
        }
        return wrap(tag, "seq", YamlValue::sequence(std::move(items)));
      }
      case Type::Map: {
        MappingPairs pairs;
        pairs.reserve(n.pairs.size());
        for (const auto& [key_node, value_node] : n.pairs) {
          std::optional<YamlValue> key = convert(key_node, depth + 1);
          if (!key) return std::nullopt;
          std::optional<YamlValue> value = convert(value_node, depth + 1);
          if (!value) return std::nullopt;
          // A repeated key is not YAML a rewrite can keep: one of the two
          // pairs would vanish. Such text is usually a log whose lines look
          // like "key: value", so it is left to the plugins for text.
          if (pairs.find(*key) != nullptr) return std::nullopt;
          pairs.append(std::move(*key), std::move(*value));
        }
        return wrap(tag, "map", YamlValue::mapping(pairs.take()));
      }
    }
    return std::nullopt;
  }

 private:
  static YamlValue wrap(const std::string& tag, std::string_view core_name, YamlValue value) {
    if (tag.empty() || tag == "?" || tag == "!") return value;
    if (tag.starts_with(kCoreTagPrefix) && tag.substr(kCoreTagPrefix.size()) == core_name) {
      return value;
    }
    return YamlValue::tagged(tag, std::move(value));
  }

  static YamlValue scalar(const std::string& tag, const std::string& text) {
    if (tag == "?") {
      const Kind kind = resolve_plain_scalar(text);
      return kind == Kind::String ? YamlValue::string(text, true) : YamlValue::scalar(kind, text);
    }
    if (tag.empty() || tag == "!") return YamlValue::string(text);
    if (tag.starts_with(kCoreTagPrefix)) {
      const std::string_view name = std::string_view(tag).substr(kCoreTagPrefix.size());
      if (name == "str") return YamlValue::string(text);
      const Kind resolved = resolve_plain_scalar(text);
      if ((name == "int" && resolved == Kind::Int) || (name == "bool" && resolved == Kind::Bool) ||
          (name == "float" && (resolved == Kind::Float || resolved == Kind::Int)) ||
          (name == "null" && resolved == Kind::Null)) {
        return resolved == Kind::Null ? YamlValue::null() : YamlValue::scalar(resolved, text);
      }
    }
    return YamlValue::tagged(tag, YamlValue::string(text));
  }

  const std::vector<GraphNode>& nodes_;
  size_t max_depth_;
  size_t budget_;
};

size_t node_budget(size_t text_size, const ReadLimits& limits) {
  const size_t per_byte = limits.nodes_per_byte == 0 ? 0 : text_size;
  const size_t scaled = (limits.nodes_per_byte != 0 && per_byte > limits.max_nodes / limits.nodes_per_byte)
                            ? limits.max_nodes
                            : per_byte * limits.nodes_per_byte;
  return std::min(std::max(scaled, limits.min_nodes), limits.max_nodes);
}

std::optional<YamlValue> read_document(std::string_view text, const ReadLimits& limits, bool keep_lines) {
  if (estimate_nesting(text) > limits.max_depth) return std::nullopt;
  // A well-formed document has at most a few events per byte.
  GraphBuilder builder(4 * text.size() + 64, keep_lines ? std::optional(text) : std::nullopt);
  try {
    std::istringstream stream{std::string(text)};
    YAML::Parser parser(stream);
    while (parser.HandleNextDocument(builder)) {
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (builder.documents() != 1) return std::nullopt;
  try {
    return Converter(builder.nodes(), limits.max_depth, node_budget(text.size(), limits))
        .convert(builder.root(), 0);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<YamlValue> read_yaml_document(std::string_view text, const ReadLimits& limits) {
  return read_document(text, limits, /*keep_lines=*/false);
}

std::optional<YamlValue> read_document_keeping_lines(std::string_view text, const ReadLimits& limits) {
  return read_document(text, limits, /*keep_lines=*/true);
}

// ---- Writing -----------------------------------------------------------------

namespace {

// Characters a YAML document may not hold raw: they are written as escapes
// inside double quotes.
bool needs_escape(char32_t c) {
  if (c < 0x20) return c != '\n' && c != '\t';
  return c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF;
}

bool any_needs_escape(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const core::text::Decoded d = core::text::decode_at(s, i);
    if (needs_escape(d.value) || (d.value == core::text::kReplacementChar && d.size == 1 &&
                                  static_cast<unsigned char>(s[i]) >= 0x80)) {
      return true;
    }
    i += d.size;
  }
  return false;
}

std::string double_quoted(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const core::text::Decoded d = core::text::decode_at(s, i);
    const char32_t c = d.value;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0: out += "\\0"; break;
      case 0x07: out += "\\a"; break;
      case 0x08: out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case 0x0B: out += "\\v"; break;
      case 0x0C: out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case 0x1B: out += "\\e"; break;
      case 0x2028: out += "\\L"; break;
      case 0x2029: out += "\\P"; break;
      default:
        if (needs_escape(c)) {
          char buf[12];
          std::snprintf(buf, sizeof buf, c < 0x100 ? "\\x%02X" : "\\u%04X", static_cast<unsigned>(c));
          out += buf;
        } else {
          // Valid characters are copied as they are; an invalid byte decodes
          // to U+FFFD and is written as that character.
          core::text::append_utf8(out, c);
        }
    }
    i += d.size;
  }
  out += '"';
  return out;
}

std::string single_quoted(std::string_view s) {
  std::string out = "'";
  out += core::text::replace_all(s, "'", "''");
  out += '\'';
  return out;
}

// Plain style reads back as this very string. `strict` also keeps clear of
// what YAML 1.1 readers would type; `line_start` means the scalar begins a
// line, where "---" and "..." mark documents.
bool plain_reads_back(std::string_view s, bool strict, bool line_start) {
  if (s.empty() || resolve_plain_scalar(s) != Kind::String) return false;
  if (strict && may_open_typed(s, kYaml11TypedOpeners) && yaml11_typed_re().is_match(s)) return false;
  if (std::string_view("[]{},#&*!|>'\"%@`?:").find(s.front()) != std::string_view::npos) {
    return false;
  }
  if (s.front() == '-' && (s.size() == 1 || core::text::is_ascii_blank(s[1]))) return false;
  if (line_start && (s.starts_with("---") || s.starts_with("..."))) return false;
  if (core::text::is_ascii_blank(s.front()) || core::text::is_ascii_blank(s.back()) || s.back() == ':') return false;
  if (s.find('\n') != std::string_view::npos) return false;
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] == ':' && core::text::is_ascii_blank(s[i + 1])) return false;
    if (core::text::is_ascii_blank(s[i]) && s[i + 1] == '#') return false;
  }
  return !any_needs_escape(s);
}

// A multi-line string that a literal block restores exactly: at most one final
// line feed, no blank-only lines and a first line without leading blanks
// (which would change the block's detected indentation).
bool literal_fits(std::string_view s) {
  if (s.find('\n') == std::string_view::npos || any_needs_escape(s)) return false;
  std::string_view body = s;
  if (body.ends_with('\n')) body.remove_suffix(1);
  if (body.empty() || body.ends_with('\n')) return false;
  bool seen_content = false;
  for (std::string_view line : core::text::split(body, "\n")) {
    if (line.empty()) continue;
    if (core::text::trim_ascii(line).empty()) return false;
    if (!seen_content && core::text::is_ascii_blank(line.front())) return false;
    seen_content = true;
  }
  return seen_content;
}

std::string format_tag(const std::string& tag) {
  if (tag.starts_with(kCoreTagPrefix)) return "!!" + tag.substr(kCoreTagPrefix.size());
  if (tag.starts_with('!')) return tag;
  return "!<" + tag + ">";
}

class Writer {
 public:
  std::string take() { return std::move(out_); }

  void document(const YamlValue& v) {
    if (is_nonempty_collection(v)) {
      block(v, 0);
    } else if (v.kind == Kind::Tagged && is_nonempty_collection(v.items[0])) {
      out_ += format_tag(v.text);
      out_ += '\n';
      block(v.items[0], 2);
    } else {
      after_indicator(v, 0, true);
    }
  }

 private:
  static bool is_nonempty_collection(const YamlValue& v) {
    return (v.kind == Kind::Sequence && !v.items.empty()) ||
           (v.kind == Kind::Mapping && !v.pairs.empty());
  }

  void spaces(size_t n) { out_.append(n, ' '); }

  // The one-line form of a scalar, or nothing when it needs a literal block.
  static std::optional<std::string> inline_scalar(const YamlValue& v, bool line_start) {
    switch (v.kind) {
      case Kind::Null: return std::string("null");
      case Kind::Bool:
      case Kind::Int:
      case Kind::Float: return v.text;
      case Kind::String:
        if (v.expands_to) return reference_scalar(v, line_start);
        if (plain_reads_back(v.text, !v.plain, line_start)) return v.text;
        if (literal_fits(v.text)) return std::nullopt;
        if (v.text.find('\n') != std::string::npos || any_needs_escape(v.text)) {
          return double_quoted(v.text);
        }
        return single_quoted(v.text);
      default: return std::nullopt;
    }
  }

  // A reference is expanded in place at restoration, inside whatever quotes
  // it stands in: it takes the style its expansion needs, where one fits.
  static std::string reference_scalar(const YamlValue& v, bool line_start) {
    const std::string& restored = *v.expands_to;
    if (plain_reads_back(restored, !v.plain, line_start) &&
        plain_reads_back(v.text, false, line_start)) {
      return v.text;
    }
    const auto holds_any = [&](std::string_view chars) {
      return restored.find_first_of(chars) != std::string::npos ||
             v.text.find_first_of(chars) != std::string::npos;
    };
    if (!any_needs_escape(restored) && !holds_any("\n")) {
      if (!holds_any("'")) return "'" + v.text + "'";
      if (!holds_any("\"\\")) return "\"" + v.text + "\"";
    }
    // No style holds the expansion as it is; the reference itself stays
    // well-formed.
    return plain_reads_back(v.text, false, line_start) ? v.text : single_quoted(v.text);
  }

  // A scalar to the end of its line; a literal block's lines at `indent`.
  void scalar_line(const YamlValue& v, size_t indent, bool line_start) {
    if (std::optional<std::string> text = inline_scalar(v, line_start)) {
      out_ += *text;
      out_ += '\n';
      return;
    }
    std::string_view body = v.text;
    const bool final_feed = body.ends_with('\n');
    if (final_feed) body.remove_suffix(1);
    out_ += final_feed ? "|\n" : "|-\n";
    for (std::string_view line : core::text::split(body, "\n")) {
      if (!line.empty()) {
        spaces(indent);
        out_ += line;
      }
      out_ += '\n';
    }
  }

  // A node that continues the current line (after "- ", "? " or ": "); its
  // further lines start at `indent`.
  void after_indicator(const YamlValue& v, size_t indent, bool line_start = false) {
    switch (v.kind) {
      case Kind::Sequence:
        if (v.items.empty()) {
          out_ += "[]\n";
          return;
        }
        for (size_t i = 0; i < v.items.size(); ++i) {
          if (i > 0) spaces(indent);
          out_ += "- ";
          after_indicator(v.items[i], indent + 2);
        }
        return;
      case Kind::Mapping:
        if (v.pairs.empty()) {
          out_ += "{}\n";
          return;
        }
        for (size_t i = 0; i < v.pairs.size(); ++i) {
          if (i > 0) spaces(indent);
          pair(v.pairs[i], indent, i == 0 ? line_start : indent == 0);
        }
        return;
      case Kind::Tagged:
        out_ += format_tag(v.text);
        tagged_inner(v.items[0], indent);
        return;
      default:
        scalar_line(v, std::max<size_t>(indent, 2), line_start);
        return;
    }
  }

  // What follows a tag: a scalar or an empty collection on the same line, a
  // block collection indented under it.
  void tagged_inner(const YamlValue& inner, size_t indent) {
    if (is_nonempty_collection(inner)) {
      out_ += '\n';
      block(inner, indent);
    } else {
      out_ += ' ';
      after_indicator(inner, indent);
    }
  }

  // A non-empty collection on fresh lines at `indent`.
  void block(const YamlValue& v, size_t indent) {
    if (v.kind == Kind::Sequence) {
      for (const YamlValue& item : v.items) {
        spaces(indent);
        out_ += "- ";
        after_indicator(item, indent + 2);
      }
    } else {
      for (const YamlValue::Pair& p : v.pairs) {
        spaces(indent);
        pair(p, indent, indent == 0);
      }
    }
  }

  // An implicit key must be one line of at most 1024 characters.
  static std::optional<std::string> simple_key(const YamlValue& key, bool line_start) {
    if (!key.is_scalar()) return std::nullopt;
    std::optional<std::string> text = inline_scalar(key, line_start);
    if (!text || text->size() > 1024) return std::nullopt;
    return text;
  }

  void pair(const YamlValue::Pair& p, size_t indent, bool line_start) {
    const auto& [key, value] = p;
    if (std::optional<std::string> k = simple_key(key, line_start)) {
      out_ += *k;
      out_ += ':';
      map_value(value, indent);
      return;
    }
    out_ += "? ";
    after_indicator(key, indent + 2);
    spaces(indent);
    out_ += ": ";
    after_indicator(value, indent + 2);
  }

  // The value after "key:".
  void map_value(const YamlValue& v, size_t indent) {
    if (v.kind == Kind::Mapping && !v.pairs.empty()) {
      out_ += '\n';
      block(v, indent + 2);
    } else if (v.kind == Kind::Sequence && !v.items.empty()) {
      // A block sequence under a key stands at the key's indentation.
      out_ += '\n';
      block(v, indent);
    } else {
      out_ += ' ';
      after_indicator(v, indent + 2);
    }
  }

  std::string out_;
};

}  // namespace

std::string write_yaml_document(const YamlValue& value) {
  Writer w;
  w.document(value);
  return w.take();
}

}  // namespace quellarix::plugins::yaml_plugin
