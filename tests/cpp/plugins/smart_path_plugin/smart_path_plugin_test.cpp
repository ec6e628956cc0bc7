/*
 * Checks how a path-shortening plugin bids for a text and what it makes of it, on fixed tables and
 * on texts put together at random. A bid has three outcomes: none without a path separator, low
 * when a line opening or a record stream shows that the text belongs elsewhere, high otherwise.
 * Compression first rebuilds a text that has a diagnostic anchor, then replaces directories by
 * references such as $P1, which a dictionary resolves again. The random tests recompute each
 * answer in plainer steps and compare the two. Their generators have fixed seeds, and compression
 * runs get a fresh dictionary wherever the numbering of references matters.
 */
#include "plugins/smart_path_plugin/types.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../plugin_harness.hpp"
#include "../../text_builders.hpp"
#include "core/dictionary_manager/manager.hpp"
#include "core/path_compressor/methods.hpp"
#include "core/text/text.hpp"
#include "plugins/ndjson_plugin/plugin.hpp"
#include "plugins/smart_path_plugin/announcements.hpp"

namespace quellarix::plugins::smart_path_plugin {
namespace {

using test_support::PluginHarness;
using test_support::slice_of;

// Held as optionals so they compare directly with what detect returns, where std::nullopt is the
// third answer: no bid at all.
constexpr std::optional<float> kHigh = SmartPathPlugin::kHighConfidence;
constexpr std::optional<float> kLow = SmartPathPlugin::kLowConfidence;

TEST(SmartPathPluginTest, NameAndPriority) {
  SmartPathPlugin p;
  EXPECT_EQ(p.name(), "smart_path");
  EXPECT_EQ(p.priority(), 250);
  EXPECT_TRUE(p.next_plugins().empty());
  // A diagnostic text is rebuilt without its gutter lines (see Compression),
  // so the error net must look at its results.
  EXPECT_EQ(p.fidelity(), core::plugin::Fidelity::Lossy);
  // The exact values are pinned here only; the other tests compare with kHigh and kLow, so a
  // changed confidence fails in this place and not in every table row. Dereferencing is valid
  // because both optionals are built from a value.
  EXPECT_FLOAT_EQ(*kHigh, 0.9f);
  EXPECT_FLOAT_EQ(*kLow, 0.15f);
}

// Each row gives a whole text and the bid it must get. The separator decides whether there is a
// bid, the line openings whether it is low: "hello world" has no separator and gets none,
// "a/b.c\nwarning: unused" gets the low one, and "a/b.c\nerror" stays high because the bare word
// lacks the colon or bracket that makes it an anchor.
TEST(SmartPathPluginTest, Detection) {
  struct Case {
    std::string text;
    std::optional<float> confidence;
  };
  // Rows opening with "/a/b" take their separator from that first line, so the second line alone
  // settles low or high. Several rows come in pairs that differ in one detail: "goroutine 1
  // [running]:" lowers the bid and "goroutine 1 running:" does not, "#12 [internal]" does and "#1a
  // [internal]" does not. A new anchor is best added with such a close miss, or a pattern that
  // matches too much goes unnoticed.
  const std::vector<Case> cases = {
      {"hello world", std::nullopt},
      {"", std::nullopt},
      {"copied /srv/app/main.c to /srv/app/out", kHigh},
      {"C:\\Users\\dev\\file.txt", kHigh},
      // Diagnostic anchors.
      {"src/main.rs:3:5\n  --> src/lib.rs:10:1", kLow},
      {"a/b.c\nwarning: unused", kLow},
      {"a/b.c\n\tnote: here", kLow},
      {"a/b.c\nerror[E0308]: mismatched types", kLow},
      {"a/b.c\nError: capitalised is no anchor", kHigh},
      {"a/b.c\nerror", kHigh},
      // Foreign anchors, one row of the table each.
      // A stream of JSON records is the record plugin's.
      {"{\"msg\":\"GET /api/orders\"}\n{\"msg\":\"POST /api/orders\"}\n", kLow},
      {"{\"url\":\"/a\"}\nplain /b\n", kHigh},
      {"/a/b\ngoroutine 1 [running]:", kLow},
      {"/a/b\ngoroutine 1 running:", kHigh},
      {"/a/b\n   Compiling foo v0.1.0 (/src/foo)", kLow},
      {"/a/b\nFinished `dev` profile [unoptimized] target(s) in 1.2s", kLow},
      {"/a/b\nrunning 3 tests", kLow},
      {"/a/b\nok test result: ok. 3 passed", kLow},
      {"/a/b\n=> [internal] load build definition", kLow},
      {"/a/b\n#12 [internal] load metadata", kLow},
      {"/a/b\n#1a [internal] load metadata", kHigh},
      {"/a/b\n# [internal]", kHigh},
      {"/a/b\nfailed to solve: process did not complete", kLow},
      {"/a/b\nwriting image sha256:abc", kLow},
      {"/a/b\nnaming to docker.io/library/app:latest", kLow},
      {"/a/b\nnaming to example.com/app", kHigh},
      {"/a/b\nCONTAINER ID   IMAGE", kLow},
      {"/a/b\nkubectl apply -f x.yaml", kLow},
      {"/a/b\ndeployment.apps/web configured", kLow},
      {"/a/b\nstatefulset.apps/db created", kLow},
      {"/a/b\ndaemonset.apps/agent unchanged", kLow},
      {"/a/b\nwaiting for deployment \"web\" rollout", kLow},
      {"/a/b\nerror: deployment \"web\" exceeded", kLow},
      {"/a/b\nrun docker buildx bake", kLow},
      {"/a/b\nrun docker-compose up", kLow},
      {"at Object.<anonymous> (/app/index.js:4:9)", kLow},
      {"at foo /app/x", kHigh},
      {"at foo (/app/x.py:3)", kHigh},
      {"/a/b\n    at async main", kLow},
      {"node_modules/x/index.js", kLow},
      {"/a/b\nnpm ERR! code 1", kLow},
      {"/a/b\nnpm_config_cache=/tmp", kLow},
      {"/a/b\npnpm install", kLow},
      {"/a/b\nyarn add x", kLow},
      {"/a/b\nnpx tsc", kLow},
      {"/a/b\nError: Cannot find module node:internal/x", kLow},
      {"/a/b\n  internal/modules/cjs/loader.js:1", kLow},
      {"/a/b\nrun jest now", kLow},
      {"/a/b\njest --ci", kLow},
      {"/a/b\nPASS src/a.test.js", kLow},
      {"/a/b\nFAIL src/a.test.js", kLow},
      {"/a/b\nsee eslintrc", kLow},
      {"/a/b\nwebpack 5 compiled", kLow},
      {"/a/b\nvitest run", kLow},
      // Maven and Gradle build logs.
      {"/a/b\n[INFO] Building jar: /a/b/x.jar", kLow},
      {"/a/b\n> Task :app:compileJava", kLow},
      {"/a/b\n[INFO] Installing /a/b/pom.xml", kHigh},
      // Prefixes are case-sensitive and apply after leading white space only.
      {"/a/b\ncompiling foo", kHigh},
      {"/a/b\nsaid npm install", kHigh},
      {"/a/b\n\u00a0 kubectl get pods", kLow},
  };
  SmartPathPlugin p;
  for (const Case& c : cases) EXPECT_EQ(p.detect(slice_of(c.text)), c.confidence) << c.text;
}

// Every tool whose own plugin takes its output announces itself by some
// line; with one of them the text is that plugin's and the bid is low. The
// look-alikes below name the same words without being such a line.
TEST(SmartPathPluginTest, ToolsAnnounceThemselves) {
  // The tool name is a label for failure messages and takes no part in the check. The flag states
  // both expectations at once: true means a foreign anchor and a low bid, false means neither.
  struct Case {
    const char* tool;
    std::string line;
    bool announces;
  };
  // A look-alike expecting false must also keep clear of the diagnostic anchors, since those lower
  // the bid as well. "Foo.java:12: error: cannot find symbol" qualifies because its "error:" is
  // not at the line start.
  const std::vector<Case> cases = {
      {"go test", "--- FAIL: TestTotal (0.00s)", true},
      {"go test package", "ok  \texample.com/shop/cart\t0.012s", true},
      {"go test package cached", "ok  \texample.com/shop/cart\t(cached)", true},
      {"rust panic", "thread 'main' panicked at src/main.rs:4:5:", true},
      {"gcc diagnostic", "src/units.c:2:35: warning: unused parameter 'unused' [-Wunused-parameter]", true},
      {"gcc fatal", "/src/a.c:1:10: fatal error: b.h: No such file or directory", true},
      {"gcc function", "/src/a.c: In function 'main':", true},
      {"ld", "/usr/bin/ld: main.o: in function `main':", true},
      {"make", "make[1]: Entering directory '/src/lib'", true},
      {"make failure", "make: *** [Makefile:4: all] Error 2", true},
      {"ninja", "[3/9] Building C object CMakeFiles/a.dir/src/a.c.o", true},
      {"cmake progress", "[ 50%] Building C object CMakeFiles/a.dir/a.c.o", true},
      {"cmake", "-- Build files have been written to: /src/build", true},
      {"ctest", "50% tests passed, 1 tests failed out of 2", true},
      {"objdump", "Disassembly of section .text:", true},
      {"objdump header", "a.out:     file format elf64-x86-64", true},
      {"xcodebuild", "** BUILD FAILED **", true},
      {"xcode step", "CompileC /b/x.o /s/x.m normal arm64 (in target 'Kit' from project 'App')", true},
      {"xcode tool", "    /Applications/Xcode.app/Contents/Developer/usr/bin/clang -x objective-c -c a.m", true},
      {"xcodebuild command", "$ xcodebuild -scheme App -configuration Release build", true},
      {".NET frame", "at Feeds.Poller.RunAsync(CancellationToken token) in /src/Poller.cs:line 39", true},
      {".NET async", "--- End of stack trace from previous location ---", true},
      {".NET unhandled", "Unhandled exception. System.Net.Http.HttpRequestException: 503", true},
      {"C# compiler", "/src/App/Program.cs(13,17): error CS0103: The name 'x' does not exist", true},
      {"Unreal", "[2024.05.01-10.00.00:000][  0]LogLinker: Warning: missing /Game/Maps/Main", true},
      {"Maven", "[INFO] BUILD FAILURE", true},
      {"Maven download", "Downloading from central: https://repo.maven.apache.org/maven2/a/b.pom", true},
      {"Gradle", "BUILD FAILED in 3s", true},
      {"Gradle tasks", "5 actionable tasks: 5 executed", true},
      {"Bazel", "INFO: Analyzed target //app:server (1 packages loaded).", true},
      {"Vite", "vite v5.2.0 building for production...", true},
      {"Vite modules", "\u2713 23 modules transformed.", true},
      {"pnpm", "Progress: resolved 75, reused 4, downloaded 71, added 75, done", true},
      {"npm", "added 64 packages, and audited 65 packages in 2s", true},
      {"tsc", "src/a.ts(3,5): error TS2304: Cannot find name 'x'.", true},
      {"ESLint row", "3:7  error  'x' is assigned a value but never used  no-unused-vars", true},
      {"ESLint summary", "\u2716 11 problems (11 errors, 0 warnings)", true},
      {"Jest", "Test Suites: 1 failed, 1 passed, 2 total", true},
      {"Java frame", "at com.shop.Cart.total(Cart.java:42)", true},
      {"Java native frame", "at java.base/java.lang.Thread.sleep(Native Method)", true},
      {"Kotlin frame", "at shop.CartKt.main(Cart.kt:7)", true},
      {"Java cause", "Caused by: java.io.IOException: closed", true},
      {"Python", "Traceback (most recent call last):", true},
      {"Python frame", "File \"/srv/app/views.py\", line 88, in create_order", true},
      {"PHP", "PHP Fatal error:  Uncaught Error: Call to undefined function f()", true},
      {"pytest", "=================== test session starts ===================", true},
      {"docker build", "Step 2/5 : COPY . /app", true},
      {"kubectl", "NAME                  READY   STATUS    RESTARTS   AGE", true},
      {"Ansible", "TASK [copy config] *************", true},
      {"Terraform", "Plan: 1 to add, 0 to change, 0 to destroy.", true},
      {"Helm", "LAST DEPLOYED: Tue May  1 10:00:00 2024", true},
      {"Pulumi", "Previewing update (dev)", true},
      {"CloudFormation", "| web | CREATE_FAILED | bucket exists |", true},
      {"GitHub Actions", "2024-05-01T10:00:00.0000000Z ##[error]Process completed with exit code 2.", true},
      {"GitHub command", "::error file=a.c,line=1::boom", true},
      {"Jenkins", "[Pipeline] sh", true},
      {"GitLab", "Running with gitlab-runner 16.11.0 (91a27b2a)", true},
      {"nginx error", "2024/05/01 10:00:00 [error] 31#31: *7 open() \"/srv/x\" failed", true},
      {"access line", "203.0.113.7 - - [01/May/2024:10:00:00 +0000] \"GET /a/b HTTP/1.1\" 200 512", true},
      {"W3C", "#Fields: date time cs-method cs-uri-stem sc-status", true},
      {"syslog", "May  1 10:00:00 web1 sshd[812]: Accepted publickey for deploy", true},
      {"PostgreSQL", "2024-05-01 10:00:00.123 UTC [812] ERROR:  duplicate key value", true},
      {"cloud tail", "$ aws logs tail /aws/lambda/orders --since 15m", true},
      {"cloud table", "| @timestamp | @logStream | @message |", true},
      {"cloud CSV", "@timestamp,@message,@logStream,@requestId", true},
      {"certificate", "-----BEGIN CERTIFICATE-----", true},
      // Look-alikes: paths and words of the tools outside their lines.
      {"find", "./src/cart/total.go", false},
      {"ls", "-rw-r--r-- 1 dev dev 512 May  1 10:00 /srv/app/Makefile", false},
      {"git status", "\tmodified:   src/build/Makefile", false},
      {"make in prose", "make sure /etc/hosts names the host", false},
      {"Step in prose", "Step 2 of the guide copies /etc/app.conf", false},
      {"download in prose", "Downloading from a mirror fills /var/cache/app", false},
      {"frame words in prose", "look at Native Method and Unknown Source in /srv/doc.txt", false},
      {"lower-case panic", "kernel: panic: see /var/log/kern.log", false},
      {"diagnostic without column", "Foo.java:12: error: cannot find symbol", false},
      {"C++ scope", "std::error_code ec = fs::remove(\"/tmp/x\");", false},
      {"cloud word", "copied timestamp.txt to /srv/logs/", false},
      {"Xcode in a listing", "/Applications/Xcode.app/Contents/Info.plist", false},
      {"Xcode word in a path", "/srv/docs/xcodebuild-notes.md", false},
      {"Markdown link", "See [the guide](https://example.com/docs/guide) for /etc/app.conf.", false},
      {"URL", "https://example.com/api/v1/orders", false},
  };
  for (const Case& c : cases) {
    // The line is asked about alone first, so a failure here points at the line's own reading and
    // one in the detect check below at the way lines are found within a text.
    EXPECT_EQ(SmartPathPlugin::is_foreign_anchor(c.line), c.announces) << c.tool << ": " << c.line;
    // The path lines around it supply the separator that many tool lines lack: "BUILD FAILED in
    // 3s" alone would get no bid instead of a low one. They also put the line in the middle, where
    // it is neither the first nor the last of the text.
    const std::string text = "/srv/app/one\n" + c.line + "\n/srv/app/two\n";
    EXPECT_EQ(SmartPathPlugin{}.detect(slice_of(text)), c.announces ? kLow : kHigh) << c.tool;
  }
}

// A text may hold the words a frame or download line keys on in one line
// and a tool's line elsewhere, before or after them; asking the same text
// twice (the path and code plugins do) gives the same answer.
TEST(SmartPathPluginTest, CueWordsBesideToolLines) {
  // Holds the words "Native Method" and "Unknown Source" without the shape of a stack frame, so it
  // must not count by itself.
  const std::string prose = "look at Native Method and Unknown Source in /srv/doc.txt\n";
  const std::string frame = "  at com.shop.Cart.total(Cart.java:42)\n";
  const std::string npm = "npm install\n";
  // Prose and tool line appear in both orders. A search that gave up at the first cue word without
  // a matching shape would miss the frame in prose + frame, yet still pass frame + prose. The last
  // two rows do the same for a bare ".java:12", which announces nothing until a real frame
  // follows.
  const std::vector<std::pair<std::string, bool>> cases = {
      {prose, false},        {prose + npm, true},         {npm + prose, true},
      {prose + frame, true}, {frame + prose, true},       {prose + "Downloading from a mirror\n", false},
      {"/a/b.java:12\n", false}, {"/a/b.java:12\n" + frame, true},
  };
  for (const auto& [text, announces] : cases) {
    EXPECT_EQ(announcements::any_line_announces_tool(text), announces) << text;
    // If an answer is kept from one call to the next, this call is the one that would read it, and
    // it must equal the first.
    EXPECT_EQ(announcements::any_line_announces_tool(text), announces) << "asked again: " << text;
  }
}

// An anchor counts only when complete and at the start of a line, once leading white space is
// gone. The end of the text may follow it directly, as "help:" shows, while "help" without the
// colon is an ordinary word.
TEST(SmartPathPluginTest, DiagnosticAnchorNeedsTheWholePrefix) {
  EXPECT_TRUE(SmartPathPlugin::has_diagnostic_anchor("x\n  --> a.rs:1:1\n"));
  EXPECT_TRUE(SmartPathPlugin::has_diagnostic_anchor("help:"));
  EXPECT_FALSE(SmartPathPlugin::has_diagnostic_anchor("help"));
  // The blank inside the arrow breaks it: "-- >" is not "-->".
  EXPECT_FALSE(SmartPathPlugin::has_diagnostic_anchor("-- > a"));
  EXPECT_FALSE(SmartPathPlugin::has_diagnostic_anchor("the error: inside"));
  EXPECT_FALSE(SmartPathPlugin::has_diagnostic_anchor(""));
  // Leading white space of any kind goes first; other characters stay.
  EXPECT_TRUE(SmartPathPlugin::has_diagnostic_anchor("a\n\tnote: b\n"));
  // Vertical tab and form feed count as white space here, not just blanks and tabs.
  EXPECT_TRUE(SmartPathPlugin::has_diagnostic_anchor("\v\f help: b"));
  // The bytes are an em space (U+2003) and a no-break space (U+00A0). The literal is split before
  // "error" because a hex escape takes every hex digit that follows, and the "e" would otherwise
  // become part of \xA0.
  EXPECT_TRUE(SmartPathPlugin::has_diagnostic_anchor("\xE2\x80\x83\xC2\xA0" "error[E0308]: x"));
  // These two bytes are the letter é, which is not white space, so it stays and keeps "error:"
  // away from the line start.
  EXPECT_FALSE(SmartPathPlugin::has_diagnostic_anchor("\xC3\xA9" "error: x"));
  // Three lines that each miss by one thing: the arrow stands after an "x", and "warning" and
  // "note" have no colon.
  EXPECT_FALSE(SmartPathPlugin::has_diagnostic_anchor("x-->\nwarning\nnote\n"));
}

// The anchors read line by line: each line without its leading white space.
bool anchor_by_lines(std::string_view text) {
  // Serves as the reference for has_diagnostic_anchor, so it must stay a plain reading of the rule
  // and not borrow from the code it checks. When an anchor is added to the plugin, the list below
  // needs it too, or the random comparison fails on texts that hold it.
  for (std::string_view line : core::text::each_line(text)) {
    const std::string_view own = core::text::trim_start(line);
    // "error" is listed with a colon and with a bracket, so "error: x" and "error[E0308]" match
    // while "errors" and a bare "error" do not.
    for (std::string_view anchor : {"-->", "warning:", "note:", "help:", "error:", "error["}) {
      if (own.starts_with(anchor)) return true;
    }
  }
  return false;
}

// The anchor test walks from one trimmed line start to the next; held
// against the line by line reading on texts edited with blanks of every
// script, line ends and pieces of the anchors.
TEST(SmartPathPluginTest, DiagnosticAnchorAsTheLinesReadIt) {
  const std::vector<std::string> texts = {
      "x\n  --> a.rs:1:1\n", "a\n\tnote: b\n", "src/a.c:1: error: x\n  |\n", "help: try\r\nwarning: y",
      "\xE2\x80\x83\xC2\xA0" "error[E0308]: x", "plain /usr/lib text\n\nmore\n",
  };
  const std::vector<std::string> pieces = {"\n", "\r\n", "\r", " ", "\t", "\v", "\xC2\xA0", "\xE2\x80\x83",
                                           "\xC3\xA9", "-->", "--", "error", "error:", "[", "warning:", "note:",
                                           "help", ":", "x", "\xFF"};
  // A std::mt19937 gives the same numbers for the same seed with every standard library. The draws
  // below use the remainder instead of a distribution, whose results may differ between libraries.
  std::mt19937 rng(23);
  // Counts the texts that do hold an anchor, for the check on the mix after the loop.
  size_t anchored = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = texts[rng() % texts.size()];
    // About one round in four keeps its text unedited, so the plain forms are tested along with
    // the damaged ones.
    if (rng() % 4 != 0) text = test_support::edit_with_pieces(text, pieces, rng);
    const bool expected = anchor_by_lines(text);
    // Stops at the first mismatch; with 20000 rounds, one fault could otherwise print thousands of
    // texts.
    ASSERT_EQ(SmartPathPlugin::has_diagnostic_anchor(text), expected) << text;
    if (expected) ++anchored;
  }
  // The two bounds keep the comparison meaningful: between 15 and 85 percent of the 20000 texts
  // must hold an anchor. If edits destroyed nearly all anchors, a function that always said false
  // would agree almost everywhere.
  EXPECT_GT(anchored, 3000u);
  EXPECT_LT(anchored, 17000u);
}

TEST(SmartPathPluginTest, SharedDirectoryBecomesOneReferenceAndRestores) {
  // Both files lie in /home/user/project/src, so one dictionary entry serves both and only the
  // file names stay in the text.
  const std::string text = "cp /home/user/project/src/main.c /home/user/project/src/util.c";
  SmartPathPlugin p;
  PluginHarness h = PluginHarness::with_dictionary();
  core::plugin::CompressResult r = h.run(p, text);
  test_support::expect_plain_text_result(r, "smart_path");
  EXPECT_EQ(r.tokens[0].str(), "cp $P1/main.c $P1/util.c");
  // Read after the run, since it is the run that enters $P1.
  const core::dictionary_engine::Dictionary dict = h.dictionary();
  EXPECT_EQ(dict.paths.at("$P1"), "/home/user/project/src");
  // Restoration is the core's expansion; the plugin's own step is a copy.
  const std::string restored = p.decompress(r.tokens[0].str(), dict);
  EXPECT_EQ(restored, "cp $P1/main.c $P1/util.c");
  // Closes the round trip: the references left by decompress are expanded through the dictionary
  // and must give the input back byte for byte.
  EXPECT_EQ(dict.resolve_or_self(restored), text);
}

TEST(SmartPathPluginTest, Compression) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  // The rows cover two separate effects. Line ends and gutter lines change only with a diagnostic
  // anchor, so "warning: y\r\n" loses its carriage return while the "mv" row keeps its own.
  // Directories are replaced in either kind of text, and one use is enough:
  // /usr/local/include/engine occurs once and still becomes $P1. A short path such as /a/b is left
  // as it is.
  const std::vector<Case> cases = {
      {"no_paths", "hello world", "hello world"},
      {"empty", "", ""},
      // Only a diagnostic text is rebuilt: gutter lines go, every line ends
      // with a line feed, CRLF included.
      {"diagnostic_gutter_dropped", "error: x\n  |\n  --> a/b.rs:1:1",
       "error: x\n  --> a/b.rs:1:1\n"},
      {"diagnostic_crlf", "warning: y\r\n | gutter\r\nplain\r\n", "warning: y\nplain\n"},
      {"gutter_kept_without_anchor", "x | y\n| z\n", "x | y\n| z\n"},
      {"short_path_stays", "see /a/b", "see /a/b"},
      {"line_ends_kept", "mv /var/lib/service/data.db /var/lib/service/old.db\r\n",
       "mv $P1/data.db $P1/old.db\r\n"},
      // Numbers inside paths are path characters; a line number after ":" is not.
      {"paths_with_numbers", "build/v2.1.0/out/lib64/libz.so.1.2.13:42: linked\nbuild/v2.1.0/out/lib64/a.o",
       "$P1/libz.so.1.2.13:42: linked\n$P1/a.o"},
      // A web address and a scoped package path stay; a path after "key="
      // is a path of its own.
      {"web_address_and_scoped_paths_stay",
       "GET https://cdn.example.com/assets/v3/app.js from node_modules/@scope/pkg/dist/index.js key=/etc/app/conf.d/x",
       "GET https://cdn.example.com/assets/v3/app.js from node_modules/@scope/pkg/dist/index.js key=$P1/x"},
      {"diff_header_stays_body_changes",
       "--- a/src/core/engine/loop.c\n+ see /usr/local/include/engine/loop.h\n",
       "--- a/src/core/engine/loop.c\n+ see $P1/loop.h\n"},
      {"drive_and_unicode_paths", "C:\\Users\\Zoë\\Projekte\\app.exe and /home/jürgen/projekte/bericht.txt",
       "$P1\\app.exe and $P2/bericht.txt"},
      {"no_final_line_feed_kept", "\n/srv/www/htdocs/index.html", "\n$P1/index.html"},
  };
  SmartPathPlugin p;
  for (const Case& c : cases) {
    // A new dictionary for each row starts the numbering again at $P1. With a shared one, the
    // expected output would depend on the rows before it.
    PluginHarness h = PluginHarness::with_dictionary();
    EXPECT_EQ(h.compress_text(p, c.input), c.output) << c.name;
  }
}

