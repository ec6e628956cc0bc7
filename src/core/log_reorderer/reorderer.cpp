/*
 * Gathers the lines of interleaved logs into groups by key, so that the output of parallel jobs
 * comes out job by job. A line's key comes from the output or source file of a build command, or
 * else from the first rule that matches; a line with no key follows the current context or goes to
 * "default". process_line buffers the line and gives lines back early only when the buffer runs
 * over its limit, so flush must be called at the end for the rest. The map of groups and the order
 * queue hold the same keys, and the line count matches the buffered lines.
 */
#include <algorithm>
#include <iterator>
#include <utility>

#include "core/log_reorderer/reorderer.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"

namespace quellarix::core::log_reorderer {

namespace {

// A hit here only admits a line to the word scan; without a target or source word build_target_key
// still gives no key.
const regex::LiteralSet& build_tool_words() {
  static const regex::LiteralSet words(std::vector<std::string>{
      "gcc", "g++", "clang", "cc", "c++", "cl.exe", "link.exe", "lib.exe", "ld ", "ar ", "javac", "d8", "r8",
      "aapt2", "jar ", "rustc", "cargo ", "go build", "go run", "swiftc"});
  return words;
}

constexpr std::string_view kSourceSuffixes[] = {".c",   ".cpp", ".cc", ".cxx",   ".m",  ".mm", ".java",
                                                ".kt",  ".o",   ".obj", ".swift", ".rs", ".go"};

// The suffix must end the word, so "main.cpp" counts but "main.cpp:10:5:" does not. The caller
// lowers the word first, as the suffixes are lower case.
bool is_source_word(std::string_view lowered_word) {
  return std::any_of(std::begin(kSourceSuffixes), std::end(kSourceSuffixes),
                     [&](std::string_view suffix) { return lowered_word.ends_with(suffix); });
}

// Stack-trace frames, caret lines under a diagnostic and indented detail
// belong to whatever line came before them.
bool is_continuation(std::string_view line) {
  const std::string_view rest = text::trim_start(line);
  return rest.starts_with('|') || rest.starts_with('^') || line.starts_with("    ");
}

// The output target word `i` names, by the first rule that applies to it.
std::optional<std::string_view> target_of_word(const std::vector<std::string_view>& words, std::size_t i) {
  const std::string_view word = words[i];
  const bool has_next = i + 1 < words.size();
  const std::string lowered = text::to_lower_full(word);
  const std::string_view first = words.front();

  if ((word == "-o" || word == "-out" || word == "--output") && has_next) return words[i + 1];
  if (lowered.starts_with("/out:")) return word.substr(5);
  // The size check leaves a bare "/Fo" without a target. The prefix is tested on the lowered text
  // but cut from the original, so "/FoOut/A.obj" gives "Out/A.obj".
  if ((lowered.starts_with("/fo") || lowered.starts_with("/fe")) && word.size() >= 4) return word.substr(3);
  if (word.starts_with("-o") && word.size() > 2) return word.substr(2);
  if ((first == "ar" || first.ends_with("ar.exe")) && (word.starts_with("cr") || word.starts_with("rc")) &&
      has_next) {
    return words[i + 1];
  }
  if ((first == "jar" || first.ends_with("jar.exe")) && (word.starts_with("cf") || word.starts_with("cvf")) &&
      has_next) {
    return words[i + 1];
  }
  return std::nullopt;
}

void append_lines(std::vector<std::string>& out, std::vector<std::string>& group) {
  std::move(group.begin(), group.end(), std::back_inserter(out));
}

}  // namespace

// Order matters, as key_for stops at the first rule that yields a group. The last field is the
// capture used in the key: 2 for xcode_task picks the target, so different tasks of one target
// share a group.
const std::vector<ReorderRule>& default_rules() {
  static const std::vector<ReorderRule> rules = [] {
    std::vector<ReorderRule> r;
    r.push_back({"xcode_task", regex::Regex(R"(^(?P<task>[A-Z][a-zA-Z0-9_]+)\s+.*\(in target '(?P<target>[^']+)')"), 2});
    r.push_back({"make_id", regex::Regex(R"(make\[(?P<id>\d+)\])"), 1});
    r.push_back({"shell_trace", regex::Regex(R"(^\+ (?P<cmd>[\w\-_]+))"), 1});
    r.push_back({"android_log", regex::Regex(R"(^\d+-\d+\s+\d+:\d+:\d+\.\d+\s+(?P<pid>\d+))"), 1});
    r.push_back({"bracket_tag", regex::Regex(R"(^\[(?P<tag>[a-zA-Z0-9_\-]+)\])"), 1});
    return r;
  }();
  return rules;
}

std::optional<std::string> build_target_key(std::string_view line) {
  if (!build_tool_words().contains_any(text::to_lower_full(line))) return std::nullopt;

  const std::vector<std::string_view> words = text::split_whitespace(line);
  std::optional<std::string_view> target;
  std::optional<std::string_view> source;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The last target wins but the first source stays: "gcc -c a.c -o a.o" gives
    // "build_target:a.o|a.c".
    if (auto found = target_of_word(words, i)) target = found;
    if (!source && is_source_word(text::to_lower_full(words[i]))) source = words[i];
  }
  // A bare "/out:" yields an empty target, dropped here so that the source alone can still form
  // the key.
  if (target && target->empty()) target.reset();

