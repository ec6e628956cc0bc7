// The generic line path: the light compaction of the outputs no route passes
// through. It names the tool in a "$VCS" header and then works line by line:
// shorter indentation (never inside Python sources, where it is syntax),
// capped blank runs, and paths turned into dictionary references.
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "plugins/vcs_plugin/methods.hpp"
#include "plugins/vcs_plugin/patterns.hpp"

namespace quellarix::plugins::vcs_plugin {

namespace patterns {

using core::regex::Regex;

const Regex& status_path_re() {
  static const Regex re(R"(^\s*(?:modified|new file|deleted|renamed|copied):\s+(?P<path>.+)$)");
  return re;
}

const Regex& short_status_re() {
  static const Regex re(R"(^(?:[ MADRCU?!~I]{1,2})\s+(?P<path>.+)$)");
  return re;
}

const Regex& p4_path_re() {
  static const Regex re(R"(^\.\.\.\s+(?P<path>//[^#\s]+))");
  return re;
}

bool may_match_status_path(std::string_view line) { return line.find(':') != std::string_view::npos; }

bool may_match_short_status(std::string_view line) {
  return !line.empty() && std::string_view(" MADRCU?!~I").find(line.front()) != std::string_view::npos;
}

bool may_match_p4_path(std::string_view line) { return line.starts_with("..."); }

const Regex& generic_path_re() {
  static const Regex re(R"((?P<path>(?:[a-zA-Z]:\\|//|[./]|[\w.-]+/)[\w./\\-]+(?:\.[\w-]+)?))");
  return re;
}

namespace {

namespace text = core::text;

// The path a status form's pattern captures, read by hand from an ASCII
// line without a line feed, where \s is an ASCII blank: the blanks after
// `at` (at least one), then the rest of the line; the last blank when
// nothing follows them, as the pattern's "\s+(?P<path>.+)$" backs off.
std::optional<std::string_view> path_after_blanks(std::string_view line, std::size_t at) {
  std::size_t end = at;
  while (end < line.size() && text::is_ascii_space_byte(line[end])) ++end;
  if (end == at) return std::nullopt;
  if (end < line.size()) return line.substr(end);
  if (end - at >= 2) return line.substr(line.size() - 1);
  return std::nullopt;
}

constexpr bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
// [\w.-]: the run before a relative path's first "/".
constexpr bool is_run_byte(char c) { return is_word_byte(c) || c == '.' || c == '-'; }
// [\w./\\-]: the body of a path.
constexpr bool is_body_byte(char c) { return is_run_byte(c) || c == '/' || c == '\\'; }

std::size_t body_end(std::string_view line, std::size_t at) {
  while (at < line.size() && is_body_byte(line[at])) ++at;
  return at;
}

// The next match of generic_path_re in an ASCII line, at or after `from`,
// found by hand. Its alternatives in order: a drive ("C:\\"), "//", "." or
// "/", a run of [\w.-] ending in "/"; then a body of at least one byte, as
// long as it goes (the optional extension after it can never take a byte
// the body left). Each start gives the same end through any alternative, as
// every byte of theirs but the drive's colon is a body byte. A run that does
// not end in "/" fails from each of its starts, so it is not read again.
std::optional<core::regex::Match> next_generic_path(std::string_view line, std::size_t from) {
  const std::size_t n = line.size();
  const auto body_at = [&](std::size_t i) { return i < n && is_body_byte(line[i]); };
  const auto match = [&](std::size_t start, std::size_t body) {
    const std::size_t end = body_end(line, body);
    return core::regex::Match{start, end, line.substr(start, end - start)};
  };
  std::size_t failed_run_end = 0;  // the run alternative fails from starts before this
  for (std::size_t s = from; s < n; ++s) {
    const char c = line[s];
    if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && s + 2 < n && line[s + 1] == ':' &&
        line[s + 2] == '\\' && body_at(s + 3)) {
      return match(s, s + 3);
    }
    if (c == '/' || c == '.') {
      if (body_at(s + 1)) return match(s, s + 1);
      continue;
    }
    if (!is_run_byte(c) || s < failed_run_end) continue;
    std::size_t run_end = s + 1;
    while (run_end < n && is_run_byte(line[run_end])) ++run_end;
    if (run_end < n && line[run_end] == '/' && body_at(run_end + 1)) return match(s, run_end + 1);
    failed_run_end = run_end;
  }
  return std::nullopt;
}

}  // namespace

// status_path_re's path: "modified:" and its siblings after leading blanks.
std::optional<std::string_view> read_status_path(std::string_view line) {
  static constexpr std::string_view kWords[] = {"modified", "new file", "deleted", "renamed", "copied"};
  std::size_t at = 0;
  while (at < line.size() && text::is_ascii_space_byte(line[at])) ++at;
  const std::string_view rest = line.substr(at);
  for (std::string_view word : kWords) {
    if (rest.size() > word.size() && rest.starts_with(word) && rest[word.size()] == ':') {
      return path_after_blanks(line, at + word.size() + 1);
    }
  }
  return std::nullopt;
}

// short_status_re's path: one or two status letters (two tried first).
std::optional<std::string_view> read_short_status_path(std::string_view line) {
  const auto is_status = [](char c) { return std::string_view(" MADRCU?!~I").find(c) != std::string_view::npos; };
  if (line.size() >= 2 && is_status(line[0]) && is_status(line[1])) {
    if (std::optional<std::string_view> path = path_after_blanks(line, 2)) return path;
  }
  if (!line.empty() && is_status(line[0])) return path_after_blanks(line, 1);
  return std::nullopt;
}

std::vector<core::regex::Match> read_generic_paths(std::string_view line) {
  std::vector<core::regex::Match> found;
  for (std::size_t at = 0; const std::optional<core::regex::Match> m = next_generic_path(line, at);) {
    at = m->end;
    found.push_back(*m);
  }
  return found;
}

}  // namespace patterns

