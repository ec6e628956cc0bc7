// git status in its long and short forms, and the line functions the other
// git parsers share with it.
#include "plugins/vcs_git_plugin/status_parser.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "plugins/vcs_git_plugin/process.hpp"

namespace quellarix::plugins::vcs_git_plugin::parser {
namespace status_parser_test {

// Expected texts include the echoed command line that process_parser puts first, and an input that
// yields no record is returned as it came.
std::string compact(std::string_view text) { return methods::process_parser(text, GitStatusParser{}); }

// Views are enough here since every input and output is a string literal, which lives as long as
// the program.
struct Case {
  std::string_view name;
  std::string_view input;
  std::string_view output;
};

// The heading above an entry decides how it is read. "both modified" gives UU under "Unmerged
// paths" but M under "Changes to be committed". Under "Ignored files" the whole entry is the path,
// so "Copied:" becomes "I Copied:", while an untracked entry with a known label still takes that
// label's letter, as with odd.rs.
TEST(GitStatusParserTest, Forms) {
  // Ahead and behind counts have to fit an unsigned 32-bit number: 4294967295 is shown, while
  // 4294967296 and -1 are dropped. "007" prints as 7 and "+3" as 3. A "## main" header without
  // "..." gives no branch line. In short rows two status columns shrink to one letter, so "MM"
  // becomes M and "UU" becomes U, unlike the long form, which keeps both letters of a conflict.
  const Case cases[] = {
      {"long form",
       "git status\nOn branch main\nYour branch is up to date with 'origin/main'.\n\nChanges to be committed:\n"
       "  (use \"git restore --staged <file>...\" to unstage)\n\tnew file:   src/new.rs\n\n"
       "Changes not staged for commit:\n\tmodified:   src/lib.rs\n\trenamed:    a.txt -> b.txt\n"
       "\ttypechange: x.sh\n\nUntracked files:\n\tnotes\n\tmodified:   odd.rs\n",
       "git status\nBR:main\nA src/new.rs\nM src/lib.rs\nR a.txt -> b.txt\nT x.sh\n? notes\nM odd.rs"},
      {"conflicts",
       "git status\nUnmerged paths:\n\tboth modified:   conf/app.toml\n\tboth added:      x.rs\n"
       "\tboth deleted:    y.rs\n\tadded by us:     a\n\tadded by them:   b\n\tdeleted by us:   c\n"
       "\tdeleted by them: d\n\tsomething else\nChanges to be committed:\n\tboth modified:   x.rs\n",
       "git status\nUU conf/app.toml\nAA x.rs\nDD y.rs\nAU a\nUA b\nDU c\nUD d\nM x.rs"},
      {"ignored files are taken whole",
       "git status --ignored\nIgnored files:\n\tbuild\n\tCopied:\ncopied:\n", "git status --ignored\nI build\nI Copied:\nC"},
      {"short form",
       "git status -s\n## main...origin/main [ahead 1, behind 2]\n?? docs/notes.md\n?? Makefile\nM  main.c\n"
       "MM src/a.rs\n M src/b.rs\nR  old.rs -> new.rs\nUU conf/a.toml\nxy not a path\n\xC3\x89 a/b\n",
       "git status -s\nBR:main\n? docs/notes.md\n? Makefile\nM main.c\nM src/a.rs\nM src/b.rs\nR old.rs -> new.rs\n"
       "U conf/a.toml"},
      {"branch headers",
       "git status -sb\n##  main...x\n## ahead 007\n## behind +3\n## ahead -1\n## ahead 4294967296\n"
       "## ahead 4294967295\n## main\n",
       "git status -sb\nBR: main\nAHEAD:7\nBEHIND:3\nAHEAD:4294967295"},
      {"stash drop", "git stash pop\nDropped refs/stash@{0} (4f2a9c1e)\n",
       "git stash pop\nDropped refs/stash@{0} (4f2a9c1e)"},
      {"crlf lines", "git status\r\nOn branch main\r\n\tmodified:   a.rs\r\n", "git status\nBR:main\nM a.rs"},
  };
  for (const Case& c : cases) EXPECT_EQ(compact(c.input), c.output) << c.name;
}

// None of these inputs yields a record: a clean tree has no entries, "## main" lacks the "..."
// part, and the last holds only advice. The comparison is against the untouched input, so its
// final newline counts too.
TEST(GitStatusParserTest, NothingToReportGivesTheTextBack) {
  for (std::string_view input : {"nothing to commit, working tree clean\n", "git status\n## main\n",
                                 "git status\n\n  (use \"git add\" x)\n"}) {
    EXPECT_EQ(compact(input), input);
  }
}

// The result is one status letter and the path, or nothing when the line is no short status row.
// The letter comes from the first column that is not blank, since outer blanks are trimmed first:
// "  M src/a.rs " gives M. A blank must follow the columns, which is why "Mxsrc/a" is refused.
TEST(GitStatusParserTest, SimpleStatusPath) {
  using Pair = std::pair<std::string, std::string>;
  // "M  main.c" is accepted on the strength of its code, while "xy main.c" is refused because
  // main.c does not pass the path test below. The row starting with bytes C3 89 has a slash but a
  // first column outside ASCII, and gives nothing.
  const std::pair<std::string_view, std::optional<Pair>> cases[] = {
      {"MM src/a.rs", Pair{"M", "src/a.rs"}},
      {"?? docs/x.md", Pair{"?", "docs/x.md"}},
      {"?? Makefile", Pair{"?", "Makefile"}},
      {"M  main.c", Pair{"M", "main.c"}},
      {"  M src/a.rs ", Pair{"M", "src/a.rs"}},
      // Columns that are no status codes need a path.
      {"xy src/a.rs", Pair{"x", "src/a.rs"}},
      {"x src/a.rs", Pair{"x", "src/a.rs"}},
      {"xy main.c", std::nullopt},
      {"\xC3\x89 a/b", std::nullopt},
      {"M", std::nullopt},
      {"Mxsrc/a", std::nullopt},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(parse_simple_status_path(line), expected) << line;
}

// A token passes if it holds a slash or backslash, or ends in .rs, .md or .txt, with "x.RS"
// showing that case does not matter. Makefile and main.c fail, so a status row naming them relies
// on its code alone. A closing quote hides the ending, so "a.rs" in quotes fails as well.
TEST(GitStatusParserTest, PathTest) {
  const std::pair<std::string_view, bool> cases[] = {
      {"", false},       {"a/b", true},      {"a\\b", true},    {"http://x", true}, {"ab", false},
      {"x.RS", true},    {"a.md", true},     {"a.txt", true},   {".txt", true},    {"Makefile", false},
      {"main.c", false}, {"\"a.rs\"", false},
  };
  for (auto [token, expected] : cases) EXPECT_EQ(looks_like_vcs_path(token), expected) << token;
}

}  // namespace status_parser_test
}  // namespace quellarix::plugins::vcs_git_plugin::parser
