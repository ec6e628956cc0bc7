// bzr diff as "DIFF://{path}" lines for modified files, the unified headers
// and hunks as they stand, and bzr's separator rules and echoed command
// dropped.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "plugins/vcs_bzr_plugin/parser.hpp"

namespace quellarix::plugins::vcs_bzr_plugin::parser {

namespace text = core::text;
namespace kit = vcs_plugin::kit;
namespace record = kit::record;

namespace {

constexpr std::string_view kModifiedHeader = "=== modified file '";

bool is_separator_run(std::string_view t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return c == '-' || c == '='; });
}

// "{start}" or "{start},{count}" at the front of `s`; the count (1 when it
// is not written) and what follows.
std::optional<std::pair<uint64_t, std::string_view>> read_range(std::string_view s) {
  const size_t digits_end = text::run_end(s, 0, text::is_ascii_digit);
  if (digits_end == 0) return std::nullopt;
  s.remove_prefix(digits_end);
  if (!s.starts_with(',')) return std::pair<uint64_t, std::string_view>{1, s};
  s.remove_prefix(1);
  const size_t count_end = text::run_end(s, 0, text::is_ascii_digit);
  const std::optional<uint64_t> count = text::parse_u64(s.substr(0, count_end));
  if (!count) return std::nullopt;
  return std::pair{*count, s.substr(count_end)};
}

// The old and new line counts of a hunk header "@@ -a,b +c,d @@ ...".
std::optional<std::pair<uint64_t, uint64_t>> hunk_counts(std::string_view t) {
  if (!t.starts_with("@@ -")) return std::nullopt;
  const auto old_range = read_range(t.substr(4));
  if (!old_range || !old_range->second.starts_with(" +")) return std::nullopt;
  const auto new_range = read_range(old_range->second.substr(2));
  if (!new_range || !new_range->second.starts_with(" @@")) return std::nullopt;
  return std::pair{old_range->first, new_range->first};
}

// The lines a hunk header announced and not yet seen.
struct HunkBody {
  uint64_t old_lines = 0;
  uint64_t new_lines = 0;

  [[nodiscard]] bool open() const { return old_lines > 0 || new_lines > 0; }

  // Takes a line of the hunk: true when it is one (a context, removed or
  // added line, or an empty context line), false when the hunk ended
  // before it. A "\ No newline at end of file" note is not one of the
  // counted lines and leaves the hunk open.
  bool take(std::string_view raw) {
    const char marker = raw.empty() ? ' ' : raw.front();
    if (marker == '\\') return false;
    if (marker != ' ' && marker != '-' && marker != '+') {
      *this = {};
      return false;
    }
    if (marker != '+') old_lines = text::sat_sub(old_lines, 1);
    if (marker != '-') new_lines = text::sat_sub(new_lines, 1);
    return true;
  }
};

// The record of a line outside any hunk body; nullopt drops the line.
std::optional<VcsRecord> outside_hunk(std::string_view raw, std::string_view t) {
  if (t.empty()) return std::nullopt;
  const bool separator = is_separator_run(t);
  if (separator && t.size() >= 3) return std::nullopt;
  if (!separator && t.size() > kModifiedHeader.size() && t.starts_with(kModifiedHeader) && t.ends_with('\'')) {
    const std::string_view path = t.substr(kModifiedHeader.size(), t.size() - kModifiedHeader.size() - 1);
    if (looks_like_vcs_path(path)) return record::Raw{"DIFF://" + std::string(path)};
  }
  if (text::starts_with_ignore_ascii_case(t, "bzr diff") && !kit::is_failure_line(t)) return std::nullopt;
  if (t.starts_with("index ") || t.starts_with("--- ") || t.starts_with("+++ ")) {
    return record::Raw{std::string(t)};
  }
  if (t.starts_with("@@")) return record::Line{std::string(t)};
  if (!raw.empty() && (raw.front() == ' ' || raw.front() == '+' || raw.front() == '-') &&
      !t.starts_with("+++") && !t.starts_with("---")) {
    return record::Detail{std::string(raw)};
  }
  if (looks_like_vcs_path(t) && t.find(':') == std::string_view::npos && t.size() <= 219) {
    return record::FileStatus{"", std::string(t)};
  }
  return record::Raw{std::string(t)};
}

}  // namespace

std::optional<VcsDocument> BzrDiffParser::parse(std::string_view text) const {
  std::vector<VcsRecord> records;
  HunkBody hunk;
  for (std::string_view line : text::each_line(text)) {
    const std::string_view raw = text::trim_end_byte(line, '\r');
    if (hunk.open() && hunk.take(raw)) {
      // A hunk's lines are content, even when they read like a separator
      // rule or a command; only an empty one (a context line that lost its
      // blank) is left out, as blank lines are everywhere.
      if (!raw.empty()) records.emplace_back(record::Detail{std::string(raw)});
      continue;
    }
    const std::string_view t = text::trim(raw);
    std::optional<VcsRecord> kept = outside_hunk(raw, t);
    if (!kept) continue;
    if (std::holds_alternative<record::Line>(*kept)) {
      const auto counts = hunk_counts(t);
      hunk = counts ? HunkBody{counts->first, counts->second} : HunkBody{};
    }
    records.push_back(std::move(*kept));
  }
  return kit::to_doc_if_any(kit::DocumentKind::Diff, std::move(records));
}

}  // namespace quellarix::plugins::vcs_bzr_plugin::parser
