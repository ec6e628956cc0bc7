#include "core/redaction/redactor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>

#include "core/redaction/line_pieces.hpp"
#include "core/redaction/private_keys.hpp"
#include "core/redaction/rules.hpp"
#include "core/redaction/secret_objects.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"

namespace quellarix::core::redaction {
namespace {

// A text whose masking is worth reading in pieces (on several threads, where
// there are): below this, one walk over it costs less than planning them.
constexpr size_t kPiecedBytes = size_t{1} << 16;
// How many bytes a long text is masked in at a time when no whole masked
// copy of it is wanted.
constexpr size_t kMaskStretchBytes = size_t{1} << 20;

const regex::LiteralSet& rule_cues() {
  static const regex::LiteralSet cues = [] {
    std::vector<std::string> all;
    for (const Rule& rule : builtin_rules()) all.insert(all.end(), rule.cues.begin(), rule.cues.end());
    return regex::LiteralSet(all, /*case_insensitive=*/true);
  }();
  return cues;
}

// Whether the cues of some rule stand in the text, its second cues too
// where it has them: the cues of the rules without second cues in one pass,
// then each remaining rule's pair and its own finer test where it has one
// (a URL's "://" needs an "@", and that where a user-info may end). Most
// texts hold neither kind of cue: one pass over both tells so first. A text
// none of whose rules this lets through comes out of the rules as it went
// in.
class CuePairs {
 public:
  CuePairs() : alone_(alone_cues(), /*case_insensitive=*/true), either_(either_cues(), /*case_insensitive=*/true) {
    std::vector<const Rule*> seen;
    for (const Rule& rule : builtin_rules()) {
      if (rule.also.empty() || covered(rule)) continue;
      // Rules with the same tests (the two URL rules) need one look.
      const auto same_tests = [&rule](const Rule* s) {
        return s->cues == rule.cues && s->also == rule.also && s->may_hold == rule.may_hold;
      };
      if (std::any_of(seen.begin(), seen.end(), same_tests)) continue;
      seen.push_back(&rule);
      const auto strings = [](const std::vector<std::string_view>& views) {
        return std::vector<std::string>(views.begin(), views.end());
      };
      // Pairs with the same second cues (a bearer and a basic header) ask
      // about them once.
      size_t also_of = 0;
      while (also_of < seen.size() - 1 && seen[also_of]->also != rule.also) ++also_of;
      pairs_.push_back({regex::LiteralSet(strings(rule.cues), true), regex::LiteralSet(strings(rule.also), true),
                        rule.may_hold, also_of});
    }
    if (pairs_.size() > kMaxPairs) throw std::logic_error("redaction: more cue pairs than room");
  }
  [[nodiscard]] bool any(std::string_view text) const {
    if (!either_.contains_any(text)) return false;
    if (alone_.contains_any(text)) return true;
    std::array<signed char, kMaxPairs> also_found;
    also_found.fill(-1);
    for (const Pair& pair : pairs_) {
      signed char& also = also_found[pair.also_of];
      if (also < 0) also = pairs_[pair.also_of].also.contains_any(text) ? 1 : 0;
      if (also != 0 && pair.cues.contains_any(text) && (pair.may_hold == nullptr || pair.may_hold(text))) return true;
    }
    return false;
  }

 private:
  static std::vector<std::string> alone_cues() {
    std::vector<std::string> cues;
    for (const Rule& rule : builtin_rules()) {
      if (rule.also.empty()) cues.insert(cues.end(), rule.cues.begin(), rule.cues.end());
    }
    return cues;
  }
  // The cues of the rules without second cues and the second cues of the
  // others: a text holding none passes no rule's test.
  static std::vector<std::string> either_cues() {
    std::vector<std::string> cues = alone_cues();
    for (const Rule& rule : builtin_rules()) {
      if (!covered(rule)) cues.insert(cues.end(), rule.also.begin(), rule.also.end());
    }
    return cues;
  }
  // Whether every cue of the rule is a cue of a rule without second cues:
  // the first pass then stands for it.
  static bool covered(const Rule& rule) {
    const std::vector<std::string> alone = alone_cues();
    return std::all_of(rule.cues.begin(), rule.cues.end(), [&](std::string_view cue) {
      return std::find(alone.begin(), alone.end(), cue) != alone.end();
    });
  }

  static constexpr size_t kMaxPairs = 16;

  struct Pair {
    regex::LiteralSet cues;
    regex::LiteralSet also;
    bool (*may_hold)(std::string_view);
    size_t also_of;  // the first pair with the same second cues
  };

  regex::LiteralSet alone_;
  regex::LiteralSet either_;
  std::vector<Pair> pairs_;
};

const CuePairs& cue_pairs() {
  static const CuePairs pairs;
  return pairs;
}

// Which rules a text may hold a match of: one pass finds the cues it holds,
// and a rule whose cues are all absent is not searched. No marker holds the
// cue of a later rule, and no cue holds a bracket, so what a rule writes
// (its marker between text it kept) makes no cue for the rules after it: the
// cues of the original text stand for every rule's input. The cues match as
// the one-pass test above matches them.
class RuleCues {
 public:
  static constexpr size_t kMaxCues = 128;
  using Bits = std::bitset<kMaxCues>;

  RuleCues() : set_(patterns(distinct_cues())) {
    const std::vector<std::string> cues = distinct_cues();
    if (cues.size() > kMaxCues) throw std::logic_error("redaction: more cues than bits");
    const auto bits_of = [&](const std::vector<std::string_view>& literals) {
      Bits bits;
      for (std::string_view cue : literals) {
        bits.set(static_cast<size_t>(std::find(cues.begin(), cues.end(), cue) - cues.begin()));
      }
      return bits;
    };
    for (const Rule& rule : builtin_rules()) {
      rule_bits_.push_back(bits_of(rule.cues));
      also_bits_.push_back(rule.also.empty() ? Bits().set() : bits_of(rule.also));
    }
  }

  // A bit per cue the text holds; every bit when the set could not tell.
  [[nodiscard]] Bits present(std::string_view text) const {
    std::vector<int> found;
    if (!set_.matching(text, found)) return Bits().set();
    Bits bits;
    for (int i : found) bits.set(static_cast<size_t>(i));
    return bits;
  }
  [[nodiscard]] bool may_match(size_t rule, const Bits& present) const {
    return (rule_bits_[rule] & present).any() && (also_bits_[rule] & present).any();
  }

