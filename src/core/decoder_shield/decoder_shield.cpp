#include "core/decoder_shield/decoder_shield.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "core/dictionary_manager/manager.hpp"
#include "core/platform/memory.hpp"
#include "core/text/unicode.hpp"
#include "core/utils/strip_ansi.hpp"

namespace quellarix::core::decoder_shield {
namespace {

using dictionary_engine::reference_token_end;

constexpr std::string_view kPipelineNote = "$PL";
constexpr std::string_view kCoreLiterals[] = {"$PL ", "$PL\n", "$PL\r", "// [FUZZY_DUP]"};
// A look-alike that shielding made reappear (a literal that a shield and its
// neighbour form together) is shielded again; real literal sets settle in
// one round.
constexpr int kMaxRounds = 4;

// Literals as a set: sorted, unique, no empty one, and well-formed UTF-8
// (the pattern engine refuses anything else; no decoder can key on it).
std::vector<std::string> normalized(std::vector<std::string> literals) {
  for (std::string_view core : kCoreLiterals) literals.emplace_back(core);
  std::erase_if(literals, [](const std::string& l) {
    return l.empty() || !text::is_valid_utf8(l);
  });
  std::sort(literals.begin(), literals.end());
  literals.erase(std::unique(literals.begin(), literals.end()), literals.end());
  return literals;
}

// Each literal, with room for terminal escape codes between its characters:
// the dispatcher removes those codes before a plugin sees a slice, which
// would join the literal. One pass over a text finds both kinds.
std::string scan_pattern(const std::vector<std::string>& literals) {
  static constexpr std::string_view kCodes =
      "(?:\\x1B(?:[@-Z\\-_]|\\[[0-?]*[ -/]*[@-~])|\\[[0-9;]+m)*";
  // Longer literals first, so that of two starting at one place the longer
  // is reported.
  std::vector<const std::string*> ordered;
  for (const std::string& l : literals) ordered.push_back(&l);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const std::string* a, const std::string* b) { return a->size() > b->size(); });
  std::string pattern;
  for (const std::string* l : ordered) {
    if (!pattern.empty()) pattern += '|';
    for (std::size_t i = 0; i < l->size();) {
      const std::size_t next = i + text::decode_at(*l, i).size;
      if (i > 0) pattern += kCodes;
      pattern += regex::escape(std::string_view(*l).substr(i, next - i));
      i = next;
    }
  }
  return pattern;
}

// The compiled scan of a literal set. Every call builds its plugins afresh,
// but their literals are the same from call to call: the pattern is compiled
// once per process and set (copies share the compiled program).
regex::Regex compiled_scan(const std::vector<std::string>& literals) {
  static std::mutex mutex;
  static std::map<std::string, regex::Regex, std::less<>> compiled;
  std::string pattern = scan_pattern(literals);
  std::lock_guard<std::mutex> lock(mutex);
  auto it = compiled.find(pattern);
  if (it == compiled.end()) {
    regex::Regex re(pattern);
    it = compiled.emplace(std::move(pattern), std::move(re)).first;
  }
  return it->second;
}

std::vector<std::string> plugin_literals(const plugin::PluginList& plugins) {
  std::vector<std::string> literals;
  for (const auto& p : plugins) {
    for (std::string_view l : p->decoder_literals()) literals.emplace_back(l);
  }
  return literals;
}

// End of the shield for a literal found at `at`: the shield must be followed
// by a character that ends a reference token, or the text's end.
std::size_t shield_end(std::string_view text, std::size_t at, std::string_view literal) {
  const std::size_t inside = reference_token_end(literal, 0);
  if (inside < literal.size()) return at + inside;
  return reference_token_end(text, at + literal.size() - 1);
}

// Whether `at` lies inside a shield reference ("$Q" and digits) of the line.
bool inside_shield(std::string_view line, std::size_t at) {
  const auto digit = [&line](std::size_t i) { return i < line.size() && line[i] >= '0' && line[i] <= '9'; };
  std::size_t q = at;  // where the "Q" would stand
  if (line[at] == '$') {
    q = at + 1;
  } else if (digit(at)) {
    while (q > 0 && digit(q - 1)) --q;
    q = q > 0 ? q - 1 : at;
  }
  return q > 0 && q < line.size() && line[q] == 'Q' && line[q - 1] == '$' && digit(q + 1);
}

