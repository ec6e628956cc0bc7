// The generic log and status parsers of the darcs and Fossil backends.
#include "plugins/vcs_darcs_plugin/generic_parsers.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "core/text/text.hpp"

namespace quellarix::plugins::vcs_darcs_plugin::parser {
namespace {

namespace text = core::text;
namespace record = vcs_plugin::kit::record;

// Whether every byte of `code` is a status character.
bool is_status_code(std::string_view code) {
  // The test for an empty code is needed because all_of holds for an empty range.
  return !code.empty() && code.size() <= 2 &&
         std::all_of(code.begin(), code.end(),
                     [](char c) { return std::string_view("?ACDIMR~!").find(c) != std::string_view::npos; });
}

// "M  src/a.c" -> FileStatus{M, src/a.c}: a short code, white space, a path.
std::optional<VcsRecord> short_status(std::string_view trimmed) {
  const size_t gap = text::find_white_space(trimmed);
  if (gap == std::string_view::npos) return std::nullopt;
  const std::string_view code = trimmed.substr(0, gap);
  const std::string_view rest = text::trim_start(trimmed.substr(gap));
  if (rest.empty() || !is_status_code(code)) return std::nullopt;
  // Only the first character of a two-character code is kept: "MM  src/a.c" has its gap at 2, the
  // code "MM" and the rest "src/a.c", and gives FileStatus{M, src/a.c}. Blanks inside the path
  // stay, since the rest is taken whole.
  return record::FileStatus{std::string(1, code.front()), std::string(rest)};
}

// "Modified:   src/a.c" -> FileStatus{M, src/a.c}.
std::optional<VcsRecord> status_word(std::string_view trimmed, std::string_view lower) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kWords = {{
      {"modified:", "M"}, {"added:", "A"}, {"removed:", "D"}, {"deleted:", "D"}, {"renamed:", "R"}}};
  for (const auto& [word, status] : kWords) {
    if (!lower.starts_with(word)) continue;
    // `lower` serves only for the comparison. ASCII lowering keeps byte positions, so the word's
    // length also fits `trimmed`, and the path keeps its case.
    const std::string_view path = text::trim(trimmed.substr(word.size()));
    if (!path.empty()) return record::FileStatus{std::string(status), std::string(path)};
  }
  // Also reached by a status word without a path, such as "Modified:"; the status parser then
  // stores that line as Raw.
  return std::nullopt;
}

}  // namespace

std::vector<OutputLine> read_output_lines(std::string_view text) {
  std::vector<OutputLine> lines;
  // One more than the number of line feeds is the upper bound, as the last piece may lack one.
  lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  for (std::string_view piece : text::each_line(text)) {
    // `raw` keeps its leading white space: the log parser recognises messages by it and the diff
    // parser recognises context lines.
    const std::string_view raw = text::trim_end_byte(piece, '\r');
    lines.push_back({raw, text::trim(raw)});
  }
  return lines;
}

std::vector<std::string_view> non_blank_trimmed_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::string_view piece : text::each_line(text)) {
    const std::string_view trimmed = text::trim(piece);
    if (!trimmed.empty()) lines.push_back(trimmed);
  }
  return lines;
}

std::string join_lines(std::span<const std::string> lines) {
  std::string out;
  for (const std::string& line : lines) {
    // The first line is recognised by its address, not by `out` being empty, so an empty first
    // line still gets its separator: {"", "a"} gives "\na".
    if (&line != lines.data()) out.push_back('\n');
    out.append(line);
  }
  return out;
}

std::string never_empty(std::string_view text, std::string result) {
  return result.empty() ? std::string(text) : std::move(result);
}

// `drop` is called without a null test and must point to a function; `rewrite` may be null.
std::string generic_line_pass(std::string_view text, std::string_view command, bool (*drop)(std::string_view line),
                              std::optional<std::string> (*rewrite)(std::string_view line)) {
  std::vector<std::string> out;
  bool command_seen = false;
  for (std::string_view line : non_blank_trimmed_lines(text)) {
    // The command test comes first, so the first matching line stays unmarked even if the kit
    // would call it a failure. Failure comes before `drop`, so an error that contains a noise
    // phrase is marked and kept.
    if (!command_seen && line.starts_with(command)) {
      command_seen = true;
      out.emplace_back(line);
    } else if (vcs_plugin::kit::is_failure_line(line)) {
      out.push_back(vcs_plugin::kit::failure_marked(line));
    } else if (drop(line)) {
      continue;
    } else {
      std::optional<std::string> rewritten = rewrite != nullptr ? rewrite(line) : std::nullopt;
      out.push_back(rewritten ? std::move(*rewritten) : std::string(line));
    }
  }
  return join_lines(out);
}

