#include "core/regex/regex.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

#include <re2/re2.h>
#include <re2/set.h>

#include "core/regex/pattern_rewrite.hpp"
#include "core/regex/search_counter.hpp"

namespace quellarix::core::regex {

namespace detail {

// Threads match with one of this many copies of each program (see below).
constexpr size_t kCopies = 8;
// Matches on other threads after which a program gets its copies.
constexpr uint32_t kHotUses = 1000;

// This thread's copy number: the first thread to match gets 0 (the program
// itself), later threads the next numbers in turn.
size_t thread_copy() {
  static std::atomic<size_t> next{0};
  thread_local const size_t copy = next.fetch_add(1, std::memory_order_relaxed) % kCopies;
  return copy;
}

struct Program {
  Program(std::string_view source, RewrittenPattern rewritten, const RE2::Options& options)
      : pattern(source),
        re(rewritten.text, options),
        uses_not_word_boundary(rewritten.uses_not_word_boundary) {
    if (!re.ok()) return;
    groups = static_cast<size_t>(re.NumberOfCapturingGroups());
    for (const auto& [name, index] : re.NamedCapturingGroups()) names.emplace_back(name, index);
    // std::map already yields them sorted by name, ready for lower_bound.
  }

  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    for (auto& copy : copies) delete copy.load(std::memory_order_relaxed);
  }

  // RE2 takes a reader-writer lock around its match cache on every search,
  // so threads sharing one compiled program all write that lock's cache
  // line; on the parallel road this cost more than the matching itself.
  // Each thread therefore matches a program in steady use with its own copy
  // (a copy matches exactly as the program does). Copies cost memory, so a
  // program earns them only after kHotUses matches; the many patterns that
  // run now and then stay shared.
  const RE2& for_this_thread() const {
    const size_t n = thread_copy();
    if (n == 0) return re;
    std::atomic<RE2*>& slot = copies[n - 1];
    if (RE2* copy = slot.load(std::memory_order_acquire)) return *copy;
    if (uses.load(std::memory_order_relaxed) < kHotUses) {
      uses.fetch_add(1, std::memory_order_relaxed);
      return re;
    }
    auto fresh = std::make_unique<RE2>(re.pattern(), re.options());
    if (!fresh->ok()) return re;
    RE2* expected = nullptr;
    if (slot.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) return *fresh.release();
    return *expected;  // another thread of the same number was first
  }

  int index_of(std::string_view name) const {
    const auto it = std::lower_bound(
        names.begin(), names.end(), name,
        [](const std::pair<std::string, int>& e, std::string_view n) { return e.first < n; });
    return it != names.end() && it->first == name ? it->second : -1;
  }

  std::string pattern;
  RE2 re;
  size_t groups = 0;
  std::vector<std::pair<std::string, int>> names;
  bool uses_not_word_boundary;

  // False when no match can hold a line feed: the matches of a text are then
  // those of its lines. Read from the pattern on the first ask: a pattern
  // with a Unicode class is kilobytes of ranges, and few are ever asked.
  bool may_match_line_feed() const {
    int8_t known = line_feed.load(std::memory_order_relaxed);
    if (known < 0) {
      known = detail::may_match_line_feed(re.pattern()) ? 1 : 0;
      line_feed.store(known, std::memory_order_relaxed);
    }
    return known != 0;
  }

  mutable std::atomic<int8_t> line_feed{-1};  // -1: not read yet
  mutable std::array<std::atomic<RE2*>, kCopies - 1> copies{};
  mutable std::atomic<uint32_t> uses{0};  // counted up to kHotUses only
};

// A compiled RE2::Set, matched like a Program: threads take their own copy
// once the set is in steady use, so that they do not all write the lock
// around one DFA cache.
struct SetProgram {
  SetProgram(std::vector<std::string> rewritten, const RE2::Options& options, bool thread_copies = true)
      : patterns(std::move(rewritten)), options(options), thread_copies(thread_copies), set(make()) {}

  SetProgram(const SetProgram&) = delete;
  SetProgram& operator=(const SetProgram&) = delete;
  ~SetProgram() {
    for (auto& copy : copies) delete copy.load(std::memory_order_relaxed);
  }

