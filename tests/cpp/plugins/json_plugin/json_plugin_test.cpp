#include "plugins/json_plugin/types.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "../plugin_harness.hpp"
#include "../../text_builders.hpp"

namespace quellarix::plugins::json_plugin {
namespace {

using test_support::PluginHarness;
using test_support::slice_of;

constexpr std::string_view kPretty = "{\n  \"a\": 1,\n  \"b\": [true, null]\n}";

using test_support::repeat;

TEST(JsonPluginTest, NameAndPriority) {
  JsonPlugin p;
  EXPECT_EQ(p.name(), "json");
  EXPECT_EQ(p.priority(), 146);
  EXPECT_TRUE(p.next_plugins().empty());
}

TEST(JsonPluginTest, DetectionSignals) {
  struct Case {
    std::string text;
    std::optional<float> confidence;
  };
  const std::vector<Case> cases = {
      {std::string(kPretty), 1.0f},
      {"[1, 2, 3]", 1.0f},
      {"  \n[]\t", 1.0f},
      {"[1e400, 123456789012345678901234567890]", 1.0f},
      {repeat("[", 128) + repeat("]", 128), 1.0f},
      // Bracketed at both ends but no JSON value: the later rules decide.
      {"[INFO] service started [ok]", std::nullopt},
      {"{\"a\": 1} and {\"b\": 2}", 0.85f},
      {"[{\"a\": 1}] tail [x]", 0.85f},
      // A stream of records is not one document.
      {"{\"a\": 1}\n{\"b\": 2}\n", 0.85f},
      {"{\"a\": 1,}", 0.85f},
      {"[\"k\": 1]", 0.8f},
      // Deeper than the reader's bound: no parse, so no full confidence.
      {repeat("[", 129) + repeat("]", 129), std::nullopt},
      {repeat("{\"a\":", 129) + "1" + repeat("}", 129), 0.85f},
      // An unbalanced object still shows a quoted key after a bracket.
      {"[ {\"user\": \"bob\", ...", 0.8f},
      {"{\"user\": \"bob\", ...", 0.8f},
      // JSON inside other text: the text is not rewritten, so not claimed.
      {"int main() { return 0; }", std::nullopt},
      {"level=info {\"k\": 1} tail", std::nullopt},
      {"request {\"user\": \"bob\", ...", std::nullopt},
      {"call([ \"key\" : 1", std::nullopt},
      {"[INFO] payload {\"k\": 1}", std::nullopt},
      {"# API\n\n```json\n{\"id\": 7}\n```\n", std::nullopt},
      {"Error: connect ECONNREFUSED 127.0.0.1:5432\n    at TCPConnectWrap.afterConnect (node:net:1555:16) {\n"
       "  errno: -111,\n  code: 'ECONNREFUSED'\n}\n",
       std::nullopt},
      {"plain words only", std::nullopt},
      {"{", std::nullopt},
      {"", std::nullopt},
      {" \u00a0\n", std::nullopt},
  };
  JsonPlugin p;
  for (const Case& c : cases) {
    EXPECT_EQ(p.detect(slice_of(c.text)), c.confidence) << c.text;
  }
}

TEST(JsonPluginTest, PrettyDocumentBecomesOneTaggedLineAndRestoresCompact) {
  JsonPlugin p;
  PluginHarness h = PluginHarness::with_dictionary();
  core::plugin::CompressResult r = h.run(p, kPretty);
  test_support::expect_plain_text_result(r, "json");
  EXPECT_EQ(r.tokens[0].str(), "$JSON|{\"a\":1,\"b\":[true,null]}\n");
  EXPECT_EQ(r.tokens[0].str().size(), 30u);
  EXPECT_EQ(p.decompress(r.tokens[0].str(), h.dictionary()), "{\"a\":1,\"b\":[true,null]}\n");
}

// Without a dictionary manager only the layout changes; the cases pin the
// canonical form (key order, number text, escapes) and the fall-backs.
TEST(JsonPluginTest, CompressionWithoutDictionary) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;  // the whole result text
  };
  const std::string deep_ok = repeat("[ ", 128) + repeat("] ", 128);
  const std::string deep_refused = repeat("[ ", 129) + repeat("] ", 129);
  const std::vector<Case> cases = {
      {"longer_candidate_keeps_input", "[1, 2, 3]", "[1, 2, 3]"},
      {"bracketed_log_line_is_no_json", "[INFO] service started [ok]",
       "[INFO] service started [ok]"},
      {"braces_without_json", "int main() { return 0; }", "int main() { return 0; }"},
      // Text around an embedded object is never dropped for the object's sake.
      {"embedded_object_stays",
       "2024-01-01 level=info {\"zeta\": 1, \"alpha\": \"x\"} trailing words after it",
       "2024-01-01 level=info {\"zeta\": 1, \"alpha\": \"x\"} trailing words after it"},
      {"embedded_object_alone_on_its_line_stays", "level=info {\"zeta\": 1,     \"alpha\": 2}",
       "level=info {\"zeta\": 1,     \"alpha\": 2}"},
      {"several_objects_stay", "{\"b\": 2, \"a\": 1}\n{\"c\": 3}\n{\"d\": 4}\n",
       "{\"b\": 2, \"a\": 1}\n{\"c\": 3}\n{\"d\": 4}\n"},
      {"other_lines_stay", "warning: disk low\nstatus {\"a\": 1,   \"b\": 2}\n",
       "warning: disk low\nstatus {\"a\": 1,   \"b\": 2}\n"},
      {"error_words_stay", "ERROR request failed {\"code\": 500,    \"id\": 1}",
       "ERROR request failed {\"code\": 500,    \"id\": 1}"},
      {"last_duplicate_key_wins", "{\"k\": 1, \"k\": 2, \"a\": 0}", "$JSON|{\"a\":0,\"k\":2}\n"},
      // Values a 64-bit integer or a double holds take the canonical form;
      // any other number keeps its source text, so no value changes.
      {"number_forms",
       "{ \"f\": 2.50, \"e\": 1e2, \"u\": 18446744073709551615, \"i\": -9223372036854775808, "
       "\"big\": 123456789012345678901234567890, \"nz\": -0, \"tiny\": 1e-400, \"z\": 0, "
       "\"p\": 0.1000000000000000055511151231257827, \"pi\": 3.141592653589793, "
       "\"e20\": 100000000000000000000, \"u1\": 18446744073709551616, \"sm\": 2.5E-3 }",
       "$JSON|{\"big\":123456789012345678901234567890,\"e\":100.0,\"e20\":1e20,\"f\":2.5,"
       "\"i\":-9223372036854775808,\"nz\":-0.0,\"p\":0.1000000000000000055511151231257827,"
       "\"pi\":3.141592653589793,\"sm\":0.0025,\"tiny\":1e-400,\"u\":18446744073709551615,"
       "\"u1\":18446744073709551616,\"z\":0}\n"},
      {"number_beyond_double_range_keeps_its_text", "{ \"x\": 1e400,   \"y\": -1E+400 }",
       "$JSON|{\"x\":1e400,\"y\":-1E+400}\n"},
      {"integer_text_beyond_double_range", "[      1" + std::string(400, '0') + "      ]",
       "$JSON|[1" + std::string(400, '0') + "]\n"},
      {"escapes_rewritten_exactly",
       "{ \"s\" : \"tab\\there \\u00e9 \\u0001 \\/ \\\"q\\\" \\\\\" }",
       "$JSON|{\"s\":\"tab\\there \xC3\xA9 \\u0001 / \\\"q\\\" \\\\\"}\n"},
      {"lone_surrogate_escape_is_refused", "{ \"s\" : \"\\ud800\"      }",
       "{ \"s\" : \"\\ud800\"      }"},
      {"invalid_utf8_is_refused", "{ \"s\" : \"\xFF\xFE\"        }", "{ \"s\" : \"\xFF\xFE\"        }"},
      {"trailing_garbage_then_no_object", "[1,   2] tail", "[1,   2] tail"},
      {"nesting_of_128_levels_parses", deep_ok, "$JSON|" + repeat("[", 128) + repeat("]", 128) + "\n"},
      {"nesting_beyond_128_levels_is_refused", deep_refused, deep_refused},
      {"empty_text", "", ""},
  };
  JsonPlugin p;
  for (const Case& c : cases) {
    PluginHarness h;
    EXPECT_EQ(h.compress_text(p, c.input), c.output) << c.name;
  }
}