 private:
  static std::vector<std::string> distinct_cues() {
    std::vector<std::string> cues;
    for (const Rule& rule : builtin_rules()) {
      for (const std::vector<std::string_view>* list : {&rule.cues, &rule.also}) {
        for (std::string_view cue : *list) {
          if (std::find(cues.begin(), cues.end(), cue) == cues.end()) cues.emplace_back(cue);
        }
      }
    }
    return cues;
  }
  static std::vector<std::string> patterns(const std::vector<std::string>& cues) {
    std::vector<std::string> out;
    for (const std::string& cue : cues) out.push_back("(?i)" + regex::escape(cue));
    return out;
  }

  regex::PatternSet set_;
  std::vector<Bits> rule_bits_;  // per rule, the bits of its cues
  std::vector<Bits> also_bits_;  // per rule, the bits of its second cues (all when none)
};

const RuleCues& rule_cue_index() {
  static const RuleCues cues;
  return cues;
}

// Every built-in rule's pattern (the first finds a private key's begin line;
// a rule's simpler one where it names one, Rule::one_pass_pattern) in one
// set: a text none of them occurs in comes out of the rules as it went in
// (no rule rewrites it, so each later rule meets the same text), and most
// texts whose cues are there hold no secret all the same ("token", "api").
// One pass over such a text replaces the cue pass and a search per rule.
// The set's automaton has a state for each mix of the places its patterns
// have reached at once; the rules' patterns, many of them reading a name,
// blanks and a value over some length, make many such mixes on a text of
// credentials and code (a repository's log of its own tests), more than a
// set's usual room holds: it is given twice that, where its states are
// built once and kept. Two sets of half the rules each would need less, but
// every text none of them occurs in, the most common, would be read twice.
// The pool's threads search the one set: a copy of their own would build
// all those states again on each thread, which costs more processor time
// than the few locks of a search (once per text, not per byte).
const regex::PatternSet& rule_patterns() {
  static const regex::PatternSet set = [] {
    std::vector<std::string> patterns;
    for (const Rule& rule : builtin_rules()) {
      patterns.push_back(rule.one_pass_pattern.empty() ? rule.pattern.pattern() : rule.one_pass_pattern);
    }
    return regex::PatternSet(patterns, 2 * regex::PatternSet::kDefaultMemory, regex::PatternSet::Copies::kShared);
  }();
  return set;
}

// False only when no built-in rule can change the text.
bool any_rule_occurs(std::string_view text) { return rule_patterns().any_occurs(text); }


// Whether a match holds a line feed between its first and its last byte: a
// secret cut apart by a cut after that line feed. A line feed the match
// starts or ends with is the byte a rule reads around the secret, which
// stays on one line.
bool runs_over_a_line_feed(std::string_view text, const Span& match) {
  return match.end - match.start > 2 &&
         text.substr(match.start + 1, match.end - match.start - 2).find('\n') != std::string_view::npos;
}

// What rule `rule` (one whose matches may hold a line feed, as many as its
// bound) makes of `text`, its matches found by one walk, or only those that
// run over a line feed (`across_lines`); nothing when no match changes. The
// pieces of `cuts` are searched through `run` (those `searched` marks, when
// given, as CueStretches or, for the matches that run over a line feed,
// EndingLines plans them).
std::optional<std::string> mask_rule(const Rule& rule, std::string_view text, const std::vector<size_t>& cuts,
                                     std::span<const std::uint8_t> searched, const regex::RunEach& run,
                                     bool across_lines) {
  std::vector<Span> matches = matches_in_pieces(rule.pattern, rule.line_feeds, text, cuts, run, searched);
  if (across_lines) std::erase_if(matches, [&](const Span& m) { return !runs_over_a_line_feed(text, m); });
  if (matches.empty()) return std::nullopt;
  // Each match's groups, from a search at its start over a view that holds
  // it whole (as the walk's views did), and its mask. The views' ends are
  // read in one walk, the matches being in order: on one long line each
  // would otherwise look for the line's end again.
  std::vector<size_t> view_ends(matches.size());
  LineFeedsAhead ahead(text, rule.line_feeds + 1);
  for (size_t k = 0; k < matches.size(); ++k) view_ends[k] = ahead.past(matches[k].start);
  std::vector<std::string> masks(matches.size());
  run_in_groups(run, matches.size(), kPieceGroups, [&](size_t k) {
    const size_t start = matches[k].start;
    const std::string_view view = text.substr(0, view_ends[k]);
    const std::optional<regex::Captures> c = rule.pattern.captures_at(view, start);
    masks[k] = c ? mask_match(rule, *c) : std::string(text.substr(start, matches[k].end - start));
  });
  // A mask that kept its match (a placeholder) changes nothing.
  size_t kept = 0;
  for (size_t k = 0; k < matches.size(); ++k) {
    if (masks[k] == text.substr(matches[k].start, matches[k].end - matches[k].start)) continue;
    if (kept != k) {
      matches[kept] = matches[k];
      masks[kept] = std::move(masks[k]);
    }
    ++kept;
  }
  if (kept == 0) return std::nullopt;
  matches.resize(kept);
  masks.resize(kept);
  return replace_spans(text, matches, masks, cuts, run);
}

// Whether some piece of `cuts` may hold a Secret object (its kind stands on
// one line, and no piece cuts a line), looked for through `run`.
bool holds_secret_object(std::string_view text, const std::vector<size_t>& cuts, const regex::RunEach& run) {
  std::vector<std::uint8_t> found(cuts.size() - 1, 0);
  run_each(run, found.size(),
           [&](size_t i) { found[i] = may_hold_secret_object(text.substr(cuts[i], cuts[i + 1] - cuts[i])) ? 1 : 0; });
  return std::any_of(found.begin(), found.end(), [](std::uint8_t f) { return f != 0; });
}

// The cues `text` holds, found in the pieces of `cuts` through `run`.
RuleCues::Bits cues_in_pieces(std::string_view text, const std::vector<size_t>& cuts, const regex::RunEach& run) {
  std::vector<RuleCues::Bits> bits(cuts.size() - 1);
  run_each(run, bits.size(),
           [&](size_t i) { bits[i] = rule_cue_index().present(text.substr(cuts[i], cuts[i + 1] - cuts[i])); });
  RuleCues::Bits present;
  for (const RuleCues::Bits& b : bits) present |= b;
  return present;
}

// The cues, and second cues, of the rules whose matches may hold a line
// feed, each list a set searched on its own: a text that holds a rule's
// cues is told so at the first it meets, where one pass over every cue reads
// it whole. And, each in one set, the cues of the rules whose pieces are
// found by their cues (CueStretches): in the whole-text pass those that name
// no line endings, and in a long text's masking those whose matches may stay
// on one line.
class LineFeedRuleCues {
 public:
  LineFeedRuleCues() {
    const auto set_of = [](const std::vector<std::string_view>& list) {
      return regex::LiteralSet(std::vector<std::string>(list.begin(), list.end()), /*case_insensitive=*/true);
    };
    std::vector<std::string> all, across, whole;
    const std::span<const Rule> rules = builtin_rules();
    for (size_t i = 0; i < rules.size(); ++i) {
      const Rule& rule = rules[i];
      if (!rule.pattern.may_match_line_feed()) {
        rules_.emplace_back();
        continue;
      }
      // The first such rule with the same cues (and the same second cues).
      size_t same_cues = 0, same_also = 0;
      while (same_cues < i && (!rules_[same_cues] || rules[same_cues].cues != rule.cues)) ++same_cues;
      while (same_also < i && (!rules_[same_also] || rules[same_also].also != rule.also)) ++same_also;
      rules_.emplace_back(Sets{set_of(rule.cues), set_of(rule.also), !rule.also.empty(), same_cues, same_also});
      all.insert(all.end(), rule.cues.begin(), rule.cues.end());
      for (const std::vector<std::string_view>* list : {&rule.cues, &rule.also}) {
        // A letter may stand there as a character of three bytes that case
        // folding takes for it (the Kelvin sign for "k").
        for (const std::string_view cue : *list) longest_ = std::max(longest_, 3 * cue.size());
      }
      if (rule.line_endings.empty()) across.insert(across.end(), rule.cues.begin(), rule.cues.end());
      if (!rule.always_over_lines) whole.insert(whole.end(), rule.cues.begin(), rule.cues.end());
      most_line_feeds_ = std::max(most_line_feeds_, rule.line_feeds);
      if (!rule.line_endings.empty()) most_ending_line_feeds_ = std::max(most_ending_line_feeds_, rule.line_feeds);
    }
    all_.emplace(all, /*case_insensitive=*/true);
    across_.emplace(across, /*case_insensitive=*/true);
    whole_.emplace(whole, /*case_insensitive=*/true);
  }
  // Whether `text` holds the cues, or the second cues, of rule `rule` (one
  // whose matches may hold a line feed).
  [[nodiscard]] bool cues(size_t rule, std::string_view text) const { return rules_[rule]->cues.contains_any(text); }
  [[nodiscard]] bool also(size_t rule, std::string_view text) const {
    return !rules_[rule]->has_also || rules_[rule]->also.contains_any(text);
  }
  [[nodiscard]] bool has_also(size_t rule) const { return rules_[rule]->has_also; }
  // The sets of both lists.
  [[nodiscard]] const regex::LiteralSet& cue_set(size_t rule) const { return rules_[rule]->cues; }
  [[nodiscard]] const regex::LiteralSet& also_set(size_t rule) const { return rules_[rule]->also; }
  // The first rule (whose matches may hold a line feed) with the cues, or
  // the second cues, of rule `rule`.
  [[nodiscard]] size_t same_cues(size_t rule) const { return rules_[rule]->same_cues; }
  [[nodiscard]] size_t same_also(size_t rule) const { return rules_[rule]->same_also; }
  // The cues of all these rules, and the most line feeds one of their
  // matches holds.
  [[nodiscard]] const regex::LiteralSet& all() const { return *all_; }
  [[nodiscard]] size_t most_line_feeds() const { return most_line_feeds_; }
  // The most line feeds a match of one of them that names line endings holds.
  [[nodiscard]] size_t most_line_feeds_after_endings() const { return most_ending_line_feeds_; }
  // The most bytes one of their cues or second cues takes in a text.
  [[nodiscard]] size_t longest() const { return longest_; }
  // The cues of the rules the whole-text pass finds by their cues alone.
  [[nodiscard]] const regex::LiteralSet& found_across_by_cues() const { return *across_; }
  // The cues of the rules whose matches a long text's masking finds by
  // their cues alone.
  [[nodiscard]] const regex::LiteralSet& found_whole_by_cues() const { return *whole_; }

