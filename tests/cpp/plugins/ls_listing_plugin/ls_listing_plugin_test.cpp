/*
 * Tests a plugin that recognises object-store listings, lines of date, time, size and path, and
 * folds their column padding under a "[LS] n entries" line. Small builders make matching padded
 * and folded entries, so input and expected output come from the same numbers. compact_listing is
 * checked directly for the rewrite itself, and PluginHarness runs the whole plugin, which adds
 * escape removal, the final line end and the refusal to grow a text. Folding is not undone on
 * restore; only dictionary references are expanded.
 */
#include "plugins/ls_listing_plugin/types.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "plugins/ls_listing_plugin/methods.hpp"
#include "../fixture_file.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::ls_listing_plugin {
namespace {

using test_support::PluginHarness;

// Listings kept next to this test; the real `ls -l` output stands among the
// real tool outputs.
std::string fixture(std::string_view name) {
  // This fixture is shared and lives outside the plugin's own directory; other names are looked up
  // beside the test.
  if (name == "ls_long.txt") return test_support::read_fixture("../fixtures/real/ls/ls_long.txt");
  return test_support::read_fixture("plugins/ls_listing_plugin/fixtures/" + std::string(name));
}

// Entry i of a padded listing, as an object-store client aligns it.
std::string padded(int i) {
  // i is also the last digit of the seconds, so it must stay within 0 to 9: padded(3) has the time
  // 12:00:03 and the size 1003, while 10 would give 12:00:010.
  return "2024-01-31 12:00:0" + std::to_string(i) + "      " + std::to_string(1000 + i) + " logs/app" +
         std::to_string(i) + ".log";
}
// The same entry as padded(i) with a single blank before the size, which is what the rewrite must
// produce.
std::string folded(int i) {
  return "2024-01-31 12:00:0" + std::to_string(i) + " " + std::to_string(1000 + i) + " logs/app" +
         std::to_string(i) + ".log";
}
// Both ends are included, so padded_lines(5, 5) is one entry, and each entry ends with a line
// feed.
std::string padded_lines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += padded(i) + "\n";
  return s;
}

TEST(LsListingPluginTest, NameAndPriority) {
  LsListingPlugin p;
  EXPECT_EQ(p.name(), "ls_listing");
  EXPECT_EQ(p.priority(), 165);
  EXPECT_TRUE(p.next_plugins().empty());
}

TEST(LsListingPluginTest, Detection) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<float> confidence;
  };
  const std::string other = "PRE photos/\n";
  // Two conditions must hold together: at least five entries, and entries making up at least half
  // of the lines that are not blank. Five of ten passes and five of eleven fails; four of eight
  // has the share but not the number. Date and time must be parted by exactly one blank, so a "T"
  // or two blanks disqualify the line.
  const std::vector<Case> cases = {
      {"five_of_five", padded_lines(1, 5), 0.9f},
      {"four_is_too_few", padded_lines(1, 4), std::nullopt},
      {"four_of_eight", padded_lines(1, 4) + other + other + other + other, std::nullopt},
      {"five_of_ten", padded_lines(1, 5) + other + other + other + other + other, 0.9f},
      {"five_of_eleven", padded_lines(1, 5) + other + other + other + other + other + other, std::nullopt},
      {"blank_lines_and_indent_ignored", "\n  \n" + padded_lines(1, 3) + "   \n\t" + padded_lines(4, 5), 0.9f},
      {"t_between_date_and_time",
       "2024-01-31T12:00:05 1 a\n2024-01-31T12:00:05 1 a\n2024-01-31T12:00:05 1 a\n"
       "2024-01-31T12:00:05 1 a\n2024-01-31T12:00:05 1 a\n",
       std::nullopt},
      {"two_blanks_between_date_and_time",
       "2024-01-31  12:00:05 1 a\n2024-01-31  12:00:05 1 a\n2024-01-31  12:00:05 1 a\n"
       "2024-01-31  12:00:05 1 a\n2024-01-31  12:00:05 1 a\n",
       std::nullopt},
      {"real_ls_long_format", fixture("ls_long.txt"), std::nullopt},
      {"real_object_store_listing", fixture("object_store.txt"), 0.9f},
      {"empty", "", std::nullopt},
  };
  LsListingPlugin p;
  PluginHarness h;
  for (const Case& c : cases) {
    // Exact comparison of the floats is fine here, since the result is either absent or the one
    // constant 0.9f.
    EXPECT_EQ(h.detect(p, c.text), c.confidence) << c.name;
  }
}

