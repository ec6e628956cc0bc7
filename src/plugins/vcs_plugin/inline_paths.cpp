// The inline path dictionary of AI-compact outputs: a text whose paths are
// dictionary references carries a "[paths] " line that says what they stand
// for, so it reads on its own, without the document's dictionary. Only the
// references used often enough are listed, and the listing is kept only
// when it is shorter than writing them all out.
#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/dictionary_manager/manager.hpp"
#include "core/path_optimizer/token_boundary.hpp"
#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "plugins/vcs_plugin/ai_passes.hpp"
#include "plugins/vcs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_plugin::methods {
namespace {

namespace text = core::text;
using core::path_optimizer::token_boundary::contains_path_token_boundary;
using core::path_optimizer::token_boundary::ends_at_token_boundary;
using core::path_optimizer::token_boundary::replace_path_token_boundary;
using core::regex::Regex;

const Regex& path_token_re() {
  static const Regex re(R"(\$P\d+)");
  return re;
}

// Calls f(match) for every match of path_token_re() in `s`, left to right:
// "$P" and a digit run found by a byte scan, the pattern asked only where a
// non-ASCII character (which may be a digit to it) follows the run.
template <class F>
void for_each_path_token(std::string_view s, F&& f) {
  size_t at = s.find("$P");
  while (at != std::string_view::npos) {
    size_t end = at + 2;
    end = text::run_end(s, end, text::is_ascii_digit);
    if (end < s.size() && static_cast<unsigned char>(s[end]) >= 0x80) {
      const std::optional<core::regex::Match> m = path_token_re().find_at(s, at);
      if (!m) return;
      f(*m);
      at = s.find("$P", m->end);
      continue;
    }
    if (end > at + 2) f(core::regex::Match{at, end, s.substr(at, end - at)});
    at = s.find("$P", end > at + 2 ? end : at + 2);
  }
}

const Regex& p4_depot_path_re() {
  static const Regex re(R"(//[\w./\-]+(?:\.[\w-]+)?)");
  return re;
}

// Bounds the writing out of a stored value that names other references: as
// many rounds as restoration allows, and never past what it may add.
constexpr int kResolveRounds = 10;
constexpr size_t kResolveGrowth = 1 << 16;

using Mapping = std::pair<std::string, std::string>;

// The stored values of the references a text uses, looked up once each.
class StoredPaths {
 public:
  explicit StoredPaths(const core::dictionary_engine::DictionaryEngine& dict) : dict_(dict) {}

  const std::optional<std::string>& stored(const std::string& reference) {
    auto [it, added] = cache_.try_emplace(reference);
    if (added) it->second = dict_.find_reference(reference);
    return it->second;
  }

  // The stored value with the path references it is built on written out.
  std::string resolved(std::string value) {
    const size_t limit = value.size() + kResolveGrowth;
    for (int round = 0; round < kResolveRounds; ++round) {
      std::string next;
      size_t copied = 0;
      bool changed = false;
      for_each_path_token(value, [&](const core::regex::Match& m) {
        if (!ends_at_token_boundary(value, m.end)) return;
        const std::optional<std::string>& inner = stored(std::string(m.text));
        if (!inner) return;
        next.append(value, copied, m.start - copied).append(*inner);
        copied = m.end;
        changed = true;
      });
      if (!changed) break;
      next.append(value, copied);
      if (next.size() > limit) break;
      value = std::move(next);
    }
    return value;
  }

