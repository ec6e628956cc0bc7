// The plugin's own content detectors: one cheap, permissive predicate per tool
// and kind of output. A needle naming the command anywhere is enough; the
// content tests look at prefixes of single lines. Tool classification asks
// them in a fixed order; the router asks the git and diff ones.
#include <algorithm>
#include <array>
#include <initializer_list>

#include "core/regex/folded_literals.hpp"
#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "plugins/vcs_plugin/methods.hpp"
#include "plugins/vcs_plugin/patterns.hpp"

namespace quellarix::plugins::vcs_plugin::methods {
namespace {

namespace text = core::text;
using patterns::short_status_re;
using patterns::status_path_re;
using Needles = std::initializer_list<std::string_view>;

// The predicate is called in place on one line after another and the first hit ends the scan, so a
// predicate must not count on seeing the whole text.
template <class Pred>
bool any_line(std::string_view s, Pred&& pred) {
  for (std::string_view line : text::each_line(s)) {
    if (pred(line)) return true;
  }
  return false;
}

// The line after its leading White_Space starts with the prefix, case-sensitive.
bool starts(std::string_view line, std::string_view prefix) {
  // Trailing blanks stay on the line, so a prefix that ends in a blank, such as "commit ", needs
  // that blank in the text: "commits" does not pass.
  return text::trim_start(line).starts_with(prefix);
}

// The same with the line's ASCII letters lower-cased (the prefix is lower case).
bool starts_any_case(std::string_view line, std::string_view prefix) {
  return text::starts_with_ignore_ascii_case(text::trim_start(line), prefix);
}

bool some_line_starts(std::string_view s, std::string_view prefix) {
  return any_line(s, [&](std::string_view l) { return starts(l, prefix); });
}

bool some_line_starts_any_case(std::string_view s, std::string_view prefix) {
  return any_line(s, [&](std::string_view l) { return starts_any_case(l, prefix); });
}

// The prefixes are alternatives for a single line; one line that starts with one of them settles
// it.
bool some_line_starts_one_of(std::string_view s, Needles prefixes) {
  return any_line(s, [&](std::string_view l) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return starts(l, p); });
  });
}

bool is_hex_digit(char c) {
  // Written as ranges instead of std::isxdigit, which depends on the locale and is undefined for a
  // negative char, as a non-ASCII byte can be.
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "2024-01-31": three "-"-separated parts of 4, 2 and 2 ASCII digits.
bool is_iso_date(std::string_view w) {
  // The split must give exactly three parts, so "2024-01-31-x" with four is refused. The values
  // are not range-checked: "2024-99-99" passes.
  std::vector<std::string_view> parts = text::split(w, "-");
  return parts.size() == 3 && parts[0].size() == 4 && parts[1].size() == 2 && parts[2].size() == 2 &&
         text::is_ascii_digits(parts[0]) && text::is_ascii_digits(parts[1]) &&
         text::is_ascii_digits(parts[2]);
}

bool ends_dir_or_path(std::string_view w) { return w.ends_with('/') || looks_like_vcs_path(w); }

// A line of svn list output, plain or verbose; `t` is trimmed and not blank.
bool is_svn_listing_line(std::string_view t) {
  const std::vector<std::string_view> words = text::split_whitespace(t);
  // The verbose form: "2024-01-31 10:22 bob trunk/" has four words, starts with a date and ends in
  // a directory. The words between first and last are not looked at.
  if (words.size() >= 4 && (words.front() == "-" || is_iso_date(words.front())) &&
      ends_dir_or_path(words.back())) {
    return true;
  }
  // The plain form is a single word that fills the line. A name with a blank in it, "my dir/",
  // makes two words and fits neither form.
  return words.size() == 1 && words.front().size() == t.size() && ends_dir_or_path(t);
}

// Trailing "\r" removed and trimmed: the form the name-status tests take.
std::string_view status_line_form(std::string_view line) {
  return text::trim(text::trim_end_byte(line, '\r'));
}

// One fitting line among others is enough here, whereas looks_like_git_name_only_or_status needs
// all non-blank lines to fit.
bool some_line_is_name_status(std::string_view s) {
  return any_line(s, [](std::string_view l) { return looks_like_git_name_status_line(status_line_form(l)); });
}

// The second word of a "commit <hash>" line: seven or more hex digits,
// parentheses around it allowed.
bool has_commit_hash(std::string_view line) {
  if (!starts(line, "commit ")) return false;
  const std::vector<std::string_view> words = text::split_whitespace(line);
  // A line "commit " with nothing after it passes the prefix test but has one word, so this check
  // must come before words[1].
  if (words.size() < 2) return false;
  std::string_view hash = words[1];
  while (!hash.empty() && (hash.front() == '(' || hash.front() == ')')) hash.remove_prefix(1);
  while (!hash.empty() && (hash.back() == '(' || hash.back() == ')')) hash.remove_suffix(1);
  // Measured after the parentheses are gone: "(1a2b3c4)" leaves seven digits and passes,
  // "(1a2b3c)" leaves six and fails. The length test also keeps out an empty word, for which
  // all_of would be true.
  return hash.size() >= 7 && std::all_of(hash.begin(), hash.end(), is_hex_digit);
}

}  // namespace

