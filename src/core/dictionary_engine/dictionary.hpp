// The output dictionary: the eight maps that references such as $P3 or $M12
// expand through. A plain value that travels inside every CompressionOutput;
// restoration and plugins' decompress read it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quellarix::core::dictionary_engine {

using StringMap = std::unordered_map<std::string, std::string>;

// The reference forms the dictionary manager issues, by what follows the "$":
// "$P" paths, "$PK" packages, "$M" macros, "$D" directories, "$C" compile
// commands, "$Q" shields (the look-alikes restoration puts back last, kept in
// `aliases`).
enum class ReferenceForm : std::uint8_t { Path, Package, Macro, Directory, Command, Shield };
inline constexpr std::size_t kReferenceForms = 6;

// Calls f(form, begin, end) for every "$" followed by a form's letters and an
// ASCII digit, `end` behind the whole digit run, wherever the run stands and
// whatever follows it ("$M1x" counts as "$M1"; "$PK2" is a package, "$PKX"
// nothing); the scan resumes at `end`. These are the words a text holds that
// an expansion, or a decoder matching "$" and digits, could take for
// references.
template <class F>
void for_each_reference_literal(std::string_view text, F&& f) {
  const auto is_digit = [&text](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  for (std::size_t dollar = text.find('$'); dollar != std::string_view::npos;) {
    std::size_t digits = dollar + 2;
    std::optional<ReferenceForm> form;
    switch (dollar + 1 < text.size() ? text[dollar + 1] : '$') {
      case 'P':
        form = ReferenceForm::Path;
        if (digits < text.size() && text[digits] == 'K') {
          form = ReferenceForm::Package;
          ++digits;
        }
        break;
      case 'M': form = ReferenceForm::Macro; break;
      case 'D': form = ReferenceForm::Directory; break;
      case 'C': form = ReferenceForm::Command; break;
      case 'Q': form = ReferenceForm::Shield; break;
      default: break;
    }
    std::size_t end = digits;
    while (form && is_digit(end)) ++end;
    if (end == digits) {
      dollar = text.find('$', dollar + 1);
      continue;
    }
    f(*form, dollar, end);
    dollar = text.find('$', end);
  }
}

// What the expansions of one restoration may still add to the text, in bytes.
// Every expansion draws on it: reference values in every pass, token, row
// field and near-duplicate base, and the repeat counts of plugin rows. Once a
// request is refused the budget stays exceeded, so the caller can report it.
// Not thread-safe: one restoration runs on one thread.
class ExpansionBudget {
 public:
  explicit ExpansionBudget(std::size_t bytes) : remaining_(bytes) {}

  // Takes `bytes` when that many remain; otherwise takes nothing, marks the
  // budget exceeded and returns false.
  [[nodiscard]] bool take(std::size_t bytes) {
    if (bytes > remaining_) {
      exceeded_ = true;
      return false;
    }
    remaining_ -= bytes;
    return true;
  }
  [[nodiscard]] std::size_t remaining() const { return remaining_; }
  [[nodiscard]] bool exceeded() const { return exceeded_; }

 private:
  std::size_t remaining_;
  bool exceeded_ = false;
};

namespace detail {

// Whether each ASCII byte continues a reference token.
inline constexpr std::array<bool, 0x80> kAsciiReferenceChar = [] {
  std::array<bool, 0x80> table{};
  for (int c = 0; c < 0x80; ++c) {
    table[static_cast<std::size_t>(c)] =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  return table;
}();

// reference_token_end from `pos`, a byte from 0x80 up within the token.
[[nodiscard]] std::size_t reference_token_end_beyond_ascii(std::string_view text, std::size_t pos);

}  // namespace detail

// Byte offset one past the reference token whose "$" stands at `dollar`.
// The token runs over the longest following run of Unicode Alphabetic
// characters, characters of a numeric general category (Nd, Nl, No) and "_";
// a "$" not followed by such a character is a token of one byte. A reference
// glued to a following letter, digit or "_" therefore never expands.
// References are ASCII nearly always, and short: their bytes are told here,
// by a table, and only a token going on past a byte from 0x80 up is read
// further out of line.
[[nodiscard]] inline std::size_t reference_token_end(std::string_view text, std::size_t dollar) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t pos = dollar + 1;
  for (; pos < text.size(); ++pos) {
    const unsigned char c = bytes[pos];
    if (c >= 0x80) return detail::reference_token_end_beyond_ascii(text, pos);
    if (!detail::kAsciiReferenceChar[c]) break;
  }
  return pos < text.size() ? pos : text.size();
}

struct Dictionary;

// What resolve_recursive would add to a text over all its passes, worked out
// from the dictionary alone, without building any pass: each reference's
// cost is its value's growth plus the cost of the references in that value,
// one pass fewer deep, remembered per reference and depth. That equals the
// passes' cost only where no value can join the text in front of it into a
// different token, so it answers only for dictionaries whose values never
// start with a character that continues a reference. Restoration asks it
// before expanding, so a document that would spend its budget is refused at
// once instead of after writing the budget's worth of text.
// Not thread-safe (it remembers what it worked out); one restoration, one
// forecast. Holds a reference to the dictionary, which must outlive it.
class ExpansionForecast {
 public:
  explicit ExpansionForecast(const Dictionary& dictionary);

  // The bytes resolve_recursive adds to `text` (saturated), or none when the
  // dictionary's values could join their surroundings.
  [[nodiscard]] std::optional<std::size_t> growth(std::string_view text) const;

 private:
  std::size_t cost(std::string_view token, int passes) const;

  const Dictionary& dictionary_;
  bool exact_ = true;
  mutable std::unordered_map<std::string, std::vector<std::size_t>> memo_;  // per token, per depth; SIZE_MAX unknown
};

// A plain value: restoration reads it from one thread, and every resolution
// returns fresh strings without touching the maps.
struct Dictionary {
  StringMap paths;
  StringMap packages;
  StringMap macros;
  StringMap files;
  StringMap directories;
  StringMap flags;
  std::unordered_map<std::string, StringMap> custom;
  // Shields: "$Q{n}" to the look-alike text it stands for. Not consulted by
  // resolution; restoration puts them back after every decoder has run.
  StringMap aliases;

  // The budget expansions through this dictionary draw on: restoration's,
  // for the length of one call; none elsewhere. Not part of the value: copies
  // share it and comparison ignores it.
  ExpansionBudget* budget = nullptr;
  // Restoration's forecast of what expansions cost, asked before each one
  // that draws on `budget`. Not part of the value either.
  const ExpansionForecast* forecast = nullptr;

  friend bool operator==(const Dictionary& a, const Dictionary& b) {
    return a.paths == b.paths && a.packages == b.packages && a.macros == b.macros &&
           a.files == b.files && a.directories == b.directories && a.flags == b.flags &&
           a.custom == b.custom && a.aliases == b.aliases;
  }

  // Asks the budget for `bytes` of output that a plugin's row rebuilds beyond
  // its own text (a repeat count, say). True when there is no budget.
  [[nodiscard]] bool take_expansion(std::size_t bytes) const {
    return budget == nullptr || budget->take(bytes);
  }
  // The budget, or `fallback` outside a restoration.
  [[nodiscard]] ExpansionBudget& budget_or(ExpansionBudget& fallback) const {
    return budget != nullptr ? *budget : fallback;
  }
  // Whether expansions draw on restoration's budget, where a refusal
  // refuses the whole text (so what an expansion refused writes is moot).
  [[nodiscard]] bool budget_shared() const { return budget != nullptr; }

  // The map that resolution looks a whole reference up in, by its prefix;
  // null when no map serves it.
  [[nodiscard]] const StringMap* map_for_reference(std::string_view reference) const;
  [[nodiscard]] StringMap* map_for_reference(std::string_view reference) {
    return const_cast<StringMap*>(std::as_const(*this).map_for_reference(reference));
  }

  // The value stored for one whole reference, not expanded further. "$PK..."
  // is looked up in `packages` only; "$P", "$D", "$M" and "$C" select
  // `paths`, `directories`, `macros` and `flags`.
  [[nodiscard]] std::optional<std::string> resolve_one_level(std::string_view token) const;
  // resolve_one_level without the copy: the stored value, or null. Valid
  // while the dictionary lives.
  [[nodiscard]] const std::string* stored_value(std::string_view token) const;

  // The fully expanded value of one reference; absent when it is unknown or
  // the budget cannot pay for it.
  [[nodiscard]] std::optional<std::string> resolve(std::string_view reference) const;

  // Expands every known reference in the text. Expansion repeats while a pass
  // changes something, at most ten passes, so cycles and deep chains end.
  // Every byte a value adds is taken from `budget`; without one, the result
  // grows by at most `limit` bytes (0: the default for the text,
  // expansion_limit_for). A reference the budget or limit cannot pay for
  // stays as written, so a document whose macros name themselves cannot
  // exhaust memory.
  [[nodiscard]] std::string resolve_recursive(std::string_view text, std::size_t limit = 0) const;
  // resolve_recursive(text) appended to `out`: written in place where one
  // pass is the whole expansion, so a caller that reserved room for it
  // writes the expansion once.
  void append_resolved(std::string_view text, std::string& out) const;
  // What the first pass of resolve_recursive adds to `text` (saturated):
  // the growth of every reference token whose value is stored. Any expansion
  // of `text` (resolve_recursive, resolve_in_place, resolve_or_self) takes at
  // least this from the budget, or finds it spent.
  [[nodiscard]] std::size_t first_pass_growth(std::string_view text) const;

  // resolve_recursive with a plain copy for text that holds no "$".
  [[nodiscard]] std::string resolve_or_self(std::string_view text) const;
  // resolve_or_self without a copy where none is needed: `text` itself when
  // it holds no "$" or stays as written, the stored value when `text` is one
  // whole reference to a value naming no other (its growth taken from the
  // budget as resolve_or_self takes it), else `held`, which receives
  // resolve_or_self(text). Valid while the dictionary, `text` and `held` are.
  [[nodiscard]] std::string_view resolve_in_place(std::string_view text, std::string& held) const;

  // Expansion for the AI mode of restoration: macros whose text carries no
  // error, failure, exception or warning word are dropped and counted, and
  // directory references stay as they are. A note with the count is appended
  // when anything was dropped.
  [[nodiscard]] std::string resolve_for_ai(std::string_view text, std::size_t limit = 0) const;
};

// The largest text an expansion may produce from a document of `size`
// bytes: 64 times the size, and at least 16 MiB.
[[nodiscard]] std::size_t expansion_limit_for(std::size_t size);

}  // namespace quellarix::core::dictionary_engine
