// The project's one regular-expression layer. Every pattern in the library
// goes through it: RE2 underneath, so matching is linear in the input and no
// log line can make a pattern hang. It accepts the reference pattern syntax
// ((?P<name>...) or (?<name>...), (?i), (?m), (?s), (?x)), gives \w \d \s and
// their negations their Unicode meanings (word: letters, marks, decimal
// digits, connector punctuation; space: White_Space), and follows the
// reference semantics for empty matches during iteration. \b and \B stay
// ASCII: RE2 has no Unicode word boundary.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/regex/folded_literals.hpp"

namespace quellarix::core::regex {

namespace detail {
struct Program;     // the compiled RE2 with its group-name table, shared by copies
struct SetProgram;  // the compiled RE2::Set with its per-thread copies
}

// Runs work(i) for every i below `count`, on several threads at once or one
// after another, and returns when all are done.
using RunEach = std::function<void(size_t count, const std::function<void(size_t)>& work)>;

// Quotes every metacharacter so that the result matches `literal` exactly.
[[nodiscard]] std::string escape(std::string_view literal);

// A pattern matching `literal` with either case of each ASCII letter and
// every other byte only as itself: a class per letter rather than (?i),
// which would also fold non-ASCII characters (the Kelvin sign into "k").
[[nodiscard]] std::string ascii_folded_literal_pattern(std::string_view literal);

// One match: byte offsets into the searched text and the matched view.
struct Match {
  size_t start = 0;
  size_t end = 0;
  std::string_view text;
};

// The groups of one match. Group 0 is the whole match. A group that did not
// take part is absent (nullopt), which differs from one that matched empty.
// Captures share the compiled program, so they may outlive the Regex.
class Captures {
 public:
  Captures() = default;
  Captures(std::vector<std::optional<Match>> groups, const class Regex* re);

  [[nodiscard]] size_t size() const { return groups_.size(); }
  [[nodiscard]] const std::optional<Match>& group(size_t i) const;
  [[nodiscard]] std::optional<std::string_view> get(size_t i) const;
  [[nodiscard]] std::optional<std::string_view> name(std::string_view group_name) const;
  // The text of group i, or "" when it did not take part.
  [[nodiscard]] std::string_view str(size_t i) const { return get(i).value_or(std::string_view{}); }
  [[nodiscard]] std::string_view str(std::string_view group_name) const {
    return name(group_name).value_or(std::string_view{});
  }
  [[nodiscard]] const Match& whole() const { return *groups_.at(0); }

 private:
  friend class Regex;
  Captures(std::vector<std::optional<Match>> groups, std::shared_ptr<const detail::Program> prog)
      : groups_(std::move(groups)), prog_(std::move(prog)) {}

  std::vector<std::optional<Match>> groups_;
  std::shared_ptr<const detail::Program> prog_;
};

class Regex {
 public:
  // Compiles a pattern; nullopt (with the reason in *error) when invalid.
  [[nodiscard]] static std::optional<Regex> compile(std::string_view pattern, std::string* error = nullptr);
  // Compiles a pattern that is known to be valid (the library's own); throws
  // std::invalid_argument when it is not.
  explicit Regex(std::string_view pattern);
  // Compiles a pattern known to be valid whose parentheses all group
  // without capturing: a match gives its whole alone, which the automata
  // find without reading its groups over it, however long it is.
  [[nodiscard]] static Regex without_captures(std::string_view pattern);

  // Copies share one compiled program. A moved-from Regex stays usable: the
  // move shares the program as a copy would.
  Regex(const Regex&);
  Regex& operator=(const Regex&);
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  ~Regex();

  [[nodiscard]] const std::string& pattern() const;
  [[nodiscard]] size_t group_count() const;                       // without group 0
  [[nodiscard]] int group_index(std::string_view name) const;     // -1 when unknown
  // False when no match can hold a line feed, judged from the pattern (an
  // escape or class it cannot judge counts as one that may): the matches of
  // a text are then those of its lines, each searched with the text around.
  [[nodiscard]] bool may_match_line_feed() const;

  [[nodiscard]] bool is_match(std::string_view text) const;
  [[nodiscard]] std::optional<Match> find(std::string_view text) const;
  // First match starting the search at byte offset `from` (anchors such as ^
  // and \b still see the whole text).
  [[nodiscard]] std::optional<Match> find_at(std::string_view text, size_t from) const;
  [[nodiscard]] std::optional<Captures> captures(std::string_view text) const;
  [[nodiscard]] std::optional<Captures> captures_at(std::string_view text, size_t from) const;

  // Successive non-overlapping matches; an empty match right after the
  // previous match is skipped and the search advances one character.
  [[nodiscard]] std::vector<Match> find_all(std::string_view text) const;
  [[nodiscard]] std::vector<Captures> captures_all(std::string_view text) const;
  [[nodiscard]] size_t count(std::string_view text) const;

