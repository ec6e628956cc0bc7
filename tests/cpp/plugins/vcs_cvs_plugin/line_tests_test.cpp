// The CVS backend's line tests: blank folding, noise, one-letter status
// lines and log header fields.
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "plugins/vcs_cvs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_cvs_plugin::methods {
namespace {

TEST(CvsCollapseWs, TabsAndBlankRunsFoldOtherWhiteSpaceOnlyAtTheEnds) {
  EXPECT_EQ(collapse_ws("a\t\tb   c"), "a b c");
  EXPECT_EQ(collapse_ws("  \tWorking revision:\t1.2  "), "Working revision: 1.2");
  // The carriage return and the no-break spaces inside the text stay, even doubled. The literal is
  // split before "c" because c is a hex digit and would otherwise be read as part of the \xA0
  // escape.
  EXPECT_EQ(collapse_ws("a\r b\xC2\xA0\xC2\xA0" "c"), "a\r b\xC2\xA0\xC2\xA0" "c");
  // At the ends the wider set of white space goes, the two-byte no-break space included.
  EXPECT_EQ(collapse_ws("\xC2\xA0 x \r"), "x");
  EXPECT_EQ(collapse_ws(" \t "), "");
}

TEST(CvsMapStatus, SevenLettersAndABlank) {
  // A letter alone, or with only blanks behind it, has no path and gives no record. Outer blanks
  // are trimmed first, so "  ? new.txt  " still maps, and a run of blanks before the path becomes
  // one.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"U src/a.c", "ST:U src/a.c"},
      {"P   lib/b.c", "ST:P lib/b.c"},
      {"  ? new.txt  ", "ST:? new.txt"},
      {"C x", "ST:C x"},
      {"A a", "ST:A a"},
      {"R a", "ST:R a"},
      {"M a", "ST:M a"},
      {"D src/a.c", std::nullopt},  // not one of the seven
      {"u src/a.c", std::nullopt},  // lower case
      {"M\tpath", std::nullopt},    // a tab is no blank
      {"M", std::nullopt},
      {"M  ", std::nullopt},
      {"MM a.c", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(map_cvs_status(line), expected) << line;
}

TEST(CvsNoise, ChatterWithoutInformation) {
  // "Done" counts in any case but only as the whole line: "done." below is content.
  for (std::string_view noise :
       {"Done", "done", "DONE", "cvs update: Updating src", "CVS server: updating .", "Checking in a.c;",
        "cvs tag: Tagging src", "New directory `x' -- ignored", "Annotations for src/run.c",
        "You have no outstanding edits to a.c", "you have no outstanding edits to a.c", "3 files updated"}) {
    EXPECT_TRUE(is_cvs_noise(noise)) << noise;
  }
  // "updating " is progress only on the tool's own lines.
  for (std::string_view content : {"done.", "Stop updating caches", "updating the parser", "a cvs update: Updating x",
                                   "cvs update: Updated", "U src/a.c"}) {
    // "a cvs update: Updating x" fails because the tool's prefix must open the line, and "cvs
    // update: Updated" because the word after it is not "updating".
    EXPECT_FALSE(is_cvs_noise(content)) << content;
  }
}

TEST(CvsLogBoilerplate, FixedHeaderFields) {
  // A field counts with or without a value, as "branch:" and "access list:" show.
  for (std::string_view field : {"head: 1.2", "Keyword substitution: kv", "Total revisions: 3", "locks: strict",
                                 "branch:", "access list:", "Symbolic names:", "description:", "Working file: a.c"}) {
    EXPECT_TRUE(is_cvs_log_boilerplate(field)) << field;
  }
  // The colon is part of the field name: "heads:" and "branches:" must not pass for "head:" and
  // "branch:".
  for (std::string_view other : {"revision 1.2", "RCS file: /cvs/a.c,v", "branches:  1.1.1;", "heads: x"}) {
    EXPECT_FALSE(is_cvs_log_boilerplate(other)) << other;
  }
}

}  // namespace
}  // namespace quellarix::plugins::vcs_cvs_plugin::methods
