#include "core/rehydration_pipeline/held_lines.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <iterator>
#include <utility>

namespace quellarix::core::rehydration_pipeline {

namespace {

// Calls `visit` with the place of each occurrence of `c` in `text` that the
// next byte may follow, in order, while it returns true: bit b of `second`
// (four words) is set for each byte b that may, and all are set when the
// end of the text may. Most occurrences are turned away here, in the loop
// that finds them.
template <typename Visit>
void for_each_byte_followed(std::string_view text, char c, const uint64_t (&second)[4], Visit&& visit) {
  const char* const base = text.data();
  const char* const end = base + text.size();
  if (text.empty()) return;
  for (auto* p = static_cast<const char*>(std::memchr(base, c, text.size())); p != nullptr;
       p = p + 1 == end ? nullptr : static_cast<const char*>(std::memchr(p + 1, c, static_cast<std::size_t>(end - p - 1)))) {
    if (p + 1 == end) {
      if (second[0] != ~uint64_t{0}) return;
    } else {
      const auto b = static_cast<unsigned char>(p[1]);
      if ((second[b >> 6] >> (b & 63) & 1) == 0) continue;
    }
    if (!visit(static_cast<std::size_t>(p - base))) return;
  }
}

// A few bytes such that each of the literals holds one of them, so that a
// text holding none of these bytes holds none of the literals. Marks that
// texts hold less often than letters, digits and blanks are taken first,
// one many literals share ("|" of the rows) before others; a literal with
// no mark gives its first byte.
std::string covering_bytes(std::vector<std::string_view> literals) {
  const auto is_mark = [](unsigned char b) { return b > 0x20 && b < 0x7f && std::isalnum(b) == 0; };
  std::erase_if(literals, [](std::string_view l) { return l.empty(); });
  std::string bytes;
  while (!literals.empty()) {
    std::array<std::size_t, 256> holding{};
    for (std::string_view literal : literals) {
      std::array<bool, 256> seen{};
      for (const char c : literal) {
        const auto b = static_cast<unsigned char>(c);
        if (is_mark(b) && !seen[b]) holding[b] += 1;
        seen[b] = true;
      }
    }
    const auto most = std::max_element(holding.begin(), holding.end());
    const char key = *most != 0 ? static_cast<char>(most - holding.begin()) : literals.front()[0];
    bytes.push_back(key);
    std::erase_if(literals, [key](std::string_view l) { return l.find(key) != std::string_view::npos; });
  }
  return bytes;
}

}  // namespace

HeldLines::HeldLines(std::string text, std::span<const plugin::Plugin* const> decoders, std::size_t first)
    : text_(std::move(text)), decoders_(decoders) {
  // Every literal of the decoders from `first` on, by its first byte: a told
  // decoder's marks the lines that hold it, a whole-text decoder's marks the
  // decoder as one that may key on the text. One walk per first byte serves
  // both, instead of a search per literal for each whole-text decoder.
  struct Literal {
    std::string_view text;
    uint64_t bit;
    bool told;
    // The byte the walk looks for: the first, or for a whole-text decoder's
    // literal its "$" (rarer than most first bytes: "paths: $P" is looked
    // for at each "$" the references already bring, not at each "p").
    std::size_t anchor;
    char key() const { return text[anchor]; }
    bool anchored_last() const { return anchor + 1 == text.size(); }
  };
  // Kept between calls (cleared on entry): no allocation per text. Nothing
  // the loop below calls builds another list of held lines.
  thread_local std::vector<Literal> all;
  all.clear();
  std::string told_first_bytes;
  const std::size_t last = std::min(decoders_.size(), kMaxDecoders);
  for (std::size_t d = first; d < last; ++d) {
    const plugin::Plugin& plugin = *decoders_[d];
    const auto own = plugin.decoder_literals();
    const bool lines = plugin.decoder_reach() == plugin::DecoderReach::Lines &&
                       std::any_of(own.begin(), own.end(), [](std::string_view l) { return !l.empty(); }) &&
                       std::none_of(own.begin(), own.end(), [](std::string_view l) {
                         // A few bytes each: looked at in place rather than through memchr.
                         return std::find(l.begin(), l.end(), '\n') != l.end();
                       });
    if (lines) told_ |= uint64_t{1} << d;
    looked_ |= uint64_t{1} << d;
    for (std::string_view literal : own) {
      if (literal.empty()) continue;
      const std::size_t dollar = lines ? 0 : literal.find('$');
      all.push_back(Literal{literal, uint64_t{1} << d, lines, dollar == std::string_view::npos ? 0 : dollar});
      if (lines && told_first_bytes.find(literal[0]) == std::string::npos) told_first_bytes.push_back(literal[0]);
    }
  }
  // A line is held once, with every told decoder whose literal it holds.
  const std::string_view t = text_;
  // A few dozen literals at most: sorted in place, in declared order within
  // a first byte.
  for (std::size_t i = 1; i < all.size(); ++i) {
    for (std::size_t j = i; j > 0 && all[j - 1].key() > all[j].key(); --j) std::swap(all[j - 1], all[j]);
  }
  for (std::size_t from = 0, to = 0; from < all.size(); from = to) {
    const char first_byte = all[from].key();
    while (to < all.size() && all[to].key() == first_byte) ++to;
    const std::span<const Literal> literals(all.data() + from, to - from);
    // The whole-text decoders this byte may still show present.
    uint64_t open = 0;
    bool any_told = false;
    for (const Literal& l : literals) {
      if (l.told) {
        any_told = true;
      } else {
        open |= l.bit;
      }
    }
    // The second bytes this byte's literals go on with: most occurrences of
    // a first byte ("$" of a reference) are turned away by the next byte.
    uint64_t second[4] = {0, 0, 0, 0};
    for (const Literal& l : literals) {
      if (l.anchored_last()) {
        std::fill(std::begin(second), std::end(second), ~uint64_t{0});
        break;
      }
      const auto b = static_cast<unsigned char>(l.text[l.anchor + 1]);
      second[b >> 6] |= uint64_t{1} << (b & 63);
    }
    // Which of them go on with each second byte (bit i: literal i), so that
    // an occurrence is compared with those alone: a reference "$P12" only
    // with the literals that start "$P". (A byte of more than 64 literals,
    // which no plugin set declares, compares each.)
    const bool by_second = literals.size() <= 64;
    // Kept between groups and calls, all zero but while a group is walked
    // (its entries are cleared after it): no kilobytes cleared per group.
    thread_local std::array<uint64_t, 256> going_on{};
    struct Cleared {  // however the walk ends
      std::span<const Literal> literals;
      ~Cleared() {
        for (const Literal& l : literals) {
          if (!l.anchored_last()) going_on[static_cast<unsigned char>(l.text[l.anchor + 1])] = 0;
        }
      }
    } const cleared{literals};
    uint64_t single = 0;  // the literals of one byte
    for (std::size_t i = 0; by_second && i < literals.size(); ++i) {
      if (literals[i].anchored_last()) {
        single |= uint64_t{1} << i;
      } else {
        going_on[static_cast<unsigned char>(literals[i].text[literals[i].anchor + 1])] |= uint64_t{1} << i;
      }
    }
    for_each_byte_followed(t, first_byte, second, [&](std::size_t at) {
      uint64_t keyed = 0;
      const std::string_view rest = t.substr(at);
      const auto compare = [&](const Literal& l) {
        if (!l.told && (open & l.bit) == 0) return;
        // A told literal is anchored at its first byte: its place is `at`.
        if (at < l.anchor || !t.substr(at - l.anchor).starts_with(l.text)) return;
        present_ |= l.bit;
        if (l.told) {
          keyed |= l.bit;
        } else {
          open &= ~l.bit;
        }
      };
      if (by_second) {
        uint64_t candidates = single;
        if (rest.size() > 1) candidates |= going_on[static_cast<unsigned char>(rest[1])];
        for (; candidates != 0; candidates &= candidates - 1) {
          compare(literals[static_cast<std::size_t>(__builtin_ctzll(candidates))]);
        }
      } else {
        for (const Literal& l : literals) compare(l);
      }
      if (keyed == 0) return any_told || open != 0;  // else nothing is left to find with this byte
      // A line of many literals is looked for its ends once.
      if (!held_.empty() && held_.back().begin <= at && at < held_.back().end) {
        held_.back().keyed |= keyed;
        return true;
      }
      const std::size_t begin = at == 0 ? 0 : t.rfind('\n', at - 1) + 1;
      const std::size_t line_feed = t.find('\n', at);
      held_.push_back(Held{begin, line_feed == std::string_view::npos ? t.size() : line_feed + 1, keyed, {}});
      return true;
    });
  }
  if (told_first_bytes.size() > 1) {
    // Each first byte found its lines in order; together they are sorted
    // and a line found twice is held once.
    std::sort(held_.begin(), held_.end(), [](const Held& a, const Held& b) { return a.begin < b.begin; });
    std::vector<Held> merged;
    for (Held& h : held_) {
      if (!merged.empty() && merged.back().begin == h.begin) {
        merged.back().keyed |= h.keyed;
      } else {
        merged.push_back(std::move(h));
      }
    }
    held_ = std::move(merged);
  }
}

std::string_view HeldLines::line(std::size_t i) const {
  const Held& h = held_[i];
  return h.now.data() != nullptr ? h.now : std::string_view(text_).substr(h.begin, h.end - h.begin);
}

std::string_view HeldLines::keep(std::string line) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  // A line of a few kilobytes is kept in its own string, moved, not copied:
  // its allocation is paid for already. (Such a string is never in the
  // short-string buffer, so moving the list of strings moves no line's bytes.)
  constexpr std::size_t kOwnString = std::size_t{4} << 10;
  if (line.empty()) return std::string_view("", 0);
  if (line.size() >= kOwnString) {
    store_.push_back(std::move(line));
    return store_.back();
  }
  if (store_.empty() || store_.back().capacity() - store_.back().size() < line.size()) {
    store_.emplace_back().reserve(kBlock);
  }
  std::string& block = store_.back();
  const std::size_t at = block.size();
  block.append(line);
  return std::string_view(block).substr(at);
}

