#include "core/dictionary_manager/manager.hpp"

#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <bit>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/regex/folded_literals.hpp"
#include "core/text/text.hpp"

namespace quellarix::core::dictionary_manager {
namespace {

using dictionary_engine::Dictionary;
using dictionary_engine::ReferenceForm;
using dictionary_engine::StringMap;

// Managers are told apart by a process-wide number, starting at 1 so that a
// thread's fresh block record (instance 0) never matches a manager.
std::atomic<std::uint64_t> next_manager_instance_id{1};

constexpr std::uint64_t kBlockSize = 100;

// A thread's current range of reference numbers of one kind, and the
// manager it was taken from. A thread that moves on to another manager finds
// a different instance number and takes a fresh block.
struct BlockRecord {
  std::uint64_t manager_instance = 0;
  std::uint64_t next = 0;
  std::uint64_t end = 0;
};

thread_local BlockRecord path_id_cache;
thread_local BlockRecord pkg_id_cache;
thread_local BlockRecord macro_id_cache;
thread_local BlockRecord command_id_cache;
thread_local BlockRecord shield_id_cache;

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Full Unicode lower-casing (root locale), so that e.g. the Kelvin sign
// lower-cases to "k" as it would in any Unicode-aware tool.
std::string lower_full(std::string_view s) {
  if (text::all_ascii(s)) return lower_ascii(s);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

bool is_absolute_normalized(std::string_view p) {
  if (!p.empty() && p.front() == '/') return true;
  if (p.size() < 3) return false;
  const char c = p[0];
  const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return letter && p[1] == ':' && p[2] == '/';
}

bool is_drive_piece(std::string_view piece) {
  if (piece.size() != 2 || piece[1] != ':') return false;
  const char c = piece[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void insert_into_trie(TrieNode& root, std::string_view normalized) {
  root.count += 1;
  TrieNode* node = nullptr;
  std::size_t pos = 0;
  std::size_t depth = 0;
  TrieNode* parent = &root;
  while (pos <= normalized.size()) {
    std::size_t slash = normalized.find('/', pos);
    if (slash == std::string_view::npos) slash = normalized.size();
    std::string_view piece = normalized.substr(pos, slash - pos);
    pos = slash + 1;
    if (piece.empty()) continue;
    if (depth++ == kMaxTrieDepth) {
      node->cut = true;
      return;
    }
    auto it = parent->children.lower_bound(piece);
    if (it == parent->children.end() || it->first != piece) {
      it = parent->children.emplace_hint(it, std::string(piece), TrieNode{});
    }
    node = &it->second;
    node->count += 1;
    parent = node;
  }
  if (node != nullptr) node->terminal = true;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  std::string out;
  std::size_t pos = 0;
  for (std::size_t hit = text.find(from); hit != std::string::npos; hit = text.find(from, pos)) {
    out.append(text, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  if (pos == 0) return;
  out.append(text, pos, std::string::npos);
  text = std::move(out);
}

}  // namespace

DictCategory macro_category(std::string_view text) {
  static constexpr std::array<std::string_view, 4> kSignalWords = {"error", "fail", "exception", "warning"};
  // An ASCII text lower-cases byte by byte: a search that folds ASCII case
  // finds the words without building the lower-cased copy.
  static const regex::FoldedLiteralSet kFoldedSignalWords(
      std::vector<std::string>(kSignalWords.begin(), kSignalWords.end()));
  if (text::all_ascii(text)) return kFoldedSignalWords.contains_any(text) ? DictCategory::Signal : DictCategory::Noise;
  const std::string lower = lower_full(text);
  for (std::string_view word : kSignalWords) {
    if (lower.find(word) != std::string::npos) return DictCategory::Signal;
  }
  return DictCategory::Noise;
}

namespace {

// The place of the first backslash or of the second slash of the first
// doubled slash; the size of `text` when it holds neither.
std::size_t first_separator_fix(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  unsigned slash_before = 0;  // the block before ended with a slash
  for (; i + 16 <= n; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const auto backslashes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))));
    const auto slashes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('/'))));
    const unsigned hits = backslashes | (slashes & ((slashes << 1) | slash_before));
    if (hits != 0) return i + static_cast<std::size_t>(std::countr_zero(hits));
    slash_before = (slashes >> 15) & 1u;
  }
#endif
  for (; i < n; ++i) {
    const char c = text[i];
    if (c == '\\' || (c == '/' && i != 0 && text[i - 1] == '/')) return i;
  }
  return n;
}

}  // namespace

