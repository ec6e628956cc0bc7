/*
 * Tests a plugin that recognises key-and-section configuration text, rewrites valid TOML to a
 * shorter canonical form under a `$TOML|` tag line, and strips that tag again. Two randomised
 * tests hold the line counter is_config_like against SECTION_RE and KEYVAL_RE, which serve as the
 * reference reading. Tables of fixed cases then cover detection, where a text that passes the
 * count can still be refused as a transcript, an environment listing or source code. The remaining
 * tests follow a text through compress, decompress and normalize. Both generators have a constant
 * seed, so a failing text comes back on the next run.
 */
#include "plugins/toml_ini_plugin/types.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../plugin_harness.hpp"
#include "core/text/text.hpp"
#include "plugins/toml_ini_plugin/methods.hpp"
#include "../../text_builders.hpp"

namespace quellarix::plugins::toml_ini_plugin {
namespace {

using test_support::PluginHarness;

using test_support::repeat;

// Section headers and key lines are read by hand: the counts detect takes
// from them, held against the two patterns asked on every line that opens
// with "[" or a key byte, over random lines of keys, brackets, "=", comments,
// blanks of every kind and bytes past ASCII.
TEST(TomlIniDetect, ConfigLinesAnswerAsThePatterns) {
  // Reference count made with the patterns alone. A line that matches both counts as a section,
  // since the section pattern is asked first.
  const auto counts = [](std::string_view text) {
    size_t sections = 0;
    size_t keys = 0;
    size_t seen = 0;
    for (std::string_view line : core::text::each_line(text)) {
      // Stops at the 41st line. `seen` rises before the blank and comment check, so such lines use
      // up the limit too. The random texts stay below it: at most 4 rounds, each adding up to 5
      // line feeds, make 20.
      if (seen++ == 40) break;
      const std::string_view rest = core::text::trim_start(line);
      if (rest.empty() || rest.front() == ';' || rest.front() == '#') continue;
      if (SECTION_RE().is_match(line)) {
        ++sections;
      } else if (KEYVAL_RE().is_match(line)) {
        ++keys;
      }
    }
    return std::pair{sections, keys};
  };
  const std::vector<std::string> pieces = {"[", "]", "key", "a.b", "-", "_", "=", " = ", " ", "\t", "\r", "#", ";",
                                           "\xC2\xA0", "\xE2\x80\x83", "\xC3\xA9", "\xFF", "\n", "x y", "1"};
  std::mt19937 rng(73);
  size_t configs = 0;
  for (int i = 0; i < 40000; ++i) {
    // Lines shaped as headers and keys, each with random pieces around.
    std::string text;
    for (size_t line = rng() % 5; line > 0; --line) {
      const std::string_view shapes[] = {"", " [a.b]", "[x]", "key = 1", "\tk_2=", "a b = c"};
      const size_t before = rng() % 2;
      for (size_t k = 0; k < before; ++k) text += pieces[rng() % pieces.size()];
      text += shapes[rng() % std::size(shapes)];
      const size_t after = rng() % 4;
      for (size_t k = 0; k < after; ++k) text += pieces[rng() % pieces.size()];
      text += '\n';
    }
    const auto [sections, keys] = counts(text);
    // 100 is out of reach for texts this short, so with it a true answer can come only from the
    // section-and-key arm of the rule.
    for (const uint64_t min_keys : {1, 2, 3, 4, 100}) {
      // One section and one key pass even at 100, two keys without a section fail at 3, and
      // sections without a key fail at each threshold.
      const bool want = keys >= min_keys || (keys >= 1 && sections >= 1);
      ASSERT_EQ(methods::is_config_like(text, min_keys), want) << text << " " << min_keys;
    }
    configs += sections + keys > 0 ? 1 : 0;
  }
  // Were hardly a line to match, the comparisons above would agree on false and prove nothing.
  EXPECT_GT(configs, 10000u);
}

TEST(TomlIniPluginTest, NameAndPriority) {
  TomlIniPlugin p;
  EXPECT_EQ(p.name(), "toml_ini");
  EXPECT_EQ(p.priority(), 145);
  EXPECT_EQ(p.min_keys(), 3u);
  EXPECT_EQ(p.next_plugins(), std::vector<std::string_view>{"smart_path"});
}

TEST(TomlIniPluginTest, ConfigLikeText) {
  struct Case {
    const char* name;
    std::string text;
    bool config_like;
  };
  const std::vector<Case> cases = {
      {"three_keys", "a = 1\nb = 2\nc = 3\n", true},
      {"two_keys", "a = 1\nb = 2\n", false},
      {"section_and_key", "[core]\neditor = vim\n", true},
      {"section_with_comment", "[core] # main\nname=x\n", true},
      {"sections_only", "[a]\n[b]\n[c]\n[d]\n", false},
      {"array_of_tables_header", "[[bin]]\nname = \"x\"\n", false},
      {"colon_keys", "a: 1\nb: 2\nc: 3\n[s]\n", false},
      {"dotted_and_dashed", "server.port = 80\nlog-level = info\nx_y=1\n", true},
      {"indented", "  a = 1\n\tb = 2\n  c= 3\n", true},
      {"comments_skipped", "; a = 1\n# b = 2\n  # c = 3\nd = 4\n", false},
      {"comment_then_section", "# [x]\n;[y]\nk = v\n", false},
      {"quoted_key", "\"a\" = 1\n\"b\" = 2\n\"c\" = 3\n", false},
      {"crlf", "[s]\r\nk = v\r\n", true},
      {"past_line_forty", repeat("[s]\n", 40) + "k = 1\n", false},
      {"at_line_forty", repeat("[s]\n", 39) + "k = 1\n", true},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(methods::is_config_like(c.text, 3), c.config_like) << c.name;
  }
  TomlIniPlugin p;
  PluginHarness h;
  EXPECT_EQ(h.detect(p, "a = 1\nb = 2\nc = 3\n"), std::optional<float>(0.85f));
  EXPECT_EQ(h.detect(p, "a = 1\nb = 2\n"), std::nullopt);
}

TEST(TomlIniPluginTest, TranscriptsAndEnvironmentListingsAreNotConfiguration) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<float> confidence;
  };
  // The refused texts would pass the line count: the first has three DB_ keys, the one with a bare
  // `$` a section and a key. HOME=/root is no TOML value, while A=1, B=true, C="x" has the same
  // shape and parses. The three cases after that one do not parse and are still accepted: one has
  // blanks around "=", one a dotted key, one a section header.
  const std::vector<Case> cases = {
      {"transcript_with_env_output", "dev@box:~/app$ env | grep ^DB_\nDB_HOST=db\nDB_USER=shop\nDB_PASS=hunter2\n",
       std::nullopt},
      {"powershell_transcript", "PS C:\\app> Get-Content .env\nA=1\nB=2\nC=x\n", std::nullopt},
      {"bare_dollar_prompt", "$ cat config.ini\n[core]\nname = x\n", std::nullopt},
      {"env_listing", "HOME=/root\nLANG=C.UTF-8\nPATH=/usr/bin:/bin\n", std::nullopt},
      {"tls_client_lines", "depth=0 CN = localhost\nverify return:1\nsubject=CN = localhost\nissuer=CN = localhost\n",
       std::nullopt},
      // What TOML reads is configuration, whatever its shape.
      {"env_shape_that_is_toml", "A=1\nB=true\nC=\"x\"\n", 0.85f},
      {"spaced_keys", "name = x\nversion = 1\nedition = abc\n", 0.85f},
      {"dotted_key_is_no_variable", "org.gradle.jvmargs=-Xmx2g\nA=1\nB=x\n", 0.85f},
      {"section_with_bare_keys", "[Unit]\nDescription=web\nAfter=network.target\n", 0.85f},
      {"comment_with_dollar", "# $ not a prompt\na = 1\nb = 2\nc = 3\n", 0.85f},
  };
  TomlIniPlugin p;
  PluginHarness h;
  for (const Case& c : cases) EXPECT_EQ(h.detect(p, c.text), c.confidence) << c.name;
}

