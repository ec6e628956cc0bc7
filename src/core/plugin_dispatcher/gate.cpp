/*
 * Turns the gates that plugins declare into bit masks saying which gate entries a text holds, so a
 * mask of zero rules the plugin out. GateIndex merges the texts of the gates that are not open,
 * scans a slice once and passes each hit back to the gates that list it. GateSearch answers for a
 * single gate, and GateIndex builds one per plugin when entries_of first needs it. Both number
 * entries alike, literals before patterns, and both answer with all bits set when the engine gives
 * up, so a failed scan never hides a plugin.
 */
#include "core/plugin_dispatcher/gate.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quellarix::core::plugin_dispatcher {
namespace {

constexpr uint64_t kEveryEntry = ~uint64_t{0};
constexpr size_t kMaskBits = 64;

// Entry 2 gives 4. The clamp keeps the shift below 64, past which it would be undefined, so
// entries 63, 64 and 70 share the top bit, which then cannot tell them apart.
uint64_t entry_bit(size_t entry) { return uint64_t{1} << std::min(entry, kMaskBits - 1); }

// Distinct texts in first-seen order, each with the gates that list it.
struct Distinct {
  std::vector<std::string> texts;
  // Maps a text to its position in texts, which is also its slot in the owner list and its member
  // number in the compiled set.
  std::map<std::string, size_t, std::less<>> index;

  size_t add(std::string_view text) {
    // The size is read before the insertion, so a new text gets the next position and a repeated
    // one keeps its first: "a", "b", "a" give 0, 1, 0.
    auto [it, inserted] = index.try_emplace(std::string(text), texts.size());
    if (inserted) texts.emplace_back(text);
    return it->second;
  }
};

// What each plugin of a list declares in its gate, in list order.
std::vector<plugin::DetectGate> declared_gates(std::span<const plugin::Plugin* const> plugins) {
  std::vector<plugin::DetectGate> declared;
  declared.reserve(plugins.size());
  for (const plugin::Plugin* p : plugins) declared.push_back(p->gate());
  return declared;
}

}  // namespace

