#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <optional>

#include "core/decoder_shield/decoder_shield.hpp"
#include "core/rehydration_pipeline/held_lines.hpp"
#include "core/rehydration_pipeline/pipeline.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"

namespace quellarix::core::rehydration_pipeline {

using compression::Token;
using compression::TokenKind;
using dictionary_engine::Dictionary;

std::string RehydrationError::text() const {
  switch (kind) {
    case Kind::UnknownToken: return "E_REHYDRATION_UNKNOWN_TOKEN:" + reference;
    case Kind::DictResolutionFailed: return "E_REHYDRATION_DICT_RESOLUTION_FAILED:" + reference;
    case Kind::ExpansionLimit: return "E_REHYDRATION_EXPANSION_LIMIT:" + reference;
  }
  return "E_REHYDRATION_UNKNOWN_TOKEN:" + reference;
}

namespace {

constexpr std::string_view kFuzzyMarker = "// [FUZZY_DUP]";

// The first marker in `text`, or npos. Looked for by its "Z", which few
// texts hold, rather than by its "/", which every path holds.
size_t find_fuzzy_marker(std::string_view text) {
  constexpr size_t kZ = 6;  // the first "Z" of the marker
  static_assert(kFuzzyMarker[kZ] == 'Z' && kFuzzyMarker[kZ + 1] == 'Z');
  for (size_t z = text.find('Z', kZ); z != std::string_view::npos; z = text.find('Z', z + 1)) {
    if (text.substr(z - kZ).starts_with(kFuzzyMarker)) return z - kZ;
  }
  return std::string_view::npos;
}

// Lines as restoration cuts them: at each line feed, a carriage return right
// before it removed too; no empty line after a final line feed. Appended to
// `lines`.
void cut_lines(std::string_view text, std::vector<std::string_view>& lines) {
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    size_t end = lf;
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
    start = lf + 1;
  }
}

std::vector<std::string_view> cut_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  cut_lines(text, lines);
  return lines;
}

// Adds `bytes` to `to`, stopping at SIZE_MAX: a size that large is never
// affordable, and a hostile document must not wrap one round.
void add_saturating(size_t& to, size_t bytes) { to = bytes > SIZE_MAX - to ? SIZE_MAX : to + bytes; }

// The value of `token` when the token is one whole known reference and the
// value holds no "$": what resolve_recursive makes of the token, then.
const std::string* plain_value(const Dictionary& dict, std::string_view token) {
  const dictionary_engine::StringMap* map = dict.map_for_reference(token);
  if (map == nullptr || dictionary_engine::reference_token_end(token, 0) != token.size()) return nullptr;
  const auto it = map->find(std::string(token));
  if (it == map->end() || it->second.find('$') != std::string::npos) return nullptr;
  return &it->second;
}

std::string expand(const Dictionary& dict, std::string_view text, bool ai_mode) {
  return ai_mode ? dict.resolve_for_ai(text) : dict.resolve_recursive(text);
}

// "$PL" is written by the timestamp converter at the start of a line, or
// right after a leading "[T+...ms] " note. Only there does it stand for
// "[Pipeline]"; "$PLATFORM" in a user's text is left alone.
std::string restore_pipeline_notes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    const size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    std::string_view line = text.substr(start, end - start);
    size_t at = 0;
    if (line.starts_with("[T+")) {
      const size_t close = line.find("ms] ");
      if (close != std::string_view::npos) at = close + 4;
    }
    const std::string_view rest = line.substr(at);
    if (rest.starts_with("$PL") &&
        (rest.size() == 3 || rest[3] == ' ' || rest[3] == '\n' || rest[3] == '\r')) {
      out.append(line.substr(0, at)).append("[Pipeline]").append(rest.substr(3));
    } else {
      out.append(line);
    }
    start = end;
  }
  return out;
}

// The text with its pipeline notes restored and its references expanded;
// none when it holds neither. The decoders may have written most of the
// output already: a text with no reference left is not copied once more.
std::optional<std::string> notes_and_references(std::string_view text, const Dictionary& dict, bool ai_mode) {
  if (text.find('$') == std::string_view::npos) return std::nullopt;  // one pass over a decoded line
  std::optional<std::string> noted;
  if (text.find("$PL") != std::string_view::npos) {
    noted = restore_pipeline_notes(text);
    text = *noted;
  }
  if (text.find('$') == std::string_view::npos) return noted;
  return expand(dict, text, ai_mode);
}

bool is_ident_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Index part of a patch entry; anything but an unsigned decimal is 9999.
uint64_t patch_index(std::string_view part) {
  if (!part.empty() && part[0] == '+') part.remove_prefix(1);
  if (part.empty()) return 9999;
  uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return 9999;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return 9999;
    value = value * 10 + digit;
  }
  return value;
}

