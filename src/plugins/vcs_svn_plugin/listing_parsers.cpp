// svn list (an entry a line, sizes in K, M, G, T) and the property commands
// (one "PROPS:" line per path).
#include <algorithm>

#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "plugins/vcs_svn_plugin/output_lines.hpp"
#include "plugins/vcs_svn_plugin/parser.hpp"

namespace quellarix::plugins::vcs_svn_plugin::parser {

namespace text = core::text;
namespace kit = vcs_plugin::kit;
namespace record = vcs_plugin::kit::record;

namespace {

// "2024-01-15": four, two and two ASCII digits.
bool is_dashed_date(std::string_view word) {
  // Comparing the lengths first rejects empty parts and extra dashes; the numbers themselves are
  // not checked, so "2024-99-99" passes as well.
  const std::vector<std::string_view> parts = text::split(word, "-");
  return parts.size() == 3 && parts[0].size() == 4 && parts[1].size() == 2 && parts[2].size() == 2 &&
         std::all_of(parts.begin(), parts.end(), [](std::string_view p) { return text::is_ascii_digits(p); });
}

// Joins the words with single spaces, shortening the one at `size_at`. An index equal to
// words.size() matches no word, which is how a caller asks for a plain join.
std::string join_with_size(const std::vector<std::string_view>& words, size_t size_at) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out.push_back(' ');
    // A word that is no unsigned number gives nullopt here and is written as it stands.
    const std::optional<std::string> size = i == size_at ? compact_human_size_token(words[i]) : std::nullopt;
    out.append(size ? std::string_view(*size) : words[i]);
  }
  return out;
}

bool is_list_command(std::string_view t) {
  return t.size() >= 8 && text::starts_with_ignore_ascii_case(t, "svn list");
}

bool is_prop_command(std::string_view t) {
  return (t.size() > 10 && text::starts_with_ignore_ascii_case(t, "svn propget")) ||
         text::starts_with_ignore_ascii_case(t, "svn proplist") ||
         text::starts_with_ignore_ascii_case(t, "svn propset");
}

// "property 'svn:eol-style' set on 'src/a.c'" -> "[set svn:eol-style] src/a.c".
std::optional<VcsRecord> property_set(std::string_view t) {
  constexpr std::string_view kPrefix = "property '";
  constexpr std::string_view kMarker = "' set on '";
  if (t.size() < 10 || !t.starts_with(kPrefix)) return std::nullopt;
  // For "property 'svn:eol-style' set on 'src/a.c'" `rest` starts at "svn:eol-style", the marker
  // is found at 13, and what follows it is "src/a.c'", whose closing quote is then trimmed.
  const std::string_view rest = t.substr(kPrefix.size());
  const size_t marker = rest.find(kMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  return record::Tagged{"set " + std::string(rest.substr(0, marker)),
                        std::string(text::trim_end_byte(rest.substr(marker + kMarker.size()), '\''))};
}

// svn proplist -v and propget -v write a property's name indented under its
// path's heading and its value lines indented deeper:
//     Properties on 'src/a.c':
//       svn:eol-style
//         native
// which reads "svn:eol-style=native". Indented "name: value" lines outside a
// heading are split at their colon.
class PropReader {
 public:
  // Sorts a line by the first test that fits: command echo (dropped), heading, propset
  // confirmation, indented line, and anything else as a detail. The heading and confirmation tests
  // look at the trimmed text, so they must come before the indentation test.
  void read(const OutputLine& line) {
    const std::string_view t = line.trimmed;
    if (is_prop_command(t)) return;
    if (t.size() >= 14 && t.starts_with("Properties on ")) {
      // The pending properties belong to the previous heading, so they are written before target_
      // changes. The flush also resets target_, so a heading without a readable path does not
      // inherit the previous one.
      flush_prop_block(records_, target_, props_);
      if (std::optional<std::string> path = parse_svn_first_quoted_path(t)) target_ = std::move(path);
      under_heading_ = true;
      // The next indented line sets the name depth afresh, since two headings need not indent
      // alike.
      name_indent_.reset();
      return;
    }
    if (std::optional<VcsRecord> set = property_set(t)) {
      records_.push_back(std::move(*set));
      return;
    }
    // Indentation survives only in the raw line; its depth is counted in bytes, so a tab counts as
    // one.
    if (text::find_white_space(line.raw) == 0) {
      read_indented(t, line.raw.size() - text::trim_start(line.raw).size());
      return;
    }
    records_.emplace_back(record::Detail{std::string(t)});
  }

  // No heading follows the last block, so it is flushed here. The records are moved out, which
  // makes this the last call on a reader.
  std::vector<VcsRecord> finish() {
    flush_prop_block(records_, target_, props_);
    return std::move(records_);
  }

 private:
  void read_indented(std::string_view t, size_t indent) {
    if (under_heading_) {
      // The first indented line after a heading is taken as a name and fixes the depth. With names
      // at 2, "native" at 4 is a value, and the next line at 2 or less starts a new property.
      if (!name_indent_ || indent <= *name_indent_) {
        if (!name_indent_) name_indent_ = indent;
        props_.emplace_back(t);
        // Makes the next value line join with "=" rather than a space.
        valued_ = false;
      } else {
        value_line(t);
      }
      return;
    }
    // Outside a heading depth says nothing, so the colon decides: "owner: alice" becomes
    // "owner=alice". A line without a colon, or with nothing before it, continues the latest
    // property.
    if (const auto colon = text::split_once(t, ":"); colon && !text::is_blank(colon->first)) {
      props_.push_back(std::string(text::trim(colon->first)) + "=" + std::string(text::trim(colon->second)));
      valued_ = true;
      return;
    }
    value_line(t);
  }

  // A value (or a further line of one) of the latest property.
  void value_line(std::string_view t) {
    if (props_.empty()) {
      // No property to belong to: gone, unless it reports a failure.
      if (kit::is_failure_line(t)) records_.emplace_back(record::Detail{std::string(t)});
      return;
    }
    // "svn:ignore" followed by "*.o" and "*.a" becomes "svn:ignore=*.o *.a". A name without value
    // lines stays bare.
    props_.back().append(valued_ ? " " : "=").append(t);
    valued_ = true;
  }

  std::vector<VcsRecord> records_;
  std::optional<std::string> target_;
  // Pending properties of target_, as "name" or "name=value"; value lines extend the last one.
  std::vector<std::string> props_;
  // Stays set after the first heading, so from there on indented lines are read by depth and not
  // by colon.
  bool under_heading_ = false;
  std::optional<size_t> name_indent_;  // of the current heading's names
  bool valued_ = true;                 // the latest property has its value
};

}  // namespace

