#include "core/result_nets/document_net.hpp"

#include <algorithm>
#include <cassert>
#include <atomic>
#include <cstring>
#include <forward_list>
#include <iterator>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/decoder_shield/decoder_shield.hpp"
#include "core/redaction/rules.hpp"
#include "core/result_nets/references.hpp"
#include "core/text/text.hpp"
#include "core/text/utf8_repair.hpp"
#include "core/utils/strip_ansi.hpp"

namespace quellarix::core::result_nets {
namespace {

using dictionary_engine::Dictionary;
using dictionary_engine::StringMap;

// The marker an entry that held part of a secret shows in its place.
constexpr std::string_view kSecretMarker = "[SEC]";

// A list cut into stretches of about equal length for a RunEach. Lists
// shorter than kStretchItems are one stretch: splitting pays only where a
// walk over the list takes milliseconds. A stretch is short enough that a
// list of tens of thousands of items (an 8 MiB input's tokens or entries)
// gives every thread of the pool several: the items' costs differ widely (a
// text may hold a whole block, a reference is a few bytes), and a pass cut
// into one stretch per thread waits for the one that holds the long texts.
class Stretches {
 public:
  explicit Stretches(size_t size)
      : size_(size), count_(std::clamp<size_t>((size + kStretchItems - 1) / kStretchItems, 1, kMaxStretches)) {}
  [[nodiscard]] size_t count() const { return count_; }
  [[nodiscard]] size_t begin(size_t i) const { return size_ * i / count_; }
  [[nodiscard]] size_t end(size_t i) const { return size_ * (i + 1) / count_; }

 private:
  static constexpr size_t kStretchItems = size_t{1} << 10;
  static constexpr size_t kMaxStretches = 256;
  size_t size_;
  size_t count_;
};

// The entries a reference resolves to, numbered: the keys that
// Dictionary::resolve_one_level finds, each once, with the values it finds
// for them. Stretches of tokens mark the entries they use in flags by
// number, so no stretch builds a set of its own and none waits for another.
// The index points at the dictionary's entries: it is valid until an entry
// is erased or added (fewer than 2^32 of them).
class EntryIndex {
 public:
  explicit EntryIndex(const Dictionary& dictionary) {
    const auto maps = {&dictionary.packages, &dictionary.paths, &dictionary.directories, &dictionary.macros,
                       &dictionary.flags};
    size_t entries = 0;
    for (const StringMap* map : maps) entries += map->size();
    entries_.reserve(entries);
    size_t slots = kFirstSlots;
    while (3 * slots < 4 * entries) slots *= 2;
    slots_.assign(slots, 0);
    for (const StringMap* map : maps) {
      for (const auto& entry : *map) {
        if (dictionary.map_for_reference(entry.first) == map && add(entry)) entries_.push_back(&entry);
      }
    }
  }

  static constexpr size_t kNone = SIZE_MAX;
  // The number of the entry `reference` resolves to, or kNone.
  [[nodiscard]] size_t find(std::string_view reference) const {
    for (size_t i = home(reference);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == 0) return kNone;
      if (entries_[slots_[i] - 1]->first == reference) return slots_[i] - 1;
    }
  }
  [[nodiscard]] size_t size() const { return entries_.size(); }
  [[nodiscard]] std::string_view key(size_t entry) const { return entries_[entry]->first; }
  // The value stored for the entry, as resolve_one_level gives it.
  [[nodiscard]] std::string_view value(size_t entry) const { return entries_[entry]->second; }

 private:
  static constexpr size_t kFirstSlots = 16;  // a power of two

  size_t home(std::string_view reference) const {
    return std::hash<std::string_view>{}(reference) & (slots_.size() - 1);
  }
  // Takes the entry's key unless an earlier entry has it.
  bool add(const StringMap::value_type& entry) {
    size_t i = home(entry.first);
    for (; slots_[i] != 0; i = (i + 1) & (slots_.size() - 1)) {
      if (entries_[slots_[i] - 1]->first == entry.first) return false;
    }
    slots_[i] = static_cast<uint32_t>(entries_.size() + 1);
    return true;
  }