std::vector<std::string_view> split_on(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t pos = s.find(sep, start);
    if (pos == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, pos - start));
    start = pos + sep.size();
  }
}

// The base and patch list of a marked line, as written (the last of each
// that the line names).
struct FuzzyParts {
  std::optional<std::string_view> base;
  std::string_view patches;
};

FuzzyParts fuzzy_parts(std::string_view line) {
  const size_t at = find_fuzzy_marker(line);
  const std::string_view rest = text::trim(line.substr(at + kFuzzyMarker.size()));
  FuzzyParts parts;
  for (std::string_view item : split_on(rest, ", ")) {
    if (item.size() < 5) continue;
    if (item.starts_with("base=")) {
      parts.base = item.substr(5);
    } else if (item.size() >= 6 && item.starts_with("patch=")) {
      parts.patches = item.substr(6);
    }
  }
  return parts;
}

void append_patched(std::string& out, std::string_view base, std::string_view patches);

// Appends the line a marked line stands for to `out`. The base is read in
// place where its expansion is itself or a stored value.
void append_rebuilt_line(std::string& out, std::string_view line, const Dictionary& dict, bool ai_mode) {
  const FuzzyParts parts = fuzzy_parts(line);
  std::string held;
  std::string_view base;
  if (parts.base && ai_mode) {
    held = expand(dict, *parts.base, ai_mode);
    base = held;
  } else if (parts.base) {
    base = dict.resolve_in_place(*parts.base, held);
  }
  if (base.empty()) {
    out.append(line);
    return;
  }
  // A base the budget could not pay for is refused with the whole text.
  if (dict.budget != nullptr && dict.budget->exceeded()) return;
  append_patched(out, base, parts.patches);
}

// Appends `base` with the words that `patches` names replaced.
void append_patched(std::string& out, std::string_view base, std::string_view patches) {
  if (patches.empty()) {
    out.append(base);
    return;
  }

  std::map<uint64_t, std::string_view> replacements;
  for (std::string_view entry : split_on(patches, ",")) {
    const size_t colon = entry.find(':');
    if (colon == std::string_view::npos) continue;
    const uint64_t index = patch_index(entry.substr(0, colon));
    const auto change = split_on(entry.substr(colon + 1), "->");
    if (change.size() != 2) continue;
    replacements[index] = change[1];
  }
  // One pass over the base: each word keeps the white space before it and
  // is replaced when a patch names its index; past the last index patched
  // the rest is copied as it stands (an index past the last word names
  // nothing). Nothing is held per word, so a long base costs one copy.
  const std::string_view b = base;
  const auto white_space_at = [&b](size_t at, size_t* size) {
    const unsigned char c = static_cast<unsigned char>(b[at]);
    if (c < 0x80) {
      *size = 1;
      return c == ' ' || (c >= '\t' && c <= '\r');
    }
    const text::Decoded d = text::decode_at(b, at);
    *size = d.size;
    return text::is_white_space(d.value);
  };
  out.reserve(out.size() + base.size() + 16);
  size_t pos = 0;
  uint64_t word = 0;
  size_t size = 0;
  while (pos < b.size() && replacements.lower_bound(word) != replacements.end()) {
    size_t word_start = pos;
    while (word_start < b.size() && white_space_at(word_start, &size)) word_start += size;
    if (word_start >= b.size()) break;  // the tail
    size_t word_end = word_start;
    while (word_end < b.size() && !white_space_at(word_end, &size)) word_end += size;
    out.append(b.substr(pos, word_start - pos));
    const auto it = replacements.find(word);
    out.append(it != replacements.end() ? it->second : b.substr(word_start, word_end - word_start));
    ++word;
    pos = word_end;
  }
  out.append(b.substr(pos));
}

// A line of a text whose near-duplicate lines are rebuilt, and whether it
// is marked as one.
struct CutLine {
  std::string_view text;
  bool marked;
};

// The lines of `text`, appended to `lines`; those of a text that holds no
// marker (`may_hold` false) are not looked through for one.
void cut_marked_lines(std::string_view text, bool may_hold, std::vector<CutLine>& lines) {
  std::vector<std::string_view> cut;
  cut_lines(text, cut);
  for (std::string_view line : cut) {
    lines.push_back({line, may_hold && find_fuzzy_marker(line) != std::string_view::npos});
  }
}