// One text with its look-alikes behind shields: the occurrences of the
// literals are counted on from `counter`, and `shields(number, start, end)`
// tells whether the occurrence spanning [start, end) is one. `name` gives
// the shield for a look-alike's text. Nothing when no occurrence is
// shielded.
template <class Decide, class Name>
std::optional<std::string> shield_occurrences(std::string_view text, const DecoderLiterals& literals,
                                              uint64_t& counter, Decide&& shields, Name&& name) {
  std::optional<std::string> out;
  std::size_t copied = 0;
  DecoderLiterals::Scan scan(literals, text, false);
  for (std::size_t from = 0; from < text.size();) {
    const std::optional<regex::Match> m = scan.next(from);
    if (!m) break;
    const std::size_t end = shield_end(text, m->start, m->text);
    if (!shields(counter++, m->start, end)) {
      from = m->start + 1;
      continue;
    }
    if (!out) out.emplace().reserve(text.size() + 8);
    out->append(text.substr(copied, m->start - copied));
    out->append(name(text.substr(m->start, end - m->start)));
    copied = from = end;
  }
  if (out) out->append(text.substr(copied));
  return out;
}

// One left-to-right round over a line; nothing when it holds no literal. An
// occurrence that would start inside a shield made before is left: cutting
// into a shield would lose what it stands for (Plugin::decoder_literals
// forbids the literals that could).
std::optional<std::string> shield_round(std::string_view line, const DecoderLiterals& literals,
                                        dictionary_manager::DictionaryManager& manager) {
  uint64_t counter = 0;
  return shield_occurrences(
      line, literals, counter,
      [&](uint64_t, std::size_t start, std::size_t) { return !inside_shield(line, start); },
      [&](std::string_view look_alike) { return manager.get_or_add_shield(look_alike); });
}

// Whether the line holds a literal that escape codes split.
bool holds_split_literal(std::string_view line, const DecoderLiterals& literals) {
  if (!DecoderLiterals::holds_codes(line)) return false;
  DecoderLiterals::Scan scan(literals, line, true);
  for (std::size_t from = 0; from < line.size();) {
    const std::optional<regex::Match> m = scan.next(from);
    if (!m) return false;
    if (!literals.is_literal(m->text)) return true;
    from = m->start + 1;
  }
  return false;
}

// The rarest byte of a literal, as developer-tool output goes: punctuation
// that prose and logs seldom use first (with an upper-case "Y", which few
// words hold, ahead of the brackets that open every log level), then letters
// and digits.
std::size_t anchor_offset(std::string_view literal) {
  static constexpr std::string_view kRare = "$|`^~\\Y{}@#!<>[];=_";
  std::size_t best = 0;
  std::size_t best_rank = kRare.size();
  for (std::size_t i = 0; i < literal.size(); ++i) {
    const std::size_t rank = kRare.find(literal[i]);
    if (rank != std::string_view::npos && rank < best_rank) {
      best = i;
      best_rank = rank;
    }
  }
  return best;
}

// The line with its look-alikes shielded.
std::string shield_line(std::string_view line, const DecoderLiterals& literals,
                        dictionary_manager::DictionaryManager& manager) {
  // A line whose escape codes would join a literal once the dispatcher
  // removed them is taken without them.
  std::string current = holds_split_literal(line, literals) ? utils::strip_ansi(line) : std::string(line);
  for (int round = 0; round < kMaxRounds; ++round) {
    std::optional<std::string> next = shield_round(current, literals, manager);
    if (!next) break;
    current = std::move(*next);
  }
  return current;
}

}  // namespace

std::span<const std::string_view> core_literals() { return kCoreLiterals; }

DecoderLiterals::DecoderLiterals(const plugin::PluginList& plugins)
    : DecoderLiterals(plugin_literals(plugins)) {}

