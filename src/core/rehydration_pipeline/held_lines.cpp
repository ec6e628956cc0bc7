#include "core/rehydration_pipeline/held_lines.hpp"

#include <algorithm>
#include <optional>

namespace quellarix::core::rehydration_pipeline {

HeldLines::HeldLines(std::string text, const decoder_shield::DecoderLiterals& literals,
                     std::span<const plugin::Plugin* const> decoders)
    : text_(std::move(text)), literals_(&literals), decoders_(decoders) {
  for (std::size_t d = 0; d < std::min(decoders_.size(), kMaxDecoders); ++d) {
    bool told = false;
    for (std::string_view literal : decoders_[d]->decoder_literals()) {
      if (literal.empty()) continue;  // keys on nothing
      told = literals.is_literal(literal) && literal.find('\n') == std::string_view::npos;
      if (!told) break;
    }
    if (told) told_ |= uint64_t{1} << d;
  }
  if (told_ == 0) return;
  const std::string_view t = text_;
  for (const std::size_t begin : decoder_shield::look_alike_lines(t, 0, t.size(), literals, false)) {
    const std::size_t line_feed = t.find('\n', begin);
    const std::size_t end = line_feed == std::string_view::npos ? t.size() : line_feed + 1;
    const uint64_t keyed = keyed_by(t.substr(begin, end - begin));
    if (keyed != 0) held_.push_back(Held{begin, end, false, {}, keyed});
  }
}

uint64_t HeldLines::keyed_by(std::string_view line) const {
  uint64_t keyed = 0;
  // Every place a literal starts, and there every literal that does.
  decoder_shield::DecoderLiterals::Scan scan(*literals_, line, false);
  for (std::size_t from = 0; from < line.size() && keyed != told_;) {
    const std::optional<regex::Match> m = scan.next(from);
    if (!m) break;
    const std::string_view rest = line.substr(m->start);
    for (std::size_t d = 0; d < std::min(decoders_.size(), kMaxDecoders); ++d) {
      const uint64_t bit = uint64_t{1} << d;
      if ((told_ & bit) == 0 || (keyed & bit) != 0) continue;
      for (std::string_view literal : decoders_[d]->decoder_literals()) {
        if (!literal.empty() && rest.starts_with(literal)) {
          keyed |= bit;
          break;
        }
      }
    }
    from = m->start + 1;
  }
  return keyed;
}

std::string_view HeldLines::line(std::size_t i) const {
  const Held& h = held_[i];
  return h.rewritten ? std::string_view(h.now) : std::string_view(text_).substr(h.begin, h.end - h.begin);
}

bool HeldLines::keys_anywhere(std::size_t d) const {
  if (!tells_apart(d)) return false;
  return std::any_of(held_.begin(), held_.end(), [d](const Held& h) { return (h.keyed >> d & 1) != 0; });
}

void HeldLines::rewrite(std::size_t i, std::string line) {
  Held& h = held_[i];
  h.keyed = keyed_by(line);
  h.now = std::move(line);
  h.rewritten = true;
}

std::vector<std::string_view> HeldLines::pieces() const {
  std::vector<std::string_view> pieces;
  const std::string_view text = text_;
  std::size_t copied = 0;
  for (const Held& h : held_) {
    if (!h.rewritten) continue;
    if (h.begin > copied) pieces.push_back(text.substr(copied, h.begin - copied));
    pieces.push_back(h.now);
    copied = h.end;
  }
  if (copied < text.size() || pieces.empty()) pieces.push_back(text.substr(copied));
  return pieces;
}

bool HeldLines::pieces_are_lines() const {
  const std::vector<std::string_view> all = pieces();
  return std::all_of(all.begin(), all.end() - 1, [](std::string_view p) { return p.ends_with('\n'); });
}

std::string HeldLines::join_replacing(std::vector<std::optional<std::string>> replaced) && {
  if (std::none_of(held_.begin(), held_.end(), [](const Held& h) { return h.rewritten; }) &&
      std::none_of(replaced.begin(), replaced.end(), [](const auto& r) { return r.has_value(); })) {
    return std::move(text_);
  }
  const std::vector<std::string_view> all = pieces();
  replaced.resize(all.size());
  if (all.size() == 1 && replaced[0]) return std::move(*replaced[0]);
  std::size_t size = 0;
  for (std::size_t i = 0; i < all.size(); ++i) size += replaced[i] ? replaced[i]->size() : all[i].size();
  std::string out;
  out.reserve(size);
  // Piece by piece, each rewritten line released once it is written.
  std::size_t piece = 0;
  const auto append = [&](std::string_view text) {
    std::optional<std::string>& r = replaced[piece++];
    out.append(r ? std::string_view(*r) : text);
    if (r) std::string().swap(*r);
  };
  const std::string_view text = text_;
  std::size_t copied = 0;
  for (Held& h : held_) {
    if (!h.rewritten) continue;
    if (h.begin > copied) append(text.substr(copied, h.begin - copied));
    append(h.now);
    std::string().swap(h.now);
    copied = h.end;
  }
  if (copied < text.size() || piece == 0) append(text.substr(copied));
  held_.clear();
  std::string().swap(text_);
  return out;
}

std::string HeldLines::join() && { return std::move(*this).join_replacing({}); }

}  // namespace quellarix::core::rehydration_pipeline
