// Compactors of p4's depot and workspace reports: info, where, fstat, dirs,
// files, depot, workspaces, users, labels, tag, branch and label. Reports
// fold into grouped or tagged lines, listings lose what repeats on every
// line.
#include <algorithm>
#include <array>

#include "core/path_compressor/types.hpp"
#include "core/path_optimizer/inline_dictionary.hpp"
#include "core/text/text.hpp"
#include "plugins/vcs_p4_plugin/compactors.hpp"
#include "plugins/vcs_p4_plugin/line_pass.hpp"
#include "plugins/vcs_p4_plugin/parser.hpp"

namespace quellarix::plugins::vcs_p4_plugin::methods {
namespace {

namespace text = core::text;

// ---- fstat -----------------------------------------------------------------------

// The field names fstat prints on every file, shortened; nullopt for the
// fields that are dropped.
std::optional<std::string_view> abbreviate_fstat_key(std::string_view key) {
  static constexpr WordCode kAbbreviations[] = {{"depotFile", "DF"},  {"headAction", "ACT"},
                                                {"headType", "TYPE"},  {"headTime", "TIME"},
                                                {"headRev", "REV"},    {"headChange", "CHANGE"},
                                                {"haveRev", "HAVE"}};
  if (key == "action" || key == "clientFile") return std::nullopt;
  return code_for(kAbbreviations, key).value_or(key);
}

// One run of the fstat compactor: the block of the current depot file is
// open until the next depot file. Its line takes the place where the block
// opened, so a line written while it is open (a message such as
// "//depot/a.c - no such file(s).") comes after it, as in the input.
class FstatBlocks {
 public:
  // Fills the open block's place: "DF:<path> <fields>", or the path alone.
  void flush() {
    if (!depot_file_) return;
    std::string& line = lines_[block_at_];
    line = std::move(*depot_file_);
    depot_file_.reset();
    if (!fields_.empty()) {
      line.insert(0, "DF:");
      for (const std::string& field : fields_) line.append(" ").append(field);
      fields_.clear();
    }
  }

  void open(std::string_view depot_file) {
    flush();
    depot_file_ = std::string(depot_file);
    block_at_ = lines_.size();
    lines_.emplace_back();
  }

  void add_field(std::string_view abbreviation, std::string_view value) {
    std::string field(abbreviation);
    field.append(":").append(value);
    fields_.push_back(std::move(field));
  }

  void write(std::string line) { lines_.push_back(std::move(line)); }

  [[nodiscard]] std::string finish(std::string_view input) {
    flush();
    LineSink out;
    for (std::string& line : lines_) out.push(std::move(line));
    return out.join_or_copy(input);
  }

