// Restoration: turns a CompressionOutput back into text. Token texts are
// joined, the plugins rebuild their compact forms, pipeline notes and
// dictionary references are expanded, near-duplicate lines rebuilt and the
// shielded look-alikes put back. An AI mode condenses the result for a model
// reader; strict checks can refuse references that stay unresolved.
//
// What compression and restoration guarantee together: every part of the
// input that a document carries unchanged comes back byte for byte, whatever
// it looks like, and restoring any document, however hostile, takes time
// linear in it and bounded memory.
//
//  - References are the core's. The dictionary manager never issues a
//    reference whose literal form ("$P2", "$PK1", "$M1", "$D1", "$C1", "$Q1",
//    with its whole digit run, whatever follows) occurs in the input, so no
//    word of the input is ever a key of its document's dictionary and no
//    expansion, the core's or a plugin's, can change one. A reference token
//    ends at the first character that is no letter, digit or "_": "$P1x" is
//    no reference. Plugins expand references only inside their own rows; the
//    core expands all that are left after the decoders.
//  - Decoders see only what plugins wrote. Every plugin declares the literals
//    that each compact form its decoder (Plugin::decode) rewrites contains
//    (Plugin::decoder_literals); the core adds its own ("$PL" before a blank,
//    a line end or the text's end; "// [FUZZY_DUP]"). Before any plugin or
//    the line de-duplication sees the input, compression replaces each
//    occurrence of any such literal by a shield reference "$Q{n}" standing for
//    the literal's leading characters (decoder_shield), registered with the
//    manager and kept in the dictionary's `aliases`. So every literal that a
//    document holds outside a shield was written by a plugin (or the core)
//    for its own decoder, and no decoder ever meets text that only looks like
//    its forms. The document itself carries no shield: compression writes
//    each look-alike out as it stood and names it in the metadata member
//    `as_written`, by its place among the occurrences of the decoder
//    literals in the document (token texts in order, then dictionary values
//    by map and key); restoration shields those occurrences again, under
//    fresh numbers, before anything else, so a reader gets the input's own
//    text, never longer than it. A document whose shields would not come
//    back in the same places (a plugin carried one in a form of its own)
//    keeps them and their legend in `aliases`, as documents written before
//    `as_written` did; both restore. Restoration calls a plugin's decoder
//    only when one of its literals occurs in the text (never, for a plugin
//    that declares none); a decoder that rewrites lines alone
//    (DecoderReach::Lines) is handed just the lines holding its literals,
//    one at a time, so that it costs what it rewrites, not the text the
//    decoders before it grew. A decoder that finds nothing of its own to
//    rebuild answers unchanged and nothing is copied: the text is joined for
//    a decoder shown the whole of it, and cut again only after it changed
//    something. Restoration puts the shields back as its very last text
//    step: after the decoders, the pipeline notes, the reference expansion
//    and the near-duplicate rebuild, in one pass that does not look at what
//    it puts back. A decoder must therefore key on its literals and leave every other
//    byte alone; plugins need no defence of their own.
//    Shielding the input, not the compact text, is what makes this hold for
//    lines that de-duplication turns into references and for input that a
//    plugin carries inside its own rows (escaped, or as a field), and it
//    leaves the common input, which holds no literal, as it is after one
//    pass; escaping every "$" or tagging every slice's owner would change
//    the document of every input instead. A shield covers only the literal's
//    leading characters, not its line, so the words around it, error words
//    included, stay readable and the document grows by a byte or so a
//    look-alike.
//  - One budget per call. An ExpansionBudget of expansion_limit_for(size of
//    the document) pays for every byte an expansion adds: reference values in
//    every pass, of tokens, whole text, row fields and near-duplicate bases,
//    the repeat counts of plugin rows and the shields put back. When it runs
//    out, restoration stops with ExpansionLimit rather than return a text
//    that is silently short. Allocation failure is not contained as a
//    plugin's breakdown: it leaves restoration (the module reports it).
//  - The document format adds one optional metadata member, `as_written`
//    (a list of [first occurrence, count] pairs, left out when empty). A
//    document written before shields existed has empty `aliases` and restores
//    as it always did, except where it met the faults these rules mend: a
//    reference glued to a following letter stays as written, and an
//    expansion past the budget ends it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/compression/output.hpp"
#include "core/plugin/plugin.hpp"
#include "core/plugin_dispatcher/plugin_set.hpp"
#include "core/error_isolation/safe_executor.hpp"
#include "core/rehydration_pipeline/held_lines.hpp"
#include "core/result.hpp"

namespace quellarix::core::metrics { class MetricsCollector; }

namespace quellarix::core::rehydration_pipeline {

struct RehydrationError {
  enum class Kind : uint8_t { UnknownToken, DictResolutionFailed, ExpansionLimit };
  Kind kind = Kind::UnknownToken;
  // The offending reference; for ExpansionLimit, the budget in bytes.
  std::string reference;
  std::string text() const;
};

// One restoration at a time: the budget of the running call lives here.
class RehydrationPipeline {
 public:
  // Restores with the process's plugins.
  RehydrationPipeline(std::shared_ptr<const plugin_dispatcher::PluginSet> plugins,
                      dictionary_engine::Dictionary dictionary, bool lenient);
  // With a set of these plugins of its own.
  RehydrationPipeline(plugin::PluginList plugins, dictionary_engine::Dictionary dictionary, bool lenient);
  // Not copyable or movable: the dictionary points at the pipeline's budget.
  RehydrationPipeline(const RehydrationPipeline&) = delete;
  RehydrationPipeline& operator=(const RehydrationPipeline&) = delete;