  // A compiled set of the patterns; null when one does not parse or the
  // compilation runs out of memory.
  std::unique_ptr<RE2::Set> make() const {
    auto fresh = std::make_unique<RE2::Set>(options, RE2::UNANCHORED);
    for (const std::string& p : patterns) {
      if (fresh->Add(p, nullptr) < 0) return nullptr;
    }
    if (!fresh->Compile()) return nullptr;
    return fresh;
  }

  const RE2::Set& for_this_thread() const {
    if (!thread_copies) return *set;
    const size_t n = thread_copy();
    if (n == 0) return *set;
    std::atomic<RE2::Set*>& slot = copies[n - 1];
    if (RE2::Set* copy = slot.load(std::memory_order_acquire)) return *copy;
    if (uses.load(std::memory_order_relaxed) < kHotUses) {
      uses.fetch_add(1, std::memory_order_relaxed);
      return *set;
    }
    std::unique_ptr<RE2::Set> fresh = make();
    if (!fresh) return *set;
    RE2::Set* expected = nullptr;
    if (slot.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) return *fresh.release();
    return *expected;
  }

  std::vector<std::string> patterns;
  RE2::Options options;
  bool thread_copies;
  std::unique_ptr<RE2::Set> set;
  mutable std::array<std::atomic<RE2::Set*>, kCopies - 1> copies{};
  mutable std::atomic<uint32_t> uses{0};
};

}  // namespace detail

namespace {

using detail::Program;

RE2::Options engine_options() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingUTF8);
  o.set_longest_match(false);
  o.set_log_errors(false);
  o.set_case_sensitive(true);
  return o;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The start of the character after the one at `at`.
size_t next_char(std::string_view text, size_t at) {
  ++at;
  while (at < text.size() && is_continuation(text[at])) ++at;
  return at;
}

// Submatch slots for one search; small counts stay on the stack.
class Slots {
 public:
  explicit Slots(size_t n) : n_(n) {
    if (n > inline_.size()) heap_.resize(n);
  }
  re2::StringPiece* data() { return n_ > inline_.size() ? heap_.data() : inline_.data(); }
  const re2::StringPiece& operator[](size_t i) const {
    return n_ > inline_.size() ? heap_[i] : inline_[i];
  }
  int count() const { return static_cast<int>(n_); }

 private:
  size_t n_;
  std::array<re2::StringPiece, 8> inline_{};
  std::vector<re2::StringPiece> heap_;
};

size_t offset_in(std::string_view text, const re2::StringPiece& piece) {
  return static_cast<size_t>(piece.data() - text.data());
}

// Leftmost-first match at or after `from` (a character boundary) that ends
// by `end` (the text's end unless given), with slots.count() >= 1 groups
// filled. RE2 sees the whole text, so ^ and \b judge their context. An
// empty match can only fall inside a character through \B; such a match is
// passed over.
bool search(const Program& p, std::string_view text, size_t from, Slots& slots,
            size_t end = std::string_view::npos) {
  end = std::min(end, text.size());
  while (from <= end) {
    search_counter::note();
    if (!p.for_this_thread().Match(text, from, end, RE2::UNANCHORED, slots.data(), slots.count())) {
      return false;
    }
    const size_t start = offset_in(text, slots[0]);
    if (!slots[0].empty() || start >= text.size() || !is_continuation(text[start])) return true;
    from = next_char(text, start);
  }
  return false;
}

Match match_of(std::string_view text, const re2::StringPiece& piece) {
  const size_t start = offset_in(text, piece);
  return Match{start, start + piece.size(), std::string_view(piece.data(), piece.size())};
}

// Calls on_match(slots) for each successive match until it returns false.
// After a match the search resumes at its end; an empty match exactly there
// is skipped and the search moves on by one character. With `from` and
// `until`, the walk starts at `from` and takes only the matches that end by
// `until`, the text around still seen by the searches.
template <typename F>
void for_each_match(const Program& p, std::string_view text, size_t groups, F&& on_match, size_t from = 0,
                    size_t until = std::string_view::npos) {
  until = std::min(until, text.size());
  Slots slots(groups);
  size_t pos = from;
  bool have_last = false;
  size_t last_end = 0;
  while (pos <= until && search(p, text, pos, slots, until)) {
    const size_t start = offset_in(text, slots[0]);
    const size_t end = start + slots[0].size();
    if (start == end && have_last && start == last_end) {
      if (start >= until) break;
      pos = next_char(text, start);
      continue;
    }
    if (!on_match(static_cast<const Slots&>(slots))) break;
    have_last = true;
    last_end = end;
    if (start != end) {
      pos = end;
    } else {
      // The same search from here would find this empty match again.
      if (end >= until) break;
      pos = next_char(text, end);
    }
  }
}

