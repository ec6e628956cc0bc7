#include "core/plugin_config_loader/json_form.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace quellarix::core::plugin_config_loader {
namespace {

constexpr size_t kMaxDepth = 128;

// A parsed JSON value that remembers where it ended in the text, so that
// errors found while mapping it onto a record can still name a position.
// RapidJSON's DOM keeps no positions, hence this small tree.
struct Member;

struct Node {
  enum class Kind { Null, Bool, NegInt, PosInt, Double, String, Array, Object };
  Kind kind = Kind::Null;
  size_t end = 0;
  bool boolean = false;
  int64_t neg_int = 0;
  uint64_t pos_int = 0;
  double dbl = 0.0;
  std::string str;
  std::vector<Node> items;
  std::vector<Member> members;
};

struct Member {
  std::string key;
  size_t key_end = 0;
  Node value;
};

// Builds the tree from RapidJSON's events. Containers under construction
// live on an explicit stack, so deep input cannot exhaust the call stack.
class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
 public:
  explicit TreeBuilder(const rapidjson::MemoryStream& stream) : stream_(stream) {}

  bool Null() { return scalar(Node{}); }
  bool Bool(bool b) {
    Node n;
    n.kind = Node::Kind::Bool;
    n.boolean = b;
    return scalar(std::move(n));
  }
  bool Int(int i) { return Int64(i); }
  bool Uint(unsigned u) { return Uint64(u); }
  bool Int64(int64_t i) {
    if (i >= 0) return Uint64(static_cast<uint64_t>(i));
    Node n;
    n.kind = Node::Kind::NegInt;
    n.neg_int = i;
    return scalar(std::move(n));
  }
  bool Uint64(uint64_t u) {
    Node n;
    n.kind = Node::Kind::PosInt;
    n.pos_int = u;
    return scalar(std::move(n));
  }
  bool Double(double d) {
    Node n;
    n.kind = Node::Kind::Double;
    n.dbl = d;
    return scalar(std::move(n));
  }
  bool String(const char* s, rapidjson::SizeType len, bool) {
    Node n;
    n.kind = Node::Kind::String;
    n.str.assign(s, len);
    return scalar(std::move(n));
  }
  bool Key(const char* s, rapidjson::SizeType len, bool) {
    pending_keys_.back() = {std::string(s, len), stream_.Tell()};
    return true;
  }
  bool StartObject() { return open(Node::Kind::Object); }
  bool StartArray() { return open(Node::Kind::Array); }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool EndArray(rapidjson::SizeType) { return close(); }

  bool depth_exceeded() const { return depth_exceeded_; }
  Node take_root() { return std::move(root_); }

 private:
  bool open(Node::Kind kind) {
    if (open_.size() >= kMaxDepth) {
      depth_exceeded_ = true;
      return false;
    }
    Node n;
    n.kind = kind;
    open_.push_back(std::move(n));
    pending_keys_.emplace_back();
    return true;
  }
  bool close() {
    Node done = std::move(open_.back());
    open_.pop_back();
    pending_keys_.pop_back();
    // The iterative parser reports the end of a container before it takes
    // the closing bracket.
    done.end = stream_.Tell() + 1;
    attach(std::move(done));
    return true;
  }
  bool scalar(Node n) {
    n.end = stream_.Tell();
    attach(std::move(n));
    return true;
  }
  void attach(Node n) {
    if (open_.empty()) {
      root_ = std::move(n);
      return;
    }
    Node& parent = open_.back();
    if (parent.kind == Node::Kind::Array) {
      parent.items.push_back(std::move(n));
      return;
    }
    auto& [key, key_end] = pending_keys_.back();
    parent.members.push_back(Member{std::move(key), key_end, std::move(n)});
  }

  const rapidjson::MemoryStream& stream_;
  std::vector<Node> open_;
  std::vector<std::pair<std::string, size_t>> pending_keys_;
  Node root_;
  bool depth_exceeded_ = false;
};