// What rebuilding the marked lines among `lines` takes from the budget:
// every marked line expands its base again, after the whole text was
// expanded once, so a base naming itself costs the budget line by line.
// Priced from the dictionary alone, so that a text the budget cannot pay for
// is refused before a base is written; 0 where the dictionary cannot be
// priced (each base then pays as it goes).
size_t bases_cost(const std::vector<CutLine>& lines, const Dictionary& dict) {
  if (dict.forecast == nullptr) return 0;
  size_t cost = 0;
  for (const CutLine& line : lines) {
    if (!line.marked) continue;
    const std::optional<std::string_view> base = fuzzy_parts(line.text).base;
    const std::optional<size_t> added = base ? dict.forecast->growth(*base) : std::optional<size_t>(0);
    if (!added) return 0;
    add_saturating(cost, *added);
  }
  return cost;
}

// Appends the lines, the marked ones rebuilt, each followed by a line feed.
// Once restoration's budget is spent the text is refused; no later line need
// be rebuilt.
void append_lines(std::string& out, const std::vector<CutLine>& lines, const Dictionary& dict, bool ai_mode) {
  for (const CutLine& line : lines) {
    if (dict.budget != nullptr && dict.budget->exceeded()) return;
    if (line.marked) {
      append_rebuilt_line(out, line.text, dict, ai_mode);
    } else {
      out.append(line.text);
    }
    out.push_back('\n');
  }
}

// The text these lines make, of about `size` bytes, with its marked lines
// rebuilt and every line ended by a line feed.
std::string rebuild_lines(const std::vector<CutLine>& lines, size_t size, const Dictionary& dict, bool ai_mode) {
  if (!ai_mode && dict.budget != nullptr) {
    const size_t cost = bases_cost(lines, dict);
    if (cost > dict.budget->remaining()) {
      (void)dict.budget->take(cost);  // marks the budget exceeded
      return {};
    }
  }
  std::string out;
  out.reserve(size + 16);
  append_lines(out, lines, dict, ai_mode);
  return out;
}

// Every carriage return right before a line feed in `text` from `from` on
// taken out, in place: what cutting that text into lines and ending each
// with a line feed makes of it.
void drop_carriage_returns(std::string& text, size_t from) {
  size_t cr = text.find("\r\n", from);
  if (cr == std::string::npos) return;
  char* const data = text.data();
  size_t kept = cr;      // the text before it stays where it is
  size_t read = cr + 1;  // from the line feed on
  while (true) {
    cr = text.find("\r\n", read);
    const size_t end = cr == std::string::npos ? text.size() : cr;
    std::memmove(data + kept, data + read, end - read);
    kept += end - read;
    if (cr == std::string::npos) break;
    read = cr + 1;
  }
  text.resize(kept);
}

}  // namespace

namespace methods {

size_t document_size(const compression::TokenList& tokens, const Dictionary& d) {
  // The envelope and metadata, then each token's and entry's own quotes,
  // names and separators around its text.
  size_t size = 512;
  for (const Token& t : tokens) {
    switch (t.kind) {
      case TokenKind::Text: size += 12; break;
      case TokenKind::DictRef: size += 15; break;
      case TokenKind::Marker: size += 36; break;
    }
    size += t.str().size();
  }
  const auto add = [&size](const dictionary_engine::StringMap& map) {
    for (const auto& [key, value] : map) size += key.size() + value.size() + 6;
  };
  for (const auto* map : {&d.paths, &d.packages, &d.macros, &d.files, &d.directories, &d.flags, &d.aliases}) {
    add(*map);
  }
  for (const auto& [name, group] : d.custom) {
    size += name.size() + 6;
    add(group);
  }
  return size;
}

bool decoder_keys_on(const plugin::Plugin& plugin, std::string_view text) {
  for (std::string_view literal : plugin.decoder_literals()) {
    if (!literal.empty() && text.find(literal) != std::string_view::npos) return true;
  }
  return false;
}

std::optional<std::string> find_unresolved_dict_token(std::string_view text, bool ai_mode) {
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '$' || i + 1 >= text.size()) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < text.size() && is_ident_byte(text[end])) ++end;
    const std::string_view run = text.substr(i + 1, end - i - 1);
    if (run.empty()) {
      ++i;
      continue;
    }
    size_t prefix = 0;
    if (run.starts_with("PK")) {
      prefix = run.size() == 2 ? 0 : 2;
    } else if ((run[0] == 'P' || run[0] == 'D' || run[0] == 'M' || run[0] == 'C') && run.size() > 1) {
      prefix = 1;
    }
    if (prefix > 0) {
      const std::string_view digits = run.substr(prefix);
      const bool all_digits = std::all_of(digits.begin(), digits.end(), text::is_ascii_digit);
      if (all_digits && !(ai_mode && run[0] == 'D')) return std::string(text.substr(i, end - i));
    }
    i = end;
  }
  return std::nullopt;
}

