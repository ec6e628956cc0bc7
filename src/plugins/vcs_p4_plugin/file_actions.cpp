// Compactors of the p4 commands that act on files: opened, add/edit/delete,
// sync, move, copy/integrate, submit/shelve, and the record parsers' entries
// for revert, resolve and unshelve. Each file line becomes an action letter
// and a depot path; the lines around it stay or drop as noise.
#include <array>

#include "core/text/text.hpp"
#include "plugins/vcs_p4_plugin/compactors.hpp"
#include "plugins/vcs_p4_plugin/line_pass.hpp"
#include "plugins/vcs_p4_plugin/parser.hpp"

namespace quellarix::plugins::vcs_p4_plugin::methods {
namespace {

namespace text = core::text;

constexpr std::string_view kDash = " - ";

// The action word of an opened or affected-file line: the first word after
// " - ", else the word after the depot path; empty when there is none.
std::string_view action_word(std::string_view line) {
  if (const auto split = text::split_once(line, kDash)) {
    const std::vector<std::string_view> words = text::split_whitespace(split->second);
    return words.empty() ? std::string_view{} : words.front();
  }
  const std::vector<std::string_view> words = text::split_whitespace(line);
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    if (text::contains(words[i], "//")) return words[i + 1];
  }
  return {};
}

// Removes one leading ellipsis ("... ", "..." or U+2026) and the white space
// after it.
std::string_view strip_ellipsis(std::string_view line) {
  for (std::string_view mark : {std::string_view("... "), std::string_view("..."),
                                std::string_view("\u2026")}) {
    if (line.starts_with(mark)) return text::trim_start(line.substr(mark.size()));
  }
  return line;
}

// The head of an opened line (the text before any change details): a
// trailing action word gives the code, the rest is the path.
std::string opened_head(std::string_view head) {
  struct Suffix {
    std::string_view word;
    std::string_view code;
  };
  static constexpr std::array<Suffix, 7> kSuffixes = {{{" move/rename", "R"},
                                                       {" move", "R"},
                                                       {" rename", "R"},
                                                       {" edit", "M"},
                                                       {" add", "A"},
                                                       {" delete", "D"},
                                                       {" integrate", "I"}}};
  for (const Suffix& s : kSuffixes) {
    if (head.ends_with(s.word)) return coded(s.code, cut_at_hash(head.substr(0, head.size() - s.word.size())));
  }
  return std::string(cut_at_hash(head));
}

std::string opened_entry(std::string_view entry) {
  if (!entry.starts_with("//")) return std::string(entry);
  if (const size_t at = entry.find(" default change"); at != std::string_view::npos) {
    return opened_head(text::trim(entry.substr(0, at)));
  }
  const char code[2] = {detect_p4_opened_action_from_line(entry), '\0'};
  if (const size_t at = entry.find(" on "); at != std::string_view::npos) {
    return coded(code, cut_at_hash(entry.substr(0, at)));
  }
  if (const size_t at = entry.find(kDash); at != std::string_view::npos) {
    return coded(code, text::trim(entry.substr(0, at)));
  }
  return opened_head(entry);
}

std::string opened_pass(std::string_view input) {
  LineSink out;
  for_each_trimmed_line(input, [&](std::string_view line) {
    if (!is_command_or_noise(line)) out.push(opened_entry(strip_ellipsis(line)));
  });
  return out.join_or_copy(input);
}

// The code of a sync file line's action ("updating ...", "added as ...").
std::string_view sync_code(std::string_view line, std::string_view after_dash) {
  struct Action {
    std::string_view word;     // the whole first word
    std::string_view prefix1;  // prefixes of a depot line's action
    std::string_view prefix2;
    std::string_view code;
  };
  static constexpr std::array<Action, 3> kActions = {{{"updated", "updating", "updated", "M"},
                                                      {"added", "adding", "added", "A"},
                                                      {"deleted", "deleting", "deleted", "D"}}};
  if (after_dash.empty()) return {};
  const std::string lower = text::ascii_lower(after_dash);
  const std::string_view l = lower;
  for (const Action& a : kActions) {
    if (l == a.word || (l.starts_with(a.word) && l.substr(a.word.size()).starts_with(' '))) return a.code;
  }
  if (!line.starts_with("//")) return {};
  for (const Action& a : kActions) {
    if (l.starts_with(a.prefix1) || l.starts_with(a.prefix2)) return a.code;
  }
  return {};
}

std::string sync_pass(std::string_view input) {
  LineSink out;
  for_each_trimmed_line(input, [&](std::string_view line) {
    if (is_command_or_noise(line)) return;
    if (const auto split = text::split_once(line, kDash)) {
      const std::string_view code = sync_code(line, text::trim(split->second));
      if (!code.empty()) return out.push(coded(code, cut_at_hash(split->first)));
    }
    out.push(line);
  });
  return out.join_or_copy(input);
}

std::string move_pass(std::string_view input) {
  constexpr std::string_view kMovedFrom = "moved from ";
  LineSink out;
  for_each_trimmed_line(input, [&](std::string_view line) {
    if (is_command_or_noise(line)) return;
    // Only a move names its source after the dash; a refusal ("can't move
    // (already opened for edit)") is no pair of paths and stays as it is.
    const auto split = text::split_once(line, kDash);
    const std::string_view after = split ? text::trim(split->second) : std::string_view{};
    if (!after.starts_with(kMovedFrom)) return out.push(line);
    std::string moved = coded("R", cut_at_hash(split->first));
    moved.append(" <- ").append(text::trim(after.substr(kMovedFrom.size())));
    out.push(std::move(moved));
  });
  return out.join_or_copy(input);
}

}  // namespace