std::vector<std::optional<Match>> groups_of(std::string_view text, const Slots& slots) {
  std::vector<std::optional<Match>> groups(static_cast<size_t>(slots.count()));
  for (size_t i = 0; i < groups.size(); ++i) {
    if (slots[i].data() != nullptr) groups[i] = match_of(text, slots[i]);
  }
  return groups;
}

// A replacement template split once into literal runs and group references.
struct TemplatePart {
  std::string_view literal;
  int group = -1;  // -1: literal
};

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// A group reference by number or name; -1 for a group the pattern lacks.
int resolve_group(const Program& p, std::string_view ref) {
  const bool numeric =
      !ref.empty() && std::all_of(ref.begin(), ref.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!numeric) return p.index_of(ref);
  size_t n = 0;
  for (const char c : ref) {
    n = n * 10 + static_cast<size_t>(c - '0');
    if (n > p.groups) return -1;
  }
  return static_cast<int>(n);
}

// $1, ${1}, ${name}, $name (the longest run of [A-Za-z0-9_]) and $$; a "$"
// that starts none of these is literal. Unknown groups vanish.
std::vector<TemplatePart> parse_template(const Program& p, std::string_view templ) {
  std::vector<TemplatePart> parts;
  size_t literal_start = 0;
  size_t i = 0;
  auto flush = [&](size_t upto) {
    if (upto > literal_start) parts.push_back({templ.substr(literal_start, upto - literal_start)});
  };
  auto reference = [&](std::string_view ref, size_t resume) {
    flush(i);
    if (const int g = resolve_group(p, ref); g >= 0) parts.push_back({{}, g});
    i = literal_start = resume;
  };
  while (i < templ.size()) {
    if (templ[i] != '$' || i + 1 >= templ.size()) {
      ++i;
      continue;
    }
    const char next = templ[i + 1];
    if (next == '$') {
      flush(i);
      literal_start = i + 1;  // the second "$" starts the next literal run
      i += 2;
    } else if (next == '{') {
      const size_t close = templ.find('}', i + 2);
      if (close == std::string_view::npos) {
        ++i;
        continue;
      }
      reference(templ.substr(i + 2, close - i - 2), close + 1);
    } else {
      size_t end = i + 1;
      while (end < templ.size() && is_name_char(templ[end])) ++end;
      if (end == i + 1) {
        ++i;
        continue;
      }
      reference(templ.substr(i + 1, end - i - 1), end);
    }
  }
  flush(templ.size());
  return parts;
}

// Replaces matches (all, or only the first) with what emit(out, slots) appends.
template <typename Emit>
std::string replace_matches(const Program& p, std::string_view text, size_t groups, bool all,
                            Emit&& emit) {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  for_each_match(p, text, groups, [&](const Slots& slots) {
    const size_t start = offset_in(text, slots[0]);
    out.append(text.substr(copied, start - copied));
    emit(out, slots);
    copied = start + slots[0].size();
    return all;
  });
  out.append(text.substr(copied));
  return out;
}

// Where replace_matches_on cuts `text` into about `count` stretches: the
// start, the cuts, the end. With `after_line_feeds` every cut follows a
// line feed; otherwise it falls on a character boundary.
std::vector<size_t> stretch_cuts(std::string_view text, size_t count, bool after_line_feeds) {
  std::vector<size_t> cuts{0};
  for (size_t i = 1; i < count; ++i) {
    size_t at = std::max(cuts.back(), text.size() * i / count);
    if (after_line_feeds) {
      const size_t lf = text.find('\n', at);
      at = lf == std::string_view::npos ? text.size() : lf + 1;
    } else {
      while (at < text.size() && is_continuation(text[at])) ++at;
    }
    if (at > cuts.back() && at < text.size()) cuts.push_back(at);
  }
  cuts.push_back(text.size());
  return cuts;
}