// ---- Shared predicates -------------------------------------------------------

bool has_prefixed_lines(std::string_view s, std::span<const std::string_view> prefixes,
                        size_t min_count) {
  // Lines are counted, not distinct prefixes: two lines with the same key reach a min_count of 2.
  // A min_count of 0 still needs one matching line, since the test follows the increment.
  size_t count = 0;
  for (std::string_view line : text::each_line(s)) {
    const std::string_view t = text::trim(line);
    if (text::starts_with_any(t, prefixes)) {
      if (++count >= min_count) return true;
    }
  }
  return false;
}

bool looks_like_git_name_status_line(std::string_view line) {
  const std::vector<std::string_view> words = text::split_whitespace(line);
  if (words.size() < 2) return false;
  const std::string_view status = words[0];
  if (status.size() > 2) return false;
  for (char c : status) {
    if (std::string_view("?ACDMRTUX").find(c) == std::string_view::npos) return false;
  }
  // Words after the second are ignored, so for "R old.c -> new.c" the old path alone decides.
  return looks_like_vcs_path(words[1]);
}

bool looks_like_git_name_only_or_status(std::string_view s) {
  bool seen = false;
  for (std::string_view line : text::each_line(s)) {
    const std::string_view t = status_line_form(line);
    // Blank lines neither pass nor fail the text; they also leave `seen` unset, so a text of
    // nothing but blank lines ends as false.
    if (t.empty()) continue;
    // One line that is neither a status line nor a path rejects the whole text, which keeps prose
    // that mentions a path from counting as a listing.
    if (!looks_like_git_name_status_line(t) && !looks_like_vcs_path(t)) return false;
    seen = true;
  }
  return seen;
}

// ---- git ------------------------------------------------------------------------

// The status headings are searched for in one skipping pass each: both
// detectors run on every slice the plugin classifies as git output.
bool looks_like_git_status(std::string_view s) {
  // Built on the first call and kept for later ones. The headings may stand anywhere in a line,
  // not just at its start.
  static const core::regex::FoldedLiteralSet headings(
      {"on branch ", "changes not staged for commit:", "untracked files:"});
  return headings.contains_any(s);
}

// Looks for the parts of a status output that can remain without its "on branch " line: first the
// headings, then long-form path lines, then short-form lines. The cheap search over the whole text
// comes first, and the line scans run if it finds nothing.
bool looks_like_git_status_fragment(std::string_view s) {
  static const core::regex::FoldedLiteralSet headings(
      {"untracked files:", "changes not staged for commit:", "changes to be committed:", "(use \"git add",
       "(use \"git restore", "updating files:", "restored files:"});
  if (headings.contains_any(s)) return true;
  // An ASCII line without a line feed is read by hand, as the patterns
  // read it; any other goes to the pattern.
  const auto plain = [](std::string_view l) { return l.find('\n') == std::string_view::npos && text::all_ascii(l); };
  if (any_line(s, [&](std::string_view l) {
        // A quick refusal before the real reading. It must let through whatever the reader or the
        // pattern would accept, or such lines are lost.
        if (!patterns::may_match_status_path(l)) return false;
        const std::string_view t = text::trim_end_byte(l, '\r');
        // The hand reader and the pattern have to accept the same lines; a change to one belongs
        // in the other too, or the result would depend on whether a line is ASCII.
        return plain(t) ? patterns::read_status_path(t).has_value() : status_path_re().is_match(t);
      })) {
    return true;
  }
  return any_line(s, [&](std::string_view l) {
    // The short form may start with a blank column, as in " M file"; it is dropped before the line
    // is matched.
    const std::string_view t = text::trim_start(l);
    if (!patterns::may_match_short_status(t)) return false;
    if (plain(t)) {
      const std::optional<std::string_view> path = patterns::read_short_status_path(t);
      // Matching the short form is not enough: the path it yields must look like one, since a line
      // of prose can also start with a status letter and a blank.
      return path && looks_like_vcs_path(*path);
    }
    std::optional<core::regex::Captures> caps = short_status_re().captures(t);
    if (!caps) return false;
    std::optional<std::string_view> path = caps->name("path");
    return path && looks_like_vcs_path(*path);
  });
}