std::string rebuild_fuzzy_duplicates(std::string_view text, const Dictionary& dict, bool ai_mode) {
  std::vector<CutLine> lines;
  cut_marked_lines(text, true, lines);
  return rebuild_lines(lines, text.size(), dict, ai_mode);
}

std::string ai_filter_lines(std::string_view text) {
  const std::vector<std::string_view> lines = cut_lines(text);
  std::vector<bool> keep(lines.size(), false);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::string lower = text::to_lower_full(line);
    if (text::contains_any(lower, {"error", "warning", "fail", "fatal", "exception"})) {
      if (i > 0) keep[i - 1] = true;
      keep[i] = true;
      if (i + 1 < lines.size()) keep[i + 1] = true;
      continue;
    }
    const bool structural = line.starts_with("==========") || line.starts_with("[Directories]") ||
                            line.starts_with("[Semantic Logs]") || line.starts_with("Note: [T+") ||
                            line.find("[Quellarix AI Mode:") != std::string_view::npos ||
                            (line.starts_with("$D") && line.find(": ") != std::string_view::npos);
    const bool summary = text::contains_any(lower, {"branch", "commit", "exit code", "return code",
                                              "duration", "elapsed", "cost time", "耗时"});
    if (structural || summary) keep[i] = true;
  }
  std::string out;
  uint32_t skipped = 0;
  const auto note = [&] {
    out += "... [Quellarix AI Mode: Skipped " + std::to_string(skipped) + " normal build lines] ...\n";
    skipped = 0;
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!keep[i]) {
      if (skipped != UINT32_MAX) ++skipped;
      continue;
    }
    if (skipped > 0) note();
    out.append(lines[i]);
    out.push_back('\n');
  }
  if (skipped > 0) note();
  return out;
}

}  // namespace methods

RehydrationPipeline::RehydrationPipeline(plugin::PluginList plugins, Dictionary dictionary, bool lenient)
    : RehydrationPipeline(std::make_shared<const plugin_dispatcher::PluginSet>(std::move(plugins)),
                          std::move(dictionary), lenient) {}

RehydrationPipeline::RehydrationPipeline(std::shared_ptr<const plugin_dispatcher::PluginSet> plugins,
                                         Dictionary dictionary, bool lenient)
    : set_(std::move(plugins)), dictionary_(std::move(dictionary)), lenient_(lenient),
      contained_(std::chrono::seconds(1), true) {
  dictionary_.budget = &budget_;
  forecast_.emplace(dictionary_);
  dictionary_.forecast = &*forecast_;
  notes_look_stored_ = dictionary_.stored_value("$PL") != nullptr;
}

void RehydrationPipeline::start_budget(size_t document) const {
  budget_bytes_ = dictionary_engine::expansion_limit_for(document);
  budget_ = dictionary_engine::ExpansionBudget(budget_bytes_);
}

RehydrationError RehydrationPipeline::limit_error() const {
  return RehydrationError{RehydrationError::Kind::ExpansionLimit, std::to_string(budget_bytes_)};
}

Result<std::string, RehydrationError> RehydrationPipeline::rehydrate(
    const compression::CompressionOutput& output) const {
  return rehydrate_with(output, false);
}

Result<std::string, RehydrationError> RehydrationPipeline::rehydrate(compression::CompressionOutput&& output) const {
  return restore(output, false, &output.tokens);
}

Result<std::string, RehydrationError> RehydrationPipeline::rehydrate_tokens_with(
    const compression::TokenList& tokens, bool ai_mode) const {
  start_budget(methods::document_size(tokens, dictionary_));
  return join_tokens(tokens, ai_mode);
}

