// The per-subcommand compactors of the CVS backend: status (and edit),
// unedit, commit, tag and log outputs, each one pass over the lines.
#include <array>
#include <optional>
#include <string>

#include "core/text/text.hpp"
#include "plugins/vcs_cvs_plugin/line_reading.hpp"
#include "plugins/vcs_cvs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_cvs_plugin::methods {
namespace {

namespace text = core::text;

// A status listing's field names and states in their short forms.
std::string shorten_status_fields(std::string_view line) {
  struct Short {
    std::string_view from, to;
  };
  static constexpr std::array<Short, 8> kShort = {{{"Working revision:", "WR:"},
                                                   {"Repository revision:", "RR:"},
                                                   {"Sticky Tag:", "Tag:"},
                                                   {"Sticky Date:", "Date:"},
                                                   {"Sticky Options:", "Opts:"},
                                                   {"Locally Modified", "M"},
                                                   {"Up-to-date", "OK"},
                                                   {"Needs Patch", "NP"}}};
  // Blanks are folded first because the names in the table hold single blanks; "Status:  Locally
  // Modified" becomes "Status: M". A name is replaced wherever it occurs in the line, not only at
  // its start.
  std::string out = collapse_ws(line);
  for (const Short& s : kShort) {
    if (out.find(s.from) != std::string::npos) out = text::replace_all(out, s.from, s.to);
  }
  return out;
}

// Digits and dots only, three characters or more: "1.2" passes and "12" does not. A dot is not
// required, so "123" passes as well.
bool is_revision_number(std::string_view line) {
  return line.size() > 2 && line.find_first_not_of("0123456789.") == std::string_view::npos;
}

}  // namespace

// Each line goes to the first test that claims it, so the order decides its form. Lines that no
// test claims are written with their inner blanks intact.
std::string compact_cvs_status(std::string_view text) {
  LineWriter out(text.size());
  CommandLine command;
  for_each_cvs_line(text, [&](std::string_view line) {
    if (command.write_first_drop_later(out, line) || is_rule_of(line, '=')) return;
    if (is_cvs_noise(line)) return drop_unless_trouble(out, line);
    // Tested before the colon rule so that a file line whose path holds a colon keeps its status
    // form: "M a:b.c" gives "ST:M a:b.c".
    if (std::optional<std::string> status = map_cvs_status(line)) return out.write(*status);
    if (line.find(':') != std::string_view::npos) return out.write(shorten_status_fields(line));
    if (line.starts_with('v') || line.starts_with("HEAD") || line.starts_with("release")) {
      return out.write(collapse_ws(line));
    }
    out.write(line);
  });
  return std::move(out).take();
}

std::string compact_cvs_unedit(std::string_view text) {
  constexpr std::string_view kNoEdits = "You have no outstanding edits to ";
  LineWriter out(text.size());
  CommandLine command;
  for_each_cvs_line(text, [&](std::string_view line) {
    if (command.write_first(out, line)) return;
    // Has to come before the noise test, which matches the same opening and would drop the line
    // together with its file name.
    if (line.starts_with(kNoEdits)) return out.write("No edits: ", text::trim(line.substr(kNoEdits.size())));
    if (is_cvs_noise(line)) return drop_unless_trouble(out, line);
    out.write(line);
  });
  return std::move(out).take();
}

std::string compact_cvs_commit(std::string_view text) {
  constexpr std::string_view kCheckingIn = "Checking in ";
  LineWriter out(text.size() / 2);
  CommandLine command;
  // Both carry over from one line to the next as views into `text`, so nothing is copied until an
  // entry is built.
  std::optional<std::string_view> file;
  std::optional<std::string_view> revision;
  for_each_cvs_line(text, [&](std::string_view line) {
    if (line.size() >= 4) {
      if (command.write_first_drop_later(out, line)) return;
      // Taken before the noise test, which also matches "checking in" and would lose the file
      // name. The match here is case-sensitive, so a line in another case still ends up as noise.
      if (line.size() >= kCheckingIn.size() && line.starts_with(kCheckingIn)) {
        file = text::trim_end_byte(text::trim(line.substr(kCheckingIn.size())), ';');
        return;
      }
    }
    if (is_cvs_noise(line)) return drop_unless_trouble(out, line);
    // The number is remembered whether or not a file is pending, and it stays until an entry uses
    // it.
    if (is_revision_number(line)) {
      revision = line;
      return;
    }
    // With no file pending there is no entry to complete, so only a line that reports trouble
    // survives.
    if (!file) return drop_unless_trouble(out, line);
    std::string entry = "CM:";
    // An entry without a revision line shows "?" in its place, as in "CM:src/a.c@? fix parser".
    entry.append(*file).append("@").append(revision.value_or("?")).append(" ").append(line);
    out.write(entry);
    // Clearing both gives each file one entry and keeps its revision from leaking into the next
    // one.
    file.reset();
    revision.reset();
  });
  return std::move(out).take();
}

std::string compact_cvs_tag(std::string_view text) {
  LineWriter out(text.size() / 2);
  CommandLine command;
  for_each_cvs_line(text, [&](std::string_view line) {
    if (command.write_first_drop_later(out, line)) return;
    if (is_cvs_noise(line)) return drop_unless_trouble(out, line);
    // "T" is not among the letters map_cvs_status accepts, so tagged files need this rule of their
    // own; without it they would be dropped at the end of the pass.
    if (line.starts_with("T ")) return out.write("ST:T ", text::trim(line.substr(2)));
    if (std::optional<std::string> status = map_cvs_status(line)) return out.write(*status);
    // A "W" line is a tag that was not moved: the run did not do all it was
    // asked.
    if (line.starts_with("W ")) return out.write("!", line);
    drop_unless_trouble(out, line);
  });
  return std::move(out).take();
}

std::string compact_cvs_log_cmd(std::string_view text) {
  static constexpr std::array<std::string_view, 8> kRevisionHeaders = {
      "RCS file:", "commit ", "revision ", "date:", "author:", "state:", "lines:", "branches:"};
  LineWriter out(text.size());
  CommandLine command;
  for_each_cvs_line(text, [&](std::string_view line) {
    if (line.size() >= 4 && (command.write_first_drop_later(out, line) || is_rule_of(line, '-'))) return;
    if (is_cvs_noise(line)) return drop_unless_trouble(out, line);
    if (std::optional<std::string> status = map_cvs_status(line)) return out.write(*status);
    for (std::string_view header : kRevisionHeaders) {
      if (line.starts_with(header)) return out.write(collapse_ws(line));
    }
    // Log message text reaches this point and is written with its inner blanks intact, while
    // revision headers were folded above. A header field goes on to the last line, where it is
    // kept only if it reports trouble.
    if (!is_cvs_log_boilerplate(line)) return out.write(line);
    drop_unless_trouble(out, line);
  });
  return std::move(out).take();
}

}  // namespace quellarix::plugins::vcs_cvs_plugin::methods
