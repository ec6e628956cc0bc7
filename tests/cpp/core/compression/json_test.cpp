/*
 * Fixes the JSON form of a compression output: the bytes written, the forms accepted on reading,
 * and the wording of errors. Records such as full_output() are paired with literal documents, and
 * many reading cases swap one piece of such a document for another. The writer is also held
 * against streamed(), which composes the same document member by member, up to sizes of tens of
 * thousands of entries. The compact reader is compared with the general one through
 * read_outcome(), on chosen edge cases and on randomly damaged texts. A change to a member's name,
 * order or number format has to be made in the literals too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/compression/compact_reader.hpp"
#include "core/compression/output.hpp"
#include "core/dictionary_engine/json.hpp"
#include "core/json/writer.hpp"

namespace quellarix::core::compression {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The text of empty_output(). An absent order_info or base_timestamp is written as null, while an
// absent source_encoding and an empty as_written are left out altogether. The adjacent raw
// literals join into one line without any space between members.
constexpr std::string_view kEmptyDocument =
    R"({"tokens":[],"dictionary":{"paths":{},"packages":{},"macros":{},"files":{},)"
    R"("directories":{},"flags":{},"custom":{},"aliases":{}},"metadata":{"original_size":0,)"
    R"("compressed_size":0,"original_tokens":0,"compressed_tokens":0,"token_savings":0,)"
    R"("compression_ratio":1.0,"token_ratio":1.0,"slice_count":0,"processing_time_ms":0,)"
    R"("order_info":null,"base_timestamp":null}})";

// Differs from a default record only in its ratios, which are 1.0 here and 0.0 there.
CompressionOutput empty_output() {
  CompressionOutput out;
  out.metadata.compression_ratio = 1.0f;
  out.metadata.token_ratio = 1.0f;
  return out;
}

// A document with every variant, every marker kind and every metadata member
// set; each map holds one entry so that the written text is fixed.
CompressionOutput full_output() {
  CompressionOutput out;
  // The argument is a string literal, which lives as long as the program, so a token that merely
  // views its text stays valid after this function returns.
  out.tokens.push_back(Token::text_view("line \"one\"\n"));
  out.tokens.push_back(Token::dict_ref("$P1"));
  out.tokens.push_back(Token::marker(MarkerKind::LogLine, "[T+5ms] ok\n"));
  // An empty text is still a token: it has to appear as {"Text":""} and not be dropped.
  out.tokens.push_back(Token::text_owned(""));
  out.dictionary.paths["$P1"] = "/usr/src/app";
  out.dictionary.packages["$PK1"] = "org.example";
  out.dictionary.macros["$M1"] = "repeated\tline";
  out.dictionary.files["f"] = "x";
  out.dictionary.directories["$D1"] = "/usr";
  out.dictionary.flags["$C1"] = "gcc -O2";
  out.dictionary.custom["group"]["k"] = "v";
  out.dictionary.aliases["a"] = "b";
  CompressionMetadata& m = out.metadata;
  m.original_size = 1200;
  m.compressed_size = 480;
  m.original_tokens = 300;
  m.compressed_tokens = 120;
  m.token_savings = 180;
  m.compression_ratio = 0.4f;
  // This value is 55/512, which a float holds exactly, so its nine decimals must all be written.
  // The 0.4 above has no exact float and must come out as the short 0.4, not as the digits of its
  // nearest float.
  m.token_ratio = 0.107421875f;
  m.slice_count = 17;
  // 2^64 + 5 is 18446744073709551621, which does not fit in 64 bits, so a writer that narrowed the
  // time would print 5.
  m.processing_time_ms = (static_cast<unsigned __int128>(1) << 64) + 5;
  m.order_info = OrderInfo{3};
  m.base_timestamp = "2024-06-11T08:00:00Z";
  m.source_encoding = "windows-1252";
  // Each pair is a first occurrence and a count, written as an array of two numbers.
  m.as_written = {{0, 2}, {5, 1}};
  return out;
}

// The text of full_output(), byte for byte. The rejection cases find their pieces in it by exact
// text, so an edit here can also require an edit to the patterns passed to full_with().
constexpr std::string_view kFullDocument =
    R"({"tokens":[{"Text":"line \"one\"\n"},{"DictRef":"$P1"},)"
    R"({"Marker":{"kind":"LogLine","value":"[T+5ms] ok\n"}},{"Text":""}],)"
    R"("dictionary":{"paths":{"$P1":"/usr/src/app"},"packages":{"$PK1":"org.example"},)"
    R"("macros":{"$M1":"repeated\tline"},"files":{"f":"x"},"directories":{"$D1":"/usr"},)"
    R"("flags":{"$C1":"gcc -O2"},"custom":{"group":{"k":"v"}},"aliases":{"a":"b"}},)"
    R"("metadata":{"original_size":1200,"compressed_size":480,"original_tokens":300,)"
    R"("compressed_tokens":120,"token_savings":180,"compression_ratio":0.4,)"
    R"("token_ratio":0.107421875,"slice_count":17,"processing_time_ms":18446744073709551621,)"
    R"("order_info":{"context_groups":3},"base_timestamp":"2024-06-11T08:00:00Z",)"
    R"("source_encoding":"windows-1252","as_written":[[0,2],[5,1]]}})";

// Compares member by member so that a failure names the member that differs. A member added to the
// metadata goes unchecked by the round-trip test until it is compared here as well.
void expect_same_metadata(const CompressionMetadata& a, const CompressionMetadata& b) {
  EXPECT_EQ(a.original_size, b.original_size);
  EXPECT_EQ(a.compressed_size, b.compressed_size);
  EXPECT_EQ(a.original_tokens, b.original_tokens);
  EXPECT_EQ(a.compressed_tokens, b.compressed_tokens);
  EXPECT_EQ(a.token_savings, b.token_savings);
  EXPECT_EQ(a.compression_ratio, b.compression_ratio);
  EXPECT_EQ(a.token_ratio, b.token_ratio);
  EXPECT_EQ(a.slice_count, b.slice_count);
  // The comparison is made inside EXPECT_TRUE, so a failure here reports that the 128-bit times
  // differ but not their values.
  EXPECT_TRUE(a.processing_time_ms == b.processing_time_ms);
  EXPECT_EQ(a.order_info, b.order_info);
  EXPECT_EQ(a.base_timestamp, b.base_timestamp);
  EXPECT_EQ(a.source_encoding, b.source_encoding);
  EXPECT_EQ(a.as_written, b.as_written);
}

// For texts that must be readable. A failure is recorded with the reader's error and the text, and
// an empty output is returned so that the caller can go on; callers that index into the tokens
// therefore assert their count first.
CompressionOutput read_ok(std::string_view text) {
  ReadResult r = read_compression_output(text);
  EXPECT_TRUE(r.ok()) << (r ? "" : r.error()) << "\n" << text;
  return r ? std::move(r).value() : CompressionOutput{};
}

TEST(OutputDocumentWriteTest, EmptyOutput) {
  EXPECT_EQ(write_compression_output(empty_output()), kEmptyDocument);
  // A default record writes its zero ratios as 0.0.
  EXPECT_THAT(write_compression_output(CompressionOutput{}),
              HasSubstr(R"("compression_ratio":0.0,"token_ratio":0.0,)"));
}

TEST(OutputDocumentWriteTest, FullOutput) {
  EXPECT_EQ(write_compression_output(full_output()), kFullDocument);
}

// JSON has no infinity or NaN, so both are written as null. Reading is stricter: the "null ratio"
// case below shows that a null compression_ratio is refused, so such a record does not read back.
TEST(OutputDocumentWriteTest, NonFiniteRatiosAreNull) {
  CompressionMetadata m;
  m.compression_ratio = std::numeric_limits<float>::infinity();
  m.token_ratio = std::numeric_limits<float>::quiet_NaN();
  std::string out;
  write_metadata_json(out, m);
  EXPECT_THAT(out, HasSubstr(R"("compression_ratio":null,"token_ratio":null,)"));
}

TEST(OutputDocumentWriteTest, PartsEmbedInOtherRecords) {
  // The audit record writes the token list and the metadata as member values.
  std::string out;
  json::Writer w(out);
  // The writer and the two write functions append to the same string. A key leaves the string
  // ready for a value, which the function supplies without going through w, and the next key must
  // still put a comma before itself.
  w.begin_object().key("call").u64(1).key("tokens");
  write_tokens_json(out, {Token::dict_ref("$M2")});
  w.key("compression_metadata");
  write_metadata_json(out, CompressionMetadata{});
  w.key("after").boolean(true).end_object();
  EXPECT_THAT(out, StartsWith(R"({"call":1,"tokens":[{"DictRef":"$M2"}],"compression_metadata":{"original_size":0,)"));
  EXPECT_THAT(out, HasSubstr(R"("base_timestamp":null},"after":true})"));
}

TEST(OutputDocumentRoundTripTest, EveryMemberSurvives) {
  CompressionOutput original = full_output();
  // Adds one marker of each kind, with the kind's own name as its text, so that a mixed-up kind
  // shows as a mismatch between the two.
  for (MarkerKind kind : {MarkerKind::StackFrame, MarkerKind::LogLine, MarkerKind::HtmlBlock,
                          MarkerKind::CodeBlock, MarkerKind::JsonBlock}) {
    original.tokens.push_back(Token::marker(kind, std::string(marker_kind_name(kind))));
  }
  original.dictionary.macros["$M2"] = "second";
  // A group without entries has to come back as an empty group, not disappear.
  original.dictionary.custom["other"] = {};
  // All 128 bits set, 2^128 - 1, is the largest time the member can hold.
  original.metadata.processing_time_ms = ~static_cast<unsigned __int128>(0);

  CompressionOutput back = read_ok(write_compression_output(original));
  EXPECT_EQ(back.tokens, original.tokens);
  // The JSON text passed to read_ok was a temporary that is gone by now, so tokens that borrowed
  // from it would dangle. Tokens read from a document must own their text.
  for (const Token& t : back.tokens) EXPECT_TRUE(t.text.is_owned());
  EXPECT_EQ(back.dictionary, original.dictionary);
  expect_same_metadata(back.metadata, original.metadata);

  CompressionOutput empty = read_ok(kEmptyDocument);
  EXPECT_TRUE(empty.tokens.empty());
  expect_same_metadata(empty.metadata, empty_output().metadata);
  EXPECT_EQ(write_compression_output(empty), kEmptyDocument);
}

TEST(OutputDocumentRoundTripTest, EscapedTextReadsBack) {
  const std::string text = "q\"b\\t\tn\nr\r\x01 \xc3\xa9/\x7f";
  CompressionOutput out = empty_output();
  out.tokens.push_back(Token::text_owned(text));
  std::string json = write_compression_output(out);
  EXPECT_THAT(json, HasSubstr("{\"Text\":\"q\\\"b\\\\t\\tn\\nr\\r\\u0001 \xc3\xa9/\x7f\"}"));
  CompressionOutput back = read_ok(json);
  ASSERT_EQ(back.tokens.size(), 1u);
  EXPECT_EQ(back.tokens[0].str(), text);
}

TEST(OutputDocumentReadTest, AcceptsTheLenientForms) {
  // Whitespace everywhere, members reordered, unknown members at every level.
  CompressionOutput spaced = read_ok(R"(
    { "extra" : [1, {"tokens": 2}],
      "metadata" : { "slice_count" : 4, "original_size" : 10, "compressed_size" : 5,
                     "original_tokens" : 3, "compressed_tokens" : 2, "token_savings" : 1,
                     "compression_ratio" : 0.5, "token_ratio" : 1, "processing_time_ms" : 9,
                     "order_info" : { "x" : null, "context_groups" : 2 },
                     "base_timestamp" : "t", "unknown" : {"a": [true]} },
      "tokens" : [ { "Marker" : { "value" : "v", "note" : 1, "kind" : "CodeBlock" } },
                   { "Text" : "t" } ],
      "dictionary" : { "aliases" : {}, "custom" : {}, "flags" : {}, "directories" : {},
                       "files" : {}, "macros" : {"$M1" : "m"}, "packages" : {}, "paths" : {},
                       "more" : "ignored" } }
  )");
  // The unknown member "extra" contains a "tokens" member of its own. It has to be skipped
  // together with its value, not taken for the document's token list.
  ASSERT_EQ(spaced.tokens.size(), 2u);
  EXPECT_EQ(spaced.tokens[0], Token::marker(MarkerKind::CodeBlock, "v"));
  EXPECT_EQ(spaced.tokens[1], Token::text_owned("t"));
  EXPECT_EQ(spaced.dictionary.macros.at("$M1"), "m");
  EXPECT_EQ(spaced.metadata.slice_count, 4u);
  EXPECT_EQ(spaced.metadata.compression_ratio, 0.5f);
  EXPECT_EQ(spaced.metadata.token_ratio, 1.0f);  // an integer is a fine float
  EXPECT_EQ(spaced.metadata.order_info, OrderInfo{2});
  EXPECT_EQ(spaced.metadata.base_timestamp, "t");
  EXPECT_EQ(spaced.metadata.source_encoding, std::nullopt);  // missing reads as absent

  // Missing optional members and nulls read as absent.
  const std::string counts =
      R"("original_size":0,"compressed_size":0,"original_tokens":0,"compressed_tokens":0,)"
      R"("token_savings":0,"compression_ratio":0.1,"token_ratio":0,"slice_count":1,)"
      R"("processing_time_ms":0)";
  // The eight maps are spelled out although they are empty, because a missing one is an error,
  // unlike the optional metadata members; see the "dictionary missing aliases" case.
  const std::string dict = R"({"paths":{},"packages":{},"macros":{},"files":{},)"
                           R"("directories":{},"flags":{},"custom":{},"aliases":{}})";
  CompressionOutput bare =
      read_ok(R"({"tokens":[],"dictionary":)" + dict + R"(,"metadata":{)" + counts + "}}");
  EXPECT_EQ(bare.metadata.order_info, std::nullopt);
  EXPECT_EQ(bare.metadata.base_timestamp, std::nullopt);
  EXPECT_EQ(bare.metadata.compression_ratio, 0.1f);
  CompressionOutput nulls = read_ok(R"({"tokens":[],"dictionary":)" + dict + R"(,"metadata":{)" +
                                    counts + R"(,"source_encoding":null,"order_info":null}})");
  EXPECT_EQ(nulls.metadata.source_encoding, std::nullopt);

  // Positional records at every level; source_encoding may be left off.
  CompressionOutput positional = read_ok(
      R"([[{"Marker":["JsonBlock","{}"]},{"Marker":{"kind":{"StackFrame":null},"value":"at f"}}],)"
      R"([{"$P1":"/p"},{},{},{},{},{},{"g":{"k":"v"}},{}],)"
      R"([1,2,3,4,5,0.25,0.5,6,340282366920938463463374607431768211455,[7],"ts"]])");
  // In the array form the position alone names the member: 1 to 5 are the counts in written order,
  // which makes token_savings 5, then come the ratios, slice_count 6, the time (2^128 - 1),
  // order_info as [7] and the timestamp. That is 11 of 13 elements. The second marker also names
  // its kind as an object with a null value.
  ASSERT_EQ(positional.tokens.size(), 2u);
  EXPECT_EQ(positional.tokens[0], Token::marker(MarkerKind::JsonBlock, "{}"));
  EXPECT_EQ(positional.tokens[1], Token::marker(MarkerKind::StackFrame, "at f"));
  EXPECT_EQ(positional.dictionary.paths.at("$P1"), "/p");
  EXPECT_EQ(positional.dictionary.custom.at("g").at("k"), "v");
  EXPECT_EQ(positional.metadata.token_savings, 5u);
  EXPECT_TRUE(positional.metadata.processing_time_ms == ~static_cast<unsigned __int128>(0));
  EXPECT_EQ(positional.metadata.order_info, OrderInfo{7});
  EXPECT_EQ(positional.metadata.source_encoding, std::nullopt);
  // The twelfth element is source_encoding; as_written, the thirteenth, is left off.
  CompressionOutput twelve = read_ok(R"({"tokens":[],"dictionary":)" + dict +
                                     R"(,"metadata":[0,0,0,0,0,1,1,0,0,null,null,"utf-8"]})");
  EXPECT_EQ(twelve.metadata.source_encoding, "utf-8");
}

// Replaces the first occurrence of `from` in the full document.
std::string full_with(std::string_view from, std::string_view to) {
  std::string doc(kFullDocument);
  size_t at = doc.find(from);
  // A pattern that no longer occurs in kFullDocument fails here by name. Otherwise the unchanged,
  // valid document would be returned and the case would fail for a puzzling reason.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) doc.replace(at, from.size(), to);
  return doc;
}

TEST(OutputDocumentReadTest, RejectsMalformedDocuments) {
  struct Case {
    std::string name;
    std::string text;
    std::string message;  // the start of the error text
  };
  // Where a value changes its type, its old body is moved under an unknown member, as in
  // "tokens":{},"x":[, so that the text stays well-formed and the type is what gets reported. In
  // "broken json inside" the added brace is never closed, and the syntax error is reported instead
  // of the wrong type. The two numbers called too large are 2^64 and 2^128, one past what their
  // members hold. In "tokens twice", column 21 is the closing quote of the second key.
  const Case cases[] = {
      {"not json", "not json", "Invalid value at line 1 column 2"},
      {"trailing text", std::string(kEmptyDocument) + " x", "The document root must not be followed"},
      {"not an object", "\"doc\"", "invalid type: string \"doc\", expected struct CompressionOutput"},
      {"short array", "[[]]", "invalid length 1, expected struct CompressionOutput with 3 elements"},
      {"missing slice_count", full_with(R"("slice_count":17,)", ""), "missing field `slice_count`"},
      {"missing tokens", full_with(R"("tokens":[{"Text":"line \"one\"\n"},{"DictRef":"$P1"},)"
                                   R"({"Marker":{"kind":"LogLine","value":"[T+5ms] ok\n"}},{"Text":""}],)", ""),
       "missing field `tokens`"},
      {"tokens twice", full_with(R"({"tokens":[)", R"({"tokens":[],"tokens":[)"), "duplicate field `tokens` at line 1 column 21"},
      {"metadata member twice", full_with(R"("slice_count":17,)", R"("slice_count":17,"slice_count":17,)"),
       "duplicate field `slice_count`"},
      {"kind in capitals", full_with(R"("kind":"LogLine")", R"("kind":"LOGLINE")"),
       "unknown variant `LOGLINE`, expected one of `StackFrame`, `LogLine`, `HtmlBlock`, `CodeBlock`, `JsonBlock`"},
      {"kind object with a value", full_with(R"("kind":"LogLine")", R"("kind":{"LogLine":1})"),
       "invalid type: integer `1`, expected unit variant"},
      {"kind object, unknown name", full_with(R"("kind":"LogLine")", R"("kind":{"Log":null})"),
       "unknown variant `Log`"},
      {"kind not a string", full_with(R"("kind":"LogLine")", R"("kind":1)"),
       "invalid type: integer `1`, expected a marker kind name"},
      {"marker without value", full_with(R"(,"value":"[T+5ms] ok\n")", ""), "missing field `value`"},
      {"token with two members", full_with(R"({"DictRef":"$P1"})", R"({"DictRef":"$P1","Text":"x"})"),
       "a token has exactly one member, found a second member `Text`"},
      {"bare string token", full_with(R"({"DictRef":"$P1"})", R"("$P1")"),
       "invalid type: string \"$P1\", expected a token: an object with one member `Text`, `DictRef`, `Marker`"},
      {"empty token", full_with(R"({"DictRef":"$P1"})", "{}"), "invalid type: map, expected a token"},
      {"unknown variant", full_with(R"({"DictRef":"$P1"})", R"({"Ref":"$P1"})"),
       "unknown variant `Ref`, expected one of `Text`, `DictRef`, `Marker`"},
      {"text not a string", full_with(R"({"DictRef":"$P1"})", R"({"Text":1})"),
       "invalid type: integer `1`, expected a string"},
      {"tokens not an array", full_with(R"("tokens":[)", R"("tokens":{},"x":[)"),
       "invalid type: map, expected a sequence"},
      {"broken json inside", full_with(R"("tokens":[)", R"("tokens":{"a":[)"), "Missing a comma or '}'"},
      {"negative count", full_with(R"("original_size":1200)", R"("original_size":-1)"),
       "invalid value: integer `-1`, expected u64"},
      {"count with fraction", full_with(R"("original_size":1200)", R"("original_size":1200.0)"),
       "invalid type: floating point `1200.0`, expected u64"},
      {"count too large", full_with(R"("slice_count":17)", R"("slice_count":18446744073709551616)"),
       "invalid value: integer `18446744073709551616`, expected u64"},
      {"time too large", full_with(R"("processing_time_ms":18446744073709551621)",
                                   R"("processing_time_ms":340282366920938463463374607431768211456)"),
       "invalid value: integer `340282366920938463463374607431768211456`, expected u128"},
      {"null ratio", full_with(R"("compression_ratio":0.4)", R"("compression_ratio":null)"),
       "invalid type: null, expected f32"},
      {"string ratio", full_with(R"("token_ratio":0.107421875)", R"("token_ratio":"0.1")"),
       "invalid type: string \"0.1\", expected f32"},
      {"negative context groups", full_with(R"("context_groups":3)", R"("context_groups":-3)"),
       "invalid value: integer `-3`, expected u64"},
      {"order info missing member", full_with(R"({"context_groups":3})", "{}"), "missing field `context_groups`"},
      {"timestamp not a string", full_with(R"("base_timestamp":"2024-06-11T08:00:00Z")", R"("base_timestamp":5)"),
       "invalid type: integer `5`, expected a string"},
      {"as_written range of three", full_with(R"([[0,2],[5,1]])", "[[0,2,1]]"),
       "invalid value: sequence, expected a pair of a first occurrence and a count"},
      {"as_written negative", full_with(R"([[0,2],[5,1]])", "[[-1,2]]"), "invalid value: integer `-1`, expected u64"},
      {"as_written not a list", full_with(R"([[0,2],[5,1]])", R"("all")"), "invalid type: string"},
      {"metadata array too short", full_with(R"("metadata":{)", R"("metadata":[1,2,3,4,5,6,7,8,9,null],"x":{)"),
       "invalid length 10, expected struct CompressionMetadata with 13 elements"},
      {"metadata array too long", full_with(R"("metadata":{)", R"("metadata":[1,2,3,4,5,6,7,8,9,null,null,null,[],0],"x":{)"),
       "trailing characters: struct CompressionMetadata has 13 elements, found 14"},
      {"marker body array too short", full_with(R"({"kind":"LogLine","value":"[T+5ms] ok\n"})", R"(["LogLine"])"),
       "invalid length 1, expected struct variant Token::Marker with 2 elements"},
      {"dictionary missing aliases", full_with(R"(,"aliases":{"a":"b"})", ""), "missing field `aliases`"},
  };
  for (const auto& c : cases) {
    ReadResult r = read_compression_output(c.text);
    ASSERT_FALSE(r.ok()) << c.name;
    // Only the start is compared, so a case may stop before a long list of expected names. The
    // position is checked just for being there, since it moves with edits to kFullDocument.
    EXPECT_THAT(r.error(), StartsWith(c.message)) << c.name;
    EXPECT_THAT(r.error(), HasSubstr(" at line ")) << c.name;
  }
}

TEST(OutputDocumentReadTest, ErrorsNameTheLine) {
  // The second key spans columns 1 to 8 of the third line, and the error points at its closing
  // quote. Both the line count and the restart of columns after a newline are tested by this.
  ReadResult r = read_compression_output("{\n\"tokens\": [],\n\"tokens\": []\n}");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "duplicate field `tokens` at line 3 column 8");
}

TEST(MarkerKindTest, NamesAreExactAndOrdered) {
  // The place in this array is the enumerator's value, 0 for StackFrame to 4 for JsonBlock. The
  // tests below cast i % 5 to a MarkerKind and depend on these five values being in use.
  const std::string_view names[] = {"StackFrame", "LogLine", "HtmlBlock", "CodeBlock", "JsonBlock"};
  for (size_t i = 0; i < std::size(names); ++i) {
    auto kind = static_cast<MarkerKind>(i);
    EXPECT_EQ(marker_kind_name(kind), names[i]);
    EXPECT_EQ(marker_kind_from_name(names[i]), kind);
  }
  EXPECT_EQ(marker_kind_from_name("logline"), std::nullopt);
  EXPECT_EQ(marker_kind_from_name("LogLine "), std::nullopt);
  EXPECT_EQ(marker_kind_from_name(""), std::nullopt);
}

// The document as the streaming writer composes it, member by member.
std::string streamed(const CompressionOutput& output) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  // Each key has to be followed at once by the call that appends its value, because both write at
  // the end of the same string.
  w.key("tokens");
  write_tokens_json(out, output.tokens);
  w.key("dictionary");
  dictionary_engine::write_dictionary_json(out, output.dictionary);
  w.key("metadata");
  write_metadata_json(out, output.metadata);
  w.end_object();
  return out;
}

// The document written in one sized pass holds the streaming writer's bytes,
// for maps of several entries, several custom groups, escapes, multi-byte
// text, empty texts and every marker kind.
TEST(OutputDocumentWriteTest, SizedDocumentMatchesTheStreamingWriter) {
  std::vector<CompressionOutput> outputs = {CompressionOutput{}, empty_output(), full_output()};
  CompressionOutput many = full_output();
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    many.tokens.push_back(Token::text_owned("row " + n + " \x01\x1f\\\"caf\xc3\xa9\r\n"));
    many.tokens.push_back(Token::dict_ref("$M" + n));
    // The periods 5 and 3 share no factor, so within 15 steps each kind occurs with an empty and
    // with a filled text: kind 0 is empty at i = 0 and holds "v", a tab and "5" at i = 5.
    many.tokens.push_back(Token::marker(static_cast<MarkerKind>(i % 5), i % 3 == 0 ? "" : "v\t" + n));
    many.dictionary.paths["$P" + n] = "/src/\"" + n;
    // Texts of 0 to 39 backspaces. JSON requires each to be escaped, so the written length differs
    // from the text's length and a size measured without the escapes would be too small.
    many.dictionary.macros["$M" + n] = std::string(static_cast<size_t>(i), '\b');
    // The forty entries fall into four groups of ten, and the newline in the key makes keys need
    // escaping as well as values.
    many.dictionary.custom["g" + std::to_string(i % 4)]["k\n" + n] = "\xe2\x82\xac" + n;
    // The same empty key is set in each pass, so the map gains a single entry whose key and value
    // are both empty.
    many.dictionary.aliases[""] = "";
  }
  // Naming the group is enough to create it, without entries.
  many.dictionary.custom["empty"];
  outputs.push_back(many);
  CompressionOutput only_markers;
  only_markers.tokens.push_back(Token::marker(MarkerKind::JsonBlock, "{}"));
  // Zero groups is still a value that is present, so it must be written as an object and not as
  // null.
  only_markers.metadata.order_info = OrderInfo{0};
  outputs.push_back(only_markers);
  for (const CompressionOutput& output : outputs) EXPECT_EQ(write_compression_output(output), streamed(output));
}

// A document large enough that blocks of its tokens are measured and written
// in parallel holds the same bytes, the block edges falling on every kind of
// token.
TEST(OutputDocumentWriteTest, BlocksWrittenInParallelMatchTheStreamingWriter) {
  CompressionOutput large = full_output();
  // The three token variants take turns, and a text is empty when i is also divisible by 7, that
  // is at every 21st token: i = 21 gives an empty text, i = 3 a line with a tab, quotes and a
  // newline. Written lengths therefore keep changing, and a wrongly measured block would displace
  // the bytes after it.
  for (int i = 0; i < 70001; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 3) {
      case 0: large.tokens.push_back(Token::text_owned(i % 7 == 0 ? "" : "line " + n + "\t\"q\"\n")); break;
      case 1: large.tokens.push_back(Token::dict_ref("$M" + n)); break;
      default: large.tokens.push_back(Token::marker(static_cast<MarkerKind>(i % 5), "caf\xc3\xa9\x02" + n));
    }
  }
  EXPECT_EQ(write_compression_output(large), streamed(large));
}

// A dictionary map of many entries (the repeated lines of a large input) is
// written in blocks in parallel too: the same bytes, in the map's own order,
// beside small maps written whole.
TEST(OutputDocumentWriteTest, LargeDictionaryMapsWrittenInParallelMatchTheStreamingWriter) {
  CompressionOutput large = full_output();
  for (int i = 0; i < 40000; ++i) {
    const std::string n = std::to_string(i);
    // Every eleventh macro is empty and the others need escapes. Together with the even-numbered
    // paths this makes two large maps, while the maps not touched here keep their one entry.
    large.dictionary.macros["$M" + n] = i % 11 == 0 ? "" : "repeated line " + n + " \"caf\xc3\xa9\"\t\x01\n";
    if (i % 2 == 0) large.dictionary.paths["$P" + n] = "/src/dir" + n + "/main.c";
  }
  large.tokens.push_back(Token::dict_ref("$M1"));
  // Both sides walk the same map objects, so their entry order can be compared without the test
  // knowing what that order is.
  EXPECT_EQ(write_compression_output(large), streamed(large));
}


// What the two readers make of a text, in a form two results compare in:
// the document written again (tokens, map layouts, metadata), or the error.
std::string read_outcome(const ReadResult& r) {
  // The leading word keeps a document and an error from ever comparing equal.
  return r ? "document " + write_compression_output(r.value()) : "error " + r.error();
}

// A record to exercise both readers: quotes, backslashes and control bytes that need escapes,
// UTF-8 characters of two, three and four bytes, an empty text, one of 301 bytes, and a map of
// forty entries. It sets as_written and leaves source_encoding unset; small_output() does the
// reverse, so between them both optional members are seen present and absent.
CompressionOutput varied_output() {
  CompressionOutput out;
  out.tokens.push_back(Token::text_owned("plain line\n"));
  out.tokens.push_back(Token::text_owned("quote \" backslash \\ tab \t cr \r bell \x07 esc \x1b[31m\n"));
  out.tokens.push_back(Token::dict_ref("$P1"));
  out.tokens.push_back(Token::text_owned("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 del \x7F/slash\n"));
  out.tokens.push_back(Token::marker(MarkerKind::StackFrame, "  at f (a.js:1:2)\n"));
  out.tokens.push_back(Token::marker(MarkerKind::JsonBlock, "{\"k\": [1, 2]}\n"));
  out.tokens.push_back(Token::text_owned(std::string(300, 'x') + "\n"));
  out.tokens.push_back(Token::text_owned(""));
  for (int i = 0; i < 40; ++i) out.dictionary.paths["$P" + std::to_string(i)] = "/src/dir" + std::to_string(i);
  out.dictionary.macros["$M1"] = "ERROR \"quoted\" \xC3\xA9";
  out.dictionary.directories["$D1"] = "/usr/lib";
  out.dictionary.custom["alpha"]["a"] = "1";
  out.dictionary.custom["beta"]["b"] = "2";
  out.dictionary.aliases["$Q1"] = "$P1";
  CompressionMetadata& m = out.metadata;
  m.original_size = 123456;
  m.compressed_size = 789;
  m.original_tokens = 30864;
  m.compressed_tokens = 200;
  m.token_savings = 30664;
  m.compression_ratio = 0.0063912f;
  m.token_ratio = 1e-5f;
  m.slice_count = 9;
  m.processing_time_ms = 42;
  m.order_info = OrderInfo{2};
  m.base_timestamp = "2024-06-11T08:00:00Z";
  m.as_written = {{0, 1}, {7, 3}};
  return out;
}

// One token and empty maps keep the written text short, and pieces such as "paths":{} or
// "original_size":0 can be found in it and replaced.
CompressionOutput small_output() {
  CompressionOutput out;
  out.tokens.push_back(Token::text_owned("a\n"));
  out.metadata.compression_ratio = 1.0f;
  out.metadata.token_ratio = 1.0f;
  out.metadata.source_encoding = "utf-16le";
  return out;
}

// The writer's documents take the short road, which reads them back as they
// were, into maps laid out as the general reader lays them out.
TEST(CompactDocumentReader, ReadsWhatTheWriterWrites) {
  for (const CompressionOutput& written : {varied_output(), small_output(), CompressionOutput{}}) {
    const std::string text = write_compression_output(written);
    const std::optional<CompressionOutput> read = read_compact_output(text);
    ASSERT_TRUE(read.has_value()) << text;
    // Writing the result again also exposes a different order of map entries, which the equality
    // check on the dictionary below need not notice.
    EXPECT_EQ("document " + write_compression_output(*read), read_outcome(read_compression_output_general(text)));
    EXPECT_EQ(read->tokens, written.tokens);
    EXPECT_TRUE(read->dictionary == written.dictionary);
  }
}

// Texts at the edge of the compact form: what the short road reads, the
// general reader reads the same; the rest it leaves to the general reader.
TEST(CompactDocumentReader, AgreesWithTheGeneralReaderAtTheEdges) {
  const std::string base = write_compression_output(small_output());
  // Works on a copy of base, and the deduced return type is std::string, so the caller gets a
  // value although replace() returns a reference to the local text. If the piece is not found, the
  // expectation fails and replace() then throws on the position npos, which ends the test before
  // an unchanged text is compared.
  const auto with = [&base](std::string_view from, std::string_view to) {
    std::string text = base;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  // Readable and unreadable texts are mixed without stating which is which, since only agreement
  // is tested. For the counts, 9999999999999999999 has 19 digits and fits in 64 bits,
  // 18446744073709551615 is the largest that does, and the next is one too many. For the ratios,
  // 1e39 is beyond the largest float, about 3.4e38, and 1e-50 is below the smallest one above
  // zero. JSON itself forbids 01 and 1. but allows -0.
  const std::vector<std::string> texts = {
      with(R"({"Text":"a\n"})", R"({"Text":"\u00e9\u20ac\u001b\u0041"})"),
      with(R"({"Text":"a\n"})", R"({"Text":"\ud83d\ude00"})"),        // a surrogate pair
      with(R"({"Text":"a\n"})", R"({"Text":"\udc00"})"),              // a lone half
      with(R"({"Text":"a\n"})", R"({"Text":"\u0000"})"),
      with(R"({"Text":"a\n"})", R"({"Text":"\x"})"),
      with(R"({"Text":"a\n"})", "{\"Text\":\"\xC3\"}"),                 // a cut character
      with(R"({"Text":"a\n"})", "{\"Text\":\"\xC3\\n\xA9\"}"),          // split by an escape
      with(R"({"Text":"a\n"})", "{\"Text\":\"tab\there\"}"),            // a raw control byte
      with(R"({"Text":"a\n"})", R"({"Text":"a","Text":"b"})"),
      with(R"({"Text":"a\n"})", R"({"Marker":{"kind":"Nope","value":"v"}})"),
      with(R"({"Text":"a\n"})", R"({"Marker":{"kind":{"LogLine":null},"value":"v"}})"),
      with(R"({"Text":"a\n"})", R"({"DictRef":null})"),
      with(R"("paths":{})", R"("paths":{"$P1":"a","$P1":"b","$P2":"c"})"),  // the last of a repeated key
      with(R"("custom":{})", R"("custom":{"g":{"k":"1"},"g":{"k":"2"}})"),
      with(R"("paths":{})", R"("paths":{"$P1":1})"),
      with(R"("original_size":0)", R"("original_size":01)"),
      with(R"("original_size":0)", R"("original_size":-0)"),
      with(R"("original_size":0)", R"("original_size":0.0)"),
      with(R"("original_size":0)", R"("original_size":9999999999999999999)"),
      with(R"("original_size":0)", R"("original_size":18446744073709551615)"),
      with(R"("original_size":0)", R"("original_size":18446744073709551616)"),
      with(R"("processing_time_ms":0)", R"("processing_time_ms":340282366920938463463374607431768211455)"),
      with(R"("compression_ratio":1.0)", R"("compression_ratio":-0)"),
      with(R"("compression_ratio":1.0)", R"("compression_ratio":2.5e-3)"),
      with(R"("compression_ratio":1.0)", R"("compression_ratio":1e39)"),
      with(R"("compression_ratio":1.0)", R"("compression_ratio":1e-50)"),
      with(R"("compression_ratio":1.0)", R"("compression_ratio":1.)"),
      with(R"("order_info":null)", R"("order_info":{"context_groups":4})"),
      with(R"("order_info":null)", R"("order_info":{"context_groups":4,"more":1})"),
      with(R"("base_timestamp":null)", R"("base_timestamp":"t")"),
      with(R"("source_encoding":"utf-16le")", R"("source_encoding":null)"),
      with(R"("source_encoding":"utf-16le")", R"("source_encoding":"x","as_written":[])"),
      with(R"("source_encoding":"utf-16le")", R"("source_encoding":"x","as_written":[[1,2,3]])"),
      with(R"("source_encoding":"utf-16le")", R"("source_encoding":"x","as_written":[[1,2],[3,4]])"),
      with(R"({"tokens":[)", R"({ "tokens":[)"),
      base + " ",
      base + "x",
      base.substr(0, base.size() - 1),
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(read_outcome(read_compression_output(text)), read_outcome(read_compression_output_general(text))) << text;
  }
}

// Documents cut, spliced and mistyped at random: the two readers agree on
// every one, on what it holds or on the words of its error.
TEST(CompactDocumentReader, AgreesWithTheGeneralReaderOnDamagedDocuments) {
  const std::vector<std::string> seeds = {write_compression_output(varied_output()),
                                          write_compression_output(small_output())};
  // Mostly characters of JSON's own grammar, with digits, the letters of its literals, a control
  // byte and bytes that start or continue a UTF-8 character. An edit is thus likely to touch a
  // rule on which two readers could differ.
  constexpr std::string_view kBytes = "{}[]\":,\\u0123456789abcdefnulltrue-+.eE \n\t\x01\x7F\xC3\xA9\xE2\xF0";
  // The fixed seed makes a build repeat the same edits on each run, so a failing text can be
  // produced again.
  std::mt19937 random(20240611);
  size_t read_short = 0;
  for (int i = 0; i < 4000; ++i) {
    std::string text = seeds[random() % seeds.size()];
    const int edits = 1 + static_cast<int>(random() % 3);
    // The check for an empty text comes before the draws below, which take a remainder by its
    // size.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = random() % text.size();
      const char byte = kBytes[random() % kBytes.size()];
      switch (random() % 4) {
        // Removes one to four bytes; near the end of the text erase() takes only what is left.
        case 0: text.erase(at, 1 + random() % 4); break;
        case 1: text.insert(at, 1, byte); break;
        case 2: text[at] = byte; break;
        // Copies up to 11 bytes from one place in the text to another. substr() makes its own
        // string first, so the insertion does not read from the text it is changing.
        default: text.insert(at, text.substr(random() % text.size(), random() % 12)); break;
      }
    }
    // Counted through a separate call because the result of read_compression_output does not tell
    // which reader produced it. If the compact reader refused nearly everything, the comparison
    // below would only hold the general reader against itself.
    if (read_compact_output(text)) ++read_short;
    ASSERT_EQ(read_outcome(read_compression_output(text)), read_outcome(read_compression_output_general(text))) << text;
  }
  // Damage inside a string leaves many documents in the compact form.
  EXPECT_GT(read_short, 100u);
}

}  // namespace
}  // namespace quellarix::core::compression