 private:
  const core::dictionary_engine::DictionaryEngine& dict_;
  std::unordered_map<std::string, std::optional<std::string>> cache_;
};

// The reference's number; references beyond 64 bits sort after all others.
uint64_t reference_number(std::string_view reference) {
  uint64_t n = 0;
  for (char c : reference.substr(2)) {
    if (c < '0' || c > '9' || n > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(c - '0')) / 10) {
      return std::numeric_limits<uint64_t>::max();
    }
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n;
}

void sort_by_number(std::vector<std::string>& references) {
  std::stable_sort(references.begin(), references.end(), [](const std::string& a, const std::string& b) {
    return reference_number(a) < reference_number(b);
  });
}

std::unordered_set<std::string> references_in(std::string_view s) {
  std::unordered_set<std::string> found;
  for_each_path_token(s, [&](const core::regex::Match& m) {
    if (ends_at_token_boundary(s, m.end)) found.emplace(m.text);
  });
  return found;
}

// A listed reference that no longer occurs in the text but names the path of
// exactly one other listing is folded into that one.
// `in_body`: the references that occur in the text at a token boundary.
void simplify_dead_anchor_mappings(std::vector<Mapping>& mappings, const std::unordered_set<std::string>& in_body) {
  for (size_t i = 0; i < mappings.size();) {
    const std::string& reference = mappings[i].first;
    if (in_body.contains(reference)) {
      ++i;
      continue;
    }
    size_t users = 0;
    size_t user = 0;
    for (size_t j = 0; j < mappings.size(); ++j) {
      if (j != i && contains_path_token_boundary(mappings[j].second, reference)) {
        ++users;
        user = j;
      }
    }
    if (users != 1) {
      ++i;
      continue;
    }
    mappings[user].second = replace_path_token_boundary(mappings[user].second, reference, mappings[i].second);
    mappings.erase(mappings.begin() + static_cast<std::ptrdiff_t>(i));
    i = 0;
  }
}

// Depot paths of the text that lie below a listed path are written with its
// reference; longer listed paths first, so the closest parent wins.
std::string apply_parent_prefix_aliases(std::string body, const std::vector<Mapping>& mappings) {
  // Every depot match starts with "//": other paths can neither equal nor
  // lead one, and a text without "//" has no match at all.
  std::vector<const Mapping*> depot;
  for (const Mapping& m : mappings) {
    if (m.second.starts_with("//")) depot.push_back(&m);
  }
  if (depot.empty() || body.find("//") == std::string::npos) return body;
  std::stable_sort(depot.begin(), depot.end(),
                   [](const Mapping* a, const Mapping* b) { return a->second.size() > b->second.size(); });
  // One pass stands for one pass per listed path: a match the longest
  // fitting path rewrote starts with "$", which no later pass matches.
  return p4_depot_path_re().replace_all_with(body, [&](const core::regex::Captures& c) {
    const std::string_view m = c.whole().text;
    for (const Mapping* mapping : depot) {
      const auto& [reference, path] = *mapping;
      if (m == path) return reference;
      if (m.size() > path.size() && m.starts_with(path) && (m[path.size()] == '/' || m[path.size()] == '\\')) {
        return reference + std::string(m.substr(path.size()));
      }
    }
    return std::string(m);
  });
}

// No byte follows: the occurrence ends its text.
constexpr int kNoFollower = -1;

bool boundary_before(std::string_view s, size_t end, int follower) {
  if (end < s.size()) return ends_at_token_boundary(s, end);
  if (follower == kNoFollower) return true;
  const char next[1] = {static_cast<char>(follower)};
  return ends_at_token_boundary(std::string_view(next, 1), 0);
}

// Writes texts out with references replaced by values, in one pass.
class WriteOut {
 public:
  // `nested`: a value is itself written out above its own number, as
  // replacing the references one after another in ascending number would
  // leave it; otherwise values go in as they stand.
  WriteOut(const std::unordered_map<std::string, std::string>& values, bool nested, size_t budget)
      : values_(values), nested_(nested), budget_(budget) {}

  void append(std::string& out, std::string_view s) { append(out, s, std::nullopt, kNoFollower, 0); }

 private:
  // Past this depth, or once the output has used its budget, a value goes
  // in as it stands.
  static constexpr int kMaxDepth = 16;

