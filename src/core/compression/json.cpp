// The output document's JSON form: the writer emits exactly one byte
// sequence per document; the reader accepts that and the lenient variants
// (any member order, unknown members, positional records).

#include <utility>

#include "core/compression/types.hpp"
#include "core/dictionary_engine/json.hpp"
#include "core/json/reader.hpp"
#include "core/json/writer.hpp"

namespace quellarix::core::compression {

namespace {

using json::Result;
using json::Value;

constexpr std::string_view kOutputMembers[] = {"tokens", "dictionary", "metadata"};
constexpr json::RecordShape kOutputShape{"struct CompressionOutput", kOutputMembers, 3};

constexpr std::string_view kMetadataMembers[] = {
    "original_size",    "compressed_size",  "original_tokens",  "compressed_tokens",
    "token_savings",    "compression_ratio", "token_ratio",     "slice_count",
    "processing_time_ms", "order_info",     "base_timestamp",   "source_encoding"};
// Positionally only the trailing source_encoding may be left off.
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
  json::Writer w(out);
  w.begin_object();
  w.key("original_size").u64(m.original_size);
  w.key("compressed_size").u64(m.compressed_size);
  w.key("original_tokens").u64(m.original_tokens);
  w.key("compressed_tokens").u64(m.compressed_tokens);
  w.key("token_savings").u64(m.token_savings);
  w.key("compression_ratio").f32(m.compression_ratio);
  w.key("token_ratio").f32(m.token_ratio);
  w.key("slice_count").u64(m.slice_count);
  w.key("processing_time_ms").u128(m.processing_time_ms);
  w.key("order_info");
  if (m.order_info) {
    w.begin_object().key("context_groups").u64(m.order_info->context_groups).end_object();
  } else {
    w.null();
  }
  w.key("base_timestamp");
  if (m.base_timestamp) {
    w.string(*m.base_timestamp);
  } else {
    w.null();
  }
  // The one member that is left out rather than written as null.
  if (m.source_encoding) w.key("source_encoding").string(*m.source_encoding);
  w.end_object();
}

std::string write_compression_output(const CompressionOutput& output) {
  std::string out;
  size_t text_bytes = 0;
  for (const Token& token : output.tokens) text_bytes += token.str().size();
  // Token texts plus their wrapping and the dictionary; escapes may still
  // grow the buffer.
  out.reserve(text_bytes + 16 * output.tokens.size() +
              dictionary_engine::dictionary_json_size_hint(output.dictionary) + 512);
  json::Writer w(out);
  w.begin_object();
  w.key("tokens");
  write_tokens_json(out, output.tokens);
  w.key("dictionary");
  dictionary_engine::write_dictionary_json(out, output.dictionary);
  w.key("metadata");
  write_metadata_json(out, output.metadata);
  w.end_object();
  return out;
}

ReadResult read_compression_output(std::string_view text) {
  auto doc = json::Document::parse(text);
  if (!doc) return doc.error().message;
  auto output = read_output(doc.value().root());
  if (!output) return output.error().message;
  return std::move(output).value();
}

}  // namespace quellarix::core::compression
