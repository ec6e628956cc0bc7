#include "plugins/yaml_plugin/early_reject.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "plugins/yaml_plugin/document.hpp"
#include "../../text_builders.hpp"

namespace quellarix::plugins::yaml_plugin {
namespace {

namespace fs = std::filesystem;
using Kind = YamlValue::Kind;

// What the refusal answers for: the reader's document, a mapping or a
// sequence at its root (behind a tag or not).
bool reads_as_collection(const std::string& text) {
  const std::optional<YamlValue> document = read_yaml_document(text);
  if (!document) return false;
  const YamlValue* root = &*document;
  if (root->kind == Kind::Tagged && !root->items.empty()) root = &root->items[0];
  return root->kind == Kind::Mapping || root->kind == Kind::Sequence;
}

TEST(YamlEarlyRejectTest, RefusesOnlyWhatTheReaderRefuses) {
  struct Case {
    const char* text;
    bool refused;
  };
  const std::vector<Case> cases = {
      // The first node a plain scalar without a value on its line.
      {"$ kubectl get pods\nname: web\nready: 1/1\n", true},
      {"   Compiling app v0.1.0\nwarning: unused\n  --> src/lib.rs:2:5\n", true},
      {"# header\n\nplain words # a: comment\nk: v\n", true},
      // A bracketed word opening the first line, with more after it.
      {"[INFO] Scanning for projects...\n[INFO] Building app 1.0\n", true},
      {"  [Package Manager] Done resolving packages\nname: x\n", true},
      // "a: b: c" on a line that starts afresh.
      {"ERROR: While resolving //app:hello: no such package\n", true},
      {"k: v\nERROR: /tmp/BUILD:1:11: in rule\n", true},
      // A key twice in the root mapping.
      {"Loading: \nLoading: 0 packages loaded\n", true},
      {"a: 1\nb: 2\na: 3\n", true},
      // A bare scalar in the root mapping, then any plain line at column 0.
      {"Secret source: Actions\nPrepare workflow directory\nComplete job name: build\n", true},
      {"a: b\nc d\n\n# note\ne f\n", true},
      {"a: b\nc d # x\ne:\n", true},
      {"a:\nc d # x\ne:\n", false},
      {"a: b\nc d\ne: f: g\n", true},
      {"a: b\nc d\n  e f\n", false},
      {"a: b\nc d\n? e\n", false},
      {"a: b\nc d\n...\n", false},
      // Documents, and texts the look leaves to the reader.
      {"name: web\nimage: nginx:1.25\nports:\n  - 80\n", false},
      {"k:\nv\n", false},
      {"Secret source: Actions\nPrepare workflow directory\n", false},
      {"a: 1\n  b c\nd\n", false},
      {"- a\n- b\n", false},
      {"---\nplain\n", false},
      {"'quoted'\n", false},
      {"k: v\n\tx\n", false},
      {"k: v\r\nw\r\n", false},
      {"a: 1\nb: [x,\ny]\n", false},
      {"a: 1\nb: 2\n", false},
      {"[INFO]\n", false},
      {"[INFO] # note\n", false},
      {"[INFO] key: value\n", false},
      {"[a, b] more\n", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rules_out_collection_document(c.text), c.refused) << c.text;
    if (c.refused) {
      EXPECT_FALSE(reads_as_collection(c.text)) << c.text;
    }
  }
  EXPECT_TRUE(reads_as_collection("name: web\nimage: nginx:1.25\nports:\n  - 80\n"));
  // The reader takes a value at the key's column, and a bare scalar after a
  // value as one more key.
  EXPECT_TRUE(reads_as_collection("k:\nv\n"));
  EXPECT_TRUE(reads_as_collection("Secret source: Actions\nPrepare workflow directory\n"));
  EXPECT_TRUE(reads_as_collection("a: b\nc d\n  e f\n"));
  EXPECT_TRUE(reads_as_collection("a:\nc d # x\ne:\n"));
}

// Lines of logs and of YAML, put together, shuffled, indented and edited
// with the bytes the look decides on: whatever it refuses, the reader
// refuses too.
TEST(YamlEarlyRejectTest, HeldAgainstTheReader) {
  const std::vector<std::string> lines = {
      "name: web", "image: nginx:1.25", "ports:", "  - 80", "- item", "Loading: ",
      "Loading: 0 packages loaded", "ERROR: a: b", "plain words", "$ make all", "k: v # note",
      "# comment", "", "key:", "  nested: 1", "a: 'x: y'", "b: \"q\"", "c: [1, 2]", "d: {e: f}",
      "g: |", "  block", "h: &a 1", "i: *a", "j: !t x", "? k", ": l", "---", "...", "%YAML 1.2",
      "url: http://x:80/y", "-->  src/main.rs:1", "  Compiling x", "WARNING:w: 1", "x:y: z",
      "=== RUN   TestAdd", "--- PASS: TestAdd (0.00s)", "(cached)", "~/src: ok", "[INFO] Scanning for projects",
      "[Package Manager] Done", "[a]", "[a-b] c: d", "[x] # y", "[w.x] [y]", "plain # words",
      "Prepare workflow directory", "Complete job name: build"};
  const std::vector<std::string> pieces = {
      "a", "key", ": ", ":", " ", "  ", "- ", "-", "#", " #", "'", "\"", "[", "]", "{", "}", "|",
      ">", "---", "...", "&x ", "*x", "!t ", "? ", ",", "\t", "\r", "\xC2\x85", "~", "<<", "%", "\n", "=", "(", "$", ";"};
  std::mt19937 rng(5);
  size_t refused = 0;
  size_t collections = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const size_t count = 1 + rng() % 6;
    for (size_t i = 0; i < count; ++i) {
      std::string line = lines[rng() % lines.size()];
      if (rng() % 3 == 0) line = test_support::edit_with_pieces(line, pieces, rng);
      if (rng() % 5 == 0) line.insert(0, std::string(1 + rng() % 3, ' '));
      text += line;
      if (i + 1 < count || rng() % 2 == 0) text += '\n';
    }
    const bool collection = reads_as_collection(text);
    collections += collection ? 1 : 0;
    if (rules_out_collection_document(text)) {
      ++refused;
      ASSERT_FALSE(collection) << text;
    }
  }
  // Both answers are met often enough for the comparison to mean something.
  EXPECT_GT(refused, 2000u);
  EXPECT_GT(collections, 2000u);
}

// Every fixture text, the real tool outputs among them.
TEST(YamlEarlyRejectTest, FixturesHeldAgainstTheReader) {
  const fs::path root = fs::path(QX_TEST_FIXTURES) / ".." / "fixtures";
  ASSERT_TRUE(fs::is_directory(root));
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.file_size() > (size_t{1} << 20)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (rules_out_collection_document(text)) {
      EXPECT_FALSE(reads_as_collection(text)) << entry.path();
    }
  }
}

}  // namespace
}  // namespace quellarix::plugins::yaml_plugin