Result<std::string, RehydrationError> RehydrationPipeline::join_tokens(
    const compression::TokenList& tokens, bool ai_mode) const {
  // Nearly every reference token is one whole reference whose value names
  // no other: its expansion is the value, at the value's growth. Those
  // values are found first, so that the text is written into one buffer of
  // its size: one that a large text outgrew would be moved to a buffer
  // twice its size, both standing at the call's peak. What the budget
  // cannot pay for is not reserved.
  std::vector<const std::string*> plain_values;  // of the reference tokens, in order
  size_t own = 0;
  size_t size = 0;
  for (const Token& t : tokens) {
    add_saturating(own, t.str().size());
    const std::string* value = nullptr;
    if (t.kind == TokenKind::DictRef && !ai_mode) plain_values.push_back(value = plain_value(dictionary_, t.str()));
    add_saturating(size, value != nullptr ? value->size() : t.str().size());
  }
  size_t affordable = own;
  add_saturating(affordable, budget_.remaining());
  std::string out;
  out.reserve(std::min(size, affordable));
  // A reference token like the one before expands to the same text and
  // costs the budget the same again: it is not expanded twice.
  std::string_view last_reference;
  std::string last_expanded;
  size_t last_cost = 0;
  auto next_plain = plain_values.begin();
  for (const Token& t : tokens) {
    if (t.kind != TokenKind::DictRef) {
      out.append(t.str());
      continue;
    }
    if (!ai_mode) {
      if (const std::string* value = *next_plain++) {
        if (budget_.exceeded() || !budget_.take(value->size() > t.str().size() ? value->size() - t.str().size() : 0)) {
          return limit_error();
        }
        out.append(*value);
        continue;
      }
    }
    if (!last_reference.empty() && t.str() == last_reference) {
      if (!budget_.take(last_cost)) return limit_error();
      out.append(last_expanded);
      continue;
    }
    const size_t before = budget_.remaining();
    std::string expanded = expand(dictionary_, t.str(), ai_mode);
    if (budget_.exceeded()) return limit_error();
    last_reference = t.str();
    last_cost = before - budget_.remaining();
    if (!lenient_) {
      if (auto ref = methods::find_unresolved_dict_token(expanded, ai_mode)) {
        return RehydrationError{RehydrationError::Kind::DictResolutionFailed, std::move(*ref)};
      }
    }
    out.append(expanded);
    last_expanded = std::move(expanded);
  }
  return out;
}

std::optional<plugin::Decoded> RehydrationPipeline::decode(const plugin::Plugin& plugin,
                                                           std::string_view text) const {
  // A plugin whose restoration breaks down leaves the text as it was; one
  // that runs out of memory stops the whole restoration.
  bool out_of_memory = false;
  auto restored = contained_.catch_panic([&]() -> plugin::Decoded {
    try {
      return plugin.decode(text, dictionary_);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
      return plugin::Decoded::unchanged();
    }
  });
  if (out_of_memory) throw std::bad_alloc();
  if (!restored) {
    ++decompress_failures_[std::string(plugin.name())];
    return std::nullopt;
  }
  return std::move(restored).value();
}

void RehydrationPipeline::decode_lines(const plugin::Plugin& plugin, size_t d, HeldLines& held) const {
  // All of its lines or none: a decoder that breaks down on one line leaves
  // every line as it was, as it would have left the whole text.
  std::vector<std::pair<size_t, std::string>> rewritten;
  for (size_t i = 0; i < held.size(); ++i) {
    if (!held.keys_on(i, d)) continue;
    std::optional<plugin::Decoded> line = decode(plugin, held.line(i));
    if (!line) return;
    if (line->changed()) rewritten.emplace_back(i, std::move(line->text()));
    if (budget_.exceeded()) return;  // the whole text is refused
  }
  for (auto& [i, line] : rewritten) held.rewrite(i, d, std::move(line));
}

HeldLines RehydrationPipeline::run_decoders(std::string text, bool ai_mode) const {
  const std::span<const plugin::Plugin* const> decoders = set_->decoders();
  HeldLines held(std::move(text), decoders);
  // The decoder the last pricing stopped at: past it, the lines are priced
  // again as it left them.
  size_t priced_to = 0;
  const auto unaffordable = [&](size_t from) {
    if (ai_mode) return false;  // the AI mode's expansion drops what it prices
    const Price price = price_from(held, from);
    priced_to = price.stop;
    if (price.least <= budget_.remaining()) return false;
    (void)budget_.take(price.least);  // marks the budget exceeded
    return true;
  };
  if (unaffordable(0)) return held;
  for (size_t d = 0; d < decoders.size(); ++d) {
    const plugin::Plugin& plugin = *decoders[d];
    if (held.tells_apart(d)) {
      if (held.keys_anywhere(d)) decode_lines(plugin, d, held);
    } else if (held.may_hold(d)) {
      // A decoder shown the whole text: the text itself while no line is
      // rewritten, else the lines joined. What it leaves unchanged keeps
      // the held lines as they are.
      std::string joined;
      std::string_view whole = held.text();
      if (held.rewritten()) {
        joined = held.joined();
        whole = joined;
      }
      if (methods::decoder_keys_on(plugin, whole)) {
        std::optional<plugin::Decoded> restored = decode(plugin, whole);
        if (budget_.exceeded()) break;  // the whole text is refused
        if (restored && restored->changed()) {
          // The lines of the decoders still to come.
          held = HeldLines(std::move(restored->text()), decoders, d + 1);
        }
      }
    }
    if (budget_.exceeded()) break;
    if (d == priced_to && unaffordable(d + 1)) break;
  }
  return held;
}