bool looks_like_git_diff(std::string_view s) {
  // "@@ -" also stands in the needles for svn and hg, so a unified hunk satisfies all three diff
  // detectors and the order in which they are asked decides. A bare list of paths counts as a diff
  // as well.
  return text::contains_any_ignore_ascii_case(s, {"diff --git ", "@@ -", "+++ b/", "--- a/"}) ||
         looks_like_git_name_only_or_status(s);
}

bool looks_like_git_show(std::string_view s) {
  // A "commit " line is required but its hash is not checked; what sets a show apart from a log is
  // the further evidence below: a diff, a change summary or a path on its own line.
  if (!some_line_starts(s, "commit ")) return false;
  return looks_like_git_diff(s) ||
         text::contains_any_ignore_ascii_case(s, {" files changed", " file changed", "insertion(+)", "deletion(-)"}) ||
         any_line(s, [](std::string_view l) { return looks_like_vcs_path(text::trim(l)); });
}

bool looks_like_git_log(std::string_view s) {
  // Unlike looks_like_git_show, a "commit " line counts here if a hash follows it, so "commit your
  // work" is no log.
  return some_line_starts(s, "git rebase -i ") || any_line(s, has_commit_hash);
}

// ---- svn ---------------------------------------------------------------------------

bool looks_like_svn_log(std::string_view s) {
  if (text::contains_any_ignore_ascii_case(s, {"svn log"})) return true;
  return any_line(s, [](std::string_view l) {
    // No digits are required after the 'r': "r41 | bob" passes, and so does "rows | 3".
    return text::trim_start(l).starts_with('r') && l.find('|') != std::string_view::npos;
  });
}

bool looks_like_svn_diff(std::string_view s) {
  // The blank in "index: " is part of the needle, and the match may lie anywhere in the text, not
  // just at a line start.
  return text::contains_any_ignore_ascii_case(s, {"svn diff", "index: ", "@@ -"});
}

bool looks_like_svn_info(std::string_view s) {
  static constexpr std::array<std::string_view, 5> kKeys = {"Path:", "URL:", "Repository Root:",
                                                            "Revision:", "Node Kind:"};
  // Two key lines are asked for because a lone "URL:" or "Path:" line turns up in many other
  // texts.
  return text::contains_any_ignore_ascii_case(s, {"svn info"}) || has_prefixed_lines(s, kKeys, 2);
}

bool looks_like_svn_list(std::string_view s) {
  if (text::contains_any_ignore_ascii_case(s, {"svn list"})) return true;
  return any_line(s, [](std::string_view l) {
    const std::string_view t = text::trim(l);
    // The empty test keeps the precondition of is_svn_listing_line. One fitting line is enough, so
    // a text with a single path on a line of its own passes.
    return !t.empty() && is_svn_listing_line(t);
  });
}

bool looks_like_svn_prop(std::string_view s) {
  return text::contains_any_ignore_ascii_case(s, {"svn propget", "svn proplist"}) ||
         some_line_starts(s, "Properties on ");
}

bool looks_like_svn_blame(std::string_view s) {
  if (text::contains_any_ignore_ascii_case(s, {"svn blame"})) return true;
  return any_line(s, [](std::string_view l) {
    const std::vector<std::string_view> words = text::split_whitespace(l);
    // "41 bob int x;" passes: a revision number or "-", then at least two more words. Any line
    // that starts with a number and has three words does too.
    return words.size() >= 3 && (words[0] == "-" || text::is_ascii_digits(words[0]));
  });
}

bool looks_like_svn_status(std::string_view s) {
  if (text::contains_ignore_ascii_case(s, "svn status")) return true;
  // Name-status lines alone could come from several tools, and looks_like_hg_status accepts them
  // without more; for svn one of these two phrases must stand in the text as well.
  if (!text::contains_any_ignore_ascii_case(s, {"checked out revision", "w155"})) return false;
  return some_line_is_name_status(s);
}

// ---- hg -------------------------------------------------------------------------------

bool looks_like_hg_log(std::string_view s) {
  return text::contains_any_ignore_ascii_case(s, {"hg log", "changeset:", "summary:"});
}

