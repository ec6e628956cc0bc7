// The Perforce record parsers and their line readers.
#include "plugins/vcs_p4_plugin/parser.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "core/text/text.hpp"
#include "plugins/vcs_p4_plugin/line_pass.hpp"

namespace quellarix::plugins::vcs_p4_plugin::parser {
namespace {

namespace text = core::text;
namespace record = vcs_plugin::kit::record;
using vcs_plugin::kit::DocumentKind;
using vcs_plugin::kit::to_doc_if_any;
using methods::for_each_trimmed_line;

// Whether the line is the bare echoed command `command` (any case); a
// command line with arguments is an ordinary line to these parsers.
bool is_bare_command(std::string_view line, std::string_view command) {
  return text::eq_ignore_ascii_case(line, command);
}

bool starts_with_command(std::string_view line, std::string_view command) {
  return text::starts_with_ignore_ascii_case(line, command);
}

void push_detail(std::vector<VcsRecord>& records, std::string text) {
  records.emplace_back(record::Detail{std::move(text)});
}

// A summary of `verb` or the line with its blanks squeezed.
void push_summary_or_line(std::vector<VcsRecord>& records, std::string_view line, std::string_view verb) {
  // With the verb "reverted", "5 files reverted." becomes "5 reverted"; a line that is no such
  // summary is still recorded, so unrecognised output is not lost.
  std::optional<std::string> summary = compact_p4_files_summary(line, verb);
  push_detail(records, summary ? std::move(*summary) : vcs_plugin::kit::collapse_inline_whitespace(line));
}

// Resolve's method: the rest after "resolved using ", quotes removed.
std::string_view resolve_method(std::string_view rest) {
  constexpr std::string_view kUsing = "resolved using ";
  std::string_view method = rest.starts_with(kUsing) ? rest.substr(kUsing.size()) : rest;
  method = text::trim(method);
  method = text::trim_end_byte(text::trim_start_byte(method, '"'), '"');
  method = text::trim_end_byte(text::trim_start_byte(method, '\''), '\'');
  // When the quotes were all there was, as in `resolved using ""`, the literal keeps the tag from
  // being blank. Otherwise the view points into `rest`, so the caller copies it while the line is
  // alive.
  return method.empty() ? std::string_view("resolve") : method;
}

bool is_two_digits(std::string_view s, size_t at) {
  // The bounds test comes first, so a short string never has its missing characters read.
  return at + 2 <= s.size() && text::is_ascii_digit(s[at]) && text::is_ascii_digit(s[at + 1]);
}

// ---- Info ----------------------------------------------------------------------

enum Slot : uint8_t { kUser, kClient, kHost, kRoot, kCwd, kServer, kServerRoot, kDate, kVersion, kCase,
                      kUnicode, kSlotCount, kDropped };

// `key` has to equal the trimmed text before the colon exactly, case included.
struct InfoKey {
  std::string_view key;
  Slot slot;
};

// A kDropped row is not the same as no row: a listed key is swallowed, while an unlisted one ends
// up in the extra line.
constexpr std::array<InfoKey, 15> kInfoKeys = {{
    {"User name", kUser},          {"Client name", kClient},        {"Client host", kHost},
    {"Client root", kRoot},        {"Current directory", kCwd},     {"Server address", kServer},
    {"Server root", kServerRoot},  {"Server date", kDate},          {"Server version", kVersion},
    {"Case Handling", kCase},      {"Unicode enabled", kUnicode},   {"Server uptime", kDropped},
    {"Client address", kDropped},  {"Server license", kDropped},    {"Client unknown", kDropped},
}};

// The output forms of the slots that join a group line ("User: {}").
constexpr std::array<std::string_view, kSlotCount> kSlotLabels = {
    "User: ", "Client: ", "Host: ", "", "", "Server: ", "SRoot: ", "SDate: ", "Ver: ", "Case: ", "Unicode: "};

// Expects a lower-cased key. The suffixes carry their own separator, so "build date" and
// "build_date" match but "last update" does not.
bool is_date_key(std::string_view lower_key) {
  if (lower_key == "date") return true;
  for (std::string_view suffix : {" date", "_date", "-date", " timestamp", "_timestamp", "-timestamp"}) {
    if (lower_key.ends_with(suffix)) return true;
  }
  return false;
}

std::string info_extra_line(std::string_view key, std::string_view value) {
  std::string shortened;
  // The date test goes first, then the size test; a value that fits neither stays whole. "Build
  // date" with "2024/03/01 10:20:30 +0000" loses the zone, and "Cache size" with "2048" gives
  // "Cache size: 2K".
  if (is_date_key(text::ascii_lower(key))) {
    shortened = compact_info_timestamp(value);
  } else {
    std::optional<std::string> size = compact_size_metadata_value(key, value);
    shortened = size ? std::move(*size) : std::string(value);
  }
  std::string line(key);
  line.append(": ").append(shortened);
  return line;
}

// ---- Labels ----------------------------------------------------------------------

bool is_time_like(std::string_view word) {
  word = text::trim(word);
  // A colon and at least four digits are both needed: "10:20:30" passes with six digits, "9:05"
  // fails with three. Signs and dots are let through, so fractions and zone offsets do not spoil a
  // match.
  if (word.size() < 4 || word.find(':') == std::string_view::npos) return false;
  size_t digits = 0;
  for (char c : word) {
    if (text::is_ascii_digit(c)) {
      ++digits;
    } else if (c != '+' && c != '-' && c != '.' && c != ':') {
      return false;
    }
  }
  return digits >= 4;
}

// The compact form of a "Label " line; nullopt when the line is kept whole.
std::optional<std::string> label_line(std::string_view line) {
  // Skips the six characters of "Label ", which the caller has checked. "Label rel1 2024/01/02
  // 10:20:30 'First build '" comes out as "Label rel1 2024/01/02 10:20:30 First build".
  const std::string_view rest = text::trim(line.substr(6));
  std::string_view name_part = rest;
  std::string_view description;
  if (const size_t first = rest.find('\''); first != std::string_view::npos) {
    // Searching from the end keeps apostrophes inside the description: 'It's done' yields It's
    // done.
    const size_t last = rest.rfind('\'');
    // One apostrophe opens a description it never closes: no reading of
    // that line is safer than the line itself.
    if (last == first) return std::nullopt;
    name_part = text::trim(rest.substr(0, first));
    description = text::trim(rest.substr(first + 1, last - first - 1));
  }
  const std::vector<std::string_view> words = text::split_whitespace(name_part);
  // Without both a name and a second word there is nothing to shorten, and the caller keeps the
  // line.
  if (words.size() < 2) return std::nullopt;
  std::string out = "Label ";
  out.append(words[0]).append(" ").append(words[1]);
  if (words.size() > 2 && is_time_like(words[2])) out.append(" ").append(words[2]);
  if (words.size() > 3) out.append(" ").append(words[3]);
  if (!description.empty()) out.append(" ").append(description);
  return out;
}

}  // namespace

// ---- Line readers -----------------------------------------------------------------

std::optional<std::string_view> parse_p4_depot_spec(std::string_view s) {
  // The search is not tied to a word start, so a prefix glued to the path is cut off. The result
  // is a view into `s` and lives no longer than it does.
  const size_t start = s.find("//");
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view spec = s.substr(start);
  const size_t end = text::find_white_space(spec);
  if (end != std::string_view::npos) spec = spec.substr(0, end);
  spec = text::trim(spec);
  if (spec.empty()) return std::nullopt;
  return spec;
}

std::optional<std::pair<std::string_view, std::string_view>> parse_p4_action_path_line(std::string_view line) {
  line = text::trim(line);
  const auto split = text::split_once(line, " - ");
  if (!split) return std::nullopt;
  std::optional<std::string_view> path = parse_p4_depot_spec(split->first);
  // The text before the dash has no depot path here, so one after it may serve: "moved -
  // //depot/a.c" gives the path "//depot/a.c".
  if (!path) path = parse_p4_depot_spec(line);
  if (!path) {
    // Last resort for output that names local files: "src/a.c - reverted" gives "src/a.c" and
    // "reverted".
    path = text::trim(split->first);
    if (path->empty()) return std::nullopt;
  }
  return std::pair{*path, text::trim(split->second)};
}

std::optional<std::string_view> parse_p4_change_number(std::string_view line) {
  const std::vector<std::string_view> words = text::split_whitespace(line);
  for (size_t i = 0; i < words.size(); ++i) {
    // The first "change" settles the answer, whatever follows later: "change 1234: fix change 7"
    // gives "1234", and "change default" gives nullopt at once.
    if (!text::eq_ignore_ascii_case(words[i], "change")) continue;
    if (i + 1 == words.size()) return std::nullopt;
    std::string_view number = words[i + 1];
    while (!number.empty() && (number.back() == ':' || number.back() == '.')) number.remove_suffix(1);
    // An empty remainder ("change ...") reads as the empty number.
    if (number.empty() || text::is_ascii_digits(number)) return number;
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> compact_p4_files_summary(std::string_view line, std::string_view verb) {
  const std::string lower = text::ascii_lower(line);
  // The verb is compared with the lower-cased line, so a verb with capitals could never match. The
  // leading blank makes "files" a whole word.
  const std::string ending = " files " + std::string(verb);
  const std::string_view l = lower;
  if (!l.ends_with(ending) && !l.ends_with(ending + ".")) return std::nullopt;
  const std::vector<std::string_view> words = text::split_whitespace(line);
  // The count must be digits: "no files reverted." is not a summary, while "5 Files Reverted."
  // gives "5 reverted" for that verb.
  if (words.empty() || !text::is_ascii_digits(words.front())) return std::nullopt;
  return std::string(words.front()) + " " + std::string(verb);
}

std::string_view compact_info_timestamp(std::string_view value) {
  // DDDD S DD S DD blank DD:DD:DD, S being "-" or "/".
  const auto separator = [&](size_t at) { return value[at] == '-' || value[at] == '/'; };
  // The length test has to stay in front, since the separator checks index without looking. Only
  // digits and punctuation are tested, not ranges, and the two date separators may differ.
  // "2024/03/01 10:20:30 +0100" is cut to its first 19 characters.
  if (value.size() >= 19 && is_two_digits(value, 0) && is_two_digits(value, 2) && separator(4) &&
      is_two_digits(value, 5) && separator(7) && is_two_digits(value, 8) && value[10] == ' ' &&
      is_two_digits(value, 11) && value[13] == ':' && is_two_digits(value, 14) && value[16] == ':' &&
      is_two_digits(value, 17)) {
    return value.substr(0, 19);
  }
  return text::trim(value);
}

std::optional<std::string> compact_size_metadata_value(std::string_view key, std::string_view value) {
  const std::string lower_key = text::ascii_lower(text::trim(key));
  // "size" counts anywhere in the key, "bytes" only at its end.
  if (!text::contains(lower_key, "size") && !std::string_view(lower_key).ends_with("bytes")) return std::nullopt;
  const std::string lower = text::ascii_lower(text::trim(value));
  std::string_view count = lower;
  if (count.empty()) return std::nullopt;
  // At most one unit is taken off. "512 bytes" and "512b" both leave "512"; "12 KB" leaves "12 k",
  // which fails the digit test, so values already scaled are not converted again.
  for (std::string_view unit : {" bytes", " byte", "b"}) {
    if (count.ends_with(unit)) {
      count = text::trim(count.substr(0, count.size() - unit.size()));
      break;
    }
  }
  if (!text::is_ascii_digits(count)) return std::nullopt;
  uint64_t bytes = 0;
  const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), bytes);
  // A count too large for 64 bits fails here, and info_extra_line then prints the value as it
  // came.
  if (error != std::errc() || end != count.data() + count.size()) return std::nullopt;
  // Below 1024 the digits are returned as written and just the unit word is lost: "512 bytes"
  // gives "512".
  if (bytes < 1024) return std::string(count);
  static constexpr std::array<char, 4> kUnits = {'K', 'M', 'G', 'T'};
  double quantity = static_cast<double>(bytes) / 1024.0;
  size_t unit = 0;
  // Stops at the last unit instead of running off the table, so 1024 T prints as "1024T".
  while (quantity >= 1024.0 && unit + 1 < kUnits.size()) {
    quantity /= 1024.0;
    ++unit;
  }
  // A fraction that would print as ".0" is left out: 2048 gives "2K" and 1075 (about 1.0498) gives
  // "1K", while 1536 gives "1.5K".
  if (quantity - std::floor(quantity) < 0.05) return fmt::format("{:.0f}{}", quantity, kUnits[unit]);
  return fmt::format("{:.1f}{}", quantity, kUnits[unit]);
}

std::optional<std::pair<std::string_view, std::string_view>> split_first_token(std::string_view s) {
  s = text::trim_start(s);
  if (s.empty()) return std::nullopt;
  const size_t end = text::find_white_space(s);
  // A single token is a success with an empty remainder, not nullopt; callers that need more must
  // test the second part.
  if (end == std::string_view::npos) return std::pair{s, std::string_view{}};
  return std::pair{s.substr(0, end), text::trim_start(s.substr(end))};
}

// ---- Parsers --------------------------------------------------------------------------

std::optional<VcsDocument> P4RevertParser::parse(std::string_view text) const {
  // The parameter hides the namespace alias of the same name, yet `text::` still works below,
  // because lookup of a name before "::" ignores variables.
  std::vector<VcsRecord> records;
  for_each_trimmed_line(text, [&](std::string_view line) {
    if (is_bare_command(line, "p4 revert")) return;
    // The rest must be exactly "reverted". "//depot/a.c#3 - was edit, reverted" fails the test and
    // is kept below as a detail line with its path.
    if (const auto action = parse_p4_action_path_line(line);
        action && text::eq_ignore_ascii_case(action->second, "reverted")) {
      // emplace_back returns a reference; the cast to void keeps the return types of the lambda
      // alike, which its deduction requires.
      return void(records.emplace_back(record::FileStatus{"R", std::string(action->first)}));
    }
    push_summary_or_line(records, line, "reverted");
  });
  return to_doc_if_any(DocumentKind::StatusLike, std::move(records));
}

std::optional<VcsDocument> P4ResolveParser::parse(std::string_view text) const {
  std::vector<VcsRecord> records;
  for_each_trimmed_line(text, [&](std::string_view line) {
    if (is_bare_command(line, "p4 resolve")) return;
    if (const auto action = parse_p4_action_path_line(line); action && !action->second.empty()) {
      // The lower-cased copy serves the tests alone; the method is cut from the original, so its
      // case survives.
      const std::string rest = text::ascii_lower(action->second);
      const std::string path(action->first);
      if (action->second.size() > 14 && std::string_view(rest).starts_with("resolved using ")) {
        return void(records.emplace_back(record::Tagged{std::string(resolve_method(action->second)), path}));
      }
      if (std::string_view(rest).starts_with("skipped")) {
        return void(records.emplace_back(record::Tagged{"skip", path}));
      }
    }
    // Action lines that are neither resolved nor skipped arrive here too and end as plain details.
    const std::string lower = text::ascii_lower(line);
    if (text::contains(lower, "resolved") && text::contains(lower, "conflict")) {
      std::string summary(text::trim_end_byte(line, '.'));
      // "3 files resolved, 1 conflict remaining." has lost its full stop by now and shrinks to "3
      // resolved, 1 conflict". The plural needs its own replacement, since "conflict remaining"
      // does not occur in "conflicts remaining".
      summary = text::replace_all(summary, " files ", " ");
      summary = text::replace_all(summary, " conflict remaining", " conflict");
      summary = text::replace_all(summary, " conflicts remaining", " conflicts");
      return push_detail(records, std::move(summary));
    }
    push_detail(records, vcs_plugin::kit::collapse_inline_whitespace(line));
  });
  return to_doc_if_any(DocumentKind::StatusLike, std::move(records));
}

std::optional<VcsDocument> P4UnshelveParser::parse(std::string_view text) const {
  std::vector<VcsRecord> records;
  // Only immediate repeats fold, so the last number is all there is to keep.
  std::optional<std::string> last_change;
  for_each_trimmed_line(text, [&](std::string_view line) {
    if (is_bare_command(line, "p4 unshelve")) return;
    if (const std::optional<std::string_view> change = parse_p4_change_number(line)) {
      // An unset last_change differs from any number, so the first one is always recorded. Path
      // lines do not reset it: 5, a path, 5 gives one hash, but 5, 7, 5 gives three.
      if (last_change != *change) {
        last_change = std::string(*change);
        records.emplace_back(record::Hash{*last_change});
      }
      return;
    }
    // Tried after the change number, so a line that yields a number is never read as a path.
    if (const std::optional<std::string_view> path = parse_p4_depot_spec(line)) {
      return void(records.emplace_back(record::FileStatus{"", std::string(*path)}));
    }
    push_summary_or_line(records, line, "restored");
  });
  return to_doc_if_any(DocumentKind::LogLike, std::move(records));
}

std::optional<VcsDocument> P4InfoParser::parse(std::string_view text) const {
  // Values are gathered first and written after the pass, which makes the output order independent
  // of the input order. A repeated key overwrites its earlier value.
  std::array<std::optional<std::string>, kSlotCount> slots;
  std::vector<std::string> extra;
  for_each_trimmed_line(text, [&](std::string_view line) {
    if (starts_with_command(line, "p4 info")) return;
    const auto split = text::split_once(line, ":");
    const std::string_view key = split ? text::trim(split->first) : std::string_view{};
    const std::string_view value = split ? text::trim(split->second) : std::string_view{};
    // A line with no colon, or with nothing on one side of it, is kept whole. The comma expression
    // makes the return void.
    if (key.empty() || value.empty()) return extra.emplace_back(line), void();
    for (const InfoKey& k : kInfoKeys) {
      if (k.key != key) continue;
      // Of the known keys, only the server date is shortened.
      if (k.slot != kDropped) slots[k.slot] = std::string(k.slot == kDate ? compact_info_timestamp(value) : value);
      return;
    }
    extra.push_back(info_extra_line(key, value));
  });

  std::vector<VcsRecord> records;
  // Joins the slots that were filled, in the order given, each behind its label; absent ones leave
  // no gap or bare label.
  const auto group = [&](std::initializer_list<Slot> members) {
    std::vector<std::string> collected;
    for (Slot s : members) {
      if (slots[s]) collected.push_back(std::string(kSlotLabels[s]) + *slots[s]);
    }
    vcs_plugin::kit::push_compact_raw_line(records, collected);
  };
  group({kUser, kClient, kHost});
  // Root and current directory get records of their own, with the tag as label, which is why their
  // entries in kSlotLabels are blank.
  if (slots[kRoot]) records.emplace_back(record::Tagged{"Root", *slots[kRoot]});
  if (slots[kCwd]) records.emplace_back(record::Tagged{"Cwd", *slots[kCwd]});
  group({kServer, kServerRoot});
  group({kDate, kVersion, kCase, kUnicode});
  vcs_plugin::kit::push_compact_raw_line(records, extra);
  return to_doc_if_any(DocumentKind::Listing, std::move(records));
}

std::optional<VcsDocument> P4WhereParser::parse(std::string_view text) const {
  std::vector<VcsRecord> records;
  for_each_trimmed_line(text, [&](std::string_view line) {
    if (starts_with_command(line, "p4 where")) return;
    const auto first = split_first_token(line);
    // Only the first two tokens are split off, so a local path with blanks survives: "//depot/a
    // //ws/a C:\My Work\a" has the local part "C:\My Work\a".
    const auto second = first ? split_first_token(first->second) : std::nullopt;
    const auto is_depot_syntax = [](std::string_view token) { return token.size() >= 2 && token.starts_with("//"); };
    // All three parts are required. A mapping that starts with "-//" fails the test and is kept as
    // a detail line.
    if (second && is_depot_syntax(first->first) && is_depot_syntax(second->first) && !second->second.empty()) {
      records.emplace_back(record::Tagged{"depot", std::string(first->first)});
      records.emplace_back(record::Tagged{"client", std::string(second->first)});
      records.emplace_back(record::Tagged{"local", std::string(second->second)});
      return;
    }
    push_detail(records, std::string(line));
  });
  return to_doc_if_any(DocumentKind::Listing, std::move(records));
}

std::optional<VcsDocument> P4DirsParser::parse(std::string_view text) const {
  std::vector<VcsRecord> records;
  for_each_trimmed_line(text, [&](std::string_view line) {
    if (starts_with_command(line, "p4 dirs")) return;
    // The whole line is the path; parse_p4_depot_spec would cut a directory name at its first
    // blank.
    if (line.starts_with("//")) return void(records.emplace_back(record::FileStatus{"", std::string(line)}));
    push_detail(records, std::string(line));
  });
  return to_doc_if_any(DocumentKind::Listing, std::move(records));
}

std::optional<VcsDocument> P4LabelsParser::parse(std::string_view text) const {
  std::vector<VcsRecord> records;
  for_each_trimmed_line(text, [&](std::string_view line) {
    if (starts_with_command(line, "p4 labels")) return;
    // label_line relies on this prefix test. When it declines, the original line is recorded, so a
    // label is never lost.
    std::optional<std::string> compact = line.starts_with("Label ") ? label_line(line) : std::nullopt;
    push_detail(records, compact ? std::move(*compact) : std::string(line));
  });
  return to_doc_if_any(DocumentKind::Listing, std::move(records));
}

}  // namespace quellarix::plugins::vcs_p4_plugin::parser