GateSearch::GateSearch(plugin::DetectGate gate) : gate_(std::move(gate)) {
  std::vector<std::string> folded;
  for (size_t entry = 0; entry < gate_.literals.size(); ++entry) {
    const std::string_view literal = gate_.literals[entry];
    const bool has_letter = std::any_of(literal.begin(), literal.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
    if (has_letter) {
      folded.emplace_back(literal);
      // The set reports positions among the folded literals, not entry numbers, so the bit is kept
      // alongside. For literals "::", "Error", "warn" the plain one holds bit 1, folded_bits_ is
      // {2, 4}, and a first pattern gets 8.
      folded_bits_.push_back(entry_bit(entry));
    } else {
      plain_.push_back({std::string(literal), entry_bit(entry)});
    }
  }
  if (!folded.empty()) {
    folded_.emplace(regex::PatternSet::ascii_case_insensitive_literals(folded));
    any_folded_.emplace(folded);
  }
  for (size_t j = 0; j < gate_.patterns.size(); ++j) pattern_bits_.push_back(entry_bit(gate_.literals.size() + j));
  if (!gate_.patterns.empty()) {
    patterns_.emplace(std::vector<std::string>(gate_.patterns.begin(), gate_.patterns.end()));
  }
}

GateSearch::~GateSearch() = default;

namespace {

// False when the engine gave up on the text, as GateIndex::evaluate reads it.
bool add_found(const regex::PatternSet& set, const std::vector<uint64_t>& bits, std::string_view text,
               std::vector<int>& found, uint64_t& entries) {
  found.clear();
  if (!set.matching(text, found)) return false;
  for (int at : found) entries |= bits[static_cast<size_t>(at)];
  return true;
}

}  // namespace

uint64_t GateSearch::entries(std::string_view text, text_slicer::SliceType type) const {
  // Tested before any search, since the answer here does not depend on the text.
  if (gate_.open() || std::find(gate_.slice_types.begin(), gate_.slice_types.end(), type) != gate_.slice_types.end()) {
    return kEveryEntry;
  }
  uint64_t entries = 0;
  for (const auto& [literal, bit] : plain_) {
    if (text.find(literal) != std::string_view::npos) entries |= bit;
  }
  // One list per thread lets concurrent calls share this const object; add_found empties it before
  // each use.
  thread_local std::vector<int> found;
  // any_folded_ is filled together with folded_, so testing folded_ covers both. A failed scan
  // discards the bits gathered so far in favour of the full mask.
  if (folded_ && any_folded_->contains_any(text) && !add_found(*folded_, folded_bits_, text, found, entries)) {
    return kEveryEntry;
  }
  if (patterns_ && !add_found(*patterns_, pattern_bits_, text, found, entries)) return kEveryEntry;
  return entries;
}

GateIndex::GateIndex(std::span<const plugin::Plugin* const> plugins) : GateIndex(declared_gates(plugins)) {}

GateIndex::GateIndex(std::span<const plugin::DetectGate> declared)
    : singles_built_(std::make_unique<std::once_flag[]>(declared.size())),
      singles_(declared.size()),
      literals_(regex::PatternSet::ascii_case_insensitive_literals({})),
      patterns_(std::vector<std::string>{}) {
  Distinct literals, patterns;
  gates_.resize(declared.size());
  for (size_t i = 0; i < declared.size(); ++i) {
    const plugin::DetectGate& gate = declared[i];
    Gate& g = gates_[i];
    g.open = gate.open();
    g.slice_types = gate.slice_types;
    if (g.open || !g.slice_types.empty()) letting_through_.push_back(static_cast<uint32_t>(i));
    // An open gate adds no texts to the sets and owns no hits; evaluate fills in its mask through
    // letting_through_.
    if (g.open) continue;
    g.literals.assign(gate.literals.begin(), gate.literals.end());
    g.patterns.assign(gate.patterns.begin(), gate.patterns.end());
    // Runs on from the literals into the patterns and restarts for each gate. If gate 0 lists
    // "foo", "bar" and gate 2 lists "bar", the owners of "bar" are gate 0 with bit 2 and gate 2
    // with bit 1.
    size_t entry = 0;
    const auto note = [&](Distinct& distinct, std::vector<std::vector<Owner>>& owners, std::string_view text) {
      const size_t at = distinct.add(text);
      if (owners.size() <= at) owners.resize(at + 1);
      owners[at].push_back({static_cast<uint32_t>(i), entry_bit(entry++)});
    };
    for (std::string_view literal : gate.literals) note(literals, literal_owners_, literal);
    for (std::string_view pattern : gate.patterns) note(patterns, pattern_owners_, pattern);
  }
  std::vector<std::string> together;
  together.reserve(literals.texts.size() + patterns.texts.size());
  for (const std::string& literal : literals.texts) together.push_back(regex::ascii_folded_literal_pattern(literal));
  together.insert(together.end(), patterns.texts.begin(), patterns.texts.end());
  try {
    // A pattern that does not compile also lands in the catch, but compiling patterns_ below then
    // throws again, this time out of the constructor.
    together_.emplace(together);
    literal_count_ = literals.texts.size();
    return;
  } catch (const std::invalid_argument&) {
    // A literal that is no valid UTF-8: the literals go to a set of their
    // own, which reads bytes as they are.
  }
  literals_ = regex::PatternSet::ascii_case_insensitive_literals(literals.texts);
  patterns_ = regex::PatternSet(patterns.texts);
}

GateIndex::~GateIndex() = default;

GateIndex::Hits GateIndex::evaluate(std::string_view text, text_slicer::SliceType type) const {
  Hits hits;
  hits.entries_.assign(gates_.size(), 0);
  const auto mark = [&](const std::vector<Owner>& owners) {
    for (const Owner& owner : owners) hits.entries_[owner.plugin] |= owner.bit;
  };
  // When the engine gives up on a text, every gate counts as passed.
  if (together_) {
    // The engine fills this thread's list, whose room stays between slices.
    thread_local std::vector<int> found;
    found.clear();
    if (!together_->matching(text, found)) {
      hits.entries_.assign(gates_.size(), kEveryEntry);
      return hits;
    }
    for (int at : found) {
      const auto member = static_cast<size_t>(at);
      // Literals come first in the joint set: with a literal_count_ of 5, member 7 is pattern 2.
      mark(member < literal_count_ ? literal_owners_[member] : pattern_owners_[member - literal_count_]);
    }
  } else {
    std::vector<int> found_literals, found_patterns;
    if (!literals_.matching(text, found_literals) || !patterns_.matching(text, found_patterns)) {
      hits.entries_.assign(gates_.size(), kEveryEntry);
      return hits;
    }
    for (int at : found_literals) mark(literal_owners_[static_cast<size_t>(at)]);
    for (int at : found_patterns) mark(pattern_owners_[static_cast<size_t>(at)]);
  }
  // Without this step an open gate would keep its zero mask and be turned away.
  for (const uint32_t i : letting_through_) {
    if (lets_through(gates_[i], type)) hits.entries_[i] = kEveryEntry;
  }
  return hits;
}

bool GateIndex::lets_through(const Gate& gate, text_slicer::SliceType type) const {
  return gate.open || std::find(gate.slice_types.begin(), gate.slice_types.end(), type) != gate.slice_types.end();
}

const GateSearch& GateIndex::single(size_t index) const {
  // Concurrent first callers wait for one build, and if it throws, the next call tries again. The
  // search refers to the strings held in gates_, which must therefore stay unchanged after
  // construction.
  std::call_once(singles_built_[index], [&] {
    const Gate& gate = gates_[index];
    singles_[index] = std::make_unique<const GateSearch>(plugin::DetectGate{
        .literals = {gate.literals.begin(), gate.literals.end()},
        .patterns = {gate.patterns.begin(), gate.patterns.end()},
        .slice_types = gate.slice_types});
  });
  return *singles_[index];
}

uint64_t GateIndex::entries_of(size_t index, std::string_view text, text_slicer::SliceType type) const {
  // Answering here first means that no search is built for a gate until a text really has to be
  // read.
  if (lets_through(gates_[index], type)) return kEveryEntry;
  return single(index).entries(text, type);
}

}  // namespace quellarix::core::plugin_dispatcher
