#include "core/plugin_dispatcher/gate.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

namespace quellarix::core::plugin_dispatcher {
namespace {

constexpr uint64_t kEveryEntry = ~uint64_t{0};
constexpr size_t kMaskBits = 64;

uint64_t entry_bit(size_t entry) { return uint64_t{1} << std::min(entry, kMaskBits - 1); }

// Distinct texts in first-seen order, each with the gates that list it.
struct Distinct {
  std::vector<std::string> texts;
  std::map<std::string, size_t, std::less<>> index;

  size_t add(std::string_view text) {
    auto [it, inserted] = index.try_emplace(std::string(text), texts.size());
    if (inserted) texts.emplace_back(text);
    return it->second;
  }
};

// What a list of plugins declares in its gates, as one string: lists that
// give the same key get the same index.
// Every list of entries opens with its count and every entry with its
// length, as raw bytes: no two gate lists share a key, and the key, built on
// every call, formats no numbers.
std::string gates_key(std::span<const plugin::Plugin* const> plugins) {
  std::string key;
  key.reserve(plugins.size() * 256);
  const auto add_size = [&key](size_t n) {
    const uint64_t size = n;
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
  };
  const auto add_texts = [&](const std::vector<std::string_view>& texts) {
    add_size(texts.size());
    for (std::string_view text : texts) {
      add_size(text.size());
      key.append(text);
    }
  };
  for (const plugin::Plugin* p : plugins) {
    const plugin::DetectGate gate = p->gate();
    add_texts(gate.literals);
    add_texts(gate.patterns);
    add_size(gate.slice_types.size());
    for (text_slicer::SliceType type : gate.slice_types) key += static_cast<char>(type);
  }
  return key;
}

}  // namespace

std::shared_ptr<const GateIndex> GateIndex::shared_for(std::span<const plugin::Plugin* const> plugins) {
  // A process sees very few distinct lists (the registry's, a test's own);
  // the cap only bounds a caller that keeps making new ones.
  constexpr size_t kKept = 16;
  static std::mutex mu;
  static std::map<std::string, std::shared_ptr<const GateIndex>, std::less<>> kept;
  std::string key = gates_key(plugins);
  {
    std::lock_guard<std::mutex> lock(mu);
    if (auto it = kept.find(key); it != kept.end()) return it->second;
  }
  auto built = std::make_shared<const GateIndex>(plugins);
  std::lock_guard<std::mutex> lock(mu);
  if (kept.size() >= kKept) kept.erase(kept.begin());
  return kept.try_emplace(std::move(key), std::move(built)).first->second;
}

GateIndex::GateIndex(std::span<const plugin::Plugin* const> plugins)
    : literals_(regex::PatternSet::ascii_case_insensitive_literals({})), patterns_(std::vector<std::string>{}) {
  Distinct literals, patterns;
  gates_.resize(plugins.size());
  for (size_t i = 0; i < plugins.size(); ++i) {
    const plugin::DetectGate gate = plugins[i]->gate();
    Gate& g = gates_[i];
    g.open = gate.open();
    g.slice_types = gate.slice_types;
    if (g.open) continue;
    size_t entry = 0;
    const auto note = [&](Distinct& distinct, std::vector<std::vector<Owner>>& owners, std::string_view text) {
      const size_t at = distinct.add(text);
      if (owners.size() <= at) owners.resize(at + 1);
      owners[at].push_back({static_cast<uint32_t>(i), entry_bit(entry++)});
    };
    for (std::string_view literal : gate.literals) note(literals, literal_owners_, literal);
    for (std::string_view pattern : gate.patterns) note(patterns, pattern_owners_, pattern);
  }
  literals_ = regex::PatternSet::ascii_case_insensitive_literals(literals.texts);
  patterns_ = regex::PatternSet(patterns.texts);
}

GateIndex::Hits GateIndex::evaluate(std::string_view text, text_slicer::SliceType type) const {
  Hits hits;
  hits.entries_.assign(gates_.size(), 0);
  std::vector<int> found_literals, found_patterns;
  // When the engine gives up on a text, every gate counts as passed.
  if (!literals_.matching(text, found_literals) || !patterns_.matching(text, found_patterns)) {
    hits.entries_.assign(gates_.size(), kEveryEntry);
    return hits;
  }
  for (int at : found_literals) {
    for (const Owner& owner : literal_owners_[static_cast<size_t>(at)]) hits.entries_[owner.plugin] |= owner.bit;
  }
  for (int at : found_patterns) {
    for (const Owner& owner : pattern_owners_[static_cast<size_t>(at)]) hits.entries_[owner.plugin] |= owner.bit;
  }
  for (size_t i = 0; i < gates_.size(); ++i) {
    const Gate& g = gates_[i];
    if (g.open || std::find(g.slice_types.begin(), g.slice_types.end(), type) != g.slice_types.end()) {
      hits.entries_[i] = kEveryEntry;
    }
  }
  return hits;
}

}  // namespace quellarix::core::plugin_dispatcher
