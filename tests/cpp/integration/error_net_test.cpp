// Conflict reports through the whole pipeline where only the C++ side can
// set the switches: a version-control summary in AI-compact mode keeps each
// conflict report, marked, where it stood (the backend by its failure rule,
// the error net behind it); paths and prose that merely name a conflict stay
// dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/app.hpp"
#include "core/compression_pipeline/pipeline.hpp"

namespace quellarix {
namespace {

std::string compact_in_ai_mode(const std::string& text) {
  auto config = cli::app::standard_config();
  config.switches.vcs_ai_compact = true;
  core::compression_pipeline::CompressionPipeline pipeline(
      std::move(config), cli::app::plugin_set(), core::metrics::MetricsCollector(core::metrics::MetricsConfig{}));
  auto out = pipeline.compress_str(text);
  if (!out) throw std::runtime_error(out.error().text());
  std::string compact;
  for (const auto& t : out.value().tokens) compact += t.str();
  return compact;
}

struct ConflictCase {
  const char* name;
  std::string input;
  std::string compact;
};

const std::string kStatus =
    "On branch main\n"
    "Changes not staged for commit:\n"
    "  (use \"git add <file>...\" to update what will be committed)\n"
    "  (use \"git restore <file>...\" to discard changes in working directory)\n"
    "\tmodified:   README.md\n"
    "\tmodified:   src/main.rs\n"
    "\n";

TEST(ErrorNetThroughThePipeline, ConflictReportsStayReadable) {
  const std::vector<ConflictCase> cases = {
      {"stash_pop_content_conflict",
       "git stash pop\nAuto-merging src/c.rs\n" + kStatus +
           "error: could not restore untracked files from stash\n"
           "CONFLICT (content): Merge conflict in src/c.rs\n"
           "The stash entry is kept in case you need it again.\n",
       "git stash pop\nBR:main\nM README.md\nM src/main.rs\n"
       "!error: could not restore untracked files from stash\n"
       "!CONFLICT (content): Merge conflict in src/c.rs\n"},
      {"stash_pop_modify_delete_conflict",
       "git stash pop\nAuto-merging src/c.rs\n"
       "CONFLICT (modify/delete): src/old.rs deleted in Updated upstream and modified in Stashed changes.  "
       "Version Stashed changes of src/old.rs left in tree.\n" +
           kStatus + "The stash entry is kept in case you need it again.\n",
       "git stash pop\n"
       "!CONFLICT (modify/delete): src/old.rs deleted in Updated upstream and modified in Stashed changes.  "
       "Version Stashed changes of src/old.rs left in tree.\n"
       "BR:main\nM README.md\nM src/main.rs\n"},
      // A path that names a conflict reports none: the summary row stands.
      {"a_path_naming_a_conflict",
       "git stash pop\nOn branch main\nChanges not staged for commit:\n"
       "  (use \"git add <file>...\" to update what will be committed)\n"
       "\tmodified:   src/conflict/resolver.rs\n"
       "\tmodified:   src/main.rs\n\n"
       "Dropped refs/stash@{0} (ccd1ec5ecd3080c77bb2e67473d65bc9126c0e5d)\n",
       "git stash pop\nBR:main\nM src/conflict/resolver.rs\nM src/main.rs\n"
       "Dropped refs/stash@{0} (ccd1ec5ecd3080c77bb2e67473d65bc9126c0e5d)\n"},
  };
  for (const ConflictCase& c : cases) EXPECT_EQ(compact_in_ai_mode(c.input), c.compact) << c.name;
}

}  // namespace
}  // namespace quellarix