 private:
  struct Sets {
    regex::LiteralSet cues;
    regex::LiteralSet also;
    bool has_also;
    size_t same_cues;
    size_t same_also;
  };
  std::vector<std::optional<Sets>> rules_;
  std::optional<regex::LiteralSet> all_;
  std::optional<regex::LiteralSet> across_;
  std::optional<regex::LiteralSet> whole_;
  size_t most_line_feeds_ = 0;
  size_t most_ending_line_feeds_ = 0;
  size_t longest_ = 0;
};

const LineFeedRuleCues& line_feed_rule_cues() {
  static const LineFeedRuleCues cues;
  return cues;
}

// Where the line `count` lines above the one that starts at `start` starts
// (the text's start when there are fewer).
size_t lines_above(std::string_view text, size_t start, size_t count) {
  for (; count > 0 && start > 0; --count) {
    const void* lf = start >= 2 ? memrchr(text.data(), '\n', start - 1) : nullptr;
    start = lf == nullptr ? 0 : static_cast<size_t>(static_cast<const char*>(lf) - text.data()) + 1;
  }
  return start;
}

// The pieces to search `text` in for a rule whose matches start only in
// `windows` (in order, apart, from line start to line start): `cuts` at
// line starts, each window in pieces of about `piece_bytes` bytes marked 1
// in `searched`, the stretches between them pieces of their own marked 0.
void pieces_of_windows(std::string_view text, const std::vector<Span>& windows, size_t piece_bytes,
                       std::vector<size_t>& cuts, std::vector<std::uint8_t>& searched) {
  cuts.assign(1, 0);
  searched.clear();
  for (const Span& window : windows) {
    if (window.start > cuts.back()) {
      cuts.push_back(window.start);
      searched.push_back(0);
    }
    for (const size_t cut : line_pieces(text.substr(window.start, window.end - window.start), piece_bytes)) {
      if (cut == 0) continue;
      cuts.push_back(window.start + cut);
      searched.push_back(1);
    }
  }
  if (cuts.back() < text.size() || searched.empty()) {
    cuts.push_back(text.size());
    searched.push_back(0);
  }
}

// Where in a text a rule searched in pieces may have a match start. Such a
// match holds one of its rule's cues and one of its second cues (neither
// holds a line feed, so each stands on one line), and runs over at most its
// rule's line feeds: it starts at most that many lines above each of the
// two. The stretches of a few lines that hold a cue of any rule of those
// `gathered` holds the cues of are found once, each piece of the text that
// holds none passed over in one look; such a rule then reads those
// stretches alone, and its second cues only where its cues' lines are near.
class CueStretches {
 public:
  CueStretches(std::string_view text, size_t piece_bytes, const regex::RunEach& run,
               const regex::LiteralSet& gathered)
      : text_(text), piece_bytes_(piece_bytes) {
    const std::vector<size_t> cuts = line_pieces(text, piece_bytes);
    std::vector<std::vector<Span>> found(cuts.size() - 1);
    run_each(run, found.size(), [&](size_t i) {
      const std::string_view piece = text.substr(cuts[i], cuts[i + 1] - cuts[i]);
      const auto any_cue = [&gathered](std::string_view stretch) { return gathered.contains_any(stretch); };
      if (any_cue(piece)) found[i] = holding(cuts[i], piece, any_cue);
    });
    for (const std::vector<Span>& piece : found) stretches_.insert(stretches_.end(), piece.begin(), piece.end());
  }

