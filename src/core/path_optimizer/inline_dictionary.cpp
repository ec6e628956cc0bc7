#include "core/path_optimizer/inline_dictionary.hpp"

#include <algorithm>

#include <optional>
#include <unordered_map>

#include "core/dictionary_engine/engine.hpp"
#include "core/path_optimizer/token_boundary.hpp"
#include "core/text/text.hpp"

namespace quellarix::core::path_optimizer::inline_dictionary {

namespace {

using token_boundary::ends_at_token_boundary;

// The writers list paths no longer than PATH_MAX; a resolved prefix past
// this is no block of theirs, and refusing it bounds the expansion.
constexpr std::size_t kMaxPrefixBytes = 4096;
constexpr std::size_t kMaxBlockEntries = 1024;
// Writers nest aliases one level deep (a second-pass alias below a first).
constexpr std::size_t kMaxNesting = 16;

using AliasMap = std::unordered_map<std::string_view, std::size_t>;

bool is_alias(std::string_view s) {
  return s.size() > 2 && s.starts_with("$P") && text::is_ascii_digits(s.substr(2));
}

// The entries of a block line exactly as the writers put them, or nothing.
std::optional<std::vector<AliasEntry>> read_block(std::string_view line) {
  std::vector<AliasEntry> entries;
  for (std::string_view piece : text::split(line.substr(kBlockPrefix.size()), "; ")) {
    auto pair = text::split_once(piece, "=");
    if (!pair || !is_alias(pair->first) || !is_listable_prefix(pair->second) ||
        entries.size() >= kMaxBlockEntries) {
      return std::nullopt;
    }
    entries.emplace_back(pair->first, pair->second);
  }
  return entries;
}

// Appends `s` with every local alias at a token boundary replaced by its
// resolved prefix; false when the output would pass `limit`.
bool substitute(std::string_view s, const AliasMap& index,
                const std::vector<std::string>& resolved, std::size_t limit, std::string& out) {
  std::size_t copied = 0;
  bool fits = true;
  for_each_alias_run(s, [&](std::size_t begin, std::size_t end) {
    if (!fits || !ends_at_token_boundary(s, end)) return;
    auto it = index.find(s.substr(begin, end - begin));
    if (it == index.end()) return;
    out.append(s.substr(copied, begin - copied));
    out.append(resolved[it->second]);
    copied = end;
    fits = out.size() <= limit;
  });
  out.append(s.substr(copied));
  return fits && out.size() <= limit;
}

// Each prefix with the local aliases inside it expanded, depth first; nothing
// on a cycle, a too deep chain or an overlong result.
std::optional<std::vector<std::string>> resolve_entries(const std::vector<AliasEntry>& entries,
                                                        AliasMap& index) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!index.emplace(entries[i].first, i).second) return std::nullopt;  // listed twice
  }
  enum class State { Open, Busy, Done };
  std::vector<State> state(entries.size(), State::Open);
  std::vector<std::string> resolved(entries.size());
  auto resolve = [&](auto&& self, std::size_t i, std::size_t depth) -> bool {
    if (state[i] == State::Done) return true;
    if (state[i] == State::Busy || depth > kMaxNesting) return false;
    state[i] = State::Busy;
    const std::string& prefix = entries[i].second;
    bool ok = true;
    for_each_alias_run(prefix, [&](std::size_t begin, std::size_t end) {
      if (!ok || !ends_at_token_boundary(prefix, end)) return;
      auto it = index.find(std::string_view(prefix).substr(begin, end - begin));
      if (it != index.end()) ok = self(self, it->second, depth + 1);
    });
    if (!ok) return false;
    std::string out;
    if (!substitute(prefix, index, resolved, kMaxPrefixBytes, out)) return false;
    resolved[i] = std::move(out);
    state[i] = State::Done;
    return true;
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!resolve(resolve, i, 0)) return std::nullopt;
  }
  return resolved;
}

}  // namespace

std::unordered_set<std::string> alias_tokens_in(std::string_view text) {
  std::unordered_set<std::string> tokens;
  for_each_alias_run(text, [&](std::size_t begin, std::size_t end) {
    tokens.emplace(text.substr(begin, end - begin));
  });
  return tokens;
}

std::size_t next_free_alias_number(const std::unordered_set<std::string>& taken,
                                   std::size_t from) {
  while (taken.contains("$P" + std::to_string(from))) ++from;
  return from;
}

bool is_listable_prefix(std::string_view prefix) {
  // One walk over the bytes: a search for a set of bytes calls memchr on the
  // set for every byte of the prefix.
  const bool breaks_block =
      std::any_of(prefix.begin(), prefix.end(), [](char c) { return c == ';' || c == '\r' || c == '\n'; });
  return !prefix.empty() && !breaks_block && text::trim(prefix).size() == prefix.size();
}

std::string render_inline_path_dictionary(const std::vector<AliasEntry>& entries) {
  std::string out(kBlockPrefix);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out.append("; ");
    out.append(entries[i].first).push_back('=');
    out.append(entries[i].second);
  }
  out.push_back('\n');
  return out;
}

std::string append_inline_path_dictionary(std::string_view text,
                                          const std::vector<AliasEntry>& entries) {
  std::string out(text);
  if (entries.empty()) return out;
  std::string block = render_inline_path_dictionary(entries);
  if (!out.empty() && !out.ends_with('\n')) {
    // The text had no final line feed: the block takes the one it needs to
    // start a line and gives up its own, which tells the reader to drop it.
    out.push_back('\n');
    block.pop_back();
  }
  out.append(block);
  return out;
}

std::optional<std::string> expanded_inline_path_dictionary(std::string_view text,
                                                           dictionary_engine::ExpansionBudget* budget) {
  const std::size_t limit = dictionary_engine::expansion_limit_for(text.size());
  std::string out;
  bool expanded = false;
  std::size_t segment = 0;  // start of the lines the next block covers
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t newline = text.find('\n', pos);
    const bool has_newline = newline != std::string_view::npos;
    const std::size_t next = has_newline ? newline + 1 : text.size();
    const std::string_view line = text.substr(pos, (has_newline ? newline : text.size()) - pos);
    const std::size_t line_start = pos;
    pos = next;
    if (line_start == segment || !line.starts_with(kBlockPrefix)) continue;

    std::optional<std::vector<AliasEntry>> entries = read_block(line);
    if (!entries) continue;
    AliasMap index;
    std::optional<std::vector<std::string>> resolved = resolve_entries(*entries, index);
    if (!resolved) continue;
    // The lines before the block always end with a line feed; a block
    // without its own took that one from the text.
    std::string_view covered = text.substr(segment, line_start - segment);
    if (!has_newline) covered.remove_suffix(1);
    if (!substitute(covered, index, *resolved, limit, out)) return std::nullopt;
    expanded = true;
    segment = next;
  }
  if (!expanded) return std::nullopt;
  out.append(text.substr(segment));
  if (budget != nullptr && out.size() > text.size() && !budget->take(out.size() - text.size())) {
    return std::nullopt;
  }
  return out;
}

std::string expand_inline_path_dictionary(std::string_view text, dictionary_engine::ExpansionBudget* budget) {
  std::optional<std::string> expanded = expanded_inline_path_dictionary(text, budget);
  return expanded ? std::move(*expanded) : std::string(text);
}

}  // namespace quellarix::core::path_optimizer::inline_dictionary