  if (target && source) return "build_target:" + std::string(*target) + "|" + std::string(*source);
  if (target) return "build_target:" + std::string(*target);
  if (source) return "build_target:" + std::string(*source);
  return std::nullopt;
}

std::optional<std::string> LogReorderer::key_for(std::string_view line) const {
  if (auto key = build_target_key(line)) return key;
  // Configured rules replace the defaults instead of adding to them. The rule name in the key
  // keeps equal captures of different rules apart.
  for (const ReorderRule& rule : rules_.empty() ? default_rules() : rules_) {
    auto caps = rule.pattern.captures(line);
    if (!caps) continue;
    if (auto group = caps->get(rule.group)) return std::string(rule.name) + ":" + std::string(*group);
  }
  return std::nullopt;
}

std::vector<std::string> LogReorderer::process_line(std::string line) {
  std::vector<std::string> out;
  if (!config_.enabled) {
    out.push_back(std::move(line));
    return out;
  }

  // A continuation skips the key search altogether, so it stays with the current group even if its
  // text would match a rule.
  if (!is_continuation(line)) {
    if (auto key = key_for(line)) {
      current_key_ = std::move(*key);
    } else if (!config_.inherit_context) {
      current_key_ = "default";
    }
  }

  auto [group, is_new] = groups_.try_emplace(current_key_);
  // Each key is queued once, when its group is created; a key seen again after its release starts
  // a new group at the back.
  if (is_new) group_order_.push_back(current_key_);
  group->second.push_back(std::move(line));
  ++buffered_count_;

  if (buffered_count_ > config_.max_buffered_lines) return release_oldest_groups();
  return out;
}

// Releases the older half of the groups. The current group is never cut off
// while lines may still join it: it moves to the back of the order instead,
// so a release can free nothing and the next line tries again.
std::vector<std::string> LogReorderer::release_oldest_groups() {
  // With five groups this makes two rounds, and a skipped current group uses up one of them.
  const std::size_t rounds = std::max<std::size_t>(1, group_order_.size() / 2);
  std::vector<std::pair<std::string, std::vector<std::string>>> released;
  for (std::size_t i = 0; i < rounds && !group_order_.empty(); ++i) {
    std::string key = std::move(group_order_.front());
    group_order_.pop_front();
    if (key == current_key_) {
      group_order_.push_back(std::move(key));
      continue;
    }
    auto node = groups_.extract(key);
    // The count must be taken before the lines are moved out on the next line.
    buffered_count_ -= node.mapped().size();
    released.emplace_back(std::move(key), std::move(node.mapped()));
  }
  // Sorting covers this batch only, and compares keys as text: "make_id:10" comes before
  // "make_id:2".
  if (config_.sort_groups && released.size() > 1) {
    std::stable_sort(released.begin(), released.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }

  std::vector<std::string> out;
  for (auto& entry : released) append_lines(out, entry.second);
  return out;
}

std::vector<std::string> LogReorderer::flush() {
  std::vector<std::string> keys(std::make_move_iterator(group_order_.begin()),
                                std::make_move_iterator(group_order_.end()));
  if (config_.sort_groups && keys.size() > 1) std::stable_sort(keys.begin(), keys.end());

  std::vector<std::string> out;
  out.reserve(buffered_count_);
  for (const std::string& key : keys) append_lines(out, groups_[key]);

  group_order_.clear();
  groups_.clear();
  buffered_count_ = 0;
  // Without this reset, a later line with no key of its own could inherit a group from before the
  // flush.
  current_key_ = "default";
  return out;
}

}  // namespace quellarix::core::log_reorderer
