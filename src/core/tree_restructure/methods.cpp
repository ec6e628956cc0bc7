/*
 * Turns a text that lists paths into one drawn tree, or hands back a copy of the text. The matched
 * pieces stay views into the caller's text until the trie copies them into its nodes. Depth, count
 * and shared-prefix checks run before the trie is built, so a refused text costs no tree. Folding
 * must follow the last insertion, because insertion looks children up by single components.
 */
#include "core/tree_restructure/methods.hpp"

#include <algorithm>
#include <optional>

#include "core/logging.hpp"
#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "core/tree_restructure/render.hpp"
#include "core/tree_restructure/trie.hpp"

namespace quellarix::core::tree_restructure {

namespace {

const regex::Regex& default_path_re() {
  static const regex::Regex re(kDefaultPathPattern);
  return re;
}

regex::Regex compile_path_pattern(const std::string& pattern) {
  std::string error;
  if (std::optional<regex::Regex> re = regex::Regex::compile(pattern, &error)) return *re;
  QX_LOG(warn, "core::tree_restructure",
         "restructure_as_tree: path_pattern 编译失败，回退默认路径匹配正则 path_pattern={} error={}",
         pattern, error);
  return default_path_re();
}

// Stops at the end of the shorter path: src/a.c and src/b/c.c share 1.
std::size_t shared_depth(const std::vector<std::string_view>& a,
                         const std::vector<std::string_view>& b) {
  const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return static_cast<std::size_t>(mismatch.first - a.begin());
}

}  // namespace

std::vector<std::string_view> parse_line(std::string_view path) {
  std::vector<std::string_view> components;
  std::size_t begin = 0;
  while (begin <= path.size()) {
    const std::size_t end = std::min(path.find_first_of("/\\", begin), path.size());
    // Empty pieces are dropped, so "/a//b" gives "a" and "b".
    if (end > begin) components.push_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  return components;
}

std::string restructure_as_tree(std::string_view text, const TreeRestructureOptions& options) {
  const regex::Regex re = compile_path_pattern(options.path_pattern);

  std::vector<MatchedEntry> entries;
  for (std::string_view line : text::split_lines(text)) {
    std::optional<regex::Captures> caps = re.captures(line);
    // A custom pattern may have no group 1, or one that took no part in the match.
    if (!caps || caps->size() < 2 || !caps->group(1)) continue;
    const regex::Match& path = *caps->group(1);
    MatchedEntry entry{parse_line(path.text), text::trim(line.substr(0, path.start)),
                       text::trim(line.substr(path.end))};
    // An entry without components would pull the shared depth down to 0.
    if (entry.components.empty()) continue;
    if (entry.components.size() > kMaxTreeDepth) return std::string(text);
    entries.push_back(std::move(entry));
  }
  if (entries.size() < options.min_paths) return std::string(text);

  // Comparing with the first entry alone is enough: src/a/x.c, src/a/y.c and src/b.c give 2, then
  // 1.
  std::size_t common = entries.empty() ? 0 : entries.front().components.size();
  for (std::size_t i = 1; i < entries.size(); ++i) {
    common = std::min(common, shared_depth(entries.front().components, entries[i].components));
  }
  if (common < options.min_common_depth) return std::string(text);

  trie::TrieNode root;
  for (const MatchedEntry& entry : entries) {
    trie::insert_path(root, entry.components, entry.text_before, entry.text_after);
  }
  if (options.collapse_single_child) trie::collapse_single_child(root);
  return render::render_tree(root, options.style, options.sort_children);
}

}  // namespace quellarix::core::tree_restructure
