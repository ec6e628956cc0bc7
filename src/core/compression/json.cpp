// The output document's JSON form: the writer emits exactly one byte
// sequence per document; the reader accepts that and the lenient variants
// (any member order, unknown members, positional records).

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include <tbb/parallel_for.h>

#include "core/compression/compact_reader.hpp"
#include "core/compression/output.hpp"
#include "core/dictionary_engine/json.hpp"
#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "core/platform/memory.hpp"
#include "core/platform/thread_order.hpp"

namespace quellarix::core::compression {

namespace {

using json::Result;
using json::Value;

constexpr std::string_view kOutputMembers[] = {"tokens", "dictionary", "metadata"};
constexpr json::RecordShape kOutputShape{"struct CompressionOutput", kOutputMembers, 3};

constexpr std::string_view kMetadataMembers[] = {
    "original_size",    "compressed_size",  "original_tokens",  "compressed_tokens",
    "token_savings",    "compression_ratio", "token_ratio",     "slice_count",
    "processing_time_ms", "order_info",     "base_timestamp",   "source_encoding",
    "as_written"};
// Positionally only the trailing source_encoding and as_written may be left
// off.
constexpr json::RecordShape kMetadataShape{"struct CompressionMetadata", kMetadataMembers, 11};

constexpr std::string_view kOrderInfoMembers[] = {"context_groups"};
constexpr json::RecordShape kOrderInfoShape{"struct OrderInfo", kOrderInfoMembers, 1};

constexpr std::string_view kMarkerMembers[] = {"kind", "value"};
constexpr json::RecordShape kMarkerShape{"struct variant Token::Marker", kMarkerMembers, 2};

constexpr std::string_view kTokenVariants = "`Text`, `DictRef`, `Marker`";
constexpr std::string_view kMarkerKinds =
    "`StackFrame`, `LogLine`, `HtmlBlock`, `CodeBlock`, `JsonBlock`";

void write_token(json::Writer& w, const Token& token) {
  w.begin_object();
  switch (token.kind) {
    case TokenKind::Text:
      w.key("Text").string(token.str());
      break;
    case TokenKind::DictRef:
      w.key("DictRef").string(token.str());
      break;
    case TokenKind::Marker:
      w.key("Marker").begin_object();
      w.key("kind").string(marker_kind_name(token.marker_kind));
      w.key("value").string(token.str());
      w.end_object();
      break;
  }
  w.end_object();
}

std::string unknown_variant(std::string_view name, std::string_view expected) {
  return "unknown variant `" + std::string(name) + "`, expected one of " + std::string(expected);
}

// A kind is its name as a string, or an object {"Name": null}.
Result<MarkerKind> read_marker_kind(Value v) {
  std::optional<Value> unit;  // the member of the object form
  std::string_view name;
  if (v.is_string()) {
    name = v.text();
  } else if (v.is_object() && v.size() == 1) {
    unit = *v.children().begin();
    name = unit->key();
  } else {
    return v.invalid_type("a marker kind name");
  }
  auto kind = marker_kind_from_name(name);
  if (!kind) {
    std::string message = unknown_variant(name, kMarkerKinds);
    return unit ? unit->key_error(message) : v.error(message);
  }
  if (unit && !unit->is_null()) return unit->invalid_type("unit variant");
  return *kind;
}

Result<Token> read_marker(Value v) {
  json::RecordReader r(v, kMarkerShape);
  MarkerKind kind{};
  std::string value;
  r.required(0, kind, read_marker_kind);
  r.required(1, value, json::read_string);
  return r.finish(Token::marker(kind, std::move(value)));
}

Result<Token> read_token(Value v) {
  if (!v.is_object() || v.size() == 0) {
    return v.invalid_type("a token: an object with one member " + std::string(kTokenVariants));
  }
  auto members = v.children().begin();
  Value body = *members;
  std::string_view variant = body.key();
  auto text = [&](Token (*make)(std::string)) -> Result<Token> {
    auto s = json::read_string(body);
    if (!s) return s.error();
    return make(std::move(s).value());
  };
  auto read_body = [&]() -> Result<Token> {
    if (variant == "Text") return text(Token::text_owned);
    if (variant == "DictRef") return text(Token::dict_ref);
    if (variant == "Marker") return read_marker(body);
    return body.key_error(unknown_variant(variant, kTokenVariants));
  };
  Result<Token> token = read_body();
  if (token && v.size() > 1) {
    Value second = *++members;
    return second.key_error("a token has exactly one member, found a second member `" +
                            std::string(second.key()) + "`");
  }
  return token;
}

Result<OrderInfo> read_order_info(Value v) {
  json::RecordReader r(v, kOrderInfoShape);
  OrderInfo info;
  r.required(0, info.context_groups, json::read_u64);
  return r.finish(info);
}

// One range of as_written: its first occurrence and how many follow.
Result<std::pair<uint64_t, uint64_t>> read_occurrence_range(Value v) {
  auto pair = json::read_array<uint64_t>(v, json::read_u64);
  if (!pair) return pair.error();
  if (pair.value().size() != 2) return v.invalid_value("a pair of a first occurrence and a count");
  return std::pair<uint64_t, uint64_t>(pair.value()[0], pair.value()[1]);
}

Result<CompressionMetadata> read_metadata(Value v) {
  json::RecordReader r(v, kMetadataShape);
  CompressionMetadata m;
  r.required(0, m.original_size, json::read_u64);
  r.required(1, m.compressed_size, json::read_u64);
  r.required(2, m.original_tokens, json::read_u64);
  r.required(3, m.compressed_tokens, json::read_u64);
  r.required(4, m.token_savings, json::read_u64);
  r.required(5, m.compression_ratio, json::read_f32);
  r.required(6, m.token_ratio, json::read_f32);
  r.required(7, m.slice_count, json::read_u64);
  r.required(8, m.processing_time_ms, json::read_u128);
  r.optional(9, m.order_info, read_order_info);
  r.optional(10, m.base_timestamp, json::read_string);
  r.optional(11, m.source_encoding, json::read_string);
  std::optional<std::vector<std::pair<uint64_t, uint64_t>>> as_written;
  r.optional(12, as_written, [](Value ranges) {
    return json::read_array<std::pair<uint64_t, uint64_t>>(ranges, read_occurrence_range);
  });
  if (as_written) m.as_written = std::move(*as_written);
  return r.finish(std::move(m));
}

Result<CompressionOutput> read_output(Value v) {
  json::RecordReader r(v, kOutputShape);
  CompressionOutput out;
  r.required(0, out.tokens, [](Value t) { return json::read_array<Token>(t, read_token); });
  r.required(1, out.dictionary,
             [](Value d) { return dictionary_engine::read_dictionary_json(d); });
  r.required(2, out.metadata, read_metadata);
  return r.finish(std::move(out));
}

}  // namespace

void write_tokens_json(std::string& out, const TokenList& tokens) {
  json::Writer w(out);
  w.begin_array();
  for (const Token& token : tokens) write_token(w, token);
  w.end_array();
}

void write_metadata_json(std::string& out, const CompressionMetadata& m) {
  // The bytes the streaming writer gives, written straight: every value is
  // complete, so a comma goes before each member but the first, and no
  // member name needs an escape, so each is one fixed text with its quotes
  // and colon. The numbers' part is laid out on the stack and appended once.
  json::Writer(out).begin_object();
  char buffer[512];
  char* at = buffer;
  const auto put = [&at](std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    at += text.size();
  };
  put("\"original_size\":");
  at = json::write_u64(at, m.original_size);
  put(",\"compressed_size\":");
  at = json::write_u64(at, m.compressed_size);
  put(",\"original_tokens\":");
  at = json::write_u64(at, m.original_tokens);
  put(",\"compressed_tokens\":");
  at = json::write_u64(at, m.compressed_tokens);
  put(",\"token_savings\":");
  at = json::write_u64(at, m.token_savings);
  put(",\"compression_ratio\":");
  at = json::write_f32(at, m.compression_ratio);
  put(",\"token_ratio\":");
  at = json::write_f32(at, m.token_ratio);
  put(",\"slice_count\":");
  at = json::write_u64(at, m.slice_count);
  put(",\"processing_time_ms\":");
  out.append(buffer, at);
  json::append_u128(out, m.processing_time_ms);
  at = buffer;
  put(",\"order_info\":");
  if (m.order_info) {
    put("{\"context_groups\":");
    at = json::write_u64(at, m.order_info->context_groups);
    *at++ = '}';
  } else {
    put("null");
  }
  put(",\"base_timestamp\":");
  out.append(buffer, at);
  if (m.base_timestamp) {
    json::append_string(out, *m.base_timestamp);
  } else {
    out += "null";
  }
  // The members that are left out rather than written as null.
  if (m.source_encoding) {
    out += ",\"source_encoding\":";
    json::append_string(out, *m.source_encoding);
  }
  if (!m.as_written.empty()) {
    out += ",\"as_written\":[";
    for (size_t i = 0; i < m.as_written.size(); ++i) {
      at = buffer;
      if (i > 0) *at++ = ',';
      *at++ = '[';
      at = json::write_u64(at, m.as_written[i].first);
      *at++ = ',';
      at = json::write_u64(at, m.as_written[i].second);
      *at++ = ']';
      out.append(buffer, at);
    }
    out += ']';
  }
  out += '}';
}

namespace {

// The document is measured first and then written once into a string of
// exactly its size, token texts straight from the tokens. The bytes are
// those of the streaming writer above (write_tokens_json and the dictionary
// and metadata writers): compact, members in their fixed order, a comma
// between elements.
constexpr std::string_view kTokensOpen = "{\"tokens\":[";
constexpr std::string_view kDictionaryKey = "],\"dictionary\":";
constexpr std::string_view kMetadataKey = ",\"metadata\":";

// A token's member name and, for a marker, its kind; `"Name":` and the
// marker's opening are fixed texts.
constexpr std::string_view kTextOpen = "{\"Text\":";
constexpr std::string_view kDictRefOpen = "{\"DictRef\":";
constexpr std::string_view kMarkerOpen = "{\"Marker\":{\"kind\":";
constexpr std::string_view kMarkerValue = ",\"value\":";

constexpr std::string_view kDictionaryMembers[] = {"paths", "packages", "macros", "files", "directories", "flags"};

char* put(char* out, std::string_view text) {
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

size_t token_length(const Token& token) {
  switch (token.kind) {
    case TokenKind::Text:
      return kTextOpen.size() + json::string_length(token.str()) + 1;
    case TokenKind::DictRef:
      return kDictRefOpen.size() + json::string_length(token.str()) + 1;
    case TokenKind::Marker:
      return kMarkerOpen.size() + json::string_length(marker_kind_name(token.marker_kind)) +
             kMarkerValue.size() + json::string_length(token.str()) + 2;
  }
  return 0;
}

char* put_token(char* out, const Token& token) {
  switch (token.kind) {
    case TokenKind::Text:
      out = json::write_string(put(out, kTextOpen), token.str());
      break;
    case TokenKind::DictRef:
      out = json::write_string(put(out, kDictRefOpen), token.str());
      break;
    case TokenKind::Marker:
      out = json::write_string(put(out, kMarkerOpen), marker_kind_name(token.marker_kind));
      out = json::write_string(put(out, kMarkerValue), token.str());
      *out++ = '}';
      break;
  }
  *out++ = '}';
  return out;
}

// `{"key":"value",...}`
// Tokens are measured and written in blocks of this many; a document of at
// least kParallelBlocks blocks has its blocks done in parallel, each writing
// its own stretch of the result, so that a large document is not written by
// one thread after the parallel road. The bytes do not depend on the split.
constexpr size_t kBlockTokens = 8192;
constexpr size_t kParallelBlocks = 4;

template <typename Body>
void for_each_block(size_t blocks, const Body& body) {
  if (blocks < kParallelBlocks) {
    for (size_t b = 0; b < blocks; ++b) body(b);
    return;
  }
  // Each block follows what this thread prepared, and this thread's reading
  // of the blocks follows every block's end (see thread_order.hpp).
  const int order = 0;
  platform::ordered_before(&order);
  tbb::parallel_for(size_t{0}, blocks, [&body, &order](size_t b) {
    platform::ordered_after(&order);
    body(b);
    platform::ordered_before(&order);
  });
  platform::ordered_after(&order);
}


// A map's entries are measured and written in blocks of this many; a map of
// at least kParallelBlocks blocks (the repeated lines of a large input) has
// its blocks done in parallel, in the map's own order.
constexpr size_t kBlockEntries = 4096;

using MapEntry = dictionary_engine::StringMap::value_type;

size_t entry_length(const MapEntry& entry) {
  return json::string_length(entry.first) + 1 + json::string_length(entry.second);
}

char* put_entry(char* out, const MapEntry& entry) {
  out = json::write_string(out, entry.first);
  *out++ = ':';
  return json::write_string(out, entry.second);
}

// The entries in the map's order, for maps large enough to be cut in blocks.
std::vector<const MapEntry*> entries_in_order(const dictionary_engine::StringMap& map) {
  std::vector<const MapEntry*> entries;
  entries.reserve(map.size());
  for (const MapEntry& entry : map) entries.push_back(&entry);
  return entries;
}

// Each block's length: its entries and the comma before every entry but
// the map's first.
std::vector<size_t> block_lengths(const std::vector<const MapEntry*>& entries, size_t blocks) {
  std::vector<size_t> lengths(blocks, 0);
  for_each_block(blocks, [&](size_t b) {
    const size_t end = std::min(entries.size(), (b + 1) * kBlockEntries);
    size_t length = 0;
    for (size_t i = b * kBlockEntries; i < end; ++i) length += entry_length(*entries[i]) + (i == 0 ? 0 : 1);
    lengths[b] = length;
  });
  return lengths;
}

size_t map_length(const dictionary_engine::StringMap& map) {
  const size_t blocks = (map.size() + kBlockEntries - 1) / kBlockEntries;
  if (blocks < kParallelBlocks) {
    size_t length = 2 + (map.empty() ? 0 : map.size() - 1);
    for (const MapEntry& entry : map) length += entry_length(entry);
    return length;
  }
  size_t length = 2;
  for (const size_t block : block_lengths(entries_in_order(map), blocks)) length += block;
  return length;
}

char* put_map(char* out, const dictionary_engine::StringMap& map) {
  *out++ = '{';
  const size_t blocks = (map.size() + kBlockEntries - 1) / kBlockEntries;
  if (blocks < kParallelBlocks) {
    bool first = true;
    for (const MapEntry& entry : map) {
      if (!first) *out++ = ',';
      first = false;
      out = put_entry(out, entry);
    }
    *out++ = '}';
    return out;
  }
  const std::vector<const MapEntry*> entries = entries_in_order(map);
  std::vector<size_t> offsets = block_lengths(entries, blocks);
  offsets.insert(offsets.begin(), 0);
  for (size_t b = 0; b < blocks; ++b) offsets[b + 1] += offsets[b];
  for_each_block(blocks, [&](size_t b) {
    char* at = out + offsets[b];
    const size_t end = std::min(entries.size(), (b + 1) * kBlockEntries);
    for (size_t i = b * kBlockEntries; i < end; ++i) {
      if (i != 0) *at++ = ',';
      at = put_entry(at, *entries[i]);
    }
    assert(at == out + offsets[b + 1]);
  });
  out += offsets[blocks];
  *out++ = '}';
  return out;
}

// The dictionary's members in their order: the six plain maps, "custom" (a
// map of named maps), "aliases".
template <typename Visit>
void for_each_member(const dictionary_engine::Dictionary& d, Visit&& visit) {
  const dictionary_engine::StringMap* plain[] = {&d.paths, &d.packages, &d.macros, &d.files, &d.directories, &d.flags};
  for (size_t i = 0; i < std::size(plain); ++i) visit(kDictionaryMembers[i], *plain[i]);
  visit("custom", std::nullopt);
  visit("aliases", d.aliases);
}

size_t dictionary_length(const dictionary_engine::Dictionary& d) {
  size_t length = 2;
  bool first = true;
  for_each_member(d, [&](std::string_view name, std::optional<std::reference_wrapper<const dictionary_engine::StringMap>> map) {
    length += (first ? 0 : 1) + json::string_length(name) + 1;
    first = false;
    if (map) {
      length += map_length(*map);
      return;
    }
    length += 2 + (d.custom.empty() ? 0 : d.custom.size() - 1);
    for (const auto& [group, entries] : d.custom) length += json::string_length(group) + 1 + map_length(entries);
  });
  return length;
}

char* put_dictionary(char* out, const dictionary_engine::Dictionary& d) {
  *out++ = '{';
  bool first = true;
  for_each_member(d, [&](std::string_view name, std::optional<std::reference_wrapper<const dictionary_engine::StringMap>> map) {
    if (!first) *out++ = ',';
    first = false;
    out = json::write_string(out, name);
    *out++ = ':';
    if (map) {
      out = put_map(out, *map);
      return;
    }
    *out++ = '{';
    bool first_group = true;
    for (const auto& [group, entries] : d.custom) {
      if (!first_group) *out++ = ',';
      first_group = false;
      out = json::write_string(out, group);
      *out++ = ':';
      out = put_map(out, entries);
    }
    *out++ = '}';
  });
  *out++ = '}';
  return out;
}

// Room enough for the metadata member as write_metadata_json writes it: a
// few hundred bytes of names and numbers, and its texts at worst all
// escapes.
size_t metadata_room(const CompressionMetadata& m) {
  constexpr size_t kFixed = 512;
  constexpr size_t kPerPair = 2 * 20 + 3;
  size_t room = kFixed + m.as_written.size() * kPerPair;
  if (m.base_timestamp) room += 6 * m.base_timestamp->size();
  if (m.source_encoding) room += 6 * m.source_encoding->size();
  return room;
}

}  // namespace

std::string write_compression_output(const CompressionOutput& output) {
  const TokenList& tokens = output.tokens;
  const size_t blocks = (tokens.size() + kBlockTokens - 1) / kBlockTokens;
  const auto block_end = [&tokens](size_t b) { return std::min(tokens.size(), (b + 1) * kBlockTokens); };
  // Each block's length: its tokens and the comma before every token but
  // the document's first. Turned into each block's offset below. A
  // document of few blocks keeps them on the stack.
  std::array<size_t, kParallelBlocks + 1> few_offsets{};
  std::vector<size_t> many_offsets;
  if (blocks >= few_offsets.size()) many_offsets.assign(blocks + 1, 0);
  size_t* const offsets = blocks < few_offsets.size() ? few_offsets.data() : many_offsets.data();
  for_each_block(blocks, [&](size_t b) {
    size_t length = 0;
    for (size_t i = b * kBlockTokens; i < block_end(b); ++i) length += token_length(tokens[i]) + (i == 0 ? 0 : 1);
    offsets[b + 1] = length;
  });
  for (size_t b = 0; b < blocks; ++b) offsets[b + 1] += offsets[b];

  // Everything up to the metadata is measured and written in place; the
  // metadata, a few hundred bytes of numbers, is appended after it.
  const size_t tokens_at = kTokensOpen.size();
  const size_t size = tokens_at + offsets[blocks] + kDictionaryKey.size() + dictionary_length(output.dictionary) +
                      kMetadataKey.size();
  const size_t room = size + metadata_room(output.metadata) + 1;
  std::string out;
  out.reserve(room);
  // A large document's pages fault in faster when they are few and large.
  platform::advise_huge_pages(out.data(), room);
  out.resize(size);
  char* const base = out.data();
  put(base, kTokensOpen);
  for_each_block(blocks, [&](size_t b) {
    char* at = base + tokens_at + offsets[b];
    for (size_t i = b * kBlockTokens; i < block_end(b); ++i) {
      if (i != 0) *at++ = ',';
      at = put_token(at, tokens[i]);
    }
    assert(at == base + tokens_at + offsets[b + 1]);
  });
  char* at = put_dictionary(put(base + tokens_at + offsets[blocks], kDictionaryKey), output.dictionary);
  at = put(at, kMetadataKey);
  assert(at == base + out.size());
  write_metadata_json(out, output.metadata);
  out += '}';
  return out;
}

ReadResult read_compression_output_general(std::string_view text) {
  auto doc = json::Document::parse(text);
  if (!doc) return doc.error().message;
  auto output = read_output(doc.value().root());
  if (!output) return output.error().message;
  return std::move(output).value();
}

ReadResult read_compression_output(std::string_view text) {
  // Documents are nearly always as the writer wrote them: read without a
  // tree. Any other text, and every error, is the general reader's.
  if (std::optional<CompressionOutput> compact = read_compact_output(text)) return std::move(*compact);
  return read_compression_output_general(text);
}

}  // namespace quellarix::core::compression