  // The entries in the order the maps list them; a table at most three
  // quarters full of their numbers plus one (0: empty) finds them by key. A
  // node of a map per entry, with the key and value views beside it, cost
  // several times this on a dictionary of a line per repeated line.
  std::vector<const StringMap::value_type*> entries_;
  std::vector<uint32_t> slots_;
};

// Erases entry `e` of `index` from the map that resolution finds it in (the
// index takes no other key), picked by the key's prefix rather than by a
// search of every map. The key its own node holds finds it before the node
// goes: the other entries the index points at stay, no list of copied keys
// is made first.
void erase_entry(Dictionary& dictionary, const EntryIndex& index, size_t e) {
  const std::string_view key = index.key(e);
  StringMap* map = dictionary.map_for_reference(key);
  if (map == nullptr) return;
  if (const auto it = map->find(std::string(key)); it != map->end()) map->erase(it);
}

using Flags = std::vector<std::atomic<uint8_t>>;

// The seal's first walk over the tokens: the tokens of `numbering`'s
// stretches get the document's reference numbers, and the walk tells
// whether any token shows a mask. A renumbered text is never scanned again:
// a chunk's number may be another entry's number in the document.
bool number_references_and_find_masks(compression::TokenList& tokens, const ChunkNumbering& numbering,
                                      const RunEach& run) {
  const auto shows_mask = [](const compression::Token& t) { return redaction::count_masks(t.str()) > 0; };
  if (numbering.empty()) return std::any_of(tokens.begin(), tokens.end(), shows_mask);
  using Stretch = ChunkNumbering::Stretch;
  const std::vector<Stretch>& chunks = numbering.stretches;
  const Stretches parts(tokens.size());
  std::atomic<bool> any_mask{false};
  run(parts.count(), [&](size_t i) {
    const size_t begin = parts.begin(i);
    auto chunk = std::partition_point(chunks.begin(), chunks.end(), [&](const Stretch& s) { return s.end <= begin; });
    bool found = false;
    for (size_t k = begin; k < parts.end(i); ++k) {
      while (chunk != chunks.end() && chunk->end <= k) ++chunk;
      compression::Token& t = tokens[k];
      if (chunk != chunks.end() && chunk->begin <= k) {
        const std::string_view text = t.str();
        if (!text.empty() && text.front() == '$' && dictionary_engine::reference_token_end(text, 0) == text.size()) {
          // A reference alone (a repeated line's): its new number is one
          // lookup, and short enough to need no allocation.
          if (const std::string* renumbered = chunk->map.find(text)) t.text = compression::CowText::owned(*renumbered);
        } else if (std::optional<std::string> renumbered = dictionary_manager::renumber_references(text, chunk->map)) {
          t.text = compression::CowText::owned(std::move(*renumbered));
        }
      }
      // One mask anywhere is enough; the other stretches stop looking too.
      if (!found && !any_mask.load(std::memory_order_relaxed)) found = shows_mask(t);
    }
    if (found) any_mask.store(true, std::memory_order_relaxed);
  });
  return any_mask.load();
}

// Sets the flag of every entry that a reference in the text resolves to.
void mark_references(std::string_view text, const EntryIndex& index, Flags& marks) {
  for_each_reference(text, [&](std::string_view ref) {
    const size_t entry = index.find(ref);
    if (entry != EntryIndex::kNone && marks[entry].load(std::memory_order_relaxed) == 0) {
      marks[entry].store(1, std::memory_order_relaxed);
    }
  });
}

// mark_references over every token.
void mark_references(const compression::TokenList& tokens, const EntryIndex& index, const RunEach& run,
                     Flags& marks) {
  const Stretches parts(tokens.size());
  run(parts.count(), [&](size_t i) {
    for (size_t k = parts.begin(i); k < parts.end(i); ++k) mark_references(tokens[k].str(), index, marks);
  });
}

StringMap* map_holding(Dictionary& dictionary, const std::string& reference) {
  for (StringMap* map : {&dictionary.packages, &dictionary.paths, &dictionary.macros, &dictionary.flags,
                         &dictionary.directories, &dictionary.files, &dictionary.aliases}) {
    if (map->contains(reference)) return map;
  }
  return nullptr;
}

// Every value of the dictionary, custom maps included.
template <typename Dict>
auto all_values(Dict& dictionary) {
  using Value = std::conditional_t<std::is_const_v<Dict>, const std::string, std::string>;
  std::vector<Value*> values;
  const auto gather = [&](auto& map) {
    for (auto& [key, value] : map) values.push_back(&value);
  };
  for (auto* map : {&dictionary.paths, &dictionary.packages, &dictionary.macros, &dictionary.files,
                    &dictionary.directories, &dictionary.flags, &dictionary.aliases}) {
    gather(*map);
  }
  for (auto& [kind, map] : dictionary.custom) gather(map);
  return values;
}

// Masks every dictionary value that holds a secret.
void mask_values(Dictionary& dictionary, const redaction::Redactor& redactor, const RunEach& run) {
  const std::vector<std::string*> values = all_values(dictionary);
  const Stretches parts(values.size());
  run(parts.count(), [&](size_t i) {
    for (size_t k = parts.begin(i); k < parts.end(i); ++k) {
      std::string& value = *values[k];
      if (redactor.may_hold_secret(value)) value = redactor.redact(value);
    }
  });
}

using MaskedLine = MaskedInput::Line;

// The line of `text` that begins at `start` (a line start before its end),
// as text::split_lines gives it, and where the next one begins.
std::pair<std::string_view, size_t> line_at(std::string_view text, size_t start) {
  const size_t lf = text.find('\n', start);
  if (lf == std::string_view::npos) return {text.substr(start), text.size()};
  std::string_view line = text.substr(start, lf - start);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return {line, lf + 1};
}

// Walks the lines of input[in, in_end) and masked[out, out_end) side by
// side and adds the pairs that differ to `changed`; false when one range
// has more lines than the other.
bool compare_lines(std::string_view input, size_t in, size_t in_end, std::string_view masked, size_t out,
                   size_t out_end, std::vector<MaskedLine>& changed) {
  while (in < in_end && out < out_end) {
    const auto [original, next_in] = line_at(input, in);
    const auto [rewritten, next_out] = line_at(masked, out);
    if (original != rewritten) changed.push_back({original, std::string(rewritten)});
    in = next_in;
    out = next_out;
  }
  return in >= in_end && out >= out_end;
}

// The lines text::split_lines(input) and text::split_lines(masked) tell
// apart, in input order, or nothing when the two texts have not the same
// number of lines. Long texts are compared in stretches through `run`: the
// input cut after line feeds, the masked text where the same lines begin
// (found from the line feeds each stretch of either text holds).
std::optional<std::vector<MaskedLine>> lines_masking_changed(std::string_view input, std::string_view masked,
                                                             const RunEach& run) {
  static constexpr size_t kStretchBytes = size_t{1} << 20;
  static constexpr size_t kMaxStretches = 256;
  const size_t count = std::clamp<size_t>(std::max(input.size(), masked.size()) / kStretchBytes, 1, kMaxStretches);
  std::vector<MaskedLine> changed;
  if (count == 1) {
    if (!compare_lines(input, 0, input.size(), masked, 0, masked.size(), changed)) return std::nullopt;
    return changed;
  }
  // The input's cuts move to the next line start: a stretch may be empty.
  std::vector<size_t> input_cuts, masked_cuts;
  for (size_t i = 0; i <= count; ++i) {
    input_cuts.push_back(input.size() * i / count);
    masked_cuts.push_back(masked.size() * i / count);
  }
  for (size_t i = 1; i < count; ++i) {
    const size_t lf = input.find('\n', std::max(input_cuts[i], input_cuts[i - 1] + 1) - 1);
    input_cuts[i] = lf == std::string_view::npos ? input.size() : lf + 1;
  }
  // The line feeds of each stretch of the input (first half) and of the
  // masked text (second half).
  std::vector<size_t> feeds(2 * count);
  run(feeds.size(), [&](size_t i) {
    const bool of_input = i < count;
    const std::string_view text = of_input ? input : masked;
    const std::vector<size_t>& cuts = of_input ? input_cuts : masked_cuts;
    const size_t k = of_input ? i : i - count;
    feeds[i] = static_cast<size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(cuts[k]),
                                              text.begin() + static_cast<std::ptrdiff_t>(cuts[k + 1]), '\n'));
  });
  // first_line[k]: the line input stretch k begins with; masked_before[m]:
  // the line feeds of the masked text before its stretch m.
  std::vector<size_t> first_line(count + 1, 0), masked_before(count + 1, 0);
  for (size_t k = 0; k < count; ++k) {
    first_line[k + 1] = first_line[k] + feeds[k];
    masked_before[k + 1] = masked_before[k] + feeds[count + k];
  }
  const auto ends_unended = [](std::string_view text) { return !text.empty() && text.back() != '\n'; };
  if (first_line[count] + (ends_unended(input) ? 1 : 0) != masked_before[count] + (ends_unended(masked) ? 1 : 0)) {
    return std::nullopt;
  }
  // Where the line each input stretch begins with begins in the masked
  // text: past as many line feeds.
  std::vector<size_t> masked_starts(count + 1, masked.size());
  run(count, [&](size_t k) {
    const size_t line = first_line[k];
    if (line == 0) {
      masked_starts[k] = 0;
      return;
    }
    // The masked stretch holding the line feed that ends line - 1.
    const size_t m = static_cast<size_t>(std::upper_bound(masked_before.begin(), masked_before.end(), line - 1) -
                                         masked_before.begin()) - 1;
    size_t at = masked_cuts[std::min(m, count)];
    for (size_t skip = line - masked_before[std::min(m, count)]; skip > 0 && at < masked.size(); --skip) {
      const size_t lf = masked.find('\n', at);
      at = lf == std::string_view::npos ? masked.size() : lf + 1;
    }
    masked_starts[k] = at;
  });
  std::vector<std::vector<MaskedLine>> found(count);
  run(count, [&](size_t k) {
    compare_lines(input, input_cuts[k], input_cuts[k + 1], masked, masked_starts[k], masked_starts[k + 1], found[k]);
  });
  for (std::vector<MaskedLine>& part : found) std::move(part.begin(), part.end(), std::back_inserter(changed));
  return changed;
}

