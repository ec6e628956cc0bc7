#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/arena.hpp"
#include "core/dictionary_engine/engine.hpp"
#include "core/dictionary_manager/manager.hpp"
#include "core/path_compressor/methods.hpp"
#include "core/path_compressor/types.hpp"
#include "core/text/unicode.hpp"

namespace quellarix::core::path_compressor {
namespace {

using dictionary_engine::DictionaryEngine;
using dictionary_engine::StringMap;
using dictionary_manager::DictionaryManager;
using methods::replace_paths_in_text_scoped;
using methods::replace_prefix_with_boundary;

PathCompressor make_compressor(std::size_t next_alias, std::size_t min_prefix_len,
                               std::size_t min_occurrences) {
  PathCompressor c;
  c.next_alias = next_alias;
  c.min_prefix_len = min_prefix_len;
  c.min_occurrences = min_occurrences;
  return c;
}

DictionaryEngine fresh_engine() {
  return DictionaryEngine::with_manager(std::make_shared<DictionaryManager>());
}

std::string rewrite(std::string_view text, const DictionaryEngine& engine) {
  return replace_paths_in_text_scoped(text, engine).into_string(text);
}

TEST(ReplacePathsInText, SharedDirectoryBecomesOneReference) {
  const DictionaryEngine engine = fresh_engine();
  EXPECT_EQ(rewrite("cp /home/user/project/src/main.c /home/user/project/src/util.c", engine),
            "cp $P1/main.c $P1/util.c");
  EXPECT_EQ(engine.manager()->snapshot().paths, (StringMap{{"$P1", "/home/user/project/src"}}));
}

TEST(ReplacePathsInText, RewritesPathsAtTokenBoundaries) {
  struct Case {
    std::string input;
    std::string expected;
    StringMap paths;
  };
  const std::vector<Case> cases = {
      {R"(C:\Users\dev\project\main.c)", R"($P1\main.c)", {{"$P1", R"(C:\Users\dev\project)"}}},
      {"src/components/button/index.tsx", "$P1/index.tsx", {{"$P1", "src/components/button"}}},
      {"run ./scripts/build/release.sh now", "run $P1/release.sh now", {{"$P1", "./scripts/build"}}},
      {"../vendor/libfoo/include/foo.h:12: note", "$P1/foo.h:12: note",
       {{"$P1", "../vendor/libfoo/include"}}},
      {"(/var/log/nginx/access.log)", "($P1/access.log)", {{"$P1", "/var/log/nginx"}}},
      // "Index:" without its blank is no header line.
      {"Index:/home/user/project/a.c", "Index:$P1/a.c", {{"$P1", "/home/user/project"}}},
      // A web address keeps its path; the file path on the same line does not.
      {"see https://example.com/docs/guide/a and /var/log/nginx/error.log",
       "see https://example.com/docs/guide/a and $P1/error.log", {{"$P1", "/var/log/nginx"}}},
      // Nothing to split off: the whole path is registered.
      {"/verylongfilename.txt", "$P1", {{"$P1", "/verylongfilename.txt"}}},
      // The directory is too short for a reference: the line stays.
      {"/opt/verylongfilename.txt", "/opt/verylongfilename.txt", {}},
  };
  for (const Case& c : cases) {
    const DictionaryEngine engine = fresh_engine();
    EXPECT_EQ(rewrite(c.input, engine), c.expected) << c.input;
    EXPECT_EQ(engine.manager()->snapshot().paths, c.paths) << c.input;
  }
}

TEST(ReplacePathsInText, LeavesProtectedTextAsTheInputItself) {
  const std::vector<std::string> cases = {
      "no separators in this line at all",
      "open https://example.com/some/long/path/here",
      "get http://mirror.example.org/pub/dist/file.tar.gz",
      "node_modules/@babel/core/lib/index.js",
      "/srv/app/a=b/c/and/more",
      "/a/b",  // under the dictionary's 10-byte minimum
      "--- a/src/very/long/directory/file.c",
      "+++ b/src/very/long/directory/file.c",
      "diff --git a/src/very/long/dir/f.c b/src/very/long/dir/f.c",
      "   Index: src/very/long/directory/file.c",
      "*** /home/user/project/old.c",
      "=== modified file 'src/very/long/directory/file.c'",
      "diff -r 1a2b3c src/very/long/directory/file.c",
      "rename from src/very/long/directory/old.c",
      "rename to src/very/long/directory/new.c",
      "copy from src/very/long/directory/old.c",
      "\tcopy to src/very/long/directory/new.c",
  };
  for (const std::string& input : cases) {
    const DictionaryEngine engine = fresh_engine();
    const methods::ScopedPathText result = replace_paths_in_text_scoped(input, engine);
    EXPECT_FALSE(result.changed()) << input;
    EXPECT_EQ(result.text_or(input).data(), input.data()) << input;
  }
}

TEST(ReplacePathsInText, DiffHeaderTest) {
  struct Case {
    std::string line;
    bool header;
  };
  const std::vector<Case> cases = {
      {"--- a/x", true},          {"+++ b/x", true},           {"diff --git a/x b/x", true},
      {"  \u3000--- a/x", true},  {"Index: x", true},          {"Index:x", false},
      {"---a/x", false},          {"diff --stat", false},      {"renamed from x", false},
      {"copy to x", true},        {"x --- a/x", false},        {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(methods::is_vcs_diff_header_line(c.line), c.header) << c.line;
}

TEST(ReplacePathsInText, KeepsEveryLineEndByteForByte) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a /home/user/project/x.c\r\nplain\r\n/home/user/project/y.c",
       "a $P1/x.c\r\nplain\r\n$P1/y.c"},
      {"/home/user/project/x.c\r\n\r\n/home/user/project/y.c\r\n", "$P1/x.c\r\n\r\n$P1/y.c\r\n"},
      {"/home/user/project/x.c\n/home/user/project/y.c\r", "$P1/x.c\n$P1/y.c\r"},
      {"\n\n/home/user/project/x.c\n\n", "\n\n$P1/x.c\n\n"},
      {"mixed\r\n/home/user/project/x.c\nend", "mixed\r\n$P1/x.c\nend"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rewrite(c.input, fresh_engine()), c.expected);
  }
}

// The rewrite as plainly as it can be written: every line scanned from its
// start to its end, every path found offered to the engine.
std::string rewrite_line_by_line(std::string_view text, const DictionaryEngine& engine) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t newline = text.find('\n', pos);
    const std::size_t piece_end = newline == std::string_view::npos ? text.size() : newline + 1;
    std::size_t content_end = newline == std::string_view::npos ? text.size() : newline;
    if (content_end > pos && text[content_end - 1] == '\r') --content_end;
    const std::string_view line = text.substr(pos, content_end - pos);
    std::size_t copied = 0;
    std::size_t at = 0;
    bool header = false;
    while (const std::optional<regex::Match> m = methods::next_path(line, at)) {
      if (at == 0 && methods::is_vcs_diff_header_line(line)) {
        header = true;
        break;
      }
      at = m->end;
      const std::string_view before = line.substr(0, m->start);
      if (before.ends_with("http:") || before.ends_with("https:") ||
          m->text.find_first_of("@=") != std::string_view::npos) {
        continue;
      }
      out.append(line.substr(copied, m->start - copied));
      out.append(engine.add_path_layered(m->text));
      copied = m->end;
    }
    if (header) copied = 0, out.append(line);
    else out.append(line.substr(copied));
    out.append(text.substr(content_end, piece_end - content_end));
    pos = piece_end;
  }
  return out;
}