TEST(LsListingPluginTest, RealListingIsFoldedUnderACountLine) {
  LsListingPlugin p;
  PluginHarness h;
  const auto r = h.run(p, fixture("object_store.txt"));
  test_support::expect_plain_text_result(r, "ls_listing");
  // The command line stays on top, the count line follows, and the PRE line, which is no entry,
  // goes to the end uncounted. A blank inside a path, as in "my file.txt", is kept.
  EXPECT_EQ(r.tokens[0].str(),
            "$ storage ls s3://bucket/logs/ --recursive\n"
            "[LS] 7 entries\n"
            "2024-01-31 12:01:05 77 README\n"
            "2024-01-31 12:02:05 1234 app.log\n"
            "2024-01-31 12:03:05 98765 app.log.1\n"
            "2024-01-31 12:04:05 3000000 archive-2024-01.tar.gz\n"
            "2024-01-31 12:05:05 0 empty.log\n"
            "2024-01-31 12:06:05 512 error-report.json\n"
            "2024-01-31 12:07:05 20480 my file.txt\n"
            "PRE photos/\n");
}

TEST(LsListingPluginTest, RealLongFormatListingIsNotAnEntryList) {
  const std::string text = fixture("ls_long.txt");
  EXPECT_EQ(compact_listing(text), text);
  LsListingPlugin p;
  PluginHarness h;
  EXPECT_EQ(h.compress_text(p, text), text);
}

TEST(LsListingPluginTest, CompactListingCases) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  // The line feed stands before each entry here because compact_listing returns its text without a
  // final one.
  std::string six_folded;
  for (int i = 1; i <= 6; ++i) six_folded += "\n" + folded(i);
  std::string five_folded;
  for (int i = 1; i <= 5; ++i) five_folded += "\n" + folded(i);
  // Other lines move behind the entries in their own order and blank lines vanish, so two PRE
  // lines scattered among five entries end up together at the end. The heading loses its indent
  // but keeps its inner blanks. An entry's path is trimmed at both ends, and digits outside ASCII
  // count as digits and are copied unchanged. With four entries the input comes back as it was,
  // final line feed included.
  const std::vector<Case> cases = {
      {"command_line_heads", "$ storage ls\n" + padded_lines(1, 6), "$ storage ls\n[LS] 6 entries" + six_folded},
      // Without a command line the first entry is an entry like the others.
      {"no_command_line", padded_lines(1, 6), "[LS] 6 entries" + six_folded},
      {"five_entries_no_command_line", padded_lines(1, 5), "[LS] 5 entries" + five_folded},
      {"four_entries_unchanged", "$ storage ls\n" + padded_lines(1, 4), "$ storage ls\n" + padded_lines(1, 4)},
      {"other_lines_follow_entries",
       "  $ storage ls   s3://b/\n\n" + padded_lines(1, 2) + "                           PRE photos/\n\n" +
           padded_lines(3, 4) + "   PRE videos/  \n" + padded_lines(5, 5),
       "$ storage ls   s3://b/\n[LS] 5 entries" + five_folded + "\nPRE photos/\nPRE videos/  "},
      {"path_blanks",
       "ls\n" + padded_lines(1, 4) + "2024-02-01 00:00:00 \t 42 \t my file.txt \t \r\n",
       "ls\n[LS] 5 entries\n" + folded(1) + "\n" + folded(2) + "\n" + folded(3) + "\n" + folded(4) +
           "\n2024-02-01 00:00:00 42 my file.txt"},
      {"non_ascii_digits_are_digits",
       "ls\n" + padded_lines(1, 4) + "2024-02-01 00:00:00  \u0664\u0662 x\n",
       "ls\n[LS] 5 entries\n" + folded(1) + "\n" + folded(2) + "\n" + folded(3) + "\n" + folded(4) +
           "\n2024-02-01 00:00:00 \u0664\u0662 x"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compact_listing(c.input), c.output) << c.name;
  }
}

