#include "core/redaction/line_pieces.hpp"

#include <algorithm>
#include <optional>

namespace quellarix::core::redaction {

std::vector<size_t> line_pieces(std::string_view text, size_t bytes) {
  bytes = std::max<size_t>(bytes, 1);
  std::vector<size_t> cuts{0};
  while (text.size() - cuts.back() > bytes) {
    const size_t lf = text.find('\n', cuts.back() + bytes - 1);
    if (lf == std::string_view::npos || lf + 1 == text.size()) break;
    cuts.push_back(lf + 1);
  }
  cuts.push_back(text.size());
  return cuts;
}

size_t past_line_feeds(std::string_view text, size_t from, size_t count) {
  size_t at = std::min(from, text.size());
  for (; count > 0; --count) {
    const size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) return text.size();
    at = lf + 1;
  }
  return at;
}

size_t LineFeedsAhead::past(size_t from) {
  from = std::min(from, text_.size());
  while (!feeds_.empty() && feeds_.front() < from) feeds_.pop_front();
  searched_ = std::max(searched_, from);
  while (feeds_.size() < count_ && searched_ < text_.size()) {
    const size_t lf = text_.find('\n', searched_);
    if (lf == std::string_view::npos) {
      searched_ = text_.size();
      break;
    }
    feeds_.push_back(lf);
    searched_ = lf + 1;
  }
  if (count_ == 0) return from;
  return feeds_.size() < count_ ? text_.size() : feeds_[count_ - 1] + 1;
}

void run_each(const regex::RunEach& run, size_t count, const std::function<void(size_t)>& work) {
  if (run && count > 1) {
    run(count, work);
    return;
  }
  for (size_t i = 0; i < count; ++i) work(i);
}

void run_in_groups(const regex::RunEach& run, size_t count, size_t groups, const std::function<void(size_t)>& work) {
  groups = std::min(groups, count);
  run_each(run, groups, [&](size_t g) {
    for (size_t k = count * g / groups; k < count * (g + 1) / groups; ++k) work(k);
  });
}

std::vector<Span> matches_in_pieces(const regex::Regex& pattern, size_t line_feeds, std::string_view text,
                                    const std::vector<size_t>& cuts, const regex::RunEach& run,
                                    std::span<const std::uint8_t> searched) {
  const size_t pieces = cuts.size() - 1;
  // A match that starts before a line start holds at most `line_feeds` line
  // feeds, the one before that line start among them when it starts on the
  // line before: it ends by the line_feeds-th line feed from there, and the
  // bytes its searches look at lie before the end of that line feed.
  const auto view = [&](size_t piece) { return text.substr(0, past_line_feeds(text, cuts[piece + 1], line_feeds)); };
  std::vector<std::vector<Span>> found(pieces);
  std::vector<size_t> walked;
  for (size_t i = 0; i < pieces; ++i) {
    if (searched.empty() || searched[i] != 0) walked.push_back(i);
  }
  run_in_groups(run, walked.size(), kPieceGroups, [&](size_t k) {
    const size_t i = walked[k];
    const std::string_view seen = view(i);
    for (size_t pos = cuts[i]; pos < cuts[i + 1];) {
      const std::optional<regex::Match> m = pattern.find_at(seen, pos);
      if (!m || m->start >= cuts[i + 1]) break;
      found[i].push_back({m->start, m->end});
      pos = std::max(m->end, m->start + 1);
    }
  });

  // The match at a place is the same whichever search finds it, so a
  // piece's walk, begun at its start, is the one walk from the place where
  // both stand between the same two matches. The one walk enters a piece at
  // its start, unless a match ran over the cut: the piece's walk is then
  // the one walk again from its first match that starts where the one walk
  // stands or later, unless one of its matches covers that place, in which
  // case the one walk steps on by itself until the two meet.
  std::vector<Span> spans;
  size_t reach = 0;  // where the one walk stands
  for (size_t i = 0; i < pieces; ++i) {
    const std::vector<Span>& own = found[i];
    size_t k = 0;
    bool done = reach >= cuts[i + 1];
    // The piece's view, found once for all the steps.
    std::optional<std::string_view> seen;
    while (!done && reach > cuts[i]) {
      while (k < own.size() && own[k].end <= reach) ++k;
      if (k == own.size() || own[k].start >= reach) break;
      if (!seen) seen = view(i);
      const std::optional<regex::Match> m = pattern.find_at(*seen, reach);
      if (!m || m->start >= cuts[i + 1]) {
        done = true;
        break;
      }
      spans.push_back({m->start, m->end});
      reach = m->end;
      done = reach >= cuts[i + 1];
    }
    if (done) continue;
    for (; k < own.size(); ++k) {
      spans.push_back(own[k]);
      reach = own[k].end;
    }
  }
  return spans;
}

std::string replace_spans(std::string_view text, const std::vector<Span>& spans,
                          const std::vector<std::string>& masks, const std::vector<size_t>& cuts,
                          const regex::RunEach& run) {
  const size_t pieces = cuts.size() - 1;
  // Per piece: the spans it writes (those that start in it), the stretch of
  // the text it stands for (from past a span that began before it to past
  // its own last span or its end) and where its writing goes, so that every
  // piece writes straight into place.
  std::vector<size_t> first(pieces + 1, spans.size());
  std::vector<size_t> entry(pieces, 0), exit(pieces, 0), offsets(pieces + 1, 0);
  size_t k = 0;
  size_t reach = 0;
  for (size_t i = 0; i < pieces; ++i) {
    entry[i] = std::max(cuts[i], reach);
    first[i] = k;
    size_t replaced = 0, written = 0;
    for (; k < spans.size() && spans[k].start < cuts[i + 1]; ++k) {
      replaced += spans[k].end - spans[k].start;
      written += masks[k].size();
      reach = spans[k].end;
    }
    exit[i] = std::max(cuts[i + 1], reach);
    offsets[i + 1] = offsets[i] + (exit[i] - entry[i] - replaced) + written;
  }
  std::string out(offsets[pieces], '\0');
  const auto write = [&](size_t i) {
    char* at = out.data() + offsets[i];
    size_t copied = entry[i];
    const auto copy = [&](std::string_view bytes) {
      std::copy(bytes.begin(), bytes.end(), at);
      at += bytes.size();
    };
    for (size_t s = first[i]; s < first[i + 1]; ++s) {
      copy(text.substr(copied, spans[s].start - copied));
      copy(masks[s]);
      copied = spans[s].end;
    }
    if (copied < exit[i]) copy(text.substr(copied, exit[i] - copied));
  };
  // Neighbouring pieces of about as many bytes in each task: a piece may
  // be a line or megabytes.
  std::vector<size_t> group_starts{0};
  for (size_t g = 1; g < kPieceGroups; ++g) {
    const auto at = static_cast<size_t>(
        std::lower_bound(cuts.begin(), cuts.end() - 1, text.size() / kPieceGroups * g) - cuts.begin());
    if (at > group_starts.back() && at < pieces) group_starts.push_back(at);
  }
  group_starts.push_back(pieces);
  run_each(run, group_starts.size() - 1, [&](size_t g) {
    for (size_t i = group_starts[g]; i < group_starts[g + 1]; ++i) write(i);
  });
  return out;
}

}  // namespace quellarix::core::redaction
