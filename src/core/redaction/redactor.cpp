#include "core/redaction/redactor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>

#include "core/redaction/line_pieces.hpp"
#include "core/redaction/rules.hpp"
#include "core/redaction/secret_objects.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"

namespace quellarix::core::redaction {
namespace {

constexpr std::string_view kPrivateKeyMarker = "[PK]";
// A text whose masking is worth pieces on several threads: below this, one
// walk costs less than the hand-overs.
constexpr size_t kPiecedBytes = size_t{1} << 20;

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

// Every built-in rule's pattern (the first finds a private key's begin line)
// in one set: a text none of them occurs in comes out of the rules as it went in
// (no rule rewrites it, so each later rule meets the same text), and most
// texts whose cues are there hold no secret all the same ("token", "api").
// One pass over such a text replaces the cue pass and a search per rule.
const regex::PatternSet& rule_patterns() {
  static const regex::PatternSet set = [] {
    std::vector<std::string> patterns;
    for (const Rule& rule : builtin_rules()) patterns.push_back(rule.pattern.pattern());
    return regex::PatternSet(patterns);
  }();
  return set;
}

// False only when no built-in rule can change the text.
bool any_rule_occurs(std::string_view text) {
  std::vector<int> found;
  return !rule_patterns().matching(text, found) || !found.empty();
}

// Whether the text may hold a private key's begin or end line: a literal
// search ahead of the pattern.
bool names_private_key(std::string_view text) {
  constexpr std::string_view kWords = "PRIVATE KEY";
  for (size_t at = text.find(kWords); at != std::string_view::npos; at = text.find(kWords, at + 1)) {
    const std::string_view rest = text.substr(at + kWords.size());
    if (rest.starts_with("-----") || rest.starts_with(" BLOCK-----")) return true;
  }
  return false;
}

// The begin and end lines of private keys, told apart by the byte after
// their five hyphens.
const regex::Regex& private_key_lines() {
  static const regex::Regex re{"-----(?:BEGIN|END)" + std::string(kPrivateKeyLineTail)};
  return re;
}

bool is_base64_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=';
}

// A line of key material (trailing white space already cut): base64 only.
bool is_base64_line(std::string_view line) {
  return !line.empty() && std::all_of(line.begin(), line.end(), is_base64_byte);
}

// A header line of an encrypted key ("Proc-Type: 4,ENCRYPTED"): a name of
// letters and hyphens, a colon, a value.
bool is_pem_header_line(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  return std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
  });
}

// Where the key material of a truncated block ends: past the base64 that
// follows the begin marker on its own line (a literal "\\n" included, as in
// keys pasted from JSON), then, when that line holds nothing more, past each
// following line of key material; the header lines of an encrypted key and
// the blank line closing them count while no material has come yet. The
// line break and trailing blanks of the last line taken stay. Each byte is
// looked at a bounded number of times.
size_t truncated_key_end(std::string_view text, size_t after_marker) {
  size_t end = after_marker;
  while (end < text.size() && (is_base64_byte(text[end]) || text[end] == '\\')) ++end;
  size_t line_end = std::min(text.find('\n', end), text.size());
  if (!text::is_blank(text.substr(end, line_end - end))) return end;
  bool in_headers = end == after_marker;
  bool saw_header = false;
  while (line_end < text.size()) {
    const size_t start = line_end + 1;
    line_end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text::trim_end(text.substr(start, line_end - start));
    if (is_base64_line(line)) {
      in_headers = false;
    } else if (in_headers && is_pem_header_line(line)) {
      saw_header = true;
    } else if (in_headers && saw_header && line.empty()) {
      in_headers = false;
    } else {
      break;
    }
    end = start + line.size();
  }
  return end;
}

// Whether a stretch holds key material: a run of at least 16 base64 bytes
// with a capital, a small letter and a digit, as the lines of a key do and
// words and paths seldom do.
bool holds_key_material(std::string_view stretch) {
  constexpr size_t kMinRun = 16;
  size_t run = 0;
  bool upper = false, lower = false, digit = false;
  for (size_t i = 0; i <= stretch.size(); ++i) {
    const char c = i < stretch.size() ? stretch[i] : ' ';
    if (is_base64_byte(c) && c != '=') {
      ++run;
      upper = upper || (c >= 'A' && c <= 'Z');
      lower = lower || (c >= 'a' && c <= 'z');
      digit = digit || (c >= '0' && c <= '9');
      continue;
    }
    if (run >= kMinRun && upper && lower && digit) return true;
    run = 0;
    upper = lower = digit = false;
  }
  return false;
}

