// The small readers the svn parsers share: one value (a path, a revision
// note, a status column, a command target) out of one line, or one line in
// its compact form.
#include <algorithm>
#include <array>

#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "plugins/vcs_svn_plugin/parser.hpp"

namespace quellarix::plugins::vcs_svn_plugin::parser {

namespace text = core::text;

namespace {

constexpr std::string_view kStatusCharacters = "?!ACDIMR~";

bool is_status_character(char c) { return kStatusCharacters.find(c) != std::string_view::npos; }

// The count written just before the first `marker` of `lower` (an ASCII
// lower-cased copy of `normalized`, so offsets agree).
std::optional<uint64_t> count_before(std::string_view normalized, std::string_view lower,
                                     std::string_view marker) {
  // For "3 files changed, 12 insertions(+), 4 deletions(-)" and the marker " deletions(-)" the
  // text before the marker ends in "4", and that last word is the count.
  const size_t at = lower.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  const std::vector<std::string_view> words = text::split_whitespace(normalized.substr(0, at));
  if (words.empty()) return std::nullopt;
  return text::parse_u64(words.back());
}

std::optional<uint64_t> count_before_either(std::string_view normalized, std::string_view lower,
                                            std::string_view singular, std::string_view plural) {
  // The singular marker cannot match inside the plural, because the "s" stands before the bracket,
  // so testing it first is enough to pick the right one.
  return lower.find(singular) != std::string_view::npos ? count_before(normalized, lower, singular)
                                                         : count_before(normalized, lower, plural);
}

}  // namespace

// Cuts at the last colon when two digits follow it, and drops all that comes after: "10:11:12
// +0000" becomes "10:11". The input must have seconds, since a bare "10:11" would lose its
// minutes.
std::string strip_seconds(std::string_view text) {
  const size_t colon = text.rfind(':');
  if (colon != std::string_view::npos && text.size() - colon > 2 && text::is_ascii_digit(text[colon + 1]) &&
      text::is_ascii_digit(text[colon + 2])) {
    return std::string(text.substr(0, colon));
  }
  return std::string(text);
}

// Judges by spelling alone and never looks at the disk. The refusals come first, so a token with
// "@" or "=" fails even if it holds a slash. A plain name such as "Makefile", with neither slash
// nor dot, is not taken for a path.
bool looks_like_vcs_path(std::string_view token) {
  const std::string_view p = text::trim_end_byte(text::trim_start_byte(token, '"'), '"');
  if (p.find_first_of("@();=<>") != std::string_view::npos || p.starts_with("http://") ||
      p.starts_with("https://")) {
    return false;
  }
  // A bare top-level domain from a host name split off its URL.
  for (std::string_view domain : {".com", ".org", ".net", ".io", ".edu", ".gov", ".mil", ".int"}) {
    if (text::eq_ignore_ascii_case(p, domain)) return false;
  }
  if (p.find_first_of("/\\") != std::string_view::npos) return true;
  // These endings are accepted even when the name has spaces; the next test, for other names with
  // a dot, allows none.
  if (p.ends_with(".rs") || p.ends_with(".md") || p.ends_with(".lock")) return true;
  // The letter is required so that a number such as "1.5" is not read as a file name.
  if (p.find(' ') == std::string_view::npos && p.find('.') != std::string_view::npos &&
      std::any_of(p.begin(), p.end(), text::is_ascii_letter)) {
    return true;
  }
  // Lets through names that start with a dot, including "." for the current directory.
  return p.starts_with('.');
}

bool looks_like_hhmm_token(std::string_view token) {
  return token.size() == 5 && token[2] == ':' && text::is_ascii_digit(token[0]) &&
         text::is_ascii_digit(token[1]) && text::is_ascii_digit(token[3]) && text::is_ascii_digit(token[4]);
}

// Peels the decoration from the outside in. "Updating '.':" loses the colon, then the quotes, and
// gives ".". Full stops have to go before the quotes, or a quoted "." would be stripped to
// nothing. The result must still pass looks_like_vcs_path, so a bare word gives no path.
std::optional<std::string> parse_svn_path_after_prefix(std::string_view line, std::string_view prefix) {
  if (!line.starts_with(prefix)) return std::nullopt;
  std::string_view rest = text::trim(line.substr(prefix.size()));
  rest = text::trim_end_byte(rest, '.');
  rest = text::trim(text::trim_end_byte(rest, ':'));
  rest = text::trim_end_byte(text::trim_start_byte(rest, '\''), '\'');
  rest = text::trim(text::trim_end_byte(text::trim_start_byte(rest, '"'), '"'));
  if (rest.empty() || !looks_like_vcs_path(rest)) return std::nullopt;
  return std::string(rest);
}

std::optional<std::string> parse_svn_update_path(std::string_view line) {
  return parse_svn_path_after_prefix(line, "Updating ");
}

// Takes the text between the first two single quotes; what stands before and after them does not
// matter. "Reverted 'src/a.cpp'" gives "src/a.cpp", and a missing second quote gives nothing.
std::optional<std::string> parse_svn_first_quoted_path(std::string_view line) {
  const size_t open = line.find('\'');
  if (open == std::string_view::npos) return std::nullopt;
  const size_t close = line.find('\'', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view path = text::trim(line.substr(open + 1, close - open - 1));
  if (path.empty() || !looks_like_vcs_path(path)) return std::nullopt;
  return std::string(path);
}

// With the prefix "Updated to revision " the line "Updated to revision 42." gives "r42". Anything
// but digits after the optional "r", such as a range, is refused.
std::optional<std::string> parse_svn_revision_line(std::string_view line, std::string_view prefix) {
  if (!line.starts_with(prefix)) return std::nullopt;
  std::string_view rest = text::trim(text::trim_end_byte(text::trim(line.substr(prefix.size())), '.'));
  if (rest.empty()) return std::nullopt;
  // Removed because the return adds its own "r"; "r42" would otherwise become "rr42".
  if (rest.starts_with('r')) rest.remove_prefix(1);
  if (!std::all_of(rest.begin(), rest.end(), text::is_ascii_digit)) return std::nullopt;
  return "r" + std::string(rest);
}

// Looks only at the first non-blank line, where the command is echoed, and takes its last word:
// "svn list -v src" with the command "svn list" gives "src". A command without arguments has no
// target.
std::optional<std::string> extract_svn_cmd_target(std::string_view text, std::string_view command) {
  const std::string_view line = text::trim(text::first_non_blank_line(text));
  if (!text::starts_with_ignore_ascii_case(line, command)) return std::nullopt;
  const std::vector<std::string_view> words = text::split_whitespace(line.substr(command.size()));
  if (words.empty()) return std::nullopt;
  return std::string(words.back());
}

// Splits a line into a status code and a path at the first white space. A line that starts with
// white space has no code and is refused. The path is not checked with looks_like_vcs_path, so
// names without a dot or slash pass.
std::optional<StatusPath> parse_simple_status_path(std::string_view line) {
  const size_t gap = text::find_white_space(line);
  if (gap == 0 || gap == std::string_view::npos) return std::nullopt;
  const std::string_view code = line.substr(0, gap);
  std::string_view path = text::trim_start(line.substr(gap));
  // svn status's history column: "A  +    b.c" is the copy b.c, added.
  if (path.size() > 1 && path[0] == '+' && text::find_white_space(path) == 1) {
    path = text::trim_start(path.substr(1));
  }
  if (path.empty()) return std::nullopt;
  // The gap is past position 0, so the code has at least one character.
  const char first = code[0];
  // Accepts one status letter, two of them, or R or C with a number: "M", "AM", "R100". Only the
  // first letter is returned, so "AM" is reported as A.
  const bool accepted =
      (code.size() == 1 && is_status_character(first)) ||
      (code.size() == 2 && is_status_character(first) && is_status_character(code[1])) ||
      ((first == 'R' || first == 'C') && code.size() > 1 && text::is_ascii_digits(code.substr(1)));
  if (!accepted) return std::nullopt;
  return StatusPath{first, std::string(path)};
}

bool is_svn_error_line(std::string_view t) {
  return t.starts_with("svn: ") && vcs_plugin::kit::is_failure_line(t);
}

bool looks_like_diff_stat_line(std::string_view line) {
  return text::contains(line, " | ") || line.ends_with("files changed") || line.ends_with("file changed") ||
         text::contains(line, "insertion(+)") || text::contains(line, "insertions(+)") ||
         text::contains(line, "deletion(-)") || text::contains(line, "deletions(-)");
}

// Shortens a line of a diff summary. "src/a.cpp | 12 +++---" becomes "src/a.cpp:12", and "3 files
// changed, 12 insertions(+), 4 deletions(-)" becomes "3 files changed +12 -4". Any other line
// comes back with just its white space collapsed.
std::string compact_diff_stat_line(std::string_view line) {
  const std::string normalized = vcs_plugin::kit::collapse_inline_whitespace(line);
  if (const auto bar = text::split_once(normalized, "|")) {
    const std::string_view left = text::trim(bar->first);
    const std::string_view right = text::trim(bar->second);
    if (!left.empty() && !right.empty()) {
      // The right side is not empty here, so there is a first word to take. For a binary file it
      // can be "Bin", which is no count, and the line goes on to the later tests.
      const std::string_view word = text::split_whitespace(right).front();
      if (text::is_ascii_digits(word)) return std::string(left) + ":" + std::string(word);
    }
  }
  const std::string lower = text::ascii_lower(normalized);
  if (text::contains(lower, "file changed") || text::contains(lower, "files changed")) {
    const std::optional<uint64_t> files = text::parse_u64(text::split_whitespace(normalized).front());
    if (files) {
      // A summary may name only one of the two counts; the absent one is written as 0.
      const uint64_t insertions =
          count_before_either(normalized, lower, " insertion(+)", " insertions(+)").value_or(0);
      const uint64_t deletions =
          count_before_either(normalized, lower, " deletion(-)", " deletions(-)").value_or(0);
      return std::to_string(*files) + (*files == 1 ? " file" : " files") + " changed +" +
             std::to_string(insertions) + " -" + std::to_string(deletions);
    }
  }
  return normalized;
}

// Ends one block of properties: writes them on a single line under their target, parted by "; ",
// and makes both variables ready for the next block.
void flush_prop_block(std::vector<VcsRecord>& records, std::optional<std::string>& target,
                      std::vector<std::string>& props) {
  // The target is cleared even when nothing is written, so later properties are not credited to a
  // path whose block has ended. The properties are emptied only after a line was written.
  const std::optional<std::string> path = std::exchange(target, std::nullopt);
  if (!path || props.empty()) return;
  std::string line = "PROPS:" + *path + " | ";
  for (size_t i = 0; i < props.size(); ++i) {
    if (i > 0) line.append("; ");
    line.append(props[i]);
  }
  props.clear();
  records.emplace_back(vcs_plugin::kit::record::Detail{std::move(line)});
}

}  // namespace quellarix::plugins::vcs_svn_plugin::parser
