#include "core/redaction/redactor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "core/redaction/rules.hpp"
#include "core/redaction/secret_objects.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"

namespace quellarix::core::redaction {
namespace {

constexpr std::string_view kPrivateKeyBegin = R"(-----BEGIN (?:[A-Z0-9 ]* )?PRIVATE KEY(?: BLOCK)?-----)";
constexpr std::string_view kPrivateKeyMarker = "[PK]";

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

// Every built-in rule's pattern and the begin line of a private key, in one
// set: a text none of them occurs in comes out of the rules as it went in
// (no rule rewrites it, so each later rule meets the same text), and most
// texts whose cues are there hold no secret all the same ("token", "api").
// One pass over such a text replaces the cue pass and a search per rule.
const regex::PatternSet& rule_patterns() {
  static const regex::PatternSet set = [] {
    std::vector<std::string> patterns;
    for (const Rule& rule : builtin_rules()) patterns.push_back(rule.pattern.pattern());
    patterns.emplace_back(kPrivateKeyBegin);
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

// A private-key begin line that no end line follows once complete blocks are
// gone: a paste cut short. Its begin line and the key material after it go.
const regex::Regex& private_key_begin() {
  static const regex::Regex re{kPrivateKeyBegin};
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

// Replaces each begin marker left after the complete-block rule, with the
// key material after it, by the private-key marker; what the marker stands
// for goes to `hidden` when given.
std::string redact_truncated_private_keys(std::string text, std::vector<std::string>* hidden = nullptr) {
  if (!private_key_begin().is_match(text)) return text;
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (std::optional<regex::Match> m = private_key_begin().find_at(text, pos)) {
    out.append(text, pos, m->start - pos);
    out.append(kPrivateKeyMarker);
    pos = truncated_key_end(text, m->end);
    if (hidden != nullptr) hidden->push_back(text.substr(m->start, pos - m->start));
  }
  out.append(text, pos);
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
  if (!names_private_key(text) || !private_key_begin().is_match(text)) {
    return std::nullopt;
  }
  const Rule& blocks = builtin_rules().front();
  std::string out = redact_truncated_private_keys(blocks.pattern.replace_all(text, blocks.replacement));
  if (out == text) return std::nullopt;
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
    // Most texts hold no secret: a rule that finds nothing costs no copy.
    if (cues.may_match(i, present) && (rule.may_hold == nullptr || rule.may_hold(out)) &&
        rule.pattern.is_match(out)) {
      out = rule.pattern.replace_all_with(out, [&](const regex::Captures& c) { return mask_match(rule, c, hidden); });
    }
    // Complete blocks are gone after the first rule; a begin line left now
    // has no end line after it, and its key material must not survive. A
    // begin line holds the first rule's cue.
    if (i == 0 && cues.may_match(0, present)) out = redact_truncated_private_keys(std::move(out), hidden);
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
  // Below this a text is searched in one walk: stretches pay for their
  // hand-over only over megabytes.
  constexpr size_t kStretchedBytes = size_t{1} << 20;
  // A private-key block is cut by hand, not by a pattern the stretches can
  // search; without its end marker neither the block rule nor the cut-short
  // one can change the text. A Secret object is read whole as well.
  if (text.size() < kStretchedBytes || names_private_key(text) || may_hold_secret_object(text)) {
    return redact(text);
  }
  // The cues the text holds, stretch by stretch: no cue holds a line feed,
  // so none spans a cut after one.
  const RuleCues& cues = rule_cue_index();
  std::vector<size_t> cuts{0};
  constexpr size_t kCueStretch = size_t{1} << 20;
  while (text.size() - cuts.back() > kCueStretch) {
    const size_t lf = text.find('\n', cuts.back() + kCueStretch);
    if (lf == std::string_view::npos) break;
    cuts.push_back(lf + 1);
  }
  cuts.push_back(text.size());
  std::vector<RuleCues::Bits> bits(cuts.size() - 1);
  run(bits.size(), [&](size_t i) { bits[i] = cues.present(text.substr(cuts[i], cuts[i + 1] - cuts[i])); });
  RuleCues::Bits present;
  for (const RuleCues::Bits& b : bits) present |= b;

  // A rule's finer test (may_hold) passes every text that holds a match, so
  // a rule that finds one is applied as the one walk applies it.
  std::optional<std::string> out;
  const auto current = [&] { return out ? std::string_view(*out) : text; };
  const std::span<const Rule> rules = builtin_rules();
  for (size_t i = 1; i < rules.size(); ++i) {
    const Rule& rule = rules[i];
    if (!cues.may_match(i, present)) continue;
    std::optional<std::string> next = rule.pattern.replace_all_with_on(
        current(), [&rule](const regex::Captures& c) { return mask_match(rule, c); }, run);
    if (next) out = std::move(next);
  }
  for (const regex::Regex& pattern : user_patterns_) {
    std::optional<std::string> next = pattern.replace_all_with_on(
        current(), [this](const regex::Captures& c) { return user_rule_replacement(c); }, run);
    if (next) out = std::move(next);
  }
  return out ? std::move(*out) : std::string(text);
}

}  // namespace quellarix::core::redaction
