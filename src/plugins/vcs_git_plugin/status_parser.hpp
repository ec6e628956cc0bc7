// Reading git status in its long, short and porcelain (v1) forms: the
// branch, one file line per changed path ("M src/lib.rs", "UU conf/a.toml",
// "? notes"), ahead/behind counts and a dropped stash. Hints and advice are
// left out. Stateless; safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_git_plugin::parser {

// Whether a token of git output is taken for a file path: it holds a "/" or
// "\", or it ends in ".rs", ".md" or ".txt" (letters in any case).
// "Makefile" and "main.c" are not; anything with a "/" is.
[[nodiscard]] bool looks_like_vcs_path(std::string_view token);

// A short-form status line ("MM src/a.rs", "?? docs/x.md", "M src/a.rs"
// once its blank first column is trimmed away) as (status, path), keeping
// the first status column only. A line whose columns are git's status codes
// keeps any path; otherwise the path must pass `looks_like_vcs_path`. A
// line that starts with a byte outside ASCII is no status line.
[[nodiscard]] std::optional<std::pair<std::string, std::string>> parse_simple_status_path(
    std::string_view line);

class GitStatusParser final : public vcs_plugin::kit::VcsParser {
 public:
  [[nodiscard]] std::optional<vcs_plugin::kit::VcsDocument> parse(std::string_view text) const override;
};

}  // namespace quellarix::plugins::vcs_git_plugin::parser