// Tells, without a search, that a text holds none of most of the texts it
// does not hold: a bit per hashed four-byte window of the text, so a
// needle one of whose windows has its bit clear is not in it. A needle with
// every bit set may be, and is searched for.
class WindowFilter {
 public:
  explicit WindowFilter(std::string_view text) {
    // About sixteen bits per window keeps the bits of most windows clear.
    while (shift_ > 64 - kMaxBitsLog2 && (uint64_t{1} << (64 - shift_)) < 16 * text.size()) --shift_;
    bits_.assign(((uint64_t{1} << (64 - shift_)) + 63) / 64, 0);
    for (size_t i = 0; i + 4 <= text.size(); ++i) {
      const uint64_t b = bit(text, i);
      bits_[b / 64] |= uint64_t{1} << (b % 64);
    }
  }
  [[nodiscard]] bool may_hold(std::string_view needle) const {
    for (size_t i = 0; i + 4 <= needle.size(); ++i) {
      const uint64_t b = bit(needle, i);
      if ((bits_[b / 64] & (uint64_t{1} << (b % 64))) == 0) return false;
    }
    return true;
  }

 private:
  static constexpr int kMinBitsLog2 = 12;
  static constexpr int kMaxBitsLog2 = 26;
  [[nodiscard]] uint64_t bit(std::string_view text, size_t at) const {
    uint32_t window = 0;
    std::memcpy(&window, text.data() + at, sizeof window);
    return (uint64_t{window} * 0x9E3779B97F4A7C15ULL) >> shift_;
  }
  int shift_ = 64 - kMinBitsLog2;
  std::vector<uint64_t> bits_;
};

// The entries whose values stood in the input only where masking hides
// them: the paths and names a plugin or the slicer registered from a line
// before its secret was masked ("/wJalr..." of a key's value, a line of key
// material with a "/"). A value the masked input still shows somewhere is
// no secret. Only the values that a masked line loses are looked for in the
// whole masked text. The entries are weighed in stretches through `run`.
std::set<std::string> entries_holding_masked_text(const Dictionary& dictionary, const MaskedInput& masked,
                                                  const RunEach& run) {
  std::set<std::string> found;
  if (masked.changed.empty()) return found;
  std::vector<std::pair<const std::string*, const std::string*>> entries;
  for (const StringMap* map : {&dictionary.paths, &dictionary.packages, &dictionary.macros, &dictionary.files,
                               &dictionary.directories, &dictionary.flags}) {
    for (const auto& [key, value] : *map) entries.emplace_back(&key, &value);
  }
  // Each value is looked for in the changed lines: the filter spares most
  // of them a search, which would make the work grow with the entries times
  // the changed text.
  const WindowFilter changed_windows(masked.changed_text);
  const Stretches parts(entries.size());
  std::vector<std::vector<const std::string*>> lost_keys(parts.count());
  run(parts.count(), [&](size_t i) {
    for (size_t k = parts.begin(i); k < parts.end(i); ++k) {
      const std::string& value = *entries[k].second;
      // A value none of the changed lines holds lost nothing; nor does one
      // with a line feed (a repeated line's entry), which no line holds.
      if (value.empty() || value.find('\n') != std::string::npos || !changed_windows.may_hold(value) ||
          masked.changed_text.find(value) == std::string::npos) {
        continue;
      }
      const bool lost = std::any_of(masked.changed.begin(), masked.changed.end(), [&](const MaskedLine& m) {
        return text::count_occurrences(m.original, value) > text::count_occurrences(m.masked, value);
      });
      if (lost && !masked.shows(value)) lost_keys[i].push_back(entries[k].first);
    }
  });
  for (const std::vector<const std::string*>& keys : lost_keys) {
    for (const std::string* key : keys) found.insert(*key);
  }
  return found;
}

// An entry's value masked on its own, when that shows no more than the
// masked input does (a repeated redraw of a progress line, whose value
// masking hides where the entry stands whole): the entry then keeps the
// words around its secret. Nothing when masking the value alone changes
// nothing, or leaves text the masked input does not show (the secret was
// told by what stood around the entry), where only a marker may stand.
std::optional<std::string> masked_in_place(std::string_view value, const redaction::Redactor& redactor,
                                           const MaskedInput* masked) {
  if (masked == nullptr || value.find('\n') != std::string_view::npos) return std::nullopt;
  std::optional<std::string> own = redactor.redact_changed(value);
  if (!own || !masked->shows(*own)) return std::nullopt;
  return own;
}