bool HeldLines::keys_anywhere(std::size_t d) const {
  if (!tells_apart(d)) return false;
  return std::any_of(held_.begin(), held_.end(), [d](const Held& h) { return (h.keyed >> d & 1) != 0; });
}

bool HeldLines::may_hold(std::size_t d) const {
  const std::span<const std::string_view> literals = decoders_[d]->decoder_literals();
  const auto in = [literals](std::string_view text) {
    return std::any_of(literals.begin(), literals.end(), [text](std::string_view l) {
      return !l.empty() && text.find(l) != std::string_view::npos;
    });
  };
  // The text as cut (rewritten lines as they were, which may only say yes
  // too often), then the rewritten lines that may hold a later literal.
  if (d < kMaxDecoders && (looked_ >> d & 1) != 0) {
    if ((present_ >> d & 1) != 0) return true;
  } else if (in(text_)) {
    return true;
  }
  if (!rewritten_) return false;
  if (std::any_of(literals.begin(), literals.end(),
                  [](std::string_view l) { return l.find('\n') != std::string_view::npos; })) {
    return true;
  }
  return std::any_of(held_.begin(), held_.end(),
                     [&in](const Held& h) { return h.now.data() != nullptr && !h.clean && in(h.now); });
}

void HeldLines::rewrite(std::size_t i, std::size_t d, std::string line) {
  Held& h = held_[i];
  // What a decoder wrote may hold the literals of one that comes later.
  h.keyed = 0;
  if (later_key_bytes_.empty()) {
    later_key_bytes_.resize(decoders_.size());
    std::vector<std::string_view> later;
    for (std::size_t after = decoders_.size(); after-- > 1;) {
      const auto own = decoders_[after]->decoder_literals();
      later.insert(later.end(), own.begin(), own.end());
      later_key_bytes_[after - 1] = covering_bytes(later);
    }
  }
  const std::string& later_bytes = later_key_bytes_[d];
  h.clean = std::none_of(later_bytes.begin(), later_bytes.end(),
                         [&line](char c) { return line.find(c) != std::string::npos; });
  for (std::size_t later = d + 1; !h.clean && later < std::min(decoders_.size(), kMaxDecoders); ++later) {
    if (!tells_apart(later)) continue;
    for (std::string_view literal : decoders_[later]->decoder_literals()) {
      if (!literal.empty() && line.find(literal) != std::string::npos) {
        h.keyed |= uint64_t{1} << later;
        break;
      }
    }
  }
  h.now = keep(std::move(line));
  rewritten_ = true;
}

