#include "core/result_nets/slice_nets.hpp"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/redaction/rules.hpp"
#include "core/result_nets/error_lines.hpp"
#include "core/result_nets/hidden_pieces.hpp"
#include "core/result_nets/references.hpp"
#include "core/result_nets/slice_masks.hpp"
#include "core/result_nets/view_table.hpp"
#include "core/text/text.hpp"

namespace quellarix::core::result_nets {
namespace {

using compression::Token;
using compression::TokenKind;
using compression::TokenList;
using dictionary_engine::Dictionary;

bool text_only(const TokenList& tokens) {
  return std::all_of(tokens.begin(), tokens.end(), [](const Token& t) { return t.kind == TokenKind::Text; });
}

// Every token's text, one after the other; references stay as written.
std::string joined(const TokenList& tokens, char separator) {
  std::string out;
  for (const Token& t : tokens) {
    if (!out.empty() && separator != '\0') out.push_back(separator);
    out.append(t.str());
  }
  return out;
}

// The result as a reader meets it: texts as written, a reference token by
// its expanded value, a marker by its value.
std::string reader_text(const TokenList& tokens, const Dictionary& entries) {
  std::string out;
  for (const Token& t : tokens) {
    if (t.kind == TokenKind::DictRef) {
      out.append(entries.resolve(t.str()).value_or(std::string(t.str())));
    } else {
      out.append(t.str());
    }
  }
  return out;
}

void note(plugin::CompressResult& result, std::string_view key, std::string value) {
  if (!result.metadata) result.metadata.emplace();
  (*result.metadata)[std::string(key)] = std::move(value);
}

bool any_lossy(std::span<const plugin::Plugin* const> chain) {
  return std::any_of(chain.begin(), chain.end(),
                     [](const plugin::Plugin* p) { return p->fidelity() == plugin::Fidelity::Lossy; });
}

// The text with every reference written out.
std::string expanded(std::string_view text, const Dictionary& entries) {
  std::string out;
  if (!expand_one_pass(text, entries, out)) out = entries.resolve_recursive(text);
  return out;
}

// The lines of what the masks of a slice stand for, trimmed, each once: a
// block's body lines each on their own, as a plugin may move them apart.
std::vector<std::string_view> hidden_lines(const std::vector<std::string>& hidden) {
  ViewTable lines(hidden.size());
  for (const std::string& stretch : hidden) {
    for (const std::string_view line : text::split_lines(stretch)) {
      const std::string_view piece = text::trim(line);
      if (!piece.empty()) lines.insert(piece);
    }
  }
  return lines.texts();
}

// The masked form of `text`, or nothing when it holds no secret. A secret
// may sit in the text or, when a plugin moved it into the dictionary, behind
// a reference: then the references are written out and the whole masked,
// and the entries whose values the masking touched are added to `tainted`.
// `text_alone` tells whether the answer is that of the text on its own
// (no reference it holds resolves, or no cue stands anywhere), `own_cue`
// whether the text itself holds a cue. `used`, when given, holds the
// references of the text, each once.
std::optional<std::string> mask_secrets(const redaction::Redactor& redactor, std::string_view text,
                                        const Dictionary& entries, std::set<std::string>& tainted,
                                        bool& text_alone, bool& own_cue, const ViewTable* used) {
  // No rule can match where neither the text nor a value it refers to holds
  // a cue (a cue split by a reference is no cue of either side).
  // Both only ever turn true: once they are, no reference can tell more.
  bool refers = false, cued = redactor.may_hold_secret(text);
  own_cue = cued;
  // A text names the same entry again and again (one path per line): the
  // entry just looked at tells nothing new.
  // Without a budget a lookup costs nothing and answers the same each time.
  const bool free_lookups = entries.budget == nullptr;
  std::string_view last_ref;
  const auto look = [&](std::string_view ref) {
    if ((refers && cued) || (free_lookups && ref == last_ref)) return;
    last_ref = ref;
    if (!free_lookups) {
      if (const std::optional<std::string> value = entries.resolve(ref)) {
        refers = true;
        cued = cued || redactor.may_hold_secret(*value);
      }
      return;
    }
    // A stored value without references is its own expansion: read where
    // it stands.
    const dictionary_engine::StringMap* map = entries.map_for_reference(ref);
    if (map == nullptr) return;
    const auto it = map->find(std::string(ref));
    if (it == map->end()) return;
    refers = true;
    if (cued) return;
    if (it->second.find('$') == std::string::npos) {
      cued = redactor.may_hold_secret(it->second);
    } else if (const std::optional<std::string> value = entries.resolve(ref)) {
      cued = redactor.may_hold_secret(*value);
    }
  };
  // Each reference once tells as much as every use of it.
  if (used != nullptr && free_lookups) {
    for (const std::string_view ref : used->texts()) {
      if (refers && cued) break;
      look(ref);
    }
  } else {
    for_each_reference(text, look);
  }
  text_alone = !refers || !cued;
  if (!cued) return std::nullopt;
  if (!refers) return redactor.redact_changed(text);
  std::optional<std::string> changed = redactor.redact_changed(expanded(text, entries));
  if (!changed) return std::nullopt;
  std::string masked_expanded = std::move(*changed);
  std::string masked = redactor.redact(text);
  if (entries.resolve_recursive(masked) == masked_expanded) return masked;
  for_each_reference(text, [&](std::string_view ref) {
    const std::optional<std::string> value = entries.resolve(ref);
    if (value && masked_expanded.find(*value) == std::string::npos) tainted.emplace(ref);
  });
  return masked_expanded;
}

// The text as the chain's own restoration renders it (each plugin's
// decompress in ascending priority, then the references expanded); empty
// when a restoration breaks down.
std::string restored_view(std::string text, std::span<const plugin::Plugin* const> chain,
                          const Dictionary& entries) {
  std::vector<const plugin::Plugin*> order(chain.begin(), chain.end());
  std::stable_sort(order.begin(), order.end(),
                   [](const plugin::Plugin* a, const plugin::Plugin* b) { return a->priority() < b->priority(); });
  try {
    for (const plugin::Plugin* p : order) text = p->decompress(text, entries);
    std::string expanded;
    if (expand_one_pass(text, entries, expanded)) return expanded;
    return entries.resolve_recursive(text);
  } catch (...) {
    return {};
  }
}

// The size of the expanded value of `ref`, as entries.resolve(ref) would
// return it; none when it is unknown. Entries without a budget.
std::optional<size_t> expanded_size(const Dictionary& entries, std::string_view ref) {
  const dictionary_engine::StringMap* map = entries.map_for_reference(ref);
  if (map == nullptr) return std::nullopt;
  const auto it = map->find(std::string(ref));
  if (it == map->end()) return std::nullopt;
  if (it->second.find('$') == std::string::npos) return it->second.size();
  const std::optional<std::string> value = entries.resolve(ref);
  return value ? std::optional<size_t>(value->size()) : std::nullopt;
}

// The legend bytes of the entries behind `ref` when it is not yet paid for,
// which then goes to `fresh`.
uint64_t legend_of(std::string_view ref, const Dictionary& entries, const RoadNets::ReferenceSet& charged,
                   std::vector<std::string>& fresh) {
  if (charged.contains(ref)) return 0;
  const std::optional<size_t> value = expanded_size(entries, ref);
  if (!value) return 0;
  fresh.emplace_back(ref);
  return ref.size() + 1 + *value + 1;
}

// The legend bytes of the entries the tokens refer to that are not yet paid
// for; their references are added to `fresh`.
// `counted` is a table to work in, emptied first.
uint64_t legend_cost(const TokenList& tokens, const Dictionary& entries, const RoadNets::ReferenceSet& charged,
                     std::vector<std::string>& fresh, ViewTable& counted) {
  uint64_t cost = 0;
  counted.clear();
  for (const Token& t : tokens) {
    for_each_reference(t.str(), [&](std::string_view ref) {
      if (counted.insert(ref)) cost += legend_of(ref, entries, charged, fresh);
    });
  }
  return cost;
}

// For each line of `document`, whether `inner` does not hold it (compared
// trimmed, each inner line used once): the lines a peel took off.
std::vector<bool> lines_outside(std::string_view document, std::string_view inner) {
  std::unordered_map<std::string_view, size_t> remaining;
  for (std::string_view line : text::split_lines(inner)) ++remaining[text::trim(line)];
  std::vector<bool> outside;
  for (const text::LineWithEnd& line : text::split_lines_with_ends(document)) {
    auto it = remaining.find(text::trim(line.content));
    const bool inside = it != remaining.end() && it->second > 0;
    if (inside) --it->second;
    outside.push_back(!inside);
  }
  return outside;
}

// A value made where it is stored: `std::optional::emplace(Built{f})` builds
// the dictionary f returns in the optional, with no move and no temporary.
template <class Make>
struct Built {
  Make make;
  operator std::invoke_result_t<Make>() const { return make(); }  // NOLINT(google-explicit-constructor)
};
template <class Make>
Built(Make) -> Built<Make>;

size_t line_count(std::string_view text) { return text::split_lines(text).size(); }

// Whether the tokens show more masks than `text`.
bool masks_more(const TokenList& tokens, std::string_view text) {
  size_t masks = 0;
  for (const Token& t : tokens) masks += redaction::count_masks(t.str());
  return masks > redaction::count_masks(text);
}

}  // namespace

bool RoadNets::settle(const text_slicer::Slice& working, plugin::CompressResult& result,
                      std::span<const plugin::Plugin* const> chain) {
  const std::string_view slice = working.content;
  const bool plain = text_only(result.tokens);
  // The result as one text: the token itself in the usual case of one Text
  // token, so that a result the nets leave alone is not copied.
  std::string joined_text;
  std::string_view text;
  if (plain && result.tokens.size() == 1) {
    text = result.tokens.front().str();
  } else {
    joined_text = joined(result.tokens, plain ? '\0' : '\n');
    text = joined_text;
  }
  // Most results refer to no entry: they share one empty dictionary.
  static const Dictionary kNoEntries;
  std::optional<Dictionary> behind;
  const Dictionary* entries = &kNoEntries;
  // The references of a one-token result, each once: one walk serves the
  // entries behind them, the secret test of their values and their legend.
  const bool single = plain && result.tokens.size() == 1;
  const ViewTable* used = nullptr;
  if (manager_ != nullptr && text.find('$') != std::string_view::npos) {
    if (single) {
      used_.clear();
      used = &used_;
      std::string_view last;
      for_each_reference(text, [&](std::string_view ref) {
        if (!same_text(ref, last)) used_.insert(ref);
        last = ref;
      });
      entries = &behind.emplace(Built{[&] {
        return entries_behind(std::span<const std::string_view>(used_.texts()), *manager_, looked_up_,
                              entries_limit_for(text.size()));
      }});
    } else {
      entries = &behind.emplace(Built{[&] { return entries_behind(text, *manager_); }});
    }
  }
  if (!plain) {
    joined_text = reader_text(result.tokens, *entries);
    text = joined_text;
  }

  // The slice as the reader may see it; the slice itself unless it holds a
  // secret. With it, what its masks stand for: those the plugin handed on
  // when the redactor made them of this very slice, else found here when
  // first asked.
  const SliceMasks* const handed = result.slice_masks.get();
  const bool masks_handed = handed != nullptr && handed->made_for(slice, redactor_);
  std::optional<std::string> masked_slice_store;
  bool masked_slice_known = masks_handed;
  std::vector<std::string> hidden_here;
  // The masked slice once known, when the rules change the slice.
  const std::string* masked_slice_text = masks_handed ? &handed->masked() : nullptr;
  const std::vector<std::string>& hidden_in_slice = masks_handed ? handed->hidden() : hidden_here;
  // The result as the plugins gave it; it may view the result's token,
  // which a rewrite below drops.
  const std::string_view given = text;
  // (A result of references whose values spell the slice is no hand-back.)
  const bool gave_the_slice = plain && given == slice;

  std::optional<std::string> rewritten;
  bool gave_way = false;  // to the masked slice
  const auto rewrite = [&](std::string to) {
    rewritten = std::move(to);
    text = *rewritten;
  };
  bool text_alone = false, own_cue = false;
  std::optional<std::string> masked =
      mask_secrets(redactor_, text, *entries, tainted_, text_alone, own_cue, used);
  // A result that hands the slice text back (about half of the lossy ones)
  // has just been masked as the slice would be, or at least searched for a
  // cue.
  const bool slice_cue_known = text == slice;
  if (text_alone && slice_cue_known && !masked_slice_known) {
    masked_slice_known = true;
    if (masked) masked_slice_text = &masked_slice_store.emplace(*masked);
  }
  if (masked) {
    rewrite(std::move(*masked));
    note(result, "net.secrets", "masked");
  }
  const auto masked_slice = [&]() -> std::string_view {
    if (!masked_slice_known) {
      masked_slice_known = true;
      if (slice_cue_known ? own_cue : redactor_.may_hold_secret(slice)) {
        masked_slice_store = redactor_.redact_changed(slice, hidden_here);
        if (masked_slice_store) masked_slice_text = &*masked_slice_store;
      }
    }
    return masked_slice_text != nullptr ? std::string_view(*masked_slice_text) : slice;
  };

  // Secrets are found in the slice as the input gave it: a plugin may move
  // what the rules matched there away from what made them match (a key's
  // body before its begin line, a value away from its key), where masking
  // the result finds nothing. A result that shows any line of what the
  // slice's masks hide, where the masked slice does not show it, gives way
  // to the masked slice; the entries it names that hold such a line are
  // tainted.
  if (!slice_cue_known) {
    masked_slice();
    const std::vector<std::string_view> secret_lines = hidden_lines(hidden_in_slice);
    if (!secret_lines.empty()) {
      const bool refers = entries != &kNoEntries && text.find('$') != std::string_view::npos;
      const std::string reader = refers ? expanded(text, *entries) : std::string(text);
      // The lines, looked for in one pass over each text however many there
      // are. Most results show none of them, which the hashes of the lines
      // tell without their automaton, and then the masked slice need not be
      // read for those it shows itself either.
      std::optional<HiddenPieces> unshown;
      const bool shows_any = may_show_any(secret_lines, reader) && unshown.emplace(secret_lines).shown_in(reader);
      if (shows_any) unshown->set_aside_shown_in(masked_slice());
      if (shows_any && unshown->shown_in(reader)) {
        if (entries != &kNoEntries) {
          for_each_reference(given, [&](std::string_view ref) {
            const std::optional<std::string> value = entries->resolve(ref);
            if (value && unshown->shown_in(*value)) tainted_.emplace(ref);
          });
        }
        rewrite(std::string(masked_slice()));
        gave_way = true;
        note(result, "net.secrets", "slice_text");
      }
    }
  }

  // A result that hands the slice back, as the reader sees it, keeps every
  // line of it (about half of the lossy results the error net meets).
  const bool handed_back = text == slice && text == masked_slice();
  if (any_lossy(chain) && !handed_back && may_lose_error_lines(slice)) {
    std::optional<std::string> restored = restore_lost_error_lines(
        masked_slice(), text, [&] { return restored_view(std::string(text), chain, *entries); });
    if (restored) {
      note(result, "net.errors", std::to_string(line_count(*restored) - line_count(text)));
      rewrite(std::move(*restored));
    }
  }

  if (rewritten) {
    result.tokens.clear();
    result.tokens.push_back(Token::text_owned(std::move(*rewritten)));
    if (manager_ != nullptr) {
      entries = &behind.emplace(Built{[&] { return entries_behind(result.tokens.front().str(), *manager_); }});
    }
  }

  std::vector<std::string> fresh;
  uint64_t cost = token_bytes(result.tokens);
  if (!rewritten && single) {
    // The tokens are the text, whose references were gathered.
    if (used != nullptr) {
      for (const std::string_view ref : used->texts()) cost += legend_of(ref, *entries, charged_, fresh);
    }
  } else {
    cost += legend_cost(result.tokens, *entries, charged_, fresh, used_);
  }
  // Secrets before size: a result that masks what the slice shows is kept
  // even when the masks make it longer.
  if (cost > slice.size() && !masks_more(result.tokens, masked_slice())) {
    const std::string_view fallback = masked_slice();
    result.tokens.clear();
    result.tokens.push_back(fallback == slice ? Token::text_view(slice) : Token::text_owned(std::string(fallback)));
    note(result, "net.growth", "slice_text");
    return true;
  }
  for (std::string& ref : fresh) charged_.insert(std::move(ref));
  // Handed back: the result now reads as the slice does (a lossy result may
  // have had every line it dropped put back).
  if (gave_way || gave_the_slice) return true;
  if (!rewritten || result.tokens.size() != 1) return false;
  const std::string_view settled = result.tokens.front().str();
  return settled == slice || (masked_slice_known && settled == masked_slice());
}

void RoadNets::forget_entries_after(const dictionary_manager::DictionaryManager::Mark& mark) {
  // What the road pays for comes from the results it kept, which refer to
  // none of these entries; what turned out to hold a secret may be one.
  if (manager_ == nullptr || tainted_.empty()) return;
  std::erase_if(tainted_, [&](const std::string& ref) { return manager_->issued_after(ref, mark); });
}

bool RoadNets::may_lose_error_lines(std::string_view text) const {
  // Masking cannot make an error line of text that shows no signal word or
  // code: the built-in rules' markers hold none, and what they keep of a
  // match stands as it stood, beside the same kind of byte. A user pattern
  // may replace anything, so with one loaded the masked text is searched.
  return redactor_.user_rule_count() > 0 || may_carry_error_signal(text);
}

bool RoadNets::grows(std::string_view input, const TokenList& tokens) const {
  uint64_t cost = token_bytes(tokens);
  if (cost > input.size()) return true;
  if (manager_ == nullptr) return false;
  // Only a reference neither the input uses nor the road pays for yet costs
  // anything; a rewrite that brings in none needs no entries looked up, and
  // the input is read only for the references the road does not pay for.
  // (A line feed, which ends every reference, stands between two tokens.)
  ViewTable& brought = brought_;
  brought.clear();
  for (const Token& t : tokens) {
    std::string_view last;
    for_each_reference(t.str(), [&](std::string_view ref) {
      if (!same_text(ref, last)) brought.insert(ref);
      last = ref;
    });
  }
  // Whether each reference brought is still unpaid, by number.
  std::vector<uint8_t>& unpaid = unpaid_;
  unpaid.assign(brought.size(), 0);
  size_t open = 0;
  for (size_t n = 0; n < brought.size(); ++n) {
    if (!charged_.contains(brought.texts()[n])) {
      unpaid[n] = 1;
      ++open;
    }
  }
  if (open == 0) return false;
  // The input's references are looked for until each unpaid one is met.
  const std::string_view rest = input;
  size_t at = rest.find('$');
  while (open > 0 && at != std::string_view::npos) {
    const size_t end = reference_end(rest, at);
    if (end > at + 1) {
      const uint32_t n = brought.find(rest.substr(at, end - at));
      if (n != ViewTable::kEmpty && unpaid[n] != 0) {
        unpaid[n] = 0;
        --open;
      }
    }
    at = rest.find('$', end > at ? end : at + 1);
  }
  if (open == 0) return false;
  // The entries behind the few references left, looked up one by one; the
  // entries behind the whole rewrite only when a value refers further (the
  // manager's table holds every reference of the rewrite below the limit).
  if (brought.size() < kEntriesLimit) {
    uint64_t legends = 0;
    bool nested = false;
    for (size_t n = 0; n < brought.size() && !nested; ++n) {
      if (unpaid[n] == 0) continue;
      const std::string_view ref = brought.texts()[n];
      // An alias is no entry a reader resolves.
      if (ref.starts_with("$Q")) continue;
      const std::optional<dictionary_manager::RegisteredText> entry = manager_->find_reference(ref);
      if (!entry) continue;
      nested = entry->text.find('$') != std::string::npos;
      legends += legend_line_bytes(ref, entry->text);
    }
    if (!nested) return cost + legends > input.size();
  }
  const Dictionary entries = entries_behind(joined(tokens, '\n'), *manager_);
  for (size_t n = 0; n < brought.size(); ++n) {
    if (unpaid[n] == 0) continue;
    const std::string_view ref = brought.texts()[n];
    if (const std::optional<std::string> value = entries.resolve(ref)) cost += legend_line_bytes(ref, *value);
  }
  return cost > input.size();
}

void RoadNets::settle_passthrough(plugin::CompressResult& result) {
  for (Token& t : result.tokens) {
    if (t.kind != TokenKind::Text || !redactor_.may_hold_secret(t.str())) continue;
    std::optional<std::string> masked = redactor_.redact_changed(t.str());
    if (!masked) continue;
    t = Token::text_owned(std::move(*masked));
    note(result, "net.secrets", "masked");
  }
}

TokenList RoadNets::settle_peel(std::string_view document, std::string_view inner, std::string skin,
                                TokenList inner_tokens, const plugin::Plugin& plugin) {
  if (redactor_.may_hold_secret(skin)) skin = redactor_.redact(skin);
  TokenList out;
  out.reserve(inner_tokens.size() + 1);
  out.push_back(Token::text_owned(std::move(skin)));
  for (Token& t : inner_tokens) out.push_back(std::move(t));
  if (plugin.fidelity() != plugin::Fidelity::Lossy || !may_lose_error_lines(document)) return out;

  const std::string masked_document =
      redactor_.may_hold_secret(document) ? redactor_.redact(document) : std::string(document);
  const std::vector<bool> peeled = lines_outside(masked_document, inner);
  const std::string every_text = joined(out, '\0');
  Dictionary entries;
  if (manager_ != nullptr && every_text.find('$') != std::string::npos) {
    entries = entries_behind(every_text, *manager_);
  }
  const std::string text = text_only(out) ? every_text : reader_text(out, entries);
  const plugin::Plugin* const chain[] = {&plugin};
  std::optional<std::string> restored = restore_lost_error_lines(
      masked_document, text, [&] { return restored_view(text, chain, entries); }, &peeled);
  if (!restored) return out;
  out.clear();
  out.push_back(Token::text_owned(std::move(*restored)));
  return out;
}

}  // namespace quellarix::core::result_nets