// A long line of paths under a few directories: every one is replaced in
// place and the text between them stays as it was.
TEST(SmartPathPluginTest, VeryLongLineOfPaths) {
  std::string input;
  std::string expected;
  // Even numbers go to x86 and odd ones to arm. The first path is number 0, so x86 is met first
  // and becomes $P1, and arm becomes $P2. Path 0, "/opt/toolchain/obj/x86/f0.o ", turns into
  // "$P1/f0.o ".
  for (int i = 0; i < 2000; ++i) {
    const std::string file = "f" + std::to_string(i) + ".o";
    // The choice between the two literals yields a plain pointer, and two pointers cannot be
    // added; the std::string around it makes the concatenation work.
    input += "/opt/toolchain/obj/" + std::string(i % 2 ? "arm" : "x86") + "/" + file + " ";
    expected += std::string(i % 2 ? "$P2" : "$P1") + "/" + file + " ";
  }
  SmartPathPlugin p;
  PluginHarness h = PluginHarness::with_dictionary();
  EXPECT_EQ(h.compress_text(p, input), expected);
  // The replaced text alone would not show which directory a reference means, so both entries are
  // read back.
  EXPECT_EQ(h.dictionary().paths.at("$P1"), "/opt/toolchain/obj/x86");
  EXPECT_EQ(h.dictionary().paths.at("$P2"), "/opt/toolchain/obj/arm");
}

