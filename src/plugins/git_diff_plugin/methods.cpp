#include "plugins/git_diff_plugin/methods.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>

#include "core/arena.hpp"
#include "core/logging.hpp"
#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "core/utils/roi.hpp"
#include "plugins/git_diff_plugin/types.hpp"

namespace quellarix::plugins::git_diff_plugin {

namespace methods {
namespace {

constexpr std::string_view kLogTarget = "quellarix::plugins::git_diff_plugin::methods";

// Every kept line goes out with the end it came with: a diff that only
// changes line ends must not fold "-x\r" and "+x" into two identical lines.
using Line = core::text::LineWithEnd;

// A line count of a hunk header; nullopt when it is not plain ASCII digits
// (the pattern's \d admits other decimal digits) or does not fit, in which
// case the hunk is not ended by counting.
std::optional<uint64_t> header_count(std::string_view digits) {
  return core::text::parse_u64(digits);
}

// The state of one open hunk: context lines held back until it is known
// whether a change follows, how many were dropped, how many lines of
// trailing context are still owed, and how many lines the header announced
// that have not been seen yet.
class HunkFolder {
 public:
  HunkFolder(std::string& out, size_t context_lines, std::optional<uint64_t> old_lines,
             std::optional<uint64_t> new_lines)
      : out_(out), context_lines_(context_lines), old_left_(old_lines), new_left_(new_lines) {}

  // A context line: one that begins with a blank, or an empty one (an empty
  // source line whose blank git left out or a copy lost). It is written
  // without its blank, after two of the plugin's own; an empty one stays
  // empty.
  void context(const Line& line) {
    count_old();
    count_new();
    if (trailing_ > 0) {
      write_context(line);
      --trailing_;
      return;
    }
    pending_.push_back(line);
    if (pending_.size() > context_lines_) {
      pending_.pop_front();
      if (suppressed_ < std::numeric_limits<int32_t>::max()) ++suppressed_;
    }
  }

  // A "+" or "-" line: the held context comes out before it.
  void change(const Line& line) {
    if (line.content.front() == '-') {
      count_old();
    } else {
      count_new();
    }
    flush();
    write(line);
    trailing_ = context_lines_;
  }

  // Any other line ("\ No newline at end of file"): written in its place,
  // after the context that preceded it.
  void other(const Line& line) {
    flush();
    write(line);
  }

  // The note for the dropped lines and the context still held.
  void flush() {
    if (suppressed_ > 0) {
      out_.append("  ... ");
      out_.append(std::to_string(suppressed_));
      out_.append(" context lines suppressed ...\n");
      suppressed_ = 0;
    }
    for (const Line& held : pending_) write_context(held);
    pending_.clear();
  }

  // True once the header's counts are both used up; a count that could not
  // be read never is.
  bool exhausted() const { return old_left_ == uint64_t{0} && new_left_ == uint64_t{0}; }

 private:
  void count_old() {
    if (old_left_ && *old_left_ > 0) --*old_left_;
  }
  void count_new() {
    if (new_left_ && *new_left_ > 0) --*new_left_;
  }
  void write(const Line& line) {
    out_.append(line.content);
    out_.append(line.end);
  }
  void write_context(const Line& line) {
    if (!line.content.empty()) {
      out_.append("  ");
      out_.append(line.content.substr(1));
    }
    out_.append(line.end);
  }

  std::string& out_;
  size_t context_lines_;
  std::deque<Line> pending_;
  int32_t suppressed_ = 0;
  size_t trailing_ = 0;
  std::optional<uint64_t> old_left_;
  std::optional<uint64_t> new_left_;
};

bool ends_hunk(std::string_view body) {
  return body.starts_with("diff --git") || (body.starts_with("@@ -") && hunk_header_re().is_match(body));
}

}  // namespace

const core::regex::Regex& hunk_header_re() {
  static const core::regex::Regex re("^@@ -(?P<os>\\d+),(?P<ol>\\d+) \\+(?P<ns>\\d+),(?P<nl>\\d+) @@");
  return re;
}

float diff_score(std::string_view text) {
  float score = core::text::contains(text, "diff --git") ? 0.6f : 0.0f;
  if (core::text::contains(text, "--- a/")) score += 0.2f;
  if (core::text::contains(text, "+++ b/")) score += 0.2f;
  if (hunk_header_re().is_match(text)) score += 0.5f;
  return score;
}

std::string fold_hunk_context(std::string_view text, size_t context_lines) {
  std::string out;
  out.reserve(text.size() + 1);
  std::optional<HunkFolder> hunk;
  for (std::string_view piece : core::text::split_lines_keep_ends(text)) {
    const Line line = core::text::split_line_end(piece);
    if (hunk) {
      if (ends_hunk(line.content)) {
        hunk->flush();
        hunk.reset();
      } else {
        const char first = line.content.empty() ? ' ' : line.content.front();
        if (first == ' ') {
          hunk->context(line);
        } else if (first == '+' || first == '-') {
          hunk->change(line);
        } else {
          hunk->other(line);
        }
        if (hunk->exhausted()) {
          hunk->flush();
          hunk.reset();
        }
        continue;
      }
    }
    // Outside a hunk: a hunk header opens one; every other line, the
    // "diff --git a/... b/..." file header included, is copied as it is.
    if (std::optional<core::regex::Captures> h = hunk_header_re().captures(line.content)) {
      out.append("@@ -");
      out.append(h->str("os"));
      out.push_back(',');
      out.append(h->str("ol"));
      out.append(" +");
      out.append(h->str("ns"));
      out.push_back(',');
      out.append(h->str("nl"));
      out.append(" @@");
      out.append(line.end);
      hunk.emplace(out, context_lines, header_count(h->str("ol")), header_count(h->str("nl")));
      if (hunk->exhausted()) hunk.reset();
      continue;
    }
    out.append(piece);
  }
  if (hunk) hunk->flush();
  return out;
}

}  // namespace methods

// ---- Detection ----------------------------------------------------------------

// A score above 0.4 needs the file header or a hunk header.
core::plugin::DetectGate GitDiffPlugin::gate() const { return {.literals = {"diff --git", "@@ -"}}; }

core::plugin::Detection GitDiffPlugin::detect(const core::text_slicer::Slice& slice) const {
  const float score = methods::diff_score(slice.content);
  if (!(score > 0.4f)) return std::nullopt;
  return std::min(score, 1.0f);
}

// ---- Compression ----------------------------------------------------------------

core::plugin::CompressResult GitDiffPlugin::compress(const core::text_slicer::Slice& slice,
                                                     const core::plugin::PluginContext& ctx) const {
  auto& arena = ctx.arena;
  const std::string_view content = slice.content;
  QX_LOG(debug, std::string(methods::kLogTarget), "compress: {} bytes", content.size());
  const std::string chosen =
      core::utils::roi::prefer_non_expanding(content, methods::fold_hunk_context(content, context_lines_));
  core::plugin::CompressResult result;
  result.tokens.push_back(core::compression::Token::text_view(arena.copy(chosen)));
  result.plugin_name = name_;
  return result;
}

}  // namespace quellarix::plugins::git_diff_plugin
