/*
 * Drives NdjsonPlugin over streams that hold one JSON object per line and compares detection
 * scores and compressed text with exact expectations. Text usually goes through PluginHarness,
 * while some cases call the static cut, the event parser, the aggregation or PackageInfo directly
 * to pin a single step. A Go test stream is parsed into events, gathered per package and rendered
 * as a report; another stream keeps five lines at both ends plus the error records between them.
 * The generic cut also takes Go streams when the summary is switched off or no event can be read.
 * A rewrite that would be longer than its input gives the input back.
 */
#include "plugins/ndjson_plugin/plugin.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../fixture_file.hpp"
#include "core/text/text.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::ndjson_plugin {
namespace {

using test_support::PluginHarness;

std::string fixture(std::string_view name) {
  return test_support::read_fixture("plugins/ndjson_plugin/fixtures/" + std::string(name));
}

// One Go test event line as the runner writes it, with its time stamp;
// absent fields are left out of the object.
std::string ev(std::string_view action, std::optional<std::string_view> pkg = std::nullopt,
               std::optional<std::string_view> test = std::nullopt,
               std::optional<std::string_view> extra = std::nullopt) {
  // The values go in without JSON escaping, so action, package and test names must be free of
  // quotes and backslashes. The time stamp also makes a stream of few events long enough for its
  // report to be the shorter text.
  std::string s = "{\"Time\":\"2024-03-05T10:15:01.123456789+01:00\",\"Action\":\"" + std::string(action) + "\"";
  if (pkg) s += ",\"Package\":\"" + std::string(*pkg) + "\"";
  if (test) s += ",\"Test\":\"" + std::string(*test) + "\"";
  // The caller passes a finished JSON member, quotes included. A line feed inside Output must be
  // written as \\n in the C++ literal, so that the stream holds the two-character escape and the
  // event stays on one line.
  if (extra) s += "," + std::string(*extra);
  return s + "}\n";
}

// Line i of a generic stream.
std::string hb(size_t i) { return "{\"event\":\"heartbeat\",\"seq\":" + std::to_string(i) + "}"; }

// Numbering starts at 1, and the last line ends in a line feed too. Tests that need a stream
// without the final one cut off the last character.
std::string numbered_lines(size_t n) {
  std::string s;
  for (size_t i = 1; i <= n; ++i) s += hb(i) + "\n";
  return s;
}

// The expected cut: lines 1-5, one note, the last five lines, joined.
std::string cut_of(size_t n) {
  std::string s;
  for (size_t i = 1; i <= 5; ++i) s += hb(i) + "\n";
  s += "... " + std::to_string(n - 10) + " lines truncated ...";
  // The line feed goes in front of each tail line, so the result ends without one, just as
  // compress_generic_ndjson returns a cut.
  for (size_t i = n - 4; i <= n; ++i) s += "\n" + hb(i);
  return s;
}

// These defaults carry other tests in this suite: the cap of 10 limits the package output shown
// below a package failure, and with test output off a failed test shows its name and time alone.
TEST(NdjsonPluginTest, NameSwitchesAndRegisteredValues) {
  NdjsonPlugin p;
  EXPECT_EQ(p.name(), "ndjson");
  EXPECT_EQ(p.priority(), 145);
  EXPECT_TRUE(p.next_plugins().empty());
  EXPECT_EQ(p.switches().max_output_lines, 10u);
  EXPECT_TRUE(p.switches().summarize_go_test);
  EXPECT_FALSE(p.switches().include_test_output);
}

TEST(NdjsonPluginTest, Detection) {
  struct Case {
    const char* name;
    std::string text;
    // An empty value means that the plugin does not claim the text at all, which differs from
    // claiming it with a low score.
    std::optional<float> confidence;
  };
  // The share of object lines decides: 4 of 5 is enough and 3 of 5 is not, and a single object is
  // refused even at a full share. Blank lines leave the count, so seven objects among three blank
  // lines score as 7 of 7 instead of 7 of 10. The Go pattern lifts the score from 0.85 to 0.95.
  const std::vector<Case> cases = {
      {"one_object", "{\"a\":1}", std::nullopt},
      {"one_object_padded", "\n\n  {\"a\":1}  \n\n", std::nullopt},
      {"two_objects", "{\"a\":1}\n{\"b\":2}", 0.85f},
      {"four_of_five", "{\"a\":1}\n{\"a\":2}\nplain\n{\"a\":3}\n{\"a\":4}", 0.85f},
      {"three_of_five", "{\"a\":1}\nx\ny\n{\"a\":3}\n{\"a\":4}", std::nullopt},
      {"blank_lines_not_counted", "{\"a\":1}\n\n{\"a\":2}\n \n{\"a\":3}\n\t\n{\"a\":4}\n{\"a\":5}\n{\"a\":6}\n{\"a\":7}",
       0.85f},
      {"crlf_and_indent", "  {\"a\":1}\r\n\t{\"a\":2}  \r\n", 0.85f},
      {"object_must_close_on_its_line", "{\"a\":1\n}\n{\"b\":2\n}", std::nullopt},
      {"go_events", ev("run", "p", "T") + ev("pass", "p", "T"), 0.95f},
      // The pattern wants the compact form the runner writes.
      {"spaced_action_is_generic", "{\"Action\": \"run\"}\n{\"Action\": \"pass\"}", 0.85f},
      {"other_action_is_generic", "{\"Action\":\"start\"}\n{\"Action\":\"pause\"}", 0.85f},
      {"plain_text", "hello\nworld", std::nullopt},
      {"empty", "", std::nullopt},
  };
  NdjsonPlugin p;
  PluginHarness h;
  for (const Case& c : cases) {
    // The comparison is exact, so the score has to be one of the fixed values; a computed share
    // such as 0.8 for four of five would fail here.
    EXPECT_EQ(h.detect(p, c.text), c.confidence) << c.name;
  }
}

// Five lines from each end already cover a stream of ten, so there is no middle left to replace by
// a note.
TEST(NdjsonPluginTest, GenericStreamsUpToTenLinesStayWhole) {
  NdjsonPlugin p;
  PluginHarness h;
  // The third input is ten lines without the final line feed. It catches a count that takes line
  // feeds for lines, and a rewrite that adds the missing one.
  for (const std::string& text : {numbered_lines(2), numbered_lines(10),
                                  numbered_lines(10).substr(0, numbered_lines(10).size() - 1)}) {
    const auto r = h.run(p, text);
    test_support::expect_plain_text_result(r, "ndjson");
    EXPECT_EQ(r.tokens[0].str(), text);
  }
}

TEST(NdjsonPluginTest, LongGenericStreamKeepsFiveLinesAtEachEnd) {
  NdjsonPlugin p;
  PluginHarness h;
  // Eleven is the shortest stream that gets cut. Its sixth line has 29 bytes and the note that
  // replaces it 25, so the cut pays even for a single line.
  const std::string eleven = numbered_lines(11);
  // The static method returns the cut without a final line feed, and the run through the plugin
  // puts back the one the input had. An uncut text, as in the last check of this test, keeps its
  // own line feed in the static method too.
  EXPECT_EQ(NdjsonPlugin::compress_generic_ndjson(eleven), cut_of(11));
  EXPECT_EQ(h.compress_text(p, eleven), cut_of(11) + "\n");
  // No final line feed in, none out.
  const std::string thirty = numbered_lines(30).substr(0, numbered_lines(30).size() - 1);
  EXPECT_EQ(h.compress_text(p, thirty), cut_of(30));
  EXPECT_EQ(NdjsonPlugin::compress_generic_ndjson(numbered_lines(10)), numbered_lines(10));
}

TEST(NdjsonPluginTest, CutKeepsErrorLinesOfTheMiddleInPlace) {
  std::string text;
  // With twenty lines the ends take 1 to 5 and 16 to 20, so 8 and 9 lie in the middle, where a
  // line survives by its content alone.
  for (int i = 1; i <= 20; ++i) {
    if (i == 8) {
      text += "{\"level\":\"ERROR\",\"msg\":\"disk full\"}\n";
    } else if (i == 9) {
      text += "{\"level\":\"warn\",\"msg\":\"retry failed\"}\n";
    } else {
      text += "{\"level\":\"info\",\"n\":" + std::to_string(i) + "}\n";
    }
  }
  NdjsonPlugin p;
  PluginHarness h;
  EXPECT_EQ(h.compress_text(p, text),
            "{\"level\":\"info\",\"n\":1}\n{\"level\":\"info\",\"n\":2}\n{\"level\":\"info\",\"n\":3}\n"
            "{\"level\":\"info\",\"n\":4}\n{\"level\":\"info\",\"n\":5}\n"
            "... 2 lines truncated ...\n"
            "{\"level\":\"ERROR\",\"msg\":\"disk full\"}\n"
            "{\"level\":\"warn\",\"msg\":\"retry failed\"}\n"
            "... 6 lines truncated ...\n"
            "{\"level\":\"info\",\"n\":16}\n{\"level\":\"info\",\"n\":17}\n{\"level\":\"info\",\"n\":18}\n"
            "{\"level\":\"info\",\"n\":19}\n{\"level\":\"info\",\"n\":20}\n");
}

TEST(NdjsonPluginTest, CutKeepsRecordsThatReportAnErrorWithoutTheWord) {
  // pino and bunyan write the level as a number (50 error, 60 fatal) and
  // the failure under "err".
  std::string text;
  for (int i = 1; i <= 20; ++i) {
    if (i == 7) {
      text += "{\"level\":50,\"msg\":\"db connection lost\",\"err\":\"ECONNREFUSED 10.0.0.9:5432\"}\n";
    } else if (i == 9) {
      text += "{\"level\":60,\"msg\":\"giving up\"}\n";
    } else if (i == 11) {
      text += "{\"level\":30,\"msg\":\"job done\",\"err\":{\"message\":\"ETIMEDOUT\"}}\n";
    } else if (i == 13) {
      text += "{\"level\":40,\"msg\":\"slow\",\"err\":null}\n";
    } else {
      text += "{\"level\":30,\"n\":" + std::to_string(i) + "}\n";
    }
  }
  const std::string out = PluginHarness().compress_text(NdjsonPlugin{}, text);
  // The line feeds around the needle show that the record stands on a line of its own, unshortened
  // and not joined to a note.
  EXPECT_NE(out.find("\n{\"level\":50,\"msg\":\"db connection lost\",\"err\":\"ECONNREFUSED 10.0.0.9:5432\"}\n"),
            std::string::npos) << out;
  EXPECT_NE(out.find("\n{\"level\":60,\"msg\":\"giving up\"}\n"), std::string::npos);
  EXPECT_NE(out.find("\"err\":{\"message\":\"ETIMEDOUT\"}"), std::string::npos);
  EXPECT_EQ(out.find("\"msg\":\"slow\""), std::string::npos);
  EXPECT_EQ(out.find("\"n\":12"), std::string::npos);
}

TEST(NdjsonPluginTest, RealApplicationLogsAreOurs) {
  // pino, winston and bunyan streams as the libraries write them: no other
  // record plugin takes them, and every record with an error stays.
  for (std::string_view file : {"pino/claims_app_log.txt", "winston/claims_app_log.txt", "bunyan/claims_worker_log.txt"}) {
    const std::string log = test_support::read_fixture("../fixtures/real/" + std::string(file));
    EXPECT_EQ(PluginHarness().detect(NdjsonPlugin{}, log), std::optional<float>(0.85f)) << file;
    const std::string out = PluginHarness().compress_text(NdjsonPlugin{}, log);
    for (std::string_view line : core::text::split_lines(log)) {
      // The opening quote without a closing one lets "err match err, error and longer member
      // names. It also matches a null err, which the cut may drop, so a log used here must not
      // carry such a record in its middle.
      if (line.find("\"err") != std::string_view::npos || line.find("\"level\":50") != std::string_view::npos ||
          line.find("\"level\":60") != std::string_view::npos) {
        // The whole line is searched for, so a record that was kept but shortened would fail as
        // well.
        EXPECT_NE(out.find(line), std::string::npos) << file << ": " << line;
      }
    }
  }
}

TEST(NdjsonPluginTest, CutCountsBlankLinesAndDropsCarriageReturns) {
  std::string text;
  for (int i = 1; i <= 12; ++i) text += (i == 3 ? std::string() : "{\"n\":" + std::to_string(i) + "}") + "\r\n";
  NdjsonPlugin p;
  PluginHarness h;
  EXPECT_EQ(h.compress_text(p, text),
            "{\"n\":1}\n{\"n\":2}\n\n{\"n\":4}\n{\"n\":5}\n... 2 lines truncated ...\n"
            "{\"n\":8}\n{\"n\":9}\n{\"n\":10}\n{\"n\":11}\n{\"n\":12}\r\n");
}

TEST(NdjsonPluginTest, CutThatWouldGrowKeepsTheText) {
  // Eleven one-character lines: the note is longer than the line it replaces.
  const std::string text = "{\n}\n{\n}\n{\n}\n{\n}\n{\n}\n{\n";
  NdjsonPlugin p;
  PluginHarness h;
  // The note has 25 bytes against 1 for the sixth line, so the cut form would be 24 bytes longer
  // than the 22 of the input.
  EXPECT_EQ(h.compress_text(p, text), text);
}

// Failed tests are listed whatever their time, passed ones when they are slow, and skipped ones
// appear in the counts alone. So cart lists one of its three passes, the 1.42 s one. The last line
// adds up the packages: 0 + 6 + 2 tests, 0 + 3 + 2 passed.
constexpr std::string_view kFixtureReport =
    "go test -json\n"
    "PKG: example.com/shop/cmd/server | 0 tests, 0 passed, 0 failed, 0 skipped\n"
    "PKG: example.com/shop/internal/cart | 6 tests, 3 passed, 2 failed, 1 skipped\n"
    "  \u2717 TestCheckout (0.00s)\n"
    "  \u2717 TestCheckout/empty_cart (0.00s)\n"
    "  \u2713 TestTotal (1.42s)\n"
    "PKG: example.com/shop/internal/payment | 2 tests, 2 passed, 0 failed, 0 skipped\n"
    "  \u2713 TestRefund (2.50s)\n"
    "SUMMARY: 3 packages, 8 tests, 5 passed, 2 failed, 1 skipped\n";

TEST(NdjsonPluginTest, GoTestStreamBecomesReport) {
  const std::string text = fixture("go_test_mixed.jsonl");
  NdjsonPlugin p;
  PluginHarness h;
  // The check comes first because the report depends on the Go pattern being seen; a fixture that
  // lost it would otherwise fail as a confusing text difference.
  EXPECT_EQ(h.detect(p, text), 0.95f);
  const auto r = h.run(p, text);
  test_support::expect_plain_text_result(r, "ndjson");
  EXPECT_EQ(r.tokens[0].str(), kFixtureReport);
}

TEST(NdjsonPluginTest, PackageNamesGoThroughThePathDictionaryAndRestore) {
  const std::string text = fixture("go_test_mixed.jsonl");
  NdjsonPlugin p;
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string out = h.compress_text(p, text);
  EXPECT_EQ(out.find("example.com/shop/internal"), std::string::npos) << out;
  // The reference replaces the directory part and leaves the last segment readable, so the package
  // can still be told apart in the compressed text.
  EXPECT_NE(out.find("/cart | 6 tests"), std::string::npos) << out;
  // Restoring undoes the references and leads back to the report, not to the event stream: the
  // summary itself cannot be reversed.
  EXPECT_EQ(test_support::restore_text(out, h.dictionary()), kFixtureReport);
}

TEST(NdjsonPluginTest, IncludedTestOutputIsCappedUnderFailedTests) {
  std::string text = ev("run", "p", "TestA");
  for (int i = 1; i <= 12; ++i) {
    text += ev("output", "p", "TestA", "\"Output\":\"  line " + std::to_string(i) + "\\n\"");
  }
  text += ev("fail", "p", "TestA", "\"Elapsed\":0.5");
  // Output that arrives before a test has a result has nowhere to go.
  text = ev("output", "p", "TestA", "\"Output\":\"early\\n\"") + text;
  // By now the fail event has created the entry for TestA, so this line has a test to attach to.
  text += ev("output", "p", "TestA", "\"Output\":\"late\\n\"");

  NdjsonSwitches with_output;
  with_output.include_test_output = true;
  // The cap of 3 also proves that the thirteen earlier output lines are not counted: if they were,
  // a truncation note would follow the one line that is shown.
  with_output.max_output_lines = 3;
  PluginHarness h;
  EXPECT_EQ(h.compress_text(NdjsonPlugin(with_output), text),
            "go test -json\nPKG: p | 1 tests, 0 passed, 1 failed, 0 skipped\n  \u2717 TestA (0.50s)\n"
            "    late\n"
            "SUMMARY: 1 packages, 1 tests, 0 passed, 1 failed, 0 skipped\n");
  // Off (the registered value): no output line reaches the report.
  EXPECT_EQ(h.compress_text(NdjsonPlugin{}, text),
            "go test -json\nPKG: p | 1 tests, 0 passed, 1 failed, 0 skipped\n  \u2717 TestA (0.50s)\n"
            "SUMMARY: 1 packages, 1 tests, 0 passed, 1 failed, 0 skipped\n");
}

TEST(NdjsonPluginTest, OutputLinesBeyondTheCapAreCounted) {
  NdjsonSwitches with_output;
  with_output.include_test_output = true;
  with_output.max_output_lines = 2;
  const NdjsonPlugin p(with_output);
  // The events are built by hand to skip the JSON parser. The members stand in the order time,
  // action, package, test, output, elapsed.
  std::vector<GoTestEvent> events;
  // The failure has to come first, because output for a test without a result is dropped during
  // aggregation.
  events.push_back({std::nullopt, "fail", std::string("p"), std::string("T"), std::nullopt, std::nullopt});
  // The blanks around the first line are trimmed before the report adds its own indentation of
  // four. Four lines against a cap of 2 leave the 2 that the note counts.
  for (const char* line : {"  a  ", "b", "c", "d"}) {
    events.push_back({std::nullopt, "output", std::string("p"), std::string("T"), std::string(line), std::nullopt});
  }
  const PackageMap packages = p.aggregate_go_test_events(events);
  // The renderer returns its text without a final line feed; the cases that run through the whole
  // plugin end with one because their input does.
  EXPECT_EQ(p.render_go_test_summary(packages, {}, core::dictionary_engine::DictionaryEngine{}),
            "go test -json\nPKG: p | 1 tests, 0 passed, 1 failed, 0 skipped\n  \u2717 T\n    a\n    b\n"
            "    ... 2 more lines truncated ...\n"
            "SUMMARY: 1 packages, 1 tests, 0 passed, 1 failed, 0 skipped");
}

TEST(NdjsonPluginTest, LatestResultOfEachTestCounts) {
  PackageInfo pkg;
  pkg.update_test("T", TestStatus::Fail, 0.2);
  // A repeated result replaces the old one: its count is taken back before the new one is added,
  // so failed stays at 1 while the time moves from 0.2 to 0.3.
  pkg.update_test("T", TestStatus::Fail, 0.3);
  EXPECT_EQ(pkg.failed, 1u);
  EXPECT_EQ(pkg.tests.at("T").elapsed, 0.3);
  // A new result without a time clears the old time too; otherwise the report would print the 0.3
  // s of a run that no longer counts.
  pkg.update_test("T", TestStatus::Pass, std::nullopt);
  EXPECT_EQ(pkg.failed, 0u);
  EXPECT_EQ(pkg.passed, 1u);
  EXPECT_FALSE(pkg.tests.at("T").elapsed.has_value());
  // A subtest has an entry of its own beside its parent, so T and T/sub make two tests.
  pkg.update_test("T/sub", TestStatus::Skip, 0.0);
  EXPECT_EQ(pkg.skipped, 1u);
  EXPECT_EQ(pkg.tests.size(), 2u);
  // A count never goes below zero, even on a hand-built entry.
  PackageInfo odd;
  // The entry says Fail while the package's failed counter is still 0. Replacing it would take one
  // off zero, and an unsigned counter would wrap to a huge number.
  odd.tests["X"] = TestInfo{std::nullopt, "X", {}, TestStatus::Fail};
  odd.update_test("X", TestStatus::Pass, std::nullopt);
  EXPECT_EQ(odd.failed, 0u);
  EXPECT_EQ(odd.passed, 1u);
}

TEST(NdjsonPluginTest, GoReportCases) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  // A result creates a test, while run and output events create just the package; that is how idle
  // gets a line with 0 tests. A pass is listed above one second, so 1.00 stays out and 1.01 goes
  // in, and the five-second skip is not listed. In lenient_lines two of seven lines count: TestA,
  // and TestTwice, where the later Action wins. A text in Elapsed discards the whole event, but a
  // null there is the same as no time.
  const std::vector<Case> cases = {
      {"rerun_fail_then_pass",
       ev("fail", "p", "TestFlaky", "\"Elapsed\":0.1") + ev("run", "p", "TestFlaky") +
           ev("pass", "p", "TestFlaky", "\"Elapsed\":0.1"),
       "go test -json\nPKG: p | 1 tests, 1 passed, 0 failed, 0 skipped\n"
       "SUMMARY: 1 packages, 1 tests, 1 passed, 0 failed, 0 skipped\n"},
      {"slow_threshold_is_strict",
       ev("pass", "p", "TestAt1", "\"Elapsed\":1.00") + ev("pass", "p", "TestAbove", "\"Elapsed\":1.01") +
           ev("skip", "p", "TestSkipped", "\"Elapsed\":5"),
       "go test -json\nPKG: p | 3 tests, 2 passed, 0 failed, 1 skipped\n  \u2713 TestAbove (1.01s)\n"
       "SUMMARY: 1 packages, 3 tests, 2 passed, 0 failed, 1 skipped\n"},
      {"failed_without_elapsed",
       ev("fail", "p", "TestNoTime") + ev("fail", "p", "TestNull", "\"Elapsed\":null"),
       "go test -json\nPKG: p | 2 tests, 0 passed, 2 failed, 0 skipped\n  \u2717 TestNoTime\n  \u2717 TestNull\n"
       "SUMMARY: 1 packages, 2 tests, 0 passed, 2 failed, 0 skipped\n"},
      {"no_package_is_unknown",
       ev("run", std::nullopt, "TestX") + ev("pass", std::nullopt, "TestX") + ev("pass", "zeta", "TestY"),
       "go test -json\nPKG: unknown | 1 tests, 1 passed, 0 failed, 0 skipped\n"
       "PKG: zeta | 1 tests, 1 passed, 0 failed, 0 skipped\n"
       "SUMMARY: 2 packages, 2 tests, 2 passed, 0 failed, 0 skipped\n"},
      {"run_and_output_only",
       ev("run", "idle", "TestHang") + ev("output", "idle", "TestHang", "\"Output\":\"=== RUN\\n\""),
       "go test -json\nPKG: idle | 0 tests, 0 passed, 0 failed, 0 skipped\n"
       "SUMMARY: 1 packages, 0 tests, 0 passed, 0 failed, 0 skipped\n"},
      {"package_pass_changes_no_count",
       ev("pass", "p", "TestA") + ev("pass", "p", std::nullopt, "\"Elapsed\":3"),
       "go test -json\nPKG: p | 1 tests, 1 passed, 0 failed, 0 skipped\n"
       "SUMMARY: 1 packages, 1 tests, 1 passed, 0 failed, 0 skipped\n"},
      // A package-level fail next to a failed test: the test accounts for it.
      {"package_fail_with_failed_test",
       ev("fail", "p", "TestA") + ev("output", "p", std::nullopt, "\"Output\":\"FAIL\\n\"") +
           ev("fail", "p"),
       "go test -json\nPKG: p | 1 tests, 0 passed, 1 failed, 0 skipped\n  \u2717 TestA\n"
       "SUMMARY: 1 packages, 1 tests, 0 passed, 1 failed, 0 skipped\n"},
      // Text around the object on a line does not matter; broken objects,
      // objects without a text "Action" and wrongly typed members are no events.
      {"lenient_lines",
       "2024-03-05 " + ev("pass", "p", "TestA").substr(0, ev("pass", "p", "TestA").size() - 1) + " tail\n" +
           "{\"Action\":\"pass\",\"Package\":\"p\",\"Test\":\"TestBroken\"\n" +
           "{\"Package\":\"p\",\"Test\":\"TestNoAction\"}\n" + "{\"Action\":null,\"Test\":\"TestNull\"}\n" +
           "{\"Action\":\"pass\",\"Package\":\"p\",\"Test\":\"TestBadTime\",\"Elapsed\":\"1s\"}\n" +
           "{\"Action\":\"pass\",\"Package\":\"p\",\"Test\":7}\n" +
           "{\"Action\":\"fail\",\"Action\":\"pass\",\"Package\":\"p\",\"Test\":\"TestTwice\"}\n",
       "go test -json\nPKG: p | 2 tests, 2 passed, 0 failed, 0 skipped\n"
       "SUMMARY: 1 packages, 2 tests, 2 passed, 0 failed, 0 skipped\n"},
  };
  NdjsonPlugin p;
  PluginHarness h;
  for (const Case& c : cases) {
    EXPECT_EQ(h.compress_text(p, c.input), c.output) << c.name;
  }
}