TEST(SmartPathPluginTest, WithoutDictionaryTheTextStays) {
  SmartPathPlugin p;
  // Built without with_dictionary, unlike the other compression tests. The text is the one that
  // shrinks to "cp $P1/main.c $P1/util.c" when a dictionary is there, so the missing dictionary is
  // what keeps it unchanged.
  PluginHarness h;
  const std::string text = "cp /home/user/project/src/main.c /home/user/project/src/util.c";
  EXPECT_EQ(h.compress_text(p, text), text);
}

// A diagnostic text is rebuilt without its gutter lines, every line ending
// in a line feed; random texts of anchors, gutters, paths, CRLF and a last
// line with or without its line feed give what that rebuild followed by
// the path rewrite gives.
TEST(SmartPathPluginTest, CompressIsTheRebuildThenThePathRewrite) {
  // "tail" and the "help:" piece have no line feed, so the next piece joins their line: "tail"
  // followed by "error: bad" gives "tailerror: bad", which is no anchor. In last place they give a
  // text without a final line feed.
  const std::string pieces[] = {"error: bad\n", "  --> src/lib/core/a.rs:3:1\n", "  |\n", " | let x = 1;\n",
                                "note: see /usr/lib/toolchain/x.h\n", "plain /var/lib/app/data/x.db\n", "a | b\n",
                                "\r\n", "tail", "\n", "help: /opt/tools/bin/run"};
  std::mt19937 rng(41);
  SmartPathPlugin p;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Draws 0 to 7 pieces, so the empty text is among the inputs.
    for (std::size_t n = rng() % 8; n > 0; --n) text += pieces[rng() % std::size(pieces)];
    // Without an anchor this copy stays untouched, and line ends and gutter lines reach the path
    // rewrite as they were.
    std::string rebuilt = text;
    if (SmartPathPlugin::has_diagnostic_anchor(text)) {
      rebuilt.clear();
      for (std::string_view line : core::text::split_lines(text)) {
        // White space is skipped before the test, so "  |" and " | let x = 1;" are dropped, while
        // "a | b" stays because its bar is not the first character.
        if (core::text::trim_start(line).starts_with('|')) continue;
        // The line feed is added to the last line too: a final "tail" becomes "tail\n" in a
        // diagnostic text.
        rebuilt.append(line).push_back('\n');
      }
    }
    // The reference rewrite has a dictionary of its own, new in each round, just as the plugin run
    // below has. Both therefore number their references from the same start; sharing one would let
    // the first rewrite change the numbers seen by the second.
    const auto engine = core::dictionary_engine::DictionaryEngine::with_manager(
        std::make_shared<core::dictionary_manager::DictionaryManager>());
    const std::string expected =
        core::path_compressor::methods::replace_paths_in_text_scoped(rebuilt, engine).into_string(rebuilt);
    PluginHarness h = PluginHarness::with_dictionary();
    ASSERT_EQ(h.compress_text(p, text), expected) << text;
  }
}

