#include "core/path_optimizer/methods.hpp"

#include <algorithm>
#include <limits>
#include <mutex>
#include <queue>
#include <set>
#include <shared_mutex>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "core/dictionary_manager/manager.hpp"
#include "core/path_optimizer/inline_dictionary.hpp"
#include "core/path_optimizer/token_boundary.hpp"
#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"

namespace quellarix::core::path_optimizer::methods {

namespace {

using token_boundary::ends_at_token_boundary;
using token_boundary::replace_path_token_boundary;

using inline_dictionary::kBlockPrefix;
using inline_dictionary::kBlockStart;
// Longer than PATH_MAX is no file-system path; leaving such lines alone keeps
// candidate lists and estimates small on hostile input.
constexpr std::size_t kMaxPathBytes = 4096;
constexpr std::size_t kMaxPrefixCandidates = 64;
// A text whose blocks hold more entries than this is returned as it is.
// Entries of the reference form ("$P" and digits) expand in one walk; others
// each cost a pass over the text.
constexpr std::size_t kMaxBlockEntries = 1024;
// Writing a text's blocks out (the bytes written, and what the walk keeps
// for them) may cost this many times the text: the factor restoration
// allows, without its floor, since a compression meets a text per slice and
// a floor would let each small slice cost as much as a large one. Aliases
// that name each other, or a long path named very often, ask for far more;
// what the writers list (directories the text uses) does not.
constexpr std::size_t kExpansionFactor = 64;
// No gain can outweigh a larger overhead; clamping keeps the signed gain
// arithmetic far from overflow.
constexpr std::int64_t kMaxOverhead = std::int64_t{1} << 40;
// Never written by the library: selects the fallback values below.
constexpr std::uint8_t kPathDictionaryPreset = 1;

struct SharedOptions {
  std::shared_mutex lock;
  PathDictionaryOptions options;
};

SharedOptions& path_dictionary_options_setting() {
  static SharedOptions setting;
  return setting;
}

// A reference followed by one of these is part of a longer word.
constexpr bool is_glue_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
}

std::int64_t clamp_overhead(std::size_t value) {
  return static_cast<std::int64_t>(std::min<std::uint64_t>(value, kMaxOverhead));
}

// Aliases order by the number behind "$P"; anything else ranks after every
// number.
std::pair<bool, std::uint64_t> alias_rank(std::string_view alias) {
  if (alias.starts_with("$P")) {
    if (std::optional<std::uint64_t> n = text::parse_u64(alias.substr(2))) return {false, *n};
  }
  return {true, 0};
}

// Orders items by the rank of their alias, equal ranks in their order: each
// rank is read once, not at every comparison, since a block may list as many
// entries as a text holds references.
template <class T, class AliasOf>
void stable_sort_by_alias_rank(std::vector<T>& items, AliasOf alias_of) {
  std::vector<std::pair<std::pair<bool, std::uint64_t>, std::size_t>> keyed;
  keyed.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) keyed.emplace_back(alias_rank(alias_of(items[i])), i);
  // Blocks are mostly written in order already.
  if (std::is_sorted(keyed.begin(), keyed.end())) return;
  std::sort(keyed.begin(), keyed.end());
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (const auto& [rank, i] : keyed) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

// Characters plus three, quartered: a cheap stand-in for a tokenizer.
std::int64_t token_estimate(std::string_view s) {
  return static_cast<std::int64_t>((text::char_count(s) + 3) / 4);
}

// The "$P<n>" tokens that stand at a token boundary somewhere in the text.
// For aliases of that form this answers contains_path_token_boundary for all
// of them in one scan.
std::unordered_set<std::string> boundary_alias_tokens(std::string_view s) {
  std::unordered_set<std::string> tokens;
  inline_dictionary::for_each_alias_run(s, [&](std::size_t begin, std::size_t end) {
    if (ends_at_token_boundary(s, end)) tokens.emplace(s.substr(begin, end - begin));
  });
  return tokens;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out.append(lines[i]);
  }
  return out;
}

using Entry = std::pair<std::string, std::string>;  // (alias, path prefix)