  // Replacement over all matches. The template form expands $1, ${1},
  // ${name} and $name; $$ is a literal dollar; an unknown group expands to "".
  [[nodiscard]] std::string replace_all(std::string_view text, std::string_view templ) const;
  [[nodiscard]] std::string replace_all_literal(std::string_view text, std::string_view literal) const;
  [[nodiscard]] std::string replace_all_with(std::string_view text,
                               const std::function<std::string(const Captures&)>& f) const;
  // replace_all and replace_all_with, the text searched in stretches through
  // `run` (which may run them on several threads at once): the same text,
  // or nullopt when the pattern matches nowhere.
  [[nodiscard]] std::optional<std::string> replace_all_on(std::string_view text, std::string_view templ,
                                                          const RunEach& run) const;
  [[nodiscard]] std::optional<std::string> replace_all_with_on(
      std::string_view text, const std::function<std::string(const Captures&)>& f, const RunEach& run) const;
  // Only the first match replaced (template form).
  [[nodiscard]] std::string replace_first(std::string_view text, std::string_view templ) const;

 private:
  friend class Captures;
  explicit Regex(std::shared_ptr<const detail::Program> prog) : prog_(std::move(prog)) {}

  std::shared_ptr<const detail::Program> prog_;
};

// Tests whether a text holds any of a fixed set of literal substrings, in one
// pass: find_first by an RE2 alternation of quoted literals (one capture
// group each), contains_any by a FoldedLiteralSet search wherever that finds exactly
// what the alternation would. Case-insensitive matching folds as the regex
// engine does (Unicode simple folding). Literals must be valid UTF-8; otherwise the constructor throws
// std::invalid_argument. An empty list matches nothing.
class LiteralSet {
 public:
  explicit LiteralSet(const std::vector<std::string>& literals, bool case_insensitive = false);
  [[nodiscard]] bool contains_any(std::string_view text) const;
  // Index (into the constructor's list) of the literal found leftmost; at one
  // position the earliest listed literal that matches there wins.
  [[nodiscard]] std::optional<size_t> find_first(std::string_view text) const;

 private:
  std::optional<Regex> re_;
  // The literal search answering contains_any wherever it agrees with re_:
  // always when case counts; for ASCII literals otherwise, except on texts
  // holding one of the two non-ASCII characters the engine folds to an
  // ASCII letter of theirs (the Kelvin sign "k", the long s "s"), which it
  // searches for as well, after the literals.
  std::optional<FoldedLiteralSet> skip_;
  size_t literal_count_ = 0;
};

// Finds which of a fixed list of patterns occur in a text, all of them in
// one pass over it (an RE2::Set). Safe for concurrent use by multiple
// threads. Not copyable; movable.
class PatternSet {
 public:
  // What the set's automaton may hold unless told otherwise: its states
  // serve every slice of every call, and room for them spares rebuilding
  // them as texts of many shapes go by.
  static constexpr size_t kDefaultMemory = size_t{16} << 20;

  // Whether the threads that search a set in steady use take copies of it
  // of their own (they then do not all take the lock around one
  // automaton's states) or all search the one set (its states are then
  // built once, where each copy builds its own).
  enum class Copies { kPerThread, kShared };

  // Patterns in the library's dialect (as Regex takes them); throws
  // std::invalid_argument when one does not compile. `memory` bounds the
  // compiled set with its automaton's states (RE2's max_mem): when a text
  // needs more states than fit, the automaton drops them all and builds
  // them again as it goes.
  explicit PatternSet(const std::vector<std::string>& patterns, size_t memory = kDefaultMemory,
                      Copies copies = Copies::kPerThread);
  // Byte strings found exactly, except that an ASCII letter matches either
  // case; any bytes may occur in them and in the searched text.
  [[nodiscard]] static PatternSet ascii_case_insensitive_literals(const std::vector<std::string>& literals);

  PatternSet(PatternSet&&) noexcept;
  PatternSet& operator=(PatternSet&&) noexcept;
  PatternSet(const PatternSet&) = delete;
  PatternSet& operator=(const PatternSet&) = delete;
  ~PatternSet();

  [[nodiscard]] size_t size() const;
  // Appends to `found` the index of every pattern that occurs in `text`, in
  // no particular order. False when the engine ran out of memory on this
  // text: `found` then tells nothing, and every pattern may occur.
  [[nodiscard]] bool matching(std::string_view text, std::vector<int>& found) const;
  // Whether some pattern occurs in `text`; also true when the engine ran
  // out of memory on it. The search stops at the first match: where which
  // patterns occur is not wanted, this spares reading the rest of the text,
  // and the automaton the states that follow a match (a set whose patterns
  // run long, searched on for all of them, can need more of those than its
  // memory holds, and rebuild them over and over).
  [[nodiscard]] bool any_occurs(std::string_view text) const;

 private:
  explicit PatternSet(std::unique_ptr<detail::SetProgram> program);

  std::unique_ptr<detail::SetProgram> prog_;
};

}  // namespace quellarix::core::regex