// One walk over the final tokens serves the seal's three nets that read
// them whole (unpaid references, unused entries, the reader's bytes): the
// bytes a reader reads of the tokens themselves and the entries the tokens
// name, by the EntryIndex of the dictionary as the walk found it.
struct TokenReading {
  explicit TokenReading(size_t entries) : in_text(entries), in_refs(entries), uses(entries, 0) {}

  uint64_t token_bytes = 0;
  Flags in_text;  // named inside a token other than a reference token
  Flags in_refs;  // named inside a reference token that is not exactly an entry's reference
  std::vector<uint64_t> uses;  // reference tokens that are exactly the entry's reference
  // A reference token that is an entry's key, where the key is not one
  // reference as a scan finds it: what writing it out changes is not
  // worked out, the tokens are read again.
  std::atomic<bool> odd_keys{false};

  [[nodiscard]] bool named(size_t e) const {
    return uses[e] > 0 || in_text[e].load(std::memory_order_relaxed) != 0 ||
           in_refs[e].load(std::memory_order_relaxed) != 0;
  }
};

// What a reader reads of a text: a shield as the look-alike it keeps from
// the decoders (the price of giving that text back exactly, not a saving to
// weigh).
uint64_t text_reader_bytes(std::string_view text, const Dictionary& dictionary) {
  if (!dictionary.aliases.empty() && text.find("$Q") != std::string_view::npos) {
    return decoder_shield::restore_shields(text, dictionary.aliases, nullptr).size();
  }
  return text.size();
}

// What a reader reads of a token: a marker by its value plus 4.
uint64_t token_reader_bytes(const compression::Token& t, const Dictionary& dictionary) {
  switch (t.kind) {
    case compression::TokenKind::Text: return text_reader_bytes(t.str(), dictionary);
    case compression::TokenKind::Marker: return t.str().size() + 4;
    default: return t.str().size();
  }
}

// Whether the entry's key is one reference token as a scan of a text finds
// it, so that a reference token that is exactly the key names the entry and
// nothing else.
bool is_whole_reference(std::string_view key) {
  return !key.empty() && key.front() == '$' && dictionary_engine::reference_token_end(key, 0) == key.size();
}

// Reads the tokens into `reading` (made for `index`'s size) in stretches; each stretch lists the entries of its
// reference tokens, counted afterwards, so no counter is shared between
// threads.
void read_tokens(const compression::TokenList& tokens, const Dictionary& dictionary, const EntryIndex& index,
                 const RunEach& run, TokenReading& reading) {
  using compression::Token;
  using compression::TokenKind;
  const Stretches parts(tokens.size());
  std::vector<std::vector<size_t>> found(parts.count());
  std::vector<uint64_t> bytes(parts.count(), 0);
  run(parts.count(), [&](size_t i) {
    uint64_t total = 0;
    for (size_t k = parts.begin(i); k < parts.end(i); ++k) {
      const Token& t = tokens[k];
      total += token_reader_bytes(t, dictionary);
      if (t.kind != TokenKind::DictRef) {
        mark_references(t.str(), index, reading.in_text);
        continue;
      }
      const size_t entry = index.find(t.str());
      if (entry == EntryIndex::kNone) {
        mark_references(t.str(), index, reading.in_refs);
        continue;
      }
      if (!is_whole_reference(t.str())) {
        reading.odd_keys.store(true, std::memory_order_relaxed);
        mark_references(t.str(), index, reading.in_refs);
      }
      found[i].push_back(entry);
    }
    bytes[i] = total;
  });
  for (size_t i = 0; i < parts.count(); ++i) {
    reading.token_bytes += bytes[i];
    for (const size_t entry : found[i]) ++reading.uses[entry];
  }
}

// The legend lines (reference, "=", expanded value, line end) of the
// entries `named` picks, by `index`.
uint64_t legend_bytes(const Dictionary& dictionary, const EntryIndex& index,
                      const std::function<bool(size_t)>& named, const RunEach& run) {
  const Stretches entries(index.size());
  std::vector<uint64_t> bytes(entries.count(), 0);
  run(entries.count(), [&](size_t i) {
    for (size_t e = entries.begin(i); e < entries.end(i); ++e) {
      if (!named(e)) continue;
      bytes[i] += legend_line_bytes(index.key(e), dictionary.resolve(index.key(e)).value_or(std::string()));
    }
  });
  uint64_t total = 0;
  for (uint64_t b : bytes) total += b;
  return total;
}

// Whether joining `right` onto `left` may make a reference (or a look-alike
// of one) that neither shows alone: a "$" whose reference runs to the end
// of `left`, and a first byte of `right` that may go on with it.
bool join_may_make_reference(std::string_view left, std::string_view right) {
  if (right.empty()) return false;
  // Only a "$" after which every byte may continue a reference can run to
  // the end: the search goes back over such bytes alone, not over the whole
  // of a text that grows with every join (a run of written-out lines).
  size_t dollar = left.size();
  while (dollar > 0) {
    const auto c = static_cast<unsigned char>(left[dollar - 1]);
    if (c < 0x80 && !dictionary_engine::detail::kAsciiReferenceChar[c]) break;
    --dollar;
  }
  if (dollar == 0 || left[dollar - 1] != '$') return false;
  --dollar;
  if (dictionary_engine::reference_token_end(left, dollar) != left.size()) return false;
  std::string seam(left.substr(dollar));
  seam.append(right.substr(0, 4));
  return dictionary_engine::reference_token_end(seam, 0) > left.size() - dollar;
}

// The tokens as the nets after inline_unpaid_references read them, when it
// could tell without a walk over the tokens: their bytes, which entries of
// the reading's index they still name, and which entries leave (written
// out, named by nothing; still in the dictionary, for the caller to drop).
struct ReadingAfterInlining {
  uint64_t token_bytes = 0;
  std::vector<bool> named;
  std::vector<bool> erased;
};