// The (alias, path) pairs of every block line; the other lines are kept in
// `rest`. A block line starts as a block is written, "paths: $P": the
// decoder shield keeps that literal out of what a plugin reads, so it is
// ours, where a line of the log itself that merely starts "paths: " ("paths:
// 2 searched", "paths:  $P1=…" spaced otherwise) is text, and stays.
std::vector<Entry> read_blocks(std::string_view s, std::vector<std::string_view>& rest) {
  std::vector<Entry> entries;
  for (std::string_view line : text::split_lines(s)) {
    if (!line.starts_with(kBlockStart)) {
      rest.push_back(line);
      continue;
    }
    for (std::string_view piece : text::split(line.substr(kBlockPrefix.size()), ";")) {
      piece = text::trim(piece);
      if (piece.empty()) continue;
      auto pair = text::split_once(piece, "=");
      if (!pair) continue;
      std::string_view alias = text::trim(pair->first);
      std::string_view path = text::trim(pair->second);
      if (alias.starts_with("$P") && !path.empty()) entries.emplace_back(alias, path);
    }
  }
  return entries;
}

// The expansion steps of a block's entries: longest alias first, equal
// lengths by the larger number first. The steps view the entries.
std::vector<token_boundary::TokenStep> expansion_steps(const std::vector<Entry>& entries) {
  std::vector<const Entry*> order;
  order.reserve(entries.size());
  for (const Entry& entry : entries) order.push_back(&entry);
  std::stable_sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) {
    if (a->first.size() != b->first.size()) return a->first.size() > b->first.size();
    return alias_rank(a->first) > alias_rank(b->first);
  });
  std::vector<token_boundary::TokenStep> steps;
  steps.reserve(order.size());
  for (const Entry* entry : order) steps.emplace_back(entry->first, entry->second);
  return steps;
}

struct Occurrence {
  std::size_t line = 0;
  VcsPathOccurrence parts;
};

// For one greedy pass: every prefix candidate with the occurrences it covers
// (ascending), and for every occurrence the candidates that cover it.
struct CandidateTable {
  std::vector<std::string> prefixes;
  std::vector<std::vector<std::size_t>> members;
  std::vector<std::vector<std::size_t>> covering;
};

bool has_directory_prefix(std::string_view path, std::string_view prefix) {
  return path.size() > prefix.size() && path.starts_with(prefix) && path[prefix.size()] == '/';
}

CandidateTable build_candidate_table(const std::vector<Occurrence>& occurrences,
                                     bool aliased_prefixes_only) {
  CandidateTable table;
  table.covering.resize(occurrences.size());
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t o = 0; o < occurrences.size(); ++o) {
    const std::string& path = occurrences[o].parts.path;
    for (std::string& candidate : generate_prefix_candidates(path)) {
      if (aliased_prefixes_only && !(candidate.starts_with("$P") && text::contains(candidate, "/"))) {
        continue;
      }
      if (!has_directory_prefix(path, candidate)) continue;
      // A prefix the block could not carry byte for byte is never chosen.
      if (!inline_dictionary::is_listable_prefix(candidate)) continue;
      auto [it, inserted] = index.try_emplace(std::move(candidate), table.prefixes.size());
      if (inserted) {
        table.prefixes.push_back(it->first);
        table.members.emplace_back();
      }
      std::vector<std::size_t>& members = table.members[it->second];
      // A path such as a///b yields one candidate twice.
      if (!members.empty() && members.back() == o) continue;
      members.push_back(o);
      table.covering[o].push_back(it->second);
    }
  }
  return table;
}

struct GreedyCosts {
  std::size_t min_occurrences = 2;
  std::int64_t alias_estimate = 1;
  std::int64_t entry_overhead = 0;
};

struct Choice {
  std::size_t candidate = 0;
  std::int64_t gain = 0;
};

constexpr std::size_t kUnassigned = std::numeric_limits<std::size_t>::max();