  // The pieces to search for rule `rule` (one with a bound on its line
  // feeds, whose cues the gathered ones hold): `cuts` at line starts, and
  // per piece 1 where a match may start there. Those pieces hold about as
  // many bytes as the text's pieces at most; the stretches between them are
  // pieces of their own.
  void plan(size_t rule, const regex::RunEach& run, std::vector<size_t>& cuts,
            std::vector<std::uint8_t>& searched) const {
    const size_t line_feeds = builtin_rules()[rule].line_feeds;
    std::vector<std::uint8_t> cue(stretches_.size());
    run_in_groups(run, stretches_.size(), kPieceGroups,
                  [&](size_t k) { cue[k] = line_feed_rule_cues().cues(rule, text(stretches_[k])) ? 1 : 0; });
    std::vector<Span> starts;
    for (size_t k = 0; k < stretches_.size(); ++k) {
      if (cue[k] != 0) starts.push_back({lines_above(text_, stretches_[k].start, line_feeds), stretches_[k].end});
    }
    starts = merged(std::move(starts));
    // Where its cues are near, the lines near the rule's second cues.
    if (line_feed_rule_cues().has_also(rule)) {
      std::vector<Span> near;
      for (const Span& window : starts) {
        const size_t end = past_line_feeds(text_, window.end, line_feeds);
        const auto also = [rule](std::string_view stretch) { return line_feed_rule_cues().also(rule, stretch); };
        for (const Span& stretch : holding(window.start, text_.substr(window.start, end - window.start), also)) {
          near.push_back({lines_above(text_, stretch.start, line_feeds), stretch.end});
        }
      }
      starts = overlap(starts, merged(std::move(near)));
    }
    pieces_of_windows(text_, starts, piece_bytes_, cuts, searched);
  }

 private:
  // A stretch holds a few lines: looking at each line alone costs more than
  // searching a little more.
  static constexpr size_t kStretchBytes = 512;

  [[nodiscard]] std::string_view text(const Span& span) const {
    return text_.substr(span.start, span.end - span.start);
  }
  // The stretches of `part` (which starts at `offset`, a line start) that
  // `holds` finds cues in.
  template <typename Test>
  static std::vector<Span> holding(size_t offset, std::string_view part, const Test& holds) {
    std::vector<Span> out;
    const std::vector<size_t> cuts = line_pieces(part, kStretchBytes);
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
      if (holds(part.substr(cuts[i], cuts[i + 1] - cuts[i]))) {
        out.push_back({offset + cuts[i], offset + cuts[i + 1]});
      }
    }
    return out;
  }
  // The stretches `spans` cover, in order, apart.
  static std::vector<Span> merged(std::vector<Span> spans) {
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    std::vector<Span> out;
    for (const Span& span : spans) {
      if (!out.empty() && span.start <= out.back().end) {
        out.back().end = std::max(out.back().end, span.end);
      } else {
        out.push_back(span);
      }
    }
    return out;
  }
  // Where two lists of stretches (each in order, apart) overlap.
  static std::vector<Span> overlap(const std::vector<Span>& a, const std::vector<Span>& b) {
    std::vector<Span> out;
    for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
      const size_t start = std::max(a[i].start, b[j].start), end = std::min(a[i].end, b[j].end);
      if (start < end) out.push_back({start, end});
      if (a[i].end < b[j].end) {
        ++i;
      } else {
        ++j;
      }
    }
    return out;
  }

  std::string_view text_;
  size_t piece_bytes_;
  std::vector<Span> stretches_;  // those that hold a cue of a rule searched in pieces, in order
};

// The line endings of the rules that name them (Rule::line_endings), each
// once with a bit per rule that names it, by its last byte in either case.
class LineEndings {
 public:
  LineEndings() {
    const std::span<const Rule> rules = builtin_rules();
    if (rules.size() > 64) throw std::logic_error("redaction: more rules than bits");
    for (size_t i = 0; i < rules.size(); ++i) {
      for (const std::string_view text : rules[i].line_endings) {
        const char last = text.back();
        for (const char c : {text::ascii_to_lower(last), text::ascii_to_upper(last)}) {
          std::vector<Ending>& same = by_last_byte_[static_cast<unsigned char>(c)];
          const auto it = std::find_if(same.begin(), same.end(),
                                       [&](const Ending& e) { return text::eq_ignore_ascii_case(e.text, text); });
          if (it == same.end()) {
            same.push_back({text, uint64_t{1} << i});
          } else {
            it->rules |= uint64_t{1} << i;
          }
        }
        named_ |= uint64_t{1} << i;
      }
      if (rules[i].may_run_over != nullptr) {
        const auto same = std::find_if(tests_.begin(), tests_.end(),
                                       [&](const Test& t) { return t.passes == rules[i].may_run_over; });
        if (same == tests_.end()) {
          tests_.push_back({rules[i].may_run_over, uint64_t{1} << i});
        } else {
          same->rules |= uint64_t{1} << i;
        }
      }
    }
  }

  // The rules (a bit each) one of whose endings `line` (a line without its
  // line feed) ends in, white space aside.
  [[nodiscard]] uint64_t rules_ending(std::string_view line) const {
    if (line.empty()) return 0;
    std::string_view kept = line;
    auto end = static_cast<unsigned char>(line.back());
    if (end >= 0x80 || text::is_ascii_space_byte(static_cast<char>(end))) {
      kept = text::trim_end(line);
      if (kept.empty()) return 0;
      end = static_cast<unsigned char>(kept.back());
      // A character the patterns' case folding may take for an ASCII
      // letter (the Kelvin sign for "k"): any rule's ending may stand there.
      if (end >= 0x80) return named_;
    }
    uint64_t found = 0;
    for (const Ending& ending : by_last_byte_[end]) {
      if (ends_in(kept, ending.text)) found |= ending.rules;
    }
    return found;
  }

  // Of `rules` (those one of whose endings `line` ends in), the rules whose
  // matches may run over its line feed, as their own tests (Rule::
  // may_run_over) read the line and the text after it (`after`); each test
  // is asked once for all the rules that name it.
  [[nodiscard]] uint64_t rules_running_over(uint64_t rules, std::string_view line, std::string_view after) const {
    for (const Test& test : tests_) {
      if ((rules & test.rules) != 0 && !test.passes(line, after)) rules &= ~test.rules;
    }
    return rules;
  }

