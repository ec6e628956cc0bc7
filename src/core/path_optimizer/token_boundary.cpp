#include "core/path_optimizer/token_boundary.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <unordered_map>
#include <vector>

#include "core/dictionary_engine/dictionary.hpp"
#include "core/text/text.hpp"

namespace quellarix::core::path_optimizer::token_boundary {

namespace {

constexpr bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// An alias of this form meets a text only as a "run": "$P" and the whole
// digit run after it. It stands at a token boundary exactly where such a
// run equals it and the byte after the run is no name byte.
bool is_reference_form(std::string_view alias) {
  return alias.starts_with("$P") && std::all_of(alias.begin() + 2, alias.end(), text::is_ascii_digit);
}

// The end of the run that starts at `at` ("$P" there).
std::size_t run_end(std::string_view s, std::size_t at) {
  return text::run_end(s, at + 2, text::is_ascii_digit);
}

// The steps of replace_path_tokens_in_turn for aliases of the reference
// form, all distinct. The text is kept as a list of pieces: the runs that a
// step still to come may replace, each a piece of its own, and plain bytes
// between them (other runs stay inside the plain bytes). A step visits only
// the runs listed under it, so no step reads the whole text.
//
// A step's replacements change nothing but their own place and its two
// edges, and only where a replacement begins with a name byte, since a run
// it replaces is followed by none: a run right before it takes its leading
// digits (or, followed by another name byte, no longer stands at a
// boundary), and a "$" right before a leading "P" begins a new run. `join`
// redoes these edges, so that the pieces always hold the runs of the text
// as replace_path_token_boundary's scan would find them.
//
// Built over the steps, asked fits(), then run once. What the walk keeps is
// paid from a budget (each piece, each replacement's bytes, each run that
// takes digits), and the walk stops when the budget cannot pay.
class ReferenceTurns {
 public:
  explicit ReferenceTurns(std::span<const TokenStep> steps) : steps_(steps), due_(steps.size(), kNone) {
    step_of_.reserve(steps.size());
    for (std::size_t k = 0; k < steps.size(); ++k) {
      fits_ = fits_ && is_reference_form(steps[k].first) && step_of_.emplace(steps[k].first, k).second;
    }
  }

  // Whether every alias is of the reference form and none is listed twice.
  bool fits() const { return fits_; }

  std::optional<std::string> run(std::string_view text, dictionary_engine::ExpansionBudget& budget) {
    budget_ = &budget;
    pieces_.assign(2, Piece{});
    pieces_[kHead].next = kTail;
    pieces_[kTail].prev = kHead;
    insert_text(text, kTail);
    if (budget.exceeded()) return std::nullopt;
    std::vector<std::size_t> hits;
    for (std::size_t k = 0; k < steps_.size(); ++k) {
      // Runs that this step's replacements bring in or make are left to
      // the later steps, as a pass over the text before it would.
      floor_ = k + 1;
      hits.clear();
      for (std::size_t d = due_[k]; d != kNone; d = listed_[d].second) {
        const std::size_t p = listed_[d].first;
        Piece& piece = pieces_[p];
        if (piece.alive && piece.is_run && !piece.pending && piece.bytes == steps_[k].first && at_boundary(p)) {
          piece.pending = true;
          hits.push_back(p);
        }
      }
      // Every occurrence is judged on the text before the step, so the
      // order of the replacements below does not matter.
      for (std::size_t p : hits) {
        if (!budget.take(steps_[k].second.size())) return std::nullopt;
        replace(p, steps_[k].second);
        if (budget.exceeded()) return std::nullopt;
      }
    }
    std::string out;
    for (std::size_t p = pieces_[kHead].next; p != kTail; p = pieces_[p].next) out.append(pieces_[p].bytes);
    return out;
  }

 private:
  struct Piece {
    std::string_view bytes;  // plain bytes, or a run
    std::size_t prev = kNone;
    std::size_t next = kNone;
    bool is_run = false;
    bool alive = true;
    bool pending = false;       // a run the running step replaces
    bool tail_checked = false;  // plain: its end holds no run
  };
  static constexpr std::size_t kHead = 0;
  static constexpr std::size_t kTail = 1;