DecoderLiterals::DecoderLiterals(std::vector<std::string> literals)
    : literals_(normalized(std::move(literals))) {
  for (std::size_t i = 0; i < literals_.size(); ++i) {
    const std::size_t offset = anchor_offset(literals_[i]);
    const char byte = literals_[i][offset];
    auto it = std::find_if(anchors_.begin(), anchors_.end(), [byte](const Anchor& a) { return a.byte == byte; });
    if (it == anchors_.end()) it = anchors_.insert(anchors_.end(), Anchor{byte, {}});
    it->literals.emplace_back(i, offset);
  }
  // Of two literals found at one place, the longer is reported.
  for (Anchor& anchor : anchors_) {
    std::stable_sort(anchor.literals.begin(), anchor.literals.end(), [this](const auto& a, const auto& b) {
      return literals_[a.first].size() > literals_[b.first].size();
    });
    for (const auto& [index, offset] : anchor.literals) {
      anchor.reach = std::max(anchor.reach, offset);
      const std::string& literal = literals_[index];
      if (offset + 1 < literal.size()) {
        const auto next = static_cast<unsigned char>(literal[offset + 1]);
        anchor.follows[next >> 6] |= std::uint64_t{1} << (next & 63);
      } else {
        anchor.follows.fill(~std::uint64_t{0});
      }
    }
  }
}

const regex::Regex& DecoderLiterals::code_scan() const {
  std::call_once(code_scan_compiled_, [this] { code_scan_.emplace(compiled_scan(literals_)); });
  return *code_scan_;
}

bool DecoderLiterals::holds_codes(std::string_view text) {
  if (text.find('\x1B') != std::string_view::npos) return true;
  // A colour code without its escape byte: "[", digits and semicolons, "m"
  // (utils::naked_csi_re), looked for from each "[" on.
  const auto code_byte = [](char c) { return (c >= '0' && c <= '9') || c == ';'; };
  for (std::size_t open = text.find('['); open != std::string_view::npos; open = text.find('[', open)) {
    std::size_t end = open + 1;
    while (end < text.size() && code_byte(text[end])) ++end;
    if (end > open + 1 && end < text.size() && text[end] == 'm') return true;
    open = end;  // no "[" among the bytes passed
  }
  return false;
}

bool DecoderLiterals::may_hold_literal(std::string_view text) const {
  return std::any_of(anchors_.begin(), anchors_.end(),
                     [text](const Anchor& anchor) { return text.find(anchor.byte) != std::string_view::npos; });
}

std::optional<regex::Match> DecoderLiterals::find(std::string_view text, std::size_t from, bool codes) const {
  return Scan(*this, text, codes).next(from);
}

DecoderLiterals::Scan::Scan(const DecoderLiterals& literals, std::string_view text, bool codes)
    : literals_(literals), text_(text), codes_(codes), cursors_(literals.anchors_.size(), 0) {}

std::optional<regex::Match> DecoderLiterals::Scan::next(std::size_t from) {
  if (codes_) return literals_.code_scan().find_at(text_, from);
  std::optional<regex::Match> best;
  const auto better = [](const regex::Match& a, const std::optional<regex::Match>& b) {
    return !b || a.start < b->start || (a.start == b->start && a.end > b->end);
  };
  for (std::size_t a = 0; a < literals_.anchors_.size(); ++a) {
    const Anchor& anchor = literals_.anchors_[a];
    const std::size_t reach = anchor.reach;
    std::size_t& cursor = cursors_[a];
    if (cursor < from) cursor = from;
    while (cursor != std::string_view::npos) {
      const std::size_t hit = text_.find(anchor.byte, cursor);
      cursor = hit;
      // No later hit can start a match before the best one.
      if (hit == std::string_view::npos || (best && hit > best->start + reach)) break;
      if (hit + 1 < text_.size() && !anchor.may_follow(static_cast<unsigned char>(text_[hit + 1]))) {
        cursor = hit + 1;
        continue;
      }
      bool matched = false;
      for (const auto& [index, offset] : anchor.literals) {
        const std::string& literal = literals_.literals_[index];
        if (hit < from + offset) continue;
        const std::size_t start = hit - offset;
        if (text_.substr(start, literal.size()) != literal) continue;
        matched = true;
        const regex::Match m{start, start + literal.size(), text_.substr(start, literal.size())};
        if (better(m, best)) best = m;
      }
      // A hit that matches nothing now matches nothing for a later `from`.
      if (matched) break;
      cursor = hit + 1;
    }
  }
  return best;
}

