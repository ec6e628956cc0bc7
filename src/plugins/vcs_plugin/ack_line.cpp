// The acknowledgement-line chain: one ordered list of literal rules over a
// single output line, grouped by the tools whose messages they shorten. The
// first rule whose condition holds decides, even when its rewrite turns out
// no shorter (the line then comes back as it was), so a later, looser rule
// never gets a second try at a line an earlier one recognised.
#include <initializer_list>
#include <optional>

#include "core/text/text.hpp"
#include "plugins/vcs_plugin/ai_passes.hpp"
#include "plugins/vcs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_plugin::methods {
namespace {

namespace text = core::text;

// A rule's verdict: nullopt when its condition does not hold.
using Verdict = std::optional<std::string>;

// A line equal to the prefix gives an empty view, which still counts as a hit, unlike nullopt. The
// view points into `line` and copies nothing.
std::optional<std::string_view> after(std::string_view line, std::string_view prefix) {
  if (!line.starts_with(prefix)) return std::nullopt;
  return line.substr(prefix.size());
}

// The text between `prefix` and `suffix` when the line has both and they do
// not overlap.
std::optional<std::string_view> between(std::string_view line, std::string_view prefix, std::string_view suffix) {
  // The size test keeps one byte from serving both ends. "Updated files." is 14 bytes, while
  // "Updated " and " files." need 15, so it is refused although both tests on the ends would pass.
  if (line.size() < prefix.size() + suffix.size() || !line.starts_with(prefix) || !line.ends_with(suffix)) {
    return std::nullopt;
  }
  return line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
}

// The text between `prefix` and a closing character, the line being longer
// than the prefix.
std::optional<std::string_view> closed_by(std::string_view line, std::string_view prefix, char close) {
  // The line must be longer than the prefix because a prefix may itself end in the closing
  // character: "tag '" alone would pass both other tests, and the length below would wrap under
  // zero. "tag ''" is the shortest hit and gives an empty view.
  if (line.size() <= prefix.size() || !line.starts_with(prefix) || !line.ends_with(close)) return std::nullopt;
  return line.substr(prefix.size(), line.size() - prefix.size() - 1);
}

using Split = std::pair<std::string_view, std::string_view>;

std::optional<Split> split_first(std::string_view s, std::string_view sep) { return text::split_once(s, sep); }

// "{}" of `templ` filled left to right.
std::string fill(std::string_view templ, std::initializer_list<std::string_view> values) {
  std::string out;
  auto value = values.begin();
  size_t copied = 0;
  for (size_t at = templ.find("{}"); at != std::string_view::npos; at = templ.find("{}", copied)) {
    out.append(templ.substr(copied, at - copied));
    // A placeholder with no value left becomes empty text, and values beyond the last placeholder
    // are ignored.
    if (value != values.end()) out.append(*value++);
    copied = at + 2;
  }
  out.append(templ.substr(copied));
  return out;
}

// Every `from` of `s` replaced, pair after pair.
std::string replaced(std::string_view s, std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
  std::string out(s);
  // Each pair works on the result of the pairs before it, so a longer text has to stand before a
  // shorter one that it contains.
  for (const auto& [from, to] : pairs) out = text::replace_all(out, from, to);
  return out;
}

std::string_view trim_trailing(std::string_view s, char c) { return text::trim_end_byte(s, c); }

// The shorter-only step every template row ends with.
Verdict shorter(std::string_view line, std::string candidate) {
  return prefer_shorter_line(line, std::move(candidate));
}

// A prefix row whose output is a template of the rest.
Verdict prefix_rule(std::string_view line, std::string_view inner, std::string_view prefix, std::string_view templ) {
  if (std::optional<std::string_view> rest = after(inner, prefix)) return shorter(line, fill(templ, {*rest}));
  return std::nullopt;
}

// An index past the end answers false instead of reading out of range.
bool char_at(std::string_view s, size_t i, char c) { return i < s.size() && s[i] == c; }

// ---- Group 1: raw-line prefixes -----------------------------------------------

Verdict group_raw_prefixes(std::string_view line) {
  struct Row {
    std::string_view prefix;
    std::string_view templ;
  };
  static constexpr Row kLead[] = {
      {"git grep ", "git g {}"},        {"darcs amend ", "amend {}"}, {"Amending patch for: ", "amend: {}"},
      {"Old message: ", "old: {}"},     {"New message: ", "new: {}"},
  };
  for (const Row& row : kLead) {
    if (Verdict v = prefix_rule(line, line, row.prefix, row.templ)) return v;
  }
  // The flags carry a space on both sides, so "--title=x" stays as typed. With no such flag in the
  // line the candidate equals the line, and the rule still decides.
  if (line.starts_with("gh pr create ")) return shorter(line, replaced(line, {{" --title ", " -t "}, {" --body ", " -b "}}));
  if (Verdict v = prefix_rule(line, line, "Modified files: ", "M {}")) return v;
  if (line.starts_with("gh issue create ")) {
    return shorter(line, replaced(line, {{" --title ", " -t "}, {" --body ", " -b "}}));
  }
  if (line.starts_with("glab mr create ")) {
    return shorter(line, replaced(line, {{" --title ", " -t "}, {" --description ", " -d "}, {" --target-branch ", " -b "}}));
  }
  if (line.starts_with("glab issue create ") || line.starts_with("bitbucket pr create ")) {
    return shorter(line, replaced(line, {{" --title ", " -t "}, {" --description ", " -d "}}));
  }
  if (line.starts_with("az repos create ")) {
    return shorter(line, replaced(line, {{" --name ", " -n "}, {" --project ", " -p "}, {" --source-control ", " -s "}}));
  }
  if (std::optional<std::string_view> rest = after(line, "az repos delete ")) {
    // " --yes" has no trailing space so that it also matches as the last word: "az repos delete
    // --id 7 --yes" becomes "az repos del --id 7 -y".
    return shorter(line, replaced("az repos del " + std::string(*rest), {{" --project ", " -p "}, {" --yes", " -y"}}));
  }
  static constexpr Row kFields[] = {
      {"issue #", "i#{}"},        {"Labels: ", "labels:{}"}, {"Assignees: ", "asg:{}"}, {"Author: ", "au:{}"},
      {"State: ", "st:{}"},       {"Description: ", "desc:{}"}, {"Files: ", "files:{}"},
  };
  for (const Row& row : kFields) {
    if (Verdict v = prefix_rule(line, line, row.prefix, row.templ)) return v;
  }
  // Exact lines return their short form directly, since a fixed text known to be shorter needs no
  // length test.
  if (line == "Public: true") return "public:y";
  if (line == "Public: false") return "public:n";
  static constexpr Row kMore[] = {{"Created: ", "created:{}"}, {"URL: ", "url {}"}, {"Source: ", "src {}"}};
  for (const Row& row : kMore) {
    if (Verdict v = prefix_rule(line, line, row.prefix, row.templ)) return v;
  }
  // A reflog entry that fits none of the three shapes below is left undecided, so later groups may
  // still take it.
  if (std::optional<std::string_view> rest = after(line, "HEAD@{")) {
    // Both splits must succeed. "HEAD@{2}: checkout: moving from main to dev" gives 2, main and
    // dev, and comes out as "HEAD@{2}: co main->dev".
    if (auto nt = split_first(*rest, "}: checkout: moving from ")) {
      if (auto ab = split_first(nt->second, " to ")) {
        return shorter(line, fill("HEAD@{{}}: co {}->{}", {nt->first, ab->first, ab->second}));
      }
    }
    // The quote before the branch name belongs to this separator and the closing one to the next,
    // so "Merge branch 'dev' into main" leaves the bare names and ends as "merge dev->main".
    if (auto nt = split_first(*rest, "}: commit (merge): Merge branch '")) {
      if (auto ab = split_first(nt->second, "' into ")) {
        return shorter(line, fill("HEAD@{{}}: merge {}->{}", {nt->first, ab->first, ab->second}));
      }
    }
    if (auto nm = split_first(*rest, "}: commit: ")) {
      return shorter(line, fill("HEAD@{{}}: c {}", {nm->first, nm->second}));
    }
  }
  return std::nullopt;
}

// ---- Group 2: decorated lines of code-hosting clients ------------------------------

Verdict group_decorated(std::string_view line) {
  size_t start = 0;
  while (start < line.size() && line[start] != '#' && !text::is_ascii_letter(line[start]) &&
         !text::is_ascii_digit(line[start])) {
    ++start;
  }
  // With nothing skipped the line is plain text, and these rows do not apply to it. A line made
  // only of decoration leaves an empty `inner`, which matches no row.
  if (start == 0) return std::nullopt;
  const std::string_view inner = line.substr(start);
  static constexpr std::pair<std::string_view, std::string_view> kRows[] = {
      {"Created pull request ", "pr+ {}"},  {"Labeled as ", "label {}"},
      {"Created issue ", "issue+ {}"},      {"Created PR ", "pr+ {}"},
      {"Deleted branch ", "del-branch {}"}, {"Created merge request ", "mr+ {}"},
      {"Repository created: ", "repo+ {}"}, {"Repository deleted: ", "repo- {}"},
      {"Merged pull request ", "merged {}"},
  };
  for (const auto& [prefix, templ] : kRows) {
    if (Verdict v = prefix_rule(line, inner, prefix, templ)) return v;
  }
  return std::nullopt;
}

// ---- Group 3: repository-tool status lines ------------------------------------------

// "Label  2024/01/02   10:11:12 rel1 'x'": a dated label line.
Verdict dated_label(std::string_view line) {
  const std::optional<Split> aq = split_first(line, " '");
  if (!aq) return std::nullopt;
  const std::vector<std::string_view> w = text::split_whitespace(aq->first);
  if (w.size() != 4) return std::nullopt;
  if (w[1].size() != 10 || !char_at(w[1], 4, '/') || !char_at(w[1], 7, '/')) return std::nullopt;
  if (w[2].size() != 8 || !char_at(w[2], 2, ':') || !char_at(w[2], 5, ':')) return std::nullopt;
  // The seconds go and runs of blanks shrink to one, so "10:11:12" is written as "10:11". The
  // trailing quote is trimmed first because the template writes its own.
  return shorter(line, fill("{} {} {} {} '{}'", {w[0], w[1], w[2].substr(0, 5), w[3], trim_trailing(aq->second, '\'')}));
}

Verdict group_repo_status(std::string_view line) {
  if (line == "repo status") return "repo st";
  if (Verdict v = prefix_rule(line, line, " - Modified: ", "M {}")) return v;
  if (Verdict v = prefix_rule(line, line, " - Added: ", "A {}")) return v;
  if (std::optional<std::string_view> rest = after(line, "project ")) {
    if (auto nt = split_first(*rest, " branch ")) {
      // Splitting at the last " (" leaves an earlier one inside the branch name alone. "project
      // tools/ branch main (dirty)" yields "tools/", "main" and "dirty)", then "p tools@main d".
      if (auto bs = text::rsplit_once(nt->second, " (")) {
        const std::string_view state = trim_trailing(bs->second, ')');
        // A state other than these two has no short mark, so the line stays undecided and moves on
        // to the rules below.
        if (state == "clean" || state == "dirty") {
          return shorter(line, fill("p {}@{} {}", {trim_trailing(nt->first, '/'), bs->first, state == "clean" ? "c" : "d"}));
        }
      }
    }
  }
  if (Verdict v = dated_label(line)) return v;
  if (line == "Sync completed.") return "sync done";
  return std::nullopt;
}

// ---- Group 4: per-file status lines ------------------------------------------------------

Verdict suffix_rule(std::string_view line, std::string_view suffix, std::string_view templ) {
  if (!line.ends_with(suffix)) return std::nullopt;
  return shorter(line, fill(templ, {line.substr(0, line.size() - suffix.size())}));
}

// A split whose right side must end in `close`: "{}" filled with the right
// side without that character, then the left side.
Verdict closed_split_rule(std::string_view line, std::string_view sep, char close, std::string_view templ) {
  const std::optional<Split> lr = split_first(line, sep);
  if (!lr || lr->second.empty() || !lr->second.ends_with(close)) return std::nullopt;
  return shorter(line, fill(templ, {lr->second.substr(0, lr->second.size() - 1), lr->first}));
}

// The suffixes are tested at the very end of the line and none is the ending of another, so " -
// added" does not catch "a.c - added for add", which reaches its own row further down.
Verdict group_file_status(std::string_view line) {
  if (Verdict v = suffix_rule(line, " - updated", "U {}")) return v;
  if (Verdict v = suffix_rule(line, " - added", "A {}")) return v;
  if (Verdict v = closed_split_rule(line, " - resolved using '", '\'', "resolved({}) {}")) return v;
  if (Verdict v = suffix_rule(line, " - reverted", "R {}")) return v;
  if (Verdict v = suffix_rule(line, " - opened for edit", "E {}")) return v;
  if (Verdict v = suffix_rule(line, " - added for add", "A {}")) return v;
  if (Verdict v = suffix_rule(line, " - deleted for delete", "D {}")) return v;
  return closed_split_rule(line, " - skipped (", ')', "skip({}) {}");
}

// ---- Group 5: Perforce -------------------------------------------------------------------

Verdict group_perforce(std::string_view line) {
  // The prefix has no trailing space, so the bare command matches too. Any arguments bring their
  // own space: "p4 branches -u bob" becomes "branches -u bob".
  if (Verdict v = prefix_rule(line, line, "p4 branches", "branches{}")) return v;
  if (Verdict v = prefix_rule(line, line, "p4 move ", "mv {}")) return v;
  if (Verdict v = prefix_rule(line, line, "p4 integrate ", "integrate {}")) return v;
  if (Verdict v = prefix_rule(line, line, "p4 filelog ", "filelog {}")) return v;
  // The line names the new place first, while the output reads from old to new, so the halves are
  // swapped: "new.c - moved from old.c" becomes "mv old.c -> new.c".
  if (auto lr = split_first(line, " - moved from ")) return shorter(line, fill("mv {} -> {}", {lr->second, lr->first}));
  if (Verdict v = prefix_rule(line, line, "p4 tag ", "tag {}")) return v;
  if (std::optional<std::string_view> rest = after(line, "Tag ")) {
    if (auto ab = split_first(*rest, " marked on ")) return shorter(line, fill("tag {} on {}", {ab->first, ab->second}));
  }
  if (Verdict v = prefix_rule(line, line, "p4 passwd ", "passwd {}")) return v;
  if (line == "Password updated.") return "passwd updated";
  return std::nullopt;
}

// ---- Group 6: CVS --------------------------------------------------------------------------

// "M 2024-01-02 10:11 +0000 bob ...": a history record without its time.
Verdict history_record(std::string_view line) {
  const std::vector<std::string_view> w = text::split_whitespace(line);
  if (w.size() < 5 || w[0].size() != 1) return std::nullopt;
  if (w[1].size() != 10 || !char_at(w[1], 4, '-') || !char_at(w[1], 7, '-')) return std::nullopt;
  if (w[2].size() != 5 || !char_at(w[2], 2, ':')) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < w.size(); ++i) {
    // Word 2 is the time. The zone after it stays, so the example above turns into "M 2024-01-02
    // +0000 bob ...".
    if (i == 2) continue;
    // Joining with single blanks also removes the padding between columns.
    if (!out.empty()) out.push_back(' ');
    out.append(w[i]);
  }
  return shorter(line, std::move(out));
}

