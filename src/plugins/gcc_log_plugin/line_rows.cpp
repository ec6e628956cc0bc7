/*
 * Turns one build log line into a compact row, or leaves it as it is apart from rewritten paths.
 * compress_line_standardized() empties blank lines, then standard_row() tries the ninja, CTest,
 * CMake, linker, compiler, make and skip rules in turn, and the first one that yields a row ends
 * the search. Lines that fit no rule go through replace_paths_in_text(). Paths pass through the
 * shared DictionaryEngine, and new text is copied into the caller's arena, so a returned view
 * points into the line or the arena and must not outlive them.
 */
#include "plugins/gcc_log_plugin/line_rows.hpp"

#include <optional>
#include <string>

#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "plugins/gcc_log_plugin/build_stats.hpp"
#include "plugins/infra_tools_common/methods.hpp"

namespace quellarix::plugins::gcc_log_plugin::methods {

namespace text = core::text;
using core::dictionary_engine::DictionaryEngine;
using core::regex::Captures;
using core::regex::Regex;
using infra_tools_common::unicode_blanks_end;
using infra_tools_common::unicode_digits_end;

namespace {

// A row, or nothing when the rule does not apply to the line.
using Row = std::optional<std::string>;

std::string blanks_to_underscores(std::string_view s) {
  // Only the space is replaced; a tab stays. This keeps a test name such as "net io" one field of
  // the row: "net_io".
  std::string out(s);
  for (char& c : out) {
    if (c == ' ') c = '_';
  }
  return out;
}

std::string_view before_first(std::string_view s, std::string_view needle) {
  const std::size_t at = s.find(needle);
  return at == std::string_view::npos ? s : s.substr(0, at);
}

// The line up to and including its first "]", or "" when it has none.
std::string_view bracket_head(std::string_view line) {
  const std::size_t close = line.find(']');
  return close == std::string_view::npos ? std::string_view{} : line.substr(0, close + 1);
}

// The separator depends on whether anything was written yet, so an empty first part leaves no
// leading space, while an empty later part still adds one. The views have to live only until the
// call returns, since the parts are copied.
std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) {
    if (!out.empty()) out.push_back(' ');
    out.append(part);
  }
  return out;
}

Row compress_ninja_line(std::string_view trimmed, const DictionaryEngine& engine) {
  // The progress pattern opens with "[": other lines need no capture.
  if (!trimmed.starts_with('[')) return std::nullopt;
  const std::optional<Captures> m = ninja_progress_re().captures(trimmed);
  if (!m) return std::nullopt;
  const std::string_view step = m->str("step");
  const std::string_view msg = m->str("msg");
  static constexpr std::pair<std::string_view, std::string_view> kKinds[] = {
      {"Building CXX object ", "CXX"},
      {"Building C object ", "CC"},
      {"Linking CXX executable ", "LINK"},
      {"Running custom command ", "CUSTOM"},
  };
  // The text after the prefix is taken as one path: "[12/40] Building CXX object a.o" gives
  // "$NINJA 12/40 CXX " and what the engine returns for "a.o". Any other message is kept whole
  // below.
  for (const auto& [start, kind] : kKinds) {
    if (msg.starts_with(start)) {
      return join({"$NINJA", step, kind, engine.add_path_layered(msg.substr(start.size()))});
    }
  }
  return join({"$NINJA", step, msg});
}

// "3 - name (Failed)" in the list after "The following tests FAILED:".
// Nothing when the line is no such entry; an entry of another status gives
// an empty Row, which ends the CTest rules for the line.
std::optional<Row> compress_ctest_failed_entry(std::string_view t) {
  const std::size_t dash = t.find(" - ");
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view number = text::trim(t.substr(0, dash));
  if (!text::is_ascii_digits(number)) return std::nullopt;
  const std::string_view rest = t.substr(dash + 3);
  std::string_view status;
  if (text::contains(rest, "Timeout")) {
    status = "timeout";
  } else if (text::contains(rest, "Failed")) {
    status = "fail";
  } else {
    return Row{};
  }
  // "3 - net io (Failed)" gives "$CTEST fail 3 net_io".
  return join({"$CTEST", status, number, blanks_to_underscores(text::trim(before_first(rest, "(")))});
}