// A package that fails as a whole while no test failed (a build failure, a
// failing TestMain, a timeout) must not read as a clean run: its line gets a
// failure line with the package's own output, and the summary counts it.
TEST(NdjsonPluginTest, PackageFailureWithoutFailedTestIsReported) {
  // Package output is collected before the fail event arrives, unlike the output of a test, which
  // needs a result first. It is shown although include_test_output is off here, since it may be
  // the sole sign of the cause.
  const std::string text =
      ev("start", "example.com/broken") +
      ev("output", "example.com/broken", std::nullopt, "\"Output\":\"# example.com/broken\\n\"") +
      ev("output", "example.com/broken", std::nullopt,
         "\"Output\":\"./broken.go:12:2: undefined: helper\\n\"") +
      ev("output", "example.com/broken", std::nullopt, "\"Output\":\"   \\n\"") +
      ev("output", "example.com/broken", std::nullopt,
         "\"Output\":\"FAIL\\texample.com/broken [build failed]\\n\"") +
      ev("fail", "example.com/broken", std::nullopt, "\"Elapsed\":0") + ev("pass", "ok/pkg", "TestFine");
  NdjsonPlugin p;
  PluginHarness h;
  // The blank output line is dropped and the tab inside the last one stays. The failed count
  // remains 0 because no test failed, so the summary gets an extra figure, which the other reports
  // do not have.
  EXPECT_EQ(h.compress_text(p, text),
            "go test -json\n"
            "PKG: example.com/broken | 0 tests, 0 passed, 0 failed, 0 skipped\n"
            "  \u2717 package failed\n"
            "    # example.com/broken\n"
            "    ./broken.go:12:2: undefined: helper\n"
            "    FAIL\texample.com/broken [build failed]\n"
            "PKG: ok/pkg | 1 tests, 1 passed, 0 failed, 0 skipped\n"
            "SUMMARY: 2 packages, 1 tests, 1 passed, 0 failed, 0 skipped, 1 package failures\n");
}