Verdict group_cvs(std::string_view line) {
  if (Verdict v = prefix_rule(line, line, "cvs checkout ", "checkout {}")) return v;
  // Has to stand before the next row, whose prefix also matches here: "cvs checkout: Updating src"
  // would otherwise become "checkout: Updating src" and not "updating src".
  if (Verdict v = prefix_rule(line, line, "cvs checkout: Updating ", "updating {}")) return v;
  if (Verdict v = prefix_rule(line, line, "cvs checkout: ", "checkout: {}")) return v;
  if (Verdict v = prefix_rule(line, line, "cvs tag ", "tag {}")) return v;
  // The opening mark is a backquote and the closing one an apostrophe, so the prefix holds the
  // first and `closed_by` removes the second.
  if (auto dir = closed_by(line, "cvs tag: Tagging `", '\'')) return shorter(line, fill("tagging {}", {*dir}));
  if (Verdict v = prefix_rule(line, line, "cvs edit ", "edit {}")) return v;
  if (std::optional<std::string_view> rest = after(line, "cvs edit: `")) {
    // The quote that closes the file name is part of the replaced text: "a.c' is already marked as
    // being edited by bob" becomes "a.c edited by bob".
    return shorter(line, replaced(*rest, {{"' is already marked as being edited by ", " edited by "}}));
  }
  if (Verdict v = prefix_rule(line, line, "cvs unedit ", "unedit {}")) return v;
  if (Verdict v = prefix_rule(line, line, "You have no outstanding edits to ", "no edits: {}")) return v;
  if (Verdict v = prefix_rule(line, line, "cvs history ", "history {}")) return v;
  // The shape test comes last, after the literal rows, and its nullopt is also the answer of the
  // group.
  return history_record(line);
}