// " at line L column C" for the position after `consumed` bytes of `text`;
// the column counts the bytes read on that line.
std::string position(std::string_view text, size_t consumed) {
  consumed = std::min(consumed, text.size());
  std::string_view before = text.substr(0, consumed);
  size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
  size_t line_start = before.rfind('\n');
  size_t column = line_start == std::string_view::npos ? consumed : consumed - line_start - 1;
  return fmt::format(" at line {} column {}", line, column);
}

std::string format_double(double d) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string out(buf, ec == std::errc{} ? end : buf);
  if (out.find_first_of(".eEn") == std::string::npos) out += ".0";
  return out;
}

// How an unexpected value is named in a type error.
std::string describe(const Node& n) {
  switch (n.kind) {
    case Node::Kind::Null: return "null";
    case Node::Kind::Bool: return fmt::format("boolean `{}`", n.boolean);
    case Node::Kind::NegInt: return fmt::format("integer `{}`", n.neg_int);
    case Node::Kind::PosInt: return fmt::format("integer `{}`", n.pos_int);
    case Node::Kind::Double: return fmt::format("floating point `{}`", format_double(n.dbl));
    case Node::Kind::String: return fmt::format("string \"{}\"", n.str);
    case Node::Kind::Array: return "sequence";
    case Node::Kind::Object: return "map";
  }
  return "value";
}

// Maps the tree onto the records. The first failure is kept and every read
// after it is abandoned.
class RecordReader {
 public:
  explicit RecordReader(std::string_view text) : text_(text) {}

  const std::string& error() const { return error_; }

  bool fail(size_t at, std::string message) {
    error_ = std::move(message) + position(text_, at);
    return false;
  }
  bool type_error(const Node& n, std::string_view expected) {
    return fail(n.end, fmt::format("invalid type: {}, expected {}", describe(n), expected));
  }

  bool read(const Node& n, std::string& out) {
    if (n.kind != Node::Kind::String) return type_error(n, "a string");
    out = n.str;
    return true;
  }
  bool read(const Node& n, bool& out) {
    if (n.kind != Node::Kind::Bool) return type_error(n, "a boolean");
    out = n.boolean;
    return true;
  }
  bool read(const Node& n, uint32_t& out) {
    if (n.kind == Node::Kind::NegInt ||
        (n.kind == Node::Kind::PosInt && n.pos_int > std::numeric_limits<uint32_t>::max())) {
      return fail(n.end, fmt::format("invalid value: {}, expected u32", describe(n)));
    }
    if (n.kind != Node::Kind::PosInt) return type_error(n, "u32");
    out = static_cast<uint32_t>(n.pos_int);
    return true;
  }
  bool read(const Node& n, std::optional<std::string>& out) {
    if (n.kind == Node::Kind::Null) {
      out.reset();
      return true;
    }
    std::string s;
    if (!read(n, s)) return false;
    out = std::move(s);
    return true;
  }
  template <typename T>
  bool read(const Node& n, std::vector<T>& out) {
    if (n.kind != Node::Kind::Array) return type_error(n, "a sequence");
    out.clear();
    for (const Node& item : n.items) {
      T value{};
      if (!read(item, value)) return false;
      out.push_back(std::move(value));
    }
    return true;
  }
  // A repeated key keeps its last value.
  template <typename T>
  bool read(const Node& n, std::map<std::string, T>& out) {
    if (n.kind != Node::Kind::Object) return type_error(n, "a map");
    out.clear();
    for (const Member& m : n.members) {
      T value{};
      if (!read(m.value, value)) return false;
      out.insert_or_assign(m.key, std::move(value));
    }
    return true;
  }