 private:
  std::vector<std::string> lines_;
  std::optional<std::string> depot_file_;
  size_t block_at_ = 0;
  std::vector<std::string> fields_;
};

// "... key value" (or "\u2026key value"): the rest after the prefix; nullopt
// for a line of another shape.
std::optional<std::string_view> fstat_field(std::string_view line) {
  for (std::string_view prefix : {std::string_view("... "), std::string_view("\u2026")}) {
    if (line.starts_with(prefix)) return text::trim_start(line.substr(prefix.size()));
  }
  return std::nullopt;
}

// A field name as fstat prints it ("headRev", "otherOpen0", "attr-tag"): a
// lower-case letter, then letters, digits, "-" or "_". A message's first
// word ("//depot/a.c", "Path", "zz.c") is none.
bool is_fstat_key(std::string_view word) {
  if (word.empty() || word.front() < 'a' || word.front() > 'z') return false;
  return std::all_of(word.begin(), word.end(), [](char c) {
    return text::is_ascii_letter(c) || text::is_ascii_digit(c) || c == '-' || c == '_';
  });
}

void fstat_line(FstatBlocks& blocks, std::string_view line) {
  if (const std::optional<std::string_view> rest = fstat_field(line)) {
    const size_t gap = text::find_white_space(*rest);
    if (gap == std::string_view::npos) return;
    const std::optional<std::string_view> key = abbreviate_fstat_key(rest->substr(0, gap));
    const std::string_view value = text::trim(rest->substr(gap));
    if (!key) return;
    if (*key == "DF") return blocks.open(value);
    return blocks.add_field(*key, value);
  }
  if (const size_t at = line.find(" ... "); at != std::string_view::npos) {
    // A whole record on one line: "<path> ... key value key value".
    blocks.open(text::trim(line.substr(0, at)));
    const std::vector<std::string_view> words = text::split_whitespace(line.substr(at + 5));
    for (size_t i = 0; i + 1 < words.size(); i += 2) {
      if (words[i] == "depotFile") continue;
      if (const std::optional<std::string_view> key = abbreviate_fstat_key(words[i])) {
        blocks.add_field(*key, words[i + 1]);
      }
    }
    return blocks.flush();
  }
  const size_t gap = text::find_white_space(line);
  // A bare path, or what p4 says of a file outside the fields: as it stands.
  if (gap == std::string_view::npos || !is_fstat_key(line.substr(0, gap)) ||
      vcs_plugin::kit::is_failure_line(line)) {
    return blocks.write(std::string(line));
  }
  if (const std::optional<std::string_view> key = abbreviate_fstat_key(line.substr(0, gap))) {
    std::string field(*key);
    field.append(": ").append(text::trim(line.substr(gap)));
    blocks.write(std::move(field));
  }
}

// ---- dirs ---------------------------------------------------------------------------

bool is_dirs_path_line(std::string_view line) {
  line = text::trim(line);
  return line.size() >= 2 && line.starts_with("//") && line.find(' ') == std::string_view::npos;
}

// ---- files --------------------------------------------------------------------------

constexpr WordCode kFilesActions[] = {{"add", "A"},    {"move/add", "A"},    {"edit", "M"},
                                      {"delete", "D"}, {"move/delete", "D"}, {"branch", "B"},
                                      {"integrate", "I"}};

// ---- depot, workspaces, users ----------------------------------------------------------

// The loop the three listings share: command and blank lines dropped, each
// line's words joined by one blank after `word` rewrote them; `drop` names
// a joined line that goes.
std::string squeezed_listing(std::string_view input, std::string_view (*word)(std::string_view),
                             std::string_view drop) {
  LineSink out;
  for_each_trimmed_line(input, [&](std::string_view line) {
    if (is_echoed_p4_command(line)) return;
    std::string joined;
    bool first = true;
    for (std::string_view w : text::split_whitespace(line)) {
      if (!first) joined.push_back(' ');
      first = false;
      joined.append(word(w));
    }
    if (drop.empty() || joined != drop) out.push(std::move(joined));
  });
  return p4_anchor_guard(input, out.join_or_copy(input));
}

std::string_view whole_word(std::string_view w) { return w; }

// A user's address loses its domain: "<ana@example.com>" reads "<ana".
std::string_view before_at_sign(std::string_view w) { return w.substr(0, w.find('@')); }

// ---- labels ----------------------------------------------------------------------------

// A label line's "hh:mm:ss" after its date, cut to "hh:mm".
std::string trim_label_time(std::string_view line) {
  std::vector<std::string_view> words = text::split_whitespace(line);
  if (words.size() < 4 || !text::contains(words[1], "/") || words[2].size() != 8 ||
      text::count_occurrences(words[2], ":") != 2) {
    return std::string(line);
  }
  words[2] = words[2].substr(0, 5);
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i != 0) out.push_back(' ');
    out.append(words[i]);
  }
  return out;
}

// "Branch <name> <date> ..." -> "BR:<name> <date without "/"> ...".
std::optional<std::string> branch_label_entry(std::string_view line) {
  std::string_view tag;
  std::string_view rest;
  if (line.starts_with("Branch ")) {
    tag = "BR";
    rest = line.substr(7);
  } else if (line.starts_with("Label ")) {
    tag = "LB";
    rest = line.substr(6);
  } else {
    return std::nullopt;
  }
  const std::vector<std::string_view> words = text::split_whitespace(rest);
  if (words.size() < 2) return coded(tag, rest);
  std::string out = coded(tag, words[0]);
  out.push_back(' ');
  for (char c : words[1]) {
    if (c != '/') out.push_back(c);
  }
  for (size_t i = 2; i < words.size(); ++i) out.append(" ").append(words[i]);
  return out;
}

}  // namespace

std::string compact_p4_info_for_ai(std::string_view text) { return guarded_parser<parser::P4InfoParser>(text); }

std::string compact_p4_where_for_ai(std::string_view text) { return guarded_parser<parser::P4WhereParser>(text); }

std::string compact_p4_fstat_for_ai(std::string_view input) {
  FstatBlocks blocks;
  for_each_trimmed_line(input, [&](std::string_view line) {
    if (!is_command_or_noise(line)) fstat_line(blocks, line);
  });
  return p4_anchor_guard(input, blocks.finish(input));
}

std::string maybe_factor_p4_dirs_root(std::string_view rendered) {
  const std::vector<std::string_view> lines = text::split_lines(rendered);
  std::vector<std::string_view> paths;
  for (std::string_view line : lines) {
    if (is_dirs_path_line(line)) paths.push_back(text::trim(line));
  }
  if (lines.size() < 2 || paths.size() < 2) return std::string(rendered);
  std::string_view prefix = paths.front();
  for (std::string_view path : paths) {
    size_t n = 0;
    while (n < prefix.size() && n < path.size() && prefix[n] == path[n]) ++n;
    prefix = prefix.substr(0, n);
  }
  const size_t slash = prefix.rfind('/');
  if (slash == std::string_view::npos || slash <= 1) return std::string(rendered);
  const std::string_view root = prefix.substr(0, slash + 1);

  std::string factored = "root: ";
  factored.append(root).push_back('\n');
  for (std::string_view line : lines) {
    const std::string_view trimmed = text::trim(line);
    if (is_dirs_path_line(line) && trimmed.starts_with(root)) {
      const std::string_view below = text::trim_start_byte(trimmed.substr(root.size()), '/');
      factored.append(below.empty() ? std::string_view(".") : below);
    } else {
      factored.append(trimmed);
    }
    factored.push_back('\n');
  }
  return factored.size() < rendered.size() ? factored : std::string(rendered);
}