// "1/3 Test #1: name .....   Passed    0.00 sec" and "Start 1: name".
Row compress_ctest_result(std::string_view t) {
  if (!text::contains(t, "Test #") && !text::contains(t, " Test ") && !t.starts_with("Start ")) {
    return std::nullopt;
  }
  std::string_view status;
  if (text::contains(t, "***Failed")) {
    status = "fail";
  } else if (text::contains(t, "***Timeout") || text::contains(t, "Timeout")) {
    status = "timeout";
  } else if (text::contains(t, " Passed ") || t.ends_with(" Passed")) {
    status = "pass";
  } else if (t.starts_with("Start ")) {
    status = "start";
  } else {
    return std::nullopt;
  }
  const std::size_t hash = t.find("Test #");
  // Without "Test #" the whole line becomes one field: "Start 1: name" gives "$CTEST start
  // Start_1:_name".
  if (hash == std::string_view::npos) return join({"$CTEST", status, blanks_to_underscores(t)});
  const std::string_view after = t.substr(hash + 6);
  const std::string_view number = text::trim(before_first(after, ":"));
  std::string_view name = after;
  // From "1/3 Test #1: net_io .....   Passed    0.00 sec" the number is "1" and the name is the
  // text after the colon up to the first "...", so the row is "$CTEST pass #1 net_io" and the time
  // is dropped.
  if (const std::size_t colon = after.find(':'); colon != std::string_view::npos) {
    name = before_first(after.substr(colon + 1), ":");
  }
  name = text::trim(before_first(name, "..."));
  return "$CTEST " + std::string(status) + " #" + std::string(number) + " " +
         blanks_to_underscores(name);
}

Row compress_ctest_line(std::string_view t) {
  if (t == "The following tests FAILED:") return "$CTEST failed:";
  if (text::contains(t, "Errors while running CTest")) return "$CTEST error";
  // A present entry ends the CTest rules even if its Row is empty; standard_row() then goes on to
  // the CMake rule.
  if (std::optional<Row> entry = compress_ctest_failed_entry(t)) return *entry;
  return compress_ctest_result(t);
}

// Takes off repeats of the prefix too, so "-- -- x" gives "x". The test for an empty prefix stops
// a loop that would not end.
std::string_view strip_leading(std::string_view s, std::string_view prefix) {
  while (!prefix.empty() && s.starts_with(prefix)) s.remove_prefix(prefix.size());
  return s;
}

std::string_view strip_trailing(std::string_view s, std::string_view suffix) {
  while (!suffix.empty() && s.ends_with(suffix)) s.remove_suffix(suffix.size());
  return s;
}

Row compress_cmake_line(std::string_view work, const DictionaryEngine& engine) {
  const std::string_view c = text::trim(work);
  if (!c.starts_with("-- ")) return std::nullopt;
  const std::string_view rest = text::trim(strip_leading(c, "-- "));
  if (text::contains(rest, "compiler identification")) {
    const std::string_view language = rest.starts_with("The CXX ") ? "CXX" : "C";
    std::string_view value = rest;
    // "The CXX compiler identification is GNU" gives "$CMAKE CXX=GNU"; without " is " the whole
    // text becomes the value.
    if (const std::size_t is = rest.find(" is "); is != std::string_view::npos) {
      value = before_first(rest.substr(is + 4), " is ");
    }
    return "$CMAKE " + std::string(language) + "=" + std::string(text::trim(value));
  }
  const bool done = rest.ends_with(" - done");
  if (rest.size() >= 10 && rest.starts_with("Detecting ") && (done || rest.ends_with(" - skipped"))) {
    const std::string_view what = strip_trailing(
        strip_trailing(strip_leading(rest, "Detecting "), " - done"), " - skipped");
    return "$CMAKE detect:" + std::string(what) + (done ? " ok" : " skip");
  }
  if (rest.size() >= 18 && rest.starts_with("Check for working ") && rest.ends_with(" - skipped")) {
    return "$CMAKE check:skip compiler";
  }
  if (rest == "Generating done") return "$CMAKE generated";
  if (rest == "Configuring done") return "$CMAKE configured";
  static constexpr std::string_view kBuildDir = "Build files have been written to: ";
  // `rest` is trimmed, so the prefix with its closing space can match only when a path follows it.
  if (rest.size() >= 34 && rest.starts_with(kBuildDir)) {
    return "$CMAKE build_dir " + engine.add_path_layered(rest.substr(kBuildDir.size()));
  }
  return std::nullopt;
}

