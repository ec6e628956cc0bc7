#include "core/result_nets/hidden_pieces.hpp"

#include <utility>

#include "core/text/text.hpp"

namespace quellarix::core::result_nets {
namespace {

// The symbols: a byte, or the word boundary.
constexpr uint32_t kBoundary = 256;
constexpr uint32_t kSymbols = 257;
constexpr uint64_t kNoKey = UINT64_MAX;

// Calls f(symbol) for each symbol of `text` until it returns false: its
// bytes, a boundary between a letter, digit or "_" and any other byte, and
// one before (after) the text where it opens (closes) with one. False when
// f stopped the walk.
template <class F>
bool for_each_symbol(std::string_view text, F&& f) {
  bool word = false;
  for (const char c : text) {
    const bool in_word = text::is_ascii_word_byte(c);
    if (in_word != word && !f(kBoundary)) return false;
    word = in_word;
    if (!f(static_cast<unsigned char>(c))) return false;
  }
  return !word || f(kBoundary);
}

}  // namespace

HiddenPieces::HiddenPieces(std::span<const std::string_view> pieces, std::string_view masked)
    : root_(kSymbols, kNone) {
  // The trie of the pieces' symbols, node 0 its root: per node the node
  // above, the symbol that leads from there, its depth and whether a piece
  // ends there.
  std::vector<uint32_t> parent{kNone}, via{0}, depth{0};
  std::vector<uint8_t> ends{0};
  size_t bytes = 0;
  for (const std::string_view piece : pieces) bytes += piece.size();
  unsigned bits = 4;
  while ((size_t{1} << bits) < 2 * bytes) ++bits;
  shift_ = 64 - bits;
  keys_.assign(size_t{1} << bits, kNoKey);
  targets_.assign(keys_.size(), kNone);
  for (const std::string_view piece : pieces) {
    uint32_t node = 0;
    for_each_symbol(piece, [&](uint32_t symbol) {
      uint32_t next = edge(node, symbol);
      if (next == kNone) {
        next = add_edge(node, static_cast<uint32_t>(parent.size()), symbol);
        parent.push_back(node);
        via.push_back(symbol);
        depth.push_back(depth[node] + 1);
        ends.push_back(0);
      }
      node = next;
      return true;
    });
    ends[node] = 1;
  }
  const size_t nodes = parent.size();

  // The nodes by depth, so that a node's failure link is found from its
  // parent's: the longest proper suffix that is in the trie as well.
  std::vector<uint32_t> at_depth;
  for (const uint32_t d : depth) {
    if (d >= at_depth.size()) at_depth.resize(d + 1, 0);
    ++at_depth[d];
  }
  uint32_t sum = 0;
  for (uint32_t& count : at_depth) sum += std::exchange(count, sum);
  std::vector<uint32_t> order(nodes);
  for (uint32_t v = 0; v < nodes; ++v) order[at_depth[depth[v]]++] = v;
  fail_.assign(nodes, 0);
  for (const uint32_t v : order) {
    if (parent[v] == kNone || parent[v] == 0) continue;
    fail_[v] = step(fail_[parent[v]], via[v]);
  }

  // Every node whose symbols the masked text shows; a node's failure link
  // is shown wherever the node is, so the walk up stops at one already seen.
  std::vector<uint8_t> seen(nodes, 0);
  seen[0] = 1;
  uint32_t state = 0;
  for_each_symbol(masked, [&](uint32_t symbol) {
    state = step(state, symbol);
    for (uint32_t t = state; seen[t] == 0; t = fail_[t]) seen[t] = 1;
    return true;
  });
  exposed_.assign(nodes, 0);
  for (const uint32_t v : order) {
    if (v == 0) continue;
    exposed_[v] = (ends[v] != 0 && seen[v] == 0) || exposed_[fail_[v]] != 0 ? 1 : 0;
    any_ = any_ || exposed_[v] != 0;
  }
}

bool HiddenPieces::shown_in(std::string_view shown) const {
  if (!any_) return false;
  uint32_t state = 0;
  return !for_each_symbol(shown, [&](uint32_t symbol) {
    state = step(state, symbol);
    return exposed_[state] == 0;
  });
}

uint32_t HiddenPieces::step(uint32_t state, uint32_t symbol) const {
  for (;;) {
    const uint32_t next = edge(state, symbol);
    if (next != kNone) return next;
    if (state == 0) return 0;
    state = fail_[state];
  }
}

uint32_t HiddenPieces::edge(uint32_t node, uint32_t symbol) const {
  if (node == 0) return root_[symbol];
  const uint64_t key = (uint64_t{node} << 9) | symbol;
  const size_t slot = slot_of(key);
  return keys_[slot] == key ? targets_[slot] : kNone;
}

uint32_t HiddenPieces::add_edge(uint32_t node, uint32_t target, uint32_t symbol) {
  if (node == 0) return root_[symbol] = target;
  if (2 * (edges_ + 1) > keys_.size()) grow();
  const uint64_t key = (uint64_t{node} << 9) | symbol;
  const size_t slot = slot_of(key);
  keys_[slot] = key;
  targets_[slot] = target;
  ++edges_;
  return target;
}

size_t HiddenPieces::slot_of(uint64_t key) const {
  const size_t mask = keys_.size() - 1;
  for (size_t i = static_cast<size_t>((key * 0x9E3779B97F4A7C15u) >> shift_);; i = (i + 1) & mask) {
    if (keys_[i] == key || keys_[i] == kNoKey) return i;
  }
}

void HiddenPieces::grow() {
  std::vector<uint64_t> keys = std::move(keys_);
  std::vector<uint32_t> targets = std::move(targets_);
  --shift_;
  keys_.assign(keys.size() * 2, kNoKey);
  targets_.assign(keys_.size(), kNone);
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == kNoKey) continue;
    const size_t slot = slot_of(keys[i]);
    keys_[slot] = keys[i];
    targets_[slot] = targets[i];
  }
}

}  // namespace quellarix::core::result_nets