bool DecoderLiterals::is_literal(std::string_view matched) const {
  return std::binary_search(literals_.begin(), literals_.end(), matched);
}

std::vector<std::size_t> look_alike_lines(std::string_view text, std::size_t begin, std::size_t end,
                                          const DecoderLiterals& literals, bool codes) {
  // No look-alike runs past its line's end, so the scan may stop at `end`.
  const std::string_view scanned = text.substr(0, end);
  std::vector<std::size_t> starts;
  DecoderLiterals::Scan scan(literals, scanned, codes);
  for (std::size_t from = begin; from < scanned.size();) {
    const std::optional<regex::Match> m = scan.next(from);
    if (!m) break;
    // The whole line the match stands in, its line feed included.
    const std::size_t line_start = m->start == 0 ? 0 : scanned.rfind('\n', m->start - 1) + 1;
    const std::size_t line_feed = scanned.find('\n', m->start);
    starts.push_back(line_start);
    from = line_feed == std::string_view::npos ? scanned.size() : line_feed + 1;
  }
  return starts;
}

std::vector<std::size_t> look_alike_lines_by_stretch(std::string_view text, std::size_t begin, std::size_t end,
                                                     const DecoderLiterals& literals) {
  constexpr std::size_t kStretch = 16384;
  std::vector<std::size_t> starts;
  while (begin < end) {
    std::size_t cut = end;
    if (end - begin > kStretch) {
      const std::size_t line_feed = text.substr(0, end).find('\n', begin + kStretch);
      if (line_feed != std::string_view::npos) cut = line_feed + 1;
    }
    // Most stretches hold no anchor byte at all: neither their codes nor
    // their literals are looked for.
    if (!literals.may_hold_literal(text.substr(begin, cut - begin))) {
      begin = cut;
      continue;
    }
    const bool codes = DecoderLiterals::holds_codes(text.substr(begin, cut - begin));
    const std::vector<std::size_t> found = look_alike_lines(text, begin, cut, literals, codes);
    starts.insert(starts.end(), found.begin(), found.end());
    begin = cut;
  }
  return starts;
}

std::optional<std::string> shield_lines(std::string_view text, std::span<const std::size_t> line_starts,
                                        const DecoderLiterals& literals,
                                        dictionary_manager::DictionaryManager& manager) {
  // The shielded lines first, so that the text is copied once, into a
  // string of its final size.
  struct Shielded {
    std::size_t start;
    std::size_t end;
    std::string line;
  };
  std::vector<Shielded> changed;
  std::size_t size = text.size();
  for (const std::size_t line_start : line_starts) {
    const std::size_t line_feed = text.find('\n', line_start);
    const std::size_t line_end = line_feed == std::string_view::npos ? text.size() : line_feed + 1;
    const std::string_view line = text.substr(line_start, line_end - line_start);
    std::string shielded = shield_line(line, literals, manager);
    if (shielded == line) continue;
    size = size - line.size() + shielded.size();
    changed.push_back({line_start, line_end, std::move(shielded)});
  }
  std::optional<std::string> out;
  if (!changed.empty()) {
    out.emplace().reserve(size);
    // A large input is copied whole: fewer, larger pages fault in faster.
    platform::advise_huge_pages(out->data(), size);
    std::size_t copied = 0;
    for (const Shielded& s : changed) {
      out->append(text.substr(copied, s.start - copied));
      out->append(s.line);
      copied = s.end;
    }
    out->append(text.substr(copied));
  }
  // A note that ends the text needs no blank or line end after it.
  const std::string_view result = out ? std::string_view(*out) : text;
  if (!result.ends_with(kPipelineNote)) return out;
  std::string shielded(result.substr(0, result.size() - kPipelineNote.size()));
  shielded += manager.get_or_add_shield(kPipelineNote);
  return shielded;
}