// Repeatedly takes the candidate with the largest gain n*(p-a) - p - 1 -
// overhead over its occurrences that have no prefix yet (ties: the candidate
// met first), until none qualifies. Gains only fall as occurrences get
// prefixes, so a lazily refreshed max-heap finds each choice without
// rescanning the table.
std::vector<Choice> choose_prefixes(const CandidateTable& table, const GreedyCosts& costs,
                                    std::vector<std::size_t>& assigned) {
  const std::size_t count = table.prefixes.size();
  std::vector<std::size_t> open(count);
  std::vector<std::int64_t> estimate(count);
  for (std::size_t c = 0; c < count; ++c) {
    open[c] = table.members[c].size();
    estimate[c] = token_estimate(table.prefixes[c]);
  }
  auto gain_of = [&](std::size_t c) {
    const std::int64_t p = estimate[c];
    return static_cast<std::int64_t>(open[c]) * (p - costs.alias_estimate) - p - 1 -
           costs.entry_overhead;
  };
  // Largest gain on top; equal gains: the smaller candidate index.
  using Item = std::pair<std::int64_t, std::size_t>;
  auto lower = [](const Item& a, const Item& b) {
    return a.first != b.first ? a.first < b.first : a.second > b.second;
  };
  std::priority_queue<Item, std::vector<Item>, decltype(lower)> heap(lower);
  for (std::size_t c = 0; c < count; ++c) heap.emplace(gain_of(c), c);

  std::vector<Choice> chosen;
  while (!heap.empty()) {
    const auto [stored, c] = heap.top();
    heap.pop();
    if (open[c] < costs.min_occurrences || open[c] == 0) continue;  // never qualifies again
    const std::int64_t gain = gain_of(c);
    if (gain != stored) {
      heap.emplace(gain, c);
      continue;
    }
    if (gain < 0) break;  // every other stored gain is at most this one
    chosen.push_back({c, gain});
    for (std::size_t o : table.members[c]) {
      if (assigned[o] != kUnassigned) continue;
      assigned[o] = c;
      for (std::size_t other : table.covering[o]) --open[other];
    }
  }
  return chosen;
}

// Hands out alias numbers, passing over every "$P<n>" the text already
// holds: a fresh alias must not be mistaken, on restoration, for a reference
// of the document's dictionary left in the same lines. With the compression's
// manager the numbers come from its path numbering, so that no alias meets a
// path reference of the document anywhere, not even in another plugin's text
// that the block covers on restoration.
struct AliasNumbers {
  std::unordered_set<std::string> taken;
  dictionary_manager::DictionaryManager* manager = nullptr;
  std::size_t next = 1;

  std::string take() {
    if (manager != nullptr) {
      while (true) {
        std::string alias = "$P" + std::to_string(manager->take_path_alias_number());
        if (!taken.contains(alias)) return alias;
      }
    }
    next = inline_dictionary::next_free_alias_number(taken, next);
    return "$P" + std::to_string(next++);
  }
};

// Numbers the chosen prefixes in order of the first line that uses them
// (then shorter, then byte order) and rewrites the lines of the occurrences
// that received one.
std::vector<Entry> apply_choices(const CandidateTable& table,
                                 const std::vector<Occurrence>& occurrences,
                                 const std::vector<std::size_t>& assigned,
                                 std::vector<Choice> chosen, AliasNumbers& numbers,
                                 std::vector<std::string>& lines) {
  auto first_line = [&](std::size_t c) { return occurrences[table.members[c].front()].line; };
  std::sort(chosen.begin(), chosen.end(), [&](const Choice& a, const Choice& b) {
    const std::string& pa = table.prefixes[a.candidate];
    const std::string& pb = table.prefixes[b.candidate];
    const std::size_t la = first_line(a.candidate);
    const std::size_t lb = first_line(b.candidate);
    if (la != lb) return la < lb;
    if (pa.size() != pb.size()) return pa.size() < pb.size();
    return pa < pb;
  });
  std::vector<Entry> entries;
  std::unordered_map<std::size_t, std::size_t> entry_of;  // candidate -> entry
  for (const Choice& choice : chosen) {
    entry_of.emplace(choice.candidate, entries.size());
    entries.emplace_back(numbers.take(), table.prefixes[choice.candidate]);
  }
  for (std::size_t o = 0; o < occurrences.size(); ++o) {
    if (assigned[o] == kUnassigned) continue;
    const Entry& entry = entries[entry_of.at(assigned[o])];
    const VcsPathOccurrence& parts = occurrences[o].parts;
    std::string line = parts.status_prefix;
    line.append(entry.first).push_back('/');
    line.append(std::string_view(parts.path).substr(entry.second.size() + 1));
    line.append(parts.suffix);
    lines[occurrences[o].line] = std::move(line);
  }
  return entries;
}