// replace_matches(..., all = true) over a long text, the replaced text
// written in stretches by `run`: the same text, or nullopt when there is no
// match. The copying, most of a long text's cost, is shared. A pattern
// whose matches hold no line feed has its matches found in stretches cut
// after line feeds, each searched on its own with the text around it in
// view: no match reaches past the line feed that ends its stretch, so a
// stretch's walk finds what the one walk finds there. Any other pattern's
// matches are found in one walk, as the leftmost-first search needs (a
// stretch searched alone could not tell where a match that began before it
// ends).
template <typename Emit>
std::optional<std::string> replace_matches_on(const Program& p, std::string_view text, size_t groups,
                                              const RunEach& run, Emit&& emit) {
  // At least this many bytes per stretch: a hand-over has a fixed cost.
  constexpr size_t kMinStretch = size_t{1} << 18;
  constexpr size_t kMaxStretches = 256;
  const size_t count = std::clamp<size_t>(text.size() / kMinStretch, 1, kMaxStretches);
  const bool by_lines = !p.may_match_line_feed();
  const std::vector<size_t> cuts = stretch_cuts(text, count, by_lines);
  const size_t stretches = cuts.size() - 1;

  struct Span {
    size_t start;
    size_t end;
  };
  std::vector<std::vector<Span>> found(stretches);
  // Whether a walk met an empty match: its groups are not found again by a
  // search from its start when it follows the match before, so such
  // patterns take the one walk of replace_matches.
  std::vector<std::uint8_t> empty_match(stretches, 0);
  const auto walk = [&](size_t first, size_t from, size_t until) {
    size_t stretch = first;
    for_each_match(
        p, text, 1,
        [&](const Slots& slots) {
          const size_t start = offset_in(text, slots[0]);
          if (slots[0].empty()) {
            empty_match[first] = 1;
            return false;
          }
          while (start >= cuts[stretch + 1]) ++stretch;
          found[stretch].push_back({start, start + slots[0].size()});
          return true;
        },
        from, until);
  };
  if (by_lines) {
    run(stretches, [&](size_t i) { walk(i, cuts[i], cuts[i + 1]); });
  } else {
    walk(0, 0, text.size());
  }
  if (std::any_of(empty_match.begin(), empty_match.end(), [](std::uint8_t e) { return e != 0; })) {
    return replace_matches(p, text, groups, true, emit);
  }
  if (std::all_of(found.begin(), found.end(), [](const std::vector<Span>& f) { return f.empty(); })) {
    return std::nullopt;
  }
  // Where each stretch's writing starts: past a match that began before it.
  std::vector<size_t> entry(stretches, 0);
  size_t reach = 0;
  for (size_t i = 0; i < stretches; ++i) {
    entry[i] = std::max(cuts[i], reach);
    if (!found[i].empty()) reach = std::max(reach, found[i].back().end);
  }

  // Each stretch writes its part, then the parts are copied into place.
  std::vector<std::string> parts(stretches);
  run(stretches, [&](size_t i) {
    std::string& out = parts[i];
    size_t copied = entry[i];
    Slots slots(groups);
    for (const Span& span : found[i]) {
      // The match again, its groups this time: a search from its start finds it.
      search(p, text, span.start, slots);
      out.append(text.substr(copied, span.start - copied));
      emit(out, static_cast<const Slots&>(slots));
      copied = span.end;
    }
    if (copied < cuts[i + 1]) out.append(text.substr(copied, cuts[i + 1] - copied));
  });
  std::vector<size_t> offsets(stretches + 1, 0);
  for (size_t i = 0; i < stretches; ++i) offsets[i + 1] = offsets[i] + parts[i].size();
  std::string out(offsets.back(), '\0');
  run(stretches, [&](size_t i) {
    std::copy(parts[i].begin(), parts[i].end(), out.begin() + static_cast<std::ptrdiff_t>(offsets[i]));
    std::string().swap(parts[i]);
  });
  return out;
}

// What a parsed template writes for one match, and how many capture slots
// that needs (the highest group it names, plus the whole match).
class TemplateWriter {
 public:
  TemplateWriter(const Program& p, std::string_view templ) : parts_(parse_template(p, templ)) {
    for (const TemplatePart& part : parts_) highest_ = std::max(highest_, part.group);
  }
  [[nodiscard]] size_t slots() const { return static_cast<size_t>(highest_) + 1; }
  void operator()(std::string& out, const Slots& slots) const {
    for (const TemplatePart& part : parts_) {
      if (part.group < 0) {
        out.append(part.literal);
      } else {
        const re2::StringPiece& g = slots[static_cast<size_t>(part.group)];
        out.append(g.data() == nullptr ? std::string_view{} : std::string_view(g.data(), g.size()));
      }
    }
  }