// ---- Group 7: Bazaar, Fossil, merges and transfer summaries ----------------------------------

// A prefix row whose rest is rewritten before it fills the template.
Verdict rewritten_rest_rule(std::string_view line, std::string_view prefix, std::string_view templ,
                            std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
  std::optional<std::string_view> rest = after(line, prefix);
  if (!rest) return std::nullopt;
  // The string from `replaced` is a temporary that `fill` sees only through a view. It lives until
  // the end of this statement, and `fill` has copied it by then; storing the view for later use
  // would leave it dangling.
  return shorter(line, fill(templ, {replaced(*rest, pairs)}));
}

Verdict group_bzr_fossil(std::string_view line) {
  if (Verdict v = prefix_rule(line, line, "Checking in ", "checkin {}")) return v;
  if (line == "initial version") return "init";
  if (Verdict v = prefix_rule(line, line, "bzr merge", "merge{}")) return v;
  if (Verdict v = prefix_rule(line, line, "Merging from: ", "from: {}")) return v;
  if (line == "All changes applied successfully.") return "merged ok";
  if (Verdict v = prefix_rule(line, line, "bzr branch ", "branch {}")) return v;
  // The match includes the full stop, so the sentence end goes with the word: "Branched 12
  // revisions." becomes "branched 12 revs".
  if (Verdict v = rewritten_rest_rule(line, "Branched ", "branched {}", {{" revisions.", " revs"}})) return v;
  if (Verdict v = prefix_rule(line, line, "bzr revert ", "revert {}")) return v;
  if (Verdict v = prefix_rule(line, line, " reverted ", "R {}")) return v;
  if (Verdict v = prefix_rule(line, line, "bzr commit ", "commit {}")) return v;
  if (Verdict v = prefix_rule(line, line, "Committing to: ", "to: {}")) return v;
  if (Verdict v = prefix_rule(line, line, "modified ", "M {}")) return v;
  // The full stop must be there for this rule to hold: "Committed revision 12." gives "r12".
  if (auto rev = closed_by(line, "Committed revision ", '.')) return shorter(line, fill("r{}", {*rev}));
  if (Verdict v = rewritten_rest_rule(line, "Pulled ", "pulled {}", {{" revisions.", " revs"}})) return v;
  if (Verdict v = rewritten_rest_rule(line, "Total ", "total {}", {{" revisions in branch", " revs"}})) return v;
  if (Verdict v = prefix_rule(line, line, "bzr missing ", "missing {}")) return v;
  if (Verdict v = prefix_rule(line, line, "These commits are missing from ", "missing from {}")) return v;
  if (Verdict v = prefix_rule(line, line, "Undo successful: ", "undo: {}")) return v;
  if (line == "Stash changes:") return "stash:";
  if (Verdict v = prefix_rule(line, line, "fossil merge ", "merge {}")) return v;
  if (std::optional<std::string_view> rest = after(line, "Pulling from ")) {
    return shorter(line, fill("pull {}", {trim_trailing(*rest, '.')}));
  }
  // This exact line and the revision row below come before the general "Merging " row, which would
  // take both.
  if (line == "Merging differences between repository URLs") return "repo-merge";
  // The template puts back the "r" that the prefix used up, so "Merging r12 through r15" becomes
  // "merge r12..r15". A word that merely starts with r is kept whole: "Merging release" gives
  // "merge release", as the next row would.
  if (Verdict v = rewritten_rest_rule(line, "Merging r", "merge r{}", {{" through r", "..r"}})) return v;
  if (Verdict v = prefix_rule(line, line, "Merging ", "merge {}")) return v;
  if (auto lr = split_first(line, " files updated, ")) {
    constexpr std::string_view kMerged = " files merged";
    // The size 13 is the length of `kMerged`. "3 files updated, 1 files merged" becomes "3
    // updated,1 merged", while a summary that goes on after "merged" fails this test and is left
    // to later rules.
    if (lr->second.size() >= 13 && lr->second.ends_with(kMerged)) {
      return shorter(line, fill("{} updated,{} merged", {lr->first, lr->second.substr(0, lr->second.size() - kMerged.size())}));
    }
  }
  if (Verdict v = prefix_rule(line, line, "fossil sync", "sync{}")) return v;
  if (std::optional<std::string_view> rest = after(line, "Sync with ")) {
    return shorter(line, fill("sync {}", {trim_trailing(*rest, '.')}));
  }
  // The pairs also close up the list: "Pull: 3 commits, 2 files" turns into "Pull: 3c,2f".
  if (Verdict v = rewritten_rest_rule(line, "Pull: ", "Pull: {}", {{" commits", "c"}, {" files", "f"}, {", ", ","}})) {
    return v;
  }
  if (Verdict v = rewritten_rest_rule(line, "Push: ", "Push: {}",
                                      {{" commits", "c"}, {" files", "f"}, {" file", "f"}, {", ", ","}})) {
    return v;
  }
  if (std::optional<std::string_view> rest = after(line, "... #")) {
    if (auto rt = split_first(*rest, " change ")) {
      // Some text has to follow the change number, or the rule does not hold. "... #3 change 1042
      // edit on 2024/01/02 by bob" becomes "#3 ch1042 edit on 2024/01/02 bob".
      if (auto cu = split_first(rt->second, " ")) {
        return shorter(line, fill("#{} ch{} {}", {rt->first, cu->first, replaced(cu->second, {{" by ", " "}})}));
      }
    }
  }
  if (line == "Done.") return "done";
  return std::nullopt;
}