  bool read(const Node& n, RunRouteArgPrefix& out) {
    return read_record(n, "struct RunRouteArgPrefix",
                       {field("command", true, out.command), field("args", false, out.args)});
  }
  bool read(const Node& n, RunParseHints& out) {
    return read_record(n, "struct RunParseHints",
                       {field("options_with_value", false, out.options_with_value),
                        field("inline_value_prefixes", false, out.inline_value_prefixes)});
  }
  bool read(const Node& n, RunRouteConfig& out) {
    return read_record(n, "struct RunRouteConfig",
                       {field("command_keywords", false, out.command_keywords),
                        field("command_regex", false, out.command_regex),
                        field("command_arg_prefixes", false, out.command_arg_prefixes),
                        field("route_group", false, out.route_group)});
  }
  bool read(const Node& n, RunRouteCapability& out) {
    return read_record(n, "struct RunRouteCapability",
                       {field("name", true, out.name), field("enabled", false, out.enabled),
                        field("priority", false, out.priority), field("route", true, out.route),
                        field("skills", false, out.skills),
                        field("workspace_commands", false, out.workspace_commands),
                        field("run_parse_hints", false, out.run_parse_hints),
                        field("run_tool_aliases", false, out.run_tool_aliases),
                        field("run_intents", false, out.run_intents),
                        field("is_fallback", false, out.is_fallback)});
  }

 private:
  struct Field {
    std::string_view name;
    bool required;
    std::function<bool(const Node&)> read;
  };

  template <typename T>
  Field field(std::string_view name, bool required, T& target) {
    return Field{name, required, [this, &target](const Node& n) { return read(n, target); }};
  }

  // A record is an object keyed by field name or an array of field values in
  // declaration order; fields left out keep the defaults already in place.
  bool read_record(const Node& n, std::string_view record, std::vector<Field> fields) {
    if (n.kind == Node::Kind::Object) {
      std::vector<bool> seen(fields.size(), false);
      for (const Member& m : n.members) {
        auto it = std::find_if(fields.begin(), fields.end(),
                               [&](const Field& f) { return f.name == m.key; });
        if (it == fields.end()) continue;
        size_t i = static_cast<size_t>(it - fields.begin());
        if (seen[i]) return fail(m.key_end, fmt::format("duplicate field `{}`", m.key));
        seen[i] = true;
        if (!it->read(m.value)) return false;
      }
      for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].required && !seen[i]) {
          return fail(n.end, fmt::format("missing field `{}`", fields[i].name));
        }
      }
      return true;
    }
    if (n.kind == Node::Kind::Array) {
      auto invalid_length = [&] {
        return fail(n.end, fmt::format("invalid length {}, expected {} with {} elements",
                                       n.items.size(), record, fields.size()));
      };
      if (n.items.size() > fields.size()) return invalid_length();
      for (size_t i = 0; i < fields.size(); ++i) {
        if (i < n.items.size()) {
          if (!fields[i].read(n.items[i])) return false;
        } else if (fields[i].required) {
          return invalid_length();
        }
      }
      return true;
    }
    return type_error(n, record);
  }

  std::string_view text_;
  std::string error_;
};

std::string reader_message(rapidjson::ParseErrorCode code) {
  std::string_view msg = rapidjson::GetParseError_En(code);
  if (!msg.empty() && msg.back() == '.') msg.remove_suffix(1);
  return std::string(msg);
}

}  // namespace

std::optional<RunRouteCapability> parse_run_route_capability(std::string_view json,
                                                             std::string* error) {
  auto report = [&](std::string message) -> std::optional<RunRouteCapability> {
    if (error) *error = std::move(message);
    return std::nullopt;
  };
  // RapidJSON takes a NUL byte for the end of input; no valid document holds
  // one, so whatever precedes it is parsed and the NUL itself is the error.
  std::string_view body = json.substr(0, json.find('\0'));
  rapidjson::MemoryStream stream(body.data(), body.size());
  TreeBuilder builder(stream);
  rapidjson::Reader reader;
  rapidjson::ParseResult ok =
      reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(
          stream, builder);
  if (!ok) {
    if (builder.depth_exceeded()) {
      return report("recursion limit exceeded" + position(json, ok.Offset()));
    }
    return report(reader_message(ok.Code()) + position(json, ok.Offset() + 1));
  }
  if (body.size() != json.size()) {
    return report("trailing characters" + position(json, body.size() + 1));
  }
  Node root = builder.take_root();
  RunRouteCapability capability;
  RecordReader records(json);
  if (!records.read(root, capability)) return report(records.error());
  return capability;
}

}  // namespace quellarix::core::plugin_config_loader