// Lines without a separator are jumped over and a line's scan stops at its
// last separator; neither may change what is found.
TEST(ReplacePathsInText, AgreesWithTheLineByLineRewrite) {
  const std::vector<std::string> pieces = {
      "/usr/lib/x", "/usr/lib/y.so", "/tmp", "\\\\d", "src\\main.c", "C:\\Tools\\a", "a/b", "word", " ", "\n", "\r\n",
      "--- a/f", "http://h/p", "k=/v/w", "caf\u00e9/d", "//", "./x", "../up/z", "-", ":", "\t"};
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (std::size_t n = rng() % 14; n > 0; --n) text += pieces[rng() % pieces.size()];
    EXPECT_EQ(rewrite(text, fresh_engine()), rewrite_line_by_line(text, fresh_engine())) << text;
  }
}

TEST(ReplacePathsInText, EngineWithoutManagerChangesNothing) {
  const std::string input = "cp /home/user/project/src/main.c /tmp/out";
  EXPECT_FALSE(replace_paths_in_text_scoped(input, DictionaryEngine{}).changed());
}

TEST(ReplacePathsInText, ScopePlacesTheResultInTheArena) {
  const std::string input = "cp /home/user/project/src/main.c .";
  TextArena arena;
  const methods::ScopedPathText scoped = replace_paths_in_text_scoped(input, fresh_engine(), &arena);
  EXPECT_TRUE(scoped.changed());
  EXPECT_TRUE(scoped.is_in_arena());
  EXPECT_EQ(scoped.text_or(input), "cp $P1/main.c .");

  const methods::ScopedPathText owned = replace_paths_in_text_scoped(input, fresh_engine());
  EXPECT_TRUE(owned.changed());
  EXPECT_FALSE(owned.is_in_arena());
  EXPECT_EQ(owned.text_or(input), "cp $P1/main.c .");

  const std::string plain = "nothing to see";
  const methods::ScopedPathText same = replace_paths_in_text_scoped(plain, fresh_engine(), &arena);
  EXPECT_FALSE(same.changed());
  EXPECT_EQ(same.text_or(plain).data(), plain.data());
}