std::size_t HeldLines::first_keyed(std::size_t i, std::size_t from) const {
  if (from >= kMaxDecoders) return kMaxDecoders;
  const uint64_t keyed = held_[i].keyed & told_ & (~uint64_t{0} << from);
  return keyed == 0 ? kMaxDecoders : static_cast<std::size_t>(__builtin_ctzll(keyed));
}

std::vector<std::string_view> HeldLines::pieces() const { return pieces_left_to(kMaxDecoders); }

std::vector<std::string_view> HeldLines::pieces_left_to(std::size_t from) const {
  std::vector<std::string_view> pieces;
  const std::string_view text = text_;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < held_.size(); ++i) {
    const Held& h = held_[i];
    const bool left_out = first_keyed(i, from) != kMaxDecoders;
    if (h.now.data() == nullptr && !left_out) continue;
    if (h.begin > copied) pieces.push_back(text.substr(copied, h.begin - copied));
    if (!left_out && !h.now.empty()) pieces.push_back(h.now);
    copied = h.end;
  }
  if (copied < text.size() || pieces.empty()) pieces.push_back(text.substr(copied));
  return pieces;
}

bool HeldLines::pieces_are_lines() const {
  if (!rewritten_) return true;
  const std::vector<std::string_view> all = pieces();
  return std::all_of(all.begin(), all.end() - 1, [](std::string_view p) { return p.ends_with('\n'); });
}

std::string HeldLines::write() const {
  const std::vector<std::string_view> all = pieces();
  std::size_t size = 0;
  for (std::string_view piece : all) size += piece.size();
  std::string out;
  out.reserve(size);
  for (std::string_view piece : all) out.append(piece);
  return out;
}

std::string HeldLines::joined() const { return rewritten_ ? write() : text_; }

std::string HeldLines::join() && {
  if (!rewritten_) return std::move(text_);
  std::string out = write();
  held_.clear();
  store_.clear();
  rewritten_ = false;
  std::string().swap(text_);
  return out;
}

}  // namespace quellarix::core::rehydration_pipeline
