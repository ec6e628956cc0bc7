// "bzr log" in its long format as one line per revision; other log formats
// and error output through a line filter.
#include <algorithm>

#include "core/text/text.hpp"
#include "plugins/vcs_bzr_plugin/methods.hpp"

namespace quellarix::plugins::vcs_bzr_plugin::methods {

namespace text = core::text;

namespace {

bool is_dash_rule(std::string_view t, size_t min_length) {
  return t.size() >= min_length && std::all_of(t.begin(), t.end(), [](char c) { return c == '-'; });
}

// The value after a field name such as "committer:" (10 bytes), trimmed.
std::optional<std::string_view> field_value(std::string_view t, std::string_view name) {
  if (!t.starts_with(name)) return std::nullopt;
  return text::trim(t.substr(name.size()));
}

namespace log_entry {

// One revision of the log while it is read.
struct Commit {
  std::string revno;
  std::string message;
  std::optional<std::string> committer;
  std::optional<std::string> timestamp;

  void add_message(std::string_view t) {
    if (!message.empty()) message.push_back(' ');
    message.append(t);
  }

  // "r{revno} {timestamp} OW:@{name} CM:{message}", absent parts left out.
  void write(std::string& out) const {
    out.append("r").append(revno);
    if (timestamp) out.append(" ").append(*timestamp);
    if (committer) {
      const std::string_view name = std::string_view(*committer).substr(0, committer->find('<'));
      out.append(" OW:@").append(text::trim(name));
    }
    if (!message.empty()) out.append(" CM:").append(message);
  }
};

// Reads one line of an open entry into it; false when the line ends the
// entry instead (it is then read again as a line outside any entry).
bool read_entry_line(std::string_view line, Commit& entry) {
  const std::string_view t = text::trim(line);
  if (t.empty() || t.starts_with("revno:") || is_dash_rule(t, 3)) return false;
  if (const auto value = field_value(t, "committer:")) {
    entry.committer = std::string(*value);
  } else if (const auto when = field_value(t, "timestamp:")) {
    entry.timestamp = std::string(*when);
  } else if (t.starts_with("branch nick:") || t.starts_with("revision-id:") ||
             text::eq_ignore_ascii_case(t, "message:")) {
    // Fields the compact line leaves out.
  } else if (line.starts_with("  ") || line.starts_with('\t')) {
    entry.add_message(t);
  } else if (t.find(':') == std::string_view::npos && !entry.message.empty()) {
    // An unindented line with a colon is a field of a later bzr (tags:,
    // author:); one without continues a message that lost its indent.
    entry.add_message(t);
  }
  return true;
}

}  // namespace log_entry

}  // namespace

std::optional<std::string> compact_bzr_log_structured(std::string_view text) {
  using log_entry::Commit;
  std::string out(text::trim(text::first_non_blank_line(text)));
  std::optional<Commit> entry;
  bool any = false;
  for (std::string_view line : text::each_line(text)) {
    if (entry && log_entry::read_entry_line(line, *entry)) continue;
    if (entry) {
      out.push_back('\n');
      entry->write(out);
      entry.reset();
    }
    const std::string_view t = text::trim(line);
    if (!t.starts_with("revno:")) continue;
    entry.emplace().revno = std::string(text::trim(t.substr(6)));
    any = true;
  }
  if (entry) {
    out.push_back('\n');
    entry->write(out);
  }
  if (!any) return std::nullopt;
  return out;
}

std::string compact_bzr_log_cmd(std::string_view text) {
  if (std::optional<std::string> entries = compact_bzr_log_structured(text)) return std::move(*entries);
  std::string out;
  bool command_seen = false;
  for (std::string_view line : text::each_line(text)) {
    const std::string_view t = text::trim(line);
    if (t.empty()) continue;
    const bool command = !command_seen && t.starts_with("bzr ");
    if (!command && (is_bzr_noise(t) || is_dash_rule(t, 3))) continue;
    command_seen = command_seen || command;
    if (!out.empty()) out.push_back('\n');
    out.append(t);
  }
  return out;
}

}  // namespace quellarix::plugins::vcs_bzr_plugin::methods