std::string normalize_path_separators(std::string_view text) {
  // The part before the first backslash or doubled slash stays as it is:
  // most paths hold neither and are copied whole.
  const std::size_t kept = first_separator_fix(text);
  std::string out(text.substr(0, kept));
  if (kept == text.size()) return out;
  out.reserve(text.size());
  for (char c : text.substr(kept)) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  return out;
}

ReferenceMap::ReferenceMap(std::initializer_list<std::pair<std::string, std::string>> entries) {
  for (const auto& [from, to] : entries) emplace(from, to);
}

namespace {

// The reference forms a ReferenceMap keeps in slots, by index.
constexpr std::array<std::string_view, 5> kSlottedForms = {"$P", "$PK", "$M", "$C", "$Q"};

struct FormNumber {
  std::size_t form;  // in kSlottedForms
  std::uint64_t number;
};

// The form and number of `reference`, when it is a slotted form's letters
// and a number without leading zeros.
std::optional<FormNumber> form_number(std::string_view reference) {
  if (reference.size() < 3 || reference[0] != '$') return std::nullopt;
  FormNumber parsed{0, 0};
  std::size_t digits = 2;
  switch (reference[1]) {
    case 'P':
      if (reference[2] == 'K') {
        parsed.form = 1;
        digits = 3;
      }
      break;
    case 'M': parsed.form = 2; break;
    case 'C': parsed.form = 3; break;
    case 'Q': parsed.form = 4; break;
    default: return std::nullopt;
  }
  const std::string_view number_text = reference.substr(digits);
  if (number_text.empty() || number_text.size() > 18 || number_text[0] == '0') return std::nullopt;
  for (const char c : number_text) {
    if (c < '0' || c > '9') return std::nullopt;
    parsed.number = parsed.number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return parsed;
}

// A chunk's numbers of one form follow each other but for the reserved ones
// it passes over; a number that far from the form's start is kept beside the
// slots.
constexpr std::uint64_t kSlotReach = std::uint64_t{1} << 20;

}  // namespace

std::string* ReferenceMap::slot(std::string_view reference) {
  const std::optional<FormNumber> parsed = form_number(reference);
  if (!parsed) return nullptr;
  Form& f = forms_[parsed->form];
  if (f.values.empty()) f.first = parsed->number;
  if (parsed->number < f.first || parsed->number - f.first >= kSlotReach) return nullptr;
  const auto index = static_cast<std::size_t>(parsed->number - f.first);
  if (index >= f.values.size()) f.values.resize(index + 1);
  return &f.values[index];
}

const std::string* ReferenceMap::slot(std::string_view reference) const {
  const std::optional<FormNumber> parsed = form_number(reference);
  if (!parsed) return nullptr;
  const Form& f = forms_[parsed->form];
  if (parsed->number < f.first) return nullptr;
  const std::uint64_t index = parsed->number - f.first;
  return index < f.values.size() ? &f.values[static_cast<std::size_t>(index)] : nullptr;
}

bool ReferenceMap::emplace(std::string from, std::string to) {
  // An empty slot stands for no value: an empty value is kept beside them.
  if (std::string* value = to.empty() ? nullptr : slot(from)) {
    // A key kept beside the slots before they reached it stays there.
    if (!value->empty() || (!others_.empty() && others_.contains(from))) return false;
    *value = std::move(to);
    ++size_;
    return true;
  }
  const bool added = others_.emplace(std::move(from), std::move(to)).second;
  size_ += added ? 1 : 0;
  return added;
}

void ReferenceMap::reserve(std::string_view form, std::size_t count) {
  const auto it = std::find(kSlottedForms.begin(), kSlottedForms.end(), form);
  // Numbers beyond the slots' reach are kept beside them.
  if (it != kSlottedForms.end()) {
    forms_[static_cast<std::size_t>(it - kSlottedForms.begin())].values.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(count, kSlotReach)));
  }
}

const std::string* ReferenceMap::find(std::string_view from) const {
  if (const std::string* value = slot(from); value != nullptr && !value->empty()) return value;
  if (others_.empty()) return nullptr;
  const auto it = others_.find(from);
  return it == others_.end() ? nullptr : &it->second;
}

const std::string& ReferenceMap::at(std::string_view from) const {
  const std::string* value = find(from);
  if (value == nullptr) throw std::out_of_range("no such reference");
  return *value;
}

