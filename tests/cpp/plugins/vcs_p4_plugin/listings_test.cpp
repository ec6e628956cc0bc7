// The Perforce compactors of depot and workspace reports: info, where,
// fstat, dirs, files, depot/workspaces/users, labels, tag, branch/label.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "compact_cases.hpp"

#include "core/path_optimizer/inline_dictionary.hpp"
#include "plugins/vcs_p4_plugin/compactors.hpp"
#include "plugins/vcs_p4_plugin/parser.hpp"

namespace quellarix::plugins::vcs_p4_plugin::methods {
namespace {

using testing::expect_cases;

// Pins the exact text that the Perforce listing compactors return, so a changed label, separator
// or line break fails here. Pairs of input and expected output run through two table helpers, one
// of which takes the echoed command apart from its rows. Several tests pin the handling of the
// first line: an echoed command stays on top, and without one the first non-empty line is set on
// top while its compact form still follows. The last test also expands shortened paths again and
// compares them with the original view.
TEST(P4Info, FullReportFoldsIntoGroups) {
  constexpr std::string_view kReport =
      "p4 info\n"
      "User name: bob\n"
      "User name: ana\n"
      "Client name: ana-ws\n"
      "Client host: build7\n"
      "Client root: /home/ana/ws\n"
      "Current directory: /home/ana/ws/src\n"
      "Peer address: 10.0.0.5:51234\n"
      "Client address: 10.0.0.5\n"
      "Server address: 1666\n"
      "Server root: /p4/root\n"
      "Server date: 2024/01/15 10:30:45 -0800 PST\n"
      "Server uptime: 10:00:00\n"
      "Server version: 2023.1\n"
      "Server license: none\n"
      "Case Handling: sensitive\n"
      "Unicode enabled: enabled\n"
      "Disk size: 12345678\n"
      "Total bytes: 512 bytes\n"
      "File size: 1,024 bytes\n"
      "Last update date: 2024-01-15 10:30:45 UTC\n"
      "Client unknown.\n";
  // A repeated label keeps its last value, here the second user name. Disk size is 12345678 /
  // 1048576 = 11.77, written 11.8M, while the comma in 1,024 keeps File size out of the
  // shortening. Labels without a group gather on the last line together with the free line; client
  // address, uptime and license are left out, and the final line break goes.
  EXPECT_EQ(compact_p4_info_for_ai(kReport),
            "p4 info\n"
            "User: ana | Client: ana-ws | Host: build7\n"
            "Root: /home/ana/ws\n"
            "Cwd: /home/ana/ws/src\n"
            "Server: 1666 | SRoot: /p4/root\n"
            "SDate: 2024/01/15 10:30:45 | Ver: 2023.1 | Case: sensitive | Unicode: enabled\n"
            "Peer address: 10.0.0.5:51234 | Disk size: 11.8M | Total bytes: 512 | "
            "File size: 1,024 bytes | Last update date: 2024-01-15 10:30:45 | Client unknown.");
}

// In the first row the first line appears twice: as the heading, and again at the end because its
// empty value fits no group. A leading empty line is skipped when the heading is chosen.
TEST(P4Info, PartialReportsAndNothingToFold) {
  expect_cases(compact_p4_info_for_ai, {
      {"Server address:\nServer date: yesterday", "Server address:\nSDate: yesterday\nServer address:"},
      {"p4 info\n", "p4 info\n"},
      {"\np4 info", "p4 info\np4 info"},
  });
}

TEST(P4Info, TimestampsAndSizes) {
  EXPECT_EQ(parser::compact_info_timestamp("2024-01-15 10:30:45 UTC"), "2024-01-15 10:30:45");
  EXPECT_EQ(parser::compact_info_timestamp(" 2024.01.15 10:30:45 "), "2024.01.15 10:30:45");
  // The unit is chosen before rounding: 1048575 is below 1048576, so it stays in K, and 1023.999
  // rounds to 1024.0K. Exact multiples carry no decimal. 2251799813685248 is 2048 times 2^40 and
  // stays in T instead of moving up a unit.
  const std::pair<std::string_view, std::string_view> sizes[] = {
      {"1048575", "1024.0K"}, {"2048", "2K"}, {"1536", "1.5K"}, {"512b", "512"},
      {"2251799813685248", "2048T"}, {"1024 Bytes", "1K"}};
  for (const auto& [value, expected] : sizes) {
    EXPECT_EQ(parser::compact_size_metadata_value("Disk size", value), expected) << value;
  }
  // The label decides before the number: the same 2048 is shortened under Disk size. An empty
  // optional means that the value is not rewritten.
  EXPECT_EQ(parser::compact_size_metadata_value("Peer", "2048"), std::nullopt);
  EXPECT_EQ(parser::compact_size_metadata_value("File size", "1,024"), std::nullopt);
  // Twenty nines exceed the unsigned 64-bit range of about 1.8e19, so the value is refused and not
  // wrapped to a smaller number.
  EXPECT_EQ(parser::compact_size_metadata_value("Disk size", "99999999999999999999"), std::nullopt);
}

// A mapping is split when the line holds exactly three paths. An exclusion with a leading "-",
// names with spaces, where the borders are ambiguous, and a line of two paths stay whole. The
// tagged form in the first row is longer than its input, so this function applies no shorter-only
// test of its own.
TEST(P4Where, MappingsBecomeTaggedLines) {
  expect_cases(compact_p4_where_for_ai, {
      {"p4 where //depot/main/a.c\n//depot/main/a.c //ana-ws/main/a.c /home/ana/ws/main/a.c\n"
       "-//depot/main/x.c //ana-ws/main/x.c /home/ana/ws/main/x.c",
       "p4 where //depot/main/a.c\ndepot: //depot/main/a.c\nclient: //ana-ws/main/a.c\n"
       "local: /home/ana/ws/main/a.c\n-//depot/main/x.c //ana-ws/main/x.c /home/ana/ws/main/x.c"},
      {"//depot/a b.c //ws/a b.c /ws/a b.c", "//depot/a b.c //ws/a b.c /ws/a b.c"},
      {"//depot/a.c //ws/a.c", "//depot/a.c //ws/a.c"},
  });
}

// A block opens at a depot path and collects the "..." fields after it, or before it if headRev
// comes first. Known fields get short codes, headModTime keeps its name, and clientFile, isMapped
// and action are dropped. A path without any kept field is written bare, without "DF:". The
// spacing tells the two kinds of field apart: "REV:3" comes from a block, "REV: 3" from a line
// without the dots.
TEST(P4Fstat, OneLinePerFile) {
  testing::expect_cases_under("p4 fstat //depot/...", compact_p4_fstat_for_ai, {
      {"... depotFile //depot/main/a.c\n... clientFile /ws/main/a.c\n"
       "... headAction edit\n... headType text\n... headTime 1700000000\n... headRev 3\n"
       "... headChange 812\n... headModTime 1699999000\n... haveRev 3\n",
       "DF://depot/main/a.c ACT:edit TYPE:text TIME:1700000000 REV:3 "
       "CHANGE:812 headModTime:1699999000 HAVE:3"},
      {"//depot/a.c ... headRev 3 haveRev 2 depotFile x", "DF://depot/a.c REV:3 HAVE:2"},
      {"headRev 3", "REV: 3"},
      {"... headRev 3\n... depotFile //depot/a.c", "DF://depot/a.c REV:3"},
      {"... depotFile //depot/a.c\n\u2026depotFile //depot/b.c", "//depot/a.c\n//depot/b.c"},
      {"... depotFile //d/a.c\n... isMapped\n... ... otherOpen0 x\n... action edit",
       "DF://d/a.c ...:otherOpen0 x"},
      // A line outside the fields keeps its place after the block it
      // follows; the block's line stands where the block opened.
      {"... depotFile //d/a.c\n... headRev 3\nheadRev 4\nclientFile /ws/a.c", "DF://d/a.c REV:3\nREV: 4"},
      {"... depotFile //d/a.c\nheadRev 4\n... headRev 3", "DF://d/a.c REV:3\nREV: 4"},
      // What p4 says of a file stays as it stands, in input order.
      {"//depot/a.c - no such file(s).\n//depot/b.c", "//depot/a.c - no such file(s).\n//depot/b.c"},
      {"... depotFile //d/a.c\n... headRev 3\n//d/zz.c - no such file(s).\n... depotFile //d/b.c\n"
       "... headRev 2\nzz.h - no such file(s).\nPath '/tmp/x' is not under client's root '/ws'.",
       "DF://d/a.c REV:3\n//d/zz.c - no such file(s).\nDF://d/b.c REV:2\nzz.h - no such file(s).\n"
       "Path '/tmp/x' is not under client's root '/ws'."},
      // A field-shaped failure line is no field.
      {"... depotFile //d/a.c\ncannot stat /ws/a.c", "//d/a.c\ncannot stat /ws/a.c"},
      {"Change 5 created.\n", "Change 5 created.\n"},
  });
  // Without the echoed command the first line goes on top.
  EXPECT_EQ(compact_p4_fstat_for_ai("headRev 3"), "headRev 3\nREV: 3");
}

// The root ends at a "/", and a path equal to the root becomes ".". In the second row "root:
// //depot/" with a/x and b/y would take 23 characters including the final line break, as many as
// the two full paths, so nothing is folded. A failure line stays whole in its place and does not
// shorten the root.
TEST(P4Dirs, CommonRootWhenShorter) {
  testing::expect_cases_under("p4 dirs //depot/*", compact_p4_dirs_for_ai, {
      {"//depot/main/src\n//depot/main/docs\n//depot/main/tests", "root: //depot/main/\nsrc\ndocs\ntests\n"},
      {"//depot/a/x\n//depot/b/y", "//depot/a/x\n//depot/b/y"},
      {"//depot/main/src", "//depot/main/src"},
      {"//depot/main/\n//depot/main/x", "root: //depot/main/\n.\nx\n"},
      {"//depot/main/src\n//depot/main/docs - no such file(s).\n//depot/main/tests",
       "root: //depot/main/\nsrc\n//depot/main/docs - no such file(s).\ntests\n"},
  });
}

TEST(P4Files, BareActionsBecomeCodes) {
  testing::expect_cases_under("p4 files //depot/main/...", compact_p4_files_for_ai, {
      {"//depot/main/a.c#3 - edit\n//depot/main/b.c#1 - move/delete\n"
       "//depot/main/c.c#2 - Branch\n//depot/main/a.c#3 - edit change 812 (text)",
       "M://depot/main/a.c\nD://depot/main/b.c\nB://depot/main/c.c\n"
       "//depot/main/a.c#3 - edit change 812 (text)"},
      {"//depot/main/a.c - EDIT", "M://depot/main/a.c"},
  });
  EXPECT_EQ(compact_p4_files_for_ai("\nChange 5 created.\n"), "Change 5 created.\nChange 5 created.\n");
}

TEST(P4Listings, DepotWorkspacesUsers) {
  // The column header goes only when it stands below the first line; as the first line it is kept
  // with its spacing. Runs of spaces shrink inside the quoted description too.
  expect_cases(compact_p4_depot_for_ai, {
      {"p4 depots\nDepot  depottype   description\nDepot  depot   2024/01/15   local   depot/...   'Default  depot '",
       "p4 depots\nDepot depot 2024/01/15 local depot/... 'Default depot '"},
      {"Depot  depottype   description", "Depot  depottype   description"},
  });
  testing::expect_cases_under("p4 workspaces", compact_p4_workspaces_for_ai, {
      {"Client ana-ws 2024/01/15 root /home/ana/ws  'Created by ana. '",
       "Client ana-ws 2024/01/15 root /home/ana/ws 'Created by ana. '"},
      {"", ""},
  });
  // The cut runs from "@" to the end of the word, so the closing ">" goes with the host. Spaces
  // are folded before the cut, which is why removing "@host" leaves the two spaces around it.
  testing::expect_cases_under("p4 users", compact_p4_users_for_ai, {
      {"ana <ana@example.com> (Ana) accessed 2024/01/15", "ana <ana (Ana) accessed 2024/01/15"},
      {"bob   <bob> (Bob)", "bob <bob> (Bob)"},
      {"cy @host x", "cy  x"},
  });
}

TEST(P4Labels, LabelLinesWithoutQuotes) {
  testing::expect_cases_under("p4 labels", compact_p4_labels_for_ai, {
      {"Label beta 2024/01/15 'Release build. '", "Label beta 2024/01/15 Release build."},
      {"Label beta 2024/01/15 12:34:56 'Nightly '\n", "Label beta 2024/01/15 12:34:56 Nightly\n"},
      {"Label beta 2024/01/15 owner 'x'\nLabel beta 2024/01/15 owner extra 'x'",
       "Label beta 2024/01/15 x\nLabel beta 2024/01/15 extra x"},
      // The time after a date in the second word is cut to minutes.
      {"Label b 2024/01/15 'Long description'\nby 2024/01/15 12:34:56 owner",
       "Label b 2024/01/15 Long description\nby 2024/01/15 12:34 owner"},
      // Nothing saved: the input itself.
      {"Label beta\nLabel beta 2024/01/15", "Label beta\nLabel beta 2024/01/15"},
      {"Label beta 2024/01/15 'Release", "Label beta 2024/01/15 'Release"},
  });
  // This result is longer than its input, so whether something was saved is judged on the label
  // lines and not on the text with its first line set on top again.
  EXPECT_EQ(compact_p4_labels_for_ai("Label beta 2024/01/15 'Release build. '"),
            "Label beta 2024/01/15 'Release build. '\nLabel beta 2024/01/15 Release build.");
}

TEST(P4Labels, TagBranchAndLabelSpecs) {
  expect_cases(compact_p4_tag_for_ai, {
      {"p4 tag -l beta //...\nTag beta marked on 42 files.", "p4 tag -l beta //...\nTAG:beta N:42"},
      {"Tag beta marked on ....", "Tag beta marked on ...."},
      {"Tag  marked on 3", "Tag  marked on 3"},
  });
  expect_cases(compact_p4_branch_label_for_ai, {
      {"p4 branch -o stable\nBranch stable 2024/01/15 'Release branch. '\nBranch x",
       "p4 branch -o stable\nBR:stable 20240115 'Release branch. '\nBR:x"},
      // The entry line no longer starts the output: it comes back on top.
      {"Label beta 2024/01/15\nView:", "Label beta 2024/01/15\nLB:beta 20240115\nV:"},
      {"Owner: ana", "Owner: ana"},
  });
}

TEST(P4Labels, DepotPathNamesTravelWithTheirBlock) {
  const std::string view = "//depot/main/src/... //ana-ws/main/src/... //depot/main/docs/...";
  const std::string compact = compress_depot_paths(view);
  // The names have to be used before the block that defines them. Had nothing been shortened, both
  // searches would give npos and the strict comparison would fail.
  EXPECT_LT(compact.find("$P1"), compact.find("\npaths: $P1="));
  EXPECT_EQ(core::path_optimizer::inline_dictionary::expand_inline_path_dictionary(compact), view);
  EXPECT_EQ(compress_depot_paths(""), "");
  EXPECT_EQ(compress_depot_paths("no paths"), "no paths");

  const std::string branch = compact_p4_branch_label_for_ai("Branch stable 2024/01/15\nView: " + view);
  EXPECT_TRUE(branch.starts_with("Branch stable 2024/01/15\nBR:stable 20240115\nV:$P")) << branch;
  // Expansion restores the paths and removes the block, but leaves the short codes "BR:" and "V:"
  // as they are.
  EXPECT_EQ(core::path_optimizer::inline_dictionary::expand_inline_path_dictionary(branch),
            "Branch stable 2024/01/15\nBR:stable 20240115\nV:" + view);
  // A "$P1" of the input's own keeps the view's paths whole.
  EXPECT_EQ(compact_p4_branch_label_for_ai("p4 branch -o x\nDescription: see $P1\nView: " + view),
            "p4 branch -o x\nDescription: see $P1\nV:" + view);
}

}  // namespace
}  // namespace quellarix::plugins::vcs_p4_plugin::methods