TEST(JsonPluginTest, HostileNestingEndsQuickly) {
  JsonPlugin p;
  PluginHarness h = PluginHarness::with_dictionary();
  // A hundred thousand levels: refused by the depth bound, never recursed.
  for (const std::string& text : {repeat("[", 100000) + repeat("]", 100000),
                                  repeat("{\"a\":", 100000) + "1" + repeat("}", 100000)}) {
    EXPECT_EQ(h.compress_text(p, text), text);
  }
}

TEST(JsonPluginTest, LongKeysBecomeOneMacroShortKeysStay) {
  const std::string key = "a_rather_long_member_key";  // 24 bytes
  ASSERT_EQ(key.size(), 24u);
  std::string input = "[\n";
  for (int i = 0; i < 3; ++i) {
    input += "  {\"id\": " + std::to_string(i) + ", \"" + key + "\": \"v\"},\n";
  }
  input += "  {\"id\": 9}\n]";
  JsonPlugin p;
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string out = h.compress_text(p, input);
  EXPECT_EQ(out,
            "$JSON|[{\"$M1\":\"v\",\"id\":0},{\"$M1\":\"v\",\"id\":1},{\"$M1\":\"v\",\"id\":2},"
            "{\"id\":9}]\n");
  core::dictionary_engine::Dictionary dict = h.dictionary();
  EXPECT_EQ(dict.macros.at("$M1"), key);
  EXPECT_EQ(p.decompress(out, dict),
            "[{\"" + key + "\":\"v\",\"id\":0},{\"" + key + "\":\"v\",\"id\":1},{\"" + key +
                "\":\"v\",\"id\":2},{\"id\":9}]\n");
}

