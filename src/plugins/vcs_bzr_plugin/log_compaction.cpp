// "bzr log" in its long format as one line per revision; other log formats
// and error output through a line filter.
#include <algorithm>

#include "core/text/text.hpp"
#include "plugins/vcs_bzr_plugin/line_pass.hpp"
#include "plugins/vcs_bzr_plugin/methods.hpp"
#include "plugins/vcs_plugin/record_kit.hpp"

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

// A field of a long-format entry the compact line leaves out. Its value
// names things (tags, people, bug links, a revision), so a failure word in
// it reports nothing: the entry goes on past it.
bool is_unread_field(std::string_view t) {
  static constexpr std::string_view kFields[] = {"tags:",      "author:",    "parent:",
                                                 "signature:", "fixes bug:", "fixes bugs:"};
  return text::starts_with_any(t, kFields);
}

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
  } else if (!is_unread_field(t) && vcs_plugin::kit::is_failure_line(t)) {
    // bzr's own error after an entry ("bzr: ERROR: ..."), no field of it:
    // it stands on its own line.
    return false;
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
  bool anchor_read = false;
  for (std::string_view line : text::each_line(text)) {
    if (entry && log_entry::read_entry_line(line, *entry)) continue;
    if (entry) {
      out.push_back('\n');
      entry->write(out);
      entry.reset();
    }
    const std::string_view t = text::trim(line);
    const bool anchor = !anchor_read && !t.empty();
    anchor_read = anchor_read || anchor;
    if (t.starts_with("revno:")) {
      entry.emplace().revno = std::string(text::trim(t.substr(6)));
      any = true;
    } else if (!anchor && vcs_plugin::kit::is_failure_line(t)) {
      // Outside every entry only a failure line is worth its place.
      out.push_back('\n');
      out.append(t);
    }
  }
  if (entry) {
    out.push_back('\n');
    entry->write(out);
  }
  if (!any) return std::nullopt;
  // An empty part (a "timestamp:" line with nothing after it) would leave a
  // blank at the end of its entry's line.
  return rewrite_lines(out, [](std::string_view t) { return std::optional<std::string>(t); });
}

std::string compact_bzr_log_cmd(std::string_view text) {
  if (std::optional<std::string> entries = compact_bzr_log_structured(text)) return std::move(*entries);
  bool command_seen = false;
  return rewrite_lines(text, [&](std::string_view t) -> std::optional<std::string> {
    const bool command = !command_seen && t.starts_with("bzr ");
    if (!command && (drops_as_noise(t) || is_dash_rule(t, 3))) return std::nullopt;
    command_seen = command_seen || command;
    return std::string(t);
  });
}

}  // namespace quellarix::plugins::vcs_bzr_plugin::methods