TEST(NdjsonPluginTest, PackageOutputIsCappedAndALaterPassClearsTheFailure) {
  std::string text;
  // Thirteen lines against the registered cap of 10 leave the 3 that the note counts.
  for (int i = 1; i <= 13; ++i) {
    text += ev("output", "p", std::nullopt, "\"Output\":\"goroutine " + std::to_string(i) + "\\n\"");
  }
  NdjsonPlugin p;
  PluginHarness h;
  const std::string failed = h.compress_text(p, text + ev("fail", "p"));
  EXPECT_NE(failed.find("    goroutine 10\n    ... 3 more lines truncated ...\n"), std::string::npos) << failed;
  EXPECT_EQ(failed.find("goroutine 11"), std::string::npos) << failed;
  // The package's latest result counts, as it does for tests: a pass after the fail removes both
  // the failure line and the output below it.
  const std::string passed = h.compress_text(p, text + ev("fail", "p") + ev("pass", "p"));
  EXPECT_EQ(passed.find("package failed"), std::string::npos) << passed;
}

TEST(NdjsonPluginTest, ErrorLinesThatAreNoEventsSurviveTheReport) {
  // Two lines here are no events. The download notice carries no error and goes; the panic line
  // stays, trimmed, and stands between the packages and the summary because it belongs to no
  // package.
  const std::string text = ev("run", "p", "TestA") + "go: downloading example.com/dep v1.2.0\n" +
                           ev("pass", "p", "TestA") + "  panic: runtime error: index out of range  \n" +
                           ev("pass", "p", "TestB") + ev("pass", "p", "TestC") + ev("pass", "p", "TestD") +
                           ev("pass", "p", "TestE") + ev("pass", "p", "TestF") + ev("pass", "p", "TestG");
  NdjsonPlugin p;
  PluginHarness h;
  EXPECT_EQ(h.compress_text(p, text),
            "go test -json\nPKG: p | 7 tests, 7 passed, 0 failed, 0 skipped\n"
            "panic: runtime error: index out of range\n"
            "SUMMARY: 1 packages, 7 tests, 7 passed, 0 failed, 0 skipped\n");
}