TEST(JsonPluginTest, StringsOver100BytesGoThroughThePathDictionary) {
  const std::string dir = "/srv/builds/" + std::string(80, 'd');
  const std::string at_limit = dir + "/" + std::string(100 - dir.size() - 1, 'f');
  const std::string over_limit = dir + "/" + std::string(101 - dir.size() - 1, 'g');
  ASSERT_EQ(at_limit.size(), 100u);
  ASSERT_EQ(over_limit.size(), 101u);
  const std::string input =
      "{\n  \"keep\": \"" + at_limit + "\",\n  \"long\": \"" + over_limit + "\"\n}";

  JsonPlugin p;
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string out = h.compress_text(p, input);
  EXPECT_EQ(out, "$JSON|{\"keep\":\"" + at_limit + "\",\"long\":\"$P1/" + std::string(8, 'g') +
                     "\"}\n");
  EXPECT_EQ(p.decompress(out, h.dictionary()),
            "{\"keep\":\"" + at_limit + "\",\"long\":\"" + over_limit + "\"}\n");

  // Without a manager neither keys nor long strings change.
  PluginHarness plain;
  EXPECT_EQ(plain.compress_text(p, input),
            "$JSON|{\"keep\":\"" + at_limit + "\",\"long\":\"" + over_limit + "\"}\n");
}

TEST(JsonPluginTest, ShortKeySpellingAMacroCollidesLikeAnyRebuiltMap) {
  // "$M1" sorts before the long key, so the long key's member is inserted
  // later and wins.
  JsonPlugin p;
  PluginHarness h = PluginHarness::with_dictionary();
  EXPECT_EQ(h.compress_text(p, "{ \"$M1\": 1, \"long_key_number_one\": 2 }"),
            "$JSON|{\"$M1\":2}\n");
}

