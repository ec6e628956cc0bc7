// The quick reading of tool announcements (literal openings and contents
// first, a shape's own pattern only where those allow it) must answer as the
// one multi-line pattern of every shape does, on any bytes.
#include "plugins/smart_path_plugin/announcements.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "../../text_builders.hpp"
#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "../fixture_file.hpp"

namespace quellarix::plugins::smart_path_plugin::announcements {
namespace {

const core::regex::Regex& every_shape() {
  static const core::regex::Regex re(one_pattern());
  return re;
}

void expect_same_answer(const std::string& text) {
  EXPECT_EQ(any_line_announces_tool(text), every_shape().is_match(text)) << "text: " << ::testing::PrintToString(text);
}

std::string utf8(char32_t c) {
  std::string out;
  core::text::append_utf8(out, c);
  return out;
}

// One line of each pattern shape, and some literal shapes.
const std::vector<std::string>& shaped_lines() {
  static const std::vector<std::string> lines = {
      "Finished `dev` profile [unoptimized] target(s) in 1.2s",
      "running 3 tests",
      "goroutine 1 [running]:",
      "thread 'main' panicked at src/main.rs:2:5",
      "ok  \tgithub.com/x/y\t0.012s",
      "FAIL\tgithub.com/x/y\t(cached)",
      "src/a.c:3:5: error: expected ';'",
      "x.c:1:2: fatal error: y.h: No such file",
      "lib/b.cc:10:1: note: declared here",
      "make[2]: *** [all] Error 2",
      "make: Entering directory '/src'",
      "[ 50%] Building CXX object a.o",
      "[3/10] Linking CXX executable app",
      "90% tests passed, 1 tests failed out of 10",
      "** BUILD FAILED **",
      "/usr/bin/xcodebuild -project A",
      "cd /src && xcodebuild",
      "/Applications/Xcode.app/Contents/Developer/usr/bin/clang -c",
      "at Foo.Bar.Baz() in /src/a.cs:line 12",
      "Program.cs(3,5): error CS1002: ; expected",
      "[INFO] Downloading from central: https://repo/x",
      "Downloaded from central: http://repo/y",
      "12 actionable tasks: 12 executed",
      "vite v5.0.0 building for production...",
      "✓ 34 modules transformed.",
      "✓ built in 2s",
      "added 120 packages in 3s",
      "src/a.ts(1,2): error TS2304: Cannot find",
      "Found 2 errors in 1 file.",
      "✖ 3 problems (3 errors, 0 warnings)",
      "  1:10  error  'x' is not defined  no-undef",
      "at Object.<anonymous> (/app/index.js:4:9)",
      "at /app/lib.mjs:3:1 (x)",
      "at com.example.App.main(App.java:12)",
      "at java.base/jdk.internal.Foo.bar(Native Method)",
      "File \"/app/x.py\", line 3, in <module>",
      "from /app/lib/a.rb:3:in `foo'",
      "==== test session starts ====",
      "#5 [internal] load build context",
      "Step 2/7 : RUN make",
      "NAME   READY   STATUS",
      "Plan: 1 to add, 0 to change, 0 to destroy.",
      "stack  CREATE_IN_PROGRESS  AWS::S3::Bucket",
      "::error file=a.js::boom",
      "::notice::done",
      "2024/01/02 03:04:05 [error] 12#12: *1 open() failed",
      "127.0.0.1 - - [10/Oct/2000:13:55:36 -0700] \"GET /a HTTP/1.0\" 200 2326",
      "INFO:     127.0.0.1:5000 - \"GET /a HTTP/1.1\" 200 OK",
      "Jan  2 03:04:05 host sshd[12]: Accepted",
      // Digits of another script where the patterns ask for a digit.
      "\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4/01/02 03:04:05 [error] 1#1: x",
      "20\xD9\xA2" "4/01/02 03:04:05 [error] 1#1: x",
      "Jan \xD9\xA1\xD9\xA3 03:04:05 host sshd[1]: x",
      "2024-01-01 00:00:00 UTC [1] LOG:  database system is ready",
      "| timestamp | message |",
      "timestamp,level,message",
      "-----BEGIN CERTIFICATE-----",
      // Literal shapes, at a line start and inside a line.
      "   Compiling foo v0.1.0 (/src/foo)",
      "> Task :app:compileJava",
      "note: In function 'main':",
      "run docker-compose up",
  };
  return lines;
}

// Lines that come close to a shape.
const std::vector<std::string>& near_misses() {
  static const std::vector<std::string> lines = {
      "copied /srv/app/main.c to /srv/app/out",
      "Error: capitalised is no anchor",
      "goroutine 1 running:",
      "#1a [internal] load metadata",
      "at foo (/app/x.py:3)",
      "naming to example.com/app",
      "The quick brown fox",
      "Jan 2 03:04:05",
      "okay then",
      "ok: [localhost]",
      "2024-01-02 03:04:05 [error] 1#1: x",
      "The quick 03:04:05 a b: c",
  };
  return lines;
}

// The shaped lines and the near misses.
const std::vector<std::string>& probe_lines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> all = shaped_lines();
    all.insert(all.end(), near_misses().begin(), near_misses().end());
    return all;
  }();
  return lines;
}

TEST(AnnouncementsTest, ShapedLinesAnnounceNearMissesDoNot) {
  for (const std::string& line : shaped_lines()) EXPECT_TRUE(any_line_announces_tool(line)) << line;
  for (const std::string& line : near_misses()) EXPECT_FALSE(any_line_announces_tool(line)) << line;
}

