// The three nets every slice result passes through, whichever plugin made
// it, so that no plugin present or future can leak a secret, hide an error
// line or make the text longer:
//   secrets: what the redaction rules recognise is masked, in the result and
//            in text that passes through, also where it hides behind a
//            dictionary reference; what they match in the slice stays
//            hidden wherever the result moved it;
//   errors:  after a lossy result, every error line of the slice that the
//            result does not keep readable goes back in, in line order;
//   growth:  a result whose text plus the legend lines of the dictionary
//            entries it brings in is longer than the slice gives way to the
//            slice text, unless it masks what the slice text shows.
// One RoadNets serves one road or chunk: it remembers which entries that
// road's output already pays a legend line for, and which entries turned out
// to hold a secret. Not thread-safe; each chunk has its own.
#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/dictionary_manager/manager.hpp"
#include "core/plugin/plugin.hpp"
#include "core/redaction/redactor.hpp"
#include "core/result_nets/view_table.hpp"
#include "core/text_slicer/slice.hpp"


namespace quellarix::core::result_nets {

class RoadNets {
 public:
  // `manager` resolves the references results use; null when the road has
  // no dictionary. Both must outlive the nets.
  RoadNets(const redaction::Redactor& redactor, const dictionary_manager::DictionaryManager* manager)
      : redactor_(redactor), manager_(manager) {}
  RoadNets(const RoadNets&) = delete;
  RoadNets& operator=(const RoadNets&) = delete;

  // A plugin's result for `working` (the slice as the plugins saw it),
  // after the three nets. `chain` lists the plugins whose output the result
  // holds (the first plugin and the follow-ups that changed it); the error
  // net runs when any of them is lossy. A net that acts leaves one Text
  // token and notes itself in the metadata ("net.secrets", "net.errors",
  // "net.growth"). Returns whether the result is handed back: it was the
  // slice's text, or the nets left that text (masked) in its place, so it
  // refers to nothing the plugins registered for it.
  [[nodiscard]] bool settle(const text_slicer::Slice& working, plugin::CompressResult& result,
                            std::span<const plugin::Plugin* const> chain);
  // Whether `tokens`, with the legend lines of the entries they bring in
  // beyond those `input` already uses and this road already pays for, are
  // longer than `input`: the growth test of a follow-up plugin's rewrite.
  [[nodiscard]] bool grows(std::string_view input, const compression::TokenList& tokens) const;
  // A pass-through result, its secrets masked.
  void settle_passthrough(plugin::CompressResult& result);
  // What `plugin` peeled off `document`: the skin text, then the tokens the
  // inner text (`inner`) became. The skin's secrets are masked; the error
  // lines of the peeled lines (those `inner` does not hold) that neither the
  // skin nor the inner tokens keep go back in place, the lot then one Text
  // token.
  [[nodiscard]] compression::TokenList settle_peel(std::string_view document, std::string_view inner,
                                                   std::string skin, compression::TokenList inner_tokens,
                                                   const plugin::Plugin& plugin);

  // Entries whose value turned out to be (part of) a secret; the document
  // must not carry them as they are.
  [[nodiscard]] const std::set<std::string>& tainted() const { return tainted_; }

  // Forgets the entries the road's manager registered after `mark`, which
  // it is taking back: their numbers will stand for other texts.
  void forget_entries_after(const dictionary_manager::DictionaryManager::Mark& mark);

  // A set of references, looked up by view.
  struct ViewHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using ReferenceSet = std::unordered_set<std::string, ViewHash, std::equal_to<>>;

 private:
  // False when neither `text` nor its masked form can hold an error line,
  // which spares masking it for the error net.
  [[nodiscard]] bool may_lose_error_lines(std::string_view text) const;

  const redaction::Redactor& redactor_;
  const dictionary_manager::DictionaryManager* manager_;
  ReferenceSet charged_;  // entries whose legend line this road already pays
  // Tables the nets fill afresh for each result, kept for their room: the
  // references of a result, the entries looked up behind them, and those a
  // rewrite brings in.
  ViewTable used_{16};
  ViewTable looked_up_{16};
  mutable ViewTable brought_{16};
  mutable std::vector<uint8_t> unpaid_;
  std::set<std::string> tainted_;
};

}  // namespace quellarix::core::result_nets