// ---- Group 8: Mercurial and general rules --------------------------------------------------------

Verdict group_hg(std::string_view line) {
  if (Verdict v = prefix_rule(line, line, "hg transplant ", "transplant {}")) return v;
  // Looks for " = " anywhere in the line, so a line that holds it does not reach the rows below or
  // the last group. Only the first one loses its blanks: "ui.username = bob" becomes
  // "ui.username=bob".
  if (auto lr = split_first(line, " = ")) return shorter(line, fill("{}={}", {lr->first, lr->second}));
  if (Verdict v = prefix_rule(line, line, "removed: ", "rm {}")) return v;
  for (const auto& [prefix, templ] : {std::pair<std::string_view, std::string_view>{"copying ", "cp {} -> {}"},
                                      {"moving ", "mv {} -> {}"}}) {
    if (std::optional<std::string_view> rest = after(line, prefix)) {
      // Without " to " the loop goes on and the line stays open for later rules, so a message
      // about a single path is not forced into the arrow form.
      if (auto ab = split_first(*rest, " to ")) return shorter(line, fill(templ, {ab->first, ab->second}));
    }
  }
  if (Verdict v = prefix_rule(line, line, "archive created: ", "archive: {}")) return v;
  if (auto n = between(line, "verified ", " changesets")) return shorter(line, fill("verified {} csets", {*n}));
  if (Verdict v = prefix_rule(line, line, "checking ", "check {}")) return v;
  if (Verdict v = prefix_rule(line, line, "crosschecking ", "crosscheck {}")) return v;
  if (auto lr = split_first(line, " (")) {
    static constexpr std::pair<std::string_view, std::string_view> kPhases[] = {
        {"draft)", "d"}, {"inactive)", "i"}, {"public)", "p"}};
    for (const auto& [phase, mark] : kPhases) {
      // The whole text after the first " (" must equal the phase. "5:abc (draft)" becomes "5:abc
      // d", but "fix (ui) (draft)" does not match, because its right side is "ui) (draft)".
      if (lr->second == phase) return shorter(line, fill("{} {}", {lr->first, mark}));
    }
  }
  if (Verdict v = rewritten_rest_rule(line, "Components: ", "Components:{}", {{" revisions", " revs"}, {", ", ","}})) {
    return v;
  }
  if (Verdict v = prefix_rule(line, line, "transplanting ", "xplant {}")) return v;
  if (Verdict v = rewritten_rest_rule(line, "transplanted ", "transplanted {}", {{" revisions", " revs"}})) return v;
  // Removes the quotes around Id only; other quoted arguments stay as they were typed.
  if (Verdict v = rewritten_rest_rule(line, "svn propset ", "propset {}", {{"\"Id\"", "Id"}})) return v;
  if (std::optional<std::string_view> rest = after(line, "property '")) {
    // The separator takes the quotes between the two names, and the trim takes the last one:
    // "property 'svn:ignore' set on 'src'" gives "prop svn:ignore set src".
    if (auto ab = split_first(*rest, "' set on '")) {
      return shorter(line, fill("prop {} set {}", {ab->first, trim_trailing(ab->second, '\'')}));
    }
  }
  static constexpr std::pair<std::string_view, std::string_view> kPrefixes[] = {
      {"cloning from ", "clone: {}"}, {"destination directory: ", "dest: {}"}};
  for (const auto& [prefix, templ] : kPrefixes) {
    if (Verdict v = prefix_rule(line, line, prefix, templ)) return v;
  }
  if (line == "requesting all changes") return "requesting changes";
  if (line == "adding changesets") return "adding csets";
  if (Verdict v = prefix_rule(line, line, "pulling from ", "pull: {}")) return v;
  if (line == "no changes found") return "no changes";
  if (line == "searching for changes") return "searching changes";
  if (Verdict v = prefix_rule(line, line, "pushing to ", "push: {}")) return v;
  if (line == "committing files:") return "commit files:";
  static constexpr std::pair<std::string_view, std::string_view> kProgress[] = {
      {"updating to changeset ", "update: {}"}, {"working directory now at ", "wd: {}"},
      {"committed changeset ", "committed: {}"}, {"merging with ", "merge {}"}};
  for (const auto& [prefix, templ] : kProgress) {
    if (Verdict v = prefix_rule(line, line, prefix, templ)) return v;
  }
  if (line == "Merge completed") return "merge";
  if (Verdict v = prefix_rule(line, line, "backing out changeset ", "backout: {}")) return v;
  if (line == "rollback completed") return "rollback done";
  if (Verdict v = prefix_rule(line, line, "backed out changeset ", "backed-out: {}")) return v;
  if (Verdict v = prefix_rule(line, line, "shelved as ", "shelved:{}")) return v;
  if (std::optional<std::string_view> rest = after(line, "tag '")) {
    // Handles a tag name followed by more text, as in "tag 'v1' added", which becomes "tag:v1
    // added". If either part is blank, the line falls through to the rule for a name alone.
    if (auto ab = split_first(*rest, "' ")) {
      const std::string_view a = text::trim(ab->first);
      const std::string_view b = text::trim(ab->second);
      if (!a.empty() && !b.empty()) return shorter(line, fill("tag:{} {}", {a, b}));
    }
  }
  if (auto name = closed_by(line, "tag '", '\'')) {
    const std::string_view tag = text::trim(*name);
    if (!tag.empty()) return shorter(line, fill("tag:{}", {tag}));
  }
  if (line == "Export complete.") return "export done";
  if (line == "Cleanup completed.") return "cleanup done";
  return std::nullopt;
}