bool looks_like_hg_diff(std::string_view s) {
  return text::contains_any_ignore_ascii_case(s, {"hg diff", "diff -r ", "@@ -"});
}

bool looks_like_hg_status(std::string_view s) {
  return text::contains_any_ignore_ascii_case(s, {"hg status"}) || some_line_is_name_status(s);
}

// ---- p4 -------------------------------------------------------------------------------

bool looks_like_p4_changes(std::string_view s) {
  if (text::contains_any_ignore_ascii_case(s, {"p4 changes"})) return true;
  return any_line(s, [](std::string_view l) {
    const std::string_view t = text::trim_start(l);
    // Both words are needed but in either order, so "Change 12 on 2024/01/31 by bob" and "Change
    // 12 by bob on 2024/01/31" pass.
    return t.starts_with("Change ") && text::contains(t, " on ") && text::contains(t, " by ");
  });
}

bool looks_like_p4_describe(std::string_view s) {
  if (text::contains_ignore_ascii_case(s, "p4 describe")) return true;
  // The heading of a describe output can satisfy looks_like_p4_changes too, so the more specific
  // test has to be asked first where the two must be told apart.
  return some_line_starts(s, "Change ") &&
         text::contains_any_ignore_ascii_case(s, {"affected files", "differences"});
}

bool looks_like_p4_labels(std::string_view s) {
  return text::contains_any_ignore_ascii_case(s, {"p4 labels"}) || some_line_starts(s, "Label ");
}

bool looks_like_p4_fstat(std::string_view s) {
  if (text::contains_any_ignore_ascii_case(s, {"p4 fstat"})) return true;
  return any_line(s, [](std::string_view l) {
    const std::string_view t = text::trim(l);
    // The prefixes end in a blank that the trim above removes from a field without a value, so an
    // empty "... action " line does not count.
    return t.starts_with("... depotFile ") || t.starts_with("... headChange ") ||
           t.starts_with("... action ");
  });
}

bool looks_like_p4_where(std::string_view s) {
  if (text::contains_any_ignore_ascii_case(s, {"p4 where"})) return true;
  return any_line(s, [](std::string_view l) {
    const std::string_view t = text::trim(l);
    if (!t.starts_with("//")) return false;
    const std::vector<std::string_view> words = text::split_whitespace(t);
    // A mapping line has the form "//depot/a //ws/a /home/ws/a": two "//" paths and a third word,
    // whose form is not checked.
    return words.size() >= 3 && words[1].starts_with("//");
  });
}

bool looks_like_p4_info(std::string_view s) {
  static constexpr std::array<std::string_view, 5> kKeys = {
      "User name:", "Client name:", "Client root:", "Server address:", "Server version:"};
  // As for svn info, two key lines are needed when the command itself is not named.
  return text::contains_any_ignore_ascii_case(s, {"p4 info"}) || has_prefixed_lines(s, kKeys, 2);
}

bool looks_like_p4_dirs(std::string_view s) {
  if (text::contains_any_ignore_ascii_case(s, {"p4 dirs"})) return true;
  bool seen = false;
  for (std::string_view line : text::each_line(s)) {
    const std::string_view t = text::trim(line);
    if (t.empty()) continue;
    // Every non-blank line has to be a bare depot path. One line such as "//depot/a.c#3 - edit"
    // has blanks and rejects the whole text.
    if (!t.starts_with("//") || t.find(' ') != std::string_view::npos) return false;
    seen = true;
  }
  // False for a text without any non-blank line, which no line above could reject.
  return seen;
}

// The second needle also occurs in a mapping line such as "//depot/a/... //ws/a/...", so a text
// that looks_like_p4_where accepts can match here too.
bool looks_like_p4_opened(std::string_view s) { return text::contains_any_ignore_ascii_case(s, {"p4 opened", "... //"}); }

// ---- cvs ----------------------------------------------------------------------------------

bool looks_like_cvs_log(std::string_view s) {
  if (text::contains_any_ignore_ascii_case(s, {"cvs log"})) return true;
  // The two lines may stand in any order and any distance apart; "revision " must be lower case,
  // "date:" need not be.
  return some_line_starts(s, "revision ") && some_line_starts_any_case(s, "date:");
}

bool looks_like_cvs_diff(std::string_view s) {
  if (text::contains_any_ignore_ascii_case(s, {"cvs diff"})) return true;
  // "*** " covers context diffs. Fossil's detector takes "Index:" with "--- " or "@@" as well, so
  // such a text satisfies both.
  return some_line_starts(s, "Index:") && some_line_starts_one_of(s, {"*** ", "--- ", "@@"});
}