// Reference tokens whose entry is used too seldom to pay for its legend line
// (a line that de-duplication turned into "$M3" at its one repeat) are
// written out in their place, and their entries go when nothing else names
// them. References inside texts stay: the slice nets weighed those.
// `reading` is the tokens' reading by `index`. Returns whether anything
// changed; then `after` holds the tokens' new reading unless a text the
// writing joined may show a reference its parts did not (read them again;
// the entries that leave are gone then).
bool inline_unpaid_references(compression::CompressionOutput& output, const EntryIndex& index,
                              const TokenReading& reading, std::optional<ReadingAfterInlining>& after,
                              const RunEach& run) {
  using compression::Token;
  using compression::TokenKind;
  Dictionary& dictionary = output.dictionary;
  if (index.size() == 0) return false;
  const std::vector<uint64_t>& uses = reading.uses;

  // An entry's value when it is unpaid (by number: is_unpaid), expanded:
  // the stored value itself when it names no other entry (the dictionary
  // does not change before the entries leave at the end; is_unpaid 1), else
  // a copy that `expanded` keeps (2). Per stretch of the entries, the few
  // expanded copies: a list that holds none costs nothing.
  std::vector<uint8_t> is_unpaid(index.size(), 0);
  const Stretches entry_parts(index.size());
  std::vector<std::forward_list<std::pair<size_t, std::string>>> expanded(entry_parts.count());
  std::atomic<bool> any_unpaid{false};
  {
    const Stretches& parts = entry_parts;
    run(parts.count(), [&](size_t i) {
      for (size_t e = parts.begin(i); e < parts.end(i); ++e) {
        const uint64_t tokens = uses[e];
        if (tokens == 0 || reading.in_text[e].load(std::memory_order_relaxed) != 0) continue;
        const std::string_view ref = index.key(e);
        std::string_view value = index.value(e);
        // What resolve gives without a copy: the stored value, unless it
        // names references or a budget may refuse it.
        std::optional<std::string> resolved;
        if (dictionary.budget != nullptr || value.find('$') != std::string_view::npos) {
          resolved = dictionary.resolve(ref);
          if (!resolved) continue;
          value = *resolved;
        }
        if (tokens * ref.size() + legend_line_bytes(ref, value) > tokens * value.size()) {
          is_unpaid[e] = resolved ? 2 : 1;
          if (resolved) expanded[i].emplace_front(e, std::move(*resolved));
          any_unpaid.store(true, std::memory_order_relaxed);
        }
      }
    });
  }
  if (!any_unpaid.load()) return false;
  std::unordered_map<size_t, std::string_view> expanded_values;
  for (const auto& list : expanded) {
    for (const auto& [e, value] : list) expanded_values.emplace(e, value);
  }
  const auto unpaid = [&](size_t e) -> std::string_view {
    return is_unpaid[e] == 2 ? expanded_values.at(e) : index.value(e);
  };

  // Each stretch writes its own list, texts joined; where one stretch ends
  // in text and the next begins with text, the two join as one walk would.
  // Every text that joins several is made at its final length, never grown:
  // a text of many repeated lines written out is nearly the whole document,
  // and grown by doubling it would stand two and three times over. So the
  // stretches first work out what they write (the joined texts' lengths),
  // then write it. A text token that joins nothing moves whole. A join that
  // may make a reference its parts did not show is noted.
  const Stretches parts(output.tokens.size());
  std::atomic<bool> seam_reference{false};
  // The index numbers its entries below 2^32 - 1.
  constexpr uint32_t kNoEntry = UINT32_MAX;
  struct Run {
    size_t length = 0;
    bool moved = false;  // one text token, which moves whole
  };
  struct Plan {
    std::vector<uint32_t> entries;  // per reference token: its unpaid entry, or kNoEntry
    std::vector<Run> runs;          // the texts it writes, in order
    size_t tokens = 0;              // the tokens it writes
    bool first_text = false;        // its first token written is a text
    bool last_text = false;
  };
  std::vector<Plan> plans(parts.count());
  // Walks stretch i: on_run(its number, first token, end, the place of its
  // first reference among the stretch's reference tokens) for each run of
  // texts and unpaid references, which becomes one text; on_other(token)
  // for every other token.
  const auto walk = [&](size_t i, auto&& on_run, auto&& on_other) {
    const Plan& plan = plans[i];
    size_t ref = 0;
    size_t run_at = 0;
    const size_t end = parts.end(i);
    for (size_t k = parts.begin(i); k < end;) {
      Token& t = output.tokens[k];
      const bool unpaid_ref = t.kind == TokenKind::DictRef && plan.entries[ref] != kNoEntry;
      if (t.kind != TokenKind::Text && !unpaid_ref) {
        if (t.kind == TokenKind::DictRef) ++ref;
        on_other(t);
        ++k;
        continue;
      }
      // The run: texts and unpaid references up to the next other token.
      const size_t first = k;
      const size_t first_ref = ref;
      for (; k < end; ++k) {
        const Token& u = output.tokens[k];
        if (u.kind == TokenKind::Text) continue;
        if (u.kind != TokenKind::DictRef || plan.entries[ref] == kNoEntry) break;
        ++ref;
      }
      on_run(run_at++, first, k, first_ref);
    }
  };
  const auto piece_of = [&](size_t k, size_t& ref, size_t i) -> std::string_view {
    const Token& t = output.tokens[k];
    if (t.kind == TokenKind::Text) return t.str();
    return unpaid(plans[i].entries[ref++]);
  };
  run(parts.count(), [&](size_t i) {
    Plan& plan = plans[i];
    for (size_t k = parts.begin(i); k < parts.end(i); ++k) {
      const Token& t = output.tokens[k];
      if (t.kind != TokenKind::DictRef) continue;
      const size_t entry = index.find(t.str());
      plan.entries.push_back(entry != EntryIndex::kNone && is_unpaid[entry] != 0 ? static_cast<uint32_t>(entry)
                                                                                 : kNoEntry);
    }
    bool last_text = false;
    walk(
        i,
        [&](size_t, size_t first, size_t end, size_t ref) {
          Run r;
          for (size_t k = first; k < end; ++k) r.length += piece_of(k, ref, i).size();
          r.moved = end - first == 1 && output.tokens[first].kind == TokenKind::Text;
          if (plan.tokens == 0) plan.first_text = true;
          plan.runs.push_back(r);
          ++plan.tokens;
          last_text = true;
        },
        [&](const Token&) {
          ++plan.tokens;
          last_text = false;
        });
    plan.last_text = last_text;
  });

  // `into[i]`: the stretch whose last token takes stretch i's first; the
  // joined text (a chain) is made at its length, its parts written in at
  // `chain_at[i]` by each stretch below.
  std::vector<size_t> into(plans.size(), SIZE_MAX);
  std::vector<size_t> chain_at(plans.size(), 0);
  std::vector<size_t> chain_lengths(plans.size(), 0);
  std::vector<uint8_t> chained(plans.size(), 0);  // the stretch's last token takes others
  size_t written_tokens = 0;
  {
    size_t last = SIZE_MAX;
    for (size_t i = 0; i < plans.size(); ++i) {
      const Plan& plan = plans[i];
      if (plan.tokens == 0) continue;
      written_tokens += plan.tokens;
      if (last != SIZE_MAX && plans[last].last_text && plan.first_text) {
        into[i] = last;
        --written_tokens;
        if (chained[last] == 0) chain_lengths[last] = plans[last].runs.back().length;
        chained[last] = 1;
        chain_at[i] = chain_lengths[last];
        chain_lengths[last] += plan.runs.front().length;
        if (plan.tokens == 1) continue;
      }
      last = i;
    }
  }

  // First every token that stays is moved to its stretch's list, and the
  // texts of the runs to be joined are taken out of theirs; a list the
  // written tokens would leave mostly empty goes before the joined texts
  // are made (on a text of repeated lines it holds two tokens a line where
  // one text remains). Then the joined texts are made and written.
  struct Deferred {
    // Per joined run, in order: its number among the stretch's runs and
    // how many pieces it joins.
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    // The pieces of those runs, in order: an unpaid entry, or (kNoEntry) the
    // next of `texts`.
    std::vector<uint32_t> pieces;
    std::vector<compression::CowText> texts;
    // Per joined run that is a token of its own (no part of a chain): its
    // place in the stretch's written list.
    std::vector<size_t> own_at;
  };
  std::vector<Deferred> deferred(parts.count());
  std::vector<compression::TokenList> written(parts.count());
  run(parts.count(), [&](size_t i) {
    const Plan& plan = plans[i];
    Deferred& d = deferred[i];
    compression::TokenList& out = written[i];
    out.reserve(plan.tokens - (into[i] == SIZE_MAX ? 0 : 1));
    walk(
        i,
        [&](size_t run_index, size_t first, size_t end, size_t ref) {
          const Run& r = plan.runs[run_index];
          const bool front = run_index == 0 && into[i] != SIZE_MAX;
          const bool tail = run_index + 1 == plan.runs.size() && chained[i] != 0;
          if (r.moved && !front && !tail) {
            out.push_back(std::move(output.tokens[first]));
            return;
          }
          d.runs.emplace_back(static_cast<uint32_t>(run_index), static_cast<uint32_t>(end - first));
          for (size_t k = first; k < end; ++k) {
            Token& t = output.tokens[k];
            if (t.kind == TokenKind::Text) {
              d.pieces.push_back(kNoEntry);
              d.texts.push_back(std::move(t.text));
            } else {
              d.pieces.push_back(plan.entries[ref++]);
            }
          }
          if (front) return;
          if (!tail) d.own_at.push_back(out.size());
          // Its text comes once the runs are written.
          out.push_back(Token::text_owned(std::string()));
        },
        [&](Token& t) { out.push_back(std::move(t)); });
  });
  const bool list_left = 2 * written_tokens <= output.tokens.size();
  if (list_left) compression::TokenList().swap(output.tokens);

  std::vector<std::string> chains(plans.size());
  for (size_t i = 0; i < plans.size(); ++i) {
    if (chained[i] != 0) chains[i].resize(chain_lengths[i]);
  }
  // Where a stretch's first text joins a chain, what stands before it is
  // other stretches' bytes: that seam is judged once all is written.
  struct Seam {
    size_t at;
    size_t size;
  };
  std::vector<std::optional<Seam>> chain_seams(plans.size());
  run(parts.count(), [&](size_t i) {
    const Plan& plan = plans[i];
    Deferred& d = deferred[i];
    bool seam = false;
    size_t piece = 0;
    size_t text_at = 0;
    size_t own = 0;
    for (const auto& [run_index, count] : d.runs) {
      const Run& r = plan.runs[run_index];
      const bool front = run_index == 0 && into[i] != SIZE_MAX;
      const bool tail = run_index + 1 == plan.runs.size() && chained[i] != 0;
      // Where the run's bytes go: its own text, or its place in a chain.
      std::string own_text;
      std::string* text = &own_text;
      size_t at = 0;
      if (front) {
        text = &chains[into[i]];
        at = chain_at[i];
        chain_seams[i] = Seam{at, r.length};
      } else if (tail) {
        text = &chains[i];
      } else {
        own_text.resize(r.length);
      }
      // The run joins its pieces, each onto the run's text before it; a
      // chain's part joins, whole, what stands before it.
      const size_t start = at;
      for (uint32_t n = 0; n < count; ++n) {
        const uint32_t entry = d.pieces[piece++];
        compression::CowText* kept = entry == kNoEntry ? &d.texts[text_at++] : nullptr;
        const std::string_view bytes = kept != nullptr ? kept->str() : unpaid(entry);
        if (n != 0 && join_may_make_reference(std::string_view(*text).substr(start, at - start), bytes)) {
          seam = true;
        }
        std::memcpy(text->data() + at, bytes.data(), bytes.size());
        at += bytes.size();
        // A text written out has served: its storage goes now.
        if (kept != nullptr) *kept = compression::CowText();
      }
      if (!front && !tail) written[i][d.own_at[own++]].text = compression::CowText::owned(std::move(own_text));
    }
    if (seam) seam_reference.store(true, std::memory_order_relaxed);
    d = Deferred();
  });
  for (size_t i = 0; i < plans.size(); ++i) {
    if (const std::optional<Seam>& seam = chain_seams[i]) {
      const std::string_view text = chains[into[i]];
      if (join_may_make_reference(text.substr(0, seam->at), text.substr(seam->at, seam->size))) {
        seam_reference.store(true, std::memory_order_relaxed);
      }
    }
  }
  for (size_t i = 0; i < plans.size(); ++i) {
    if (chained[i] != 0) written[i].back().text = compression::CowText::owned(std::move(chains[i]));
  }
  std::vector<size_t> offsets(written.size() + 1, 0);
  for (size_t i = 0; i < written.size(); ++i) offsets[i + 1] = offsets[i] + written[i].size();
  // The written stretches go back into the list they were written from,
  // which is at least as long and whose tokens were all read above: a new
  // list of millions of tokens would be built and the old one freed on one
  // thread. A list the writing left mostly empty is gone already: the few
  // tokens written take a new one. Each stretch moves into its own place.
  compression::TokenList& out = output.tokens;
  if (list_left) out.resize(offsets.back());
  run(written.size(), [&](size_t i) {
    compression::TokenList& part = written[i];
    std::move(part.begin(), part.end(), out.begin() + static_cast<std::ptrdiff_t>(offsets[i]));
    compression::TokenList().swap(part);
  });
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(offsets.back()), out.end());

  // Without a seam that may hold a new reference, the written tokens name
  // what the others named and what the written values name, and read as
  // the reading less each written reference plus its value.
  if (!seam_reference.load() && !reading.odd_keys.load()) {
    ReadingAfterInlining& now = after.emplace();
    now.token_bytes = reading.token_bytes;
    now.named.assign(index.size(), false);
    Flags in_values(index.size());
    for (size_t e = 0; e < index.size(); ++e) {
      if (is_unpaid[e] == 0) {
        now.named[e] = reading.named(e);
        continue;
      }
      // Every reference token that is an unpaid entry's key was written
      // out; a token that names it otherwise still does.
      now.named[e] = reading.in_refs[e].load(std::memory_order_relaxed) != 0;
      const uint64_t value_bytes = text_reader_bytes(unpaid(e), dictionary);
      now.token_bytes = now.token_bytes - uses[e] * index.key(e).size() + uses[e] * value_bytes;
      mark_references(unpaid(e), index, in_values);
    }
    for (size_t e = 0; e < index.size(); ++e) {
      if (in_values[e].load(std::memory_order_relaxed) != 0) now.named[e] = true;
    }
  }

  // The entries some value names, flagged by stretches of the values.
  Flags named(index.size());
  const std::vector<const std::string*> values = all_values(std::as_const(dictionary));
  const Stretches value_parts(values.size());
  run(value_parts.count(), [&](size_t i) {
    for (size_t k = value_parts.begin(i); k < value_parts.end(i); ++k) mark_references(*values[k], index, named);
  });
  // With the new reading, the entries stay for the caller, whose index
  // still views their keys: they leave with the unused ones.
  if (after) {
    after->erased.assign(index.size(), false);
    for (size_t e = 0; e < index.size(); ++e) {
      after->erased[e] = is_unpaid[e] != 0 && named[e].load(std::memory_order_relaxed) == 0;
    }
    return true;
  }
  for (size_t e = 0; e < index.size(); ++e) {
    if (is_unpaid[e] != 0 && named[e].load(std::memory_order_relaxed) == 0) erase_entry(dictionary, index, e);
  }
  return true;
}