TEST(JsonPluginTest, RestorationActsOnItsOwnLinesOnly) {
  core::dictionary_engine::Dictionary dict;
  dict.macros["$M1"] = "restored_key_name";
  dict.paths["$P2"] = "/srv/app";
  dict.macros["$M3"] = "two\nlines \"quoted\" C:\\dir";
  JsonPlugin p;
  struct Case {
    std::string input;
    std::string output;
  };
  const std::vector<Case> cases = {
      {"$JSON|{\"$M1\":1}\n", "{\"restored_key_name\":1}\n"},
      {"$JSON|{\"$M7\":1}\n", "{\"$M7\":1}\n"},
      {"$JSON|{\"s\":\"$P2/x\"}", "{\"s\":\"/srv/app/x\"}"},
      {"$JSON|", ""},
      {"$JSON", "$JSON"},
      // A compact line restores wherever its slice stands.
      {"text first\n$JSON|{\"$M1\":1}\n", "text first\n{\"restored_key_name\":1}\n"},
      // Text after the compact line belongs to other plugins: untouched.
      {"$JSON|{\"$M1\":1}\nplain $M1 and $P2\n", "{\"restored_key_name\":1}\nplain $M1 and $P2\n"},
      // Every compact line restores; no line feed is added, none is lost,
      // with or without a final one.
      {"a\n$JSON|[1]\nb\n$JSON|{\"$M1\":2}", "a\n[1]\nb\n{\"restored_key_name\":2}"},
      {"$JSON|[]\r\n$JSON|{}\n\n", "[]\r\n{}\n\n"},
      // The tag counts at the start of a line only.
      {"x $JSON|{\"$M1\":1}", "x $JSON|{\"$M1\":1}"},
      // What a reference stands for is escaped as the JSON string it sits in,
      // so the restored line stays one line of valid JSON.
      {"$JSON|{\"$M3\":1}\n", "{\"two\\nlines \\\"quoted\\\" C:\\\\dir\":1}\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.decompress(c.input, dict), c.output) << c.input;
}

// Restoring what was shortened through the dictionary gives exactly the
// compact document that a compression without dictionary writes, escapes in
// keys and long strings included (the long keys here sort first either way).
TEST(JsonPluginTest, RestorationGivesTheCompactDocument) {
  const std::string long_dir = "/srv/a \\\"quoted\\\" dir/" + std::string(90, 'x');
  const std::vector<std::string> documents = {
      "{\n  \"a key with\\nline feed\": [1, 2.50, 1e400],\n  \"short\": \"v\"\n}\n",
      "[\n  {\"path\": \"" + long_dir + "/file.txt\"},\n  {\"path\": \"" + long_dir +
          "/other.txt\", \"a tab\\tin a long key\": null}\n]",
  };
  JsonPlugin p;
  for (const std::string& doc : documents) {
    PluginHarness plain;
    const std::string compact = plain.compress_text(p, doc);
    ASSERT_TRUE(compact.starts_with(JsonPlugin::kTag)) << doc;
    PluginHarness h = PluginHarness::with_dictionary();
    const std::string shortened = h.compress_text(p, doc);
    EXPECT_NE(shortened, compact) << doc;
    EXPECT_EQ(p.decompress(shortened, h.dictionary()), compact.substr(JsonPlugin::kTag.size()))
        << doc;
  }
}

TEST(JsonPluginTest, RestoreTokenPattern) {
  const core::regex::Regex& re = RESTORE_TOKEN_RE();
  EXPECT_EQ(re.count("$M1 $P22 $PK3 $D4 $M"), 2u);
}

// Texts that open with brackets, edited with the bytes the key rule reads:
// detection answers as asking the key pattern on every text would. Texts
// without a balanced object are the ones the rule decides.
TEST(JsonPluginTest, TheKeyRuleAnswersAsItsPattern) {
  static const core::regex::Regex key(R"([\{\[]\s*"[^"]+"\s*:)");
  const auto opens_with_json_at = [](std::string_view t, size_t offset) {
    return t.substr(0, offset).find_first_not_of("[ \t\r\n") == std::string_view::npos;
  };
  const std::vector<std::string> texts = {"[ \"a\": 1", "[INFO] x: \"y\"", "{\"k\": [1,", "[[\n  \"name\" :",
                                          "[ [ {\"a\"", "[\v\"a\":"};
  const std::vector<std::string> pieces = {"[", "{", "\"", ":", " ", "\t", "\n", "\v", "\f", "\xC2\xA0",
                                           "\xE3\x80\x80", "a", "]", "}"};
  std::mt19937 rng(31);
  PluginHarness h;
  const JsonPlugin plugin;
  size_t keys = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = texts[rng() % texts.size()];
    if (rng() % 4 != 0) text = test_support::edit_with_pieces(text, pieces, rng);
    const std::optional<float> got = h.detect(plugin, text);
    if (got && *got != 0.8f) continue;  // decided before the key rule
    const std::string_view t = core::text::trim(text);
    const auto found = key.find(t);
    const bool expected = found && opens_with_json_at(t, found->start);
    keys += expected ? 1 : 0;
    ASSERT_EQ(got.has_value(), expected) << text;
  }
  EXPECT_GT(keys, 2000u);
}

}  // namespace
}  // namespace quellarix::plugins::json_plugin