 private:
  struct Ending {
    std::string_view text;
    uint64_t rules;  // a bit per rule that names it
  };

  // Whether `kept` ends in `ending`, ASCII case aside; a byte of another
  // character where it is compared may be one the case folding takes for the
  // ending's letter.
  static bool ends_in(std::string_view kept, std::string_view ending) {
    if (kept.size() < ending.size()) return false;
    for (size_t k = 1; k <= ending.size(); ++k) {
      const char c = kept[kept.size() - k];
      if (static_cast<unsigned char>(c) >= 0x80) return true;
      if (text::ascii_to_lower(c) != text::ascii_to_lower(ending[ending.size() - k])) return false;
    }
    return true;
  }

  struct Test {
    bool (*passes)(std::string_view line, std::string_view after);
    uint64_t rules;  // a bit per rule that names it
  };

  std::array<std::vector<Ending>, 256> by_last_byte_;
  uint64_t named_ = 0;  // every rule that names endings
  std::vector<Test> tests_;
};

const LineEndings& line_endings() {
  static const LineEndings endings;
  return endings;
}

// Where a text may hold one of a set of literals, read in blocks of kBytes
// as they are asked about, each once: stretches that overlap share their
// blocks. A block is read with as many bytes after it as a literal that
// starts in it may take; a stretch may hold a literal where a block it
// overlaps holds one.
class CueBlocks {
 public:
  static constexpr size_t kBytes = 2048;

  // `longest`: the most bytes a literal takes in a text.
  CueBlocks(std::string_view text, size_t longest, const regex::LiteralSet& literals)
      : text_(text), longest_(longest), literals_(literals), blocks_(text.size() / kBytes + 1, kUnread) {}

  // Reads, through `run`, the blocks the stretches overlap that are not
  // read yet.
  void read(const std::vector<Span>& stretches, const regex::RunEach& run) {
    std::vector<size_t> unread;
    for (const Span& stretch : stretches) {
      for (size_t b = stretch.start / kBytes; b * kBytes < stretch.end; ++b) {
        if (blocks_[b] != kUnread) continue;
        unread.push_back(b);
        blocks_[b] = kHoldsNone;
      }
    }
    run_in_groups(run, unread.size(), kPieceGroups, [&](size_t k) {
      const size_t begin = unread[k] * kBytes;
      if (literals_.contains_any(text_.substr(begin, kBytes + longest_))) blocks_[unread[k]] = kHolds;
    });
  }

  // Whether a block that `stretch` overlaps (all read) holds a literal.
  [[nodiscard]] bool may_hold(const Span& stretch) const {
    for (size_t b = stretch.start / kBytes; b * kBytes < stretch.end; ++b) {
      if (blocks_[b] == kHolds) return true;
    }
    return false;
  }

 private:
  static constexpr std::uint8_t kUnread = 0, kHoldsNone = 1, kHolds = 2;

  std::string_view text_;
  size_t longest_;
  const regex::LiteralSet& literals_;
  std::vector<std::uint8_t> blocks_;
};

// The lines of a text that end in a line ending of some rule (LineEndings)
// and pass its own test of the line and the text after it where it has one
// (Rule::may_run_over), found once per text, in pieces. A match of such a
// rule that runs over a line feed starts at most one byte before the line
// whose line feed it runs over first (at the line feed above it); that line
// ends in one of the rule's endings and passes its test, and the rule's
// cues stand near it. The rule is searched in windows from the start of
// the line above each such line to that line's end, neighbouring windows
// joined. No match runs over a window's first line feed first (that line's
// own window would have begun a line above), so one that starts before it
// and ends past it ran over a line feed above first, and a window before
// holds where it starts (no match ends with a line feed): from that line
// feed on, the walk begun at the window's start takes the matches the one
// walk over the whole text takes, past any a window before found. Before
// it, on the window's first line, that walk may take a match the one walk
// does not, which runs over no line feed: only the matches that do are
// taken from the windows.
class EndingLines {
 public:
  EndingLines(std::string_view text, size_t piece_bytes, const regex::RunEach& run)
      : text_(text), piece_bytes_(piece_bytes) {
    const LineFeedRuleCues& cues = line_feed_rule_cues();
    const std::vector<size_t> cuts = line_pieces(text, piece_bytes);
    const size_t pieces = cuts.size() - 1;
    // Only the lines of a piece that holds a cue of such a rule, or from
    // which one lies within a match's reach, may begin such a match: most
    // pieces of most texts are passed over in one look each.
    std::vector<std::uint8_t> cued(pieces), near(pieces, 0);
    run_each(run, pieces, [&](size_t i) {
      cued[i] = cues.all().contains_any(text.substr(cuts[i], cuts[i + 1] - cuts[i])) ? 1 : 0;
    });
    std::vector<size_t> cued_before(pieces + 1, 0);
    for (size_t i = 0; i < pieces; ++i) cued_before[i + 1] = cued_before[i] + cued[i];
    run_each(run, pieces, [&](size_t i) {
      const size_t reach = past_line_feeds(text, cuts[i + 1], cues.most_line_feeds_after_endings() + 1);
      const auto last = static_cast<size_t>(std::lower_bound(cuts.begin(), cuts.end(), reach) - cuts.begin());
      near[i] = cued_before[std::min(last, pieces)] > cued_before[i] ? 1 : 0;
    });
    std::vector<std::vector<Line>> found(pieces);
    pieces_.resize(pieces);
    const LineEndings& endings = line_endings();
    run_each(run, pieces, [&](size_t i) {
      Piece& piece = pieces_[i];
      piece.start = cuts[i];
      piece.cued = cued[i] != 0;
      if (near[i] == 0) return;
      piece.read = true;
      for (size_t start = cuts[i]; start < cuts[i + 1];) {
        const void* lf = std::memchr(text.data() + start, '\n', cuts[i + 1] - start);
        // The last line has no line feed to run over.
        if (lf == nullptr) break;
        const auto at = static_cast<size_t>(static_cast<const char*>(lf) - text.data());
        // Views made in place: every line of the pieces read passes here.
        const std::string_view line(text.data() + start, at - start);
        uint64_t rules = endings.rules_ending(line);
        if (rules != 0) {
          rules = endings.rules_running_over(rules, line, std::string_view(text.data() + at + 1, text.size() - at - 1));
        }
        if (rules != 0) found[i].push_back({start, i, piece.line_feeds.size(), rules});
        piece.line_feeds.push_back(at);
        start = at + 1;
      }
    });
    for (const std::vector<Line>& piece : found) lines_.insert(lines_.end(), piece.begin(), piece.end());
  }

