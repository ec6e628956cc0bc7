// The svn record lines: the hg-style forms of the kit, with a message as it
// stands, an owner handle cut to the local part of an address, and a
// weekday-month-day date put in year-month-day order.
#include <algorithm>
#include <array>

#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "plugins/vcs_svn_plugin/parser.hpp"

namespace quellarix::plugins::vcs_svn_plugin::parser {

namespace text = core::text;
namespace record = vcs_plugin::kit::record;

namespace {

// The order carries the meaning: a name's index plus one is its month number. The lookup compares
// exactly, so "jan" and "January" are not found.
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "01".."12" for a month name; nullopt for any other word.
std::optional<std::string> month_digits(std::string_view word) {
  for (size_t i = 0; i < kMonths.size(); ++i) {
    // Index 8 ("Sep") still needs the zero and gives "09"; index 9 ("Oct") gives "10".
    if (kMonths[i] == word) return (i < 9 ? "0" : "") + std::to_string(i + 1);
  }
  return std::nullopt;
}

// Returns the cleaned author whole when it holds no "<...>" pair, otherwise the part of the
// bracketed text before its first "@".
std::string owner_name(std::string_view author) {
  const std::string_view s = vcs_plugin::kit::clean_author(author);
  const size_t open = s.find('<');
  const size_t close = s.find('>');
  // A ">" ahead of the "<" must be turned away here, because the unsigned length close - open - 1
  // below would wrap round.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::string(s);
  const std::string_view address = s.substr(open + 1, close - open - 1);
  // Without an "@" the find gives npos and the bracketed text is kept whole.
  return std::string(address.substr(0, address.find('@')));
}

// Five words or more: [weekday] month day time year ...; the words are not
// checked beyond the month lookup.
std::string display_date(std::string_view date) {
  // "Mon Jan 5 10:20:30 2024 +0100" becomes "2024-01-05 10:20:30"; the words after the year are
  // dropped. This form is for display and is lenient, while compact_hg_date_value refuses what it
  // cannot verify.
  const std::string_view trimmed = text::trim(date);
  const std::vector<std::string_view> words = text::split_whitespace(trimmed);
  // Five words are the least that keep words[i + 3] in range when a weekday comes first.
  if (words.size() < 5) return std::string(trimmed);
  // A first word that is no month name is taken for the weekday and skipped, whatever it says.
  const size_t i = month_digits(words[0]) ? 0 : 1;
  std::string day(text::trim_end_byte(words[i + 1], ','));
  if (day.size() < 2) day.insert(0, 2 - day.size(), '0');
  // An unknown month word is put in the month's place as written, so the date is still shown.
  const std::string month = month_digits(words[i]).value_or(std::string(words[i]));
  return std::string(words[i + 3]) + "-" + month + "-" + day + " " + std::string(words[i + 2]);
}

bool is_weekday(std::string_view word) {
  for (std::string_view day : {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}) {
    if (word == day) return true;
  }
  return false;
}

// "hh:mm:ss", two ASCII digits each.
bool is_time_token(std::string_view word) {
  const std::vector<std::string_view> parts = text::split(word, ":");
  return parts.size() == 3 && std::all_of(parts.begin(), parts.end(), [](std::string_view p) {
           return p.size() == 2 && text::is_ascii_digits(p);
         });
}

bool is_year(std::string_view word) { return word.size() == 4 && text::is_ascii_digits(word); }

}  // namespace

// Appends to `out` without clearing it or ending the line. Only messages, authors and dates have a
// form of their own here; every other record kind goes to the hg display.
void display_svn_record(const VcsRecord& r, std::string& out) {
  if (const auto* message = std::get_if<record::Message>(&r)) {
    out.append(message->text);
  } else if (const auto* author = std::get_if<record::Author>(&r)) {
    out.append("OW:@").append(owner_name(author->text));
  } else if (const auto* date = std::get_if<record::Date>(&r)) {
    out.append("DT:").append(display_date(date->text));
  } else {
    vcs_plugin::kit::display_hg(r, out);
  }
}

// Takes the name from a blame tally key such as "r12 @ann", which gives "ann"; a second "@" ends
// the name. The result is a view into `key`, so the key must outlive it.
std::optional<std::string_view> annotate_contributor(std::string_view key) {
  const size_t at = key.find('@');
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = key.substr(at + 1);
  return rest.substr(0, rest.find('@'));
}

// The strict reader of the long date: a missing word, unknown month, non-numeric day or malformed
// time or year gives nullopt, which lets compact_log_date_value go on to the other date forms.
std::optional<std::string> compact_hg_date_value(std::string_view date) {
  const std::vector<std::string_view> words = text::split_whitespace(date);
  if (words.size() < 5) return std::nullopt;
  const size_t i = is_weekday(words[0]) ? 1 : 0;
  const std::optional<std::string> month = month_digits(words[i]);
  const std::optional<uint32_t> day = text::parse_u32(words[i + 1]);
  if (!month || !day || !is_time_token(words[i + 2]) || !is_year(words[i + 3])) return std::nullopt;
  std::string day_digits = std::to_string(*day);
  // The day has passed through a number, so its width is set afresh here: 5 is written "05".
  if (day_digits.size() < 2) day_digits.insert(0, 1, '0');
  return std::string(words[i + 3]) + "-" + *month + "-" + day_digits + " " + std::string(words[i + 2]);
}

std::string compact_log_date_value(std::string_view date) {
  // Cuts the bracketed repeat of the date: "2024-01-05 10:20:30 +0100 (Fri, 05 Jan 2024)" keeps
  // only what stands before " (".
  const std::string_view d = text::trim(date.substr(0, date.find(" (")));
  // A long date returns at once and does not pass through strip_seconds.
  if (std::optional<std::string> long_form = compact_hg_date_value(d)) return *long_form;
  std::string_view shown = d;
  if (shown.ends_with('Z')) {
    shown.remove_suffix(1);
    const size_t dot = shown.rfind('.');
    // A fraction is cut only when digits alone follow the dot: "2024-01-05T10:20:30.123456Z" is
    // left as "2024-01-05T10:20:30" for strip_seconds.
    if (dot != std::string_view::npos && dot + 1 < shown.size() &&
        text::is_ascii_digits(shown.substr(dot + 1))) {
      shown = shown.substr(0, dot);
    }
    return strip_seconds(shown);
  }
  // The zone goes: " +0100" always, " -0500" only past a whole date and time
  // (a date written "2024 - 01" keeps its dash).
  if (const size_t plus = shown.rfind(" +"); plus != std::string_view::npos) {
    shown = text::trim(shown.substr(0, plus));
  } else if (const size_t minus = shown.rfind(" -"); minus != std::string_view::npos && minus > 15) {
    shown = text::trim(shown.substr(0, minus));
  }
  // The same length guards the fraction: a dot inside the first 16 bytes, as in "05.01.2024
  // 10:20", belongs to the date and stays.
  if (const size_t dot = shown.rfind('.'); dot != std::string_view::npos && dot >= 16) {
    shown = shown.substr(0, dot);
  }
  return strip_seconds(shown);
}

}  // namespace quellarix::plugins::vcs_svn_plugin::parser