// A stream that names Go actions but holds no readable event gives no report
// of zeros: it is treated as any other stream.
TEST(NdjsonPluginTest, GoPatternWithoutEventsTakesTheGenericRoad) {
  std::string text;
  // Test is a number here, which makes each object unreadable as an event, although its text still
  // matches the pattern for a Go action.
  for (int i = 0; i < 12; ++i) text += "{\"Action\":\"run\",\"Test\":" + std::to_string(i) + "}\n";
  NdjsonPlugin p;
  PluginHarness h;
  // These two checks pin the premise: the pattern looks at the text alone, the parser at member
  // types as well. Without both results the case would not reach the fallback.
  EXPECT_TRUE(NdjsonPlugin::is_go_test_json(text));
  EXPECT_TRUE(NdjsonPlugin::parse_go_test_events(text).empty());
  const std::string out = h.compress_text(p, text);
  // Twelve lines minus five at each end leave the two in the note.
  EXPECT_NE(out.find("... 2 lines truncated ..."), std::string::npos) << out;
  EXPECT_EQ(out.find("SUMMARY"), std::string::npos) << out;
}

TEST(NdjsonPluginTest, SummaryOffSendsGoStreamsDownTheGenericRoad) {
  NdjsonSwitches off;
  off.summarize_go_test = false;
  const std::string text = fixture("go_test_mixed.jsonl");
  PluginHarness h;
  const std::string out = h.compress_text(NdjsonPlugin(off), text);
  EXPECT_EQ(out.find("SUMMARY"), std::string::npos) << out;
  // The line feed after the note shows that it stands inside the text, with kept lines below it.
  EXPECT_NE(out.find(" lines truncated ...\n"), std::string::npos) << out;
  // The failing assertion's output line sits in the middle and is kept.
  EXPECT_NE(out.find("checkout_test.go:48: expected error for empty cart"), std::string::npos) << out;
}