TEST(TomlIniPluginTest, SourceCodeIsNotConfiguration) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<float> confidence;
  };
  // Assignments in code read as key lines: self.id, self.total and self.items already make three.
  // A keyword counts against a text by its use, so `from = ...` is a key, `from app import db` a
  // statement, and an import inside a quoted value is data.
  const std::vector<Case> cases = {
      {"python_class",
       "import json\n\nclass Order:\n    def __init__(self, id, total):\n        self.id = id\n"
       "        self.total = total\n        self.items = []\n",
       std::nullopt},
      {"python_module", "from app import db\nTIMEOUT = 30\nRETRIES = 3\nBACKOFF = 2\n", std::nullopt},
      {"javascript_module",
       "const path = require('path');\nmodule.exports = {};\nexports.root = __dirname;\n"
       "exports.out = 'dist';\nexports.mode = 'prod';\n",
       std::nullopt},
      {"javascript_constructor", "class Cart {\n  constructor() {\n    this.items = [];\n    this.total = 0;\n"
                                 "    this.open = true;\n  }\n}\n",
       std::nullopt},
      // Keys named like keywords, and TOML that quotes code, stay configuration.
      {"keys_named_like_keywords", "[mail]\nfrom = alerts@example.com\nreturn = 1\nclass = b\n", 0.85f},
      {"toml_with_code_in_a_string", "[tool]\nscript = \"import os\"\nname = \"x\"\n", 0.85f},
      {"toml_keys_that_read_as_statements", "import = \"a\"\nconst = 1\nlet = 2\n", 0.85f},
  };
  TomlIniPlugin p;
  PluginHarness h;
  for (const Case& c : cases) EXPECT_EQ(h.detect(p, c.text), c.confidence) << c.name;
}