std::vector<std::pair<std::string, std::string>> ReferenceMap::sorted_entries() const {
  std::vector<std::pair<std::string, std::string>> entries(others_.begin(), others_.end());
  for (std::size_t form = 0; form < forms_.size(); ++form) {
    for (std::size_t i = 0; i < forms_[form].values.size(); ++i) {
      if (forms_[form].values[i].empty()) continue;
      entries.emplace_back(std::string(kSlottedForms[form]) + std::to_string(forms_[form].first + i),
                           forms_[form].values[i]);
    }
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

bool DictionaryManager::issued_after(std::string_view reference, const Mark& mark) const {
  if (!mark.active) return false;
  // The slotted forms are the kinds, in Kind order.
  const std::optional<FormNumber> parsed = form_number(reference);
  return parsed && parsed->number >= mark.next[parsed->form];
}

bool operator==(const ReferenceMap& a, const ReferenceMap& b) {
  return a.size() == b.size() && a.sorted_entries() == b.sorted_entries();
}

std::optional<std::string> renumber_references(std::string_view text, const ReferenceMap& map) {
  if (map.empty()) return std::nullopt;
  std::size_t dollar = text.find('$');
  if (dollar == std::string_view::npos) return std::nullopt;
  std::string out;
  bool changed = false;
  std::size_t copied = 0;
  while (dollar != std::string_view::npos) {
    const std::size_t end = dictionary_engine::reference_token_end(text, dollar);
    if (const std::string* renumbered = map.find(text.substr(dollar, end - dollar))) {
      if (!changed) out.reserve(text.size() + 16);
      out.append(text, copied, dollar - copied);
      out.append(*renumbered);
      copied = end;
      changed = true;
    }
    dollar = text.find('$', std::max(end, dollar + 1));
  }
  if (!changed) return std::nullopt;
  out.append(text, copied, std::string_view::npos);
  return out;
}

DictionaryManager::DictionaryManager(ManagerAccess access)
    : instance_id_(next_manager_instance_id.fetch_add(1)) {
  set_access(access);
}

void DictionaryManager::set_access(ManagerAccess access) {
  access_ = access;
  const bool locking = access == ManagerAccess::Shared;
  stores_ = std::vector<TextStore>(locking ? kKinds * ShardedMap<std::uint64_t>::kShardCount : 1);
  for (auto* ids : {&path_ids_, &package_ids_, &macro_ids_, &command_ids_, &shield_ids_}) ids->set_locking(locking);
  for (auto* refs : {&path_refs_, &macro_refs_, &package_refs_, &command_refs_, &shield_refs_}) {
    refs->set_locking(locking);
  }
}

std::shared_ptr<DictionaryManager> DictionaryManager::chunk_of(const DictionaryManager& parent) {
  auto chunk = std::make_shared<DictionaryManager>(ManagerAccess::Owned);
  chunk->parent_ = &parent;
  chunk->reserved_ = parent.reserved_;
  // Starting where the parent stands keeps every number the chunk issues
  // apart from the parent's own references, which the chunk's text may hold.
  chunk->parent_limits_ = parent.next_numbers();
  chunk->set_next_numbers(chunk->parent_limits_);
  return chunk;
}

std::array<std::uint64_t, DictionaryManager::kKinds> DictionaryManager::next_numbers() const {
  return {next_path_id_.load(), next_package_id_.load(), next_macro_id_.load(), next_command_id_.load(),
          next_shield_id_.load()};
}

void DictionaryManager::set_next_numbers(const std::array<std::uint64_t, kKinds>& next) {
  next_path_id_.store(next[0]);
  next_package_id_.store(next[1]);
  next_macro_id_.store(next[2]);
  next_command_id_.store(next[3]);
  next_shield_id_.store(next[4]);
}

DictionaryManager::Mark DictionaryManager::mark() {
  // A Shared manager's numbers come in per-thread blocks: there is no one
  // point to go back to.
  if (access_ != ManagerAccess::Owned) return {};
  ++open_marks_;
  return {issued_.size(), next_numbers(), stores_.front().point(), true};
}

void DictionaryManager::close_mark() {
  // Past the last open mark nothing can be taken back: a manager that is no
  // chunk stops keeping what it issued.
  if (--open_marks_ == 0 && parent_ == nullptr) issued_.clear();
}

void DictionaryManager::release(const Mark& mark) {
  if (mark.active) close_mark();
}

void DictionaryManager::roll_back(const Mark& mark) {
  if (!mark.active) return;
  // Latest first. Each entry's reference goes before its text: the
  // reference's entry views the text's key.
  for (std::size_t i = issued_.size(); i > mark.issued; --i) {
    const Issued& entry = issued_[i - 1];
    if (entry.alias) continue;
    const KindMaps maps = maps_for(entry.kind);
    (void)maps.ids->extract(reference_text(entry.kind, entry.number));
    (void)maps.refs->extract(HashedKey{entry.text, entry.hash});
  }
  issued_.erase(issued_.begin() + static_cast<std::ptrdiff_t>(mark.issued), issued_.end());
  // Every byte kept since is a text or reference of those entries.
  stores_.front().cut_back(mark.text);
  // An Owned manager numbers one after another (passing over the reserved
  // numbers): from the mark's numbers on it issues what it issued then.
  set_next_numbers(mark.next);
  close_mark();
}

ReferenceMap DictionaryManager::adopt(DictionaryManager& chunk, const RunEach* run) {
  std::deque<Issued>& issued = chunk.issued_;
  // A text without "$" names no reference, so it is registered as the chunk
  // had it, and the chunk had it once per kind: nothing the adoption
  // registers before it can be that text. Whether this manager holds it is
  // therefore known before the adoption starts, and those lookups, each a
  // likely cache miss in a large map, are made at once on several threads
  // (nobody writes this Owned manager meanwhile). 1: held (the adoption
  // finds it again), 2: not held.
  std::vector<std::uint8_t> found;
  if (run != nullptr && access_ == ManagerAccess::Owned && !issued.empty()) {
    found.assign(issued.size(), 0);
    constexpr std::size_t kBlock = 2048;
    (*run)((issued.size() + kBlock - 1) / kBlock, [&](std::size_t block) {
      const std::size_t end = std::min(issued.size(), (block + 1) * kBlock);
      for (std::size_t i = block * kBlock; i < end; ++i) {
        const Issued& entry = issued[i];
        if (entry.alias || entry.text.find('$') != std::string_view::npos) continue;
        const HashedKey key{entry.text, entry.hash};
        const auto* shard = std::as_const(*maps_for(entry.kind).refs).find_shard(key);
        if (shard == nullptr) {
          found[i] = 2;
          continue;
        }
        found[i] = shard->map.contains(key) ? 1 : 2;
      }
    });
  }
  ReferenceMap map;
  // A chunk numbers each kind upward from where this manager stood: the
  // map's slots take the numbers from the first to the last issued.
  std::array<std::uint64_t, kKinds> first{};
  std::array<std::uint64_t, kKinds> last{};
  for (const Issued& entry : issued) {
    const auto kind = static_cast<std::size_t>(entry.kind);
    if (last[kind] == 0) first[kind] = entry.number;
    last[kind] = std::max(last[kind], entry.number);
  }
  for (std::size_t kind = 0; kind < kKinds; ++kind) {
    if (last[kind] >= first[kind] && last[kind] != 0) {
      map.reserve(maps_for(static_cast<Kind>(kind)).form, static_cast<std::size_t>(last[kind] - first[kind] + 1));
    }
  }
  // The chunk's records go as they are adopted, one block at a time.
  for (std::size_t i = 0; !issued.empty(); ++i, issued.pop_front()) {
    const Issued& entry = issued.front();
    if (entry.alias) {
      map.emplace(reference_text(entry.kind, entry.number), "$P" + std::to_string(take_number(Kind::Path)));
      continue;
    }
    // Renumbering turns "$M12" into "$M3" and the like: no word that decides
    // a macro's category changes, so the chunk's category stands. A text
    // this manager holds already keeps the reference it has here.
    std::optional<std::string> renumbered = renumber_references(entry.text, map);
    const Donor donor{chunk, entry};
    map.emplace(reference_text(entry.kind, entry.number),
                renumbered ? register_text(entry.kind, *renumbered, entry.category)
                           : register_text(entry.kind, entry.text, entry.category, &donor,
                                           !found.empty() && found[i] == 2));
  }
  // The entries that moved here view the chunk's bytes.
  {
    const std::lock_guard lock(taken_mutex_);
    for (TextStore& store : chunk.stores_) taken_.take_blocks(std::move(store));
    taken_.take_blocks(std::move(chunk.taken_));
  }
  return map;
}

void DictionaryManager::add_lookup(Kind kind, ShardedMap<Entry>::Node node) {
  if (!holding_lookups_) {
    maps_for(kind).ids->insert(std::move(node));
    return;
  }
  const std::size_t shard = ShardedMap<Entry>::shard_index(node.key());
  held_lookups_[static_cast<std::size_t>(kind) * ShardedMap<Entry>::kShardCount + shard].push_back(std::move(node));
}

void DictionaryManager::add_lookup(Kind kind, StoredKey reference, Entry entry) {
  if (!holding_lookups_) {
    maps_for(kind).ids->insert(std::move(reference), entry);
    return;
  }
  // Held as the node it becomes, a pointer's worth in the list.
  add_lookup(kind, ShardedMap<Entry>::make_node(std::move(reference), entry));
}

void DictionaryManager::hold_new_lookups() {
  holding_lookups_ = true;
  held_lookups_.resize(kKinds * ShardedMap<Entry>::kShardCount);
}

void DictionaryManager::release_held_lookups(const RunEach& run) {
  holding_lookups_ = false;
  // A shard's entries go in by one task, in the order they were held: each
  // map ends as the inserts made one by one would have left it.
  constexpr std::size_t kShards = ShardedMap<Entry>::kShardCount;
  run(kShards, [&](std::size_t shard) {
    for (std::size_t kind = 0; kind < kKinds; ++kind) {
      std::vector<ShardedMap<Entry>::Node>& held = held_lookups_[kind * kShards + shard];
      ShardedMap<Entry>& ids = *maps_for(static_cast<Kind>(kind)).ids;
      for (ShardedMap<Entry>::Node& node : held) ids.insert(std::move(node));
      std::vector<ShardedMap<Entry>::Node>().swap(held);
    }
  });
  std::vector<std::vector<ShardedMap<Entry>::Node>>().swap(held_lookups_);
}

TextStore& DictionaryManager::store_for(Kind kind, std::size_t shard) {
  if (stores_.size() == 1) return stores_.front();
  return stores_[static_cast<std::size_t>(kind) * ShardedMap<std::uint64_t>::kShardCount + shard];
}

std::string DictionaryManager::reference_text(Kind kind, std::uint64_t number) {
  static constexpr std::array<std::string_view, kKinds> kForms = {"$P", "$PK", "$M", "$C", "$Q"};
  std::string reference(kForms[static_cast<std::size_t>(kind)]);
  reference += std::to_string(number);
  return reference;
}

std::uint64_t DictionaryManager::take_number(Kind kind) {
  std::atomic<std::uint64_t>* counter = nullptr;
  BlockRecord* record = nullptr;
  ReferenceForm form = ReferenceForm::Path;
  switch (kind) {
    case Kind::Path: counter = &next_path_id_; record = &path_id_cache; break;
    case Kind::Package:
      counter = &next_package_id_; record = &pkg_id_cache; form = ReferenceForm::Package; break;
    case Kind::Macro: counter = &next_macro_id_; record = &macro_id_cache; form = ReferenceForm::Macro; break;
    case Kind::Command:
      counter = &next_command_id_; record = &command_id_cache; form = ReferenceForm::Command; break;
    case Kind::Shield:
      counter = &next_shield_id_; record = &shield_id_cache; form = ReferenceForm::Shield; break;
  }
  const std::unordered_set<std::uint64_t>& reserved = reserved_[static_cast<std::size_t>(form)];
  if (access_ == ManagerAccess::Owned) {
    std::uint64_t number = counter->load(std::memory_order_relaxed);
    while (!reserved.empty() && reserved.contains(number)) ++number;
    counter->store(number + 1, std::memory_order_relaxed);
    return number;
  }
  while (true) {
    std::uint64_t number = 0;
    if (record->next < record->end && record->manager_instance == instance_id_) {
      number = record->next++;
    } else {
      // Uniqueness comes from the atomic addition alone; the maps' locks
      // publish the entries, so no ordering is needed here.
      const std::uint64_t start = counter->fetch_add(kBlockSize, std::memory_order_relaxed);
      *record = BlockRecord{instance_id_, start + 1, start + kBlockSize};
      number = start;
    }
    if (reserved.empty() || !reserved.contains(number)) return number;
  }
}

ReservedNumbers literal_reference_numbers(std::string_view text) {
  ReservedNumbers numbers;
  dictionary_engine::for_each_reference_literal(text, [&](ReferenceForm form, std::size_t begin,
                                                          std::size_t end) {
    std::string_view digits = text.substr(begin, end - begin);
    digits.remove_prefix(form == ReferenceForm::Package ? 3 : 2);
    // Issued numbers have no leading zero and fit 64 bits; no other run can
    // collide with one.
    if (digits.front() == '0' || digits.size() > 19) return;
    std::uint64_t number = 0;
    for (char c : digits) number = number * 10 + static_cast<std::uint64_t>(c - '0');
    numbers[static_cast<std::size_t>(form)].insert(number);
  });
  return numbers;
}

void DictionaryManager::reserve_literal_references(std::string_view text) {
  reserve(literal_reference_numbers(text));
}

void DictionaryManager::reserve(const ReservedNumbers& numbers) {
  for (std::size_t form = 0; form < numbers.size(); ++form) {
    reserved_[form].insert(numbers[form].begin(), numbers[form].end());
  }
}

DictionaryManager::KindMaps DictionaryManager::maps_for(Kind kind) {
  switch (kind) {
    case Kind::Path: return {&path_refs_, &path_ids_, "$P"};
    case Kind::Package: return {&package_refs_, &package_ids_, "$PK"};
    case Kind::Macro: return {&macro_refs_, &macro_ids_, "$M"};
    case Kind::Command: return {&command_refs_, &command_ids_, "$C"};
    case Kind::Shield: break;
  }
  return {&shield_refs_, &shield_ids_, "$Q"};
}

std::string DictionaryManager::register_text(Kind kind, std::string_view text,
                                             std::optional<DictCategory> known_category, const Donor* donor,
                                             bool absent) {
  const auto [refs, ids, form] = maps_for(kind);
  const HashedKey key = donor ? HashedKey{text, donor->entry.hash} : ShardedMap<std::uint64_t>::hashed(text);
  auto& shard = refs->shard_for(key);
  // Without locks one look below is enough.
  if (refs->locking() && !absent) {
    const auto lock = refs->read_lock(shard);
    if (auto it = shard.map.find(key); it != shard.map.end()) return reference_text(kind, it->second);
  }
  // Holding the text's shard exclusively while numbering and inserting makes
  // the registration of one text atomic. The reference map's shard is always
  // locked inside this one, never the other way round.
  const auto lock = refs->write_lock(shard);
  if (!absent) {
    if (auto it = shard.map.find(key); it != shard.map.end()) return reference_text(kind, it->second);
  }

  const std::uint64_t number = take_number(kind);
  std::string reference = reference_text(kind, number);
  // Written under the text's shard lock, as the store is that shard's.
  TextStore& store = store_for(kind, ShardedMap<std::uint64_t>::shard_index(key));
  const DictCategory category =
      kind != Kind::Macro ? DictCategory::General : known_category ? *known_category : macro_category(text);
  // `text` may view the key of the donor's node: it lives as long as this.
  ShardedMap<std::uint64_t>::Node text_node;
  if (donor != nullptr) {
    // The chunk's entry moves over whole, its text neither copied nor
    // allocated again: adoption runs in input order, one chunk after
    // another, and would otherwise copy every text a chunk made.
    const KindMaps from = donor->chunk.maps_for(kind);
    text_node = from.refs->extract(key);
    auto id_node =
        text_node.empty() ? ShardedMap<Entry>::Node() : from.ids->extract(reference_text(kind, donor->entry.number));
    if (!id_node.empty()) {
      // The entry's text views the key of the text's node, which moves
      // along: both nodes keep their places in memory.
      text_node.mapped() = number;
      id_node.key() = StoredKey{store.keep(reference), ShardedMap<Entry>::hashed(reference).hash};
      id_node.mapped().category = category;
      add_lookup(kind, std::move(id_node));
      const auto entry = shard.map.insert(std::move(text_node)).position;
      if (keeps_issued()) issued_.push_back({entry->first.text, key.hash, number, kind, category});
      return reference;
    }
  }
  // The text map's key is the one copy of the text; the entry views it.
  // The store's copy is the one copy of the text; the entry views it.
  const auto entry = shard.map.emplace(StoredKey{store.keep(text), key.hash}, number).first;
  add_lookup(kind, StoredKey{store.keep(reference), ShardedMap<Entry>::hashed(reference).hash},
             Entry{entry->first.text, category});
  if (keeps_issued()) issued_.push_back({entry->first.text, key.hash, number, kind, category});
  return reference;
}

std::string DictionaryManager::get_or_add_path(std::string_view path) {
  if (path.empty() || path.front() == '$' || path.size() < kMinReferencedBytes) return std::string(path);
  return register_text(Kind::Path, path);
}

std::string DictionaryManager::get_or_add_macro(std::string_view text) {
  if (text.size() < kMinReferencedBytes) return std::string(text);
  return register_text(Kind::Macro, text);
}

std::string DictionaryManager::get_or_add_package(std::string_view name) {
  if (name.size() < 5) return std::string(name);
  return register_text(Kind::Package, name);
}

std::string DictionaryManager::get_or_add_shield(std::string_view text) {
  return register_text(Kind::Shield, text);
}

void DictionaryManager::clear(const RunEach& run) {
  // Nothing is read as the entries go (a reference's entry only views its
  // text), so every shard of every map can go at once.
  constexpr std::size_t kShards = ShardedMap<Entry>::kShardCount;
  run(kShards, [&](std::size_t shard) {
    for (std::size_t kind = 0; kind < kKinds; ++kind) {
      const KindMaps maps = maps_for(static_cast<Kind>(kind));
      maps.ids->clear_shard(shard);
      maps.refs->clear_shard(shard);
    }
  });
  std::deque<Issued>().swap(issued_);
  for (TextStore& store : stores_) store.clear();
  taken_.clear();
}

Dictionary DictionaryManager::take_snapshot(const RunEach& run) {
  // As snapshot(run) builds it, in the same order; the paths, which feed
  // the directories' trie, are copied and go with clear.
  Dictionary dict;
  run(5, [&](std::size_t map) {
    switch (map) {
      case 0: snapshot_paths(dict); break;
      case 1: take_entries(Kind::Package, dict.packages); break;
      case 2: take_entries(Kind::Macro, dict.macros); break;
      case 3: take_entries(Kind::Command, dict.flags); break;
      default: take_entries(Kind::Shield, dict.aliases); break;
    }
  });
  clear(run);
  return dict;
}

void DictionaryManager::take_entries(Kind kind, StringMap& map) {
  const KindMaps maps = maps_for(kind);
  maps.ids->drain([&](std::string_view reference, const Entry& entry) {
    // The text's own entry leaves its map first: the node it frees makes
    // room for the snapshot's copy of the text.
    (void)maps.refs->extract(entry.text);
    map.emplace(std::string(reference), std::string(entry.text));
  });
}

std::uint64_t DictionaryManager::take_path_alias_number() {
  const std::uint64_t number = take_number(Kind::Path);
  if (keeps_issued()) issued_.push_back({{}, 0, number, Kind::Path, {}, true});
  return number;
}

void DictionaryManager::add_macros(std::vector<std::string> texts) {
  for (const std::string& text : texts) get_or_add_macro(text);
}

void DictionaryManager::add_compile_commands(std::vector<std::string> commands) {
  // Registered atomically like every other kind, so a command that two
  // threads find at once still gets a single reference.
  for (const std::string& command : commands) {
    if (command.size() < kMinReferencedBytes) continue;
    register_text(Kind::Command, command);
  }
}

std::optional<RegisteredText> DictionaryManager::find_reference(std::string_view reference) const {
  std::optional<RegisteredText> found;
  Kind kind = Kind::Path;
  std::size_t prefix = 2;
  const ShardedMap<Entry>* ids = &path_ids_;
  if (reference.starts_with("$PK")) {
    ids = &package_ids_;
    kind = Kind::Package;
    prefix = 3;
  } else if (reference.starts_with("$P")) {
    // the paths' map, as set above
  } else if (reference.starts_with("$M")) {
    ids = &macro_ids_;
    kind = Kind::Macro;
  } else if (reference.starts_with("$C")) {
    ids = &command_ids_;
    kind = Kind::Command;
  } else if (reference.starts_with("$Q")) {
    ids = &shield_ids_;
    kind = Kind::Shield;
  } else {
    return found;
  }
  if (const std::optional<Entry> entry = ids->find(reference)) return RegisteredText{std::string(entry->text), entry->category};
  if (parent_ == nullptr) return found;
  // Only what the parent had issued when the chunk began: the parent may
  // meanwhile adopt other chunks, whose entries this chunk never saw.
  const std::string_view digits = reference.substr(prefix);
  if (digits.empty() || digits.size() > 19) return found;
  std::uint64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return found;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (number >= parent_limits_[static_cast<std::size_t>(kind)]) return found;
  return parent_->find_reference(reference);
}

namespace {

// extract_directories with the text of the current node kept in one buffer
// that every level extends and cuts back, rather than a string per node.
void extract_directories_into(const std::map<std::string, TrieNode, std::less<>>& children, std::string_view prefix,
                              std::string& accumulated, std::uint64_t& counter, StringMap& output,
                              const std::unordered_set<std::uint64_t>& reserved) {
  const std::size_t base = accumulated.size();
  for (const auto& [name, child] : children) {
    // Counts only fall from a node to its children: below a node of ten
    // paths or fewer no directory qualifies, and the walk need not go on.
    if (child.count <= 10) continue;
    if (base != 0) accumulated += '/';
    accumulated += name;
    const std::string& text = accumulated;

    // A node whose pieces below were cut off (kMaxTrieDepth) is no leaf:
    // what its children would count is unknown, and it does not qualify.
    bool qualifies = false;
    if (child.children.empty()) {
      qualifies = child.count > 10 && !child.cut;
    } else {
      const auto busy = std::count_if(child.children.begin(), child.children.end(),
                                      [](const auto& entry) { return entry.second.count > 10; });
      qualifies = busy >= 2;
    }
    qualifies = qualifies && text.size() >= 16;

    if (!qualifies) {
      extract_directories_into(child.children, prefix, accumulated, counter, output, reserved);
      accumulated.resize(base);
      continue;
    }
    while (reserved.contains(counter)) counter += 1;
    std::string reference = "$D" + std::to_string(counter);
    counter += 1;
    std::string value;
    if (!prefix.empty()) {
      value = std::string(prefix) + "/" + text;
    } else if (is_drive_piece(std::string_view(text).substr(0, text.find('/')))) {
      value = text;
    } else {
      value = "/" + text;
    }
    output.emplace(reference, std::move(value));
    std::string below;
    extract_directories_into(child.children, reference, below, counter, output, reserved);
    accumulated.resize(base);
  }
}

}  // namespace

void DictionaryManager::extract_directories(const std::map<std::string, TrieNode, std::less<>>& children,
                                            std::string_view prefix, std::string_view accumulated,
                                            std::uint64_t& counter, StringMap& output,
                                            const std::unordered_set<std::uint64_t>& reserved) {
  std::string text(accumulated);
  extract_directories_into(children, prefix, text, counter, output, reserved);
}

Dictionary DictionaryManager::snapshot() const {
  return snapshot([](std::size_t count, const std::function<void(std::size_t)>& work) {
    for (std::size_t i = 0; i < count; ++i) work(i);
  });
}

Dictionary DictionaryManager::snapshot(const RunEach& run) const {
  // Each map is built by one task, in the order the registry walks it, so a
  // map is the same whichever thread builds it. The paths and directories
  // take the longest.
  Dictionary dict;
  run(5, [&](std::size_t map) {
    switch (map) {
      case 0: snapshot_paths(dict); break;
      case 1:
        package_ids_.for_each(
            [&](std::string_view ref, const Entry& e) { dict.packages.emplace(std::string(ref), std::string(e.text)); });
        break;
      case 2:
        macro_ids_.for_each(
            [&](std::string_view ref, const Entry& e) { dict.macros.emplace(std::string(ref), std::string(e.text)); });
        break;
      case 3:
        command_ids_.for_each(
            [&](std::string_view ref, const Entry& e) { dict.flags.emplace(std::string(ref), std::string(e.text)); });
        break;
      default:
        shield_ids_.for_each(
            [&](std::string_view ref, const Entry& e) { dict.aliases.emplace(std::string(ref), std::string(e.text)); });
        break;
    }
  });
  return dict;
}

void DictionaryManager::snapshot_paths(Dictionary& dict) const {
  // One copy of the path entries serves both the trie and the rewriting, so
  // a path registered while the snapshot runs is seen by both or by neither.
  struct PathEntry {
    std::string reference;
    std::string path;
    std::string normalized;
    bool absolute;
  };
  std::vector<PathEntry> path_entries;
  path_ids_.for_each([&](std::string_view reference, const Entry& entry) {
    std::string normalized = normalize_path_separators(entry.text);
    const bool absolute = is_absolute_normalized(normalized);
    path_entries.push_back({std::string(reference), std::string(entry.text), std::move(normalized), absolute});
  });

  // No path: no directory either.
  if (path_entries.empty()) return;

  TrieNode root;
  for (const PathEntry& entry : path_entries) {
    if (entry.absolute) insert_into_trie(root, entry.normalized);
  }
  StringMap directories;
  std::uint64_t counter = 1;
  extract_directories(root.children, "", "", counter, directories,
                      reserved_[static_cast<std::size_t>(ReferenceForm::Directory)]);

  // Directory values expanded one level, longest first, so that a path is
  // matched by its deepest usable directory. A value that still begins with
  // "$D" after one expansion cannot match an absolute path and is harmless.
  std::vector<std::pair<std::string, std::string>> matching;
  matching.reserve(directories.size());
  for (const auto& [reference, value] : directories) {
    std::string expanded = value;
    if (value.size() >= 2 && value.starts_with("$D")) {
      const std::string leading = value.substr(0, value.find('/'));
      if (auto parent = directories.find(leading); parent != directories.end()) {
        replace_all(expanded, leading, parent->second);
      }
    }
    matching.emplace_back(reference, std::move(expanded));
  }
  std::stable_sort(matching.begin(), matching.end(),
                   [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });

  for (PathEntry& entry : path_entries) {
    std::string value = std::move(entry.path);
    if (entry.absolute) {
      const std::string& normalized = entry.normalized;
      for (const auto& [reference, directory] : matching) {
        // A match must end at a component boundary: joined to the rest of a
        // component, the reference would run into it and never expand.
        if (!normalized.starts_with(directory)) continue;
        if (normalized.size() != directory.size() && normalized[directory.size()] != '/') continue;
        value = reference + normalized.substr(directory.size());
        break;
      }
    }
    dict.paths.emplace(std::move(entry.reference), std::move(value));
  }
  dict.directories = std::move(directories);
}

}  // namespace quellarix::core::dictionary_manager