TEST(ReplacePathsInText, LongLinesStayLinear) {
  // 40 000 paths on one line, in 200 directories.
  std::string line;
  for (int i = 0; i < 40000; ++i) {
    line += "/srv/builds/dir" + std::to_string(i % 200) + "/file" + std::to_string(i) + ".o ";
  }
  const std::string out = rewrite(line, fresh_engine());
  EXPECT_EQ(std::count(out.begin(), out.end(), '$'), 40000);
  EXPECT_EQ(out.find("/srv/"), std::string::npos);

  // A megabyte of separators without a single path segment.
  const std::string slashes(1 << 20, '/');
  EXPECT_FALSE(replace_paths_in_text_scoped(slashes, fresh_engine()).changed());
}

TEST(ReplacePrefixWithBoundary, ReplacesOnlyWhereTheNameEnds) {
  struct Case {
    std::string text;
    std::string prefix;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"/depot/main/src/x.c /depot/main/srcfoo", "/depot/main/src", "$P1/x.c /depot/main/srcfoo"},
      {"see /depot/main/src", "/depot/main/src", "see $P1"},
      {"/depot/main/src:12", "/depot/main/src", "$P1:12"},
      {"/depot/main/src\xC3\xA9", "/depot/main/src", "/depot/main/src\xC3\xA9"},  // é
      {"/depot/main/src\xD9\xA3", "/depot/main/src", "/depot/main/src\xD9\xA3"},  // Arabic three
      {"/depot/main/src\xE2\x80\x94", "/depot/main/src", "$P1\xE2\x80\x94"},      // em dash
      {"/depot/main/src\xFF", "/depot/main/src", "$P1\xFF"},                      // invalid byte
      {"/ab/ab/a/", "/ab/a", "/ab/ab/a/"},  // the first, kept occurrence hides the second
      {"", "/x", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(replace_prefix_with_boundary(c.text, c.prefix, "$P1"), c.expected) << c.text;
  }
  for (char c : std::string("#+-.=@_~")) {
    const std::string text = std::string("/depot/main/src") + c;
    EXPECT_EQ(replace_prefix_with_boundary(text, "/depot/main/src", "$P1"), text) << c;
  }
  EXPECT_EQ(replace_prefix_with_boundary("keep /x/y", "", "$P1"), "keep /x/y");
}