// Every entry that no token names, directly or through the values of the
// entries it names, leaves the dictionary: what registered it (a result that
// gave way to its slice, a chain's step that was undone, a line masking
// replaced, the slicer's scan for macros and compile commands) left nothing
// in the document that restoration would expand it for. Values outside the
// referenced maps (files, custom kinds, shields) keep what they name.
// `named_by_tokens(e)` tells, by number in `index` (made of the dictionary
// as it stands), whether the tokens name entry e.
template <class NamedByTokens>
void drop_unused_entries(Dictionary& dictionary, const EntryIndex& index, const NamedByTokens& named_by_tokens) {
  if (index.size() == 0) return;
  Flags used(index.size());
  std::vector<size_t> pending;
  for (size_t e = 0; e < index.size(); ++e) {
    if (named_by_tokens(e)) used[e].store(1, std::memory_order_relaxed);
  }
  for (const StringMap* map : {&dictionary.files, &dictionary.aliases}) {
    for (const auto& [key, value] : *map) mark_references(value, index, used);
  }
  for (const auto& [kind, map] : dictionary.custom) {
    for (const auto& [key, value] : map) mark_references(value, index, used);
  }
  // An entry in use keeps the entries its value names, and those theirs.
  for (size_t e = 0; e < index.size(); ++e) {
    if (used[e].load(std::memory_order_relaxed) != 0) pending.push_back(e);
  }
  if (pending.size() == index.size()) return;
  while (!pending.empty()) {
    const size_t e = pending.back();
    pending.pop_back();
    for_each_reference(index.value(e), [&](std::string_view ref) {
      const size_t named = index.find(ref);
      if (named != EntryIndex::kNone && used[named].load(std::memory_order_relaxed) == 0) {
        used[named].store(1, std::memory_order_relaxed);
        pending.push_back(named);
      }
    });
  }
  for (size_t e = 0; e < index.size(); ++e) {
    if (used[e].load(std::memory_order_relaxed) == 0) erase_entry(dictionary, index, e);
  }
}

}  // namespace