// Accepts entries led by "-" or a dashed date, and verbose entries led by a revision. Nullopt
// leaves the line to the caller's path tests.
std::optional<std::string> parse_svn_list_entry(const std::vector<std::string_view>& words) {
  const size_t n = words.size();
  if ((n >= 2 && words[0] == "-") || (n >= 4 && is_dashed_date(words[0]))) {
    // "2024-01-15 10:30 alice 1536 a.c" has its size at 3, giving "1.5K"; without the time,
    // "2024-01-15 alice 2048 a.c" has it at 2, giving "2K". Under four words there is no size
    // column, and `n` selects nothing.
    const size_t size_at = (n >= 5 && looks_like_hhmm_token(words[1])) ? 3 : (n >= 4 ? 2 : n);
    return join_with_size(words, size_at);
  }
  // Matches "1234 alice 2048 Jan 15 10:30 a.c". A directory entry has no size, so its third word
  // is the month and the number test turns it away.
  if (n >= 6 && text::is_ascii_digits(words[0]) && text::parse_u64(words[2]) && words[3].size() == 3 &&
      words[4].size() == 2 && looks_like_hhmm_token(words[5])) {
    return join_with_size(words, 2);
  }
  return std::nullopt;
}

std::optional<VcsDocument> SvnListParser::parse(std::string_view text) const {
  std::vector<VcsRecord> records;
  for_each_output_line(text, [&](const OutputLine& line) {
    const std::string_view t = line.trimmed;
    if (is_list_command(t)) return;
    // Holds at least one word, because blank lines are not visited; words.back() below relies on
    // that.
    const std::vector<std::string_view> words = text::split_whitespace(t);
    if (std::optional<std::string> entry = parse_svn_list_entry(words)) {
      records.emplace_back(record::FileStatus{"", std::move(*entry)});
    } else if (t.ends_with('/') || looks_like_vcs_path(t)) {
      records.emplace_back(record::FileStatus{"", std::string(t)});
    } else if (words.back().ends_with('/') || looks_like_vcs_path(words.back())) {
      // The line as a whole is no path but its last word is, so the columns before it are dropped.
      records.emplace_back(record::FileStatus{"", std::string(words.back())});
    } else {
      records.emplace_back(record::Detail{std::string(t)});
    }
  });
  return kit::to_doc_if_any(kit::DocumentKind::Listing, std::move(records));
}

std::optional<VcsDocument> SvnPropParser::parse(std::string_view text) const {
  // A reader per call keeps the parser itself stateless.
  PropReader reader;
  for_each_output_line(text, [&](const OutputLine& line) { reader.read(line); });
  return kit::to_doc_if_any(kit::DocumentKind::Listing, reader.finish());
}

}  // namespace quellarix::plugins::vcs_svn_plugin::parser