  // `floor`: inside a value, only references above its number are replaced.
  // `follower`: the byte after `s` in the text it stands in.
  void append(std::string& out, std::string_view s, std::optional<uint64_t> floor, int follower, int depth) {
    size_t copied = 0;
    if (!values_.empty()) {
      for_each_path_token(s, [&](const core::regex::Match& m) {
        if (!boundary_before(s, m.end, follower)) return;
        const uint64_t number = reference_number(m.text);
        if (floor && number <= *floor) return;
        auto value = values_.find(std::string(m.text));
        if (value == values_.end()) return;
        out.append(s, copied, m.start - copied);
        if (nested_ && depth < kMaxDepth && out.size() < budget_) {
          const int next = m.end < s.size() ? static_cast<unsigned char>(s[m.end]) : follower;
          append(out, value->second, number, next, depth + 1);
        } else {
          out.append(value->second);
        }
        copied = m.end;
      });
    }
    out.append(s, copied);
  }

  const std::unordered_map<std::string, std::string>& values_;
  bool nested_;
  size_t budget_;
};

std::string_view without_leading_line_breaks(std::string_view s) {
  return s.substr(std::min(s.find_first_not_of("\r\n"), s.size()));
}

}  // namespace

std::string append_inline_path_dictionary(std::string_view input,
                                          const core::dictionary_engine::DictionaryEngine& dict,
                                          const core::path_optimizer::methods::PathDictionaryOptions& options,
                                          const VcsRouteContext& routes) {
  if (!options.enabled) return std::string(input);

  std::vector<std::string> seen;
  std::unordered_map<std::string, size_t> counts;
  for_each_path_token(input, [&](const core::regex::Match& m) {
    if (!ends_at_token_boundary(input, m.end)) return;
    auto [it, added] = counts.try_emplace(std::string(m.text), 0);
    if (added) seen.emplace_back(m.text);
    ++it->second;
  });
  StoredPaths paths(dict);
  const auto rare = [&](const std::string& r) {
    return counts[r] < options.prefix_min_occurrences || counts[r] < options.min_alias_uses;
  };

  // Rare references are written out as if one after another in ascending
  // number, so that one stored as another (higher) reference plus a tail
  // ends fully written too. One pass over the text does it.
  std::unordered_map<std::string, std::string> rare_values;
  std::vector<std::string> kept;
  for (const std::string& r : seen) {
    if (!rare(r)) {
      kept.push_back(r);
    } else if (const std::optional<std::string>& stored = paths.stored(r)) {
      rare_values.emplace(r, *stored);
    }
  }
  std::string body;
  body.reserve(input.size());
  WriteOut(rare_values, true, input.size() + kResolveGrowth).append(body, input);
  if (kept.empty()) return body;
  sort_by_number(kept);

  std::vector<Mapping> mappings;
  for (const std::string& r : kept) {
    if (const std::optional<std::string>& stored = paths.stored(r)) mappings.emplace_back(r, paths.resolved(*stored));
  }
  if (mappings.empty()) return body;

  simplify_dead_anchor_mappings(mappings, references_in(body));
  body = apply_parent_prefix_aliases(std::move(body), mappings);

  std::string line = "[paths] ";
  for (size_t i = 0; i < mappings.size(); ++i) {
    if (i > 0) line += "; ";
    line.append(mappings[i].first).append("=").append(mappings[i].second);
  }

  const std::string_view t = without_leading_line_breaks(body);
  std::string listed;
  const size_t first_break = t.find('\n');
  if (!first_explicit_command_line(t, routes) || first_break == std::string_view::npos) {
    listed = line + "\n" + std::string(t);
  } else {
    listed.append(t.substr(0, first_break + 1)).append(line).append("\n").append(t.substr(first_break + 1));
  }

  // The listed paths are written out in full, so no reference one of them
  // brings in is listed: one pass replaces them all.
  std::unordered_map<std::string, std::string> listed_values(mappings.begin(), mappings.end());
  std::string written;
  written.reserve(body.size());
  WriteOut(listed_values, false, 0).append(written, body);
  written.erase(0, written.size() - without_leading_line_breaks(written).size());

  return listed.size() < written.size() ? listed : written;
}

}  // namespace quellarix::plugins::vcs_plugin::methods