 private:
  std::vector<TemplatePart> parts_;
  int highest_ = 0;
};

std::string replace_with_template(const Program& p, std::string_view text,
                                  std::string_view templ, bool all) {
  if (templ.find('$') == std::string_view::npos) {
    return replace_matches(p, text, 1, all,
                           [&](std::string& out, const Slots&) { out.append(templ); });
  }
  const TemplateWriter writer(p, templ);
  return replace_matches(p, text, writer.slots(), all, writer);
}

std::shared_ptr<const Program> compile_program(std::string_view pattern, std::string* error, bool captures = true) {
  RE2::Options options = engine_options();
  options.set_never_capture(!captures);
  auto program = std::make_shared<const Program>(pattern, detail::rewrite_pattern(pattern), options);
  if (program->re.ok()) {
    // RE2 accepts a name used twice; a reference such as ${name} would then
    // be ambiguous, so such a pattern is refused.
    if (program->names.size() == program->re.CapturingGroupNames().size()) return program;
    if (error != nullptr) *error = "duplicate capture group name";
    return nullptr;
  }
  if (error != nullptr) {
    // Prefer RE2's words on the pattern as written: the rewritten one spells
    // \w and friends as long range lists that would bury the error.
    const RE2 original(pattern, options);
    *error = !original.ok() && original.error_code() == program->re.error_code()
                 ? original.error()
                 : program->re.error();
  }
  return nullptr;
}

// A pattern of the library's own, which is known to be valid: invalid, it
// throws std::invalid_argument.
std::shared_ptr<const Program> compile_known_valid(std::string_view pattern, bool captures) {
  std::string error;
  std::shared_ptr<const Program> program = compile_program(pattern, &error, captures);
  if (program == nullptr) {
    throw std::invalid_argument("invalid regular expression '" + std::string(pattern) + "': " + error);
  }
  return program;
}

const std::optional<Match> kAbsent;

}  // namespace

std::string escape(std::string_view literal) { return RE2::QuoteMeta(literal); }

std::string ascii_folded_literal_pattern(std::string_view literal) {
  std::string pattern;
  for (char c : literal) {
    const char lower = static_cast<char>(c | 0x20);
    if (lower >= 'a' && lower <= 'z') {
      pattern += '[';
      pattern += static_cast<char>(lower - 'a' + 'A');
      pattern += lower;
      pattern += ']';
    } else {
      pattern += RE2::QuoteMeta(std::string_view(&c, 1));
    }
  }
  return pattern;
}

// ---- Captures ----

Captures::Captures(std::vector<std::optional<Match>> groups, const Regex* re)
    : groups_(std::move(groups)), prog_(re != nullptr ? re->prog_ : nullptr) {}

const std::optional<Match>& Captures::group(size_t i) const {
  return i < groups_.size() ? groups_[i] : kAbsent;
}

std::optional<std::string_view> Captures::get(size_t i) const {
  const std::optional<Match>& g = group(i);
  if (!g) return std::nullopt;
  return g->text;
}

std::optional<std::string_view> Captures::name(std::string_view group_name) const {
  if (prog_ == nullptr) return std::nullopt;
  const int index = prog_->index_of(group_name);
  if (index < 0) return std::nullopt;
  return get(static_cast<size_t>(index));
}

// ---- Regex ----

std::optional<Regex> Regex::compile(std::string_view pattern, std::string* error) {
  auto program = compile_program(pattern, error);
  if (program == nullptr) return std::nullopt;
  return Regex(std::move(program));
}

Regex::Regex(std::string_view pattern) : prog_(compile_known_valid(pattern, /*captures=*/true)) {}

Regex Regex::without_captures(std::string_view pattern) {
  return Regex(compile_known_valid(pattern, /*captures=*/false));
}

Regex::Regex(const Regex&) = default;
Regex& Regex::operator=(const Regex&) = default;
Regex::Regex(Regex&& other) noexcept : prog_(other.prog_) {}
Regex& Regex::operator=(Regex&& other) noexcept {
  prog_ = other.prog_;
  return *this;
}
Regex::~Regex() = default;

const std::string& Regex::pattern() const { return prog_->pattern; }

size_t Regex::group_count() const { return prog_->groups; }

