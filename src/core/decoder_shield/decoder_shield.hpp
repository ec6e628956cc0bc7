// Keeps text that merely looks like a compact form away from the decoders
// that would rewrite it. Compression replaces every literal a decoder keys on
// in the input by a shield reference ("$Q{n}") before any plugin sees the
// text, and writes the document with the look-alikes as they stood, naming
// them in its metadata (`as_written`); restoration shields them again before
// its first decoding step and puts them back after its last. The contract
// this serves is written in core/rehydration_pipeline/pipeline.hpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/compression/output.hpp"
#include "core/dictionary_engine/dictionary.hpp"
#include "core/plugin/plugin.hpp"
#include "core/regex/regex.hpp"

namespace quellarix::core::dictionary_manager {
class DictionaryManager;
}

namespace quellarix::core::decoder_shield {

// The literals restoration's own steps key on: pipeline notes ("$PL" before
// a blank or a line end; a "$PL" that ends the text is looked for apart) and
// near-duplicate lines.
std::span<const std::string_view> core_literals();

// The decoder literals of a plugin set and of the core, looked for together
// in one pass, each also with terminal escape codes between its characters
// (their removal would join it). Immutable after construction, so threads
// may share it.
class DecoderLiterals {
 public:
  explicit DecoderLiterals(const plugin::PluginList& plugins);
  // Exactly these literals besides the core's.
  explicit DecoderLiterals(std::vector<std::string> literals);

  [[nodiscard]] const std::vector<std::string>& literals() const { return literals_; }

  // Successive searches over one text, `from` growing from call to call: the
  // scan remembers where each anchor byte comes next, so that all calls
  // together cost about one pass. Holds views of the literals and the text.
  class Scan {
   public:
    Scan(const DecoderLiterals& literals, std::string_view text, bool codes);
    // The leftmost literal occurrence at or after `from`, the longest of
    // those that start there; with `codes`, also one that escape codes split.
    [[nodiscard]] std::optional<regex::Match> next(std::size_t from);

   private:
    const DecoderLiterals& literals_;
    std::string_view text_;
    bool codes_;
    std::vector<std::size_t> cursors_;  // per anchor: no anchor byte before it
  };

  // One search: Scan(*this, text, codes).next(from).
  [[nodiscard]] std::optional<regex::Match> find(std::string_view text, std::size_t from, bool codes) const;
  // Whether the match `find` gave is one of the literals itself (no escape
  // code inside).
  [[nodiscard]] bool is_literal(std::string_view matched) const;
  // Whether the text holds a terminal escape code, or a colour code without
  // its escape byte, at all.
  [[nodiscard]] static bool holds_codes(std::string_view text);
  // Whether the text holds the anchor byte of some literal: escape codes
  // stand only between a literal's characters, so a text without any finds
  // no literal, with codes or without.
  [[nodiscard]] bool may_hold_literal(std::string_view text) const;

 private:
  // Where a literal is looked for: memchr for its rarest byte, then a
  // comparison around each hit. Literals are rare in real text, so a scan
  // costs a few memchr passes.
  struct Anchor {
    char byte;
    std::vector<std::pair<std::size_t, std::size_t>> literals;  // (index, offset of the byte)
    std::size_t reach = 0;  // how far before its anchor byte a literal starts
    // The bytes that stand right after the anchor byte in some literal (all
    // of them when a literal ends with it): a hit followed by any other
    // byte starts no literal, and no literal is compared there.
    std::array<std::uint64_t, 4> follows{};
    [[nodiscard]] bool may_follow(unsigned char c) const { return (follows[c >> 6] >> (c & 63)) & 1; }
  };
  // The scan that lets escape codes split a literal, compiled when a text
  // first holds codes: most never do, and its compilation is a good part of
  // a process's first call.
  const regex::Regex& code_scan() const;

  std::vector<std::string> literals_;
  std::vector<Anchor> anchors_;
  mutable std::once_flag code_scan_compiled_;
  mutable std::optional<regex::Regex> code_scan_;
};

// `text` with every look-alike replaced by a shield that `manager` registers:
// each occurrence of a literal loses its leading characters, up to the first
// one that cannot continue a reference ("PG|" keeps its "|", "$PY|" becomes
// "$Q1|"), or, for a literal made of such characters only, the whole word it
// starts. A line whose escape codes, once removed, would join a literal is
// taken without them. Nothing when the text holds no literal: the common
// case costs one pass and no copy.
std::optional<std::string> shield_look_alikes(std::string_view text, const DecoderLiterals& literals,
                                              dictionary_manager::DictionaryManager& manager);

// shield_look_alikes in two steps, the first of which may run on stretches
// of a text at once: where the lines that hold a look-alike start, from
// `begin` up to `end` (both at line starts or the text's end), with `codes`
// telling whether the whole text holds escape codes (holds_codes); then the
// text with those lines shielded, in text order.
[[nodiscard]] std::vector<std::size_t> look_alike_lines(std::string_view text, std::size_t begin, std::size_t end,
                                                        const DecoderLiterals& literals, bool codes);
// look_alike_lines from `begin` up to `end` (both at line starts or the
// text's end), each stretch of a few kilobytes scanned with its own
// holds_codes: where no escape code stands, the scan for the literals alone
// finds the same lines as the one that lets codes split them, many times
// faster, and a text with codes mostly holds them in a few places.
[[nodiscard]] std::vector<std::size_t> look_alike_lines_by_stretch(std::string_view text, std::size_t begin,
                                                                   std::size_t end, const DecoderLiterals& literals);
std::optional<std::string> shield_lines(std::string_view text, std::span<const std::size_t> line_starts,
                                        const DecoderLiterals& literals,
                                        dictionary_manager::DictionaryManager& manager);

// The text with every shield that `aliases` knows put back, in one pass; what
// is put back is not scanned again. A shield counts only as a whole reference
// token ("$Q1x" is no shield). The bytes added are taken from `budget` when
// one is given; a shield it cannot pay for stays as written.
std::string restore_shields(std::string_view text, const dictionary_engine::StringMap& aliases,
                            dictionary_engine::ExpansionBudget* budget);

// Compression's last step: every shield of the document (token texts and
// dictionary values) written out as the look-alike it stands for, the
// shields' legend (`aliases`) emptied and `metadata.as_written` naming the
// look-alikes, so that what a reader gets is exactly as long as what it
// stands for. The look-alikes are named by their place among the
// occurrences of `literals` in the document (shield_as_written counts
// them). A document whose shields would not come back in the same places
// (a plugin carried one in a form of its own) keeps its shields and legend.
void write_look_alikes_as_written(compression::CompressionOutput& output, const DecoderLiterals& literals);
// The same, the token texts written out in stretches through `run`; the
// document is the same whatever runs them.
void write_look_alikes_as_written(compression::CompressionOutput& output, const DecoderLiterals& literals,
                                  const regex::RunEach& run);

// Restoration's first step, for a document that names look-alikes in
// `metadata.as_written`: `tokens` and `dictionary` (the document's, which a
// restoration may hold apart) with those look-alikes behind fresh shields,
// registered in `dictionary.aliases` under numbers the document does not
// spell, and `as_written` cleared; restoration then goes on as for any
// shielded document. Ranges past the document's occurrences name nothing.
void shield_as_written(compression::TokenList& tokens, dictionary_engine::Dictionary& dictionary,
                       compression::CompressionMetadata& metadata, const DecoderLiterals& literals);

}  // namespace quellarix::core::decoder_shield
