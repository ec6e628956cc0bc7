#include "core/decoder_shield/decoder_shield.hpp"

#include <algorithm>

#include "core/dictionary_manager/methods.hpp"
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

std::string scan_pattern(const std::vector<std::string>& literals) {
  // Longer literals first, so that of two starting at one place the longer
  // is reported; escape codes last.
  std::vector<const std::string*> ordered;
  for (const std::string& l : literals) ordered.push_back(&l);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const std::string* a, const std::string* b) { return a->size() > b->size(); });
  std::string pattern;
  for (const std::string* l : ordered) {
    pattern += regex::escape(*l);
    pattern += '|';
  }
  pattern += "\\x1B|\\[[0-9;]+m";
  return pattern;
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

bool has_escape_code(std::string_view line) {
  return line.find('\x1B') != std::string_view::npos || utils::naked_csi_re().is_match(line);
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

// One left-to-right round over a line; nothing when it holds no literal. An
// occurrence that would start inside a shield made before is left: cutting
// into a shield would lose what it stands for (Plugin::decoder_literals
// forbids the literals that could).
std::optional<std::string> shield_round(std::string_view line, const DecoderLiterals& literals,
                                        dictionary_manager::DictionaryManager& manager) {
  std::optional<std::string> out;
  std::size_t copied = 0;
  for (std::size_t from = 0; from < line.size();) {
    const std::optional<regex::Match> m = literals.find(line, from);
    if (!m) break;
    if (!literals.is_literal(m->text) || inside_shield(line, m->start)) {
      from = m->start + 1;
      continue;
    }
    const std::size_t end = shield_end(line, m->start, m->text);
    if (!out) out.emplace().reserve(line.size() + 8);
    out->append(line.substr(copied, m->start - copied));
    out->append(manager.get_or_add_shield(line.substr(m->start, end - m->start)));
    copied = from = end;
  }
  if (out) out->append(line.substr(copied));
  return out;
}

// The line (without its line end) with its look-alikes shielded.
std::string shield_line(std::string_view line, const DecoderLiterals& literals,
                        dictionary_manager::DictionaryManager& manager) {
  std::string current(line);
  if (has_escape_code(line)) {
    // The dispatcher removes escape codes before any plugin sees a slice,
    // which could join a literal; such a line is taken without them.
    std::string stripped = utils::strip_ansi(line);
    if (shield_round(stripped, literals, manager)) current = std::move(stripped);
  }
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
    : literals_(normalized(std::move(literals))), scan_(scan_pattern(literals_)) {}

std::optional<regex::Match> DecoderLiterals::find(std::string_view text, std::size_t from) const {
  return scan_.find_at(text, from);
}

bool DecoderLiterals::is_literal(std::string_view matched) const {
  return std::binary_search(literals_.begin(), literals_.end(), matched);
}

std::optional<std::string> shield_look_alikes(std::string_view text, const DecoderLiterals& literals,
                                              dictionary_manager::DictionaryManager& manager) {
  std::optional<std::string> out;
  std::size_t copied = 0;
  for (std::size_t from = 0; from < text.size();) {
    const std::optional<regex::Match> m = literals.find(text, from);
    if (!m) break;
    // The whole line the match stands in, its line feed included.
    const std::size_t line_start = m->start == 0 ? 0 : text.rfind('\n', m->start - 1) + 1;
    const std::size_t line_feed = text.find('\n', m->start);
    const std::size_t line_end = line_feed == std::string_view::npos ? text.size() : line_feed + 1;
    const std::string_view line = text.substr(line_start, line_end - line_start);
    std::string shielded = shield_line(line, literals, manager);
    if (shielded != line) {
      if (!out) out.emplace().reserve(text.size() + 16);
      out->append(text.substr(copied, line_start - copied));
      out->append(shielded);
      copied = line_end;
    }
    from = line_end;
  }
  if (out) out->append(text.substr(copied));
  // A note that ends the text needs no blank or line end after it.
  const std::string_view result = out ? std::string_view(*out) : text;
  if (!result.ends_with(kPipelineNote)) return out;
  std::string shielded(result.substr(0, result.size() - kPipelineNote.size()));
  shielded += manager.get_or_add_shield(kPipelineNote);
  return shielded;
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