size_t RehydrationPipeline::decode_price(const plugin::Plugin& plugin, std::string_view text) const {
  try {
    return plugin.decode_price(text, dictionary_);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    return 0;  // a price that breaks down proves nothing
  }
}

size_t RehydrationPipeline::least_expansion(std::string_view text) const {
  return notes_look_stored_ ? 0 : dictionary_.first_pass_growth(text);
}

RehydrationPipeline::Price RehydrationPipeline::price_from(const HeldLines& held, size_t from) const {
  const std::span<const plugin::Plugin* const> decoders = set_->decoders();
  // Which decoders of lines will be handed a line as it stands now: the
  // first from `from` on that keys on it (a later one sees what it wrote).
  uint64_t handed = 0;
  for (size_t i = 0; i < held.size(); ++i) {
    const size_t d = held.first_keyed(i, from);
    if (d < HeldLines::kMaxDecoders) handed |= uint64_t{1} << d;
  }
  // The decoders of lines before a whole-text decoder run as the lines
  // stand now. The whole-text decoder runs when its literal is in the text
  // it is shown, which the decoders before it may have written there.
  Price price{0, decoders.size()};
  bool rewrites = false;
  for (size_t d = from; d < decoders.size(); ++d) {
    if (held.tells_apart(d)) {
      rewrites = rewrites || (handed >> d & 1) != 0;
    } else if (rewrites || held.may_hold(d)) {
      price.stop = d;
      break;
    }
  }
  const auto add = [&price](size_t bytes) { add_saturating(price.least, bytes); };
  for (size_t i = 0; i < held.size(); ++i) {
    const size_t d = held.first_keyed(i, from);
    if (d < price.stop) add(decode_price(*decoders[d], held.line(i)));
  }
  // No whole-text decoder runs: restoration expands the rest as it stands.
  // (Without a decoder that writes, restoration prices it anyway.)
  if (price.stop == decoders.size() && rewrites && held.pieces_are_lines()) {
    for (std::string_view piece : held.pieces_left_to(from)) add(least_expansion(piece));
  }
  return price;
}

bool RehydrationPipeline::values_hold_marker_byte() const {
  if (!values_hold_marker_byte_) {
    const auto holds = [](const dictionary_engine::StringMap& map) {
      return std::any_of(map.begin(), map.end(), [](const auto& entry) { return entry.second.find('Z') != std::string::npos; });
    };
    values_hold_marker_byte_ = holds(dictionary_.paths) || holds(dictionary_.packages) ||
                               holds(dictionary_.macros) || holds(dictionary_.directories) ||
                               holds(dictionary_.flags);
  }
  return *values_hold_marker_byte_;
}

const std::string* RehydrationPipeline::patched_value(std::string_view line, std::string_view* patches,
                                                     std::map<const std::string*, bool>& readable) const {
  const std::string_view content = text::split_line_end(line).content;
  const FuzzyParts parts = fuzzy_parts(content);
  if (!parts.base || parts.base->empty()) return nullptr;
  const std::string_view base = *parts.base;
  // The base is the line's one reference, whole.
  const size_t at = static_cast<size_t>(base.data() - content.data());
  if (base[0] != '$' || dictionary_engine::reference_token_end(base, 0) != base.size() ||
      content.find('$') != at || content.find('$', at + 1) != std::string_view::npos) {
    return nullptr;
  }
  const std::string* value = dictionary_.stored_value(base);
  if (value == nullptr) return nullptr;
  // A value the line can be read around: one line, naming nothing and
  // holding no item separator.
  auto [known, inserted] = readable.try_emplace(value, false);
  if (inserted) {
    known->second = !value->empty() && value->find_first_of("$\n\r") == std::string::npos &&
                    value->find(", ") == std::string::npos;
  }
  if (!known->second) return nullptr;
  // The items are trimmed together: a value that ends them must not end in
  // white space.
  const bool settled = static_cast<unsigned char>(value->back()) < 0x80 && !text::is_ascii_space_byte(value->back());
  if (!settled && content.find(", ", at + base.size()) == std::string_view::npos) return nullptr;
  *patches = parts.patches;
  return value;
}

