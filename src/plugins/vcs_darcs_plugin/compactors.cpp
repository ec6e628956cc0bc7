// The darcs compactors of the AI-compact mode: status and whatsnew, the
// commands that change the repository, the structured log, and the noise
// test and length gate they share.
#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <vector>

#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "plugins/vcs_darcs_plugin/generic_parsers.hpp"
#include "plugins/vcs_darcs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_darcs_plugin::methods {
namespace {

namespace text = core::text;
using parser::join_lines;
using parser::non_blank_trimmed_lines;
namespace kit = vcs_plugin::kit;

// Noise a compactor drops: never a failure line, whatever it says.
bool drops_as_noise(std::string_view line) { return kit::drops_as_noise(line, is_darcs_noise); }

// "M ./a.c -1 +2" -> "M:./a.c -1 +2".
std::optional<std::string> change_line(std::string_view line) {
  // The size test comes first so that line[1] exists. The letter has to stand alone before a
  // blank, so "MM ./a.c" gives nullopt and the caller keeps the line as it is.
  if (line.size() < 2 || line[1] != ' ' || std::string_view("MARD").find(line[0]) == std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(1, line[0]) + ":" + std::string(text::trim(line.substr(2)));
}

// A line that names what obliterate removed: a head of at most 12
// alphanumeric characters (any script; none at all qualifies) before ": ".
bool names_removal(std::string_view line) {
  // The ": " may stand anywhere, but the head ends at the first ":" of the line. "Deleted: fix
  // typo" has the head "Deleted" and qualifies; "patch 3: fix" does not, since the blank in "patch
  // 3" is not alphanumeric.
  if (line.find(": ") == std::string_view::npos) return false;
  const std::string_view head = line.substr(0, line.find(':'));
  if (head.size() > 12) return false;
  return std::all_of(text::code_points(head).begin(), text::code_points(head).end(),
                     [](const text::CodePoint& cp) { return text::is_alphanumeric(cp.value); });
}

// The frame of the commands that change the repository: the command's own
// lines kept, noise dropped, `special` deciding the rest (nullopt: keep the
// line as it stands).
template <class Special>
std::vector<std::string> command_lines(std::string_view text, std::string_view command, Special&& special) {
  std::vector<std::string> out;
  for (std::string_view line : non_blank_trimmed_lines(text)) {
    // The command test runs before the noise test, so an echoed command whose arguments contain a
    // noise phrase is still kept. Each line with this prefix is kept, not just the first.
    if (line.starts_with(command)) {
      out.emplace_back(line);
    } else if (!drops_as_noise(line)) {
      out.push_back(special(line).value_or(std::string(line)));
    }
  }
  return out;
}

// A before/after pair folded into one summary line ("AMEND:{}->{}").
struct PairedLines {
  // The labels include their colon, because compact_paired cuts exactly the label's length off a
  // line to get the value.
  std::string_view command;
  std::string_view first_label;
  std::string_view second_label;
  std::string_view summary;
  // Whether the labels are read before the noise test.
  bool labels_first;
};

// The pair's lines leave their places only when both halves come; a half
// without its partner stays where it stood.
std::string compact_paired(std::string_view text, const PairedLines& pair) {
  enum class Kind { Plain, First, Second };
  // Lines are tagged rather than dropped at once, because whether a label line may go is known
  // only after the whole text has been read.
  std::vector<std::pair<Kind, std::string>> out;
  std::optional<std::string> first;
  std::optional<std::string> second;
  // Stores the value and the tagged line, and tells the caller whether the line was taken. When a
  // label repeats, the last value wins, but each of its lines stays in `out` with its tag.
  auto label = [&](std::string_view line) {
    if (line.starts_with(pair.first_label)) {
      first = std::string(text::trim(line.substr(pair.first_label.size())));
      out.emplace_back(Kind::First, std::string(line));
      return true;
    }
    if (line.starts_with(pair.second_label)) {
      second = std::string(text::trim(line.substr(pair.second_label.size())));
      out.emplace_back(Kind::Second, std::string(line));
      return true;
    }
    return false;
  };
  for (std::string_view line : non_blank_trimmed_lines(text)) {
    // The two label branches below have empty bodies because label() has already stored the line.
    // Their order matters for a label line that holds a noise phrase: with labels_first it still
    // counts as half of the pair, otherwise the noise test may drop it and the other half stays in
    // place as an ordinary line.
    if (line.starts_with(pair.command)) {
      out.emplace_back(Kind::Plain, std::string(line));
    } else if (pair.labels_first && label(line)) {
    } else if (drops_as_noise(line)) {
    } else if (!pair.labels_first && label(line)) {
    } else {
      out.emplace_back(Kind::Plain, std::string(line));
    }
  }
  std::vector<std::string> lines;
  for (auto& [kind, line] : out) {
    // With both halves present each labelled line goes, repeats included. With one missing, each
    // line is written back in its old order.
    if (kind == Kind::Plain || !first || !second) lines.push_back(std::move(line));
  }
  // The summary comes after the remaining lines: "Old message: a" and "New message: b" under
  // "darcs amend" give the command line, then "AMEND:a->b".
  if (first && second) lines.push_back(std::string(pair.summary) + *first + "->" + *second);
  return join_lines(lines);
}

// ---- Structured log ----

struct Patch {
  // The message is owned because it is joined from several lines. The other fields view the log
  // text, so a Patch must not outlive that text.
  std::string message;
  std::vector<std::string_view> files;
  std::optional<std::string_view> hash;
  std::optional<std::string_view> author;
  std::optional<std::string_view> date;

  void add_to_message(std::string_view piece) {
    if (!message.empty()) message.push_back(' ');
    message.append(piece);
  }
};

// Expects a trimmed line, so something other than white space follows the blank or tab and
// patch_of_header gets a non-empty rest.
bool is_header_line(std::string_view line) {
  return line.size() >= 6 && (line.starts_with("patch ") || line.starts_with("patch\t"));
}

bool lower_starts_with(std::string_view line, std::string_view prefix) {
  return text::starts_with_ignore_ascii_case(line, prefix);
}

bool is_change_line(std::string_view line) {
  return line.starts_with("M ") || line.starts_with("A ") || line.starts_with("R ") || line.starts_with("D ");
}

std::string_view value_after_colon(std::string_view line) {
  // Cutting at the first colon keeps later ones in the value: "Date: 2024-01-31 12:00:00" gives
  // "2024-01-31 12:00:00".
  const size_t colon = line.find(':');
  return colon == std::string_view::npos ? std::string_view{} : text::trim(line.substr(colon + 1));
}

// "patch 1f2e3d4c..." -> hash; "patch 2024-01-31 12:00:00 build" -> date.
Patch patch_of_header(std::string_view line) {
  Patch patch;
  const std::string_view rest = text::trim(line.substr(5));
  // A cut inside a character leaves the header undated.
  const bool cut_on_boundary = rest.size() == 19 || (rest.size() > 19 && (static_cast<unsigned char>(rest[19]) & 0xC0) != 0x80);
  // The date is exactly the first 19 bytes, the length of "2024-01-31 12:00:00"; whatever follows
  // it on the header, such as "build", is not kept.
  if (rest.size() >= 19 && rest.starts_with("20") && cut_on_boundary) {
    patch.date = rest.substr(0, 19);
  } else {
    // Without white space the search gives npos, and substr then takes the whole rest as the hash.
    patch.hash = rest.substr(0, text::find_white_space(rest));
  }
  return patch;
}

// The patches of a log. A patch takes every line up to the next one, so
// only lines before the first patch belong to none: of those, the failure
// lines go to `loose` (the first line, the anchor, is written anyway).
std::vector<Patch> gather_patches(std::span<const std::string_view> lines, std::vector<std::string_view>& loose) {
  std::vector<Patch> patches;
  size_t i = 0;
  // Nothing advances `i` here, so each branch must move it itself. The inner loops stop on the
  // line that opens the next patch and leave it for the next round.
  while (i < lines.size()) {
    const std::string_view line = lines[i];
    if (is_header_line(line)) {
      Patch patch = patch_of_header(line);
      // Inside a patch opened by a header, only another header ends it; an "Author:" line fills in
      // the author instead of starting a new patch.
      for (++i; i < lines.size() && !is_header_line(lines[i]); ++i) {
        const std::string_view l = lines[i];
        if (lower_starts_with(l, "author:")) {
          patch.author = value_after_colon(l);
        } else if (lower_starts_with(l, "date:") || (l.size() >= 10 && lower_starts_with(l, "timestamp:"))) {
          // A date line replaces a date taken from the header.
          patch.date = value_after_colon(l);
        } else if (l.starts_with("* ")) {
          patch.add_to_message(text::trim(text::trim_start_byte(l, '*')));
        } else if (is_change_line(l)) {
          patch.files.push_back(l);
        } else {
          // Whatever matches no rule joins the message, so a description over several lines ends
          // up on one line with single blanks between the pieces.
          patch.add_to_message(l);
        }
      }
      patches.push_back(std::move(patch));
    } else if (lower_starts_with(line, "author:")) {
      // Handles logs whose entries open with the author instead of a "patch" header. Such a patch
      // has no hash.
      Patch patch;
      patch.author = value_after_colon(line);
      for (++i; i < lines.size(); ++i) {
        const std::string_view l = lines[i];
        if ((l.size() >= 7 && l.starts_with("Author:")) || (l.size() >= 6 && l.starts_with("patch "))) break;
        if (lower_starts_with(l, "date:")) {
          patch.date = value_after_colon(l);
        } else if (is_change_line(l)) {
          patch.files.push_back(l);
        } else {
          patch.add_to_message(l);
        }
      }
      patches.push_back(std::move(patch));
    } else {
      if (i > 0 && kit::is_failure_line(line)) loose.push_back(line);
      ++i;
    }
  }
  return patches;
}

// The order is fixed, whatever order the log had. The header "patch 2024-01-31 12:00:00" with
// "Author: ann" and "* fix" becomes "CR:2024-01-31 12:00:00 OW:@ann CM:fix". Each gathered patch
// has at least a date, a hash or an author, so the result is not empty.
std::string patch_line(const Patch& patch) {
  std::string out;
  auto part = [&out](std::string_view lead, std::string_view value) {
    if (!out.empty()) out.push_back(' ');
    out.append(lead).append(value);
  };
  if (patch.date) part("CR:", *patch.date);
  if (patch.author) part("OW:@", *patch.author);
  if (patch.hash) part("@", *patch.hash);
  if (!patch.message.empty()) part("CM:", patch.message);
  return out;
}

}  // namespace

bool is_darcs_noise(std::string_view line) {
  static constexpr std::array<std::string_view, 6> kContains = {
      "about to delete", "really delete", "(yes/no)", "patch applied", "rebase in progress", "rebasing in progress"};
  // These must match the whole line, so a patch named "yes, fix parser" is not lost to the answer
  // "yes".
  static constexpr std::array<std::string_view, 3> kEquals = {"yes", "no changes!", "no patches selected."};
  static constexpr std::array<std::string_view, 4> kStarts = {"recording patch", "recording changes",
                                                              "amending patch", "deleted "};
  // The phrases in the tables are written in lower case and must stay so, since they are compared
  // with the lower-cased line. `l` views `lower`, which has to live until the tests are done.
  const std::string lower = text::ascii_lower(line);
  const std::string_view l = lower;
  return std::any_of(kContains.begin(), kContains.end(), [&](std::string_view t) { return l.find(t) != l.npos; }) ||
         std::any_of(kEquals.begin(), kEquals.end(), [&](std::string_view t) { return l == t; }) ||
         std::any_of(kStarts.begin(), kStarts.end(), [&](std::string_view t) { return l.starts_with(t); });
}

std::string cost_gate(std::string_view input, std::string candidate) {
  // The candidate must be strictly shorter; on equal length the input wins. An empty candidate
  // passes for a non-empty input, so this gate does not replace never_empty.
  return candidate.size() < input.size() ? std::move(candidate) : std::string(input);
}

std::string compact_darcs_status_cmd(std::string_view text) {
  std::vector<std::string> out;
  bool command_seen = false;
  for (std::string_view line : non_blank_trimmed_lines(text)) {
    const bool is_command = (line.size() >= 12 && line.starts_with("darcs status")) ||
                            (line.size() >= 14 && line.starts_with("darcs whatsnew"));
    // Only the first status or whatsnew line is taken as the command. A later line starting with
    // "darcs " goes to the kit's failure rule instead.
    if (!command_seen && is_command) {
      command_seen = true;
      out.emplace_back(line);
    } else if (line.starts_with("darcs ")) {
      // darcs reports its own failures on lines of this shape.
      kit::keep_failure_line(out, line);
    } else {
      // No noise test runs in this compactor, so an answer such as "No changes!" stays in the
      // result.
      out.push_back(change_line(line).value_or(std::string(line)));
    }
  }
  return join_lines(out);
}

std::string compact_darcs_record_cmd(std::string_view text) {
  return join_lines(command_lines(text, "darcs record", [](std::string_view) { return std::optional<std::string>(); }));
}

std::string compact_darcs_obliterate_cmd(std::string_view text) {
  return join_lines(command_lines(text, "darcs obliterate", [](std::string_view line) {
    // The noise test has already run in command_lines: "Deleted patch 3" counts as noise there,
    // while "Deleted: fix typo" arrives here and becomes "D:Deleted: fix typo".
    return names_removal(line) ? std::optional<std::string>("D:" + std::string(line)) : std::nullopt;
  }));
}

std::string compact_darcs_amend_cmd(std::string_view text) {
  return compact_paired(text, {"darcs amend", "Old message:", "New message:", "AMEND:", false});
}

std::string compact_darcs_rebase_cmd(std::string_view text) {
  return compact_paired(text, {"darcs rebase", "Rebasing from:", "Rebasing to:", "REBASE:", true});
}

std::optional<std::string> compact_darcs_log_structured(std::string_view text) {
  const std::vector<std::string_view> lines = non_blank_trimmed_lines(text);
  // An empty list has to leave here, because lines.front() is read further down.
  if (lines.empty()) return std::nullopt;
  std::vector<std::string_view> loose;
  const std::vector<Patch> patches = gather_patches(lines, loose);
  if (patches.empty()) return std::nullopt;
  // The first line goes out unchanged even when it is itself a patch header, which then also
  // appears in compact form. structured_log relies on the anchor being exactly one line and cuts
  // it off.
  std::vector<std::string> out{std::string(lines.front())};
  out.insert(out.end(), loose.begin(), loose.end());
  for (const Patch& patch : patches) {
    out.push_back(patch_line(patch));
    for (std::string_view file : patch.files) out.push_back("  " + std::string(file));
  }
  return join_lines(out);
}

}  // namespace quellarix::plugins::vcs_darcs_plugin::methods