namespace {

namespace text = core::text;
using core::regex::Regex;
using patterns::generic_path_re;

constexpr std::array<std::string_view, 4> kKnownNames = {"package.json", "Cargo.toml", "Dockerfile",
                                                         "Makefile"};

bool is_known_name(std::string_view p) {
  for (std::string_view name : kKnownNames) {
    if (p == name) return true;
  }
  return false;
}

bool has_separator(std::string_view p) {
  return p.find('/') != std::string_view::npos || p.find('\\') != std::string_view::npos;
}

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// "b/b/x" -> "x": every leading repetition of a prefix.
std::string_view strip_repeated(std::string_view s, std::string_view prefix) {
  while (s.starts_with(prefix)) s.remove_prefix(prefix.size());
  return s;
}

void set_file(std::string_view name, methods::WsContext& context) {
  name = text::trim_end_byte(text::trim_start_byte(name, '"'), '"');
  if (name.empty()) {
    context.python_file = false;
    return;
  }
  const std::string lower = text::ascii_lower(name);
  context.python_file = lower.ends_with(".py") || lower.ends_with(".pyi");
}

// The rewrite of the first status-style pattern whose path passes the path
// test; nullopt when none does.
std::optional<std::string> rewrite_status_path(std::string_view line,
                                               const core::dictionary_engine::DictionaryEngine& dict) {
  struct Form {
    const Regex& re;
    bool (*may_match)(std::string_view);
    // The same reading by hand, for an ASCII line without a line feed.
    std::optional<std::string_view> (*read)(std::string_view);
  };
  const Form forms[] = {{patterns::status_path_re(), patterns::may_match_status_path, patterns::read_status_path},
                        {patterns::short_status_re(), patterns::may_match_short_status,
                         patterns::read_short_status_path},
                        {patterns::p4_path_re(), patterns::may_match_p4_path, nullptr}};
  const bool plain = text::all_ascii(line) && line.find('\n') == std::string_view::npos;
  for (const Form& form : forms) {
    if (!form.may_match(line)) continue;
    std::optional<std::string_view> path;
    if (plain && form.read != nullptr) {
      path = form.read(line);
    } else if (std::optional<core::regex::Captures> caps = form.re.captures(line)) {
      path = caps->name("path");
    }
    if (!path || !methods::looks_like_vcs_path(*path)) continue;
    const size_t at = line.find(*path);
    std::string out(line.substr(0, at));
    out += dict.add_path_layered(*path);
    out += line.substr(at + path->size());
    return out;
  }
  return std::nullopt;
}

// The matches of generic_path_re in the line.
std::vector<core::regex::Match> generic_paths(std::string_view line) {
  if (!text::all_ascii(line) || line.find('\n') != std::string_view::npos) return generic_path_re().find_all(line);
  return patterns::read_generic_paths(line);
}

}  // namespace