std::string compact_p4_dirs_for_ai(std::string_view text) {
  static const parser::P4DirsParser parser;
  return p4_anchor_guard(text, maybe_factor_p4_dirs_root(process_parser(parser, text)));
}

std::string compact_p4_files_for_ai(std::string_view input) {
  LineSink out;
  for_each_trimmed_line(input, [&](std::string_view line) {
    if (is_command_or_noise(line)) return;
    if (const auto split = text::split_once(line, " - ")) {
      const std::string action = text::ascii_lower(text::trim(split->second));
      if (const std::optional<std::string_view> code = code_for(kFilesActions, action)) {
        return out.push(coded(*code, cut_at_hash(split->first)));
      }
    }
    out.push(line);
  });
  return p4_anchor_guard(input, out.join_or_copy(input));
}

std::string compact_p4_depot_for_ai(std::string_view text) {
  return squeezed_listing(text, whole_word, "Depot depottype description");
}

std::string compact_p4_workspaces_for_ai(std::string_view text) { return squeezed_listing(text, whole_word, {}); }

std::string compact_p4_users_for_ai(std::string_view text) { return squeezed_listing(text, before_at_sign, {}); }

std::string compact_p4_labels_for_ai(std::string_view input) {
  static const parser::P4LabelsParser parser;
  const std::string rendered = process_parser(parser, input);
  std::string trimmed;
  for (std::string_view line : text::split_lines(rendered)) trimmed.append(trim_label_time(line)).push_back('\n');
  if (!input.ends_with('\n') && !trimmed.empty()) trimmed.pop_back();
  // A rewrite that saves nothing is not worth its changes.
  if (trimmed.size() >= input.size()) trimmed = std::string(input);
  return p4_anchor_guard(input, std::move(trimmed));
}

std::string compact_p4_tag_for_ai(std::string_view input) {
  constexpr std::string_view kMarked = " marked on ";
  LineSink out;
  for_each_trimmed_line(input, [&](std::string_view line) {
    if (is_echoed_p4_command(line)) return;
    if (line.size() >= 4 && line.starts_with("Tag ")) {
      const std::string_view after_tag = line.substr(4);
      if (const size_t at = after_tag.find(kMarked); at != std::string_view::npos) {
        const std::string_view name = text::trim(after_tag.substr(0, at));
        const std::vector<std::string_view> words = text::split_whitespace(after_tag.substr(at + kMarked.size()));
        const std::string_view count = words.empty() ? std::string_view{} : text::trim_end_byte(words.front(), '.');
        if (!name.empty() && !count.empty()) {
          std::string tagged = coded("TAG", name);
          tagged.append(" N:").append(count);
          return out.push(std::move(tagged));
        }
      }
    }
    out.push(line);
  });
  return p4_anchor_guard(input, out.join_or_copy(input));
}

std::string compact_p4_branch_label_for_ai(std::string_view input) {
  // The names' block covers every line above it: where the input holds a
  // "$P<n>" of its own, a name could be read into a line it never stood in,
  // so the view keeps its paths whole.
  const bool local_names = core::path_optimizer::inline_dictionary::alias_tokens_in(input).empty();
  LineSink out;
  for_each_trimmed_line(input, [&](std::string_view line) {
    // Here the echoed command stays in the output.
    if (line.size() < 3 || is_echoed_p4_command(line)) return out.push(line);
    if (std::optional<std::string> entry = branch_label_entry(line)) return out.push(std::move(*entry));
    if (line.starts_with("View:")) {
      const std::string_view view = text::trim(line.substr(5));
      return out.push(coded("V", local_names ? compress_depot_paths(view) : std::string(view)));
    }
    out.push(line);
  });
  return p4_anchor_guard(input, out.join_or_copy(input));
}

std::string compress_depot_paths(std::string_view text) {
  if (text.empty()) return {};
  core::path_compressor::PathCompressor compressor;
  compressor.next_alias = 1;
  compressor.min_prefix_len = 10;
  compressor.min_occurrences = 2;
  // The names are local to this text: the block line below it says what
  // they stand for, and restoration undoes them before any dictionary
  // reference is read.
  return compressor.extract_and_compress_with_inline_dictionary(text);
}

}  // namespace quellarix::plugins::vcs_p4_plugin::methods