// "/usr/bin/ld: obj: in function 'f': undefined reference to ..." and the
// like. Decides the line alone: a line it cannot split stays as it is.
std::string compress_linker_line(std::string_view line, const DictionaryEngine& engine) {
  static constexpr std::string_view kLd = "/usr/bin/ld:";
  // The line must hold kLd, because the result of find() is used unchecked. standard_row() has
  // found it in `work`, which is the line or its tail.
  const std::string_view after = text::trim_start(line.substr(line.find(kLd) + kLd.size()));
  const std::size_t colon = after.find(':');
  if (colon == std::string_view::npos) return std::string(line);
  const std::string obj = engine.add_path_layered(text::trim(after.substr(0, colon)));
  const std::string_view rest = text::trim(after.substr(colon + 1));
  if (rest.starts_with("in function")) {
    // From "/usr/bin/ld: a.o: in function 'f': undefined reference to 'g'" the function is "f" and
    // the tail, without its colon, is "undefined reference to 'g'". A missing quote falls through
    // to the plain row, which keeps `rest` whole.
    const std::size_t open = rest.find('\'');
    const std::size_t close = open == std::string_view::npos ? open : rest.find('\'', open + 1);
    if (close != std::string_view::npos) {
      const std::string_view func = rest.substr(open + 1, close - open - 1);
      std::string_view tail = text::trim(rest.substr(close + 1));
      if (tail.starts_with(':')) tail = text::trim(tail.substr(1));
      return "$LD " + obj + ":" + std::string(func) + " " + std::string(tail);
    }
  }
  return join({"$LD", obj, rest});
}

Row compress_linker_source_ref(std::string_view work, const DictionaryEngine& engine) {
  if (!text::contains(work, "undefined reference")) return std::nullopt;
  const std::optional<Captures> m = linker_source_ref_re().captures(work);
  if (!m) return std::nullopt;
  return join({"$LD", engine.add_path_layered(m->str("file")), m->str("offset"), "undef", m->str("sym")});
}

Row compress_diagnostic_line(std::string_view line, std::string_view work,
                             const DictionaryEngine& engine, core::TextArena& arena) {
  if (!has_diagnostic_marker(work)) return std::nullopt;
  const std::optional<DiagnosticParts> m = read_diagnostic(line);
  if (!m) return std::nullopt;
  const std::string_view msg = replace_paths_in_text(m->msg, engine, arena);
  std::string out;
  // A progress prefix stays in front: "[ 50%] a.c:3:5: error: x" becomes "[ 50%] $GCC ", the file
  // as the engine gives it, and ":3:5 error x".
  if (line.starts_with('[')) {
    if (const std::string_view head = bracket_head(line); !head.empty()) {
      out.append(head).push_back(' ');
    }
  }
  out += "$GCC " + engine.add_path_layered(m->file) + ":" + std::string(m->line) + ":" + std::string(m->col) +
         " " + std::string(m->lvl) + " " + std::string(msg);
  return out;
}

Row compress_make_dir_line(std::string_view line, std::string_view work,
                           const DictionaryEngine& engine) {
  if (work.size() < 5 || !work.starts_with("make[")) return std::nullopt;
  const std::optional<Captures> m = make_dir_re().captures(line);
  if (!m) return std::nullopt;
  const std::string_view action = text::contains(work, "Entering") ? "Entering" : "Leaving";
  // Without a prefix the first "]" belongs to make itself, so "make[1]: Entering directory '/b'"
  // opens with "make[1] $MAKE 1 Entering"; behind "[x] " the same line opens with "[x] $MAKE 1
  // Entering".
  return std::string(bracket_head(line)) + " $MAKE " + std::string(m->str("lv")) + " " +
         std::string(action) + " " + engine.add_path_layered(m->str("dir"));
}

Row compress_skipping_line(std::string_view line, std::string_view work,
                           const DictionaryEngine& engine) {
  static constexpr std::string_view kSkipping = "skipping ";
  if (work.size() < 9 || !work.starts_with(kSkipping)) return std::nullopt;
  return std::string(bracket_head(line)) + " $SKIP " +
         engine.add_path_layered(work.substr(kSkipping.size()));
}

// The text after a leading "[...]" (a timestamp or progress prefix),
// without its leading white space; the line itself otherwise.
std::string_view work_line_of(std::string_view line) {
  if (!line.starts_with('[')) return line;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return line;
  return text::trim_start(line.substr(close + 1));
}

