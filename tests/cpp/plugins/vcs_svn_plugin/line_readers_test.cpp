// The svn parsers' line readers and value shorteners, each a table of
// inputs and exact results.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/vcs_svn_plugin/parser.hpp"

namespace quellarix::plugins::vcs_svn_plugin::parser {
namespace {

using Opt = std::optional<std::string>;

// Both members are views, which is fine because the tables fill them from string literals that
// live as long as the program. It serves the readers that give a text for every input, so
// "unchanged" is written out as the same text again.
struct TextCase {
  std::string_view input;
  std::string_view expected;
};

// An expected std::nullopt means the reader refuses the input. That is a different result from an
// empty string.
struct OptCase {
  std::string_view input;
  Opt expected;
};

TEST(SvnStripSeconds, CutsBeforeTheLastColonWithTwoDigits) {
  // The cut looks at the last colon only and does not know whether seconds follow it. "10:20"
  // therefore loses its minutes, so a value must not go through twice. Whatever stands after the
  // two digits goes too: "10:20:30 +0100" loses its zone along with ":30".
  const TextCase cases[] = {
      {"2024-01-02 10:20:30", "2024-01-02 10:20"},
      {"10:20:30 +0100", "10:20"},
      {"10:20", "10"},
      {"10:2x", "10:2x"},
      {"10:", "10:"},
      {"no colon", "no colon"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_seconds(c.input), c.expected) << c.input;
}

TEST(SvnLooksLikeVcsPath, DiffersFromTheKitOnTxtAndDotNames) {
  const std::pair<std::string_view, bool> cases[] = {
      {"notes.txt", true},   // a dotted word with a letter, not the ".txt" ending
      {"...", true},         // a leading dot
      {".gitignore", true},  // the kit refuses bare dot names; svn does not
      {"trunk/a.c@5", false}, {"a=b", false},  {".COM", false}, {".io", false},
      {"Makefile", false},   {"src/main.c", true}, {"\"a/b\"", true}, {"deps.lock", true},
      {"http://x/y", false}, {"1.2.3", false},     {"", false},        {"my notes.txt", false},
      {"a\\b", true},        {"f(x)", false},      {"x.rs", true},     {"rs", false},
  };
  for (const auto& [token, path] : cases) EXPECT_EQ(looks_like_vcs_path(token), path) << token;
}

// The token must be exactly five characters long; "12:34:56" is refused although it starts with a
// good pair.
TEST(SvnLooksLikeHhmmToken, TwoPairsOfDigits) {
  EXPECT_TRUE(looks_like_hhmm_token("12:34"));
  for (std::string_view no : {"1:23", "12:34:56", "12:3a", "12:", "1234", ""}) {
    EXPECT_FALSE(looks_like_hhmm_token(no)) << no;
  }
}

TEST(SvnPathAfterPrefix, UnwrapsQuotedPaths) {
  // The quotes and the closing colon come off first, then the rest must pass as a path. 'Makefile'
  // is refused for the same reason as the bare word in the path table above: it has neither a
  // slash nor a dot.
  const OptCase cases[] = {
      {"Updating '.':", "."},  // the dot inside the quotes survives
      {"Updating 'trunk/src':", "trunk/src"},
      {"Updating 'Makefile':", std::nullopt},
      {"Updated to revision 5.", std::nullopt},
      {"Updating \"lib/x\"", "lib/x"},
      {"Updating ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_svn_update_path(c.input), c.expected) << c.input;
  EXPECT_EQ(parse_svn_path_after_prefix("Reverted 'src/a.c'", "Reverted "), "src/a.c");
  // The prefix is compared with its case, unlike the echoed command in extract_svn_cmd_target.
  EXPECT_EQ(parse_svn_path_after_prefix("reverted 'src/a.c'", "Reverted "), std::nullopt);
}

TEST(SvnFirstQuotedPath, BetweenTheFirstTwoApostrophes) {
  // Text after the second apostrophe is ignored, so one reader serves property headings and lock
  // messages alike. A missing second apostrophe, a blank name or a word that is no path such as
  // README gives nothing.
  const OptCase cases[] = {
      {"Properties on 'a/b.c':", "a/b.c"},
      {"Properties on 'a/b.c", std::nullopt},
      {"'trunk/a.c' locked by user 'jroe'.", "trunk/a.c"},
      {"'README' unlocked.", std::nullopt},
      {"'  ' x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_svn_first_quoted_path(c.input), c.expected) << c.input;
}

TEST(SvnRevisionLine, ReadsTheRevisionNote) {
  // The result carries exactly one "r", whether or not the input had it, and loses the closing
  // full stop. A lone "r" is accepted with no digits behind it, while an input that is empty once
  // the full stop is gone is refused.
  const struct {
    std::string_view line, prefix;
    Opt expected;
  } cases[] = {
      {"Updated to revision 123.", "Updated to revision ", "r123"},
      {"At revision r45", "At revision ", "r45"},
      {"At revision r", "At revision ", "r"},
      {"At revision 12a", "At revision ", std::nullopt},
      {"At revision .", "At revision ", std::nullopt},
      {"Exported revision 7.", "At revision ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_svn_revision_line(c.line, c.prefix), c.expected) << c.line;
}

TEST(SvnCommandTarget, LastWordOfTheEchoedCommand) {
  // With both a URL and a working copy given, the last word is the working copy. A caller that
  // compares the target with a reported URL then finds them different.
  EXPECT_EQ(extract_svn_cmd_target("svn switch ^/branches/x wc\nU a", "svn switch"), "wc");
  EXPECT_EQ(extract_svn_cmd_target("\n  SVN Switch ^/trunk\n", "svn switch"), "^/trunk");
  EXPECT_EQ(extract_svn_cmd_target("svn switch", "svn switch"), std::nullopt);
  // Only the first non-blank line can be the echo; a command further down is output and gives no
  // target.
  EXPECT_EQ(extract_svn_cmd_target("U a\nsvn switch x", "svn switch"), std::nullopt);
  EXPECT_EQ(extract_svn_cmd_target("", "svn relocate"), std::nullopt);
}

// Digits may follow R and C, as in "R100" and "C7", but not M. Of two status letters the first is
// reported, and three are refused. The letter must stand at the very start, so a caller has to
// trim an indented line before it asks.
TEST(SvnSimpleStatusPath, ReadsTheStatusColumn) {
  const struct {
    std::string_view line;
    std::optional<std::pair<char, std::string>> expected;
  } cases[] = {
      {"M       trunk/a.c", std::pair{'M', "trunk/a.c"}},
      {"R100 old new", std::pair{'R', "old new"}},
      {"C7 x.c", std::pair{'C', "x.c"}},
      {"AM a", std::pair{'A', "a"}},
      {"?       build/out.o", std::pair{'?', "build/out.o"}},
      {"~ odd ", std::pair{'~', "odd "}},  // trailing white space stays
      // A copy: the history column "+" is not part of the path.
      {"A  +    b.c", std::pair{'A', "b.c"}},
      {"M  +    src/x.c", std::pair{'M', "src/x.c"}},
      {"A +x.c", std::pair{'A', "+x.c"}},
      {"X a", std::nullopt},
      {"M", std::nullopt},
      {"M1 a", std::nullopt},
      {"ADM a", std::nullopt},
      {"R1x a", std::nullopt},
      {" M a", std::nullopt},
      {"M  +  ", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<StatusPath> got = parse_simple_status_path(c.line);
    // This must stop the test on a mismatch: the checks below dereference the expected value,
    // which is only valid when both sides hold one.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.line;
    if (got) {
      EXPECT_EQ(got->status, c.expected->first) << c.line;
      EXPECT_EQ(got->path, c.expected->second) << c.line;
    }
  }
}

TEST(SvnDiffStat, RecognisesAndCompactsStatLines) {
  // The bar needs blanks around it and the words are compared with their case, as the two refusals
  // below show.
  for (std::string_view yes : {"a | 2 +-", "3 files changed", "1 file changed", "x 1 insertion(+)",
                               "2 deletions(-)"}) {
    EXPECT_TRUE(looks_like_diff_stat_line(yes)) << yes;
  }
  EXPECT_FALSE(looks_like_diff_stat_line("a|b"));
  EXPECT_FALSE(looks_like_diff_stat_line("3 Files Changed"));

  // A file line becomes path and count, and the plus and minus graph is dropped. In a summary a
  // missing part is written as zero, so "1 file changed, 1 insertion(+)" ends in "+1 -0". A count
  // may carry a plus sign but not a minus sign, and a line whose count cannot be read comes back
  // unchanged.
  const TextCase cases[] = {
      {"src/a.c | 12 ++++--", "src/a.c:12"},
      {"  src/a.c   |   12   ++++--", "src/a.c:12"},
      {"3 files changed, 10 insertions(+), 2 deletions(-)", "3 files changed +10 -2"},
      {"1 file changed, 1 insertion(+)", "1 file changed +1 -0"},
      {"+5 files changed", "5 files changed +0 -0"},
      {"Bin 0 -> 1 bytes", "Bin 0 -> 1 bytes"},
      {"a.c | Bin", "a.c | Bin"},
      {"many files changed", "many files changed"},
      {"-1 file changed", "-1 file changed"},
  };
  for (const auto& c : cases) EXPECT_EQ(compact_diff_stat_line(c.input), c.expected) << c.input;
}

TEST(SvnFlushPropBlock, WritesOneLinePerPathWithProperties) {
  std::vector<VcsRecord> records;
  std::optional<std::string> target = "trunk/a.c";
  std::vector<std::string> props = {"svn:eol-style=native", "svn:keywords=Id"};
  // All three arguments are changed in place: the record is appended, and the target and the
  // properties are emptied for the next block.
  flush_prop_block(records, target, props);
  ASSERT_EQ(records.size(), 1u);
  std::string line;
  display_svn_record(records[0], line);
  EXPECT_EQ(line, "PROPS:trunk/a.c | svn:eol-style=native; svn:keywords=Id");
  EXPECT_EQ(target, std::nullopt);
  EXPECT_TRUE(props.empty());

  // No properties: the target goes, nothing is written.
  target = "b.c";
  flush_prop_block(records, target, props);
  EXPECT_EQ(records.size(), 1u);
  EXPECT_EQ(target, std::nullopt);

  // No target: the properties wait for the next path.
  props = {"k=v"};
  flush_prop_block(records, target, props);
  EXPECT_EQ(records.size(), 1u);
  EXPECT_EQ(props.size(), 1u);
}

TEST(SvnXmlReaders, TagTextAttributesAndMarkup) {
  EXPECT_EQ(xml_tag_text("<url>file:///r</url>", "<url>", "</url>"), "file:///r");
  // A tag that is present but blank gives an empty string, while a missing or misplaced closing
  // tag gives nothing.
  EXPECT_EQ(xml_tag_text("<url> </url>", "<url>", "</url>"), "");
  EXPECT_EQ(xml_tag_text("<url>x", "<url>", "</url>"), std::nullopt);
  EXPECT_EQ(xml_tag_text("</url><url>", "<url>", "</url>"), std::nullopt);

  using Attrs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(parse_xml_attrs("<entry kind=\"dir\" path=\".\" revision=\"12\">"),
            (Attrs{{"kind", "dir"}, {"path", "."}, {"revision", "12"}}));
  EXPECT_EQ(parse_xml_attrs("<entry"), Attrs{});
  // An unquoted value ends the reading, so the well-formed b="2" behind it is lost as well. An
  // attribute without a name, as in the next case, is merely skipped.
  EXPECT_EQ(parse_xml_attrs("<e a=1 b=\"2\">"), Attrs{});
  EXPECT_EQ(parse_xml_attrs("<e =\"x\" b=\"y\">"), (Attrs{{"b", "y"}}));
  EXPECT_EQ(parse_xml_attrs("<e a=\"\" b=\"open"), (Attrs{{"a", ""}}));

  EXPECT_EQ(strip_xml_tags("<url>x</url>"), "x");
  EXPECT_EQ(strip_xml_tags("a<b>c"), "ac");
  EXPECT_EQ(strip_xml_tags("<entry path=x>"), "");
  // A tag may be spread over several lines, so its tail, such as revision="12">, counts as markup.
  // Without the closing bracket, as in kind="dir" below, it does not.
  for (std::string_view pure : {"<info>", "<?xml version=\"1.0\"?>", "  ", "</entry>", "<a> <b>", "revision=\"12\">"}) {
    EXPECT_TRUE(is_pure_xml_markup(pure)) << pure;
  }
  for (std::string_view not_pure : {"<url>x</url>", "kind=\"dir\"", "a<b>c"}) {
    EXPECT_FALSE(is_pure_xml_markup(not_pure)) << not_pure;
  }
}

TEST(SvnInfoValues, ScheduleAndTimestamp) {
  EXPECT_EQ(compact_svn_schedule("Normal"), std::nullopt);
  EXPECT_EQ(compact_svn_schedule("  "), std::nullopt);
  EXPECT_EQ(compact_svn_schedule(" add "), "add");

  // Unlike strip_seconds, this keeps the seconds and drops only the zone and the bracketed long
  // date. The form with a "T" stays whole, its "Z" included.
  const TextCase cases[] = {
      {"2024-01-02 10:00:00 +0000 (Tue, 02 Jan 2024)", "2024-01-02 10:00:00"},
      {"2024/01/02 10:00:00", "2024/01/02 10:00:00"},
      {"2024-01-02T10:00:00Z", "2024-01-02T10:00:00Z"},
      {"  short  ", "short"},
      {"2024-01-02 10:00:0", "2024-01-02 10:00:0"},
  };
  for (const auto& c : cases) EXPECT_EQ(compact_info_timestamp(c.input), c.expected) << c.input;
}

TEST(SvnHumanSize, ScalesByThousandTwentyFour) {
  // Below 1024 the token is returned as written, sign included. A fraction that would print as .0
  // from above is left out: 1075 / 1024 is 1.0498 and gives "1K". One that rounds up keeps its
  // zero: 2047 / 1024 is 1.9995 and gives "2.0K".
  const OptCase cases[] = {
      {"1023", "1023"},         {"+512", "+512"},   {"1024", "1K"},    {"1536", "1.5K"},
      {"1075", "1K"},           {"1126", "1.1K"},   {"2047", "2.0K"},  {"2048", "2K"},
      {"1048576", "1M"},        {"1099511627776", "1T"},
      {"1125899906842624", "1024T"},  // no unit above T
      {"-5", std::nullopt},     {"12a", std::nullopt}, {"", std::nullopt},  {"+", std::nullopt},
      {"99999999999999999999", std::nullopt},  // past 64 bits
  };
  for (const auto& c : cases) EXPECT_EQ(compact_human_size_token(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace quellarix::plugins::vcs_svn_plugin::parser