bool is_echoed_command(std::string_view trimmed, CommandPrefixes prefixes) {
  return text::starts_with_any_ignore_ascii_case(trimmed, prefixes) && !vcs_plugin::kit::is_failure_line(trimmed);
}

bool is_bare_path_line(std::string_view trimmed) {
  // Refusing ":" keeps labelled lines such as "Branch: main" from being read as paths.
  return trimmed.size() <= 219 && trimmed.find(':') == std::string_view::npos &&
         vcs_plugin::kit::looks_like_vcs_path(trimmed);
}

bool is_separator_row(std::string_view trimmed) {
  return trimmed.size() >= 3 && trimmed.find_first_not_of("-=") == std::string_view::npos;
}

std::optional<VcsDocument> parse_generic_log_for_tool(std::string_view text, CommandPrefixes prefixes) {
  const std::vector<OutputLine> lines = read_output_lines(text);
  std::vector<VcsRecord> records;
  records.reserve(lines.size());
  for (const OutputLine& line : lines) {
    const std::string_view t = line.trimmed;
    if (t.empty() || is_separator_row(t) || is_echoed_command(t, prefixes)) continue;
    const std::string lower = text::ascii_lower(t);
    const std::string_view l = lower;
    // The labels are tested before the indentation, so an indented "Author: ann" becomes an Author
    // record and not a Message.
    if (l.starts_with("author:") || l.starts_with("committer:") || l.starts_with("user:")) {
      records.emplace_back(record::Author{std::string(t)});
    } else if (l.starts_with("date:") || l.starts_with("timestamp:")) {
      // The label has matched, so a colon exists; the first one is used, which leaves those of a
      // clock time in the value.
      records.emplace_back(record::Date{std::string(text::trim(t.substr(t.find(':') + 1)))});
    } else if (line.raw.starts_with("    ") || line.raw.starts_with('\t')) {
      // The test needs `raw`, as `t` has already lost its indentation.
      records.emplace_back(record::Message{std::string(t)});
    } else if (is_bare_path_line(t)) {
      records.emplace_back(record::FileStatus{{}, std::string(t)});
    } else {
      records.emplace_back(record::Raw{std::string(t)});
    }
  }
  return vcs_plugin::kit::to_doc_if_any(vcs_plugin::kit::DocumentKind::LogLike, std::move(records));
}

std::optional<VcsDocument> parse_generic_status_for_tool(std::string_view text, CommandPrefixes prefixes,
                                                         HunkLines hunks) {
  const std::vector<OutputLine> lines = read_output_lines(text);
  std::vector<VcsRecord> records;
  records.reserve(lines.size());
  for (const OutputLine& line : lines) {
    const std::string_view t = line.trimmed;
    if (t.empty() || is_echoed_command(t, prefixes)) continue;
    // The first rule that matches wins, from the most specific to the loosest; the bare path test
    // has to wait until the codes, status words and hunk lines have been tried.
    if (std::optional<VcsRecord> r = short_status(t)) {
      records.push_back(std::move(*r));
    } else if (std::optional<VcsRecord> w = status_word(t, text::ascii_lower(t))) {
      records.push_back(std::move(*w));
    } else if (std::optional<VcsRecord> h = hunks == HunkLines::AsPaths ? parse_darcs_hunk_record(t) : std::nullopt) {
      records.push_back(std::move(*h));
    } else if (is_bare_path_line(t)) {
      records.emplace_back(record::FileStatus{{}, std::string(t)});
    } else {
      records.emplace_back(record::Raw{std::string(t)});
    }
  }
  return vcs_plugin::kit::to_doc_if_any(vcs_plugin::kit::DocumentKind::StatusLike, std::move(records));
}

namespace {

// The count of one side of a hunk header ("-12,3" -> 3, "+4" -> 1) after
// its marker; nullopt when it does not read. Figures saturate.
std::optional<uint64_t> side_count(std::string_view& rest, char marker) {
  // `rest` is a reference and moves past what was read, so that the call for "+" goes on where the
  // one for "-" stopped. After a failure it may be left partly advanced.
  rest = text::trim_start(rest);
  if (!rest.starts_with(marker)) return std::nullopt;
  rest.remove_prefix(1);
  auto figure = [&rest]() -> std::optional<uint64_t> {
    const size_t end = text::run_end(rest, 0, text::is_ascii_digit);
    if (end == 0) return std::nullopt;
    uint64_t value = 0;
    // The cap applies after each digit, so the value is at most 2^30 before the next
    // multiplication by ten and cannot overflow 64 bits, however long the figure is.
    for (char c : rest.substr(0, end)) value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(c - '0'), 1u << 30);
    rest.remove_prefix(end);
    return value;
  };
  // The first figure is the starting line number; it must be present, but its value is not used.
  // Without a comma the count is 1, and a comma with no figure after it gives nullopt.
  if (!figure()) return std::nullopt;
  if (!rest.starts_with(',')) return 1;
  rest.remove_prefix(1);
  return figure();
}

}  // namespace

