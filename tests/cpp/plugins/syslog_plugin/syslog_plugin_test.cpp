/*
 * Checks a plugin that turns syslog lines into "$SYS|time|host|process|pid|message" rows and turns
 * such rows back into lines. The row functions are tested on single lines, and the plugin is
 * tested on whole texts with mixed line ends and foreign lines. With a dictionary, compression
 * replaces long names by references and fills the dictionary, so a test has to take the dictionary
 * after compressing and before restoring. Peeling splits a document into a rewritten head and an
 * untouched rest without a dictionary. A randomized test compares the row builder with the line
 * pattern.
 */
#include "plugins/syslog_plugin/types.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "plugins/syslog_plugin/methods.hpp"
#include "../plugin_harness.hpp"
#include "../../text_builders.hpp"

namespace quellarix::plugins::syslog_plugin {
namespace {

using test_support::PluginHarness;

// The samples carry their own newline, so joining them gives whole lines. One has a process id,
// one has none, and the last is no syslog line.
constexpr std::string_view kSshd = "Jan  5 10:00:00 web-01 sshd[42]: Accepted publickey for deploy from 10.0.0.7\n";
constexpr std::string_view kCron = "Jan  5 10:01:00 web-01 CRON: (root) CMD (run-parts /etc/cron.hourly)\n";
constexpr std::string_view kPlain = "some other text\n";

std::string repeat(std::string_view line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line;
  return s;
}

TEST(SyslogPluginTest, NameAndInterface) {
  SyslogPlugin p;
  EXPECT_EQ(p.name(), "syslog");
  EXPECT_EQ(p.priority(), 160);
  EXPECT_EQ(p.next_plugins(), std::vector<std::string_view>{"smart_path"});
  EXPECT_EQ(p.normalize("Jan  5 x"), "Jan  5 x");
  EXPECT_FALSE(p.unwrap(std::string(kSshd)).has_value());
  // Pins only the length of the pattern: an edit that changes its length fails here, one that
  // keeps the length does not.
  EXPECT_EQ(p.line_pattern().pattern().size(), 147u);
}

// The confidence is the share of syslog lines among the first five, and below one half there is
// none: 3 of 5 gives 0.6, 1 of 2 gives 0.5, while 2 of 5 would be 0.4 and gives nothing. Twenty
// matching lines after five plain ones do not count.
TEST(SyslogPluginTest, Detection) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<float> confidence;
  };
  const std::string three_of_five = repeat(kSshd, 3) + repeat(kPlain, 2);
  const std::vector<Case> cases = {
      {"empty", "", std::nullopt},
      {"three_of_five", three_of_five, 0.6f},
      {"one_of_two", std::string(kPlain) + std::string(kCron), 0.5f},
      {"two_of_five", repeat(kSshd, 2) + repeat(kPlain, 3), std::nullopt},
      {"only_first_five_count", repeat(kPlain, 5) + repeat(kSshd, 20), std::nullopt},
      {"all_syslog", repeat(kSshd, 8), 1.0f},
      {"crlf_lines", "Jan  5 10:00:00 web-01 sshd[42]: a\r\nJan  5 10:00:00 web-01 sshd[42]: b\r\n", 1.0f},
      {"no_colon_after_process", "Jan  5 10:00:00 web-01 sshd started\n", std::nullopt},
  };
  SyslogPlugin p;
  PluginHarness h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<float> got = h.detect(p, c.text);
    // A fatal failure here leaves the whole test, so the cases after it do not run.
    ASSERT_EQ(got.has_value(), c.confidence.has_value());
    if (got) {
      EXPECT_FLOAT_EQ(*got, *c.confidence);
    }
  }
}