// Whether the key line whose marker is text[start, end) only names one, as
// a command that looks for a key names it on a shell trace line: the marker
// is quoted whole (the quotes escaped or not), and no key material stands on
// its line, nor on the line after a begin marker or before an end marker.
bool is_mention(std::string_view text, size_t start, size_t end, bool begins) {
  if (start == 0 || (text[start - 1] != '"' && text[start - 1] != '\'')) return false;
  size_t close = end;
  while (close < text.size() && text[close] == '\\') ++close;
  if (close == text.size() || text[close] != text[start - 1]) return false;
  const auto line_start = [&](size_t at) {
    const size_t lf = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
    return lf == std::string_view::npos ? 0 : lf + 1;
  };
  const auto line_end = [&](size_t at) { return std::min(text.find('\n', at), text.size()); };
  size_t from = line_start(start);
  size_t to = line_end(close);
  if (begins && to < text.size()) to = line_end(to + 1);
  if (!begins && from > 0) from = line_start(from - 1);
  return !holds_key_material(text.substr(from, start - from)) && !holds_key_material(text.substr(close, to - close));
}

// A begin or end line of a private key: where its marker stands.
struct KeyLine {
  size_t start = 0;
  size_t end = 0;
  bool begins = false;
};

// The key lines whose markers start in text[from, to) (`to` a line start),
// mentions left out.
std::vector<KeyLine> key_lines(std::string_view text, size_t from, size_t to) {
  std::vector<KeyLine> lines;
  if (!names_private_key(text.substr(from, to - from))) return lines;
  // A marker holds no line feed: the piece holds every marker that starts in it.
  const std::string_view piece = text.substr(0, to);
  for (size_t pos = from; pos < to;) {
    const std::optional<regex::Match> m = private_key_lines().find_at(piece, pos);
    if (!m) break;
    const bool begins = text[m->start + 5] == 'B';
    if (!is_mention(text, m->start, m->end, begins)) lines.push_back({m->start, m->end, begins});
    pos = m->end;
  }
  return lines;
}

// Where the first rule puts its markers in `text`, in order: each complete
// block, leftmost first (a begin line, the shortest stretch, an end line),
// then each begin line left, which no end line follows, with the key
// material after it (a paste cut short). Mentions neither begin nor end
// one. The key lines are found in the pieces of `cuts` through `run`; a
// block is taken from its begin line to the first end line after it, found
// among them without a walk over the text between.
std::vector<Span> private_key_spans(std::string_view text, const std::vector<size_t>& cuts, const regex::RunEach& run) {
  const size_t pieces = cuts.size() - 1;
  std::vector<std::vector<KeyLine>> found(pieces);
  run_each(run, pieces, [&](size_t i) { found[i] = key_lines(text, cuts[i], cuts[i + 1]); });
  std::vector<KeyLine> lines;
  for (const std::vector<KeyLine>& piece : found) lines.insert(lines.end(), piece.begin(), piece.end());

  std::vector<Span> spans;
  size_t reach = 0;
  size_t at = 0;
  for (size_t end_line = 0; at < lines.size(); ++at) {
    if (!lines[at].begins || lines[at].start < reach) continue;
    end_line = std::max(end_line, at + 1);
    while (end_line < lines.size() && lines[end_line].begins) ++end_line;
    if (end_line == lines.size()) break;
    spans.push_back({lines[at].start, lines[end_line].end});
    reach = lines[end_line].end;
  }
  // The begin lines left stand after the last block, where the text is the
  // one the blocks' masks leave: their key material is read there, on the
  // pieces' threads.
  std::vector<const KeyLine*> left;
  for (; at < lines.size(); ++at) {
    if (lines[at].begins && lines[at].start >= reach) left.push_back(&lines[at]);
  }
  std::vector<size_t> material_ends(left.size());
  run_in_groups(run, left.size(), pieces, [&](size_t k) { material_ends[k] = truncated_key_end(text, left[k]->end); });
  for (size_t k = 0; k < left.size(); ++k) {
    if (left[k]->start < reach) continue;
    spans.push_back({left[k]->start, material_ends[k]});
    reach = material_ends[k];
  }
  return spans;
}

