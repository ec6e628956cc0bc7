// What the history and remote parsers build: one Line record per kept line,
// and the document of those records (none when nothing was kept); and the
// line tests they share.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/text.hpp"
#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_git_plugin::parser {

inline void push_line(std::vector<vcs_plugin::kit::VcsRecord>& records, std::string line) {
  records.emplace_back(vcs_plugin::kit::record::Line{std::move(line)});
}

[[nodiscard]] inline std::optional<vcs_plugin::kit::VcsDocument> line_document(
    std::vector<vcs_plugin::kit::VcsRecord> records) {
  return vcs_plugin::kit::to_doc_if_any(vcs_plugin::kit::DocumentKind::LogLike, std::move(records));
}

// A ref update as fetch, push and cherry-pick print it ("1a2b3c4..5d6e7f8
// main -> main", a forced "a...b" included).
[[nodiscard]] inline bool is_git_ref_update(std::string_view line) {
  return core::text::contains(line, "..") && core::text::contains(line, " -> ");
}

}  // namespace quellarix::plugins::vcs_git_plugin::parser