// Undoes local aliases (texts under test hold no "$" of their own); every
// rewrite must come back to its input this way.
std::string expand_aliases(std::string_view text, const PathCompressor& c) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i).starts_with("$P")) {
      std::size_t end = i + 2;
      while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
      auto it = c.prefix_aliases.find(std::string(text.substr(i, end - i)));
      if (it != c.prefix_aliases.end()) {
        out += it->second;
        i = end;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

TEST(PathCompressor, ChoosesTheLongestFrequentPrefixes) {
  struct Case {
    std::string input;
    std::string expected;
    std::map<std::string, std::string> aliases;
  };
  const std::vector<Case> cases = {
      {"/depot/main/src/a.c\n/depot/main/src/b.c\n", "$P1/a.c\n$P1/b.c\n",
       {{"$P1", "/depot/main/src"}}},
      {"edit /depot/main/src/a.c and /depot/main/src/a.c", "edit $P1 and $P1",
       {{"$P1", "/depot/main/src/a.c"}}},
      {"/depot/main/src/a.c /depot/main/src/b.c /depot/rel/lib/c.c /depot/rel/lib/d.c",
       "$P1/a.c $P1/b.c $P2/c.c $P2/d.c", {{"$P1", "/depot/main/src"}, {"$P2", "/depot/rel/lib"}}},
      // /depot/main would cover the src paths already taken: not chosen, not
      // even for the doc path that only it would cover.
      {"/depot/main/src/a.c /depot/main/src/b.c /depot/main/doc",
       "$P1/a.c $P1/b.c /depot/main/doc", {{"$P1", "/depot/main/src"}}},
      // Perforce depot syntax and revision suffixes.
      {"//depot/proj/main/a.c#3 - edit\n//depot/proj/main/b.c#1 - add\n",
       "$P1/a.c#3 - edit\n$P1/b.c#1 - add\n", {{"$P1", "//depot/proj/main"}}},
      // Name boundary: the longer name keeps its text.
      {"/depot/main/src/a.c /depot/main/src/b.c /depot/main/srcfoo/c.c",
       "$P1/a.c $P1/b.c /depot/main/srcfoo/c.c", {{"$P1", "/depot/main/src"}}},
  };
  for (const Case& c : cases) {
    PathCompressor compressor;
    const std::string out = compressor.extract_and_compress_from_text(c.input);
    EXPECT_EQ(out, c.expected) << c.input;
    EXPECT_EQ(compressor.prefix_aliases, c.aliases) << c.input;
    EXPECT_EQ(expand_aliases(out, compressor), c.input);
  }
}

TEST(PathCompressor, CreationValuesDecideWhatCounts) {
  // The depot compactor's values: the longest shared prefix, not /depot/main.
  PathCompressor depot = make_compressor(1, 10, 2);
  EXPECT_EQ(depot.extract_and_compress_from_text("/depot/main/src/a.c /depot/main/src/b.c"),
            "$P1/a.c $P1/b.c");
  EXPECT_EQ(depot.prefix_aliases, (std::map<std::string, std::string>{{"$P1", "/depot/main/src"}}));

  PathCompressor strict = make_compressor(7, 10, 3);
  EXPECT_EQ(strict.extract_and_compress_from_text("/depot/main/src/a.c /depot/main/src/b.c"),
            "/depot/main/src/a.c /depot/main/src/b.c");
  EXPECT_TRUE(strict.prefix_aliases.empty());

  PathCompressor numbered = make_compressor(7, 30, 2);
  EXPECT_EQ(numbered.extract_and_compress_from_text("/depot/main/src/a.c /depot/main/src/b.c"),
            "/depot/main/src/a.c /depot/main/src/b.c");
  PathCompressor seven = make_compressor(7, 10, 2);
  EXPECT_EQ(seven.extract_and_compress_from_text("/depot/main/src/a.c /depot/main/src/b.c"),
            "$P7/a.c $P7/b.c");
  EXPECT_EQ(seven.next_alias, 8u);
}

TEST(PathCompressor, AliasesCarryOverToTheNextText) {
  PathCompressor compressor;
  compressor.extract_and_compress_from_text("/depot/main/src/a.c /depot/main/src/b.c");
  EXPECT_EQ(compressor.extract_and_compress_from_text("then /depot/main/src/z.c"), "then $P1/z.c");

  const std::map<std::string, std::string> before = compressor.prefix_aliases;
  EXPECT_EQ(compressor.extract_and_compress_from_text("no absolute paths here"),
            "no absolute paths here");
  EXPECT_EQ(compressor.prefix_aliases, before);
}

TEST(PathCompressor, HandMadeAliasesOfAnyShapeApply) {
  PathCompressor compressor;
  compressor.prefix_aliases["$P9"] = "depot-x";
  compressor.next_alias = 10;
  EXPECT_EQ(compressor.extract_and_compress_from_text("see /depot/main/src/a.c depot-x/y"),
            "see /depot/main/src/a.c $P9/y");
}

// The run-by-run replacement must give what the plain ordered passes over the
// whole text give; random texts mix run bytes with name characters, blanks,
// "$", "@" and multi-byte letters around the paths.
TEST(PathCompressor, RunByRunReplacementMatchesWholeTextPasses) {
  const std::vector<std::string> atoms = {
      "/depot", "/main", "/src", "/a.c", "/ab", "/a", "//", "/x-y", "/lib_2", ".", "-", "src",
      " ", "\n", "@", "#", "=", "$", ":", "\xC3\xA9", "/\xC3\xA9", "+", "~", "/depot/main/src"};
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<std::size_t> pick(0, atoms.size() - 1);
  std::uniform_int_distribution<int> length(5, 80);
  int rounds_with_aliases = 0;
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (int i = length(rng); i > 0; --i) text += atoms[pick(rng)];
    PathCompressor compressor = make_compressor(1, static_cast<std::size_t>(2 + round % 12), 2);
    const std::string out = compressor.extract_and_compress_from_text(text);

    std::vector<std::pair<std::string, std::string>> pairs(compressor.prefix_aliases.begin(),
                                                           compressor.prefix_aliases.end());
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
      return a.second.size() != b.second.size() ? a.second.size() > b.second.size()
                                                : a.second < b.second;
    });
    std::string reference = text;
    for (const auto& [alias, prefix] : pairs) {
      reference = replace_prefix_with_boundary(reference, prefix, alias);
    }
    ASSERT_EQ(out, reference) << text;
    if (out != text) ++rounds_with_aliases;
  }
  EXPECT_GT(rounds_with_aliases, 100);
}

