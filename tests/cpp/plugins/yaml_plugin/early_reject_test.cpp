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

struct Tally {
  size_t refused = 0;
  size_t collections = 0;
};

// 20000 texts of 1 to `max_lines` lines drawn from `lines`, one line in
// `edit_one_in` edited with `pieces`, each line led by `indent(index, rng)`
// and the last one ending in a line feed or not: whatever the look refuses,
// the reader must refuse too. Counts how often each answer came up.
template <class Indent>
Tally hold_against_reader(const std::vector<std::string>& lines, const std::vector<std::string>& pieces,
                          unsigned seed, size_t max_lines, unsigned edit_one_in, Indent indent) {
  std::mt19937 rng(seed);
  Tally tally;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const size_t count = 1 + rng() % max_lines;
    for (size_t i = 0; i < count; ++i) {
      std::string line = lines[rng() % lines.size()];
      if (rng() % edit_one_in == 0) line = test_support::edit_with_pieces(line, pieces, rng);
      line.insert(0, indent(i, rng));
      text += line;
      if (i + 1 < count || rng() % 2 == 0) text += '\n';
    }
    const bool collection = reads_as_collection(text);
    tally.collections += collection ? 1 : 0;
    if (rules_out_collection_document(text)) {
      ++tally.refused;
      EXPECT_FALSE(collection) << text;
      if (collection) break;
    }
  }
  return tally;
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
      // A quoted scalar alone on the first line.
      {"'use strict'\n\nconst { a } = require('a')\n", true},
      {"  \"a \\\" b\" # note\nk: v\n", true},
      {"'it''s'\n", true},
      {"'quoted'\n", true},
      {"'a': b\n", false},
      {"'a'#b\n", false},
      {"'a\n  b'\n", false},
      // A key line less deep than an open mapping, at a column where none is
      // open.
      {"\nobj.o:     file format elf64-x86-64\n\nDisassembly of section .text:\n\n"
       "0000000000000000 <f>:\n   0:\t55                   \tpush   %rbp\n"
       "   c:\t89 75 e4             \tmov    %esi,-0x1c(%rbp)\n"
       "  12:\t48 8b 55 e8          \tmov    -0x18(%rbp),%rdx\n", true},
      {"a:\n   b: c\n  d: e\n", true},
      {"a:\n   b:\n  d:\n", true},
      {"a:\n  b:\n    c: d\n   e: f\n", true},
      {"a:\n  b:\n    c: d # x\n\n  # y\n e: f\n", true},
      {"a:\n  b:\n    c: d\n  e: f\nb: g\n", false},
      {"a:\n   b: c\nd: e\n", false},
      {"a: b\n   c: d\n  e: f\n", false},
      {"a:\n   b: c\n  d\n", false},
      {"a:\n   b: c\n  - d\n", false},
      {"a:\n   b: c: d\n  e: f\n", false},
      // Tabs after the indentation, characters above ASCII.
      {"a:\tb\nc:\t# x\na:\td\n", true},
      {"\xE2\x80\x89WARN\xE2\x80\x89 x@1.0: y\nProgress: 1\n\xE2\x80\x89WARN z: w\nProgress: 2\n", true},
      {"\xC3\xA9t\xC3\xA9 sans valeur\nk: v\n", true},
      {"a\t: b\na\t: c\n", false},
      {"a: b\xC2\x85" "a: c\na: d\n", false},
      {"a: b\xE2\x80\xA8" "c\na: d\n", false},
      {"a: \xFF\na: d\n", false},
      // Documents, and texts the look leaves to the reader.
      {"name: web\nimage: nginx:1.25\nports:\n  - 80\n", false},
      {"k:\nv\n", false},
      {"Secret source: Actions\nPrepare workflow directory\n", false},
      {"a: 1\n  b c\nd\n", false},
      {"- a\n- b\n", false},
      {"---\nplain\n", false},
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
  // Mappings closed back to a column that is open.
  EXPECT_TRUE(reads_as_collection("a:\n  b:\n    c: d\n  e: f\nb: g\n"));
  EXPECT_TRUE(reads_as_collection("a:\n   b: c\nd: e\n"));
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
  const Tally tally = hold_against_reader(lines, pieces, /*seed=*/5, /*max_lines=*/6, /*edit_one_in=*/3,
                                          [](size_t, std::mt19937& rng) {
                                            return rng() % 5 == 0 ? std::string(1 + rng() % 3, ' ') : std::string();
                                          });
  // Both answers are met often enough for the comparison to mean something.
  EXPECT_GT(tally.refused, 2000u);
  EXPECT_GT(tally.collections, 2000u);
}

// Nested key lines at assorted columns, with tabs in their values, quoted
// first lines and characters above ASCII, edited with the bytes the look
// decides on: whatever it refuses, the reader refuses too.
TEST(YamlEarlyRejectTest, NestedLinesHeldAgainstTheReader) {
  const std::vector<std::string> lines = {
      "a:", "b: c", "0000000000000000 <main>:", "0:\t55                   \tpush   %rbp",
      "1a:\t48 8d 35 00 \tlea    0x0(%rip),%rsi        # 21 <f+0x21>", "Disassembly of section .text:",
      "obj.o:     file format elf64-x86-64", "k:\tv", "k: v\t# note", "key:", "x y: z", "- item",
      "plain words", "# comment", "", "'quoted'", "\"dq \\\" x\"", "'a': b", "'it''s' # c",
      "\xE2\x80\x89WARN\xE2\x80\x89 deprecated @old/a@1.0.0: gone", "Progress: resolved 1",
      "\xC3\xA9: \xC3\xA0", "m: [1, 2]", "n: {o: p}", "q: |", "r: &a 1", "s: *a", "? t", ": u", "---"};
  const std::vector<std::string> pieces = {
      "a", ": ", ":", ":\t", " ", "\t", "- ", "#", " #", "\t#", "'", "\"", "''", "[", "{", "|", ">", "&x ",
      "*x", "!t ", "? ", ",", "\r", "\xC2\x85", "\xE2\x80\xA8", "\xEF\xBB\xBF", "\xE2\x80\x89", "\xFF", "%",
      "\n", "@", "`"};
  // Mostly the columns of a few nested mappings, now and then one between
  // them.
  static constexpr size_t kColumns[] = {0, 0, 2, 2, 4, 4, 6, 1, 3, 5};
  const Tally tally = hold_against_reader(lines, pieces, /*seed=*/11, /*max_lines=*/8, /*edit_one_in=*/4,
                                          [](size_t i, std::mt19937& rng) {
                                            return i > 0 ? std::string(kColumns[rng() % std::size(kColumns)], ' ')
                                                         : std::string();
                                          });
  EXPECT_GT(tally.refused, 2000u);
  EXPECT_GT(tally.collections, 2000u);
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