std::optional<std::string> shield_look_alikes(std::string_view text, const DecoderLiterals& literals,
                                              dictionary_manager::DictionaryManager& manager) {
  const std::vector<std::size_t> starts = look_alike_lines_by_stretch(text, 0, text.size(), literals);
  return shield_lines(text, starts, literals, manager);
}

std::string restore_shields(std::string_view text, const dictionary_engine::StringMap& aliases,
                            dictionary_engine::ExpansionBudget* budget) {
  if (aliases.empty() || text.find("$Q") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  dictionary_engine::for_each_reference_literal(text, [&](dictionary_engine::ReferenceForm form,
                                                          std::size_t begin, std::size_t end) {
    if (form != dictionary_engine::ReferenceForm::Shield || reference_token_end(text, begin) != end) return;
    const auto it = aliases.find(std::string(text.substr(begin, end - begin)));
    if (it == aliases.end()) return;
    const std::size_t added = it->second.size() > end - begin ? it->second.size() - (end - begin) : 0;
    if (budget != nullptr && !budget->take(added)) return;
    out.append(text.substr(copied, begin - copied));
    out.append(it->second);
    copied = end;
  });
  out.append(text.substr(copied));
  return out;
}

}  // namespace quellarix::core::decoder_shield

namespace quellarix::core::decoder_shield {
namespace {

using compression::Token;
using compression::TokenKind;
using dictionary_engine::Dictionary;
using dictionary_engine::StringMap;

// The document's texts in the order its look-alikes are counted: the token
// texts (references excepted) in order, then the dictionary's values, map by
// map in the document's member order and by key within each (`custom` by
// group name, then key); the legend of shields is not among them. The maps
// have no order of their own, so the keys give one that both ends agree on.
template <class F>
void for_each_dictionary_text(Dictionary& dictionary, F&& f);

template <class F>
void for_each_document_text(compression::TokenList& tokens, Dictionary& dictionary, F&& f) {
  for (Token& token : tokens) {
    if (token.kind == TokenKind::DictRef) continue;
    std::optional<std::string> changed = f(token.str());
    if (changed) token.text = compression::CowText::owned(std::move(*changed));
  }
  for_each_dictionary_text(dictionary, f);
}

// The dictionary's part of for_each_document_text.
template <class F>
void for_each_dictionary_text(Dictionary& dictionary, F&& f) {
  const auto by_key = [&f](StringMap& map) {
    std::vector<std::pair<std::string_view, std::string*>> entries;
    entries.reserve(map.size());
    for (auto& [key, value] : map) entries.emplace_back(key, &value);
    std::sort(entries.begin(), entries.end());
    for (auto& [key, value] : entries) {
      std::optional<std::string> changed = f(std::string_view(*value));
      if (changed) *value = std::move(*changed);
    }
  };
  for (StringMap* map : {&dictionary.paths, &dictionary.packages, &dictionary.macros, &dictionary.files,
                         &dictionary.directories, &dictionary.flags}) {
    by_key(*map);
  }
  std::vector<std::pair<std::string_view, StringMap*>> groups;
  for (auto& [name, group] : dictionary.custom) groups.emplace_back(name, &group);
  std::sort(groups.begin(), groups.end());
  for (auto& [name, group] : groups) by_key(*group);
}

// Where a text's shields stood once written out: [start, end) in the
// written text.
struct WrittenOut {
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
};

std::optional<WrittenOut> write_out_shields(std::string_view text, const StringMap& aliases) {
  if (text.find("$Q") == std::string_view::npos) return std::nullopt;
  WrittenOut out;
  std::size_t copied = 0;
  dictionary_engine::for_each_reference_literal(text, [&](dictionary_engine::ReferenceForm form,
                                                          std::size_t begin, std::size_t end) {
    if (form != dictionary_engine::ReferenceForm::Shield || reference_token_end(text, begin) != end) return;
    const auto it = aliases.find(std::string(text.substr(begin, end - begin)));
    if (it == aliases.end()) return;
    out.text.append(text.substr(copied, begin - copied));
    out.spans.emplace_back(out.text.size(), out.text.size() + it->second.size());
    out.text.append(it->second);
    copied = end;
  });
  if (out.spans.empty()) return std::nullopt;
  out.text.append(text.substr(copied));
  return out;
}

// Adds the `count` occurrences from `first` on to `ranges`, joining a range
// they continue.
void add_to_ranges(std::vector<std::pair<uint64_t, uint64_t>>& ranges, uint64_t first, uint64_t count = 1) {
  if (!ranges.empty() && ranges.back().first + ranges.back().second == first) {
    ranges.back().second += count;
  } else {
    ranges.emplace_back(first, count);
  }
}

// Writes out the shields of the texts of one stretch of a document, counting
// the occurrences of the literals from 0: where the look-alikes stood, the
// texts written out, and whether shielding them again gives every text back.
class AsWritten {
 public:
  AsWritten(const StringMap& aliases, const std::unordered_map<std::string_view, std::string_view>& shield_of,
            const DecoderLiterals& literals)
      : aliases_(aliases), shield_of_(shield_of), literals_(literals) {}

