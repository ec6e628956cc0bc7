// The inline path dictionary of AI-compact outputs: a text whose paths are
// dictionary references carries a "[paths] " line that says what they stand
// for, so it reads on its own, without the document's dictionary. Only the
// references used often enough are listed, and the listing is kept only
// when it is shorter than writing them all out.
#include <algorithm>
#include <limits>
#include <unordered_map>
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
  explicit StoredPaths(const core::dictionary_engine::DictionaryEngine& dict) : manager_(dict.manager.get()) {}

  const std::optional<std::string>& stored(const std::string& reference) {
    auto [it, added] = cache_.try_emplace(reference);
    if (added && manager_ != nullptr) {
      if (std::optional<core::dictionary_manager::RegisteredText> found = manager_->find_reference(reference)) {
        it->second = std::move(found->text);
      }
    }
    return it->second;
  }

  // The stored value with the path references it is built on written out.
  std::string resolved(std::string value) {
    const size_t limit = value.size() + kResolveGrowth;
    for (int round = 0; round < kResolveRounds; ++round) {
      std::string next;
      size_t copied = 0;
      bool changed = false;
      for (const core::regex::Match& m : path_token_re().find_all(value)) {
        if (!ends_at_token_boundary(value, m.end)) continue;
        const std::optional<std::string>& inner = stored(std::string(m.text));
        if (!inner) continue;
        next.append(value, copied, m.start - copied).append(*inner);
        copied = m.end;
        changed = true;
      }
      if (!changed) break;
      next.append(value, copied);
      if (next.size() > limit) break;
      value = std::move(next);
    }
    return value;
  }

 private:
  const core::dictionary_manager::DictionaryManager* manager_;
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

// A listed reference that no longer occurs in the text but names the path of
// exactly one other listing is folded into that one.
void simplify_dead_anchor_mappings(std::vector<Mapping>& mappings, std::string_view body) {
  for (size_t i = 0; i < mappings.size();) {
    const std::string& reference = mappings[i].first;
    if (contains_path_token_boundary(body, reference)) {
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
  std::vector<const Mapping*> by_length;
  for (const Mapping& m : mappings) by_length.push_back(&m);
  std::stable_sort(by_length.begin(), by_length.end(),
                   [](const Mapping* a, const Mapping* b) { return a->second.size() > b->second.size(); });
  for (const Mapping* mapping : by_length) {
    const auto& [reference, path] = *mapping;
    if (path.find('/') == std::string::npos) continue;
    body = p4_depot_path_re().replace_all_with(body, [&](const core::regex::Captures& c) {
      const std::string_view m = c.whole().text;
      if (m == path) return reference;
      if (m.size() > path.size() && m.starts_with(path) && (m[path.size()] == '/' || m[path.size()] == '\\')) {
        return reference + std::string(m.substr(path.size()));
      }
      return std::string(m);
    });
  }
  return body;
}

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
  for (const core::regex::Match& m : path_token_re().find_all(input)) {
    if (!ends_at_token_boundary(input, m.end)) continue;
    auto [it, added] = counts.try_emplace(std::string(m.text), 0);
    if (added) seen.emplace_back(m.text);
    ++it->second;
  }
  StoredPaths paths(dict);
  const auto rare = [&](const std::string& r) {
    return counts[r] < options.prefix_min_occurrences || counts[r] < options.min_alias_uses;
  };

  // Rare references are written out in ascending number, so that one stored
  // as another (higher) reference plus a tail is itself written out after.
  std::string body(input);
  std::vector<std::string> rare_refs;
  std::vector<std::string> kept;
  for (const std::string& r : seen) (rare(r) ? rare_refs : kept).push_back(r);
  sort_by_number(rare_refs);
  for (const std::string& r : rare_refs) {
    if (const std::optional<std::string>& stored = paths.stored(r)) body = replace_path_token_boundary(body, r, *stored);
  }
  if (kept.empty()) return body;
  sort_by_number(kept);

  std::vector<Mapping> mappings;
  for (const std::string& r : kept) {
    if (const std::optional<std::string>& stored = paths.stored(r)) mappings.emplace_back(r, paths.resolved(*stored));
  }
  if (mappings.empty()) return body;

  simplify_dead_anchor_mappings(mappings, body);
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

  std::string written = body;
  for (const auto& [reference, path] : mappings) written = replace_path_token_boundary(written, reference, path);
  written.erase(0, written.size() - without_leading_line_breaks(written).size());

  return listed.size() < written.size() ? listed : written;
}

}  // namespace quellarix::plugins::vcs_plugin::methods
