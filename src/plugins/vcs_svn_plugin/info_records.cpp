// svn info in a few key lines: the plain "Key: value" listing and the XML
// listing (--xml) read into one set of fields, each keeping the last value
// seen, then written as the path, the working-copy root and up to four
// groups of "Name: value" texts.
#include <cmath>
#include <cstdio>

#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "plugins/vcs_svn_plugin/parser.hpp"

namespace quellarix::plugins::vcs_svn_plugin::parser {

namespace text = core::text;
namespace record = vcs_plugin::kit::record;

namespace {

using Field = std::optional<std::string>;

// Values gathered by read_plain_line or read_xml_line and printed by write_fields. A field left
// unset prints nothing, so clearing one is the way to hide an ordinary value. The strings are
// owned copies, independent of the input lines.
struct InfoFields {
  Field path, wcroot, url, relative_url, root, revision, kind, schedule, depth, uuid, commit_revision,
      last_revision, author, date;
  // Lines with no field of their own, in input order; write_fields puts them last.
  std::vector<std::string> other;
};

bool is_info_command(std::string_view line) {
  return line.size() >= 8 && text::starts_with_ignore_ascii_case(line, "svn info");
}

// The trimmed, non-blank lines of the text.
std::vector<std::string_view> info_lines(std::string_view text) {
  // The views point into the caller's text, which must outlive the returned vector.
  std::vector<std::string_view> lines;
  for (std::string_view line : text::each_line(text)) {
    const std::string_view t = text::trim(line);
    if (!t.empty()) lines.push_back(t);
  }
  return lines;
}

// XML when the echoed command asks for it, or when an echoed command heads
// markup.
bool is_xml_form(const std::vector<std::string_view>& lines) {
  // Markup and command may come in either order, but both are needed. Markup without an echoed
  // "svn info" line is read by the plain reader.
  bool command = false;
  bool markup = false;
  for (std::string_view line : lines) {
    if (is_info_command(line)) {
      if (text::contains_ignore_ascii_case(line, "xml")) return true;
      command = true;
    } else if (line.starts_with("<?xml") || line.starts_with("<info>")) {
      markup = true;
    }
  }
  return command && markup;
}

// Shortens the kind of a plain listing. An unknown kind is returned in lower case. The XML reader
// stores its kind attribute without coming through here, so "file" does show up in that form.
Field node_kind(std::string_view value) {
  const std::string kind = text::ascii_lower(text::trim(value));
  if (kind == "dir" || kind == "directory") return "dir";
  if (kind == "link" || kind == "symlink") return "link";
  // A file is the ordinary case, and the empty result leaves the "Kind: " text out.
  if (kind == "file") return std::nullopt;
  return kind;
}

// Expects a key already in lower case. The endings include their separator, so "lock date" counts
// as a date key while "update" does not.
bool is_date_key(std::string_view lower_key) {
  if (lower_key == "date") return true;
  for (std::string_view ending : {" date", "_date", "-date", " timestamp", "_timestamp", "-timestamp"}) {
    if (lower_key.ends_with(ending)) return true;
  }
  return false;
}

// A size value in K, M, G or T when it is a plain byte count ("1536 bytes").
std::string compact_size_value(std::string_view value) {
  const std::string_view trimmed = text::trim(value);
  const std::string lower = text::ascii_lower(trimmed);
  std::string_view number = lower;
  // At most one unit is cut. "1536 bytes" leaves "1536" and gives "1.5K"; "12kb" leaves "12k",
  // which is not all digits, so the value is returned as it was written.
  for (std::string_view unit : {" bytes", " byte", "b"}) {
    if (number.ends_with(unit)) {
      number.remove_suffix(unit.size());
      break;
    }
  }
  number = text::trim(number);
  if (text::is_ascii_digits(number)) {
    if (std::optional<std::string> size = compact_human_size_token(number)) return *size;
  }
  return std::string(trimmed);
}

// The key is printed as given and only the comparison uses lower case. The date test comes first,
// so a key that fits both kinds is handled as a date. "Size: 2048 bytes" becomes "Size: 2K".
std::string other_key_text(std::string_view key, std::string_view value) {
  const std::string lower = text::ascii_lower(text::trim(key));
  std::string shown;
  if (is_date_key(lower)) {
    shown = compact_info_timestamp(value);
  } else if (text::contains(lower, "size") || lower.ends_with("bytes")) {
    shown = compact_size_value(value);
  } else {
    shown = std::string(text::trim(value));
  }
  return std::string(key) + ": " + shown;
}

bool starts_with_url(std::string_view line) {
  for (std::string_view scheme : {"https://", "http://", "svn://", "ssh://", "file://"}) {
    if (line.starts_with(scheme)) return true;
  }
  return false;
}

// Reads one trimmed line of the plain listing. Known keys must match exactly, including case.
// Another key still appears, with its value shortened by other_key_text, and a line without both
// key and value is kept whole.
void read_plain_line(std::string_view line, InfoFields& f) {
  // A line that begins with a URL is not split, since its scheme would otherwise pass for a key.
  const auto pair = starts_with_url(line) ? std::nullopt : text::split_once(line, ":");
  const std::string_view key = pair ? text::trim(pair->first) : std::string_view{};
  const std::string_view value = pair ? text::trim(pair->second) : std::string_view{};
  if (key.empty() || value.empty()) {
    f.other.emplace_back(line);
    return;
  }
  const std::string v(value);
  // The empty branch for "Repository UUID" drops that line. Without it the key would reach the
  // last else and be printed with the other keys. The XML form does show a UUID, cut to its first
  // eight bytes.
  if (key == "Path") f.path = v;
  else if (key == "Working Copy Root Path") f.wcroot = v;
  else if (key == "URL") f.url = v;
  else if (key == "Relative URL") f.relative_url = v;
  else if (key == "Repository Root") f.root = v;
  else if (key == "Repository UUID") {}
  else if (key == "Revision") f.revision = v;
  else if (key == "Node Kind") f.kind = node_kind(value);
  else if (key == "Schedule") f.schedule = compact_svn_schedule(value);
  else if (key == "Last Changed Author") f.author = v;
  else if (key == "Last Changed Rev") f.last_revision = v;
  else if (key == "Last Changed Date") f.date = compact_info_timestamp(value);
  else f.other.push_back(other_key_text(key, value));
}

// Reads one trimmed line of the XML listing. Entry and commit lines give only attributes and end
// the reading there; other lines are tried against the element table, and the first element found
// ends the search.
void read_xml_line(std::string_view line, InfoFields& f) {
  if (line.starts_with("<entry")) {
    // The pairs belong to a temporary vector that lives as long as the loop, so their values can
    // be moved out.
    for (auto& [name, value] : parse_xml_attrs(line)) {
      if (name == "path") f.path = std::move(value);
      else if (name == "kind") f.kind = std::move(value);
      else if (name == "wcroot") f.wcroot = std::move(value);
      else if (name == "revision") f.revision = std::move(value);
    }
    return;
  }
  if (line.starts_with("<commit")) {
    for (auto& [name, value] : parse_xml_attrs(line)) {
      // Kept apart from the entry's revision: this one prints as "CommitRev: ", the other as "Rev:
      // ".
      if (name == "revision") f.commit_revision = std::move(value);
    }
    return;
  }
  // The member pointer lets one loop fill any field, so reading a further element takes just one
  // more row, plus an add call in write_fields to print it.
  struct Element {
    std::string_view open, close;
    Field InfoFields::*field;
  };
  static constexpr Element kElements[] = {
      {"<url>", "</url>", &InfoFields::url},          {"<root>", "</root>", &InfoFields::root},
      {"<uuid>", "</uuid>", &InfoFields::uuid},       {"<wcroot>", "</wcroot>", &InfoFields::wcroot},
      {"<depth>", "</depth>", &InfoFields::depth},    {"<author>", "</author>", &InfoFields::author},
      {"<date>", "</date>", &InfoFields::date},
  };
  for (const Element& e : kElements) {
    // An empty element still counts as found: the field is then set to an empty string and its
    // name is printed without a value.
    if (std::optional<std::string> inner = xml_tag_text(line, e.open, e.close)) {
      f.*e.field = std::move(inner);
      return;
    }
  }
  // A line of nothing but tags is dropped. One with text between unknown tags is kept, tags
  // included.
  if (!is_pure_xml_markup(line)) f.other.emplace_back(line);
}

// The name carries its own colon and space, as in "Rev: ".
void add(std::vector<std::string>& group, std::string_view name, const Field& value) {
  if (value) group.push_back(std::string(name) + *value);
}

// A UUID's first eight bytes, when they end on a character boundary.
Field uuid_prefix(const Field& uuid) {
  if (!uuid || uuid->size() < 8) return std::nullopt;
  // Byte 8 is the first one after the cut. In UTF-8 a byte of the form 10xxxxxx continues a
  // character, so cutting before it would split that character. The usual hyphen there passes.
  if (uuid->size() > 8 && (static_cast<unsigned char>((*uuid)[8]) & 0xC0) == 0x80) return std::nullopt;
  return uuid->substr(0, 8);
}

// Turns the fields into records in a fixed order, whatever the order of the input. The one group
// vector is refilled after each push_compact_raw_line without a clear in this function, so that
// call is relied on to leave it empty.
std::vector<VcsRecord> write_fields(InfoFields& f, bool xml) {
  std::vector<VcsRecord> records;
  if (f.path) records.emplace_back(record::Tagged{"Path", *f.path});
  if (f.wcroot) records.emplace_back(record::Tagged{"WCRoot", *f.wcroot});
  std::vector<std::string> group;
  if (xml) {
    add(group, "URL: ", f.url);
    add(group, "Repo: ", f.root);
    vcs_plugin::kit::push_compact_raw_line(records, group);
    add(group, "Rev: ", f.revision);
    add(group, "Kind: ", f.kind);
    add(group, "Depth: ", f.depth);
    add(group, "UUID: ", uuid_prefix(f.uuid));
    vcs_plugin::kit::push_compact_raw_line(records, group);
    add(group, "CommitRev: ", f.commit_revision);
    add(group, "Author: ", f.author);
    add(group, "Date: ", f.date);
  } else {
    // The relative URL replaces the full one, as the repository root printed beside it supplies
    // the rest. The XML reader fills no relative URL, so its branch prints the full one.
    if (f.relative_url) {
      add(group, "RelURL: ", f.relative_url);
    } else {
      add(group, "URL: ", f.url);
    }
    add(group, "Repo: ", f.root);
    vcs_plugin::kit::push_compact_raw_line(records, group);
    add(group, "Rev: ", f.revision);
    add(group, "Kind: ", f.kind);
    add(group, "Sched: ", f.schedule);
    add(group, "Author: ", f.author);
    add(group, "LastRev: ", f.last_revision);
    add(group, "Date: ", f.date);
  }
  vcs_plugin::kit::push_compact_raw_line(records, group);
  vcs_plugin::kit::push_compact_raw_line(records, f.other);
  return records;
}

std::vector<VcsRecord> compact_svn_info_xml_records(const std::vector<std::string_view>& lines) {
  InfoFields fields;
  for (std::string_view line : lines) {
    if (!is_info_command(line)) read_xml_line(line, fields);
  }
  return write_fields(fields, true);
}

}  // namespace

// Returns the trimmed text between the first open tag and the next close tag after it. Both must
// be on this line; an element that runs over several lines gives nothing.
std::optional<std::string> xml_tag_text(std::string_view line, std::string_view open, std::string_view close) {
  const size_t start = line.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const std::string_view after = line.substr(start + open.size());
  const size_t end = after.find(close);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(text::trim(after.substr(0, end)));
}

// Reads the name="value" pairs of a tag: an entry tag with path="a b" kind="dir" gives (path, a b)
// and (kind, dir). Values are taken as written, with no decoding of XML entities. Reading stops at
// the first value that is not in double quotes or not closed, and the pairs found before it are
// kept.
std::vector<std::pair<std::string, std::string>> parse_xml_attrs(std::string_view line) {
  std::vector<std::pair<std::string, std::string>> attrs;
  std::string_view rest = text::trim_start(text::trim_start_byte(line, '<'));
  const size_t name_end = text::find_white_space(rest);
  // Without white space after the tag name there is nothing that could be an attribute.
  if (name_end == std::string_view::npos) return attrs;
  rest.remove_prefix(name_end);
  for (size_t eq = rest.find('='); eq != std::string_view::npos; eq = rest.find('=')) {
    const std::string_view name = text::trim(rest.substr(0, eq));
    rest = text::trim_start(rest.substr(eq + 1));
    if (!rest.starts_with('"')) break;
    const size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) break;
    // The opening quote is at 0 and the closing one at close, so close - 1 characters lie between:
    // for "dir" close is 4 and the length 3.
    if (!name.empty()) attrs.emplace_back(std::string(name), std::string(rest.substr(1, close - 1)));
    // Stepping over the whole quoted value keeps an equals sign inside it from being taken for the
    // next attribute.
    rest.remove_prefix(close + 1);
  }
  return attrs;
}