  // The text written out, or nothing when it holds no shield or the
  // stretch is no longer the same.
  std::optional<std::string> operator()(std::string_view text) {
    if (!same) return std::nullopt;
    std::optional<WrittenOut> written = write_out_shields(text, aliases_);
    if (!written) {
      // A text without shields may still hold literals, the decoders' own,
      // which are counted all the same.
      (void)shield_occurrences(text, literals_, occurrences, [](uint64_t, std::size_t, std::size_t) { return false; },
                               [](std::string_view) { return std::string(); });
      return std::nullopt;
    }
    std::size_t next = 0;
    const auto& spans = written->spans;
    const std::optional<std::string> again = shield_occurrences(
        written->text, literals_, occurrences,
        [&](uint64_t occurrence, std::size_t start, std::size_t end) {
          if (next < spans.size() && spans[next].first == start && spans[next].second == end) {
            ++next;
            add_to_ranges(ranges, occurrence);
            return true;
          }
          return false;
        },
        [&](std::string_view look_alike) {
          const auto it = shield_of_.find(look_alike);
          return it == shield_of_.end() ? std::string() : std::string(it->second);
        });
    same = next == spans.size() && again && *again == text;
    return std::move(written->text);
  }

  uint64_t occurrences = 0;
  std::vector<std::pair<uint64_t, uint64_t>> ranges;  // by the stretch's own count
  bool same = true;