char detect_p4_opened_action_from_line(std::string_view line) {
  const std::string word = text::ascii_lower(action_word(line));
  if (text::contains(word, "delete")) return 'D';
  if (text::contains(word, "add")) return 'A';
  if (text::contains(word, "move")) return 'R';
  return 'M';
}

std::string compact_p4_opened_for_ai(std::string_view text) {
  return p4_anchor_guard(text, opened_pass(text));
}

std::string compact_p4_simple_status(std::string_view input) {
  static constexpr WordCode kConfirmations[] = {
      {"added for add", "A"}, {"deleted for delete", "D"}, {"opened for edit", "M"}};
  LineSink out;
  for_each_trimmed_line(input, [&](std::string_view line) {
    if (is_command_or_noise(line)) return;
    if (const auto split = text::split_once(line, kDash)) {
      const std::string action = text::ascii_lower(text::trim(split->second));
      if (const auto code = code_for(kConfirmations, action)) return out.push(coded(*code, text::trim(split->first)));
    }
    out.push(line);
  });
  return out.join_or_copy(input);
}

std::string compact_p4_add_for_ai(std::string_view text) {
  return p4_anchor_guard(text, compact_p4_simple_status(text));
}

std::string compact_p4_sync_for_ai(std::string_view text) { return p4_anchor_guard(text, sync_pass(text)); }

std::string compact_p4_move_for_ai(std::string_view text) { return p4_anchor_guard(text, move_pass(text)); }

std::string compact_p4_copy_cmd(std::string_view input) {
  constexpr std::string_view kArrow = " -> ";
  LineSink out;
  for_each_trimmed_line(input, [&](std::string_view line) {
    if (is_command_or_noise(line)) return;
    if (line.starts_with("//")) {
      const std::vector<std::string_view> pieces = text::split(line, kArrow);
      if (pieces.size() == 2) {
        std::string copied = coded("C", cut_at_hash(pieces[0]));
        copied.append(kArrow).append(cut_at_hash(pieces[1]));
        return out.push(std::move(copied));
      }
    }
    out.push(line);
  });
  return out.join_or_copy(input);
}

std::string compact_p4_copy_for_ai(std::string_view text) {
  return p4_anchor_guard(text, compact_p4_copy_cmd(text));
}

std::string compact_p4_submit_cmd(std::string_view input) {
  LineSink out;
  for_each_trimmed_line(input, [&](std::string_view line) {
    if (is_echoed_p4_command(line)) return;
    // Before the noise filter, which would drop the confirmation.
    const std::string lower = text::ascii_lower(line);
    if (std::string_view(lower).starts_with("change ") && std::string_view(lower).ends_with(" submitted.")) {
      const std::vector<std::string_view> words = text::split_whitespace(line.substr(7));
      return out.push(coded("SUB", words.empty() ? std::string_view{} : words.front()));
    }
    if (!drops_as_noise(line)) out.push(line);
  });
  return out.join_or_copy(input);
}

std::string compact_p4_shelve_for_ai(std::string_view text) {
  return p4_anchor_guard(text, compact_p4_submit_cmd(text));
}

std::string compact_p4_revert_for_ai(std::string_view text) {
  return guarded_parser<parser::P4RevertParser>(text);
}

std::string compact_p4_resolve_for_ai(std::string_view text) {
  return guarded_parser<parser::P4ResolveParser>(text);
}

std::string compact_p4_unshelve_for_ai(std::string_view text) {
  return guarded_parser<parser::P4UnshelveParser>(text);
}

}  // namespace quellarix::plugins::vcs_p4_plugin::methods
