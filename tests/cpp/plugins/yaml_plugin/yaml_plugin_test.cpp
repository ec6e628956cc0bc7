/*
 * Pins how the YAML plugin recognises block-style YAML, rewrites it in a compact form behind a
 * `$YAML|` tag line, and restores it. The tree tests call compress_yaml_value_recursive on
 * hand-built values, so cuts and dictionary references are checked apart from reading and writing
 * text. The text tests go through PluginHarness and, where they restore, feed the compact text
 * back with the dictionary that the same harness filled. That pairing matters: a reference such as
 * $M1 has a meaning only in the dictionary that issued it. A harness from with_dictionary replaces
 * long keys with $M and long strings with $P references; a default one leaves both as they are.
 */
#include "plugins/yaml_plugin/types.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../plugin_harness.hpp"
#include "../../text_builders.hpp"

namespace quellarix::plugins::yaml_plugin {
namespace {

using test_support::PluginHarness;
using test_support::slice_of;
using Kind = YamlValue::Kind;

using test_support::repeat;

// Counts from 1 and ends each item with a line feed, so the block fits between two top-level keys:
// n = 2 gives `- item1` and `- item2`. The dashes are not indented, which is also how the writer
// sets a list under a key, so the same text serves as input and as expected output.
std::string numbered_items(size_t n) {
  std::string out;
  for (size_t i = 1; i <= n; ++i) out += "- item" + std::to_string(i) + "\n";
  return out;
}

// Real `kubectl create deployment --dry-run=client -o yaml` output.
constexpr std::string_view kDeployment =
    "apiVersion: apps/v1\n"
    "kind: Deployment\n"
    "metadata:\n"
    "  creationTimestamp: null\n"
    "  labels:\n"
    "    app: web\n"
    "  name: web\n"
    "spec:\n"
    "  replicas: 3\n"
    "  selector:\n"
    "    matchLabels:\n"
    "      app: web\n"
    "  strategy: {}\n"
    "  template:\n"
    "    metadata:\n"
    "      creationTimestamp: null\n"
    "      labels:\n"
    "        app: web\n"
    "    spec:\n"
    "      containers:\n"
    "      - image: nginx:1.25\n"
    "        name: nginx\n"
    "        resources: {}\n"
    "status: {}\n";

// Later tests take their numbers from these defaults: 51 and 53 items are just past the limit of
// 50, and 21 levels are just past the depth of 20. A changed default means new numbers there.
TEST(YamlPluginTest, NameAndPriority) {
  YamlPlugin p;
  EXPECT_EQ(p.name(), "yaml");
  EXPECT_EQ(p.priority(), 145);
  EXPECT_EQ(p.next_plugins(), std::vector<std::string_view>{"smart_path"});
  EXPECT_EQ(p.max_sequence_items(), 50u);
  EXPECT_EQ(p.long_string_limit(), 100u);
  EXPECT_EQ(p.max_depth(), 20u);
  EXPECT_TRUE(p.dictionary_keys());
}

TEST(YamlPluginTest, Detection) {
  struct Case {
    std::string text;
    std::optional<float> confidence;
  };
  const std::vector<Case> cases = {
      {std::string(kDeployment), 0.85f},
      {"a: 1\nb: 2\nc: 3\n", std::nullopt},
      {"a: 1\nb: 2\nc: 3\nd: 4\n", 0.85f},
      {"- one\n- two\n- three\n- four\n", 0.85f},
      {"  nested_key : 1\n  b-2: x\n  c: y\n  d: z\n", 0.85f},
      {"a: 1\n\n\nb: 2\n\nc: 3\n", std::nullopt},
      // Four counted lines, but no YAML document.
      {"a: 1\nb: 2\nc: 3\nd: [4\n", std::nullopt},
      {"a: 1\nb: 2\n---\nc: 3\nd: 4\n", std::nullopt},
      // Keys must start the line; quoted keys and prose do not count.
      {"\"a\": 1\n\"b\": 2\n\"c\": 3\n\"d\": 4\n", std::nullopt},
      {"Note: one\nplain text\nmore text\nand more\n", std::nullopt},
      // The fourth key line is the 21st line: not seen.
      {"a: 1\nb: 2\nc: 3\n" + repeat("# c\n", 17) + "d: 4\n", std::nullopt},
      {"a: 1\nb: 2\nc: 3\n" + repeat("# c\n", 16) + "d: 4\n", 0.85f},
      {"", std::nullopt},
      // Text that reads as one YAML scalar, or as a mapping whose keys
      // repeat, is a log, not a document: a rewrite would hide or drop lines.
      {"-rw-r--r-- 1 root root 77 README\n-rw-r--r-- 1 root root 1234 app.log\n"
       "-rw-r--r-- 1 root root 9 a\n-rw-r--r-- 1 root root 8 b\n",
       std::nullopt},
      {"Copying: a.dll\nCopying: b.dll\nCopying: a.dll\nCopying: c.dll\n", std::nullopt},
  };
  YamlPlugin p;
  PluginHarness h;
  for (const Case& c : cases) {
    // Both sides are optionals, so one comparison covers a refusal as well as the exact
    // confidence.
    EXPECT_EQ(h.detect(p, c.text), c.confidence) << c.text;
  }
}

TEST(YamlPluginTest, LongSequencesAreCutAfterFiftyElements) {
  YamlPlugin p;
  PluginHarness h;
  auto tree = [](size_t n) {
    std::vector<YamlValue> items;
    for (size_t i = 0; i < n; ++i) items.push_back(YamlValue::scalar(Kind::Int, std::to_string(i)));
    return YamlValue::sequence(std::move(items));
  };
  // 51 is the smallest list that is cut, and the result again has 51 entries: 50 kept plus the
  // marker. The size alone therefore cannot show the cut, so the last kept element and the marker
  // are checked too.
  const YamlValue cut = p.compress_yaml_value_recursive(tree(51), h.dict(), 0);
  ASSERT_EQ(cut.items.size(), 51u);
  EXPECT_EQ(cut.items[49], YamlValue::scalar(Kind::Int, "49"));
  EXPECT_EQ(cut.items[50], YamlValue::string("... 1 more elements truncated ..."));
  EXPECT_EQ(p.compress_yaml_value_recursive(tree(50), h.dict(), 0), tree(50));
  // The marker gives the number of dropped elements, not the length of the list: 175 - 50 = 125.
  EXPECT_EQ(p.compress_yaml_value_recursive(tree(175), h.dict(), 0).items.back(),
            YamlValue::string("... 125 more elements truncated ..."));
}

TEST(YamlPluginTest, DeepValuesBecomeTheDepthMarker) {
  YamlPlugin p;
  PluginHarness h;
  // `levels` sequences around a scalar: the scalar sits at depth `levels`.
  auto nested = [](size_t levels) {
    YamlValue v = YamlValue::string("leaf");
    // Each pass wraps the value built so far, so nested(2) is [[leaf]].
    for (size_t i = 0; i < levels; ++i) v = YamlValue::sequence({v});
    return v;
  };
  auto leaf_of = [](YamlValue v) {
    while (v.kind == Kind::Sequence) v = v.items.at(0);
    return v;
  };
  // The outermost sequence is passed as depth 0. With 20 levels the leaf sits at depth 20, which
  // is still allowed; one level more puts it at 21, and the marker takes its place.
  EXPECT_EQ(leaf_of(p.compress_yaml_value_recursive(nested(20), h.dict(), 0)),
            YamlValue::string("leaf"));
  EXPECT_EQ(leaf_of(p.compress_yaml_value_recursive(nested(21), h.dict(), 0)),
            YamlValue::string("...depth limit..."));
  // The marker replaces whole collections too.
  EXPECT_EQ(leaf_of(p.compress_yaml_value_recursive(nested(25), h.dict(), 0)),
            YamlValue::string("...depth limit..."));
}

TEST(YamlPluginTest, KeysAndLongStringsGoThroughTheDictionary) {
  YamlPlugin p;
  PluginHarness h = PluginHarness::with_dictionary();
  // 18 + 12 * 8 + 11 = 125 characters, past the long string limit of 100.
  const std::string long_path = "/srv/app/releases/" + repeat("segment/", 12) + "config.yaml";
  // Each pair isolates one rule: a short key, a long key with a long value, a key that is long but
  // not a string, a tagged key, and a tagged value whose 60 elements would be cut if it had no
  // tag.
  const YamlValue doc = YamlValue::mapping({
      {YamlValue::string("name", true), YamlValue::string("short")},
      {YamlValue::string("replicaCount", true), YamlValue::string(long_path)},
      {YamlValue::scalar(Kind::Int, "123456789012"), YamlValue::string("int key")},
      {YamlValue::tagged("!k", YamlValue::string("taggedKeyName")), YamlValue::null()},
      {YamlValue::string("list"),
       YamlValue::tagged("!keep", YamlValue::sequence(std::vector<YamlValue>(60, YamlValue::null())))},
  });
  const YamlValue out = p.compress_yaml_value_recursive(doc, h.dict(), 0);
  ASSERT_EQ(out.pairs.size(), 5u);
  // The expected key is built without the second argument, so the plain flag needs its own check
  // on the next line.
  EXPECT_EQ(out.pairs[0].first, YamlValue::string("name"));
  EXPECT_TRUE(out.pairs[0].first.plain);
  EXPECT_TRUE(out.pairs[1].first.text.starts_with("$M")) << out.pairs[1].first.text;
  // rfind with position 0 can match only at the start, which makes it a prefix test.
  EXPECT_EQ(out.pairs[1].second.text.rfind("$P", 0), 0u) << out.pairs[1].second.text;
  // The value is a reference followed by the last part of the path, not a bare reference, so the
  // check below expands it inside the text with resolve_recursive.
  EXPECT_TRUE(out.pairs[1].second.text.ends_with("/config.yaml"));
  EXPECT_EQ(out.pairs[2].first, YamlValue::scalar(Kind::Int, "123456789012"));
  // A tagged string key loses its tag and becomes a reference.
  EXPECT_EQ(out.pairs[3].first.kind, Kind::String);
  EXPECT_TRUE(out.pairs[3].first.text.starts_with("$M"));
  // A tagged value is left alone, however long its sequence.
  EXPECT_EQ(out.pairs[4].second, doc.pairs[4].second);

  // Taken after the compression, so that it holds the entries which that call added.
  const auto dictionary = h.dictionary();
  EXPECT_EQ(dictionary.resolve(out.pairs[1].first.text), std::optional<std::string>("replicaCount"));
  EXPECT_EQ(dictionary.resolve_recursive(out.pairs[1].second.text), long_path);
}

TEST(YamlPluginTest, WithoutAManagerKeysAndStringsStay) {
  YamlPlugin p;
  PluginHarness h;
  // The same key turns into a $M reference in the test above, and the value, at 150 characters, is
  // over the limit of 100. Only the absence of a dictionary keeps them whole.
  const YamlValue doc = YamlValue::mapping(
      {{YamlValue::string("replicaCount", true), YamlValue::string(repeat("x", 150))}});
  EXPECT_EQ(p.compress_yaml_value_recursive(doc, h.dict(), 0), doc);
}

TEST(YamlPluginTest, KeysThatMeetAfterShorteningKeepTheLaterValue) {
  YamlPlugin p;
  PluginHarness h = PluginHarness::with_dictionary();
  // A first run finds out which reference the long key receives. The second run must use the same
  // harness, because there the key has to map to that reference again.
  const YamlValue first = p.compress_yaml_value_recursive(
      YamlValue::mapping({{YamlValue::string("averyverylongkey"), YamlValue::string("v1")}}),
      h.dict(), 0);
  const std::string ref = first.pairs[0].first.text;
  // A short key spelling the reference meets the long key's reference.
  const YamlValue doc = YamlValue::mapping({
      {YamlValue::string("averyverylongkey"), YamlValue::string("long")},
      {YamlValue::string("other"), YamlValue::string("x")},
      {YamlValue::string(ref), YamlValue::string("short")},
  });
  const YamlValue out = p.compress_yaml_value_recursive(doc, h.dict(), 0);
  // Three pairs go in and two come out. The merged pair stays first, where the long key stood, but
  // carries the value of the pair that came last. A mapping with the same key twice would not
  // survive being read back.
  ASSERT_EQ(out.pairs.size(), 2u);
  EXPECT_EQ(out.pairs[0].first.text, ref);
  EXPECT_EQ(out.pairs[0].second, YamlValue::string("short"));
}

TEST(YamlPluginTest, CompressesADocumentBehindTheTag) {
  YamlPlugin p;
  PluginHarness h;
  // Four-space indentation, aligned values and a comment fold away.
  const std::string text =
      "# playbook vars\n"
      "app:\n"
      "    name:     web\n"
      "    ports:\n"
      "        - 80\n"
      "        - 443\n"
      "    env:\n"
      "        LOG_LEVEL:   \"debug\"\n"
      "        RETRIES:     '3'\n";
  const auto result = h.run(p, text);
  test_support::expect_plain_text_result(result, "yaml");
  // `debug` loses its quotes because it reads as a string without them, while '3' keeps them,
  // since a bare 3 would come back as an integer. The list dashes move to the column of their key.
  EXPECT_EQ(result.tokens[0].str(),
            "$YAML|\napp:\n  name: web\n  ports:\n  - 80\n  - 443\n  env:\n"
            "    LOG_LEVEL: debug\n    RETRIES: '3'\n");
}

TEST(YamlPluginTest, ADocumentAlreadyInTheWritersFormPassesUnchanged) {
  YamlPlugin p;
  PluginHarness h;
  // Real kubectl output is already block style: the tag line would only add.
  EXPECT_EQ(p.normalize(kDeployment), kDeployment);
  EXPECT_EQ(h.compress_text(p, kDeployment), kDeployment);
}

TEST(YamlPluginTest, CompressionDropsCommentsAndCutsLists) {
  YamlPlugin p;
  PluginHarness h;
  // 53 items leave 53 - 50 = 3 for the marker. `yes` has to come out as written, not as `true`,
  // because the rewrite may change layout but not scalars.
  const std::string text = "# build matrix\nitems:   # all of them\n" + numbered_items(53) + "done:    yes\n";
  std::string expected = "$YAML|\nitems:\n" + numbered_items(50) +
                         "- ... 3 more elements truncated ...\ndone: yes\n";
  EXPECT_EQ(h.compress_text(p, text), expected);
}

TEST(YamlPluginTest, ReferencesShortenKeysAndRestore) {
  YamlPlugin p;
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string text =
      "serviceAccountName: builder\nimagePullPolicy: Always\nterminationGracePeriodSeconds: 30\n"
      "restartPolicy: OnFailure\n";
  const std::string compact = h.compress_text(p, text);
  // The dictionary starts empty, so the keys are numbered in the order they appear.
  EXPECT_EQ(compact, "$YAML|\n$M1: builder\n$M2: Always\n$M3: 30\n$M4: OnFailure\n");
  // The bytes can be compared here because the input is already in the writer's form. Where layout
  // or quoting may change, the tests compare the documents that were read instead.
  EXPECT_EQ(test_support::restore_with<YamlPlugin>(compact, h.dictionary()), text);
}

TEST(YamlPluginTest, ReferencesAreQuotedAsTheirExpansionNeeds) {
  YamlPlugin p;
  PluginHarness h = PluginHarness::with_dictionary();
  // 6 + 125 + 15 = 146 characters. It holds both `: ` and ` #`, either of which would change the
  // meaning of an unquoted scalar.
  const std::string long_text = "note: " + repeat("word ", 25) + "# not a comment";
  const std::string text =
      "'key with: colon': 1\n"
      "\"it's a key: yes\": 2\n"
      "'1234567890': 3\n"
      "plainLongKey: 4\n"
      "text: '" + long_text + "'\n";
  const std::string compact = h.compress_text(p, text);
  // References are expanded inside the written text, so the quotes around one must suit the string
  // it stands for. `key with: colon` would split if bare, `it's a key: yes` would end a
  // single-quoted scalar at its apostrophe, and 1234567890 would turn into a number. Only
  // plainLongKey can go without quotes.
  EXPECT_EQ(compact,
            "$YAML|\n'$M1': 1\n\"$M2\": 2\n'$M3': 3\n$M4: 4\ntext: '$P1'\n");
  const std::string restored = test_support::restore_with<YamlPlugin>(compact, h.dictionary());
  auto original = read_yaml_document(text);
  auto back = read_yaml_document(restored);
  // Both reads must have succeeded before the results are dereferenced below.
  ASSERT_TRUE(original);
  ASSERT_TRUE(back) << restored;
  EXPECT_EQ(*back, *original) << restored;
}

// Whatever goes through the dictionaries comes back as the same document,
// as long as nothing was cut.
TEST(YamlPluginTest, RestoredDocumentsReadBackUnchanged) {
  YamlPlugin p;
  const std::string long_path = "/opt/tools/" + repeat("nested-directory/", 6) + "bin/run.sh";
  const std::string sentence = repeat("a long sentence with words, ", 5) + "and: a colon";
  // The documents mix forms that a rewrite could change in meaning: flow collections, strings with
  // apostrophes or `: `, and quoted scalars such as '3.12' that would read as numbers if bare. The
  // long strings have 123, 152 and 150 characters, all past the limit of 100.
  const std::vector<std::string> docs = {
      "containers:\n- name: builder\n  command: [\"" + long_path + "\", \"--verbose\"]\n"
      "  workingDir: " + long_path + "\n",
      "description: \"" + sentence + "\"\nquoted: \"" + repeat("it's ", 30) + "\"\n"
      "\"annotation.example.com/team\": platform\n\"yes-or-no-key\": n\n",
      "matrix:\n  include:\n  - {python-version: '3.12', toxenv: py312}\n"
      "  - {python-version: '3.11', toxenv: py311}\n'2024-01-01T00:00:00Z': stamp\n",
  };
  for (const std::string& text : docs) {
    // A new dictionary for each document keeps entries of one from serving another.
    PluginHarness h = PluginHarness::with_dictionary();
    const std::string compact = h.compress_text(p, text);
    // Without this check a text that passed through unchanged would also satisfy the comparison
    // below, and the round trip would prove nothing.
    ASSERT_TRUE(compact.starts_with("$YAML|\n")) << compact;
    const std::string restored = test_support::restore_with<YamlPlugin>(compact, h.dictionary());
    auto original = read_yaml_document(text);
    auto back = read_yaml_document(restored);
    ASSERT_TRUE(original) << text;
    ASSERT_TRUE(back) << restored;
    EXPECT_EQ(*back, *original) << restored;
  }
}

TEST(YamlPluginTest, RewritesThatWouldGrowOrDoNotParsePassUnchanged) {
  YamlPlugin p;
  PluginHarness h;
  // The prose line contains `: `, so under YAML's rules it is a mapping with one pair; there too
  // the tag line would only add length. The 400 nested brackets go far beyond the depth limit of
  // 20, yet come back whole instead of being cut to the depth marker.
  for (const std::string& text : {
           std::string("a: 1\nb: 2\nc: 3\nd: 4\n"),  // the tag line makes it longer
           std::string("a: 1\nb: 2\n---\nc: 3\n"),
           std::string("key: [unclosed\nmore: 1\n"),
           std::string("plain prose, not a document: at all\n"),
           repeat("[", 400) + repeat("]", 400),
       }) {
    EXPECT_EQ(h.compress_text(p, text), text);
  }
}

TEST(YamlPluginTest, ATextWithoutAFinalLineFeedDoesNotGainOne) {
  YamlPlugin p;
  PluginHarness h;
  // The rewrite has to be shorter than its input to be used at all. Here the comment line saves 30
  // bytes and the padding 5, against 7 for the tag line.
  const std::string text = "# comment line that goes away\nkey:    value\nother:   thing";
  EXPECT_EQ(h.compress_text(p, text), "$YAML|\nkey: value\nother: thing");
}

// CRLF line ends and one very long scalar: the writer ends its lines with
// line feeds, and the long value passes whole without a dictionary.
TEST(YamlPluginTest, CrlfAndVeryLongLinesArePinned) {
  YamlPlugin p;
  PluginHarness h;
  const std::string crlf = "# generated\r\nname:    api\r\nports:\r\n  - 80\r\n  - 443\r\nowner:   ops\r\n";
  EXPECT_EQ(h.compress_text(p, crlf), "$YAML|\nname: api\nports:\n- 80\n- 443\nowner: ops\n");
  const std::string long_value = repeat("abcdefghij", 500);
  const std::string text = "# one long line\nkey:      " + long_value + "\nlist:\n- a\n- b\nend:      1\n";
  EXPECT_EQ(h.compress_text(p, text), "$YAML|\nkey: " + long_value + "\nlist:\n- a\n- b\nend: 1\n");
}

// detect hands the document it read to compress, which rewrites it only
// for the very text it was read from: another text, even one of the same
// size, and a compress without a detect before it read their own.
TEST(YamlPluginTest, CompressTakesWhatDetectReadOnlyForThatText) {
  const YamlPlugin p;
  // The list has 60 + 1 = 61 elements, so it is cut and the rewrite is well worth its tag line.
  const std::string first = "a: 1\nb: 2\nc: 3\nd: [" + repeat("x, ", 60) + "x]\n";
  std::string second = first;
  // Bytes 0 and 3 turn `a: 1` into `z: 9`. The size stays the same, so comparing lengths alone
  // could not tell the two texts apart.
  second[0] = 'z';
  second[3] = '9';
  const std::string expected_first = PluginHarness{}.compress_text(p, first);
  const std::string expected_second = PluginHarness{}.compress_text(p, second);
  // If both texts compressed to the same output, the checks below could not show whose document
  // was used.
  ASSERT_NE(expected_first, expected_second);
  EXPECT_EQ(PluginHarness{}.detect_then_compress_text(p, first), expected_first);

  const core::plugin::Detection detected = p.detect(slice_of(first));
  ASSERT_TRUE(detected.has_value());
  ASSERT_NE(detected.prepared().get<YamlValue>(), nullptr);
  PluginHarness h;
  // The context is set up by hand so that the document read from `first` can be offered together
  // with other texts. It points into `detected`, which must therefore outlive it.
  core::plugin::PluginContext ctx = h.context();
  ctx.prepared = &detected.prepared();
  ctx.prepared_text = first;
  const auto compressed = [&](std::string_view text) {
    return std::string(p.compress(slice_of(text), ctx).tokens.at(0).str());
  };
  EXPECT_EQ(compressed(first), expected_first);
  EXPECT_EQ(compressed(second), expected_second);
  // The same bytes in another buffer must give the same result, whichever way the match is
  // decided.
  const std::string copy = first;
  EXPECT_EQ(compressed(copy), expected_first);
  // A text that is no document, handed the document of another.
  const std::string blank(first.size(), ' ');
  EXPECT_FALSE(p.detect(slice_of(blank)).has_value());
  // Had the prepared document been used without comparing the texts, the content of `first` would
  // come out here in place of the blanks.
  EXPECT_EQ(compressed(blank), blank);
}

// The plugin is shared: threads detecting and compressing their own texts at
// once get what one thread alone gets.
TEST(YamlPluginTest, ThreadsDetectAndCompressTheirOwnDocuments) {
  const YamlPlugin p;
  std::vector<std::string> texts;
  for (int t = 0; t < 8; ++t) {
    // Lists of 52 to 59 items are all cut, with 2 to 9 elements dropped, so every text has its own
    // output and a mix-up between threads shows.
    texts.push_back("name: job" + std::to_string(t) + "\nsteps:\n" + numbered_items(static_cast<size_t>(52 + t)) +
                    "owner: team" + std::to_string(t) + "\n");
  }
  // Computed before a thread starts, so the threads only read it.
  std::vector<std::string> expected;
  for (const std::string& text : texts) expected.push_back(PluginHarness{}.compress_text(p, text));
  // Sized in advance because each thread writes only its own element; growing the vector meanwhile
  // would move the elements under the other threads.
  std::vector<std::string> got(texts.size());
  std::vector<std::thread> threads;
  for (size_t t = 0; t < texts.size(); ++t) {
    // `t` is captured by value since the loop goes on changing it. The rest is captured by
    // reference and stays alive until the joins below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        // Thread t starts at text t and moves on by one each round, so in 20 rounds every thread
        // handles all eight texts.
        const std::string& text = texts[(t + static_cast<size_t>(round)) % texts.size()];
        got[t] = PluginHarness{}.detect_then_compress_text(p, text).value_or("");
        // Leaving early keeps the wrong output in got[t] for the check after the joins.
        if (got[t] != expected[(t + static_cast<size_t>(round)) % texts.size()]) return;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < texts.size(); ++t) {
    // The last round is number 19, so thread 0 ends on text 19 % 8 = 3.
    EXPECT_EQ(got[t], expected[(t + 19) % texts.size()]) << t;
  }
}

TEST(YamlPluginTest, DecompressDropsTheTagRestorationExpandsKnownReferences) {
  YamlPlugin p;
  PluginHarness h = PluginHarness::with_dictionary();
  // Registers the key directly, so the compact text can be written by hand. The dictionary is
  // fetched afterwards and so knows the reference.
  const std::string key_ref = h.dict().manager()->get_or_add_macro("imagePullPolicy");
  const auto dict = h.dictionary();
  const std::string compact = "$YAML|\n" + key_ref + ": Always\n$M99: x\n";
  // decompress removes only the tag line. Expanding references is a separate step, done by
  // restore_with, which leaves an unknown one such as $M99 as it is.
  EXPECT_EQ(p.decompress(compact, dict), key_ref + ": Always\n$M99: x\n");
  EXPECT_EQ(test_support::restore_with<YamlPlugin>(compact, dict), "imagePullPolicy: Always\n$M99: x\n");
  EXPECT_EQ(p.decompress("$YAML|\n", dict), "");
  EXPECT_EQ(p.decompress("", dict), "");
  // Text without the tag is not touched, references included.
  EXPECT_EQ(p.decompress(key_ref + ": Always\n", dict), key_ref + ": Always\n");
  // The tag counts only when it starts a line and a line feed follows it at once; in other places
  // it is ordinary text and must survive.
  EXPECT_EQ(p.decompress("$YAML|no line feed", dict), "$YAML|no line feed");
  EXPECT_EQ(p.decompress("x $YAML|\ny\n", dict), "x $YAML|\ny\n");
}

TEST(YamlPluginTest, DecompressRestoresADocumentThatIsNotFirst) {
  YamlPlugin p;
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string key_ref = h.dict().manager()->get_or_add_macro("imagePullPolicy");
  const auto dict = h.dictionary();
  // Tag lines are dropped wherever a line starts, here twice, while the text before them keeps its
  // CRLF.
  EXPECT_EQ(p.decompress("log line one\r\n$YAML|\n" + key_ref + ": Always\n$YAML|\n- a\n", dict),
            "log line one\r\n" + key_ref + ": Always\n- a\n");
}

TEST(YamlPluginTest, NormalizeRewritesDocumentsOnly) {
  YamlPlugin p;
  // normalize gives the writer's form without a tag line, so its result is still plain YAML.
  EXPECT_EQ(p.normalize("a:   1   # c\nb:\n    - x\n"), "a: 1\nb:\n- x\n");
  EXPECT_EQ(p.normalize("not: [valid\n"), "not: [valid\n");
}

}  // namespace
}  // namespace quellarix::plugins::yaml_plugin