TEST(LsListingPluginTest, CompressKeepsTheLineEndAndNeverExpands) {
  LsListingPlugin p;
  PluginHarness h;
  std::string six_folded;
  // Here each entry ends with a line feed, unlike in the test above, because the plugin puts the
  // input's final line end back.
  for (int i = 1; i <= 6; ++i) six_folded += folded(i) + "\n";
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  std::string crlf;
  for (int i = 1; i <= 6; ++i) crlf += padded(i) + "\r\n";
  std::string single_spaced = "$ storage ls\n";
  for (int i = 1; i <= 6; ++i) single_spaced += folded(i) + "\n";
  // With CRLF input the inner line ends become plain line feeds and only the final one keeps its
  // CR. In nothing_to_fold the count line would add 15 bytes with no padding to save, so the input
  // is returned whole.
  const std::vector<Case> cases = {
      {"final_line_feed", "$ ls\n" + padded_lines(1, 6), "$ ls\n[LS] 6 entries\n" + six_folded},
      {"no_final_line_feed", "$ ls\n" + padded_lines(1, 6).substr(0, padded_lines(1, 6).size() - 1),
       "$ ls\n[LS] 6 entries\n" + six_folded.substr(0, six_folded.size() - 1)},
      {"crlf_final_end_kept", crlf,
       "[LS] 6 entries\n" + six_folded.substr(0, six_folded.size() - 1) + "\r\n"},
      // Already single blanks: the count line would only add bytes.
      {"nothing_to_fold", single_spaced, single_spaced},
      {"escape_sequences_removed", "\x1b[1m$ ls\x1b[0m\n" + padded_lines(1, 6),
       "$ ls\n[LS] 6 entries\n" + six_folded},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(h.compress_text(p, c.input), c.output) << c.name;
  }
}

TEST(LsListingPluginTest, ErrorLinesSurviveTheRewrite) {
  LsListingPlugin p;
  PluginHarness h;
  // The error stands between two groups of entries, so the rewrite has to move it. It must arrive
  // at the end word for word, and the count of 6 shows it was not taken for an entry.
  const std::string text = "$ storage ls s3://b/\n" + padded_lines(1, 3) +
                           "An error occurred (AccessDenied) when calling ListObjects\n" + padded_lines(4, 6);
  const std::string out = h.compress_text(p, text);
  EXPECT_TRUE(out.ends_with("\nAn error occurred (AccessDenied) when calling ListObjects\n")) << out;
  EXPECT_NE(out.find("[LS] 6 entries\n"), std::string::npos) << out;
}

TEST(LsListingPluginTest, DecompressExpandsDictionaryReferencesOnly) {
  auto manager = std::make_shared<core::dictionary_manager::DictionaryManager>();
  const std::string path_ref = manager->get_or_add_path("s3://bucket/logs/archive");
  // The snapshot is taken after the path was added, so that it holds the entry behind path_ref.
  const core::dictionary_engine::Dictionary dict = manager->snapshot();
  LsListingPlugin p;
  // A reference is expanded even with "/a.log" directly after it, while $P77 has no entry and
  // stays. The count line and the single blanks stay as well: the padding is gone for good.
  EXPECT_EQ(test_support::restore_text("[LS] 5 entries\n2024-01-31 12:00:05 1 " + path_ref + "/a.log\n$P77\n", dict),
            "[LS] 5 entries\n2024-01-31 12:00:05 1 s3://bucket/logs/archive/a.log\n$P77\n");
  // Text that was never folded passes through with its padding and CRLF intact.
  const std::string plain = "2024-01-31 12:00:05      1234 logs/app.log\r\n";
  EXPECT_EQ(test_support::restore_text(plain, dict), plain);
}

}  // namespace
}  // namespace quellarix::plugins::ls_listing_plugin