// Ninja is given the trimmed line rather than `work`, because its "[12/40]" is the very bracket
// that work_line_of() takes off.
Row standard_row(std::string_view line, const DictionaryEngine& engine, core::TextArena& arena) {
  const std::string_view trimmed = text::trim(line);
  const std::string_view work = work_line_of(line);
  if (Row row = compress_ninja_line(trimmed, engine)) return row;
  if (Row row = compress_ctest_line(trimmed)) return row;
  if (Row row = compress_cmake_line(work, engine)) return row;
  // Stands before the source reference rule, whose greedy file group would otherwise take
  // "/usr/bin/ld: a.c" as the file.
  if (text::contains(work, "/usr/bin/ld:") && text::contains(work, "undefined reference")) {
    return compress_linker_line(line, engine);
  }
  if (Row row = compress_linker_source_ref(work, engine)) return row;
  if (Row row = compress_diagnostic_line(line, work, engine, arena)) return row;
  if (Row row = compress_make_dir_line(line, work, engine)) return row;
  return compress_skipping_line(line, work, engine);
}

}  // namespace

// The directory runs to the last apostrophe of the line, so one inside the name does not cut it.
const Regex& make_dir_re() {
  static const Regex re(
      R"((?:^|\]\s*)make\[(?P<lv>\d+)\]: (?:Entering|Leaving) directory '(?P<dir>.*)')");
  return re;
}

// read_diagnostic() runs this only for lines it does not read by hand. The hand reading follows
// the same grammar, so a change here needs the same change in read_diagnostic_from() and
// read_diagnostic_tail().
const Regex& diagnostic_re() {
  static const Regex re(
      R"((?:^|\]\s*)(?P<file>(?:[A-Za-z]:\\?)?[^:\n\[\]]+):(?P<line>\d+):(?P<col>\d+):\s*(?P<lvl>error|warning|note|fatal error): (?P<msg>.*)$)");
  return re;
}

namespace {

constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The pattern's tail after the file, from the ":" at `at`:
// ":<line>:<col>:", blanks, the level, ": " and the message to the end.
std::optional<DiagnosticParts> read_diagnostic_tail(std::string_view s, std::size_t file_start, std::size_t at) {
  static constexpr std::string_view kLevels[] = {"error", "warning", "note", "fatal error"};
  // With "a.c:12:5: error: x" and `at` 3, line_end is 6, col_end is 8 and the level starts at 10.
  // Both numbers need at least one digit.
  if (at >= s.size() || s[at] != ':') return std::nullopt;
  const std::size_t line_end = unicode_digits_end(s, at + 1);
  if (line_end == at + 1 || line_end >= s.size() || s[line_end] != ':') return std::nullopt;
  const std::size_t col_end = unicode_digits_end(s, line_end + 1);
  if (col_end == line_end + 1 || col_end >= s.size() || s[col_end] != ':') return std::nullopt;
  const std::size_t lvl_start = unicode_blanks_end(s, col_end + 1);
  const std::string_view rest = s.substr(lvl_start);
  for (std::string_view level : kLevels) {
    // The space after the colon is required, so "error:x" is refused; an empty message after it is
    // accepted.
    if (!rest.starts_with(level) || !rest.substr(level.size()).starts_with(": ")) continue;
    return DiagnosticParts{s.substr(file_start, at - file_start), s.substr(at + 1, line_end - at - 1),
                           s.substr(line_end + 1, col_end - line_end - 1), rest.substr(0, level.size()),
                           rest.substr(level.size() + 2)};
  }
  return std::nullopt;
}

// The match with the file from `file_start`: an optional drive ("C:" and
// perhaps "\\", tried longest first), then a run of anything but ":", "["
// and "]" (as long as it goes: it can only end at such a byte; in valid
// UTF-8 no other character holds one), then the tail.
std::optional<DiagnosticParts> read_diagnostic_from(std::string_view s, std::size_t file_start) {
  const auto run_end = [s](std::size_t at) {
    while (at < s.size() && s[at] != ':' && s[at] != '[' && s[at] != ']') ++at;
    return at;
  };
  const auto with_run_from = [&](std::size_t at) -> std::optional<DiagnosticParts> {
    const std::size_t end = run_end(at);
    if (end == at) return std::nullopt;
    return read_diagnostic_tail(s, file_start, end);
  };
  // A plain run in "C:\a.c:3:5: error: x" would stop at the drive's colon and find no digits, so
  // the drive is stepped over first, while the file still counts from file_start. For a one-letter
  // file as in "a:3:5: error: x" the drive reading fails, and the plain reading below gives the
  // file "a".
  if (file_start + 1 < s.size() && is_ascii_letter(s[file_start]) && s[file_start + 1] == ':') {
    if (file_start + 2 < s.size() && s[file_start + 2] == '\\') {
      if (auto parts = with_run_from(file_start + 3)) return parts;
    }
    if (auto parts = with_run_from(file_start + 2)) return parts;
  }
  return with_run_from(file_start);
}

}  // namespace