// The text with its private keys masked (private_key_spans), searched in
// the pieces of about `piece_bytes` bytes through `run`; what each marker
// stands for goes to `hidden` when given. Nothing when no key is there.
std::optional<std::string> mask_private_keys_in_pieces(std::string_view text, const regex::RunEach& run,
                                                       size_t piece_bytes, std::vector<std::string>* hidden) {
  if (!names_private_key(text)) return std::nullopt;
  const std::vector<size_t> cuts = line_pieces(text, piece_bytes);
  const std::vector<Span> spans = private_key_spans(text, cuts, run);
  if (spans.empty()) return std::nullopt;
  if (hidden != nullptr) {
    for (const Span& span : spans) hidden->emplace_back(text.substr(span.start, span.end - span.start));
  }
  return replace_spans(text, spans, std::vector<std::string>(spans.size(), std::string(kPrivateKeyMarker)), cuts,
                       run);
}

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
// given: no match starts in the others).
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
  run_in_groups(run, matches.size(), cuts.size() - 1, [&](size_t k) {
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
// it whole. And the cues of all those rules in one set.
class LineFeedRuleCues {
 public:
  LineFeedRuleCues() {
    const auto set_of = [](const std::vector<std::string_view>& list) {
      return regex::LiteralSet(std::vector<std::string>(list.begin(), list.end()), /*case_insensitive=*/true);
    };
    std::vector<std::string> pieced;
    for (const Rule& rule : builtin_rules()) {
      if (!rule.pattern.may_match_line_feed()) {
        rules_.emplace_back();
        continue;
      }
      rules_.emplace_back(Sets{set_of(rule.cues), set_of(rule.also), !rule.also.empty()});
      pieced.insert(pieced.end(), rule.cues.begin(), rule.cues.end());
    }
    pieced_.emplace(pieced, /*case_insensitive=*/true);
  }
  // Whether `text` holds the cues, or the second cues, of rule `rule` (one
  // whose matches may hold a line feed).
  [[nodiscard]] bool cues(size_t rule, std::string_view text) const { return rules_[rule]->cues.contains_any(text); }
  [[nodiscard]] bool also(size_t rule, std::string_view text) const {
    return !rules_[rule]->has_also || rules_[rule]->also.contains_any(text);
  }
  [[nodiscard]] bool has_also(size_t rule) const { return rules_[rule]->has_also; }
  // Whether `text` holds a cue of a rule searched in pieces.
  [[nodiscard]] bool any_pieced(std::string_view text) const { return pieced_->contains_any(text); }

 private:
  struct Sets {
    regex::LiteralSet cues;
    regex::LiteralSet also;
    bool has_also;
  };
  std::vector<std::optional<Sets>> rules_;
  std::optional<regex::LiteralSet> pieced_;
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

// Where in a text a rule searched in pieces may have a match start. Such a
// match holds one of its rule's cues and one of its second cues (neither
// holds a line feed, so each stands on one line), and runs over at most its
// rule's line feeds: it starts at most that many lines above each of the
// two. The stretches of a few lines that hold a cue of any such rule are
// found once, each piece of the text that holds none passed over in one
// look; a rule then reads those stretches alone, and its second cues only
// where its cues' lines are near.
class CueStretches {
 public:
  CueStretches(std::string_view text, size_t piece_bytes, const regex::RunEach& run)
      : text_(text), piece_bytes_(piece_bytes) {
    const std::vector<size_t> cuts = line_pieces(text, piece_bytes);
    std::vector<std::vector<Span>> found(cuts.size() - 1);
    run_each(run, found.size(), [&](size_t i) {
      const std::string_view piece = text.substr(cuts[i], cuts[i + 1] - cuts[i]);
      const auto any_cue = [](std::string_view stretch) { return line_feed_rule_cues().any_pieced(stretch); };
      if (any_cue(piece)) found[i] = holding(cuts[i], piece, any_cue);
    });
    for (const std::vector<Span>& piece : found) stretches_.insert(stretches_.end(), piece.begin(), piece.end());
  }

  // The pieces to search for rule `rule` (one with a bound on its line
  // feeds): `cuts` at line starts, and per piece 1 where a match may start
  // there. Those pieces hold about as many bytes as the text's pieces at
  // most; the stretches between them are pieces of their own.
  void plan(size_t rule, const regex::RunEach& run, std::vector<size_t>& cuts,
            std::vector<std::uint8_t>& searched) const {
    const size_t line_feeds = builtin_rules()[rule].line_feeds;
    std::vector<std::uint8_t> cue(stretches_.size());
    run_in_groups(run, stretches_.size(), 64,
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
    cuts.assign(1, 0);
    searched.clear();
    for (const Span& window : starts) {
      if (window.start > cuts.back()) {
        cuts.push_back(window.start);
        searched.push_back(0);
      }
      for (const size_t cut : line_pieces(text_.substr(window.start, window.end - window.start), piece_bytes_)) {
        if (cut == 0) continue;
        cuts.push_back(window.start + cut);
        searched.push_back(1);
      }
    }
    if (cuts.back() < text_.size() || searched.empty()) {
      cuts.push_back(text_.size());
      searched.push_back(0);
    }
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

// The text with the matches of the built-in rules (the first aside) that run
// over a line feed masked, rule after rule; nothing when none changes.
std::optional<std::string> mask_rules_across_lines(std::string_view text, const regex::RunEach& run,
                                                   size_t piece_bytes) {
  std::optional<std::string> out;
  const auto current = [&] { return out ? std::string_view(*out) : text; };
  // Where the text holds the cues of the rules searched in pieces: read
  // when first asked, again in a text a rule changed.
  std::optional<CueStretches> cue_lines;
  const std::span<const Rule> rules = builtin_rules();
  for (size_t i = 1; i < rules.size(); ++i) {
    const Rule& rule = rules[i];
    if (!rule.pattern.may_match_line_feed()) continue;
    std::vector<size_t> cuts;
    std::vector<std::uint8_t> searched;
    if (!cue_lines) cue_lines.emplace(current(), piece_bytes, run);
    cue_lines->plan(i, run, cuts, searched);
    if (std::none_of(searched.begin(), searched.end(), [](std::uint8_t s) { return s != 0; })) continue;
    if (rule.may_hold != nullptr && !rule.may_hold(current())) continue;
    if (std::optional<std::string> next = mask_rule(rule, current(), cuts, searched, run, /*across_lines=*/true)) {
      out = std::move(next);
      cue_lines.reset();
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

std::optional<std::string> mask_private_keys(std::string_view text) {
  return mask_private_keys_in_pieces(text, {}, text.size(), nullptr);
}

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
  // A Secret object is read whole: its kind may come after its data, any
  // distance away. The pieces only tell whether one stands in the text.
  if (text.size() < kPiecedBytes) return redact(text);
  const std::vector<size_t> cuts = line_pieces(text, kMaskPieceBytes);
  if (holds_secret_object(text, cuts, run)) return redact(text);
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
  // line feed: read when first asked, again in a text a rule changed.
  std::optional<CueStretches> cue_lines;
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
      if (!cue_lines) cue_lines.emplace(current(), kMaskPieceBytes, run);
      cue_lines->plan(i, run, rule_cuts, searched);
      next = mask_rule(rule, current(), rule_cuts, searched, run, /*across_lines=*/false);
    }
    if (next) {
      out = std::move(next);
      cue_lines.reset();
    }
  }
  for (const regex::Regex& pattern : user_patterns_) {
    std::optional<std::string> next = pattern.replace_all_with_on(
        current(), [this](const regex::Captures& c) { return user_rule_replacement(c); }, run);
    if (next) out = std::move(next);
  }
  return out ? std::move(*out) : std::string(text);
}

}  // namespace quellarix::core::redaction