// detect reads the line openings once for the diagnostic anchors and the
// tools' lines: on random texts it answers as the three questions asked one
// after the other do.
TEST(SmartPathPluginTest, DetectIsTheAnchorTheRecordsAndTheToolsInTurn) {
  // Some pieces only matter in combination. "e" followed by "rror:" forms an anchor at a line
  // start, the blanks and the tab indent whatever comes next, and "\xC2" is a lone lead byte that
  // is not valid UTF-8. "-- > no" and "errors: no" are near misses, and several pieces have no
  // separator, so texts without a bid turn up as well.
  const std::string pieces[] = {"error: x\n", "  warning: y\n", "\u00a0note: z\n", "\u3000help: w\n", "error[E1]\n",
                                " --> a/b.rs\n", "-- > no\n", "errors: no\n", "Compiling x v1\n", "   Compiling y\n",
                                "see /usr/lib/x.so\n", "{\"a\": \"/x/y\"}\n", "{\"b\": 1}\n", "\n", "\r\n", "  ",
                                "webpack 5\n", "at f (/x/y.js:1:2)\n", "plain text", "\t", "\xC2", "e", "rror:"};
  std::mt19937 rng(43);
  SmartPathPlugin p;
  // One plugin and one harness serve all rounds while the expectation is worked out from the
  // current text alone, so an answer that depended on earlier texts would fail.
  PluginHarness h;
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    for (std::size_t n = rng() % 7; n > 0; --n) text += pieces[rng() % std::size(pieces)];
    // Stays empty for a text without a separator, whatever anchors it holds.
    std::optional<float> expected;
    // The separator is asked for first because it outranks the rest: "webpack 5\n" alone gets no
    // bid, and together with "see /usr/lib/x.so\n" it gets the low one. Either kind of slash will
    // do.
    if (text.find_first_of("/\\") != std::string::npos) {
      // One yes is enough for the low bid, so the order of the three questions affects only the
      // work done, not the answer.
      const bool low = SmartPathPlugin::has_diagnostic_anchor(text) ||
                       ndjson_plugin::NdjsonPlugin::is_ndjson(text).has_value() ||
                       announcements::any_line_announces_tool(text);
      expected = low ? kLow : kHigh;
    }
    ASSERT_EQ(h.detect(p, text), expected) << text;
  }
}

}  // namespace
}  // namespace quellarix::plugins::smart_path_plugin