void DiffHunkCounter::begin(std::string_view header) {
  std::string_view rest = header.substr(header.starts_with("@@") ? 2 : 0);
  const std::optional<uint64_t> old_count = side_count(rest, '-');
  const std::optional<uint64_t> new_count = old_count ? side_count(rest, '+') : std::nullopt;
  // Both counts are set or neither is. "@@ -12,3 +4 @@" gives 3 old and 1 new line; if either side
  // does not read, both become 0 and take() refuses lines until the next readable header.
  old_left_ = new_count ? *old_count : 0;
  new_left_ = new_count ? *new_count : 0;
}

bool DiffHunkCounter::take(std::string_view raw) {
  if (old_left_ == 0 && new_left_ == 0) return false;
  const char marker = raw.empty() ? ' ' : raw.front();
  // A context line belongs to both sides and uses up one of each. With 3 old and 1 new left, one
  // context line and two removed lines finish the hunk.
  if (marker == ' ' && old_left_ > 0 && new_left_ > 0) {
    --old_left_;
    --new_left_;
    return true;
  }
  if (marker == '-' && old_left_ > 0) {
    --old_left_;
    return true;
  }
  if (marker == '+' && new_left_ > 0) {
    --new_left_;
    return true;
  }
  return false;
}

std::optional<VcsRecord> parse_darcs_hunk_record(std::string_view line) {
  const std::string_view t = text::trim(line);
  if (t.size() <= 4 || !t.starts_with("hunk ")) return std::nullopt;
  const std::string_view rest = text::trim_start(t.substr(5));
  if (rest.empty()) return std::nullopt;
  // The path ends at the first white space, which drops the line number: "hunk ./src/a.c 12" gives
  // "./src/a.c".
  return record::FileStatus{{}, std::string(rest.substr(0, text::find_white_space(rest)))};
}

namespace {

// The shared rules for a diff line outside a hunk's body, after the
// backend's own.
std::optional<VcsRecord> shared_diff_record(const OutputLine& line, HunkLines hunks) {
  const std::string_view t = line.trimmed;
  // Must come before the marker test below, since "--- a/x" and "+++ b/x" begin with the same
  // characters as changed lines.
  if (t.starts_with("index ") || t.starts_with("--- ") || t.starts_with("+++ ")) return record::Raw{std::string(t)};
  if (t.starts_with("@@")) return record::Line{std::string(t)};
  // front() needs a non-empty `raw`; parse_unified_diff skips blank lines before it calls this.
  // The marker is read from `raw` because trimming would remove the blank of a context line.
  const char first = line.raw.front();
  if ((first == ' ' || first == '+' || first == '-') && !t.starts_with("+++") && !t.starts_with("---")) {
    return record::Detail{std::string(line.raw)};
  }
  if (hunks == HunkLines::AsPaths) {
    if (std::optional<VcsRecord> hunk = parse_darcs_hunk_record(t)) return hunk;
  }
  if (is_bare_path_line(t)) return record::FileStatus{{}, std::string(t)};
  return record::Raw{std::string(t)};
}

}  // namespace

std::optional<VcsDocument> parse_unified_diff(std::string_view text, OwnDiffLineRule own_lines, HunkLines hunks) {
  const std::vector<OutputLine> lines = read_output_lines(text);
  std::vector<VcsRecord> records;
  records.reserve(lines.size());
  DiffHunkCounter hunk;
  for (const OutputLine& line : lines) {
    // The hunk body is tried before the blank and separator tests. Otherwise a removed line that
    // reads "---" would be skipped as a separator and the counts would no longer match the body.
    if (hunk.take(line.raw)) {
      // A blank context line has been counted by take() but makes no record.
      if (!line.trimmed.empty()) records.emplace_back(record::Detail{std::string(line.raw)});
      continue;
    }
    if (line.trimmed.empty() || is_separator_row(line.trimmed)) continue;
    OwnDiffLine own = own_lines(line.trimmed);
    if (own.verdict == OwnDiffLine::Verdict::Drop) continue;
    std::optional<VcsRecord> r =
        own.verdict == OwnDiffLine::Verdict::Take ? std::move(own.record) : shared_diff_record(line, hunks);
    // Covers a backend rule that says Take but supplies no record.
    if (!r) continue;
    // A Line record from the backend's own rule also starts a hunk, not just one from the shared
    // rules. `header` points into `r`, so it must be used before the record is moved below.
    if (const auto* header = std::get_if<record::Line>(&*r)) hunk.begin(header->text);
    records.push_back(std::move(*r));
  }
  return vcs_plugin::kit::to_doc_if_any(vcs_plugin::kit::DocumentKind::Diff, std::move(records));
}

}  // namespace quellarix::plugins::vcs_darcs_plugin::parser
