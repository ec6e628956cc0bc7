// Running a git parser: the echoed command heads the records, and a block the
// parser does not read comes back byte for byte.
#include "plugins/vcs_git_plugin/process.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace quellarix::plugins::vcs_git_plugin::methods {
namespace {

namespace kit = vcs_plugin::kit;
namespace record = kit::record;

// Gives a fixed list of records for any text (none: nothing recognised).
class FixedParser final : public kit::VcsParser {
 public:
  explicit FixedParser(std::optional<std::vector<kit::VcsRecord>> records) : records_(std::move(records)) {}
  std::optional<kit::VcsDocument> parse(std::string_view) const override {
    if (!records_) return std::nullopt;
    return kit::VcsDocument{*records_, kit::DocumentKind::StatusLike};
  }

 private:
  std::optional<std::vector<kit::VcsRecord>> records_;
};

TEST(GitProcessParserTest, FirstNonEmptyLineKeepsItsOwnWhiteSpace) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\n  \t\n   git status  \r\nx", "   git status  "},
      {"git log", "git log"},
      {"\n \n", ""},
      {"", ""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(first_non_empty_line(in), out) << in;
}

TEST(GitProcessParserTest, CommandLineHeadsTheRecords) {
  const FixedParser parser{std::vector<kit::VcsRecord>{record::Branch{"main"}, record::DiffFile{"a", "b"},
                                                       record::FileStatus{"M", "src/lib.rs"}}};
  EXPECT_EQ(process_parser("\n   git status  \nwhatever\n", parser),
            "git status  \nBR:main\n--- a\n+++ b\nM src/lib.rs");
}

TEST(GitProcessParserTest, NothingRecognisedGivesTheTextBack) {
  const std::string_view text = "  \r\nsomething\r\n\n";
  EXPECT_EQ(process_parser(text, FixedParser{std::nullopt}), text);
  // The command line alone is still a result; only an output that trims to
  // nothing gives the text back.
  EXPECT_EQ(process_parser(text, FixedParser{std::vector<kit::VcsRecord>{record::Line{"  "}}}), "something");
  EXPECT_EQ(process_parser("\n \n", FixedParser{std::vector<kit::VcsRecord>{record::Line{" "}}}), "\n \n");
}

}  // namespace
}  // namespace quellarix::plugins::vcs_git_plugin::methods