TEST(NdjsonPluginTest, ReportThatWouldGrowKeepsTheText) {
  // The two events take 35 bytes together, while the summary line of a report already needs 59, so
  // the report cannot pay.
  const std::string text = "{\"Action\":\"run\"}\n{\"Action\":\"pass\"}\n";
  NdjsonPlugin p;
  PluginHarness h;
  EXPECT_EQ(h.compress_text(p, text), text);
}

TEST(NdjsonPluginTest, ParseKeepsEventsInOrderWithTheirMembers) {
  // The object mixes in an unknown member with nested values and a whole number as Elapsed, and a
  // blank line follows it. None of these may cost an event.
  const std::string text =
      "{\"Time\":\"2024-01-01T00:00:00Z\",\"Action\":\"output\",\"Package\":\"p\",\"Test\":\"T\","
      "\"Output\":\"hi\\n\",\"Elapsed\":2,\"Extra\":[1,{\"x\":null}]}\n\n"
      "{\"Action\":\"start\"}\n";
  const std::vector<GoTestEvent> events = NdjsonPlugin::parse_go_test_events(text);
  // The check is fatal because the lines below index both events.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].time, "2024-01-01T00:00:00Z");
  EXPECT_EQ(events[0].action, "output");
  EXPECT_EQ(events[0].package, "p");
  EXPECT_EQ(events[0].test, "T");
  // The JSON escape has been decoded, so the output ends in a real line feed.
  EXPECT_EQ(events[0].output, "hi\n");
  EXPECT_EQ(events[0].elapsed, 2.0);
  EXPECT_EQ(events[1].action, "start");
  EXPECT_FALSE(events[1].package.has_value());
}