// Each piece after a "<" loses everything up to its first ">". A piece without ">" is kept whole,
// so the text before the first tag survives, and so does a tag that is never closed.
std::string strip_xml_tags(std::string_view line) {
  std::string out;
  for (std::string_view piece : text::split(line, "<")) {
    const size_t close = piece.find('>');
    out.append(close == std::string_view::npos ? piece : piece.substr(close + 1));
  }
  return out;
}

bool is_pure_xml_markup(std::string_view line) {
  const std::string_view t = text::trim(line);
  if (t.empty()) return true;
  if (t.size() >= 2 && t.starts_with("<?") && t.ends_with('>')) return true;
  return text::is_blank(strip_xml_tags(t));
}

// "Normal" is the everyday schedule and gives no value, so "Sched: " is printed only for a pending
// change such as add or delete.
std::optional<std::string> compact_svn_schedule(std::string_view value) {
  const std::string_view t = text::trim(value);
  if (t.empty() || text::eq_ignore_ascii_case(t, "normal")) return std::nullopt;
  return std::string(t);
}

std::string compact_info_timestamp(std::string_view value) {
  // "dddd-dd-dd dd:dd:dd", "/" allowed between the date's parts.
  constexpr std::string_view kShape = "9999-99-99 99:99:99";
  // In the shape a 9 stands for any digit; the space and the colons must match exactly. The loop
  // stops at the first mismatch. A match is cut after its 19 characters, which drops a zone offset
  // or weekday behind the seconds; a value of another shape is only trimmed.
  bool shaped = value.size() >= kShape.size();
  for (size_t i = 0; shaped && i < kShape.size(); ++i) {
    const char c = value[i];
    switch (kShape[i]) {
      case '9': shaped = text::is_ascii_digit(c); break;
      case '-': shaped = c == '-' || c == '/'; break;
      default: shaped = c == kShape[i]; break;
    }
  }
  return std::string(shaped ? value.substr(0, kShape.size()) : text::trim(value));
}