std::optional<DiagnosticParts> read_diagnostic(std::string_view line) {
  if (line.find('\n') != std::string_view::npos || (!text::all_ascii(line) && !text::is_valid_utf8(line))) {
    const std::optional<Captures> m = diagnostic_re().captures(line);
    if (!m) return std::nullopt;
    return DiagnosticParts{m->str("file"), m->str("line"), m->str("col"), m->str("lvl"), m->str("msg")};
  }
  // The pattern opens at the line's start or at a "]" and the blanks after
  // it, the leftmost such place first. After a "]" the blanks are taken
  // greedily; given back, only the last one can start a file (any earlier
  // start runs to the same end), which matters only where nothing but a
  // ":", "[" or "]" follows them.
  if (auto parts = read_diagnostic_from(line, 0)) return parts;
  // In "[ 50%] a.c:3:5: error: x" the run from 0 is empty because "[" ends it; the "]" at 5 then
  // gives a start at 7.
  for (std::size_t close = line.find(']'); close != std::string_view::npos; close = line.find(']', close + 1)) {
    const std::size_t start = unicode_blanks_end(line, close + 1);
    if (auto parts = read_diagnostic_from(line, start)) return parts;
    if (start > close + 1) {
      // Steps back over one whole blank, which may take several bytes: in "] :3:5: error: x" the
      // file is that single blank.
      if (auto parts = read_diagnostic_from(line, start - text::decode_before(line, start).size)) return parts;
    }
  }
  return std::nullopt;
}

// A path counts only behind one of the openers, so "and/or" is not matched. The opener is part of
// the match, and a replacement has to put it back.
const Regex& path_re() {
  static const Regex re(
      R"re((?P<pre>-[IL]|[ \t("'\(])(?P<path>(?:[a-zA-Z]:\\|[/.])[\w\.\-\+_~=@#]+(?:[/\\][\w\.\-\+_~=@#]+)*))re");
  return re;
}

// Screens text for path_re(): a match has "/", "." or a drive's backslash right behind its opener,
// so false means no match, while true may still fail the pattern. "src/a.c" alone gives false, "
// /usr" true. A new opener or path start in the pattern has to be added here as well.
bool may_hold_path(std::string_view s) {
  const auto pre_ends_at = [s](std::size_t end) {
    if (end == 0) return false;
    const char c = s[end - 1];
    if (c == ' ' || c == '\t' || c == '(' || c == '"' || c == '\'') return true;
    return end >= 2 && s[end - 2] == '-' && (c == 'I' || c == 'L');
  };
  for (std::size_t at = s.find_first_of("/.\\"); at != std::string_view::npos;
       at = s.find_first_of("/.\\", at + 1)) {
    if (s[at] != '\\') {
      if (pre_ends_at(at)) return true;
    } else if (at >= 2 && s[at - 1] == ':' && text::is_ascii_letter(s[at - 2]) && pre_ends_at(at - 2)) {
      return true;
    }
  }
  return false;
}

std::string_view replace_paths_in_text(std::string_view s, const DictionaryEngine& engine,
                                       core::TextArena& arena) {
  // Text without a slash, backslash or hyphen can only match as a bare dotted word such as
  // ".text", which would be put back unchanged.
  if (s.find_first_of("/\\-") == std::string_view::npos || !may_hold_path(s)) return s;
  // Set for every match, rewritten or not: a match alone puts the text in
  // the arena.
  bool found = false;
  const std::string out = path_re().replace_all_with(s, [&](const Captures& m) {
    found = true;
    const std::string_view pre = m.str("pre");
    const std::string_view path = m.str("path");
    // A name without a separator stays as it is, except behind -I or -L: "-I.deps" is rewritten, "
    // .text" is not.
    if (path.find_first_of("/\\") == std::string_view::npos && pre != "-I" && pre != "-L") {
      return std::string(m.whole().text);
    }
    return std::string(pre) + engine.skeletonize_path(engine.add_path_layered(path));
  });
  // `out` ends with this call, so it has to be copied before a view of it is returned.
  return found ? arena.copy(out) : s;
}

std::string_view compress_line_standardized(std::string_view line, const DictionaryEngine& engine,
                                            core::TextArena& arena) {
  if (text::is_blank(line)) return {};
  if (Row row = standard_row(line, engine, arena)) {
    // An unsplittable linker line comes back as the line itself.
    if (*row == line) return line;
    return arena.copy(*row);
  }
  return replace_paths_in_text(line, engine, arena);
}

}  // namespace quellarix::plugins::gcc_log_plugin::methods