// ---- Group 9: Subversion and Git -------------------------------------------------------------------

Verdict trimmed_rest_rule(std::string_view line, std::string_view prefix, std::string_view templ) {
  if (std::optional<std::string_view> rest = after(line, prefix)) return shorter(line, fill(templ, {text::trim(*rest)}));
  return std::nullopt;
}

Verdict group_svn_git(std::string_view line) {
  // An empty string is a decision, not a miss: the caller gets an empty line back and no later
  // rule runs. The other empty returns in this group work the same way.
  if (line == "Updating '.':" || line == "Updating \".\":") return "";
  if (line.starts_with("Switched to new URL: ")) return shorter(line, "switched");
  if (std::optional<std::string_view> rest = after(line, "Relocated '")) {
    // Only the old location is kept; `ab->second`, the new URL, is left out of the output.
    if (auto ab = split_first(*rest, "' to new URL ")) return shorter(line, fill("relocated: {}", {ab->first}));
  }
  if (Verdict v = prefix_rule(line, line, "-- Non-conflicting: ", "ok: {}")) return v;
  if (Verdict v = prefix_rule(line, line, "Importing into ", "import: {}")) return v;
  if (Verdict v = prefix_rule(line, line, "Importing ", "I {}")) return v;
  if (Verdict v = trimmed_rest_rule(line, "Sending ", "M {}")) return v;
  if (Verdict v = trimmed_rest_rule(line, "Adding ", "A {}")) return v;
  if (Verdict v = trimmed_rest_rule(line, "Deleting ", "D {}")) return v;
  if (line.starts_with("Transmitting file data")) return "";
  if (auto strategy = between(line, "Merge made by the '", "' strategy.")) {
    return shorter(line, fill("merge: {}", {*strategy}));
  }
  if (Verdict v = prefix_rule(line, line, "Auto-merging ", "auto:{}")) return v;
  if (std::optional<std::string_view> rest = after(line, "* ")) {
    if (auto ab = split_first(*rest, " @ ")) {
      return shorter(line, fill("*{}@{}", {text::trim(ab->first), text::trim(ab->second)}));
    }
  }
  // Takes the indented lines that have no colon and do not begin with " -", and only removes their
  // indentation. Rules further down therefore see a line with a leading space only if it has a
  // colon or starts with " -".
  if (line.starts_with(' ') && line.find(':') == std::string_view::npos && !line.starts_with(" -")) {
    return std::string(text::trim_start(line));
  }
  if (Verdict v = prefix_rule(line, line, "CONFLICT (content): Merge conflict in ", "conflict(content): {}")) return v;
  if (line == "Automatic merge failed; fix conflicts and then commit the result.") {
    return "merge failed: fix conflicts then commit";
  }
  // This form needs the closing quote at the end of the line. "Switched to branch 'dev' in /w"
  // does not end that way and goes on to the split below, which gives "branch: dev @ /w".
  if (auto name = closed_by(line, "Switched to branch '", '\'')) return shorter(line, fill("branch: {}", {*name}));
  if (auto name = closed_by(line, "Switched to branch \"", '"')) return shorter(line, fill("branch: {}", {*name}));
  if (std::optional<std::string_view> rest = after(line, "Switched to branch '")) {
    if (auto ab = split_first(*rest, "' in ")) return shorter(line, fill("branch: {} @ {}", {ab->first, ab->second}));
  }
  if (auto name = closed_by(line, "Switched to a new branch '", '\'')) {
    return shorter(line, fill("new-branch: {}", {*name}));
  }
  if (Verdict v = prefix_rule(line, line, "Previous HEAD position was ", "prev-head: {}")) return v;
  if (Verdict v = prefix_rule(line, line, "git bisect bad ", "bisect bad {}")) return v;
  if (Verdict v = prefix_rule(line, line, "git bisect good ", "bisect good {}")) return v;
  // The first pair takes the blanks around its phrase and puts them back, so the words stay apart:
  // "5 revisions left to test after this (roughly 3 steps)" becomes "5 revs left (~3 steps)".
  if (Verdict v = rewritten_rest_rule(line, "Bisecting: ", "bisecting: {}",
                                      {{" revisions left to test after this ", " revs left "}, {"(roughly ", "(~"}})) {
    return v;
  }
  if (auto name = between(line, "Current branch ", " is up to date.")) return shorter(line, fill("up-to-date: {}", {*name}));
  if (auto name = between(line, "Your branch is up to date with '", "'.")) {
    return shorter(line, fill("up-to-date: {}", {*name}));
  }
  if (auto commit = closed_by(line, "Reverting commit ", ':')) return shorter(line, fill("revert: {}", {*commit}));
  const std::string_view unindented = text::trim_start(line);
  if (unindented.starts_with("This reverts commit ") || unindented.starts_with("which was originally committed on ")) {
    return "";
  }
  if (auto commit = between(line, "Automatic revert of commit ", " completed successfully.")) {
    return shorter(line, fill("revert ok: {}", {*commit}));
  }
  if (line == "Changes made:") return "";
  if (auto commit = between(line, "Commit '", "' reset to HEAD.")) return shorter(line, fill("reset: {} -> HEAD", {*commit}));
  if (Verdict v = prefix_rule(line, line, "Restored path: ", "restored: {}")) return v;
  if (Verdict v = prefix_rule(line, line, "Discarded changes in ", "discarded: {}")) return v;
  if (auto rev = closed_by(line, "Updated to revision ", '.')) return shorter(line, fill("rev: {}", {*rev}));
  // Both this row and the one above start with "Updated ", but their endings keep them apart:
  // "Updated 3 files." gives "files: +3", and "Updated to revision 12." gives "rev: 12".
  if (auto count = between(line, "Updated ", " files.")) return shorter(line, fill("files: +{}", {*count}));
  if (Verdict v = prefix_rule(line, line, "Reverted ", "R {}")) return v;
  if (std::optional<std::string_view> rest = after(line, "Submodule path '")) {
    if (auto ab = split_first(*rest, "': checked out '")) {
      return shorter(line, fill("submodule: {} @ {}", {ab->first, trim_trailing(ab->second, '\'')}));
    }
  }
  if (std::optional<std::string_view> rest = after(line, "Submodule '")) {
    if (auto ab = split_first(*rest, "' (")) {
      return shorter(line, fill("submodule: {} <{}>", {ab->first, trim_trailing(ab->second, ')')}));
    }
  }
  if (Verdict v = prefix_rule(line, line, "Resolved conflict at ", "resolved: {}")) return v;
  if (auto path = between(line, "'", "' unlocked.")) return shorter(line, fill("unlock {}", {*path}));
  // Only the outer quotes and the full stop are removed here; the inner quotes are part of the
  // next separator. "'a.c' locked by user 'bob'." leaves "a.c' locked by user 'bob" and then "lock
  // a.c by bob".
  if (auto locked = between(line, "'", "'.")) {
    if (auto ab = split_first(*locked, "' locked by user '")) return shorter(line, fill("lock {} by {}", {ab->first, ab->second}));
  }
  return std::nullopt;
}

