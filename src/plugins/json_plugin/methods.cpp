#include <utility>

#include "core/dictionary_manager/manager.hpp"
#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "core/utils/json.hpp"
#include "core/utils/roi.hpp"
#include "plugins/infra_tools_common/row_decoder.hpp"
#include "plugins/json_plugin/types.hpp"

namespace quellarix::plugins::json_plugin {

using core::json::Tree;
using core::plugin::CompressResult;
using core::plugin::Detection;

namespace {

// An opening bracket followed by a quoted key and a colon: JSON-ish text
// that neither brackets the whole slice nor holds a balanced object.
const core::regex::Regex& key_pattern() {
  static const core::regex::Regex re(R"([\{\[]\s*"[^"]+"\s*:)");
  return re;
}

// Bracketed at both ends and one JSON value: only such a slice is claimed
// with full confidence, so a stream of records (one object a line) is left to
// the rules below and to plugins that read records.
bool is_one_json_document(std::string_view trimmed) {
  const bool bracketed = (trimmed.front() == '[' && trimmed.back() == ']') ||
                         (trimmed.front() == '{' && trimmed.back() == '}');
  return bracketed && static_cast<bool>(core::json::Document::parse(trimmed));
}

// Whether only array brackets and white space stand before `offset`: the
// text opens with the JSON found there, not with words, a log prefix or code
// around it.
bool opens_with_json_at(std::string_view trimmed, size_t offset) {
  return trimmed.substr(0, offset).find_first_not_of("[ \t\r\n") == std::string_view::npos;
}

// Calls f(match) for each reference token a compact line without its tag
// names, in order: what its restoration expands.
template <class F>
void for_each_reference(std::string_view line, F&& f) {
  for (std::optional<core::regex::Match> m = RESTORE_TOKEN_RE().find(line); m;
       m = RESTORE_TOKEN_RE().find_at(line, m->end)) {
    f(*m);
  }
}

// One compact line without its tag, references expanded, appended to `out`.
// Every reference of a compact line stands inside a JSON string (a key or a
// value), so what it stands for is written back with JSON string escapes: a
// key holding a line feed or a quote restores as "\n" or "\"", and the line
// stays one line. A stored value is written straight from the dictionary.
void append_restored_line(std::string& out, std::string_view line, const core::dictionary_engine::Dictionary& dict) {
  size_t copied = 0;
  const auto append_escaped = [&](std::string_view value) {
    // A value that needs no escape is written as it stands; any other is
    // escaped without its quotes. Room for the rest of the line and its end
    // comes with it: a value may be long, and is then written once.
    const size_t escaped = core::json::string_length(value) - 2;
    out.reserve(out.size() + escaped + (line.size() - copied) + 2);
    if (escaped == value.size()) {
      out.append(value);
      return;
    }
    std::string quoted;
    core::json::append_string(quoted, value);
    out.append(std::string_view(quoted).substr(1, escaped));
  };
  for_each_reference(line, [&](const core::regex::Match& m) {
    out.append(line.substr(copied, m.start - copied));
    copied = m.end;
    const std::string_view ref = m.text;
    const std::string* stored = dict.stored_value(ref);
    if (stored != nullptr && stored->find('$') == std::string::npos) {
      // As Dictionary::resolve pays for it, without its copy.
      if (dict.take_expansion(stored->size() > ref.size() ? stored->size() - ref.size() : 0)) {
        append_escaped(*stored);
      } else {
        out.append(ref);
      }
      return;
    }
    const std::optional<std::string> value = dict.resolve(ref);
    if (value) {
      append_escaped(*value);
    } else {
      out.append(ref);
    }
  });
  out.append(line.substr(copied));
}

// What restoring a compact line without its tag takes from the budget at
// least: each reference it expands pays for what its stored value adds.
size_t restored_line_price(std::string_view line, const core::dictionary_engine::Dictionary& dict) {
  size_t total = 0;
  for_each_reference(line, [&](const core::regex::Match& m) {
    const std::string* stored = dict.stored_value(m.text);
    const size_t added = stored != nullptr && stored->size() > m.text.size() ? stored->size() - m.text.size() : 0;
    total = added > SIZE_MAX - total ? SIZE_MAX : total + added;
  });
  return total;
}

}  // namespace

const core::regex::Regex& RESTORE_TOKEN_RE() {
  static const core::regex::Regex re(R"((\$[MP]\d+))");
  return re;
}

JsonPlugin::JsonPlugin() = default;

// Every text detect takes opens with a bracket or a brace once its leading
// white space is gone.
core::plugin::DetectGate JsonPlugin::gate() const { return {.patterns = {R"(\A\s*[\[{])"}}; }

Detection JsonPlugin::detect(const core::text_slicer::Slice& slice) const {
  const std::string_view t = core::text::trim(slice.content);
  if (t.empty()) return std::nullopt;
  if (is_one_json_document(t)) return 1.0f;
  // Only a whole document is rewritten; a text that merely carries JSON (a
  // log line, a Markdown sample, an error printing its fields, source code)
  // would come back unchanged, so it is left to the plugin of its kind.
  if (const auto object = core::utils::json::extract_json_object(t);
      object && opens_with_json_at(t, object->start)) {
    return 0.85f;
  }
  // A key found where only brackets and blanks stand before it opens at the
  // first other byte with "{", or with the key's quote after a "[" and
  // blanks, or with white space the pattern reads on towards the quote (a
  // vertical tab, a form feed, or a character past ASCII): other texts are
  // settled without a search.
  const size_t first = t.find_first_not_of("[ \t\r\n");
  if (first == std::string_view::npos) return std::nullopt;
  const char c = t[first];
  if (c != '{' && c != '"' && c != '\v' && c != '\f' && static_cast<unsigned char>(c) < 0x80) return std::nullopt;
  if (const auto key = key_pattern().find(t); key && opens_with_json_at(t, key->start)) return 0.8f;
  return std::nullopt;
}

Tree JsonPlugin::compress_json_value_recursive(
    const Tree& value, const core::dictionary_engine::DictionaryEngine& dict) const {
  if (const std::string* s = value.as_string()) {
    if (s->size() > long_string_limit_) return Tree{dict.add_path_layered(*s)};
    return value;
  }
  if (const Tree::Array* items = value.as_array()) {
    Tree::Array out;
    out.reserve(items->size());
    for (const Tree& item : *items) out.push_back(compress_json_value_recursive(item, dict));
    return Tree{std::move(out)};
  }
  if (const Tree::Object* members = value.as_object()) {
    const bool keys_to_macros = dictionary_keys_ && dict.referencing();
    Tree::Object out;
    for (const auto& [key, item] : *members) {
      std::string new_key = keys_to_macros ? dict.add_macro(key) : key;
      // A short key may spell a macro reference that a long key also turns
      // into; as in any rebuilt map, the later member wins.
      out.insert_or_assign(std::move(new_key), compress_json_value_recursive(item, dict));
    }
    return Tree{std::move(out)};
  }
  return value;
}

std::string JsonPlugin::compress_text(std::string_view text,
                                      const core::dictionary_engine::DictionaryEngine& dict) const {
  // Only a text that is one JSON value as a whole is rewritten: dropping the
  // words around an embedded object, or the records after the first, would
  // lose text that nothing restores.
  std::optional<Tree> parsed = core::json::parse_tree(text);
  if (!parsed) return std::string(text);
  std::string json;
  core::json::write_tree(json, compress_json_value_recursive(*parsed, dict));
  std::string candidate;
  candidate.reserve(kTag.size() + json.size() + 1);
  candidate.append(kTag).append(json).push_back('\n');
  return core::utils::roi::prefer_non_expanding(text, std::move(candidate));
}

CompressResult JsonPlugin::compress(const core::text_slicer::Slice& slice,
                                    const core::plugin::PluginContext& ctx) const {
  const auto& dict = ctx.dict;
  CompressResult result;
  result.tokens.push_back(core::compression::Token::text_owned(compress_text(slice.content, dict)));
  result.plugin_name = name();
  return result;
}

core::plugin::Decoded JsonPlugin::decode(std::string_view text,
                                         const core::dictionary_engine::Dictionary& dict) const {
  // Every compact line is restored wherever its slice stands in the text;
  // all other lines pass unchanged. The compact form is one line (line feeds
  // inside strings are escaped).
  if (text.find(kTag) == std::string_view::npos) return core::plugin::Decoded::unchanged();
  return infra_tools_common::decode_rows(text, [&dict](std::string_view line, std::string_view end) {
    std::optional<std::string> row;
    if (line.starts_with(kTag)) {
      row.emplace();
      append_restored_line(*row, line.substr(kTag.size()), dict);
      row->append(end);
    }
    return row;
  });
}

size_t JsonPlugin::decode_price(std::string_view text, const core::dictionary_engine::Dictionary& dict) const {
  return infra_tools_common::price_rows(text, [&dict](std::string_view line) -> size_t {
    return line.starts_with(kTag) ? restored_line_price(line.substr(kTag.size()), dict) : 0;
  });
}

}  // namespace quellarix::plugins::json_plugin