void run_in_turn(size_t count, const std::function<void(size_t)>& work) {
  for (size_t i = 0; i < count; ++i) work(i);
}

bool MaskedInput::shows(std::string_view value) const {
  if (!whole.empty()) return whole.find(value) != std::string::npos;
  // The input's lines, each changed one as masking left it. A value holds
  // no line feed, so each place it stands at lies within one line, its
  // carriage return included (which the changed lines leave out).
  const auto start_of = [&](const MaskedLine& m) { return static_cast<size_t>(m.original.data() - input.data()); };
  const auto end_of = [&](const MaskedLine& m) {
    const size_t end = start_of(m) + m.original.size();
    return end < input.size() && input[end] == '\r' ? end + 1 : end;
  };
  for (size_t at = input.find(value); at != std::string_view::npos; at = input.find(value, at + 1)) {
    const auto line = std::upper_bound(changed.begin(), changed.end(), at,
                                       [&](size_t place, const MaskedLine& m) { return place < end_of(m); });
    if (line == changed.end() || at < start_of(*line) || at + value.size() > end_of(*line)) return true;
  }
  return std::any_of(changed.begin(), changed.end(), [&](const MaskedLine& m) {
    if (m.masked.find(value) != std::string::npos) return true;
    return value.ends_with('\r') && end_of(m) > start_of(m) + m.original.size() &&
           (m.masked + '\r').find(value) != std::string::npos;
  });
}

