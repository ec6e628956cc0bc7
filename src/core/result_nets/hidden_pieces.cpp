#include "core/result_nets/hidden_pieces.hpp"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "core/dedup_engine/hash_set.hpp"
#include "core/text/text.hpp"

namespace quellarix::core::result_nets {
namespace {

// The symbols: a byte, or the word boundary.
constexpr uint32_t kBoundary = 256;
constexpr uint32_t kSymbols = 257;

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

template <class F>
bool HiddenPieces::walk(std::string_view text, F&& f) const {
  // A byte where no piece starts, read from the root, leads back to the
  // root: the root's edges are the pieces' first symbols, a byte or (before
  // a letter, digit or "_") the boundary, whose node leads on only by the
  // pieces' first bytes.
  uint32_t state = 0;
  bool word = false;  // whether the byte before is a letter, digit or "_"
  size_t at = 0;
  while (at < text.size()) {
    if (state == 0 && !starts_[static_cast<unsigned char>(text[at])]) {
      while (++at < text.size() && !starts_[static_cast<unsigned char>(text[at])]) {
      }
      word = text::is_ascii_word_byte(text[at - 1]);
      if (at == text.size()) break;
    }
    const char c = text[at++];
    const bool in_word = text::is_ascii_word_byte(c);
    if (in_word != word) {
      state = step(state, kBoundary);
      if (!f(state)) return false;
    }
    word = in_word;
    state = step(state, static_cast<unsigned char>(c));
    if (!f(state)) return false;
  }
  return !word || f(step(state, kBoundary));
}

HiddenPieces::HiddenPieces(std::span<const std::string_view> pieces)
    : parent_{kNone}, via_{0}, root_(kSymbols, kNone) {
  // The trie of the pieces' symbols, node 0 its root; per node its depth.
  std::vector<uint32_t> depth{0};
  ends_.push_back(0);
  size_t bytes = 0;
  for (const std::string_view piece : pieces) bytes += piece.size();
  unsigned bits = 4;
  while ((size_t{1} << bits) < bytes) ++bits;
  shift_ = 64 - bits;
  slots_.assign(size_t{1} << bits, kNone);
  for (const std::string_view piece : pieces) {
    starts_[static_cast<unsigned char>(piece.front())] = true;
    uint32_t node = 0;
    for_each_symbol(piece, [&](uint32_t symbol) {
      uint32_t next = edge(node, symbol);
      if (next == kNone) {
        next = add_node(node, symbol);
        depth.push_back(depth[node] + 1);
        ends_.push_back(0);
      }
      node = next;
      return true;
    });
    ends_[node] = 1;
  }
  const size_t nodes = parent_.size();

  // The nodes by depth, so that a node's failure link is found from its
  // parent's: the longest proper suffix that is in the trie as well.
  order_.resize(nodes);
  {
    std::vector<uint32_t> at_depth;
    for (const uint32_t d : depth) {
      if (d >= at_depth.size()) at_depth.resize(d + 1, 0);
      ++at_depth[d];
    }
    uint32_t sum = 0;
    for (uint32_t& count : at_depth) sum += std::exchange(count, sum);
    for (uint32_t v = 0; v < nodes; ++v) order_[at_depth[depth[v]]++] = v;
  }
  fail_.assign(nodes, 0);
  for (const uint32_t v : order_) {
    if (v != 0 && parent_[v] != 0) fail_[v] = step(fail_[parent_[v]], via_[v]);
  }
  seen_.assign(nodes, 0);
  seen_[0] = 1;
  mark_exposed();
}

void HiddenPieces::set_aside_shown_in(std::string_view masked) {
  // A node's failure link is shown wherever the node is, so the walk up
  // stops at one already seen.
  walk(masked, [&](uint32_t state) {
    for (uint32_t t = state; seen_[t] == 0; t = fail_[t]) seen_[t] = 1;
    return true;
  });
  mark_exposed();
}

void HiddenPieces::mark_exposed() {
  exposed_.assign(parent_.size(), 0);
  any_ = false;
  for (const uint32_t v : order_) {
    if (v == 0) continue;
    exposed_[v] = (ends_[v] != 0 && seen_[v] == 0) || exposed_[fail_[v]] != 0 ? 1 : 0;
    any_ = any_ || exposed_[v] != 0;
  }
}

bool HiddenPieces::shown_in(std::string_view shown) const {
  if (!any_) return false;
  return !walk(shown, [&](uint32_t state) { return exposed_[state] == 0; });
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
  return node == 0 ? root_[symbol] : slots_[slot_of(node, symbol)];
}

uint32_t HiddenPieces::add_node(uint32_t node, uint32_t symbol) {
  const auto made = static_cast<uint32_t>(parent_.size());
  parent_.push_back(node);
  via_.push_back(static_cast<uint16_t>(symbol));
  if (node == 0) return root_[symbol] = made;
  // The table stays at most half full.
  if (2 * size_t{made} > slots_.size()) grow();
  slots_[slot_of(node, symbol)] = made;
  return made;
}

size_t HiddenPieces::slot_of(uint32_t node, uint32_t symbol) const {
  const size_t mask = slots_.size() - 1;
  const uint64_t key = (uint64_t{node} << 9) | symbol;
  for (size_t i = static_cast<size_t>((key * 0x9E3779B97F4A7C15u) >> shift_);; i = (i + 1) & mask) {
    const uint32_t at = slots_[i];
    if (at == kNone || (parent_[at] == node && via_[at] == symbol)) return i;
  }
}

void HiddenPieces::grow() {
  --shift_;
  slots_.assign(slots_.size() * 2, kNone);
  for (uint32_t v = 1; v < parent_.size(); ++v) {
    if (parent_[v] != 0) slots_[slot_of(parent_[v], via_[v])] = v;
  }
}

bool may_show_any(std::span<const std::string_view> pieces, std::string_view text) {
  // What a piece is looked up by: the whole piece (letters, digits and "_"
  // alone), or its first kPrefixBytes bytes.
  constexpr size_t kPrefixBytes = 8;
  const auto hash = [](std::string_view bytes) { return std::hash<std::string_view>{}(bytes); };
  const auto is_word = [](char c) { return text::is_ascii_word_byte(c); };
  dedup_engine::HashSet64 words, at_word_start, elsewhere;
  std::array<bool, 256> opens_elsewhere{};
  std::vector<std::string_view> short_pieces;
  for (const std::string_view piece : pieces) {
    if (std::all_of(piece.begin(), piece.end(), is_word)) {
      words.insert(hash(piece));
    } else if (piece.size() < kPrefixBytes) {
      short_pieces.push_back(piece);
    } else if (is_word(piece.front())) {
      at_word_start.insert(hash(piece.substr(0, kPrefixBytes)));
    } else {
      elsewhere.insert(hash(piece.substr(0, kPrefixBytes)));
      opens_elsewhere[static_cast<unsigned char>(piece.front())] = true;
    }
  }
  const auto prefix_at = [&](const dedup_engine::HashSet64& prefixes, size_t at) {
    return prefixes.size() > 0 && text.size() - at >= kPrefixBytes &&
           prefixes.contains(hash(text.substr(at, kPrefixBytes)));
  };
  for (size_t at = 0; at < text.size();) {
    if (!is_word(text[at])) {
      if (opens_elsewhere[static_cast<unsigned char>(text[at])] && prefix_at(elsewhere, at)) return true;
      ++at;
      continue;
    }
    // A word of the text, from its edge: where a piece that opens with a
    // word byte may start.
    size_t end = at + 1;
    while (end < text.size() && is_word(text[end])) ++end;
    if ((words.size() > 0 && words.contains(hash(text.substr(at, end - at)))) || prefix_at(at_word_start, at)) {
      return true;
    }
    at = end;
  }
  return !short_pieces.empty() && HiddenPieces(short_pieces).shown_in(text);
}

}  // namespace quellarix::core::result_nets