  std::size_t step_of(std::string_view run) const {
    auto it = step_of_.find(run);
    return it == step_of_.end() ? kNone : it->second;
  }

  // Whether a step still to come may replace this run.
  bool awaited(std::string_view run) const {
    const std::size_t step = step_of(run);
    return step != kNone && step >= floor_;
  }

  void enlist(std::size_t p) {
    const std::size_t step = step_of(pieces_[p].bytes);
    if (step == kNone || step < floor_) return;
    listed_.emplace_back(p, due_[step]);
    due_[step] = listed_.size() - 1;
  }

  std::size_t link_before(std::size_t at, std::string_view bytes, bool is_run) {
    // A piece costs more than the bytes it stands for: a replacement of
    // short runs keeps several for every few bytes.
    static_cast<void>(budget_->take(sizeof(Piece)));
    const std::size_t p = pieces_.size();
    Piece& piece = pieces_.emplace_back();
    piece.bytes = bytes;
    piece.is_run = is_run;
    piece.prev = pieces_[at].prev;
    piece.next = at;
    pieces_[piece.prev].next = p;
    pieces_[at].prev = p;
    return p;
  }

  void unlink(std::size_t p) {
    Piece& piece = pieces_[p];
    pieces_[piece.prev].next = piece.next;
    pieces_[piece.next].prev = piece.prev;
    piece.alive = false;
  }

  void link_plain_before(std::size_t at, std::string_view plain) {
    if (!plain.empty()) link_before(at, plain, false);
  }

  // `s` as pieces before `at`, its awaited runs listed.
  void insert_text(std::string_view s, std::size_t at) {
    std::size_t copied = 0;
    for (std::size_t found = s.find("$P"); found != std::string_view::npos;) {
      const std::size_t end = run_end(s, found);
      const std::string_view run = s.substr(found, end - found);
      if (awaited(run)) {
        link_plain_before(at, s.substr(copied, found - copied));
        enlist(link_before(at, run, true));
        copied = end;
      }
      found = s.find("$P", end);
    }
    link_plain_before(at, s.substr(copied));
  }

  bool at_boundary(std::size_t p) const {
    const std::size_t next = pieces_[p].next;
    return next == kTail || !is_name_byte(pieces_[next].bytes.front());
  }

  bool plain_starts_with(std::size_t p, char c) const {
    return p != kTail && !pieces_[p].is_run && pieces_[p].bytes.front() == c;
  }

  bool plain_starts_with_digit(std::size_t p) const {
    return p != kTail && !pieces_[p].is_run && text::is_ascii_digit(pieces_[p].bytes.front());
  }

  // Moves the digits that follow a run into it; whether any did.
  bool take_digits(std::size_t run) {
    std::string grown;
    for (std::size_t next = pieces_[run].next; plain_starts_with_digit(next); next = pieces_[run].next) {
      std::string_view& plain = pieces_[next].bytes;
      const std::size_t digits = text::run_end(plain, 0, text::is_ascii_digit);
      if (grown.empty()) grown = pieces_[run].bytes;
      grown.append(plain.substr(0, digits));
      plain.remove_prefix(digits);
      if (!plain.empty()) break;
      unlink(next);
    }
    if (grown.empty()) return false;
    // The run is copied whole each time, which a block could make happen
    // at every step.
    static_cast<void>(budget_->take(grown.size()));
    pieces_[run].bytes = grown_.emplace_back(std::move(grown));
    return true;
  }

  // The run that ends a plain piece, made a piece of its own; kNone when
  // the piece ends in none.
  std::size_t split_tail_run(std::size_t p) {
    if (pieces_[p].tail_checked) return kNone;
    std::string_view& plain = pieces_[p].bytes;
    std::size_t digits = plain.size();
    while (digits > 0 && text::is_ascii_digit(plain[digits - 1])) --digits;
    if (digits < 2 || plain.substr(digits - 2, 2) != "$P") {
      pieces_[p].tail_checked = true;
      return kNone;
    }
    const std::string_view run = plain.substr(digits - 2);
    plain.remove_suffix(run.size());
    return make_run(p, run);
  }

