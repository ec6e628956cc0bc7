// Log-line regrouping: parallel builds interleave the output of many jobs, so
// the reorderer buffers lines and releases them grouped by a context key (a
// compiler's output target, a make job number, a shell trace command, an
// Android process id, a bracketed tag). Off by default: lines then pass at once.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/log_reorderer/config.hpp"
#include "core/regex/regex.hpp"

namespace quellarix::core::log_reorderer {

// A pattern whose capture group `group`, when it takes part in the first
// match, names the line's context as "{name}:{group text}".
struct ReorderRule {
  std::string_view name;
  regex::Regex pattern;
  std::size_t group = 0;
};

// The five built-in rules, in the order they are tried; built once per process.
const std::vector<ReorderRule>& default_rules();

// The key a compiler, linker or archiver command line gets from its output
// target and first source file ("build_target:{target}|{source}", or either
// one alone); nothing when the line names neither or no such tool.
std::optional<std::string> build_target_key(std::string_view line);

// Buffers lines of one compression; owned by one thread.
class LogReorderer {
 public:
  explicit LogReorderer(ReorderConfig config) : config_(config) {}
  // A reorderer with its own rules; an empty list means the built-in ones.
  LogReorderer(ReorderConfig config, std::vector<ReorderRule> rules)
      : rules_(std::move(rules)), config_(config) {}

  // The lines to pass on now, in order: the line itself when regrouping is
  // off, else whatever groups the line's arrival releases (often none).
  std::vector<std::string> process_line(std::string line);

  // Every buffered line, group after group, and a reset to the initial state.
  std::vector<std::string> flush();

  const std::string& current_key() const { return current_key_; }
  std::size_t buffered_count() const { return buffered_count_; }

 private:
  std::optional<std::string> key_for(std::string_view line) const;
  std::vector<std::string> release_oldest_groups();

  std::vector<ReorderRule> rules_;
  std::deque<std::string> group_order_;
  std::string current_key_ = "default";
  ReorderConfig config_;
  std::unordered_map<std::string, std::vector<std::string>> groups_;
  std::size_t buffered_count_ = 0;
};

}  // namespace quellarix::core::log_reorderer