  // Whether the text may hold one of `literals`, cues of the rules whose
  // matches may hold a line feed: each stands on one line, so in a piece
  // that holds a cue of one of those rules, and only these are read.
  [[nodiscard]] bool may_hold(const regex::LiteralSet& literals) const {
    for (size_t i = 0; i < pieces_.size(); ++i) {
      if (!pieces_[i].cued) continue;
      const size_t end = i + 1 < pieces_.size() ? pieces_[i + 1].start : text_.size();
      if (literals.contains_any(text_.substr(pieces_[i].start, end - pieces_[i].start))) return true;
    }
    return false;
  }

  // The pieces to search for rule `rule` (one that names line endings) for
  // its matches that run over a line feed, as CueStretches::plan gives them:
  // the windows of its lines near which its cues, and its second cues,
  // stand where the matches that start there may reach.
  void plan(size_t rule, const regex::RunEach& run, std::vector<size_t>& cuts,
            std::vector<std::uint8_t>& searched) const {
    const LineFeedRuleCues& cues = line_feed_rule_cues();
    std::vector<const Line*> ending;  // the rule's lines
    for (const Line& line : lines_) {
      if ((line.rules >> rule & 1) != 0) ending.push_back(&line);
    }
    // Lines read one by one cost more than one look at the whole text for
    // the rule's cues once there are many (a text whose lines end in a key
    // ends nearly every line in an authorization header's ":", whose cue
    // "token" stands there and "authorization" nowhere): then the text is
    // looked at first.
    if (ending.size() > text_.size() / kBytesPerLineRead && (!cues.cues(rule, text_) || !cues.also(rule, text_))) {
      ending.clear();
    }
    // A match whose first line feed ends a line starts at most one byte
    // before that line and holds its cues before the line feed that follows
    // its most line feeds from there.
    const size_t line_feeds = builtin_rules()[rule].line_feeds;
    std::vector<Span> seen(ending.size());
    run_in_groups(run, ending.size(), kPieceGroups, [&](size_t k) {
      seen[k] = {ending[k]->start == 0 ? 0 : ending[k]->start - 1, past(*ending[k], line_feeds + 1)};
    });
    // The blocks pass most lines over; a line near a block that holds a
    // cue is looked at itself.
    CueBlocks& rule_cues = blocks_holding(cues.same_cues(rule), /*also=*/false);
    rule_cues.read(seen, run);
    CueBlocks* also_cues = nullptr;
    if (cues.has_also(rule)) {
      also_cues = &blocks_holding(cues.same_also(rule), /*also=*/true);
      also_cues->read(seen, run);
    }
    std::vector<std::uint8_t> kept(ending.size(), 0);
    run_in_groups(run, ending.size(), kPieceGroups, [&](size_t k) {
      if (!rule_cues.may_hold(seen[k]) || (also_cues != nullptr && !also_cues->may_hold(seen[k]))) return;
      const std::string_view stretch = text_.substr(seen[k].start, seen[k].end - seen[k].start);
      kept[k] = cues.cues(rule, stretch) && cues.also(rule, stretch) ? 1 : 0;
    });
    std::vector<Span> windows;
    for (size_t k = 0; k < ending.size(); ++k) {
      if (kept[k] == 0) continue;
      const size_t start = lines_above(text_, ending[k]->start, 1);
      const size_t end = pieces_[ending[k]->piece].line_feeds[ending[k]->line_feed] + 1;
      if (!windows.empty() && start <= windows.back().end) {
        windows.back().end = end;
      } else {
        windows.push_back({start, end});
      }
    }
    pieces_of_windows(text_, windows, piece_bytes_, cuts, searched);
  }

 private:
  // About what one look at a text for a list of cues costs, in the bytes it
  // reads, against reading one line near which a rule's cues may stand.
  static constexpr size_t kBytesPerLineRead = 512;

  struct Line {
    size_t start = 0;
    size_t piece = 0;      // of the text's pieces, the one it stands in
    size_t line_feed = 0;  // its index among the piece's line feeds
    uint64_t rules = 0;    // a bit per rule one of whose endings the line ends in
  };
  // A piece of the text: where it starts, whether it holds a cue of one of
  // the rules, and, where its lines were read, its line feeds.
  struct Piece {
    size_t start = 0;
    bool cued = false;
    bool read = false;
    std::vector<size_t> line_feeds;
  };

  // Where the `count`-th line feed from the one that ends `line` on ends
  // (the text's end when fewer follow), from the line feeds of the pieces
  // read, and past a piece not read, by a look for them.
  [[nodiscard]] size_t past(const Line& line, size_t count) const {
    size_t piece = line.piece, index = line.line_feed + count - 1;
    while (piece < pieces_.size() && pieces_[piece].read && index >= pieces_[piece].line_feeds.size()) {
      index -= pieces_[piece].line_feeds.size();
      ++piece;
    }
    if (piece == pieces_.size()) return text_.size();
    if (!pieces_[piece].read) return past_line_feeds(text_, pieces_[piece].start, index + 1);
    return pieces_[piece].line_feeds[index] + 1;
  }

  // Where the cues (or the second cues) of rule `rule` may stand, read for
  // the first rule with the same ones that asks.
  CueBlocks& blocks_holding(size_t rule, bool also) const {
    std::unique_ptr<CueBlocks>& known = (also ? also_blocks_ : cue_blocks_)[rule];
    if (!known) {
      const LineFeedRuleCues& cues = line_feed_rule_cues();
      known = std::make_unique<CueBlocks>(text_, cues.longest(), also ? cues.also_set(rule) : cues.cue_set(rule));
    }
    return *known;
  }

  std::string_view text_;
  size_t piece_bytes_;
  std::vector<Piece> pieces_;  // the text's, in order
  std::vector<Line> lines_;    // those that end in an ending, in order
  // Filled as the rules ask (plan is called by one thread at a time).
  mutable std::map<size_t, std::unique_ptr<CueBlocks>> cue_blocks_, also_blocks_;
};