std::string VcsPlugin::rewrite_line_with_paths(bool enabled, std::string_view line,
                                               const core::dictionary_engine::DictionaryEngine& dict) {
  if (!enabled) return std::string(line);
  if (std::optional<std::string> rewritten = rewrite_status_path(line, dict)) return *rewritten;
  // Added and removed diff lines are content, not paths to shorten.
  const std::string_view body = text::trim_start(line);
  if ((body.starts_with('+') && !body.starts_with("+++")) ||
      (body.starts_with('-') && !body.starts_with("---"))) {
    return std::string(line);
  }
  // Every path the pattern takes holds a dot, a slash or a backslash.
  if (std::none_of(line.begin(), line.end(), [](char c) { return c == '.' || c == '/' || c == '\\'; })) {
    return std::string(line);
  }
  std::string out;
  size_t copied = 0;
  for (const core::regex::Match& m : generic_paths(line)) {
    out += line.substr(copied, m.start - copied);
    const std::string_view before = line.substr(0, m.start);
    if (before.ends_with("http:") || before.ends_with("https:") || !methods::looks_like_vcs_path(m.text)) {
      out += m.text;
    } else {
      out += dict.add_path_layered(m.text);
    }
    copied = m.end;
  }
  out += line.substr(copied);
  return out;
}

namespace methods {

std::string compact_generic_lines(std::string_view input, std::optional<VcsTool> tool,
                                  const VcsSettings& settings,
                                  const core::dictionary_engine::DictionaryEngine& dict) {
  std::string out;
  out.reserve(input.size() + 16);
  if (tool) {
    out += "$VCS ";
    out += tool->key();
    out += '\n';
  }
  WsContext context;
  uint64_t blank_run = 0;
  for (std::string_view raw : text::each_line(input)) {
    const std::string_view line = text::trim_end_byte(raw, '\r');
    update_ws_context_from_line(line, context);
    std::string kept = settings.compact_leading_ws
                           ? compact_leading_ws_with_language_guard(line, context.python_file)
                           : std::string(line);
    if (settings.collapse_blank_lines) {
      if (text::is_blank(kept)) {
        ++blank_run;
        if (blank_run > settings.max_blank_lines) continue;
      } else {
        blank_run = 0;
      }
    }
    out += VcsPlugin::rewrite_line_with_paths(settings.dictionaryize_paths, kept, dict);
    out += '\n';
  }
  return out;
}

bool looks_like_vcs_path(std::string_view token) {
  const std::string_view p = text::trim_end_byte(text::trim_start_byte(token, '"'), '"');
  if (p.find('@') != std::string_view::npos || p.starts_with("http://") ||
      p.starts_with("https://") || p.find_first_of("();=<>") != std::string_view::npos) {
    return false;
  }
  const bool separator = has_separator(p);
  const bool dot = p.find('.') != std::string_view::npos;
  // A bare extension or dot-name: ".rs", ".env".
  if (p.starts_with('.') && !separator) {
    bool word_after_dot = true;
    for (char c : p.substr(1)) word_after_dot = word_after_dot && (is_ascii_alnum(c) || c == '_');
    if (word_after_dot) return false;
  }
  // One dot and no directory: "main.rs" is a file name, not a path.
  if (dot && !separator && text::count_occurrences(p, ".") == 1) return is_known_name(p);
  if (separator) return true;
  if (p.ends_with(".rs") || p.ends_with(".md") || p.ends_with(".lock")) return true;
  const bool blank = p.find(' ') != std::string_view::npos;
  if (!blank && dot) {
    bool letter = false;
    for (char c : p) letter = letter || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter || is_known_name(p)) return true;
  } else if (is_known_name(p)) {
    return true;
  }
  return !p.empty() && p.starts_with('.');
}

