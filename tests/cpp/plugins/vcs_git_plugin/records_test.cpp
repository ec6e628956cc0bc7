// The git record lines and the author and date normalisations they share
// with the history parsers.
#include "plugins/vcs_git_plugin/records.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace quellarix::plugins::vcs_git_plugin::parser {
namespace {

namespace record = vcs_plugin::kit::record;

// Each call starts from its own empty string, since display_git_record writes into a buffer the
// caller supplies. Every comparison in the table therefore sees the text of one record alone.
std::string line_of(const VcsRecord& r) {
  std::string out;
  display_git_record(r, out);
  return out;
}

TEST(GitRecordsTest, DisplaysEachRecord) {
  struct Case {
    VcsRecord record;
    std::string_view line;
  };
  // Forty characters is the length of a full SHA-1 name. The rows below expect its first ten after
  // "CH:", while the four-character "1a2b" comes out whole, so the cut must cope with a hash
  // shorter than ten. The same string feeds the Commit row, where the message also loses its outer
  // blanks.
  const std::string hash40(40, 'a');
  const Case cases[] = {
      {record::Section{"x"}, "[x]"},
      {record::Branch{"main"}, "BR:main"},
      {record::FileStatus{"UU", "conf/app.toml"}, "UU conf/app.toml"},
      {record::FileStatus{"", "a.rs"}, "a.rs"},
      {record::Tagged{"t", "v"}, "[t] v"},
      {record::DiffFile{"a", "b"}, "--- a\n+++ b"},
      {record::Line{""}, ""},
      {record::Message{"m"}, "m"},
      {record::Author{"Author: Jane Roe <jroe@x.org>"}, "OW:@jroe"},
      {record::Author{"<>"}, "OW:@"},
      {record::Date{"Date:   Mon Jan 15 14:30:00 2024 +0100"}, "DT:2024-01-15 14:30:00"},
      {record::Hash{hash40}, "CH:aaaaaaaaaa"},
      {record::Hash{"1a2b"}, "CH:1a2b"},
      {record::Commit{hash40, "Jane", "raw date", "  msg  "}, "CH:aaaaaaaaaa OW:@Jane DT:raw date CM:msg"},
  };
  for (const Case& c : cases) EXPECT_EQ(line_of(c.record), c.line);
}

// The handle is what stands between the angle brackets, up to the "@" if there is one; without
// brackets the name is kept. In "a > b <c>" a closing bracket comes before the opening one, so the
// closing one has to be looked for after the "<".
TEST(GitRecordsTest, AuthorHandle) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Author:Author:  Jane Roe <jroe@x.org> ", "jroe"},
      {"Jane Roe <jroe>", "jroe"},
      {"<build-bot>", "build-bot"},
      {"root", "root"},
      {"Jane Roe", "Jane Roe"},
      {"a > b <c>", "c"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(extract_author_local(in), out) << in;
}

// A rewritten date loses its offset and pads the day, so "Jan 5" becomes "01-05". The weekday may
// be short, long or absent. A lower-case month or a time without seconds returns the whole input,
// offset included.
TEST(GitRecordsTest, SortableDate) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Date:   Mon Jan 15 14:30:00 2024 +0100", "2024-01-15 14:30:00"},
      {"Jan 5 09:01:02 2024 +0000", "2024-01-05 09:01:02"},
      {"Monday Jan 15 14:30:00 2024", "2024-01-15 14:30:00"},
      {"2024-01-15 14:30:00 +0100", "2024-01-15 14:30:00 +0100"},
      // Only git's own order is rewritten; an RFC 2822 date stays whole.
      {"Mon, 15 Jan 2024 14:30:00 +0100", "Mon, 15 Jan 2024 14:30:00 +0100"},
      {"Mon jan 15 14:30:00 2024", "Mon jan 15 14:30:00 2024"},
      {"Mon Jan 15 14:30 2024 +0100", "Mon Jan 15 14:30 2024 +0100"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(normalize_git_datetime(in), out) << in;
}

}  // namespace
}  // namespace quellarix::plugins::vcs_git_plugin::parser