TEST(NdjsonPluginTest, DeeplyNestedObjectsAreNoEvents) {
  std::string deep = "{\"Action\":\"pass\",\"Package\":\"p\",\"Test\":\"T\",\"x\":";
  // The brackets balance, so the object is valid JSON and its depth alone gets it refused. The
  // shallow nesting in the parse test above does no harm.
  for (int i = 0; i < 200; ++i) deep += "[";
  for (int i = 0; i < 200; ++i) deep += "]";
  deep += "}";
  EXPECT_TRUE(NdjsonPlugin::parse_go_test_events(deep + "\n" + deep).empty());
}

TEST(NdjsonPluginTest, RestorationExpandsTheKnownReferences) {
  auto manager = std::make_shared<core::dictionary_manager::DictionaryManager>();
  const std::string path_ref = manager->get_or_add_path("example.com/shop/internal");
  const std::string macro_ref = manager->get_or_add_macro("a repeated line of text");
  const std::string package_ref = manager->get_or_add_package("serde_json");
  const core::dictionary_engine::Dictionary dict = manager->snapshot();
  // $P999 names no entry and $M has no number, so both stay as written. Ordinary text that merely
  // looks like a reference therefore survives restoring.
  EXPECT_EQ(test_support::restore_text("PKG: " + path_ref + "/cart | " + macro_ref + " " + package_ref + " $P999 $M", dict),
            "PKG: example.com/shop/internal/cart | a repeated line of text serde_json $P999 $M");
  EXPECT_EQ(test_support::restore_text("no references\r\n", dict), "no references\r\n");
}

}  // namespace
}  // namespace quellarix::plugins::ndjson_plugin