  Result<std::string, RehydrationError> rehydrate(const compression::CompressionOutput& output) const;
  // The same for a document handed over: its tokens are freed as soon as
  // they are joined, so that a large document's token list and restored
  // text never stand together.
  Result<std::string, RehydrationError> rehydrate(compression::CompressionOutput&& output) const;
  Result<std::string, RehydrationError> rehydrate_with(const compression::CompressionOutput& output,
                                                       bool ai_mode) const;
  Result<std::string, RehydrationError> rehydrate_tokens_with(const compression::TokenList& tokens,
                                                              bool ai_mode) const;

  // The plugins in the order they restore.
  std::span<const plugin::Plugin* const> plugins() const { return set_->restoration_order(); }
  // Plugins whose restoration broke down, and how often.
  const std::map<std::string, uint32_t>& decompress_failures() const { return decompress_failures_; }

 private:
  // rehydrate_with, freeing `spent` (the output's tokens, or none) once
  // they are joined.
  Result<std::string, RehydrationError> restore(const compression::CompressionOutput& output, bool ai_mode,
                                                compression::TokenList* spent) const;
  // A fresh budget for a call restoring a document of `document` bytes.
  void start_budget(size_t document) const;
  Result<std::string, RehydrationError> join_tokens(const compression::TokenList& tokens,
                                                    bool ai_mode) const;
  // Each plugin that keys on the text rebuilds its forms, by priority. What
  // it gives once the budget is spent is moot. Outside the AI mode, lines
  // the budget cannot pay for are refused before a decoder writes them.
  HeldLines run_decoders(std::string text, bool ai_mode) const;
  // Decoder `d` of the held lines' list rebuilds the lines it keys on.
  void decode_lines(const plugin::Plugin& plugin, size_t d, HeldLines& held) const;
  // The plugin's restoration of `text`; none when it breaks down (counted).
  std::optional<plugin::Decoded> decode(const plugin::Plugin& plugin, std::string_view text) const;

  // What the decoders from `from` on take from the budget at least, as far
  // as it can be told before they run, and where that stops being told: at
  // the first whole-text decoder that may run (it may rewrite any line),
  // or the end of the list. From the end, what restoration then takes for
  // the lines no decoder rewrites is added.
  struct Price {
    size_t least = 0;
    size_t stop = 0;
  };
  Price price_from(const HeldLines& held, size_t from) const;
  // What the decoder's decode_price gives; 0 when it breaks down.
  size_t decode_price(const plugin::Plugin& plugin, std::string_view text) const;
  // What expanding `text`, its pipeline notes restored, takes from the
  // budget at least.
  size_t least_expansion(std::string_view text) const;
  // The decoded text with its pipeline notes and references restored and
  // its near-duplicate lines rebuilt, written once; none when the budget
  // cannot pay for it. Each piece but the last must end with a line feed.
  // (The text as the decoders left it is moved out when nothing is to be
  // restored.)
  std::optional<std::string> restore_lines(HeldLines& decoded) const;
  // The stored value that marked line `line` stands for with `patches`
  // applied, where it can be read without its expansion: its base is its
  // one reference, whole, to a value of one line that names nothing and
  // leaves the line's items as they are. `readable` keeps what each value
  // was found to be.
  const std::string* patched_value(std::string_view line, std::string_view* patches,
                                   std::map<const std::string*, bool>& readable) const;
  // Whether a stored value holds a "Z", with which an expansion could
  // complete a near-duplicate marker.
  bool values_hold_marker_byte() const;
  RehydrationError limit_error() const;

  std::shared_ptr<const plugin_dispatcher::PluginSet> set_;
  dictionary_engine::Dictionary dictionary_;
  bool lenient_;
  error_isolation::SafeExecutor contained_;
  mutable std::map<std::string, uint32_t> decompress_failures_;
  mutable dictionary_engine::ExpansionBudget budget_{0};
  std::optional<dictionary_engine::ExpansionForecast> forecast_;
  mutable size_t budget_bytes_ = 0;
  // Whether the dictionary stores "$PL": a pipeline note, which is never
  // expanded, then looks like a reference to the pricing.
  bool notes_look_stored_ = false;
  mutable std::optional<bool> values_hold_marker_byte_;
};

namespace methods {

// The size the document has as JSON, near enough to scale the budget by.
size_t document_size(const compression::TokenList& tokens, const dictionary_engine::Dictionary& dict);
// Whether the text holds one of the literals the plugin's decoder keys on.
bool decoder_keys_on(const plugin::Plugin& plugin, std::string_view text);

// The first dictionary reference left in a text ($P12, $PK3, $D1, $M7, $C2),
// or none; in AI mode directory references are tolerated.
std::optional<std::string> find_unresolved_dict_token(std::string_view text, bool ai_mode);
// Rebuilds the lines marked as near duplicates from their base and patches.
std::string rebuild_fuzzy_duplicates(std::string_view text, const dictionary_engine::Dictionary& dict,
                                     bool ai_mode);
// The AI-mode line filter: keeps error, structural and summary lines.
std::string ai_filter_lines(std::string_view text);

}  // namespace methods

using methods::find_unresolved_dict_token;

}  // namespace quellarix::core::rehydration_pipeline
