#include <array>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../vcs_backend_test_support.hpp"
#include "plugins/vcs_p4_plugin/methods.hpp"

namespace quellarix::plugins::vcs_p4_plugin::methods {
namespace {

using test_support::DetectorCase;
using test_support::detectors_holding;
using test_support::expect_detectors;
using test_support::NamedDetector;
using test_support::no_route_files;
using test_support::vcs_route_capabilities;

// Every detector, named after the subcommand word it tests (the context
// diff has none).
constexpr std::array<NamedDetector, 19> kDetectors = {{
    {"add", echoes_or_looks_like_p4_add},
    {"edit", echoes_or_looks_like_p4_edit},
    {"delete", echoes_or_looks_like_p4_delete},
    {"revert", echoes_or_looks_like_p4_revert},
    {"tag", echoes_or_looks_like_p4_tag},
    {"copy", echoes_or_looks_like_p4_copy},
    {"files", echoes_or_looks_like_p4_files},
    {"fstat", echoes_or_looks_like_p4_fstat},
    {"labels", echoes_or_looks_like_p4_labels},
    {"changes", echoes_or_looks_like_p4_changes},
    {"filelog", echoes_or_looks_like_p4_filelog},
    {"resolve", echoes_or_looks_like_p4_resolve},
    {"move", echoes_or_looks_like_p4_move},
    {"info", echoes_or_looks_like_p4_info},
    {"opened", echoes_or_looks_like_p4_opened},
    {"sync", echoes_or_looks_like_p4_sync},
    {"shelve", echoes_or_looks_like_p4_shelve},
    {"unshelve", echoes_or_looks_like_p4_unshelve},
    {"context_diff", test_support::ignoring_capabilities<looks_like_p4_context_diff>},
}};

// Without route files only the line shapes decide. Every case asks all
// nineteen detectors, so a shape that one of them claims by mistake shows.
TEST(P4Detectors, LineShapesWithoutRouteFiles) {
  const DetectorCase cases[] = {
      {"", {}},
      {" \n\t\r\n\u00a0\n", {}},
      // The echoed command alone is no block while no route lists p4.
      {"p4 opened\n", {}},
      {"p4 sync\n", {}},
      // opened: depot path, revision and an action between blanks; a depot
      // line with " - " is also a files listing.
      {"//depot/a.c#3 - edit default change (text)\n", {"opened", "files"}},
      {"... //depot/a.c#3 - edit default change (text)", {"opened"}},
      {"  //depot/a.c#1 - add change 12 (text)  \r\n", {"opened", "files"}},
      {"//depot/a.c#2 - delete default change (text)", {"opened", "files"}},
      {"//depot/a.c#3 - Edit default change (text)", {"files"}},
      {"//depot/a.c - edit default change (text)", {}},
      {"...//depot/a.c#3 - edit default change", {}},
      // edit, add, delete, revert: the confirmation suffixes.
      {"//depot/a.c#3 - opened for edit", {"edit", "files"}},
      {"//depot/a.c#1 - opened for add", {"files"}},
      {"//depot/new.c#1 - added for add", {"add", "files"}},
      {"//depot/old.c#2 - deleted for delete", {"delete", "files"}},
      {"//depot/a.c#3 - reverted", {"revert", "files"}},
      {"//depot/a.c#3 - was edit, reverted", {"files"}},
      {"a.c - opened for edit.", {}},
      // tag, copy, files.
      {"Tag v1 marked on //depot/a.c#3", {"tag"}},
      {"tag v1 marked on //depot/a.c#3", {}},
      {"Tag v1 added to //depot/a.c#3", {}},
      {"//depot/a.c -> //depot/b.c", {"copy"}},
      {"/ws/a.c -> /ws/b.c", {}},
      {"//depot/a.c#3 - branch change 12 (text)", {"files"}},
      {"//depot/a.c#3 branch change 12 (text)", {}},
      // fstat and filelog: tagged "... " lines.
      {"... depotFile //depot/a.c\n... headRev 3\n", {"fstat"}},
      {"... headRev 3\n... depotfile //depot/a.c", {}},
      {"... #3 change 123 edit on 2024/01/02 by bob@ws (text) 'fix'", {"filelog"}},
      {"... #3 edit on 2024/01/02 by bob@ws", {}},
      // labels: "by" anywhere in a Label line, even inside a word.
      {"Label rel-1.0 2024/01/02 'Created by bob. '", {"labels"}},
      {"Label rel-2 2024/01/02 'nearby mirror'", {"labels"}},
      {"Label rel-3 2024/01/02 'release'", {}},
      {"label rel-1 2024/01/02 'Created by bob'", {}},
      // changes: both " on " and " by ".
      {"Change 123 on 2024/01/02 by bob@ws 'fix'", {"changes"}},
      {"Change 123 on 2024/01/02 'fix'", {}},
      {"Change 123 by bob@ws 'fix'", {}},
      // resolve: a depot line that was resolved or skipped.
      {"//ws/a.c - resolved using theirs", {"resolve"}},
      {"C:\\ws\\a.c - resolved using theirs", {}},
      {"//ws/b.c - skipped (already resolved)", {"resolve"}},
      {"//ws/b.c - skipped", {}},
      // move: case-insensitive.
      {"//depot/b.c#1 - moved from //depot/a.c#3", {"move", "files"}},
      {"b.c - MOVED FROM a.c", {"move"}},
      {"b.c - moved to c.c", {}},
      // info: one key line is enough, indentation allowed.
      {"User name: bob\nClient name: ws\nServer address: perforce:1666\n", {"info"}},
      {"\t  Client name: ws", {"info"}},
      {"Server address: ssl:perforce:1666", {"info"}},
      {"Client root: /ws\nServer version: P4D/2023.1", {}},
      {"user name: bob", {}},
      // sync: "sync completed" in any case, or a case-sensitive suffix.
      {"3 files SYNC Completed\n", {"sync"}},
      {"//depot/a.c#3 - updated", {"sync", "files"}},
      {"//depot/a.c#3 - Updated", {"files"}},
      {"a.c - added", {"sync"}},
      {"a.c - deleted\n", {"sync"}},
      {"a.c - updating /ws/a.c", {}},
      // shelve and unshelve: whole-text needles, any case. "unshelve change"
      // holds "shelve change"; "unshelved change" does not.
      {"Shelve Change 42 created.", {"shelve"}},
      {"Unshelve change 42", {"shelve"}},
      {"Unshelved change 42\n", {"unshelve"}},
      {"unshelve OF change 42", {"unshelve"}},
      {"shelved change 42", {}},
      // context diff: the -dc flag anywhere, or a row of five or more "*".
      {"p4 diff -dc //depot/a.c\n", {"context_diff"}},
      {"p4 diff -DC", {"context_diff"}},
      {"-dc //depot/a.c", {}},
      {"*****\n", {"context_diff"}},
      {"  ***************  ", {"context_diff"}},
      {"****", {}},
      {"*** a.c\t2024", {}},
  };
  expect_detectors(kDetectors, cases, no_route_files());
}

// Under a deployment that lists p4, the echoed command names the block;
// its body need not have the shape.
TEST(P4Detectors, EchoedSubcommandNamesTheBlock) {
  for (const NamedDetector& d : kDetectors) {
    if (d.name == "context_diff") continue;
    const std::string text = "p4 " + std::string(d.name) + " //depot/...\nnothing typical\n";
    EXPECT_EQ(detectors_holding(kDetectors, text, vcs_route_capabilities()),
              std::set<std::string>{std::string(d.name)})
        << text;
  }
}

TEST(P4Detectors, EchoedCommandLineVariants) {
  const DetectorCase cases[] = {
      {"\n  \r\n  p4 opened  \r\n", {"opened"}},
      {"p4 -c ws -u bob Opened\n", {"opened"}},  // global options, any case
      {"P4.EXE sync -n", {"sync"}},
      {"/usr/local/bin/p4 info", {"info"}},
      {"p4 openedx", {}},
      {"p4 open", {}},
      {"p4", {}},
      {"p4 -c ws", {}},
      {"cvs opened", {}},
      {"p4 'opened", {}},  // an open quote is no command line
      // Only the first non-blank line is the command line.
      {"M a.c\np4 opened\n", {}},
      // The content rules still apply behind another subcommand.
      {"p4 add a.c\n//depot/a.c#1 - opened for add\n", {"add", "files"}},
      {"p4 sync\n3 files sync completed\n", {"sync"}},
      {"p4 diff -dc a.c", {"context_diff"}},
  };
  expect_detectors(kDetectors, cases, vcs_route_capabilities());
}

TEST(P4SubcommandIs, ComparesTheFirstWordExactly) {
  const auto& caps = vcs_route_capabilities();
  EXPECT_TRUE(p4_subcommand_is("p4 where //depot/a.c\n//depot/a.c //ws/a.c /ws/a.c", "where", caps));
  EXPECT_TRUE(p4_subcommand_is("\n p4 -p ssl:host:1666 DIRS //depot/*", "dirs", caps));
  EXPECT_FALSE(p4_subcommand_is("p4 dirs //depot/*", "DIRS", caps));
  EXPECT_FALSE(p4_subcommand_is("p4 dirs //depot/*", "dir", caps));
  EXPECT_FALSE(p4_subcommand_is("p4 where", "dirs", caps));
  EXPECT_FALSE(p4_subcommand_is("p4", "where", caps));
  EXPECT_FALSE(p4_subcommand_is("svn where", "where", caps));
  EXPECT_FALSE(p4_subcommand_is("", "where", caps));
  EXPECT_FALSE(p4_subcommand_is("  \n\t\n", "", caps));
  EXPECT_FALSE(p4_subcommand_is("p4 where //depot/a.c", "where", no_route_files()));
  EXPECT_FALSE(p4_subcommand_is("p4 dirs //depot/*", "dirs", no_route_files()));
}

}  // namespace
}  // namespace quellarix::plugins::vcs_p4_plugin::methods
