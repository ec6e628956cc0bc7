// The nets over a whole assembled document: no dictionary entry carries a
// secret, and the document a reader gets (its token text plus one legend line
// per entry that text refers to) is never longer than the input; when it
// would be, the document is the input as one text, as a road that leaves
// every slice alone writes it.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "core/compression/output.hpp"
#include "core/redaction/redactor.hpp"

namespace quellarix::core::result_nets {

// What a reader of the document reads, in bytes: the tokens (a marker by its
// value plus 4, a shield as the text it stands for) and one legend line
// (reference, "=", expanded value, line end) per distinct entry the tokens
// refer to.
[[nodiscard]] uint64_t reader_bytes(const compression::TokenList& tokens,
                                    const dictionary_engine::Dictionary& dictionary);

// Seals `output` (tokens joined, dictionary snapshotted) for the input `input`
// of `input_bytes` bytes: every dictionary value is masked; a `tainted` entry
// (one that held part of a secret) is dropped when no token refers to it and
// otherwise shows only a secret marker; a reference token whose uses save
// less than its legend line costs is written out (its entry dropped when
// nothing else names it); then, when reader_bytes exceeds
// `input_bytes`, the tokens become the input as one text (escape sequences
// removed, secrets masked) and the dictionary empties, unless the tokens
// show more masks than that text would (secrets before size); the shields
// of its look-alikes (`aliases`) stay. Returns whether it fell back to the
// input. `input` is the text the roads read, its look-alikes shielded.
bool seal_document(compression::CompressionOutput& output, std::string_view input, uint64_t input_bytes,
                   const redaction::Redactor& redactor, const std::set<std::string>& tainted);

}  // namespace quellarix::core::result_nets