// Where `text` may be cut into stretches of about kMaskStretchBytes bytes that
// the rules mask each on its own, seen from the line feed before it, as they
// mask the whole text: line starts that no match of any rule can hold
// together with the line feed before them. Only a match of a rule whose
// matches may hold a line feed could, and it holds a cue of its rule within
// its most line feeds: where no such cue stands as many lines around a line
// start, no match holds it so, in the text or in what the rules before make
// of it, for no mask holds a cue, and where the masked stretches hold the
// stretches' line feeds, no mask hid one. Where no such line start is found
// near a place, the stretch runs on.
std::vector<size_t> stretches_apart(std::string_view text) {
  // How many line starts past a place are tried: a text whose lines name
  // secrets all through has no cut, and is not read at every line for one.
  constexpr size_t kTries = 64;
  const LineFeedRuleCues& cues = line_feed_rule_cues();
  const size_t around = cues.most_line_feeds() + 1;
  std::vector<size_t> cuts{0};
  for (size_t want = kMaskStretchBytes; want < text.size(); want += kMaskStretchBytes) {
    size_t at = past_line_feeds(text, want, 1);
    for (size_t tries = 0; tries < kTries && at < text.size(); ++tries) {
      const size_t from = lines_above(text, at, around), to = past_line_feeds(text, at, around);
      if (!cues.all().contains_any(text.substr(from, to - from))) {
        cuts.push_back(at);
        want = at;
        break;
      }
      at = past_line_feeds(text, at, 1);
    }
  }
  cuts.push_back(text.size());
  return cuts;
}

// The text with the matches of the built-in rules (the first aside) that run
// over a line feed masked, rule after rule; nothing when none changes.
std::optional<std::string> mask_rules_across_lines(std::string_view text, const regex::RunEach& run,
                                                   size_t piece_bytes) {
  // Most texts hold no cue of these rules at all: one look tells.
  const LineFeedRuleCues& cues = line_feed_rule_cues();
  if (!cues.all().contains_any(text)) return std::nullopt;
  std::optional<std::string> out;
  const auto current = [&] { return out ? std::string_view(*out) : text; };
  // Where the text holds the cues of the rules that name no line endings,
  // and the lines that end in the others' endings: read when first asked,
  // again in a text a rule changed, unless the rule's cues no longer stand
  // there (one look tells).
  std::optional<CueStretches> cue_lines;
  std::optional<EndingLines> ending_lines;
  const std::span<const Rule> rules = builtin_rules();
  for (size_t i = 1; i < rules.size(); ++i) {
    const Rule& rule = rules[i];
    if (!rule.pattern.may_match_line_feed()) continue;
    // Where the lines were read in the current text, its pieces tell where
    // the rule's cues may stand.
    const auto absent = [&] {
      return !(ending_lines ? ending_lines->may_hold(cues.cue_set(i)) : cues.cues(i, current())) ||
             !cues.also(i, current());
    };
    std::vector<size_t> cuts;
    std::vector<std::uint8_t> searched;
    if (rule.line_endings.empty()) {
      if (!cue_lines && absent()) continue;
      if (!cue_lines) cue_lines.emplace(current(), piece_bytes, run, cues.found_across_by_cues());
      cue_lines->plan(i, run, cuts, searched);
    } else {
      if (!ending_lines && out && absent()) continue;
      if (!ending_lines) ending_lines.emplace(current(), piece_bytes, run);
      ending_lines->plan(i, run, cuts, searched);
    }
    if (std::none_of(searched.begin(), searched.end(), [](std::uint8_t s) { return s != 0; })) continue;
    if (rule.may_hold != nullptr && !rule.may_hold(current())) continue;
    if (std::optional<std::string> next = mask_rule(rule, current(), cuts, searched, run, /*across_lines=*/true)) {
      out = std::move(next);
      cue_lines.reset();
      ending_lines.reset();
    }
  }
  return out;
}

// The bytes of a file, or nothing when it cannot be opened or read. Plain
// descriptor reads: the files are looked for on every call and are missing
// on most, where a stream would pay for its buffers and locale before
// finding out.
std::optional<std::string> read_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  std::array<char, 4096> buffer;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    content.append(buffer.data(), static_cast<size_t>(got));
  }
  ::close(fd);
  return content;
}

// The entry lines of a user file: trimmed, blank and "#" lines skipped.
// Missing, unreadable and non-UTF-8 files have none.
std::vector<std::string> read_entries(const std::filesystem::path& path) {
  const std::optional<std::string> content = read_file(path);
  if (!content || !text::is_valid_utf8(*content)) return {};
  std::vector<std::string> entries;
  for (std::string_view line : text::split_lines(*content)) {
    const std::string_view entry = text::trim(line);
    if (entry.empty() || entry.starts_with('#')) continue;
    entries.emplace_back(entry);
  }
  return entries;
}

}  // namespace

std::optional<std::string> mask_secrets_across_lines(std::string_view text) {
  return mask_secrets_across_lines(text, {});
}

std::optional<std::string> mask_secrets_across_lines(std::string_view text, const regex::RunEach& run,
                                                     size_t piece_bytes) {
  // Each form is masked in what the forms before it left.
  std::optional<std::string> out;
  const auto current = [&] { return out ? std::string_view(*out) : text; };
  const auto take = [&](std::optional<std::string> next) {
    if (next) out = std::move(next);
  };
  take(mask_private_keys_in_pieces(current(), run, piece_bytes, nullptr));
  // Secret objects are read whole, where the pieces show one.
  if (holds_secret_object(current(), line_pieces(current(), piece_bytes), run)) take(mask_secret_objects(current()));
  take(mask_rules_across_lines(current(), run, piece_bytes));
  return out;
}

Redactor Redactor::from_working_directory() {
  return Redactor(load_patterns(kUserPatternFile), load_allowlist(kAllowlistFile));
}

void build_rule_set() { (void)rule_patterns(); }

const Redactor& builtin_redactor() {
  static const Redactor redactor;
  return redactor;
}

std::vector<regex::Regex> Redactor::load_patterns(const std::filesystem::path& path) {
  std::vector<regex::Regex> patterns;
  for (const std::string& entry : read_entries(path)) {
    if (std::optional<regex::Regex> re = regex::Regex::compile(entry)) patterns.push_back(std::move(*re));
  }
  return patterns;
}

std::unordered_set<std::string> Redactor::load_allowlist(const std::filesystem::path& path) {
  std::vector<std::string> entries = read_entries(path);
  return {std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end())};
}

bool Redactor::may_hold_secret(std::string_view text) const {
  return !user_patterns_.empty() || rule_cues().contains_any(text);
}

bool Redactor::cleared(std::string_view text) const {
  return user_patterns_.empty() && !may_hold_secret_object(text) &&
         (!cue_pairs().any(text) || !any_rule_occurs(text));
}

std::string Redactor::user_rule_replacement(const regex::Captures& match) const {
  const std::string_view whole = match.str(0);
  return allowlist_.contains(std::string(whole)) ? std::string(whole) : std::string(kUserRuleMarker);
}

std::optional<std::string> Redactor::redact_changed(std::string_view text) const {
  if (cleared(text)) return std::nullopt;
  std::string out = redact_gated(text);
  if (out == text) return std::nullopt;
  return out;
}