std::optional<std::string> RehydrationPipeline::restore_lines(HeldLines& decoded) const {
  const std::vector<std::string_view> pieces = decoded.pieces();
  // The lines marked as near duplicates where they stand, by piece and
  // place: their expansions are rebuilt. A marker holds no reference, so
  // every marker the text holds before expansion is still there after it.
  struct Marked {
    size_t piece;
    size_t begin;
    size_t end;
    // What the line restores from: the value its base names, which it
    // stands for patched, or else its expansion.
    const std::string* value = nullptr;
    std::string_view patches;
    std::string expanded;
  };
  std::vector<Marked> marked;
  std::vector<bool> references(pieces.size());  // whether a piece holds a "$"
  size_t size = 0;
  size_t growth = 0;  // what the first passes of the expansions add
  size_t marked_growth = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string_view piece = pieces[i];
    size += piece.size();
    if (const size_t dollar = piece.find('$'); dollar != std::string_view::npos) {
      references[i] = true;
      add_saturating(growth, least_expansion(piece.substr(dollar)));
    }
    for (size_t from = 0; from < piece.size();) {
      const size_t at = find_fuzzy_marker(piece.substr(from));
      if (at == std::string_view::npos) break;
      const size_t before = piece.rfind('\n', from + at);
      const size_t begin = before == std::string_view::npos || before < from ? from : before + 1;
      const size_t feed = piece.find('\n', from + at);
      const size_t end = feed == std::string_view::npos ? piece.size() : feed + 1;
      marked.push_back({i, begin, end, nullptr, {}, {}});
      add_saturating(marked_growth, least_expansion(piece.substr(begin, end - begin)));
      from = end;
    }
  }
  // Nothing to restore: the text as the decoders left it.
  if (marked.empty() && std::find(references.begin(), references.end(), true) == references.end()) {
    return std::move(decoded).join();
  }
  // The text's references priced before a byte of it is written.
  if (growth > budget_.remaining()) {
    (void)budget_.take(growth);  // marks the budget exceeded
    return std::nullopt;
  }
  // The marked lines are restored first, and their bases priced, before any
  // line is written: the budget is the same in any order. A line that
  // stands for a stored value patched is read without its expansion, which
  // would only be written to be read.
  std::map<const std::string*, bool> readable;
  std::vector<CutLine> cut;
  for (Marked& m : marked) {
    const std::string_view line = pieces[m.piece].substr(m.begin, m.end - m.begin);
    if ((m.value = patched_value(line, &m.patches, readable)) != nullptr) {
      const std::string_view base = *fuzzy_parts(text::split_line_end(line).content).base;
      if (!budget_.take(m.value->size() > base.size() ? m.value->size() - base.size() : 0)) return std::nullopt;
      continue;
    }
    if (std::optional<std::string> restored = notes_and_references(line, dictionary_, false)) {
      m.expanded = std::move(*restored);
    } else {
      m.expanded = std::string(line);
    }
    if (budget_.exceeded()) return std::nullopt;
    cut_marked_lines(m.expanded, true, cut);
  }
  const size_t unmarked_growth = growth - std::min(growth, marked_growth);
  const size_t bases = bases_cost(cut, dictionary_);
  if (bases > SIZE_MAX - unmarked_growth || bases + unmarked_growth > budget_.remaining()) {
    (void)budget_.take(bases > SIZE_MAX - unmarked_growth ? SIZE_MAX : bases + unmarked_growth);
    return std::nullopt;
  }

  std::string out;
  out.reserve(size + std::min(growth, budget_.remaining()) + 1);
  // Once the text holds a marker, every line ends with one line feed.
  bool lines_end_alike = !marked.empty();
  // The unmarked lines of a piece, written as they restore: straight into
  // the text, or, where an expansion completed a marker, rebuilt.
  const auto write_unmarked = [&](std::string_view lines, bool may_expand) {
    if (lines.empty()) return;
    const size_t start = out.size();
    std::optional<std::string> noted;
    bool expands = may_expand && lines.find('$') != std::string_view::npos;
    if (expands && lines.find("$PL") != std::string_view::npos) {
      noted = restore_pipeline_notes(lines);
      lines = *noted;
      expands = lines.find('$') != std::string_view::npos;
    }
    if (expands) {
      dictionary_.append_resolved(lines, out);
    } else {
      out.append(lines);
    }
    if (expands && (values_hold_marker_byte() || lines.find('Z') != std::string_view::npos) &&
        find_fuzzy_marker(std::string_view(out).substr(start)) != std::string_view::npos) {
      const std::string written = out.substr(start);
      out.resize(start);
      if (!lines_end_alike) drop_carriage_returns(out, 0);
      lines_end_alike = true;
      std::vector<CutLine> rebuilt;
      cut_marked_lines(written, true, rebuilt);
      append_lines(out, rebuilt, dictionary_, false);
    } else if (lines_end_alike) {
      drop_carriage_returns(out, start);
    }
  };
  size_t next = 0;  // the next marked line
  for (size_t i = 0; i < pieces.size() && !budget_.exceeded(); ++i) {
    size_t written = 0;
    for (; next < marked.size() && marked[next].piece == i && !budget_.exceeded(); ++next) {
      Marked& m = marked[next];
      write_unmarked(pieces[i].substr(written, m.begin - written), references[i]);
      if (m.value != nullptr) {
        append_patched(out, *m.value, m.patches);
        out.push_back('\n');
      } else {
        cut.clear();
        cut_marked_lines(m.expanded, true, cut);
        append_lines(out, cut, dictionary_, false);
        std::string().swap(m.expanded);
      }
      written = m.end;
    }
    write_unmarked(pieces[i].substr(written), references[i]);
  }
  if (budget_.exceeded()) return std::nullopt;
  if (lines_end_alike && !out.empty() && out.back() != '\n') out.push_back('\n');
  return out;
}