bool looks_like_cvs_status(std::string_view s) {
  if (text::contains_any_ignore_ascii_case(s, {"cvs status", "cvs update"})) return true;
  return any_line(s, [](std::string_view l) {
    const std::string_view t = text::trim_start(l);
    // The empty test must come first, as front() on an empty view is undefined.
    if (t.empty() || std::string_view("!?ACDMR").find(t.front()) == std::string_view::npos) return false;
    const text::Decoded second = text::decode_at(t, 1);
    // The first character is ASCII, so offset 1 starts the next one, which may be any Unicode
    // white space. A line of one letter has nothing there and fails; prose such as "A file was"
    // passes.
    return second.size > 0 && text::is_white_space(second.value);
  });
}

// ---- bzr ------------------------------------------------------------------------------------

bool looks_like_bzr_log(std::string_view s) {
  if (text::contains_any_ignore_ascii_case(s, {"bzr log"})) return true;
  // Both labels are needed, on separate lines and in any order.
  return some_line_starts_any_case(s, "revno:") && some_line_starts_any_case(s, "committer:");
}

bool looks_like_bzr_diff(std::string_view s) {
  if (text::contains_any_ignore_ascii_case(s, {"bzr diff"})) return true;
  return some_line_starts(s, "=== modified file") && some_line_starts_one_of(s, {"--- ", "+++ ", "@@"});
}

bool looks_like_bzr_status(std::string_view s) {
  static constexpr std::array<std::string_view, 3> kHeads = {"modified:", "added:", "removed:"};
  // One heading line is enough, and a git status line such as "modified:   a.c" fits it too, so
  // the git detectors need to be asked earlier to claim such text.
  return text::contains_any_ignore_ascii_case(s, {"bzr status", "bzr st"}) || has_prefixed_lines(s, kHeads, 1);
}

// ---- fossil ------------------------------------------------------------------------------------

bool looks_like_fossil_log(std::string_view s) {
  return text::contains_ignore_ascii_case(s, "fossil timeline") ||
         (text::contains(s, "[") && text::contains_ignore_ascii_case(s, "user:"));
}

bool looks_like_fossil_diff(std::string_view s) {
  if (text::contains_any_ignore_ascii_case(s, {"fossil diff"})) return true;
  return some_line_starts(s, "Index:") && some_line_starts_one_of(s, {"--- ", "+++ ", "@@"});
}

bool looks_like_fossil_status(std::string_view s) {
  static constexpr std::array<std::string_view, 4> kStates = {"ADDED", "EDITED", "DELETED", "MISSING"};
  return text::contains_any_ignore_ascii_case(s, {"fossil status", "fossil changes"}) ||
         has_prefixed_lines(s, kStates, 1);
}

// ---- darcs ----------------------------------------------------------------------------------------

bool looks_like_darcs_log(std::string_view s) {
  if (text::contains_any_ignore_ascii_case(s, {"darcs changes", "darcs log"})) return true;
  // Git's log also prints "Author:" and "Date:" lines, so this accepts its output too.
  return some_line_starts_any_case(s, "author:") && some_line_starts_any_case(s, "date:");
}

bool looks_like_darcs_diff(std::string_view s) {
  if (text::contains_any_ignore_ascii_case(s, {"darcs diff"})) return true;
  // The headers of any unified diff satisfy this, whichever tool wrote it.
  return some_line_starts(s, "--- ") && some_line_starts(s, "+++ ");
}

bool looks_like_darcs_status(std::string_view s, const VcsRouteContext& routes) {
  // An echoed log or changes command is ruled out before the content is read, because a line of a
  // log message can start with "A " or "M " and would pass as a change mark. Without such a
  // command the content decides.
  if (std::optional<ParsedCommand> command = parse_command_from_raw(s, routes);
      command && command->tool == "darcs" &&
      (command->subcommand == "log" || command->subcommand == "changes")) {
    return false;
  }
  static constexpr std::array<std::string_view, 3> kMarks = {"A ", "M ", "R "};
  // The blank in each mark keeps words like "Merge" out; indented marks count because lines are
  // trimmed first.
  return text::contains_any_ignore_ascii_case(s, {"darcs whatsnew"}) || has_prefixed_lines(s, kMarks, 1);
}

}  // namespace quellarix::plugins::vcs_plugin::methods
