// Searching a long text on several threads at once for what one walk over it
// finds: the text is cut into pieces after line feeds, each piece is walked
// on its own, seen as far as any match that starts in it can reach, and the
// pieces' walks are joined where the one walk would have crossed a cut.
// Stateless; every function is safe to call from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/regex/regex.hpp"

namespace quellarix::core::redaction {

// The bytes [start, end) of a text.
struct Span {
  size_t start = 0;
  size_t end = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

// Where `text` is cut into pieces of about `bytes` bytes (at least one),
// each but the last ending after a line feed: its start, the cuts, its end.
[[nodiscard]] std::vector<size_t> line_pieces(std::string_view text, size_t bytes);

// Where the `count`-th line feed at or after `from` ends (`from` itself for
// none); the text's end when fewer follow.
[[nodiscard]] size_t past_line_feeds(std::string_view text, size_t from, size_t count);

// past_line_feeds(text, from, count) for one `count` and `from`s that never
// decrease, each byte of the text read once over all the calls: the matches
// of one long line each asking for the end of it read the line once, not
// once per match. The text must outlive it. Not copyable.
class LineFeedsAhead {
 public:
  LineFeedsAhead(std::string_view text, size_t count) : text_(text), count_(count) {}
  LineFeedsAhead(const LineFeedsAhead&) = delete;
  LineFeedsAhead& operator=(const LineFeedsAhead&) = delete;

  // `from` at least the previous call's.
  [[nodiscard]] size_t past(size_t from);

 private:
  std::string_view text_;
  size_t count_;
  std::deque<size_t> feeds_;  // the line feeds found at or after the last `from`, in order
  size_t searched_ = 0;       // where the search for the next line feed goes on
};

// Runs work(i) for every i below `count` through `run`, or one after another
// on the calling thread when `run` is empty.
void run_each(const regex::RunEach& run, size_t count, const std::function<void(size_t)>& work);

// Runs work(k) for every k below `count`, the k cut into at most `groups`
// runs of neighbours, each run one task of run_each.
void run_in_groups(const regex::RunEach& run, size_t count, size_t groups, const std::function<void(size_t)>& work);

// The most tasks the pieces of one text are handed to `run` in: enough to
// keep a pool's threads busy while pieces differ in work, few enough that
// a text of many small pieces (the lines near a rule's cues) costs no more
// in hand-overs than in work.
inline constexpr size_t kPieceGroups = 64;

// The matches, in order, that one leftmost-first walk of `pattern` over
// `text` finds, for a pattern no match of which is empty or holds more than
// `line_feeds` (at least 1) line feeds. Each piece of `cuts` (line_pieces)
// is walked on its own, the pieces in kPieceGroups tasks of `run` at most,
// seen up to past_line_feeds(text, its end, line_feeds): every match that
// starts in it ends there, and no search's verdict depends on what lies
// beyond. Where a match ran over a cut, the next piece's walk is taken up
// from the first of its matches the one walk also meets; until then the one
// walk steps on by itself. A piece `searched` marks 0 (when given, one entry
// per piece) is not walked: the matches are the one walk's where no match
// starts in such a piece.
[[nodiscard]] std::vector<Span> matches_in_pieces(const regex::Regex& pattern, size_t line_feeds,
                                                  std::string_view text, const std::vector<size_t>& cuts,
                                                  const regex::RunEach& run,
                                                  std::span<const std::uint8_t> searched = {});

// `text` with each of `spans` (in order, none overlapping) replaced by the
// mask of the same index, the pieces of `cuts` written through `run` in
// kPieceGroups tasks at most, each of about as many bytes.
[[nodiscard]] std::string replace_spans(std::string_view text, const std::vector<Span>& spans,
                                        const std::vector<std::string>& masks, const std::vector<size_t>& cuts,
                                        const regex::RunEach& run);

}  // namespace quellarix::core::redaction