// The path-bearing lines whose path holds a "/" (and, for the second pass,
// starts with an alias).
std::vector<Occurrence> find_occurrences(const std::vector<std::string>& lines,
                                         bool aliased_paths_only) {
  std::vector<Occurrence> occurrences;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::optional<VcsPathOccurrence> parts = parse_vcs_path_line(lines[i]);
    if (!parts || parts->path.size() > kMaxPathBytes || !text::contains(parts->path, "/")) continue;
    if (aliased_paths_only && !parts->path.starts_with("$P")) continue;
    occurrences.push_back({i, std::move(*parts)});
  }
  return occurrences;
}

// Folds an entry that the text no longer uses into the single entry whose
// prefix still refers to it, until no such entry is left. The text does not
// change here, so which aliases it uses is computed once.
void prune_entries(std::vector<Entry>& entries, std::string_view final_text) {
  const std::unordered_set<std::string> used = boundary_alias_tokens(final_text);
  const std::size_t n = entries.size();
  std::vector<bool> alive(n, true);
  std::vector<std::unordered_set<std::string>> refers(n);
  std::unordered_map<std::string, std::set<std::size_t>> referrers;
  auto index_entry = [&](std::size_t i) {
    refers[i] = boundary_alias_tokens(entries[i].second);
    for (const std::string& alias : refers[i]) referrers[alias].insert(i);
  };
  auto unindex_entry = [&](std::size_t i) {
    for (const std::string& alias : refers[i]) referrers[alias].erase(i);
    refers[i].clear();
  };
  for (std::size_t i = 0; i < n; ++i) index_entry(i);

  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t i = 0; i < n && !changed; ++i) {
      if (!alive[i] || used.contains(entries[i].first)) continue;
      auto it = referrers.find(entries[i].first);
      if (it == referrers.end()) continue;
      std::vector<std::size_t> others;
      for (std::size_t j : it->second) {
        if (j != i) others.push_back(j);
      }
      if (others.size() != 1) continue;
      const std::size_t target = others.front();
      unindex_entry(target);
      entries[target].second =
          replace_path_token_boundary(entries[target].second, entries[i].first, entries[i].second);
      index_entry(target);
      unindex_entry(i);
      alive[i] = false;
      changed = true;
    }
  }
  std::vector<Entry> kept;
  for (std::size_t i = 0; i < n; ++i) {
    if (alive[i]) kept.push_back(std::move(entries[i]));
  }
  entries = std::move(kept);
}

void append_block(std::string& out, std::vector<Entry> entries) {
  stable_sort_by_alias_rank(entries, [](const Entry& e) -> std::string_view { return e.first; });
  out.append(inline_dictionary::render_inline_path_dictionary(entries));
}

}  // namespace

PathDictionaryOptions path_dictionary_preset_options(std::uint8_t preset) {
  PathDictionaryOptions options;
  switch (preset) {
    case 0:
      options.prefix_entry_overhead_tokens = 1;
      options.min_total_savings_tokens = 1;
      options.second_pass_alias_overhead_tokens = 2;
      options.second_pass = false;
      break;
    case 2:
      options.second_pass_alias_overhead_tokens = 0;
      break;
    default:
      break;
  }
  return options;
}

PathDictionaryOptions current_path_dictionary_options() {
  SharedOptions& setting = path_dictionary_options_setting();
  try {
    std::shared_lock guard(setting.lock);
    return setting.options;
  } catch (const std::system_error&) {
    return path_dictionary_preset_options(kPathDictionaryPreset);
  }
}

