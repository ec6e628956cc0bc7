// The nets over a whole assembled document: no dictionary entry carries a
// secret, and the document a reader gets (its token text plus one legend line
// per entry that text refers to) is never longer than the input; when it
// would be, the document is the input as one text, as a road that leaves
// every slice alone writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/compression/output.hpp"
#include "core/redaction/redactor.hpp"
#include "core/result_nets/references.hpp"

namespace quellarix::core::result_nets {

// Runs work(i) for every i below `count`, on several threads at once or one
// after another, and returns when all are done. The nets split long token
// lists into stretches this runs; their results never depend on the order.
using RunEach = std::function<void(size_t count, const std::function<void(size_t)>& work)>;

// Runs the work on the calling thread, in index order.
void run_in_turn(size_t count, const std::function<void(size_t)>& work);

// What a reader of the document reads, in bytes: the tokens (a marker by its
// value plus 4, a shield as the text it stands for) and one legend line
// (reference, "=", expanded value, line end) per distinct entry the tokens
// refer to.
[[nodiscard]] uint64_t reader_bytes(const compression::TokenList& tokens,
                                    const dictionary_engine::Dictionary& dictionary,
                                    const RunEach& run = run_in_turn);

// What masking makes of a road's input, as the seal weighs the entries
// against it: the lines masking changed, and the input masked whole where
// it was masked whole. It
// depends on the input alone, so a caller may have it made beside the roads
// (mask_input) and hand it to the seal. Holds views of the input, which must
// outlive it.
struct MaskedInput {
  struct Line {
    std::string_view original;
    std::string masked;
  };
  // The input masking was asked of.
  std::string_view input;
  // The input masked; empty when masking changes no line, and when a long
  // input was masked in stretches (the changed lines then tell all of it).
  std::string whole;
  // The lines masking changed, in input order: those text::split_lines
  // gives of the input and of the input masked, or, when a match spanned
  // lines, each line masked on its own.
  std::vector<Line> changed;
  // The changed lines as they were, each followed by a line feed.
  std::string changed_text;

  // Whether the input as masking leaves it holds `value` (a text without a
  // line feed).
  [[nodiscard]] bool shows(std::string_view value) const;
};

// The MaskedInput of `input`; long inputs are masked and compared in
// stretches through `run`, and where they can be masked in stretches
// (Redactor::redact_in_stretches), no whole masked copy is made.
[[nodiscard]] MaskedInput mask_input(std::string_view input, const redaction::Redactor& redactor,
                                     const RunEach& run = run_in_turn);

// Seals `output` (tokens joined, dictionary snapshotted) for the input `input`
// of `input_bytes` bytes: every dictionary value is masked; a `tainted` entry
// (one that held part of a secret), and an entry whose value stood in
// `input` only where masking hides it, is dropped when no token refers to it
// and otherwise shows only a secret marker; a reference token whose uses save
// less than its legend line costs is written out (its entry dropped when
// nothing else names it); every entry that no token refers to, directly or
// through another entry, leaves (whatever registered it, the document does
// not use it); then, when reader_bytes exceeds
// `input_bytes`, the tokens become the input as one text (escape sequences
// removed, secrets masked) and the dictionary empties, unless the tokens
// show more masks than that text would (secrets before size); the shields
// of its look-alikes (`aliases`) stay. Returns whether it fell back to the
// input. `input` is the text the roads read, its look-alikes shielded.
// The passes over a long token list run in stretches through `run`; the
// document is the same whatever runs them. Before any of this, the tokens of
// `numbering`'s stretches get the document's reference numbers (the entries
// of `tainted` and the dictionary carry them already). Entries that leave
// leave their numbers unused: the others keep theirs.
// `masked`, when given, is mask_input(input, redactor); the seal makes it
// itself otherwise, when the tokens show a mask.
bool seal_document(compression::CompressionOutput& output, std::string_view input, uint64_t input_bytes,
                   const redaction::Redactor& redactor, const std::set<std::string>& tainted,
                   const RunEach& run = run_in_turn, ChunkNumbering numbering = {},
                   const MaskedInput* masked = nullptr);

}  // namespace quellarix::core::result_nets