TEST(AnnouncementsTest, AgreesWithOnePatternOnShapedLinesAndTheirPlaces) {
  // A shape at a line start, after white space of each kind, after other
  // text, and with a line before it.
  const std::vector<std::string> befores = {"", "  ", "\t", "\v", "\f", "\r", "\xC2\xA0", "\xE3\x80\x80",
                                            "x ", "/a/b\n", "/a/b\n\n  \n", "\xFF", "\xE2\x80"};
  for (const std::string& line : probe_lines()) {
    for (const std::string& before : befores) {
      expect_same_answer(before + line);
      expect_same_answer(before + line + "\n/a/b");
    }
  }
}

TEST(AnnouncementsTest, AgreesWithOnePatternWhereverALiteralFallsAndWhereTheTextIsCut) {
  // The literals are read at every few bytes only: each shape is moved to
  // every offset within a few bytes of the text's start, inside a long
  // line, and cut short at every byte, so each literal stands at each
  // place of that reading and at the text's very end.
  const std::vector<std::string> inside = {"a test result: ok", "x: In function 'f':", "x (in target 'App')",
                                           "a LogUObject b", "run eslint .", "1.2.3.4 - - [x] \"GET / HTTP/1.1\" 200 ",
                                           "INFO: 1.2.3.4:80 - \"GET /a HTTP/1.1\" 200"};
  std::vector<std::string> lines = probe_lines();
  lines.insert(lines.end(), inside.begin(), inside.end());
  for (const std::string& line : lines) {
    for (size_t k = 0; k < 6; ++k) {
      const std::string filler(k, 'q');
      expect_same_answer(filler + "\n" + line);
      expect_same_answer(filler + "\n" + line + "\n" + filler);
      expect_same_answer("word " + filler + line.substr(std::min(line.size(), k)));
    }
    for (size_t n = 0; n <= line.size(); ++n) expect_same_answer(line.substr(0, n));
    for (size_t n = 0; n <= line.size(); ++n) expect_same_answer("zz\n" + line.substr(n));
  }
}

TEST(AnnouncementsTest, AgreesWithOnePatternAfterEveryCharacterOfTheFirstPlanes) {
  // Which characters count as leading white space: every character up to
  // the last white-space one, and a few beyond, in front of a line-start
  // shape and of a pattern shape.
  for (char32_t c = 0; c < 0x3100; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string ch = utf8(c);
    expect_same_answer(ch + "Compiling x");
    expect_same_answer(ch + "goroutine 1 [running]:");
    expect_same_answer(ch + "2024/01/02 03:04:05 [error] 1#1: x");
  }
  for (char32_t c : {U'\uFEFF', U'\uFF10', U'\U0001D7CE', U'\U0010FFFF'}) expect_same_answer(utf8(c) + "Compiling x");
}

TEST(AnnouncementsTest, AgreesWithOnePatternAcrossLineEnds) {
  // Negated classes in some shapes take line feeds: a match may begin on one
  // line and end on a later one.
  const std::vector<std::string> texts = {
      "x\n:1:2: error: y",
      "ok \nx\n 0.5s",
      "FAIL\t\n\t(cached)",
      "::error x\ny::",
      "from a\nb.rb:3:in x",
      "/Applications/Xcode.app/a\nb -",
      "1.2.3.4 a\nb c [x\ny] \"GET a\nb\" 200 ",
      "INFO: 1.2.3.4:80 - \"GET a\nb HTTP/",
      "Jan  2 03:04:05 a\nb c: ",
      "timestamp,a\nb,",
      "\n\n\n",
      "",
  };
  for (const std::string& text : texts) expect_same_answer(text);
}

TEST(AnnouncementsTest, AgreesWithOnePatternOnEditedLines) {
  // Each line edited at random with pieces that make or break shapes:
  // line ends, white space of every width, digits of other scripts, the
  // literals the quick reading keys on, and bytes that are no UTF-8.
  const std::vector<std::string> pieces = {
      "\n", " ", "\t", "\v", "\r", "\xC2\xA0", "\xC2\x85", "\xE2\x80\xA8", "\xE3\x80\x80", "\xFF", "\xE2\x80",
      "\xD9\xA3", "0", "12", ":", "] ", "[", "\"", "#", "=", "|", ",", "-", "at ", ".js:", "error", ": error: ",
      "  ", "make", "ok", "FAIL", "Download", "[internal]", "_COMPLETE", "LOG:  ", "Compiling ", "webpack"};
  std::mt19937 rng(20241215);
  for (int round = 0; round < 120; ++round) {
    for (const std::string& line : probe_lines()) {
      expect_same_answer(test_support::edit_with_pieces(line, pieces, rng));
      // Two lines edited together, so an edit may join or split them.
      const std::string& other = probe_lines()[rng() % probe_lines().size()];
      expect_same_answer(test_support::edit_with_pieces(line + "\n" + other, pieces, rng));
    }
  }
}

TEST(AnnouncementsTest, AgreesWithOnePatternOnTheRealOutputs) {
  namespace fs = std::filesystem;
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(QX_TEST_FIXTURES) / ".." / "fixtures" / "real")) {
    if (!entry.is_regular_file()) continue;
    const std::optional<std::string> read = test_support::read_file_bytes(entry.path());
    ASSERT_TRUE(read) << entry.path();
    ++files;
    const std::string& text = *read;
    expect_same_answer(text);
    for (std::string_view line : core::text::each_line(text)) expect_same_answer(std::string(line));
  }
  EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace quellarix::plugins::smart_path_plugin::announcements