std::optional<VcsPathOccurrence> split_path_with_suffix(std::string_view status_prefix,
                                                        std::string_view rest) {
  rest = text::trim(rest);
  if (rest.empty()) return std::nullopt;
  VcsPathOccurrence occurrence{std::string(status_prefix), std::string(rest), {}};
  if (rest.ends_with(')')) {
    const std::size_t open = rest.rfind(" (");
    if (open != std::string_view::npos) {
      std::string_view path = text::trim(rest.substr(0, open));
      if (!path.empty()) {
        occurrence.path = std::string(path);
        occurrence.suffix = std::string(rest.substr(open));
      }
    }
  }
  return occurrence;
}

std::optional<VcsPathOccurrence> parse_vcs_path_line(std::string_view line) {
  if (line.starts_with("?? ")) return split_path_with_suffix(line.substr(0, 3), line.substr(3));
  if (line.size() >= 2 && line[1] == ' ') return split_path_with_suffix(line.substr(0, 2), line.substr(2));
  if (line.size() >= 3 && line[2] == ' ') return split_path_with_suffix(line.substr(0, 3), line.substr(3));

  const std::string_view trimmed = text::trim(line);
  if (trimmed.empty()) return std::nullopt;
  static constexpr std::string_view kNotPaths[] = {
      "commit ", "Author:", "Date:", "branch:", "changes:", "untracked:",
      "diff --", "@@",      "+++",   "---",     "paths: ",
  };
  for (std::string_view marker : kNotPaths) {
    if (trimmed.starts_with(marker)) return std::nullopt;
  }
  const bool looks_like_path = trimmed.find_first_of("/\\") != std::string_view::npos ||
                               trimmed.starts_with('.');
  if (!looks_like_path || text::contains(trimmed, " ")) return std::nullopt;
  return VcsPathOccurrence{{}, std::string(trimmed), {}};
}

std::vector<std::string> generate_prefix_candidates(std::string_view path) {
  std::vector<std::string> candidates;
  if (text::contains(path, " -> ")) return candidates;
  while (path.ends_with('/')) path.remove_suffix(1);
  std::size_t leading = 0;
  while (leading < path.size() && path[leading] == '/') ++leading;
  path.remove_prefix(leading);

  const std::vector<std::string_view> pieces = text::split(path, "/");
  if (pieces.size() < 2) return candidates;
  std::string built(leading, '/');
  for (std::size_t i = 0; i + 1 < pieces.size() && candidates.size() < kMaxPrefixCandidates; ++i) {
    if (!built.empty() && !built.ends_with('/')) built.push_back('/');
    built.append(pieces[i]);
    candidates.push_back(built);
  }
  return candidates;
}

std::string replace_all_path_tokens(std::string_view text,
                                    const std::vector<std::pair<std::string, std::string>>& entries) {
  return token_boundary::replace_path_tokens_in_turn(text, expansion_steps(entries));
}