TEST(PathCompressor, HostileInputStaysBounded) {
  // A path of 5 000 components, twice: counting stops at a sane depth, and
  // the text still restores exactly.
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "/d" + std::to_string(i % 10);
  std::string text = deep.substr(0, 4000) + " " + deep.substr(0, 4000);
  PathCompressor compressor;
  const std::string out = compressor.extract_and_compress_from_text(text);
  EXPECT_LT(out.size(), text.size());
  EXPECT_EQ(expand_aliases(out, compressor), text);

  // Runs longer than any real path are no paths.
  const std::string giant = deep + " " + deep;
  PathCompressor untouched;
  EXPECT_EQ(untouched.extract_and_compress_from_text(giant), giant);
  EXPECT_TRUE(untouched.prefix_aliases.empty());

  // 30 000 files in 3 000 directories, each directory listed ten times.
  std::string listing;
  for (int i = 0; i < 30000; ++i) {
    listing += "//depot/proj/module" + std::to_string(10000 + i % 3000) + "/file" +
               std::to_string(i) + ".c#1 - edit\n";
  }
  PathCompressor many;
  const std::string compact = many.extract_and_compress_from_text(listing);
  EXPECT_EQ(many.prefix_aliases.size(), 3000u);
  EXPECT_EQ(expand_aliases(compact, many), listing);
}

// The hand-written scan must find exactly what the scanner pattern finds:
// the same starts, the same ends, in the same order.
std::vector<std::pair<std::size_t, std::size_t>> scanned(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::size_t at = 0;
  while (const auto m = methods::next_path(text, at)) {
    spans.emplace_back(m->start, m->end);
    if (m->end == m->start) break;
    at = m->end;
  }
  return spans;
}

std::vector<std::pair<std::size_t, std::size_t>> regex_spans(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (const regex::Match& m : methods::path_scanner_re().find_all(text)) spans.emplace_back(m.start, m.end);
  return spans;
}

TEST(NextPath, FindsWhatTheScannerPatternFinds) {
  const std::vector<std::string> cases = {
      "", "/", "//", "///", "/a", "//a", "///a", "a/", "a/b", "a//b", "./", "./x", "../x", ".../x",
      "..x/y", "-./a", "C:\\", "C:\\x", "xC:\\y\\z", "C:/x", "C:\\\\x", "ab:\\x", "1:\\x", "C:\\+x",
      "http://example.com/a/b?q=1", "https://h/x", "s3://bucket/key", "a\\b/c\\d", "a/b\\",
      "name@host:/srv/x", "k=v/w", "/x/y+z~w#q=r@s/t", "word word/ word /word", "a.b-c+d/e",
      "+/x", "~/x/y", "#/x", "=/x", "@/x", "tab\t/x\t./y", "/é/ü", "é/ü", "ä/", "日本/語",
      "x\xC3/y", "\xC3\xA9\xC3/x", "/a\xE2\x80\x8B/b", "a\xCC\x81/b", "\xE2\x80\xBF/x",
      "\xD9\xA3/x", "a.-_/b", "--/x", ".a./.b.", "/.", "/..", "a/./b", "a\\\\b", "a/\\b",
      "CC:\\x", "x:\\", "z:\\a\\b", "Z:\\a/b:\\c", "(/var/log/a.log)", "[src/a.ts:12:3]",
      std::string(300, 'a') + "/" + std::string(300, 'b'), std::string(200, 'a') + ": x",
      "a\r/b", "\x01/\x7f", "/\xFF/x", "\xF0\x9F\x98\x80/x", "x_/y", "\xE2\x80\xBF\xE2\x80\xBF/a",
  };
  for (const std::string& text : cases) EXPECT_EQ(scanned(text), regex_spans(text)) << text;

  // Random texts over the bytes the alternatives turn on.
  const std::string alphabet[] = {"a", "Z", "0", "_", ".", "-", "+", "~", "=", "@", "#", "/", "\\",
                                  ":", " ", "\xC3\xA9", "\xE2\x80\xBF", "\xC3", "\xCC\x81", "C:\\"};
  std::mt19937 rng(7);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const int length = static_cast<int>(rng() % 24);
    for (int i = 0; i < length; ++i) text += alphabet[rng() % std::size(alphabet)];
    ASSERT_EQ(scanned(text), regex_spans(text)) << text;
  }
}