// The message comes last, so its own pipes need no escaping. A missing process id leaves an empty
// field, which keeps the number of separators before the message constant.
TEST(SyslogPluginTest, RowFields) {
  struct Case {
    const char* name;
    std::string_view line;
    std::optional<std::string> row;
  };
  const std::vector<Case> cases = {
      {"with_pid", "Jan  5 10:00:00 web-01 sshd[42]: Accepted key", "$SYS|Jan  5 10:00:00|web-01|sshd|42|Accepted key"},
      {"without_pid", "Jan  5 10:00:00 web-01 sshd: Accepted key", "$SYS|Jan  5 10:00:00|web-01|sshd||Accepted key"},
      {"empty_message", "Feb 12 23:59:59 h p[1]: ", "$SYS|Feb 12 23:59:59|h|p|1|"},
      {"pipe_in_message", "Jan  5 10:00:00 h p: a|b|c", "$SYS|Jan  5 10:00:00|h|p||a|b|c"},
      {"no_colon", "Jan  5 10:00:00 web-01 sshd started", std::nullopt},
      {"lower_case_month", "jan  5 10:00:00 web-01 sshd: x", std::nullopt},
      {"iso_timestamp", "2024-01-05T10:00:00 web-01 sshd: x", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The null dictionary leaves host and process names written out in the row.
    EXPECT_EQ(syslog_row(c.line, nullptr), c.row);
  }
}

// Five fields must follow the marker, and any further pipe belongs to the message, so "a|b" comes
// back whole. An empty fourth field drops the brackets. Four fields, a bare marker or a missing
// "$" give no line.
TEST(SyslogPluginTest, RestoreRow) {
  const core::dictionary_engine::Dictionary dict;
  EXPECT_EQ(restore_row("$SYS|Jan  5 10:00:00|web-01|sshd|42|hi", dict), "Jan  5 10:00:00 web-01 sshd[42]: hi");
  EXPECT_EQ(restore_row("$SYS|Jan  5 10:00:00|web-01|sshd||hi", dict), "Jan  5 10:00:00 web-01 sshd: hi");
  EXPECT_EQ(restore_row("$SYS|Jan  5 10:00:00|h|p||a|b", dict), "Jan  5 10:00:00 h p: a|b");
  EXPECT_EQ(restore_row("$SYS|a|b|c|d", dict), std::nullopt);
  EXPECT_EQ(restore_row("$SYS", dict), std::nullopt);
  EXPECT_EQ(restore_row("SYS|a|b|c|d|e", dict), std::nullopt);
}

TEST(SyslogPluginTest, LongNamesBecomeMacrosAndComeBack) {
  PluginHarness h = PluginHarness::with_dictionary();
  SyslogPlugin p;
  const std::string input =
      "Jan  5 10:00:00 build-server-01 systemd-journald[311]: Journal started\n"
      "Jan  5 10:00:01 build-server-01 systemd-journald[311]: Runtime journal is using 8.0M\n"
      "Jan  5 10:00:02 build-server-01 systemd-journald[311]: Time spent on flushing: 1ms\n";
  const std::string out = h.compress_text(p, input);
  // Taken after compression, because that call creates the entries the restore needs.
  const core::dictionary_engine::Dictionary dict = h.dictionary();
  // One entry for the host and one for the process, though each name occurs three times.
  ASSERT_EQ(dict.macros.size(), 2u);
  EXPECT_EQ(out.find("build-server-01"), std::string::npos);
  EXPECT_EQ(out.find("systemd-journald"), std::string::npos);
  EXPECT_TRUE(out.starts_with("$SYS|Jan  5 10:00:00|$M"));
  EXPECT_LT(out.size(), input.size());
  EXPECT_EQ(p.decompress(out, dict), input);
}

TEST(SyslogPluginTest, ShortNamesExpandAndTheSliceComesBack) {
  PluginHarness h = PluginHarness::with_dictionary();
  SyslogPlugin p;
  // With names this short a row is longer than its line: the marker and separators take 9
  // characters, against 6 in the sshd line and 4 in the cron line. The original slice is returned.
  const std::string input = std::string(kSshd) + std::string(kCron);
  test_support::expect_plain_text_result(h.run(p, input), "syslog");
  EXPECT_EQ(h.compress_text(p, input), input);
}

TEST(SyslogPluginTest, LineEndsAndOtherLinesSurvive) {
  PluginHarness h = PluginHarness::with_dictionary();
  SyslogPlugin p;
  // Mixes a CRLF end, a foreign line with outer blanks, an empty line and a last line without a
  // newline. Each has to come through byte for byte, since rewriting works line by line.
  const std::string input =
      "Jan  5 10:00:00 build-server-01 kernel-watchdog: eth0 up\r\n"
      "  not a syslog line, kept as it is  \n"
      "\n"
      "Jan  5 10:00:01 build-server-01 kernel-watchdog[7]: a | b";
  const std::string out = h.compress_text(p, input);
  // The CRLF stays outside the row's message, and the empty line still stands before the next row.
  EXPECT_NE(out.find("\r\n  not a syslog line, kept as it is  \n\n$SYS|"), std::string::npos);
  EXPECT_FALSE(out.ends_with('\n'));
  EXPECT_EQ(p.decompress(out, h.dictionary()), input);
}

TEST(SyslogPluginTest, NoSyslogLineLeavesTheSliceUnchanged) {
  PluginHarness h = PluginHarness::with_dictionary();
  SyslogPlugin p;
  for (std::string_view input : {std::string_view("a\nb\n"), std::string_view("a\nb"), std::string_view("a\r\n")}) {
    EXPECT_EQ(h.compress_text(p, input), input);
  }
}

// A row is recognised only at the start of a line and only with enough fields. "$SYS|short" and a
// marker in the middle of a line stay as they are, and the line end is put back as it was, "\r\n"
// included.
TEST(SyslogPluginTest, DecompressChangesOnlyRows) {
  SyslogPlugin p;
  const core::dictionary_engine::Dictionary dict;
  EXPECT_EQ(p.decompress("plain\r\nno end", dict), "plain\r\nno end");
  EXPECT_EQ(p.decompress("$SYS|short\r\n$SYS|Jan  5 10:00:00|h|p|1|m\r\ntail", dict),
            "$SYS|short\r\nJan  5 10:00:00 h p[1]: m\r\ntail");
  EXPECT_EQ(p.decompress("$SYS|Jan  5 10:00:00|h|p||m", dict), "Jan  5 10:00:00 h p: m");
  EXPECT_EQ(p.decompress("x $SYS|Jan  5 10:00:00|h|p||m\n", dict), "x $SYS|Jan  5 10:00:00|h|p||m\n");
  EXPECT_EQ(p.decompress("", dict), "");
}

TEST(SyslogPluginTest, PeelKeepsLineOrder) {
  SyslogPlugin p;
  // Every line after the first is a syslog line: nothing to peel.
  EXPECT_FALSE(p.peel_document("==> /var/log/syslog <==\n" + std::string(kSshd) + std::string(kCron)).has_value());
  EXPECT_FALSE(p.peel_document(std::string(kSshd)).has_value());
  EXPECT_FALSE(p.peel_document("").has_value());

  // The rewritten run ends at "plain one". The syslog line after it goes to the inner part
  // unchanged, because moving it into the skin would break the line order.
  const std::string doc = std::string(kSshd) + std::string(kCron) + "plain one\r\n" + std::string(kSshd) + "last";
  const auto peeled = p.peel_document(doc);
  ASSERT_TRUE(peeled.has_value());
  // The first line stays as it is, even when it is a syslog line.
  EXPECT_EQ(peeled->skin, std::string(kSshd) +
                              "$SYS|Jan  5 10:01:00|web-01|CRON||(root) CMD (run-parts /etc/cron.hourly)\n");
  EXPECT_EQ(peeled->inner, "plain one\r\n" + std::string(kSshd) + "last");
  const core::dictionary_engine::Dictionary dict;
  // An empty dictionary is enough since the skin holds no references, and plain joining is enough
  // since the skin ends with its own newline.
  EXPECT_EQ(p.decompress(peeled->skin, dict) + peeled->inner, doc);
}

// Peeling receives only the document and no dictionary, so these names stay readable, although the
// same ones become references in compression.
TEST(SyslogPluginTest, PeelWithLongNamesKeepsThemLiteral) {
  SyslogPlugin p;
  const std::string doc =
      "heading\nJan  5 10:00:00 build-server-01 systemd-journald: up\nplain\n";
  const auto peeled = p.peel_document(doc);
  ASSERT_TRUE(peeled.has_value());
  EXPECT_EQ(peeled->skin, "heading\n$SYS|Jan  5 10:00:00|build-server-01|systemd-journald||up\n");
  EXPECT_EQ(peeled->inner, "plain\n");
}

// Lines of ASCII bytes are read without the pattern. A no-break space for
// the blank before the host is white space to the pattern and sends the
// line down its road: both roads give one row, and no row where the pattern
// finds none.
TEST(SyslogPluginTest, AsciiLinesReadAsThePatternReadsThem) {
  const std::vector<std::string> lines = {
      "Dec 15 04:12:01 build-host sshd[1234]: Accepted publickey for dev",
      "Jan  3 23:59:59 web.example.com CRON[77]: (root) CMD (run-parts)",
      "Feb 28 00:00:00 db kernel: [  1.0] Booting",
      "Mar 1 12:00:00 h systemd: Started x",
  };
  // Blanks, colons and brackets are what divides the fields, so these edits create lines that only
  // just match or only just fail.
  const std::vector<std::string> pieces = {" ", "  ", "\t", "\v", "0", "9", ":", "[", "]", "a", "Z", "_", ".",
                                           "-", "x:", "[12]"};
  // A fixed seed gives the same lines on every run, so a failure can be repeated.
  std::mt19937 rng(17);
  size_t rows = 0;
  for (int round = 0; round < 30000; ++round) {
    std::string line = lines[rng() % lines.size()];
    if (rng() % 3 != 0) line = test_support::edit_with_pieces(line, pieces, rng);
    // The pattern is the reference: a row must exist exactly when it matches.
    const std::optional<core::regex::Captures> caps = syslog_line_re().captures(line);
    const std::optional<std::string> row = syslog_row(line, nullptr);
    ASSERT_EQ(row.has_value(), caps.has_value()) << line;
    if (!caps) continue;
    ++rows;
    std::string spaced = line;
    // The offset was found in the unedited line and still fits because the copy has not changed
    // yet. Only the blank directly before the host is replaced, by a two-byte character. That
    // blank is not part of any field, so the row must stay the same.
    spaced.replace(caps->group(syslog_line_re().group_index("host"))->start - 1, 1, "\xC2\xA0");
    ASSERT_EQ(row, syslog_row(spaced, nullptr)) << line;
  }
  // Guards against a run in which the edits spoil nearly every line and the comparison above
  // proves little.
  EXPECT_GT(rows, 5000u);
}

}  // namespace
}  // namespace quellarix::plugins::syslog_plugin