MaskedInput mask_input(std::string_view input, const redaction::Redactor& redactor, const RunEach& run) {
  MaskedInput result;
  if (!redactor.may_hold_secret(input)) return result;
  // A long input is masked in stretches, and only the lines masking changes
  // are kept: no whole masked copy stands beside it.
  std::vector<MaskedLine> changed;
  const bool stretched = redactor.redact_in_stretches(
      input, run, [&](size_t start, size_t end, std::string_view masked) {
        return compare_lines(input, start, end, masked, 0, masked.size(), changed);
      });
  if (stretched) {
    if (changed.empty()) return result;
    result.input = input;
    result.changed = std::move(changed);
    for (const MaskedLine& m : result.changed) result.changed_text.append(m.original).push_back('\n');
    return result;
  }
  // One pass tells most inputs apart: those whose masking changes nothing.
  std::string whole = redactor.redact(input, run);
  if (whole == input) return result;
  std::optional<std::vector<MaskedLine>> changed_lines = lines_masking_changed(input, whole, run);
  if (!changed_lines) {
    // A match spanned lines: the lines are masked one at a time, as slices.
    changed_lines.emplace();
    for (const std::string_view line : text::split_lines(input)) {
      if (!redactor.may_hold_secret(line)) continue;
      std::string m = redactor.redact(line);
      if (m != line) changed_lines->push_back({line, std::move(m)});
    }
  }
  if (changed_lines->empty()) return result;
  result.input = input;
  result.whole = std::move(whole);
  result.changed = std::move(*changed_lines);
  for (const MaskedLine& m : result.changed) result.changed_text.append(m.original).push_back('\n');
  return result;
}

uint64_t reader_bytes(const compression::TokenList& tokens, const Dictionary& dictionary, const RunEach& run) {
  const EntryIndex index(dictionary);
  TokenReading reading(index.size());
  read_tokens(tokens, dictionary, index, run, reading);
  return reading.token_bytes +
         legend_bytes(dictionary, index, [&](size_t e) { return reading.named(e); }, run);
}

bool seal_document(compression::CompressionOutput& output, std::string_view input, uint64_t input_bytes,
                   const redaction::Redactor& redactor, const std::set<std::string>& tainted, const RunEach& run,
                   ChunkNumbering numbering, const MaskedInput* masked) {
  Dictionary& dictionary = output.dictionary;
  // A secret masked anywhere left its mask in the tokens: a document without
  // one has no entry that lost its text to a mask.
  const bool shows_masks = number_references_and_find_masks(output.tokens, numbering, run);
  // The maps hold a string per entry a chunk made: freed by the pool.
  if (!numbering.empty()) run(numbering.stretches.size(), [&](size_t i) { numbering.stretches[i].map = {}; });
  std::optional<MaskedInput> masked_here;
  if (shows_masks && masked == nullptr) masked = &masked_here.emplace(mask_input(input, redactor, run));
  std::set<std::string> holding_secrets =
      shows_masks ? entries_holding_masked_text(dictionary, *masked, run) : std::set<std::string>{};
  if (!holding_secrets.empty()) holding_secrets.insert(tainted.begin(), tainted.end());
  const std::set<std::string>& secret_entries = holding_secrets.empty() ? tainted : holding_secrets;
  if (!secret_entries.empty()) {
    const EntryIndex index(dictionary);
    Flags used(index.size());
    mark_references(output.tokens, index, run, used);
    // Decided before any entry changes: erasing frees keys the index views.
    std::vector<bool> referenced;
    for (const std::string& ref : secret_entries) {
      const size_t entry = index.find(ref);
      referenced.push_back(entry != EntryIndex::kNone && used[entry].load(std::memory_order_relaxed) != 0);
    }
    size_t at = 0;
    for (const std::string& ref : secret_entries) {
      const bool is_referenced = referenced[at++];
      StringMap* map = map_holding(dictionary, ref);
      if (map == nullptr) continue;
      if (is_referenced) {
        std::string& value = (*map)[ref];
        value = masked_in_place(value, redactor, masked).value_or(std::string(kSecretMarker));
      } else {
        map->erase(ref);
      }
    }
  }
  mask_values(dictionary, redactor, run);
  // The tokens are read whole once for the three nets that weigh them;
  // only a net that changes them in a way the reading cannot follow reads
  // them again. The reader's bytes are counted before the unused entries
  // leave (an entry that leaves frees the key the index views), which
  // changes nothing a reader reads: an entry leaves only when no token names
  // it, directly or through the entries it names.
  uint64_t read_bytes = 0;
  {
    const EntryIndex index(dictionary);
    TokenReading reading(index.size());
    read_tokens(output.tokens, dictionary, index, run, reading);
    std::optional<ReadingAfterInlining> after;
    if (!inline_unpaid_references(output, index, reading, after, run)) {
      const auto named = [&](size_t e) { return reading.named(e); };
      read_bytes = reading.token_bytes + legend_bytes(dictionary, index, named, run);
      drop_unused_entries(dictionary, index, named);
    } else if (after) {
      // The written-out entries that nothing names are named by no token
      // and by no value: they leave with the unused ones.
      const auto named = [&](size_t e) { return after->named[e] && !after->erased[e]; };
      read_bytes = after->token_bytes + legend_bytes(dictionary, index, named, run);
      drop_unused_entries(dictionary, index, named);
    } else {
      const EntryIndex now(dictionary);
      TokenReading again(now.size());
      read_tokens(output.tokens, dictionary, now, run, again);
      const auto named = [&](size_t e) { return again.named(e); };
      read_bytes = again.token_bytes + legend_bytes(dictionary, now, named, run);
      drop_unused_entries(dictionary, now, named);
    }
  }
  assert(read_bytes == reader_bytes(output.tokens, dictionary, run));
  if (read_bytes <= input_bytes) return false;
  std::string whole = utils::strip_ansi(text::repair_utf8(input));
  if (redactor.may_hold_secret(whole)) whole = redactor.redact(whole);
  // Secrets before size: a document that masks what the input shows stays.
  size_t masks = 0;
  for (const compression::Token& t : output.tokens) masks += redaction::count_masks(t.str());
  if (masks > redaction::count_masks(whole)) return false;
  output.tokens.clear();
  if (!whole.empty()) output.tokens.push_back(compression::Token::text_owned(std::move(whole)));
  // The input as the roads read it holds the shields of its look-alikes:
  // restoration needs them to give the input back.
  dictionary_engine::StringMap shields = std::move(dictionary.aliases);
  output.dictionary = Dictionary{};
  output.dictionary.aliases = std::move(shields);
  return true;
}

}  // namespace quellarix::core::result_nets