std::optional<std::pair<std::string, size_t>> parse_git_path_token(std::string_view s) {
  if (s.empty()) return std::nullopt;
  if (s.front() == '"') {
    std::string token;
    for (size_t i = 1; i < s.size(); ++i) {
      if (s[i] == '\\' && i + 1 < s.size()) {
        // The escaped character is taken whole, whatever its length.
        const size_t n = text::decode_at(s, i + 1).size;
        token += s.substr(i + 1, n);
        i += n;
      } else if (s[i] == '"') {
        return std::pair(std::move(token), i + 1);
      } else {
        token += s[i];
      }
    }
    return std::nullopt;
  }
  size_t end = 0;
  while (end < s.size()) {
    const text::Decoded d = text::decode_at(s, end);
    if (text::is_white_space(d.value)) break;
    end += d.size;
  }
  if (end == 0) return std::nullopt;
  return std::pair(std::string(s.substr(0, end)), end);
}

void update_ws_context_from_line(std::string_view line, WsContext& context) {
  const std::string_view t = text::trim(line);
  if (t.starts_with("diff --git") || t.starts_with("Index: ") || line.starts_with("+++") ||
      line.starts_with("---")) {
    context.diff_seen = true;
  }
  if (t.size() < 3) return;
  if (t.starts_with("+++")) {
    std::string_view name = text::trim(t.substr(3));
    name = strip_repeated(strip_repeated(name, "b/"), "a/");
    if (!name.empty() && name != "/dev/null") set_file(name, context);
    return;
  }
  if (!t.starts_with("diff --git ")) return;
  const std::string_view rest = t.substr(std::string_view("diff --git ").size());
  std::optional<std::pair<std::string, size_t>> first = parse_git_path_token(rest);
  if (!first) return;
  const std::string_view after = text::trim_start(rest.substr(first->second));
  std::optional<std::pair<std::string, size_t>> second = parse_git_path_token(after);
  if (!second) return;
  const std::string_view name = strip_repeated(second->first, "b/");
  if (!name.empty()) set_file(name, context);
}

std::string compact_leading_ws_with_language_guard(std::string_view line, bool python_file) {
  if (python_file) return std::string(line);
  const std::string_view t = text::trim_start(line);
  if (!t.empty() && t.find("..") != std::string_view::npos && is_ascii_alnum(t.front())) {
    return std::string(t);
  }
  if (line.empty()) return {};
  if (line.starts_with("+++") || line.starts_with("---") || line.starts_with("@@") ||
      line.starts_with("diff --")) {
    return std::string(line);
  }
  const char first = line.front();
  // At least two characters, the first a blank or a diff marker: the marker
  // stays and the blanks after it are halved or quartered when even.
  if ((first == ' ' || first == '+' || first == '-') && text::char_count(line) >= 2) {
    size_t gap = 0;
    while (1 + gap < line.size() && line[1 + gap] == ' ') ++gap;
    if (gap <= 1 || gap % 2 == 1) return std::string(line);
    const size_t kept = gap % 4 == 0 ? gap / 4 : gap / 2;
    std::string out(1, first);
    out.append(kept, ' ');
    out += line.substr(1 + gap);
    return out;
  }
  if (line.size() - t.size() > 1) return " " + std::string(t);
  return std::string(line);
}

}  // namespace methods
}  // namespace quellarix::plugins::vcs_plugin