  // A run after plain piece p, which takes p's place when p is left empty.
  std::size_t make_run(std::size_t p, std::string_view run) {
    if (!pieces_[p].bytes.empty()) return link_before(pieces_[p].next, run, true);
    pieces_[p].bytes = run;
    pieces_[p].is_run = true;
    return p;
  }

  // Redoes the edge between piece p and the next one.
  void join(std::size_t p) {
    if (p == kHead || !pieces_[p].alive) return;
    const std::size_t next = pieces_[p].next;
    if (pieces_[p].is_run) {
      if (!pieces_[p].pending && take_digits(p)) enlist(p);
      return;
    }
    if (pieces_[p].bytes.ends_with('$') && plain_starts_with(next, 'P')) {
      pieces_[p].bytes.remove_suffix(1);
      pieces_[p].tail_checked = false;
      pieces_[next].bytes.remove_prefix(1);
      const std::size_t run = make_run(p, "$P");
      if (pieces_[next].bytes.empty()) unlink(next);
      take_digits(run);
      enlist(run);
    } else if (plain_starts_with_digit(next)) {
      const std::size_t run = split_tail_run(p);
      if (run != kNone) {
        take_digits(run);
        enlist(run);
      }
    }
  }

  void replace(std::size_t p, std::string_view replacement) {
    const std::size_t left = pieces_[p].prev;
    const std::size_t right = pieces_[p].next;
    unlink(p);
    insert_text(replacement, right);
    join(left);
    // A run joined on the left may have taken all of `right`.
    if (pieces_[right].alive) join(pieces_[right].prev);
  }

  std::span<const TokenStep> steps_;
  std::unordered_map<std::string_view, std::size_t> step_of_;
  // Per step, the first of the runs it may replace in `listed_`, each
  // entry (piece, the next entry of the same step).
  std::vector<std::size_t> due_;
  std::vector<std::pair<std::size_t, std::size_t>> listed_;
  std::vector<Piece> pieces_;
  std::deque<std::string> grown_;  // runs that took digits (stable addresses)
  std::size_t floor_ = 0;          // the first step a run found now may still meet
  dictionary_engine::ExpansionBudget* budget_ = nullptr;  // set by run()
  bool fits_ = true;
};

}  // namespace

bool ends_at_token_boundary(std::string_view text, std::size_t end) {
  return end >= text.size() || !is_name_byte(text[end]);
}

std::string replace_path_token_boundary(std::string_view text, std::string_view path,
                                        std::string_view replacement) {
  return text::replace_all_where(text, path, replacement,
                                 [&](std::size_t end) { return ends_at_token_boundary(text, end); });
}

bool contains_path_token_boundary(std::string_view text, std::string_view path) {
  if (path.empty()) return false;
  for (std::size_t at = text.find(path); at != std::string_view::npos;
       at = text.find(path, at + path.size())) {
    if (ends_at_token_boundary(text, at + path.size())) return true;
  }
  return false;
}

std::optional<std::string> replace_path_tokens_in_turn(std::string_view text, std::span<const TokenStep> steps,
                                                       dictionary_engine::ExpansionBudget& budget) {
  std::vector<TokenStep> kept;
  kept.reserve(steps.size());
  for (const TokenStep& step : steps) {
    if (!step.first.empty()) kept.push_back(step);
  }
  ReferenceTurns turns(kept);
  if (turns.fits()) return turns.run(text, budget);
  // Aliases of another shape may meet inside each other or across the
  // edges of a replacement anywhere: the steps one by one, each paying for
  // its pass over the text and for its replacements.
  std::string out(text);
  for (const TokenStep& step : kept) {
    if (!budget.take(out.size())) return std::nullopt;
    const std::string before = std::move(out);
    out = text::replace_all_where(before, step.first, step.second, [&](std::size_t end) {
      return ends_at_token_boundary(before, end) && !budget.exceeded() && budget.take(step.second.size());
    });
    if (budget.exceeded()) return std::nullopt;
  }
  return out;
}

std::string replace_path_tokens_in_turn(std::string_view text, std::span<const TokenStep> steps) {
  dictionary_engine::ExpansionBudget unbounded(std::numeric_limits<std::size_t>::max());
  return *replace_path_tokens_in_turn(text, steps, unbounded);
}

}  // namespace quellarix::core::path_optimizer::token_boundary