Result<std::string, RehydrationError> RehydrationPipeline::rehydrate_with(
    const compression::CompressionOutput& output, bool ai_mode) const {
  return restore(output, ai_mode, nullptr);
}

Result<std::string, RehydrationError> RehydrationPipeline::restore(const compression::CompressionOutput& output,
                                                                   bool ai_mode, compression::TokenList* spent) const {
  if (!output.metadata.as_written.empty()) {
    // The look-alikes the document holds as written go behind shields, and
    // the document restores as one written with them.
    compression::CompressionOutput shielded{output.tokens, dictionary_, output.metadata};
    decoder_shield::shield_as_written(shielded.tokens, shielded.dictionary, shielded.metadata,
                                      set_->decoder_literals());
    if (spent != nullptr) compression::TokenList().swap(*spent);
    const RehydrationPipeline inner(set_, std::move(shielded.dictionary), lenient_);
    auto restored = inner.restore(shielded, ai_mode, &shielded.tokens);
    for (const auto& [name, count] : inner.decompress_failures()) decompress_failures_[name] += count;
    return restored;
  }
  start_budget(methods::document_size(output.tokens, dictionary_));
  // A document of one text token (a large plain text's usual form) is
  // restored from the token's own storage: joined, the text would be copied
  // into a second block of its size while the first stands, one more block
  // at the top of the heap for the call to free and the next to fault in.
  const bool lone_text = spent != nullptr && spent->size() == 1 && spent->front().kind == TokenKind::Text;
  auto joined = lone_text ? Result<std::string, RehydrationError>(std::move(spent->front().text).into_string())
                          : join_tokens(output.tokens, ai_mode);
  if (spent != nullptr) compression::TokenList().swap(*spent);
  if (!joined) return joined.error();
  HeldLines decoded = run_decoders(std::move(joined).value(), ai_mode);
  if (budget_.exceeded()) return limit_error();

  std::string text;
  // Whether the near-duplicate lines are rebuilt, or known to be none.
  bool near_duplicates_done = false;
  if (!ai_mode && decoded.pieces_are_lines()) {
    // Notes and references are restored line by line, so each piece of the
    // decoded text (a run no decoder touched, a rewritten line) restores on
    // its own, and the text is written once, near-duplicate lines rebuilt
    // as it is.
    std::optional<std::string> lines = restore_lines(decoded);
    if (!lines) return limit_error();
    text = std::move(*lines);
    near_duplicates_done = true;
  } else {
    // The AI mode's expansion counts what it drops over the whole text.
    text = std::move(decoded).join();
    if (std::optional<std::string> restored = notes_and_references(text, dictionary_, ai_mode)) {
      text = std::move(*restored);
    }
  }
  // A spent budget ends restoration at once: the steps after it would only
  // work through the largest text the budget allows, for nothing.
  if (budget_.exceeded()) return limit_error();
  if (!near_duplicates_done && find_fuzzy_marker(text) != std::string_view::npos) {
    text = methods::rebuild_fuzzy_duplicates(text, dictionary_, ai_mode);
    if (budget_.exceeded()) return limit_error();
  }
  // Most documents hold no shield: their text is not copied once more.
  if (!dictionary_.aliases.empty() && text.find("$Q") != std::string::npos) {
    text = decoder_shield::restore_shields(text, dictionary_.aliases, &budget_);
  }
  if (budget_.exceeded()) return limit_error();
  if (ai_mode) {
    text = methods::ai_filter_lines(text);
    if (output.metadata.base_timestamp) {
      text = "Note: [T+Xms] are relative to Base Timestamp " + *output.metadata.base_timestamp +
             "\n\n" + text;
    }
  }
  if (!lenient_) {
    if (auto ref = methods::find_unresolved_dict_token(text, ai_mode)) {
      return RehydrationError{RehydrationError::Kind::UnknownToken, std::move(*ref)};
    }
  }
  return text;
}

}  // namespace quellarix::core::rehydration_pipeline