bool Regex::may_match_line_feed() const { return prog_->may_match_line_feed(); }

int Regex::group_index(std::string_view name) const { return prog_->index_of(name); }

bool Regex::is_match(std::string_view text) const {
  if (!prog_->uses_not_word_boundary) {
    search_counter::note();
    return prog_->for_this_thread().Match(text, 0, text.size(), RE2::UNANCHORED, nullptr, 0);
  }
  return find(text).has_value();
}

std::optional<Match> Regex::find(std::string_view text) const { return find_at(text, 0); }

std::optional<Match> Regex::find_at(std::string_view text, size_t from) const {
  if (from > text.size()) return std::nullopt;
  Slots slots(1);
  if (!search(*prog_, text, from, slots)) return std::nullopt;
  return match_of(text, slots[0]);
}

std::optional<Captures> Regex::captures(std::string_view text) const {
  return captures_at(text, 0);
}

std::optional<Captures> Regex::captures_at(std::string_view text, size_t from) const {
  if (from > text.size()) return std::nullopt;
  Slots slots(prog_->groups + 1);
  if (!search(*prog_, text, from, slots)) return std::nullopt;
  return Captures(groups_of(text, slots), prog_);
}

std::vector<Match> Regex::find_all(std::string_view text) const {
  std::vector<Match> out;
  for_each_match(*prog_, text, 1, [&](const Slots& slots) {
    out.push_back(match_of(text, slots[0]));
    return true;
  });
  return out;
}

std::vector<Captures> Regex::captures_all(std::string_view text) const {
  std::vector<Captures> out;
  for_each_match(*prog_, text, prog_->groups + 1, [&](const Slots& slots) {
    out.push_back(Captures(groups_of(text, slots), prog_));
    return true;
  });
  return out;
}

size_t Regex::count(std::string_view text) const {
  size_t n = 0;
  for_each_match(*prog_, text, 1, [&](const Slots&) {
    ++n;
    return true;
  });
  return n;
}

std::string Regex::replace_all(std::string_view text, std::string_view templ) const {
  return replace_with_template(*prog_, text, templ, true);
}

std::string Regex::replace_first(std::string_view text, std::string_view templ) const {
  return replace_with_template(*prog_, text, templ, false);
}

std::string Regex::replace_all_literal(std::string_view text, std::string_view literal) const {
  return replace_matches(*prog_, text, 1, true,
                         [&](std::string& out, const Slots&) { out.append(literal); });
}

std::string Regex::replace_all_with(std::string_view text,
                                    const std::function<std::string(const Captures&)>& f) const {
  return replace_matches(*prog_, text, prog_->groups + 1, true,
                         [&](std::string& out, const Slots& slots) {
                           out.append(f(Captures(groups_of(text, slots), prog_)));
                         });
}

std::optional<std::string> Regex::replace_all_on(std::string_view text, std::string_view templ,
                                                 const RunEach& run) const {
  const TemplateWriter writer(*prog_, templ);
  return replace_matches_on(*prog_, text, writer.slots(), run, writer);
}

std::optional<std::string> Regex::replace_all_with_on(std::string_view text,
                                                      const std::function<std::string(const Captures&)>& f,
                                                      const RunEach& run) const {
  return replace_matches_on(*prog_, text, prog_->groups + 1, run, [&](std::string& out, const Slots& slots) {
    out.append(f(Captures(groups_of(text, slots), prog_)));
  });
}

// ---- LiteralSet ----

