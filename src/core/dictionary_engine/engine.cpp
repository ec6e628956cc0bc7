#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "core/dictionary_engine/engine.hpp"
#include "core/dictionary_manager/manager.hpp"

namespace quellarix::core::dictionary_engine {
namespace {

constexpr int kMaxPasses = 10;

// Letters and digits in the Unicode sense, plus "_". Kept private here until
// the shared text toolkit offers the same predicates.
bool is_reference_char(UChar32 c) {
  if (c < 0) return false;  // ill-formed UTF-8 ends a token
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const int8_t type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

using detail::kAsciiReferenceChar;

const StringMap* map_for_token(const Dictionary& dict, std::string_view token) {
  if (token.size() < 2 || token[0] != '$') return nullptr;
  if (token.starts_with("$PK")) return &dict.packages;
  switch (token[1]) {
    case 'P': return &dict.paths;
    case 'D': return &dict.directories;
    case 'M': return &dict.macros;
    case 'C': return &dict.flags;
    default: return nullptr;
  }
}

const std::string* find_value(const StringMap& map, std::string_view token) {
  // Keys are whole references, short enough for the small-string buffer.
  auto it = map.find(std::string(token));
  return it == map.end() ? nullptr : &it->second;
}

std::optional<std::string> lookup(const StringMap& map, std::string_view token) {
  const std::string* value = find_value(map, token);
  return value ? std::optional<std::string>(*value) : std::nullopt;
}

// Bytes a value adds where it replaces its reference.
std::size_t growth(std::string_view token, std::size_t value) {
  return value > token.size() ? value - token.size() : 0;
}

// Runs replacement passes over `text`. `on_token(token, out)` writes what
// replaces one reference token and returns whether that counts as a change.
// A pass that changes nothing, or a result without "$", ends the passes; at
// most kMaxPasses run, which bounds chains and cycles of references. Once the
// budget has refused a value, no further pass runs: the caller reports it.
// With `refuse_early` (restoration's budget, where any refusal refuses the
// whole text) a pass is first priced with `price(token)`, the bytes its
// value would add: a pass the budget cannot pay for in full would end in a
// refusal, so it is refused unbuilt, and the work stays linear in what the
// budget allows instead of doubling a text past it.
template <class OnToken, class Price>
std::string run_passes(std::string_view text, ExpansionBudget& budget, bool refuse_early, OnToken&& on_token,
                       Price&& price) {
  std::string current(text);
  for (int pass = 0; pass < kMaxPasses && !budget.exceeded(); ++pass) {
    if (current.find('$') == std::string::npos) break;
    std::size_t cost = 0;
    if (refuse_early) {
      for (std::size_t dollar = current.find('$'); dollar != std::string::npos;) {
        const std::size_t end = reference_token_end(current, dollar);
        const std::size_t added = price(std::string_view(current).substr(dollar, end - dollar));
        cost = added > SIZE_MAX - cost ? SIZE_MAX : cost + added;
        dollar = current.find('$', end);
      }
      if (cost > budget.remaining()) {
        (void)budget.take(cost);  // marks the budget exceeded
        break;
      }
    }
    // A priced pass writes its result into one allocation of its final
    // size (the price is what the values add; shorter values only leave
    // room over).
    std::string next;
    next.reserve(current.size() + cost);
    bool changed = false;
    std::size_t pos = 0;
    while (pos < current.size()) {
      const std::size_t dollar = current.find('$', pos);
      if (dollar == std::string::npos) {
        next.append(current, pos, std::string::npos);
        break;
      }
      next.append(current, pos, dollar - pos);
      const std::size_t end = reference_token_end(current, dollar);
      changed |= on_token(std::string_view(current).substr(dollar, end - dollar), next);
      pos = end;
    }
    if (!changed) break;
    current = std::move(next);
  }
  return current;
}

// Whether a byte may continue a reference token: an ASCII letter, digit or
// "_", or any byte from 0x80 up (a character that may be one; told apart
// only where it matters, by taking the passes).
bool may_continue_reference(unsigned char c) { return c >= 0x80 || kAsciiReferenceChar[c]; }

// Whether a text ending in `chunk` ends in a reference token still open: a
// "$" with nothing after it but bytes that may continue a reference. `open`
// is the answer for the text before the chunk.
bool ends_open(std::string_view chunk, bool open) {
  for (std::size_t i = chunk.size(); i-- > 0;) {
    const auto c = static_cast<unsigned char>(chunk[i]);
    if (c == '$') return true;
    if (!may_continue_reference(c)) return false;
  }
  return open;
}

// Expansion in one pass, for the text where that is the whole of it: every
// reference it names has a value that names no known reference, and no
// value, nor anything after it, can run on from the text before it into
// another token. The passes would then find nothing to change after the
// first, which is priced before a byte is written. Appends the result to
// `out` and returns true; returns false, with nothing taken from the budget
// or written, where the passes must decide (a value naming a reference, a
// possible join, a pass the budget cannot pay for outside restoration).
bool expand_in_one_pass(const Dictionary& dict, std::string_view text, ExpansionBudget& budget, bool shared,
                        std::string& out) {
  struct Hit {
    std::size_t dollar;
    std::size_t end;
    const std::string* value;
  };
  // The references to write, a few dozen in most texts: kept on the stack,
  // and in a vector past that.
  constexpr std::size_t kInlineHits = 32;
  std::array<Hit, kInlineHits> inline_hits;
  std::size_t inline_count = 0;
  std::vector<Hit> more_hits;
  std::size_t cost = 0;
  bool open = false;          // whether the result so far ends in an open token
  std::size_t written = 0;    // the text up to here is accounted for in `open`
  std::string_view last_token;
  const std::string* last_value = nullptr;
  const std::string* last_checked = nullptr;  // a value whose own tokens are known to be unknown
  for (std::size_t dollar = text.find('$'); dollar != std::string_view::npos;) {
    const std::size_t end = reference_token_end(text, dollar);
    const std::string_view token = text.substr(dollar, end - dollar);
    if (token != last_token) {
      const StringMap* map = map_for_token(dict, token);
      last_value = map ? find_value(*map, token) : nullptr;
      last_token = token;
    }
    // The text before the token, then the token or its value.
    const std::string_view before = text.substr(written, dollar - written);
    if (!before.empty()) {
      if (open && may_continue_reference(static_cast<unsigned char>(before[0]))) return false;
      open = ends_open(before, open);
    }
    const std::string_view put = last_value ? std::string_view(*last_value) : token;
    if (!put.empty()) {
      if (open && may_continue_reference(static_cast<unsigned char>(put[0]))) return false;
      open = ends_open(put, open);
    }
    written = end;
    if (last_value != nullptr) {
      if (last_value != last_checked && last_value->find('$') != std::string::npos) {
        // A value whose own tokens the next pass would look up: known ones
        // need the passes.
        const std::string_view v = *last_value;
        for (std::size_t at = v.find('$'); at != std::string_view::npos;) {
          const std::size_t inner_end = reference_token_end(v, at);
          const std::string_view inner = v.substr(at, inner_end - at);
          const StringMap* map = map_for_token(dict, inner);
          if (map != nullptr && find_value(*map, inner) != nullptr) return false;
          at = v.find('$', inner_end);
        }
      }
      last_checked = last_value;
      const std::size_t added = growth(token, last_value->size());
      cost = added > SIZE_MAX - cost ? SIZE_MAX : cost + added;
      if (inline_count < kInlineHits) {
        inline_hits[inline_count++] = Hit{dollar, end, last_value};
      } else {
        more_hits.push_back(Hit{dollar, end, last_value});
      }
    }
    dollar = text.find('$', end);
  }
  const std::string_view rest = text.substr(written);
  if (!rest.empty() && open && may_continue_reference(static_cast<unsigned char>(rest[0]))) return false;
  if (cost > budget.remaining()) {
    if (!shared) return false;  // the tokens the budget can pay for still expand
    // Restoration refuses the whole text: the passes would refuse their
    // first unbuilt.
    (void)budget.take(cost);
    out.append(text);
    return true;
  }
  (void)budget.take(cost);
  out.reserve(out.size() + text.size() + cost);
  std::size_t pos = 0;
  const auto write = [&](const Hit& hit) {
    out.append(text.substr(pos, hit.dollar - pos));
    out.append(*hit.value);
    pos = hit.end;
  };
  for (std::size_t i = 0; i < inline_count; ++i) write(inline_hits[i]);
  for (const Hit& hit : more_hits) write(hit);
  out.append(text.substr(pos));
  return true;
}

// The budget of an expansion outside restoration: `limit` bytes, or by
// default the limit for a text of `size` bytes.
ExpansionBudget local_budget(std::size_t limit, std::size_t size) {
  return ExpansionBudget(limit != 0 ? limit : expansion_limit_for(size));
}

}  // namespace

std::size_t detail::reference_token_end_beyond_ascii(std::string_view text, std::size_t pos) {
  // The ICU macro is written for any integer offset type, so size_t keeps
  // texts beyond 2 GiB correct.
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const std::size_t length = text.size();
  while (pos < length) {
    if (bytes[pos] < 0x80) {
      if (!kAsciiReferenceChar[bytes[pos]]) break;
      ++pos;
      continue;
    }
    std::size_t next = pos;
    UChar32 c = 0;
    U8_NEXT(bytes, next, length, c);
    if (!is_reference_char(c)) break;
    pos = next;
  }
  return std::min(pos, length);
}

const StringMap* Dictionary::map_for_reference(std::string_view reference) const {
  return map_for_token(*this, reference);
}

const std::string* Dictionary::stored_value(std::string_view token) const {
  const StringMap* map = map_for_token(*this, token);
  return map != nullptr ? find_value(*map, token) : nullptr;
}

std::optional<std::string> Dictionary::resolve_one_level(std::string_view token) const {
  const std::string* value = stored_value(token);
  return value ? std::optional<std::string>(*value) : std::nullopt;
}

std::optional<std::string> Dictionary::resolve(std::string_view reference) const {
  std::optional<std::string> value = resolve_one_level(reference);
  if (!value) return value;
  // The caller writes the value where the reference stood.
  if (budget != nullptr && !budget->take(growth(reference, value->size()))) return std::nullopt;
  if (value->find('$') != std::string::npos) return resolve_recursive(*value);
  return value;
}

std::size_t expansion_limit_for(std::size_t size) {
  constexpr std::size_t kFloor = std::size_t{16} << 20;
  return size > SIZE_MAX / 64 ? SIZE_MAX : std::max(kFloor, size * 64);
}

ExpansionForecast::ExpansionForecast(const Dictionary& dictionary) : dictionary_(dictionary) {
  for (const StringMap* map : {&dictionary.paths, &dictionary.packages, &dictionary.macros,
                               &dictionary.directories, &dictionary.flags}) {
    for (const auto& [key, value] : *map) {
      if (value.empty()) continue;
      const auto* bytes = reinterpret_cast<const uint8_t*>(value.data());
      std::size_t at = 0;
      UChar32 c = 0;
      U8_NEXT(bytes, at, value.size(), c);
      if (is_reference_char(c)) {
        exact_ = false;
        return;
      }
    }
  }
}

std::size_t ExpansionForecast::cost(std::string_view token, int passes) const {
  if (passes == 0) return 0;
  const StringMap* map = map_for_token(dictionary_, token);
  const std::string* value = map ? find_value(*map, token) : nullptr;
  if (value == nullptr) return 0;
  std::vector<std::size_t>& known = memo_[std::string(token)];
  if (known.empty()) known.assign(kMaxPasses + 1, SIZE_MAX);
  std::size_t& slot = known[static_cast<std::size_t>(passes)];
  if (slot != SIZE_MAX) return slot;
  std::size_t total = dictionary_engine::growth(token, value->size());
  // A copy of the view: the memo may rehash while the value's references
  // are priced, but the value itself stays where it is.
  const std::string_view v = *value;
  for (std::size_t dollar = v.find('$'); dollar != std::string_view::npos && total != SIZE_MAX - 1;) {
    const std::size_t end = reference_token_end(v, dollar);
    const std::size_t inner = cost(v.substr(dollar, end - dollar), passes - 1);
    total = inner > SIZE_MAX - 1 - total ? SIZE_MAX - 1 : total + inner;
    dollar = v.find('$', end);
  }
  memo_[std::string(token)][static_cast<std::size_t>(passes)] = total;
  return total;
}

std::optional<std::size_t> ExpansionForecast::growth(std::string_view text) const {
  if (!exact_) return std::nullopt;
  // Past what restoration's budget has left, the answer is only "too
  // much": a hostile text naming one costly reference a million times is
  // refused after the few that spend the budget, not after pricing all.
  const std::size_t enough = dictionary_.budget != nullptr ? dictionary_.budget->remaining() : SIZE_MAX - 1;
  std::size_t total = 0;
  // Hostile texts repeat one reference: its price is kept.
  std::string_view last_token;
  std::size_t last_cost = 0;
  for (std::size_t dollar = text.find('$'); dollar != std::string_view::npos && total <= enough;) {
    const std::size_t end = reference_token_end(text, dollar);
    const std::string_view token = text.substr(dollar, end - dollar);
    if (token != last_token) {
      last_cost = cost(token, kMaxPasses);
      last_token = token;
    }
    total = last_cost > SIZE_MAX - 1 - total ? SIZE_MAX - 1 : total + last_cost;
    dollar = text.find('$', end);
  }
  return total;
}

std::string Dictionary::resolve_recursive(std::string_view text, std::size_t limit) const {
  ExpansionBudget local = local_budget(limit, text.size());
  ExpansionBudget& budget = budget_or(local);
  if (!budget.exceeded()) {
    std::string once;
    if (expand_in_one_pass(*this, text, budget, budget_shared(), once)) return once;
  }
  if (budget_shared() && forecast != nullptr) {
    // An expansion the budget cannot pay for refuses the whole text: refused
    // here, before a byte of it is written.
    if (const std::optional<std::size_t> cost = forecast->growth(text); cost && *cost > budget.remaining()) {
      (void)budget.take(*cost);
      return std::string(text);
    }
  }
  // Texts repeat their references (a self-naming macro names one token
  // millions of times): the last lookup is kept.
  std::string last_token;
  const std::string* last_value = nullptr;
  const auto value_of = [this, &last_token, &last_value](std::string_view token) -> const std::string* {
    if (token != last_token) {
      const StringMap* map = map_for_token(*this, token);
      last_value = map ? find_value(*map, token) : nullptr;
      last_token.assign(token);
    }
    return last_value;
  };
  return run_passes(
      text, budget, budget_shared(),
      [&value_of, &budget](std::string_view token, std::string& out) {
        const std::string* value = value_of(token);
        if (value && budget.take(growth(token, value->size()))) {
          out += *value;
          return true;
        }
        out += token;
        return false;
      },
      [&value_of](std::string_view token) {
        const std::string* value = value_of(token);
        return value ? growth(token, value->size()) : std::size_t{0};
      });
}

void Dictionary::append_resolved(std::string_view text, std::string& out) const {
  ExpansionBudget local = local_budget(0, text.size());
  ExpansionBudget& budget = budget_or(local);
  if (!budget.exceeded() && expand_in_one_pass(*this, text, budget, budget_shared(), out)) return;
  out.append(resolve_recursive(text));
}

std::size_t Dictionary::first_pass_growth(std::string_view text) const {
  std::size_t total = 0;
  // Texts repeat their references: the last lookup is kept.
  std::string_view last_token;
  std::size_t last_growth = 0;
  for (std::size_t dollar = text.find('$'); dollar != std::string_view::npos;) {
    const std::size_t end = reference_token_end(text, dollar);
    const std::string_view token = text.substr(dollar, end - dollar);
    if (token != last_token) {
      const std::string* value = stored_value(token);
      last_growth = value != nullptr ? growth(token, value->size()) : 0;
      last_token = token;
    }
    total = last_growth > SIZE_MAX - total ? SIZE_MAX : total + last_growth;
    dollar = text.find('$', end);
  }
  return total;
}

std::string Dictionary::resolve_or_self(std::string_view text) const {
  if (text.find('$') == std::string_view::npos) return std::string(text);
  return resolve_recursive(text);
}

std::string_view Dictionary::resolve_in_place(std::string_view text, std::string& held) const {
  if (text.find('$') == std::string_view::npos) return text;
  if (text[0] == '$' && reference_token_end(text, 0) == text.size()) {
    // One whole reference to a value naming none: resolve_recursive's one
    // pass would write the value, or keep the reference when the budget
    // cannot pay for it.
    const std::string* value = stored_value(text);
    if (value != nullptr && value->find('$') == std::string::npos) {
      ExpansionBudget local = local_budget(0, text.size());
      return budget_or(local).take(growth(text, value->size())) ? std::string_view(*value) : text;
    }
  }
  held = resolve_recursive(text);
  return held;
}

std::string Dictionary::resolve_for_ai(std::string_view text, std::size_t limit) const {
  ExpansionBudget local = local_budget(limit, text.size());
  ExpansionBudget& budget = budget_or(local);
  std::size_t skipped = 0;
  // The value a token expands to in AI mode; `noise` tells a macro that is
  // dropped instead.
  const auto value_of = [this](std::string_view token, bool* noise) {
    std::optional<std::string> value;
    *noise = false;
    if (token.starts_with("$M")) {
      value = lookup(macros, token);
      *noise = value && dictionary_manager::macro_category(*value) == dictionary_manager::DictCategory::Noise;
    } else if (token.starts_with("$PK") || token.starts_with("$C")) {
      value = resolve_one_level(token);
    } else if (token.starts_with("$P")) {
      value = lookup(paths, token);
    }
    return value;
  };
  std::string result = run_passes(
      text, budget, budget_shared(),
      [&value_of, &skipped, &budget](std::string_view token, std::string& out) {
        bool noise = false;
        const std::optional<std::string> value = value_of(token, &noise);
        if (noise) {
          skipped += 1;  // the noise macro is dropped: nothing is written
          return true;
        }
        // Directory references, unknown tokens, a lone "$" and values the
        // budget cannot pay for stay as written.
        if (!value || !budget.take(growth(token, value->size()))) {
          out += token;
          return false;
        }
        out += *value;
        return true;
      },
      [&value_of](std::string_view token) {
        bool noise = false;
        const std::optional<std::string> value = value_of(token, &noise);
        return value && !noise ? growth(token, value->size()) : std::size_t{0};
      });
  if (skipped > 0) {
    result += "\n... [Quellarix AI Mode: Skipped ";
    result += std::to_string(skipped);
    result += " noise events] ...\n";
  }
  return result;
}

DictionaryEngine DictionaryEngine::with_manager(std::shared_ptr<dictionary_manager::DictionaryManager> manager) {
  DictionaryEngine engine;
  engine.manager_ = std::move(manager);
  return engine;
}

std::string DictionaryEngine::add_path_layered(std::string_view path) const {
  if (path.empty()) return std::string(path);
  // The last separator, read back byte by byte (a set search would call
  // memchr per byte).
  std::size_t cut = path.size() - 1;
  while (cut != 0 && path[cut] != '/' && path[cut] != '\\') --cut;
  const std::string_view part = layered_part(path, cut);
  if (part.empty()) return std::string(path);
  std::string result = path_reference(part);
  result.append(path.substr(part.size()));
  return result;
}

std::string_view DictionaryEngine::layered_part(std::string_view path, std::size_t last_separator) const {
  if (!manager_ || path.empty() || path.front() == '$') return {};
  // A path ending in a separator, or with none past its first byte
  // (/file.c), is registered whole; otherwise the part before the last one.
  const bool whole = last_separator == std::string_view::npos || last_separator == 0 ||
                     last_separator + 1 >= path.size();
  const std::string_view part = whole ? path : path.substr(0, last_separator);
  // The manager gives shorter texts back as they are.
  if (part.size() < dictionary_manager::kMinReferencedBytes) return {};
  return part;
}

std::string DictionaryEngine::path_reference(std::string_view part) const {
  if (!manager_) return std::string(part);
  return manager_->get_or_add_path(part);
}

std::string DictionaryEngine::add_macro(std::string_view text) const {
  if (!manager_) return std::string(text);
  return manager_->get_or_add_macro(text);
}

std::string DictionaryEngine::add_package(std::string_view name) const {
  if (!manager_) return std::string(name);
  return manager_->get_or_add_package(name);
}

std::string DictionaryEngine::skeletonize_path(std::string_view text) const {
  if (!manager_ || text.size() < 2 || !text.starts_with("$P") || text.starts_with("$PK")) {
    return std::string(text);
  }
  std::optional<dictionary_manager::RegisteredText> entry = manager_->find_reference(text);
  if (!entry) return std::string(text);
  std::string path = std::move(entry->text);
  std::replace(path.begin(), path.end(), '\\', '/');
  const std::size_t first_slash = path.find('/');
  const std::size_t last_slash = path.rfind('/');
  // More than two pieces means at least two separators.
  if (first_slash == std::string::npos || first_slash == last_slash) return std::string(text);
  std::string result = path.substr(0, first_slash);
  result += "/.../";
  result.append(path, last_slash + 1, std::string::npos);
  return result;
}

std::optional<std::string> DictionaryEngine::find_reference(std::string_view reference) const {
  if (!manager_) return std::nullopt;
  std::optional<dictionary_manager::RegisteredText> entry = manager_->find_reference(reference);
  if (!entry) return std::nullopt;
  return std::move(entry->text);
}

Dictionary DictionaryEngine::snapshot() const { return manager_ ? manager_->snapshot() : Dictionary{}; }

std::string DictError::message() const {
  std::string_view code;
  switch (kind) {
    case Kind::TokenConflict: code = "E_DICT_TOKEN_CONFLICT:"; break;
    case Kind::TypeNotRegistered: code = "E_DICT_TYPE_NOT_REGISTERED:"; break;
    case Kind::Serialization: code = "E_DICT_SERIALIZATION:"; break;
    case Kind::Io: code = "E_DICT_IO:"; break;
    case Kind::EntryNotFound: code = "E_DICT_ENTRY_NOT_FOUND:"; break;
    case Kind::TypeNotFound: code = "E_DICT_TYPE_NOT_FOUND:"; break;
  }
  std::string text(code);
  text += detail;
  return text;
}

}  // namespace quellarix::core::dictionary_engine