// An echoed command of a tool stays as typed; the tool's own progress lines
// ("cvs commit: Examining .") start with the same word but are messages.
bool guarded_command(std::string_view line, const VcsRouteContext& routes) {
  if (!infer_tool_from_explicit_command(line, routes)) return false;
  const std::vector<std::string_view> words = text::split_whitespace(text::trim_start(line));
  // A second word ending in a colon marks a message: in "cvs commit: Examining ." it is "commit:",
  // so the rules may shorten the line. A tool name alone has no second word and counts as a
  // command.
  return words.size() < 2 || !words[1].ends_with(':');
}

}  // namespace

std::string prefer_shorter_line(std::string_view line, std::string candidate) {
  // The candidate must be shorter in bytes; on a tie the original line is kept.
  if (candidate.size() < line.size()) return candidate;
  return std::string(line);
}

std::string compact_common_vcs_ack_line(std::string_view line, const VcsRouteContext& routes) {
  // Runs before the groups, so their rows for echoed commands, such as "p4 tag ", see only lines
  // for which the routes infer no tool.
  if (guarded_command(line, routes)) return std::string(line);
  using Group = Verdict (*)(std::string_view);
  // The order is the priority between groups. " reverted a.c" becomes "R a.c" in the Bazaar group;
  // if the last group came first, its indentation rule would make it "reverted a.c".
  static constexpr Group kGroups[] = {group_raw_prefixes, group_decorated, group_repo_status,
                                      group_file_status,  group_perforce,  group_cvs,
                                      group_bzr_fossil,   group_hg,        group_svn_git};
  for (Group group : kGroups) {
    // Tests whether a verdict exists, not whether its text is empty, so a rule that returns ""
    // really does blank the line.
    if (Verdict v = group(line)) return std::move(*v);
  }
  return std::string(line);
}

}  // namespace quellarix::plugins::vcs_plugin::methods
