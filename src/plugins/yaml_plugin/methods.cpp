#include <string>
#include <utility>

#include "core/dictionary_manager/manager.hpp"
#include "core/text/text.hpp"
#include "core/utils/roi.hpp"
#include "plugins/yaml_plugin/early_reject.hpp"
#include "plugins/yaml_plugin/key_line.hpp"
#include "plugins/yaml_plugin/types.hpp"

namespace quellarix::plugins::yaml_plugin {

using core::plugin::CompressResult;
using core::plugin::Detection;

namespace {

constexpr size_t kDetectLines = 20;
constexpr size_t kMinCountedLines = 4;

// Where the next tag line starts at a line start, from `from` on; npos when
// there is none. A rewritten slice may stand anywhere in a restored text.
size_t find_tag_line(std::string_view text, size_t from) {
  for (size_t at = text.find(YamlPlugin::kTagLine, from); at != std::string_view::npos;
       at = text.find(YamlPlugin::kTagLine, at + 1)) {
    if (at == 0 || text[at - 1] == '\n') return at;
  }
  return std::string_view::npos;
}

}  // namespace


namespace {

// The document of a text when it is one a rewrite serves: its root is a
// mapping or a sequence, and reading it joins none of its lines. Plain text
// reads as YAML too, as one multi-line scalar, and rewriting that would only
// hide it behind one reference; a list of names under a heading ("failures:"
// and the indented names of failed tests) reads as one key and one scalar
// of the names joined by blanks, and rewriting that would lose its lines.
std::optional<YamlValue> read_collection_document(std::string_view text) {
  // Log slices with a few "key: value" lines reach here often; the reader
  // takes far longer to refuse them than the first lines take to tell.
  if (rules_out_collection_document(text)) return std::nullopt;
  std::optional<YamlValue> document = read_document_keeping_lines(text);
  if (!document) return std::nullopt;
  const YamlValue* root = &*document;
  if (root->kind == YamlValue::Kind::Tagged && !root->items.empty()) root = &root->items[0];
  if (root->kind != YamlValue::Kind::Mapping && root->kind != YamlValue::Kind::Sequence) return std::nullopt;
  return document;
}

}  // namespace

// detect counts lines that open (after white space) with a "-" or a key
// and its colon.
core::plugin::DetectGate YamlPlugin::gate() const { return {.literals = {"-", ":"}}; }

Detection YamlPlugin::detect(const core::text_slicer::Slice& slice) const {
  size_t seen = 0;
  size_t counted = 0;
  for (std::string_view line : core::text::each_line(slice.content)) {
    if (seen++ == kDetectLines) break;
    const std::string_view rest = core::text::trim_start(line);
    if (rest.starts_with('-') || is_key_line(rest)) ++counted;
  }
  if (counted < kMinCountedLines) return std::nullopt;
  // compress rewrites the very document read here.
  std::optional<YamlValue> document = read_collection_document(slice.content);
  if (!document) return std::nullopt;
  return {0.85f, core::plugin::Prepared::hold(std::move(*document))};
}

YamlValue YamlPlugin::compress_yaml_value_recursive(
    const YamlValue& value, const core::dictionary_engine::DictionaryEngine& dict,
    uint64_t depth) const {
  using Kind = YamlValue::Kind;
  if (depth > max_depth_) return YamlValue::string("...depth limit...");
  switch (value.kind) {
    case Kind::String:
      if (value.text.size() > long_string_limit_) {
        std::string shortened = dict.add_path_layered(value.text);
        if (shortened == value.text) return value;
        YamlValue reference = YamlValue::string(std::move(shortened), value.plain);
        reference.expands_to = value.text;
        return reference;
      }
      return value;
    case Kind::Sequence: {
      const size_t kept = std::min<uint64_t>(value.items.size(), max_sequence_items_);
      std::vector<YamlValue> items;
      items.reserve(kept + 1);
      for (size_t i = 0; i < kept; ++i) {
        items.push_back(compress_yaml_value_recursive(value.items[i], dict, depth + 1));
      }
      if (value.items.size() > kept) {
        items.push_back(YamlValue::string("... " + std::to_string(value.items.size() - kept) +
                                          " more elements truncated ..."));
      }
      return YamlValue::sequence(std::move(items));
    }
    case Kind::Mapping: {
      MappingPairs pairs;
      pairs.reserve(value.pairs.size());
      for (const auto& [key, item] : value.pairs) {
        YamlValue new_key = key;
        const YamlValue* text_key = &key;
        if (key.kind == Kind::Tagged && key.items[0].kind == Kind::String) text_key = &key.items[0];
        if (dictionary_keys_ && text_key->kind == Kind::String) {
          std::string macro =
              dict.add_macro(text_key->text);
          const bool referenced = macro != text_key->text;
          new_key = YamlValue::string(std::move(macro), text_key->plain);
          if (referenced) new_key.expands_to = text_key->text;
        }
        pairs.insert_or_assign(std::move(new_key), compress_yaml_value_recursive(item, dict, depth + 1));
      }
      return YamlValue::mapping(pairs.take());
    }
    default:
      return value;
  }
}

std::string YamlPlugin::compress_text(std::string_view text, const core::dictionary_engine::DictionaryEngine& dict,
                                      const YamlValue* prepared) const {
  std::optional<YamlValue> read;
  if (prepared == nullptr) read = read_collection_document(text);
  const YamlValue* document = prepared != nullptr ? prepared : read ? &*read : nullptr;
  if (document == nullptr) return std::string(text);
  const std::string written = write_yaml_document(compress_yaml_value_recursive(*document, dict, 0));
  std::string candidate;
  candidate.reserve(kTagLine.size() + written.size());
  candidate.append(kTagLine).append(written);
  // A text without a final line feed (the end of the input) does not gain one.
  if (!text.ends_with('\n') && candidate.ends_with('\n')) candidate.pop_back();
  return core::utils::roi::prefer_non_expanding(text, std::move(candidate));
}

CompressResult YamlPlugin::compress(const core::text_slicer::Slice& slice,
                                    const core::plugin::PluginContext& ctx) const {
  const auto& dict = ctx.dict;
  CompressResult result;
  result.tokens.push_back(core::compression::Token::text_owned(
      compress_text(slice.content, dict, ctx.prepared_for<YamlValue>(slice.content))));
  result.plugin_name = name();
  return result;
}

core::plugin::Decoded YamlPlugin::decode(std::string_view text,
                                         const core::dictionary_engine::Dictionary& /*dict*/) const {
  // A rewritten slice may stand anywhere in the restored text: every tag
  // line at a line start goes. The references the documents hold are
  // expanded by restoration itself, after every decoder.
  size_t at = find_tag_line(text, 0);
  if (at == std::string_view::npos) return core::plugin::Decoded::unchanged();
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (; at != std::string_view::npos; at = find_tag_line(text, copied)) {
    out.append(text.substr(copied, at - copied));
    copied = at + kTagLine.size();
  }
  out.append(text.substr(copied));
  return out;
}

std::string YamlPlugin::normalize(std::string_view text) const {
  std::optional<YamlValue> document = read_yaml_document(text);
  if (!document) return std::string(text);
  return write_yaml_document(*document);
}

}  // namespace quellarix::plugins::yaml_plugin