TEST(TomlIniPluginTest, ValidTomlBecomesItsCanonicalForm) {
  TomlIniPlugin p;
  PluginHarness h;
  const std::string text =
      "# Service settings, edited by hand\n"
      "title        = \"build cache\"\n"
      "workers      = 8\n"
      "\n"
      "[server]\n"
      "port         = 8080      # default\n"
      "host         = \"0.0.0.0\"\n"
      "tags         = [ \"a\",  \"b\" ]\n"
      "\n"
      "[server.tls]\n"
      "enabled      = true\n"
      "\n"
      "[[mirror]]\n"
      "url          = 'https://example.org/m1'\n";
  const auto result = h.run(p, text);
  test_support::expect_plain_text_result(result, "toml_ini");
  EXPECT_EQ(result.tokens[0].str(),
            "$TOML|\n"
            "title = \"build cache\"\n"
            "workers = 8\n"
            "\n"
            "[server]\n"
            "host = \"0.0.0.0\"\n"
            "port = 8080\n"
            "tags = [ \"a\", \"b\" ]\n"
            "\n"
            "[server.tls]\n"
            "enabled = true\n"
            "\n"
            "[[mirror]]\n"
            "url = \"https://example.org/m1\"\n");
  // The tag line is 7 bytes, six characters and a line feed. What comes back is the canonical
  // text, not the hand-written one: the comments, the padding and the original key order are gone.
  EXPECT_EQ(p.decompress(std::string(result.tokens[0].str()), h.dictionary()),
            std::string(result.tokens[0].str()).substr(7));
}

TEST(TomlIniPluginTest, TextsThatAreNotTomlOrWouldGrowPassUnchanged) {
  TomlIniPlugin p;
  PluginHarness h;
  // The third text shows the size rule: it has 18 bytes, and the 7-byte tag line would make 25.
  // TOML forbids a repeated key, so the fourth does not parse.
  for (const std::string& text : {
           std::string("[core]\neditor = vim\nautocrlf = input\n"),  // INI: bare words
           std::string("[section]\nkey: value\n"),
           std::string("a = 1\nb = 2\nc = 3\n"),  // already canonical: the tag would grow it
           std::string("a = 1\na = 2\nb = 3\n"),  // a key defined twice
           std::string("# nothing but comments\n; and more\n"),
       }) {
    EXPECT_EQ(h.compress_text(p, text), text);
  }
}

TEST(TomlIniPluginTest, FinalLineFeedFollowsTheInput) {
  TomlIniPlugin p;
  PluginHarness h;
  // 48 padded bytes become 34 with the tag, so the rewrite is kept. Sorting moves the last input
  // line to the middle, hence the final line feed has to follow the text as a whole and not the
  // line it stood on.
  EXPECT_EQ(h.compress_text(p, "zeta      =   1\nalpha     =   2\nmid       =   3\n"),
            "$TOML|\nalpha = 2\nmid = 3\nzeta = 1\n");
  EXPECT_EQ(h.compress_text(p, "zeta      =   1\nalpha     =   2\nmid       =   3"),
            "$TOML|\nalpha = 2\nmid = 3\nzeta = 1");
}

