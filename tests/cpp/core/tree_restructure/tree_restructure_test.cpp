/*
 * Checks the rewriting of path listings, such as status or diff-stat output, into a drawn
 * directory tree. Most tests call restructure_as_tree() with a text and options and compare the
 * whole drawing, or expect the input back unchanged when a tree is refused. The last test works
 * one level lower: it inserts paths into a trie, folds its single-child chains and renders the
 * result, which is the order those steps need.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/tree_restructure/methods.hpp"
#include "core/tree_restructure/render.hpp"
#include "core/tree_restructure/trie.hpp"

namespace quellarix::core::tree_restructure {
namespace {

// Four paths share the directory src. The fifth line holds no path, and the expected drawings
// leave it out.
constexpr std::string_view kStatus =
    "M  src/core/a.rs\nM  src/core/b.rs\nA  src/util/c.rs\nD  src/main.rs\nnot a path line\n";

TreeRestructureOptions with_style(TreeStyle style) {
  TreeRestructureOptions options;
  options.style = style;
  return options;
}

TEST(RestructureAsTree, DrawsEachStyle) {
  struct Case {
    TreeStyle style;
    std::string expected;
  };
  // Directories come before files at the same level, so util precedes main.rs although plain name
  // order would put it last. The status letter moves to the file's own label.
  const std::vector<Case> cases = {
      {TreeStyle::Unicode,
       "└─ src\n"
       "   ├─ core\n"
       "   │  ├─ M a.rs\n"
       "   │  └─ M b.rs\n"
       "   ├─ util\n"
       "   │  └─ A c.rs\n"
       "   └─ D main.rs\n"},
      {TreeStyle::Ascii,
       "`- src\n"
       "   |- core\n"
       "   |  |- M a.rs\n"
       "   |  `- M b.rs\n"
       "   |- util\n"
       "   |  `- A c.rs\n"
       "   `- D main.rs\n"},
      {TreeStyle::Indent,
       "  src\n"
       "    core\n"
       "      M a.rs\n"
       "      M b.rs\n"
       "    util\n"
       "      A c.rs\n"
       "    D main.rs\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(restructure_as_tree(kStatus, with_style(c.style)), c.expected);
    // No final line feed in, one out; CRLF input draws the same tree.
    std::string crlf;
    // Leaves out the last line feed and puts a carriage return before each remaining one, so a
    // single input covers both variations.
    for (char ch : kStatus.substr(0, kStatus.size() - 1)) {
      if (ch == '\n') crlf += '\r';
      crlf += ch;
    }
    EXPECT_EQ(restructure_as_tree(crlf, with_style(c.style)), c.expected);
  }
}

TEST(RestructureAsTree, FoldsDirectoryChainsButNotSingleFiles) {
  // deep holds nothing but er, so the two fold into deep/er. util holds nothing but c.rs, yet
  // stays a separate level because a file is never folded into its directory.
  const std::string text = std::string(kStatus) + "M  src/deep/er/x.rs\n";
  EXPECT_EQ(restructure_as_tree(text, {}),
            "└─ src\n"
            "   ├─ core\n"
            "   │  ├─ M a.rs\n"
            "   │  └─ M b.rs\n"
            "   ├─ deep/er\n"
            "   │  └─ M x.rs\n"
            "   ├─ util\n"
            "   │  └─ A c.rs\n"
            "   └─ D main.rs\n");

  const std::string chain = "a/b/c/x.c\na/b/c/y.c\na/b/c/z.c\na/b/c/w.c\n";
  EXPECT_EQ(restructure_as_tree(chain, {}),
            "└─ a/b/c\n"
            "   ├─ w.c\n"
            "   ├─ x.c\n"
            "   ├─ y.c\n"
            "   └─ z.c\n");
  // With folding off, a, b and c each take a line of their own, and the files move two levels
  // further in.
  TreeRestructureOptions no_collapse;
  no_collapse.collapse_single_child = false;
  EXPECT_EQ(restructure_as_tree(chain, no_collapse),
            "└─ a\n"
            "   └─ b\n"
            "      └─ c\n"
            "         ├─ w.c\n"
            "         ├─ x.c\n"
            "         ├─ y.c\n"
            "         └─ z.c\n");
}

TEST(RestructureAsTree, UnsortedChildrenKeepTheirFirstAppearance) {
  // src/a appears again after top.c, but z.c joins the existing node, so a keeps the place of its
  // first appearance. With sorting on, a moves ahead of b, while top.c stays last as the only file
  // at that level.
  const std::string text = "src/b/x.c\nsrc/a/y.c\nsrc/top.c\nsrc/a/z.c\n";
  TreeRestructureOptions unsorted;
  unsorted.sort_children = false;
  EXPECT_EQ(restructure_as_tree(text, unsorted),
            "└─ src\n"
            "   ├─ b\n"
            "   │  └─ x.c\n"
            "   ├─ a\n"
            "   │  ├─ y.c\n"
            "   │  └─ z.c\n"
            "   └─ top.c\n");
  EXPECT_EQ(restructure_as_tree(text, {}),
            "└─ src\n"
            "   ├─ a\n"
            "   │  ├─ y.c\n"
            "   │  └─ z.c\n"
            "   ├─ b\n"
            "   │  └─ x.c\n"
            "   └─ top.c\n");
}

TEST(RestructureAsTree, CarriesTheTextAroundEachPath) {
  // Diff-stat lines; a path listed twice keeps its later line's texts;
  // Windows separators split like "/".
  const std::string text =
      " src\\app\\main.c | 10 ++--\n"
      " src\\app\\util.c | 2 +-\n"
      " src\\lib\\io.c | 1 +\n"
      " src\\app\\main.c | 12 +++-\n"
      " 3 files changed\n";
  // The second main.c line replaces the first one's count, 10 by 12, without adding a second leaf.
  // The leading blank of the lines is not carried over, and the summary line, having no path, is
  // dropped.
  EXPECT_EQ(restructure_as_tree(text, {}),
            "└─ src\n"
            "   ├─ app\n"
            "   │  ├─ main.c | 12 +++-\n"
            "   │  └─ util.c | 2 +-\n"
            "   └─ lib\n"
            "      └─ io.c | 1 +\n");
}

TEST(RestructureAsTree, SeveralTopLevelDirectoriesNeedNoCommonDepth) {
  const std::string text = "src/a.c\nlib/b.c\ndocs/c.md\ntests/d.py\n";
  EXPECT_EQ(restructure_as_tree(text, {}), text);  // shared depth 0 < 1
  TreeRestructureOptions any_depth;
  any_depth.min_common_depth = 0;
  // With a minimum of 0 the four roots are drawn side by side at the left edge, with no common
  // parent above them.
  EXPECT_EQ(restructure_as_tree(text, any_depth),
            "├─ docs\n"
            "│  └─ c.md\n"
            "├─ lib\n"
            "│  └─ b.c\n"
            "├─ src\n"
            "│  └─ a.c\n"
            "└─ tests\n"
            "   └─ d.py\n");
}

// Each option set trips a different condition: a common depth of 1 is below 2, four paths are
// fewer than 5, and the last pattern has no capture group to deliver the path. In all three cases
// the whole text must come back, including the line that is not a path.
TEST(RestructureAsTree, ReturnsTheTextWhenATreeIsNotWorthIt) {
  TreeRestructureOptions deep_common;
  deep_common.min_common_depth = 2;  // the status paths share only "src"
  TreeRestructureOptions many;
  many.min_paths = 5;
  TreeRestructureOptions no_group;
  no_group.path_pattern = R"(\S+\.rs)";
  for (const TreeRestructureOptions& options : {deep_common, many, no_group}) {
    EXPECT_EQ(restructure_as_tree(kStatus, options), kStatus);
  }
  EXPECT_EQ(restructure_as_tree("", {}), "");
}

TEST(RestructureAsTree, BrokenPatternFallsBackToTheDefault) {
  TreeRestructureOptions broken;
  broken.path_pattern = "([unclosed";
  // The pattern has an unclosed bracket and cannot compile. Comparing with the default result
  // shows that the call neither throws nor gives up on drawing.
  EXPECT_EQ(restructure_as_tree(kStatus, broken), restructure_as_tree(kStatus, {}));

  TreeRestructureOptions custom;  // whole-line paths without extension
  custom.path_pattern = R"(^(\S+)$)";
  EXPECT_EQ(restructure_as_tree("bin/tool\nbin/other\nbin/x/y\nbin/x/z\n", custom),
            "└─ bin\n"
            "   ├─ x\n"
            "   │  ├─ y\n"
            "   │  └─ z\n"
            "   ├─ other\n"
            "   └─ tool\n");
}

TEST(RestructureAsTree, HostileInputStaysBounded) {
  // Too deep to draw: the text comes back.
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "d/";
  // Four paths are enough for a tree in the tests above, so here it is the 200 nested levels that
  // make the call return its input.
  const std::string deep_text = deep + "a.c\n" + deep + "b.c\n" + deep + "c.c\n" + deep + "e.c\n";
  EXPECT_EQ(restructure_as_tree(deep_text, {}), deep_text);

  // 20 000 files in 200 directories: one line per directory and per file.
  std::string wide;
  // The index modulo 200 spreads the files evenly, 100 to each module directory, and the running
  // number keeps the file names distinct.
  for (int i = 0; i < 20000; ++i) {
    wide += "M  repo/module" + std::to_string(i % 200) + "/file" + std::to_string(i) + ".c\n";
  }
  const std::string tree = restructure_as_tree(wide, {});
  // One line for repo, 200 for the modules and 20000 for the files make 20201. repo has many
  // children, so it does not fold into a module and keeps its own line.
  EXPECT_EQ(std::count(tree.begin(), tree.end(), '\n'), 1 + 200 + 20000);

  // A megabyte-long line holds one long path among its words.
  const std::string long_line = std::string(1 << 20, 'x') + " src/a.c";
  // A single path does not make a tree, so the line of over a million characters must come back
  // intact.
  EXPECT_EQ(restructure_as_tree(long_line, {}), long_line);
}

TEST(TreeTrie, InsertAndCollapseKeepKeysAndLeaves) {
  trie::TrieNode root;
  // The last two arguments are the texts drawn before and after the name, as the M in the
  // rendering below shows. Here the path a/b ends at b and makes it a leaf, and the next insertion
  // hangs c beneath that same node.
  trie::insert_path(root, {"a", "b"}, "", "");
  trie::insert_path(root, {"a", "b", "c", "f.c"}, "M", "");
  // Folding must leave b alone on both sides: joining it to a or to c would lose the fact that a/b
  // is a path in its own right. c also stays apart from f.c, which is a file.
  trie::collapse_single_child(root);
  // a/b is itself a path: it stays a leaf with its own child chain.
  ASSERT_EQ(root.children.size(), 1u);
  // ASSERT above stops the test if the root is empty, since front() on an empty container is
  // undefined. The references taken here point into the trie, so root must outlive them and stay
  // unmodified while they are used.
  const trie::TrieNode& a = *root.children.entries().front().node;
  EXPECT_EQ(a.name, "a");
  const trie::TrieNode& b = *a.children.entries().front().node;
  EXPECT_TRUE(b.is_leaf);
  EXPECT_EQ(b.children.entries().front().key, "c");
  EXPECT_EQ(render::render_tree(root, TreeStyle::Ascii, true),
            "`- a\n"
            "   `- b\n"
            "      `- c\n"
            "         `- M f.c\n");
}

}  // namespace
}  // namespace quellarix::core::tree_restructure