LiteralSet::LiteralSet(const std::vector<std::string>& literals, bool case_insensitive) {
  if (literals.empty()) return;
  std::string pattern = case_insensitive ? "(?i)" : "";
  for (size_t i = 0; i < literals.size(); ++i) {
    if (i > 0) pattern += '|';
    pattern += '(';
    pattern += escape(literals[i]);
    pattern += ')';
  }
  re_.emplace(pattern);
  const auto is_ascii = [](const std::string& literal) {
    return std::all_of(literal.begin(), literal.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  literal_count_ = literals.size();
  if (!case_insensitive) {
    skip_.emplace(literals, /*fold_ascii_case=*/false);
  } else if (std::all_of(literals.begin(), literals.end(), is_ascii)) {
    const auto holds_letter = [&](char lower) {
      return std::any_of(literals.begin(), literals.end(), [&](const std::string& literal) {
        return std::any_of(literal.begin(), literal.end(), [&](char c) { return (c | 0x20) == lower; });
      });
    };
    // The Kelvin sign and the long s are searched with the literals, as
    // literals of their own after them.
    std::vector<std::string> searched = literals;
    if (holds_letter('k')) searched.emplace_back("\xE2\x84\xAA");
    if (holds_letter('s')) searched.emplace_back("\xC5\xBF");
    skip_.emplace(searched, /*fold_ascii_case=*/true);
  }
}

bool LiteralSet::contains_any(std::string_view text) const {
  if (!re_) return false;
  if (!skip_) return re_->is_match(text);
  const size_t found = skip_->find_any(text);
  if (found == FoldedLiteralSet::npos) return false;
  if (found < literal_count_) return true;
  // Only a Kelvin sign or a long s can make the engine see a literal that
  // ASCII folding does not.
  return re_->is_match(text);
}

std::optional<size_t> LiteralSet::find_first(std::string_view text) const {
  if (!re_) return std::nullopt;
  const std::optional<Captures> caps = re_->captures(text);
  if (!caps) return std::nullopt;
  for (size_t i = 1; i < caps->size(); ++i) {
    if (caps->group(i)) return i - 1;
  }
  return std::nullopt;
}

}  // namespace quellarix::core::regex

// ---- PatternSet ----

namespace quellarix::core::regex {

namespace {

std::unique_ptr<detail::SetProgram> checked(std::unique_ptr<detail::SetProgram> program) {
  if (!program->set) throw std::invalid_argument("regex set: a pattern does not compile");
  return program;
}

}  // namespace

PatternSet::PatternSet(std::unique_ptr<detail::SetProgram> program) : prog_(std::move(program)) {}

PatternSet::PatternSet(const std::vector<std::string>& patterns, size_t memory, Copies copies) {
  RE2::Options options = engine_options();
  options.set_max_mem(static_cast<int64_t>(memory));
  std::vector<std::string> rewritten;
  rewritten.reserve(patterns.size());
  for (const std::string& p : patterns) rewritten.push_back(detail::rewrite_pattern(p).text);
  prog_ = checked(std::make_unique<detail::SetProgram>(std::move(rewritten), options, copies == Copies::kPerThread));
}

PatternSet PatternSet::ascii_case_insensitive_literals(const std::vector<std::string>& literals) {
  // Latin-1 reads every byte as one character, so any byte sequence is
  // matched as it stands, valid UTF-8 or not.
  RE2::Options options = engine_options();
  options.set_encoding(RE2::Options::EncodingLatin1);
  options.set_max_mem(static_cast<int64_t>(kDefaultMemory));
  std::vector<std::string> patterns;
  patterns.reserve(literals.size());
  for (const std::string& literal : literals) patterns.push_back(ascii_folded_literal_pattern(literal));
  return PatternSet(checked(std::make_unique<detail::SetProgram>(std::move(patterns), options)));
}

PatternSet::PatternSet(PatternSet&&) noexcept = default;
PatternSet& PatternSet::operator=(PatternSet&&) noexcept = default;
PatternSet::~PatternSet() = default;

size_t PatternSet::size() const { return prog_ ? prog_->patterns.size() : 0; }

bool PatternSet::matching(std::string_view text, std::vector<int>& found) const {
  if (size() == 0) return true;
  search_counter::note();
  RE2::Set::ErrorInfo error{RE2::Set::kNoError};
  const size_t before = found.size();
  // The engine replaces what its vector held: an empty `found` takes the
  // indexes itself, sparing a vector per search.
  if (before == 0) {
    if (prog_->for_this_thread().Match(text, &found, &error)) return true;
    found.clear();
    return error.kind == RE2::Set::kNoError;
  }
  std::vector<int> hits;
  if (prog_->for_this_thread().Match(text, &hits, &error)) {
    found.insert(found.end(), hits.begin(), hits.end());
    return true;
  }
  found.resize(before);
  return error.kind == RE2::Set::kNoError;
}

bool PatternSet::any_occurs(std::string_view text) const {
  if (size() == 0) return false;
  search_counter::note();
  RE2::Set::ErrorInfo error{RE2::Set::kNoError};
  // Without a vector to fill, the engine answers at the first match.
  return prog_->for_this_thread().Match(text, nullptr, &error) || error.kind != RE2::Set::kNoError;
}

}  // namespace quellarix::core::regex