TEST(TomlIniPluginTest, DeepNestingIsRefusedBeforeParsing) {
  TomlIniPlugin p;
  PluginHarness h;
  // One key of 100,001 dotted parts. Each further part is a table inside the one before, so a
  // recursive parser would have to go just as deep.
  const std::string dotted = repeat("a.", 100000) + "a = 1\nb = 2\nc = 3\n";
  EXPECT_EQ(h.compress_text(p, dotted), dotted);
  const std::string header = "[" + repeat("t.", 5000) + "t]\nk = 1\n";
  EXPECT_EQ(h.compress_text(p, header), header);
  // Depth from brackets in place of dots: 300 arrays inside one another are refused too.
  const std::string arrays = "x = " + repeat("[", 300) + repeat("]", 300) + "\ny = 1\nz = 2\n";
  EXPECT_EQ(h.compress_text(p, arrays), arrays);
  // Moderate dotting is ordinary TOML.
  EXPECT_LT(methods::estimate_toml_nesting("[a.b.c]\nd.e = 1\nf = [1.5, 2.5, 3.5, 4.5]\n"), 10u);
}

TEST(TomlIniPluginTest, DecompressRemovesOnlyTagLines) {
  TomlIniPlugin p;
  const core::dictionary_engine::Dictionary dict;
  EXPECT_EQ(p.decompress("$TOML|\n", dict), "");
  EXPECT_EQ(p.decompress("$TOML|\na = 1\n", dict), "a = 1\n");
  EXPECT_EQ(p.decompress("", dict), "");
  EXPECT_EQ(p.decompress("a = 1\n", dict), "a = 1\n");
  // The tag counts only together with its line feed.
  EXPECT_EQ(p.decompress("$TOML|", dict), "$TOML|");
  // Here the tag follows other text on its line, so it belongs to the value and stays.
  EXPECT_EQ(p.decompress("x = \"$TOML|\n\"\n", dict), "x = \"$TOML|\n\"\n");
  // A rewritten slice after other text.
  EXPECT_EQ(p.decompress("log line\n$TOML|\na = 1\n$TOML|\nb = 2", dict), "log line\na = 1\nb = 2");
}

TEST(TomlIniPluginTest, NormalizeRewritesTomlOnly) {
  TomlIniPlugin p;
  // The canonical text comes without a tag and without the final line feed, whereas the text below
  // that is not TOML keeps its own.
  EXPECT_EQ(p.normalize("b = 1 # c\na = 'x'\n"), "a = \"x\"\nb = 1");
  EXPECT_EQ(p.normalize("[core]\neditor = vim\n"), "[core]\neditor = vim\n");
}

// Lines edited with white space of every kind, brackets, key bytes and "=":
// a line counts as a key (alone) or a section (before a key line) exactly
// when the patterns say so, whatever byte tests stand in front of them.
TEST(TomlIniLines, LinesCountAsThePatternsRead) {
  const std::vector<std::string> lines = {"[server]", "  [a.b-c] # note", "name = web", "\tport=80", "x.y-z =",
                                          "plain words", "; comment", "= value"};
  const std::vector<std::string> pieces = {" ", "\t", "\v", "\xC2\xA0", "\xE3\x80\x80", "[", "]", "=", "a",
                                           "_", "-", ".", "#", ";", "\xC3\xA9"};
  std::mt19937 rng(37);
  size_t sections = 0;
  size_t keys = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string line = lines[rng() % lines.size()];
    if (rng() % 4 != 0) line = test_support::edit_with_pieces(line, pieces, rng);
    // The checks below take `line` as a single line; a line feed inside would change both expected
    // counts.
    if (line.find('\n') != std::string::npos) continue;
    const std::string_view rest = core::text::trim_start(line);
    if (rest.empty() || rest.front() == ';' || rest.front() == '#') continue;
    const bool section = SECTION_RE().is_match(line);
    const bool key = !section && KEYVAL_RE().is_match(line);
    sections += section ? 1 : 0;
    keys += key ? 1 : 0;
    // At a threshold of 1 a lone key passes, and a lone header does not, having no key beside it.
    ASSERT_EQ(methods::is_config_like(line, 1), key) << line;
    // Two keys at most cannot reach 99, so true can come only from the section rule. A header
    // gives one section and one key, hence true; a key line gives two keys and no section, hence
    // false.
    ASSERT_EQ(methods::is_config_like(line + "\nk = v", 99), section) << line;
  }
  EXPECT_GT(sections, 2000u);
  EXPECT_GT(keys, 2000u);
}

}  // namespace
}  // namespace quellarix::plugins::toml_ini_plugin
