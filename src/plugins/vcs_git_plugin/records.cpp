// The git record display and its two normalisations.
#include "plugins/vcs_git_plugin/records.hpp"

#include <array>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/text/text.hpp"
#include "core/text/unicode.hpp"

namespace quellarix::plugins::vcs_git_plugin::parser {
namespace {

namespace text = core::text;
namespace record = vcs_plugin::kit::record;

// Removes back-to-back repeats of `word`, but a space before or between them ends the loop, as
// trimming comes last. `word` must not be empty, or the loop would never finish.
std::string_view without_leading(std::string_view s, std::string_view word) {
  while (s.starts_with(word)) s.remove_prefix(word.size());
  return text::trim(s);
}

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "01".."12" for a month abbreviation of the table, else nothing.
int month_number(std::string_view word) {
  for (size_t i = 0; i < kMonths.size(); ++i) {
    if (word == kMonths[i]) return static_cast<int>(i) + 1;
  }
  // 0 is free to mean "no month" because matches are numbered from 1.
  return 0;
}

// HH:MM:SS in ASCII digits.
bool is_clock(std::string_view t) {
  // The length test guards the indexing and substr calls after it. Only the shape is checked, so
  // "99:99:99" passes.
  return t.size() == 8 && t[2] == ':' && t[5] == ':' && text::is_ascii_digits(t.substr(0, 2)) &&
         text::is_ascii_digits(t.substr(3, 2)) && text::is_ascii_digits(t.substr(6, 2));
}

}  // namespace

// Appends to `out` without clearing it and adds no final line feed; process_parser supplies that.
// A DiffFile holds a line feed of its own and so takes two lines.
void display_git_record(const VcsRecord& r, std::string& out) {
  std::visit(
      [&out](const auto& v) {
        using R = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<R, record::Section>) {
          out.append("[").append(v.text).append("]");
        } else if constexpr (std::is_same_v<R, record::Branch>) {
          out.append("BR:").append(v.name);
        } else if constexpr (std::is_same_v<R, record::FileStatus>) {
          if (!v.status.empty()) out.append(v.status).append(" ");
          out.append(v.path);
        } else if constexpr (std::is_same_v<R, record::Tagged>) {
          out.append("[").append(v.tag).append("] ").append(v.text);
        } else if constexpr (std::is_same_v<R, record::DiffFile>) {
          out.append("--- ").append(v.old_name).append("\n+++ ").append(v.new_name);
        } else if constexpr (std::is_same_v<R, record::Author>) {
          out.append("OW:@").append(extract_author_local(v.text));
        } else if constexpr (std::is_same_v<R, record::Date>) {
          out.append("DT:").append(normalize_git_datetime(v.text));
        } else if constexpr (std::is_same_v<R, record::Hash>) {
          out.append("CH:").append(text::take_chars(v.text, 10));
        } else if constexpr (std::is_same_v<R, record::Commit>) {
          // A commit prints what it holds: its author and date are not normalised.
          out.append("CH:").append(text::take_chars(v.hash, 10)).append(" OW:@").append(v.author);
          out.append(" DT:").append(v.date).append(" CM:").append(text::trim(v.message));
        } else {
          // The fallback for the kinds not named above: a new record kind with a `text` member
          // prints bare, and one without it fails to compile here.
          out.append(v.text);  // Message, Note, Detail, Line, Raw
        }
      },
      r);
}

// "Author: Dev <dev@x>" becomes "Dev <dev@x>", then "dev@x", then "dev". Without both angle
// brackets the trimmed text is returned whole.
std::string extract_author_local(std::string_view raw) {
  const std::string_view t = without_leading(raw, "Author:");
  const size_t open = t.find('<');
  const size_t close = t.find('>');
  if (open == std::string_view::npos || close == std::string_view::npos) return std::string(t);
  // A ">" before the "<" is no address: the text after the "<" up to the
  // next ">" (or its end) is taken instead.
  const size_t end = close > open ? close : t.find('>', open);
  std::string_view address = t.substr(open + 1, (end == std::string_view::npos ? t.size() : end) - open - 1);
  // An address without "@" is kept whole, and "<>" gives an empty string.
  if (const size_t at = address.find('@'); at != std::string_view::npos) address = address.substr(0, at);
  return std::string(address);
}

// "Date: Fri Jan 5 10:11:12 2024 +0100" becomes "2024-01-05 10:11:12"; words after the year, here
// the zone offset, are dropped.
std::string normalize_git_datetime(std::string_view raw) {
  const std::string_view t = without_leading(raw, "Date:");
  const std::vector<std::string_view> words = text::split_whitespace(t);
  // With a leading weekday the year is words[4], so five words are needed for the lookups below. A
  // four-word date that starts with the month is therefore returned as written.
  if (words.size() <= 4) return std::string(t);
  const bool month_first = words[0].size() == 3 && month_number(words[0]) != 0;
  // When the first word is no month it is skipped as a weekday, without checking that it is one.
  const size_t base = month_first ? 0 : 1;
  const int month = month_number(words[base]);
  // Allows for a day written with a comma, as in "Jan 5, 10:11:12 2024 +0100".
  const std::string_view day = text::trim_end_byte(words[base + 1], ',');
  const std::string_view time = words[base + 2];
  const std::string_view year = words[base + 3];
  // Reordered only when every piece stands where git's form puts it; any
  // other date (an RFC 2822 one, a lower-case month) is kept as written.
  if (month == 0 || day.empty() || day.size() > 2 || !text::is_ascii_digits(day) ||
      !is_clock(time) || year.size() != 4 || !text::is_ascii_digits(year)) {
    return std::string(t);
  }

  std::string out(year);
  out.push_back('-');
  // The month is 1 to 12 by now, so two digits suffice: 1 gives "01" and 12 gives "12".
  out.push_back(static_cast<char>('0' + month / 10));
  out.push_back(static_cast<char>('0' + month % 10));
  out.push_back('-');
  // The subtraction cannot wrap, since days longer than two characters were turned away above.
  if (day.size() < 2) out.append(2 - day.size(), '0');
  out.append(day).append(" ").append(time);
  return out;
}

}  // namespace quellarix::plugins::vcs_git_plugin::parser
