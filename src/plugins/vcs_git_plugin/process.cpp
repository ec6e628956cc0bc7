/*
 * Runs one parser over a block and renders its records as text beneath the echoed command line.
 */
#include "plugins/vcs_git_plugin/process.hpp"

#include <optional>

#include "core/text/text.hpp"
#include "plugins/vcs_git_plugin/records.hpp"

namespace quellarix::plugins::vcs_git_plugin::methods {

namespace text = core::text;
namespace kit = vcs_plugin::kit;

std::string_view first_non_empty_line(std::string_view text) { return text::first_non_blank_line(text); }

std::string process_parser(std::string_view text, const kit::VcsParser& parser) {
  const std::optional<kit::VcsDocument> document = parser.parse(text);
  // Only a missing document returns the block as it came; a document with an empty record list
  // goes on and yields just the command line.
  if (!document) return std::string(text);
  std::string out(first_non_empty_line(text));
  out.push_back('\n');
  for (const kit::VcsRecord& record : document->records) {
    parser::display_git_record(record, out);
    out.push_back('\n');
  }
  const std::string_view trimmed = text::trim(out);
  if (trimmed.empty()) return std::string(text);
  // The command line stays put: trimming only ever drops its indentation.
  return std::string(trimmed);
}

}  // namespace quellarix::plugins::vcs_git_plugin::methods
