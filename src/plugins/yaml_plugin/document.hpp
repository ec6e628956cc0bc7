// The YAML value tree of the YAML plugin, read from text through yaml-cpp and
// written back by the plugin's own block-style writer. Reading is bounded: the
// nesting is estimated before yaml-cpp sees the text, and alias expansion may
// not build more nodes than a budget tied to the text's size.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quellarix::plugins::yaml_plugin {

// One node of a document. Scalars keep the text they were written with:
// bools and numbers are written back as they stood, so nothing is reformatted.
struct YamlValue {
  enum class Kind { Null, Bool, Int, Float, String, Sequence, Mapping, Tagged };
  using Pair = std::pair<YamlValue, YamlValue>;

  Kind kind = Kind::Null;
  // The scalar's text (for Tagged, the tag as the reader reports it).
  std::string text;
  // A String that stood in plain style: it is written plain again whenever
  // plain style still reads back as the same string.
  bool plain = false;
  // A String that is a dictionary reference (or holds one) stands for this
  // text once restored: it is quoted as that text needs, so the restored
  // document reads back the same.
  std::optional<std::string> expands_to;
  std::vector<YamlValue> items;  // Sequence elements; for Tagged, the one inner value
  std::vector<Pair> pairs;       // Mapping pairs in document order, keys unique

  static YamlValue null() { return {}; }
  static YamlValue string(std::string s, bool plain = false) {
    YamlValue v;
    v.kind = Kind::String;
    v.text = std::move(s);
    v.plain = plain;
    return v;
  }
  static YamlValue scalar(Kind kind, std::string s) {
    YamlValue v;
    v.kind = kind;
    v.text = std::move(s);
    return v;
  }
  static YamlValue sequence(std::vector<YamlValue> items = {}) {
    YamlValue v;
    v.kind = Kind::Sequence;
    v.items = std::move(items);
    return v;
  }
  static YamlValue mapping(std::vector<Pair> pairs = {}) {
    YamlValue v;
    v.kind = Kind::Mapping;
    v.pairs = std::move(pairs);
    return v;
  }
  static YamlValue tagged(std::string tag, YamlValue inner) {
    YamlValue v;
    v.kind = Kind::Tagged;
    v.text = std::move(tag);
    v.items.push_back(std::move(inner));
    return v;
  }

  bool is_scalar() const {
    return kind != Kind::Sequence && kind != Kind::Mapping && kind != Kind::Tagged;
  }

  // Same kind and contents; `plain` and `expands_to` are layout, not value,
  // and are ignored.
  friend bool operator==(const YamlValue& a, const YamlValue& b);
};

// The pairs of a mapping under construction, in the order they came, each
// key once. A wide map (a schema's fields, a flat list of keys) holds
// thousands of keys: past a few, a key is looked for by a hash of its kind
// and text, not compared with every key before it.
class MappingPairs {
 public:
  // The pair whose key equals `key`, or null.
  [[nodiscard]] YamlValue::Pair* find(const YamlValue& key);
  // Appends a pair; its key must not be there yet (find).
  void append(YamlValue&& key, YamlValue&& value);
  // A key equal to one already there replaces that pair's value in its
  // earlier position; any other pair is appended.
  void insert_or_assign(YamlValue&& key, YamlValue&& value);
  void reserve(size_t count) { pairs_.reserve(count); }
  // The pairs; nothing may be added afterwards.
  [[nodiscard]] std::vector<YamlValue::Pair> take() { return std::move(pairs_); }

 private:
  static size_t hash_of(const YamlValue& key);
  void index(size_t position);

  std::vector<YamlValue::Pair> pairs_;
  // Positions of the pairs by the hash of their key, once there are more
  // than a few; empty until then.
  std::unordered_multimap<size_t, size_t> by_hash_;
};

struct ReadLimits {
  size_t max_depth = 256;  // nesting the reader accepts at all
  size_t min_nodes = 4096;  // alias expansion budget: at least this many nodes,
  size_t nodes_per_byte = 16;  // or this many per byte of text,
  size_t max_nodes = size_t{1} << 22;  // and never more than this
};

// A cheap upper bound on the nesting of a YAML text: open indentation levels
// plus block indicators on a line plus open flow brackets. Used to refuse
// texts yaml-cpp would recurse too deeply on before it sees them.
size_t estimate_nesting(std::string_view text);

// The one document of the text, or nothing when the text is not exactly one
// well-formed YAML document, nests deeper than the limit, or expands its
// aliases beyond the node budget.
std::optional<YamlValue> read_yaml_document(std::string_view text, const ReadLimits& limits = {});

// As read_yaml_document, and nothing also when reading the text joins its
// lines: a plain or quoted scalar continued on a further line reads as one
// line, a folded block's lines fold together, and a literal block that no
// literal block can write back would be written on one line. Any rewrite of
// such a document loses the line ends between them.
std::optional<YamlValue> read_document_keeping_lines(std::string_view text, const ReadLimits& limits = {});

// The document in block style, ending with a line feed, without document
// markers. Strings are quoted only where plain style would read back as
// another value or not at all.
std::string write_yaml_document(const YamlValue& value);

// The kind a plain scalar's text resolves to (the YAML core schema).
YamlValue::Kind resolve_plain_scalar(std::string_view text);

}  // namespace quellarix::plugins::yaml_plugin
