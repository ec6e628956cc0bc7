// Conflict reports through the whole pipeline where only the C++ side can
// set the switches: a version-control summary in AI-compact mode keeps each
// conflict report, marked, where it stood (the backend by its failure rule,
// the error net behind it); paths and prose that merely name a conflict stay
// dropped, and so do file names that hold a failure word. A build log whose
// line feeds were lost keeps every error report it holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../plugins/fixture_file.hpp"
#include "../plugins/vcs_plugin/vcs_test_support.hpp"
#include "cli/app.hpp"
#include "core/compression_pipeline/pipeline.hpp"

namespace quellarix {
namespace {

using Capabilities = plugins::vcs_plugin::testing::Capabilities;

// The compact text of `text` in AI-compact mode, under `routes` when given,
// else the process-wide ones.
std::string compact_in_ai_mode(const std::string& text, const Capabilities* routes = nullptr) {
  auto config = cli::app::standard_config();
  config.switches.vcs_ai_compact = true;
  if (routes != nullptr) config.switches.route_capabilities = routes;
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

// Routes that send git's other commands (cherry-pick among them) to the
// backend's own parsers, whose rows keep less of a conflict report than the
// acknowledgement rows do.
const Capabilities& other_routes() {
  static const Capabilities routes{plugins::vcs_plugin::testing::vcs_capability(
      {{"git", {{"status", "status"}, {"cherry-pick", "other"}}}})};
  return routes;
}

struct PlacedCase {
  const char* name;
  std::string input;
  std::string compact;
};

// A line put back stands after the row of the line before it: the conflict
// report the rows cut to its path follows "auto:src/main.rs", the row of the
// "Auto-merging" line it followed, and comes right before its own row.
TEST(ErrorNetThroughThePipeline, APutBackLineStandsAfterTheRowOfTheLineBeforeIt) {
  const std::vector<PlacedCase> cases = {
      {"real_cherry_pick_conflict", test_support::read_fixture("../fixtures/real/git/cherry_pick_conflict.txt"),
       "git cherry-pick topic\n"
       "auto:src/main.rs\n"
       "CONFLICT (content): Merge conflict in src/main.rs\n"
       "!CONFLICT:src/main.rs\n"
       "!error:could not apply b2b4363... Call the topic runner\n"
       "hint: To abort and get back to the state before \"git cherry-pick\",\n"
       "hint: run \"git cherry-pick --abort\".\n"},
      {"older_hint_wording",
       "git cherry-pick 1a2b3c4\nAuto-merging src/main.rs\nCONFLICT (content): Merge conflict in src/main.rs\n"
       "error: could not apply 1a2b3c4... msg\n"
       "hint: after resolving the conflicts, mark the corrected paths\n"
       "hint: with 'git add <paths>' or 'git rm <paths>'\n",
       "git cherry-pick 1a2b3c4\n"
       "auto:src/main.rs\n"
       "CONFLICT (content): Merge conflict in src/main.rs\n"
       "!CONFLICT:src/main.rs\n"
       "!error:could not apply 1a2b3c4... msg\n"},
      // Two conflicts: the modify/delete report goes back before its row,
      // the content conflict after the row of the merge before it.
      {"two_conflicts",
       "git cherry-pick t2\n"
       "CONFLICT (modify/delete): src/lib.rs deleted in HEAD and modified in 8358e44 (Two files).  "
       "Version 8358e44 (Two files) of src/lib.rs left in tree.\n"
       "Auto-merging src/main.rs\nCONFLICT (content): Merge conflict in src/main.rs\n"
       "error: could not apply 8358e44... Two files\n"
       "hint: After resolving the conflicts, mark them with\n"
       "hint: \"git add/rm <pathspec>\", then run\n"
       "hint: \"git cherry-pick --continue\".\n"
       "hint: You can instead skip this commit with \"git cherry-pick --skip\".\n"
       "hint: To abort and get back to the state before \"git cherry-pick\",\n"
       "hint: run \"git cherry-pick --abort\".\n",
       "git cherry-pick t2\n"
       "CONFLICT (modify/delete): src/lib.rs deleted in HEAD and modified in 8358e44 (Two files).  "
       "Version 8358e44 (Two files) of src/lib.rs left in tree.\n"
       "!CONFLICT:tree.\n"
       "auto:src/main.rs\n"
       "CONFLICT (content): Merge conflict in src/main.rs\n"
       "!CONFLICT:src/main.rs\n"
       "!error:could not apply 8358e44... Two files\n"
       "hint: To abort and get back to the state before \"git cherry-pick\",\n"
       "hint: run \"git cherry-pick --abort\".\n"},
  };
  for (const PlacedCase& c : cases) EXPECT_EQ(compact_in_ai_mode(c.input, &other_routes()), c.compact) << c.name;
}

// A failure word inside a file name reports nothing: the summary names each
// file once and no "modified:" line goes back beside its row.
TEST(ErrorNetThroughThePipeline, FailureWordsInFileNamesReportNothing) {
  const std::vector<PlacedCase> cases = {
      {"real_status", test_support::read_fixture("../fixtures/real/git/status_failure_words_in_names.txt"),
       "git status\nBR:main\nM docs/failures.md\nM src/error_handler.rs\n"},
      {"staged_and_deleted",
       "git status\nOn branch main\nChanges to be committed:\n"
       "  (use \"git restore --staged <file>...\" to unstage)\n"
       "\tnew file:   src/fatal_signal.rs\n\tdeleted:    tests/test_failure_modes.py\n\n"
       "Untracked files:\n  (use \"git add <file>...\" to include in what will be committed)\n\tlogs/\n\n",
       "git status\nBR:main\nA src/fatal_signal.rs\nD tests/test_failure_modes.py\n? logs/\n"},
  };
  for (const PlacedCase& c : cases) {
    EXPECT_EQ(compact_in_ai_mode(c.input), c.compact) << c.name;
    EXPECT_EQ(compact_in_ai_mode(c.input, &other_routes()), c.compact) << c.name;
  }
}

// The compact text of `text` with the standard switches.
std::string compact_of(const std::string& text) {
  core::compression_pipeline::CompressionPipeline pipeline(
      cli::app::standard_config(), cli::app::plugin_set(), core::metrics::MetricsCollector(core::metrics::MetricsConfig{}));
  auto out = pipeline.compress_str(text);
  if (!out) throw std::runtime_error(out.error().text());
  std::string compact;
  for (const auto& t : out.value().tokens) compact += t.str();
  return compact;
}

// A build log whose line feeds were lost: thousands of error reports with
// paths of their own on one line, which the path plugin rewrites. Every
// report stays readable as it was written, after a private key cut short
// in a string too (masked, on a line of its own).
TEST(ErrorNetThroughThePipeline, ABuildLogOnOneLineKeepsEveryReport) {
  std::string line;
  for (size_t n = 0; n < 8000; ++n) {
    const std::string name = std::to_string(n);
    line += "ERROR: failed to copy /home/ci/build/out/mod" + name + "/file" + name + ".o: permission denied ";
  }
  const std::vector<PlacedCase> cases = {
      {"one_line", line, line},
      {"closed", line + "\n", line + "\n"},
      {"after_a_key_cut_short", "x '-----BEGIN PRIVATE KEY----- MIIEvQIBADANBgkqhkiG9w0B\n" + line + "\n",
       "x '[PK]\n" + line + "\n"},
  };
  for (const PlacedCase& c : cases) EXPECT_EQ(compact_of(c.input), c.compact) << c.name;
}

// A tag that names error pages is a field of its Bazaar log entry (the
// routes above send bzr's log to its backend): the entry keeps its committer
// and date, and neither the backend nor the net takes the tag for a failure.
TEST(ErrorNetThroughThePipeline, AFailureWordInATagIsAField) {
  const std::string log =
      "bzr log\n------------------------------------------------------------\nrevno: 5\n"
      "tags: error-pages-1.0\ncommitter: Ann <ann@example.com>\nbranch nick: trunk\n"
      "timestamp: Mon 2024-01-15 10:13:00 +0000\nmessage:\n  Ship the error pages\n";
  EXPECT_EQ(compact_in_ai_mode(log, &other_routes()),
            "bzr log\nr5 Mon 20240115 10:13 +0000 OW:@Ann CM:Ship the error pages\n");
}

}  // namespace
}  // namespace quellarix