// Gives a byte count in units of 1024, or nothing when the token is not a number. Counts below
// 1024 come back as written, without a unit.
std::optional<std::string> compact_human_size_token(std::string_view token) {
  const std::optional<uint64_t> bytes = text::parse_u64(token);
  if (!bytes) return std::nullopt;
  if (*bytes < 1024) return std::string(token);
  constexpr char kUnits[] = {'K', 'M', 'G', 'T'};
  double value = static_cast<double>(*bytes) / 1024.0;
  size_t unit = 0;
  // Stops at T, the last unit, so the largest 64-bit count is about 16777216T, which fits the
  // buffer easily. 1048576 starts as 1024.0 K and moves on to 1 M.
  while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
    value /= 1024.0;
    ++unit;
  }
  char buffer[64];
  const double whole = std::floor(value);
  // A fraction under 0.05 would print as ".0", so the decimal is left out: 2080 is 2.03 K and
  // gives "2K", while 1536 gives "1.5K".
  if (value - whole < 0.05) {
    std::snprintf(buffer, sizeof buffer, "%.0f%c", whole, kUnits[unit]);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.1f%c", value, kUnits[unit]);
  }
  return std::string(buffer);
}

// Chooses the reader for the whole text at once, so the two forms are never mixed. The echoed
// command line is skipped in both.
std::vector<VcsRecord> compact_svn_info_records(std::string_view text) {
  const std::vector<std::string_view> lines = info_lines(text);
  if (is_xml_form(lines)) return compact_svn_info_xml_records(lines);
  InfoFields fields;
  for (std::string_view line : lines) {
    if (!is_info_command(line)) read_plain_line(line, fields);
  }
  return write_fields(fields, false);
}

std::optional<VcsDocument> SvnInfoParser::parse(std::string_view text) const {
  return vcs_plugin::kit::to_doc_if_any(vcs_plugin::kit::DocumentKind::Listing, compact_svn_info_records(text));
}

}  // namespace quellarix::plugins::vcs_svn_plugin::parser