 private:
  const StringMap& aliases_;
  const std::unordered_map<std::string_view, std::string_view>& shield_of_;
  const DecoderLiterals& literals_;
};

}  // namespace

void write_look_alikes_as_written(compression::CompressionOutput& output, const DecoderLiterals& literals) {
  write_look_alikes_as_written(output, literals, [](std::size_t count, const std::function<void(std::size_t)>& work) {
    for (std::size_t i = 0; i < count; ++i) work(i);
  });
}

void write_look_alikes_as_written(compression::CompressionOutput& output, const DecoderLiterals& literals,
                                  const regex::RunEach& run) {
  // Token lists shorter than this are one stretch; a stretch is short
  // enough that every thread gets several of a long list.
  constexpr std::size_t kStretchTokens = std::size_t{1} << 10;
  constexpr std::size_t kMaxStretches = 256;
  StringMap& aliases = output.dictionary.aliases;
  if (aliases.empty()) return;
  // The shields of each look-alike text, to check the written-out document
  // against: shielded again, it must be the document as it stands.
  std::unordered_map<std::string_view, std::string_view> shield_of;
  for (const auto& [shield, text] : aliases) shield_of.emplace(text, shield);

  // The token texts in stretches, each counting its own occurrences; the
  // written-out texts are kept apart until the whole document proves the
  // same, so the list is changed only then, and in place.
  compression::TokenList& tokens = output.tokens;
  const std::size_t count = std::clamp<std::size_t>(tokens.size() / kStretchTokens, 1, kMaxStretches);
  std::vector<AsWritten> stretches(count, AsWritten(aliases, shield_of, literals));
  std::vector<std::vector<std::pair<std::size_t, std::string>>> written(count);
  run(count, [&](std::size_t i) {
    for (std::size_t k = tokens.size() * i / count; k < tokens.size() * (i + 1) / count; ++k) {
      if (tokens[k].kind == TokenKind::DictRef) continue;
      if (std::optional<std::string> text = stretches[i](tokens[k].str())) written[i].emplace_back(k, std::move(*text));
    }
  });
  // The dictionary's values count on after the tokens' occurrences.
  AsWritten values(aliases, shield_of, literals);
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  for (const AsWritten& stretch : stretches) {
    if (!stretch.same) return;
    for (const auto& [first, length] : stretch.ranges) add_to_ranges(ranges, values.occurrences + first, length);
    values.occurrences += stretch.occurrences;
  }
  Dictionary dictionary = output.dictionary;
  dictionary.aliases.clear();
  for_each_dictionary_text(dictionary, values);
  if (!values.same) return;
  for (const auto& [first, length] : values.ranges) add_to_ranges(ranges, first, length);

  run(count, [&](std::size_t i) {
    for (auto& [k, text] : written[i]) tokens[k].text = compression::CowText::owned(std::move(text));
  });
  output.dictionary = std::move(dictionary);
  output.metadata.as_written = std::move(ranges);
}

void shield_as_written(compression::TokenList& tokens, Dictionary& dictionary,
                       compression::CompressionMetadata& metadata, const DecoderLiterals& literals) {
  if (metadata.as_written.empty()) return;
  // Fresh shield numbers: none that the document spells anywhere, a legend
  // it still carries included.
  std::unordered_set<std::string> spelled;
  const auto note_shields = [&spelled](std::string_view text) {
    dictionary_engine::for_each_reference_literal(text, [&](dictionary_engine::ReferenceForm form, std::size_t begin,
                                                            std::size_t end) {
      if (form == dictionary_engine::ReferenceForm::Shield) spelled.emplace(text.substr(begin, end - begin));
    });
  };
  for (const Token& token : tokens) note_shields(token.str());
  for_each_document_text(tokens, dictionary, [&](std::string_view text) -> std::optional<std::string> {
    note_shields(text);
    return std::nullopt;
  });
  for (const auto& [shield, text] : dictionary.aliases) spelled.insert(shield);
  std::unordered_map<std::string, std::string> fresh;  // look-alike text to its shield
  uint64_t number = 0;
  const auto name = [&](std::string_view look_alike) {
    auto it = fresh.find(std::string(look_alike));
    if (it != fresh.end()) return it->second;
    std::string shield;
    do {
      shield = "$Q" + std::to_string(++number);
    } while (spelled.contains(shield));
    dictionary.aliases.emplace(shield, look_alike);
    return fresh.emplace(std::string(look_alike), shield).first->second;
  };
  // Compression writes the ranges in order; a document that does not is
  // read as naming the occurrences its ranges cover, in any order.
  std::vector<std::pair<uint64_t, uint64_t>> ranges = std::move(metadata.as_written);
  metadata.as_written.clear();
  std::sort(ranges.begin(), ranges.end());
  std::size_t range = 0;
  uint64_t counter = 0;
  const auto shields = [&](uint64_t occurrence, std::size_t, std::size_t) {
    while (range < ranges.size() && occurrence >= ranges[range].first &&
           occurrence - ranges[range].first >= ranges[range].second) {
      ++range;
    }
    return range < ranges.size() && occurrence >= ranges[range].first;
  };
  for_each_document_text(tokens, dictionary, [&](std::string_view text) {
    return shield_occurrences(text, literals, counter, shields, name);
  });
}

}  // namespace quellarix::core::decoder_shield