namespace {

std::string optimize_blocks(std::string_view text, const PathDictionaryOptions& options,
                            dictionary_manager::DictionaryManager* manager) {
  if (!options.enabled) return std::string(text);
  std::vector<std::string_view> kept_lines;
  std::vector<Entry> old_entries = read_blocks(text, kept_lines);
  if (old_entries.empty()) return std::string(text);

  stable_sort_by_alias_rank(old_entries, [](const Entry& e) -> std::string_view { return e.first; });
  old_entries.erase(std::unique(old_entries.begin(), old_entries.end(),
                                [](const Entry& a, const Entry& b) { return a.first == b.first; }),
                    old_entries.end());
  if (old_entries.size() > kMaxBlockEntries) return std::string(text);

  std::string joined;
  for (std::size_t i = 0; i < kept_lines.size(); ++i) {
    if (i > 0) joined.push_back('\n');
    joined.append(kept_lines[i]);
  }
  dictionary_engine::ExpansionBudget budget(text::sat_mul(text.size(), kExpansionFactor));
  const std::optional<std::string> written_out =
      token_boundary::replace_path_tokens_in_turn(joined, expansion_steps(old_entries), budget);
  if (!written_out) return std::string(text);
  const std::string& expanded = *written_out;
  std::vector<std::string> lines;
  for (std::string_view line : text::split_lines(expanded)) lines.emplace_back(line);

  // First pass over the expanded paths.
  const std::vector<Occurrence> occurrences = find_occurrences(lines, false);
  if (occurrences.empty()) return join_lines(lines);
  const CandidateTable table = build_candidate_table(occurrences, false);
  std::vector<std::size_t> assigned(occurrences.size(), kUnassigned);
  const GreedyCosts first_costs{options.prefix_min_occurrences, 1,
                                clamp_overhead(options.prefix_entry_overhead_tokens)};
  std::vector<Choice> chosen = choose_prefixes(table, first_costs, assigned);
  std::uint64_t total_gain = 0;
  for (const Choice& choice : chosen) total_gain += static_cast<std::uint64_t>(choice.gain);
  if (chosen.empty() || total_gain < options.min_total_savings_tokens) return join_lines(lines);
  AliasNumbers numbers{inline_dictionary::alias_tokens_in(expanded), manager};
  std::vector<Entry> entries =
      apply_choices(table, occurrences, assigned, std::move(chosen), numbers, lines);

  // Second pass: deeper directories below the fresh aliases.
  if (options.second_pass) {
    const std::vector<Occurrence> aliased = find_occurrences(lines, true);
    if (!aliased.empty()) {
      const CandidateTable second = build_candidate_table(aliased, true);
      std::vector<std::size_t> second_assigned(aliased.size(), kUnassigned);
      const GreedyCosts second_costs{
          options.second_pass_min_occurrences,
          1 + clamp_overhead(options.second_pass_alias_overhead_tokens), 0};
      std::vector<Choice> second_chosen = choose_prefixes(second, second_costs, second_assigned);
      std::vector<Entry> more = apply_choices(second, aliased, second_assigned,
                                              std::move(second_chosen), numbers, lines);
      for (Entry& entry : more) entries.push_back(std::move(entry));
    }
  }

  std::string out = join_lines(lines);
  if (!out.ends_with('\n')) out.push_back('\n');
  prune_entries(entries, out);
  append_block(out, std::move(entries));
  return out;
}

}  // namespace

std::string optimize_path_dictionary_blocks_with_options(std::string_view text,
                                                         const PathDictionaryOptions& options) {
  return optimize_blocks(text, options, nullptr);
}

std::string append_optimized_inline_path_dictionary_with_options(
    std::string_view text, const dictionary_engine::DictionaryEngine& engine,
    const PathDictionaryOptions& options) {
  if (!options.enabled) return std::string(text);

  std::vector<std::string_view> seen;  // distinct references, first use first
  std::unordered_map<std::string_view, std::size_t> uses;
  inline_dictionary::for_each_alias_run(text, [&](std::size_t begin, std::size_t end) {
    if (end < text.size() && is_glue_byte(text[end])) return;
    const std::string_view reference = text.substr(begin, end - begin);
    if (uses[reference]++ == 0) seen.push_back(reference);
  });
  std::vector<std::string_view> frequent;
  for (std::string_view reference : seen) {
    if (uses[reference] >= options.min_alias_uses) frequent.push_back(reference);
  }
  stable_sort_by_alias_rank(frequent, [](std::string_view reference) { return reference; });
  if (frequent.empty()) return std::string(text);

  const dictionary_engine::Dictionary dictionary = engine.snapshot();
  std::vector<Entry> entries;
  for (std::string_view reference : frequent) {
    auto it = dictionary.paths.find(std::string(reference));
    if (it != dictionary.paths.end()) {
      entries.emplace_back(reference, dictionary.resolve_or_self(it->second));
    }
  }
  if (entries.empty()) return std::string(text);

  std::string with_block(text);
  if (!with_block.empty() && !with_block.ends_with('\n')) with_block.push_back('\n');
  append_block(with_block, std::move(entries));
  return optimize_blocks(with_block, options, engine.manager());
}

}  // namespace quellarix::core::path_optimizer::methods