// A scan may start anywhere on a character boundary, inside a run or a
// path too: it finds what the pattern finds in the text from there.
TEST(NextPath, StartingInsideARunFindsWhatThePatternFindsFromThere) {
  const std::string alphabet[] = {"a", "Z", "0", ".", "-", "+", "/", "\\", ":", " ", "\xC3\xA9", "C:\\", "//"};
  std::mt19937 rng(13);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int length = static_cast<int>(rng() % 16);
    for (int i = 0; i < length; ++i) text += alphabet[rng() % std::size(alphabet)];
    for (std::size_t from = 0; from <= text.size(); ++from) {
      if (!core::text::is_char_boundary(text, from)) continue;
      const auto found = methods::next_path(text, from);
      const auto expected = methods::path_scanner_re().find(std::string_view(text).substr(from));
      ASSERT_EQ(found.has_value(), expected.has_value()) << text << " from " << from;
      if (!found) continue;
      EXPECT_EQ(found->start, expected->start + from) << text << " from " << from;
      EXPECT_EQ(found->end, expected->end + from) << text << " from " << from;
    }
  }
}

// Paths longer than the scan's 16-byte reads: runs of every length around
// it, separators and "@" or "=" at every place, characters past ASCII
// where a read ends. The spans are the pattern's; the rewrite, which uses
// each path's last separator and whether it holds "@" or "=", is the
// line-by-line one.
TEST(NextPath, LongPathsMatchThePatternAndTheLineByLineRewrite) {
  const std::string pieces[] = {"a", "bcdefgh", "0123456789abcde", "0123456789abcdef", "0123456789abcdefg",
                                "/", "\\", "//", "@", "=", ".", "-", " ", ":", "\xC3\xA9", "\xE2\x80\xBF",
                                "\xC3", "C:\\", "\n", "http://"};
  std::mt19937 rng(29);
  for (int round = 0; round < 6000; ++round) {
    std::string text;
    for (std::size_t n = rng() % 20; n > 0; --n) text += pieces[rng() % std::size(pieces)];
    ASSERT_EQ(scanned(text), regex_spans(text)) << text;
    ASSERT_EQ(rewrite(text, fresh_engine()), rewrite_line_by_line(text, fresh_engine())) << text;
  }
}

// Long lines with many separators of one kind before the next of the other
// (Windows paths, escaped quotes, then a "/" path): the scan carries where
// the next "/" and "\\" stand from one path to the next, and finds what a
// scan started afresh at every path finds.
TEST(NextPath, LongMixedLinesRewriteAsPathByPath) {
  const std::string pieces[] = {"C:\\Users\\dev\\src\\main.cs", "\\\"quoted\\\"", "\\", "\\\\",
                                "/srv/app/lib/x.py", "a\\b/c\\d", "D:\\", " ", "; ", "=", "@",
                                "node_modules/@scope/pkg/index.js", "\xC3\xA9\\x", "https://h/a\\b", "x:\\y"};
  std::mt19937 rng(41);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (int line = 0; line < 3; ++line) {
      // Most of a line's pieces hold no "/": the runs between two "/" are long.
      for (std::size_t n = 50 + rng() % 400; n > 0; --n) {
        const std::size_t pick = rng() % std::size(pieces);
        text += pieces[pick].find('/') != std::string::npos && rng() % 8 != 0 ? pieces[0] : pieces[pick];
      }
      text += line == 1 ? "\r\n" : "\n";
    }
    ASSERT_EQ(scanned(text), regex_spans(text)) << text;
    ASSERT_EQ(rewrite(text, fresh_engine()), rewrite_line_by_line(text, fresh_engine())) << text;
  }
}

}  // namespace
}  // namespace quellarix::core::path_compressor