std::string Redactor::redact(std::string_view text) const {
  if (cleared(text)) return std::string(text);
  return redact_gated(text);
}

std::string Redactor::redact_gated(std::string_view text, std::vector<std::string>* hidden) const {
  // A Secret object's values hide under any key: masked before the rules
  // look for keys that name a secret.
  const std::optional<std::string> objects = mask_secret_objects(text, hidden);
  if (objects) text = *objects;
  const RuleCues& cues = rule_cue_index();
  const RuleCues::Bits present = cues.present(text);
  if (present.none() && user_patterns_.empty()) return std::string(text);
  std::string out(text);
  const std::span<const Rule> rules = builtin_rules();
  for (size_t i = 0; i < rules.size(); ++i) {
    const Rule& rule = rules[i];
    if (!cues.may_match(i, present)) continue;
    // No pattern tells where a private key ends: its begin lines are taken
    // from there.
    if (i == 0) {
      if (std::optional<std::string> masked = mask_private_keys_in_pieces(out, {}, out.size(), hidden)) {
        out = std::move(*masked);
      }
      continue;
    }
    // Most texts hold no secret: a rule that finds nothing costs no copy.
    if ((rule.may_hold == nullptr || rule.may_hold(out)) && rule.pattern.is_match(out)) {
      out = rule.pattern.replace_all_with(out, [&](const regex::Captures& c) { return mask_match(rule, c, hidden); });
    }
  }
  for (const regex::Regex& pattern : user_patterns_) {
    if (!pattern.is_match(out)) continue;
    out = pattern.replace_all_with(out, [&](const regex::Captures& c) {
      std::string masked = user_rule_replacement(c);
      if (hidden != nullptr) append_hidden(c.str(0), masked, *hidden);
      return masked;
    });
  }
  return out;
}

std::optional<std::string> Redactor::redact_changed(std::string_view text, std::vector<std::string>& hidden) const {
  if (cleared(text)) return std::nullopt;
  std::string out = redact_gated(text, &hidden);
  if (out == text) return std::nullopt;
  return out;
}

std::string Redactor::redact(std::string_view text, const regex::RunEach& run) const {
  if (text.size() < kPiecedBytes) return redact(text);
  const std::vector<size_t> cuts = line_pieces(text, kMaskPieceBytes);
  if (holds_secret_object(text, cuts, run)) {
    // A Secret object is read whole: its kind may come after its data, any
    // distance away. The pieces only tell whether one stands in the text.
    // The rules then read what its masking left, as the one walk reads it,
    // in pieces.
    std::optional<std::string> objects = mask_secret_objects(text);
    const std::string_view rest = objects ? std::string_view(*objects) : text;
    std::optional<std::string> out = redact_in_pieces(rest, line_pieces(rest, kMaskPieceBytes), run);
    if (out) return std::move(*out);
    return objects ? std::move(*objects) : std::string(text);
  }
  std::optional<std::string> out = redact_in_pieces(text, cuts, run);
  return out ? std::move(*out) : std::string(text);
}

bool Redactor::redact_in_stretches(std::string_view text, const regex::RunEach& run,
                                   const std::function<bool(size_t, size_t, std::string_view)>& changed) const {
  // User patterns may match anything anywhere; a private key's block and a
  // Secret object's values may lie any distance apart.
  if (text.size() < kPiecedBytes || !user_patterns_.empty() || names_private_key(text)) return false;
  if (holds_secret_object(text, line_pieces(text, kMaskPieceBytes), run)) return false;
  const std::vector<size_t> cuts = stretches_apart(text);
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    // Seen from the line feed before it, a stretch's searches meet what
    // they meet in the whole text: that line feed, where no match starts.
    const size_t from = cuts[i] == 0 ? 0 : cuts[i] - 1;
    const std::string_view seen = text.substr(from, cuts[i + 1] - from);
    const std::optional<std::string> out = redact_in_pieces(seen, line_pieces(seen, kMaskPieceBytes), run);
    if (out && !changed(cuts[i], cuts[i + 1], std::string_view(*out).substr(cuts[i] - from))) return false;
  }
  return true;
}

std::optional<std::string> Redactor::redact_in_pieces(std::string_view text, const std::vector<size_t>& cuts,
                                                      const regex::RunEach& run) const {
  const RuleCues& cues = rule_cue_index();
  const RuleCues::Bits present = cues_in_pieces(text, cuts, run);

  // A rule's finer test (may_hold) passes every text that holds a match, so
  // a rule that finds one is applied as the one walk applies it. A rule
  // whose matches hold no line feed is searched in stretches after line
  // feeds; the others in pieces that see past their ends as far as a match
  // can reach, and the private keys from their begin lines.
  std::optional<std::string> out;
  const auto current = [&] { return out ? std::string_view(*out) : text; };
  // Where the text holds the cues of the rules whose matches may hold a
  // line feed and may stay on one line, and the lines that end in the
  // endings of those whose every match runs over a line feed: read when
  // first asked, again in a text a rule changed.
  std::optional<CueStretches> cue_lines;
  std::optional<EndingLines> ending_lines;
  const std::span<const Rule> rules = builtin_rules();
  for (size_t i = 0; i < rules.size(); ++i) {
    const Rule& rule = rules[i];
    if (!cues.may_match(i, present)) continue;
    std::optional<std::string> next;
    if (i == 0) {
      next = mask_private_keys_in_pieces(current(), run, kMaskPieceBytes, nullptr);
    } else if (!rule.pattern.may_match_line_feed()) {
      next = rule.pattern.replace_all_with_on(
          current(), [&rule](const regex::Captures& c) { return mask_match(rule, c); }, run);
    } else {
      std::vector<size_t> rule_cuts;
      std::vector<std::uint8_t> searched;
      if (rule.always_over_lines) {
        if (!ending_lines) ending_lines.emplace(current(), kMaskPieceBytes, run);
        ending_lines->plan(i, run, rule_cuts, searched);
      } else {
        if (!cue_lines) {
          cue_lines.emplace(current(), kMaskPieceBytes, run, line_feed_rule_cues().found_whole_by_cues());
        }
        cue_lines->plan(i, run, rule_cuts, searched);
      }
      next = mask_rule(rule, current(), rule_cuts, searched, run, /*across_lines=*/false);
    }
    if (next) {
      out = std::move(next);
      cue_lines.reset();
      ending_lines.reset();
    }
  }
  for (const regex::Regex& pattern : user_patterns_) {
    std::optional<std::string> next = pattern.replace_all_with_on(
        current(), [this](const regex::Captures& c) { return user_rule_replacement(c); }, run);
    if (next) out = std::move(next);
  }
  return out;
}

}  // namespace quellarix::core::redaction
