// The record-line form: one META line naming the providers and sources of a
// batch of records, then one REC line per distinct record with its compacted
// time, level, source and message.
#include <algorithm>
#include <array>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/text/text.hpp"
#include "plugins/cloud_log_plugin/methods.hpp"

namespace quellarix::plugins::cloud_log_plugin::methods {

namespace text = core::text;

namespace {

constexpr size_t kMetaSources = 3;
// Counted in bytes, not characters, which is why the cut in compact_cloud_source checks for a
// character boundary first.
constexpr size_t kSourcePieceBytes = 8;
// Bounds how many stacked log prefixes are peeled off a message; a fourth one would stay in the
// dedupe key.
constexpr int kDedupePasses = 3;

// In UTF-8 a continuation byte has the form 10xxxxxx, so any other byte starts a character. The
// end of the text counts as a boundary too.
bool is_char_boundary(std::string_view s, size_t at) {
  return at >= s.size() || (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80;
}

// Takes sets of strings as well as of views. An empty set gives an empty string, so records
// without sources yield a bare "sources=" in the META line.
template <typename Set>
std::string join(const Set& items, std::string_view sep) {
  std::string out;
  bool first = true;
  for (std::string_view item : items) {
    if (!first) out.append(sep);
    out.append(item);
    first = false;
  }
  return out;
}

}  // namespace

// Turns "2024-05-01T12:34:56.789Z" into "2024-05-01 12:34:56". The fraction and a "+02:00" offset
// are cut off, not converted, so times that differ only there become equal in the dedupe key.
std::string compact_cloud_time(std::string_view time) {
  const std::string_view trimmed = text::trim(time);
  const size_t t = trimmed.find('T');
  if (t == std::string_view::npos) return std::string(trimmed);
  const std::string_view rest = trimmed.substr(t + 1);
  const std::string_view clock = rest.substr(0, rest.find_first_of("+.Z"));
  // With nothing usable after the 'T', as in "2024-05-01TZ", the trimmed input is kept whole.
  if (clock.empty()) return std::string(trimmed);
  return fmt::format("{} {}", trimmed.substr(0, t), clock);
}

// Keeps the first two pieces and the start of the last: "a/b/c/0123456789" becomes "a/b/01234567".
// Fewer than three pieces pass unchanged, and a last piece whose eighth byte falls inside a
// character stays whole.
std::string compact_cloud_source(std::string_view source) {
  const std::vector<std::string_view> pieces = text::split(source, "/");
  if (pieces.size() < 3) return std::string(source);
  std::string_view last = pieces.back();
  if (last.size() > kSourcePieceBytes && is_char_boundary(last, kSourcePieceBytes)) {
    last = last.substr(0, kSourcePieceBytes);
  }
  return fmt::format("{}/{}/{}", pieces[0], pieces[1], last);
}

// The result is a view into `message` and serves only as part of the dedupe key; the printed line
// keeps its prefixes.
std::string_view normalize_cloud_message_for_dedupe(std::string_view message) {
  std::string_view s = text::trim(message);
  for (int pass = 0; pass < kDedupePasses; ++pass) {
    // "[INFO] 2024-05-01T12:00:00Z ab-12 job done" is reduced to "job done": the limit of four
    // pieces leaves the spaces of the message alone.
    if (s.starts_with("[INFO] ")) {
      const std::vector<std::string_view> pieces = text::splitn(s, 4, " ");
      if (pieces.size() == 4 && pieces[1].find('T') != std::string_view::npos &&
          pieces[2].find('-') != std::string_view::npos) {
        s = pieces[3];
        continue;
      }
    }
    // Also tried when the form above did not match: "[2024-05-01 12:00:00,123] INFO: done" becomes
    // "done".
    if (s.starts_with('[')) {
      if (const auto cut = text::split_once(s, "] INFO: ")) {
        s = cut->second;
        continue;
      }
    }
    break;
  }
  return s;
}

bool is_error_level(std::string_view level) {
  const std::string upper = text::ascii_upper(level);
  return upper == "ERROR" || upper == "FATAL" || upper == "CRITICAL" || upper == "SEVERE";
}

bool contains_error_signal(std::string_view message) {
  static constexpr std::array<std::string_view, 5> kWords = {"error", "exception", "traceback", "fatal", "panic"};
  const std::string lowered = text::ascii_lower(message);
  return text::contains_any(lowered, kWords);
}

// A level, when present, decides alone: an INFO record that mentions an exception is no error. The
// words are searched only in records without a level.
bool is_error_record(const CloudRecord& record, std::string_view compacted_message) {
  return record.level ? is_error_level(*record.level) : contains_error_signal(compacted_message);
}

void append_lines_with_newline(std::string& out, std::span<const std::string> lines) {
  for (const std::string& line : lines) out.append(line).push_back('\n');
}

// Writes nothing for fewer than two records. The sets sort their entries, so the line does not
// depend on record order.
void append_cloud_meta_line(std::string& out, std::span<const CloudRecord> records) {
  std::set<std::string_view> providers;
  std::set<std::string_view> sources;
  for (const CloudRecord& record : records) {
    providers.insert(record.provider);
    if (record.source) sources.insert(*record.source);
  }
  if (records.size() < 2) return;
  // Only the first raw sources, compacted; sources that compact alike merge.
  std::set<std::string> shown;
  size_t taken = 0;
  for (std::string_view source : sources) {
    if (taken++ == kMetaSources) break;
    shown.insert(compact_cloud_source(source));
  }
  // The count covers the records before de-duplication, so it can exceed the number of REC lines
  // that follow.
  fmt::format_to(std::back_inserter(out), "$CL|META|providers={}|sources={}|records={}\n", join(providers, ","),
                 join(shown, ","), records.size());
}

void append_cloud_record_messages(std::string& out, std::span<const CloudRecord> records) {
  std::set<std::string> seen;
  for (const CloudRecord& record : records) {
    const std::string message = compact_cloud_record_message(record.message);
    const std::string time = compact_cloud_time(record.time);
    const bool error = is_error_record(record, message);
    // The error flag is part of the key, so that an error is never hidden
    // behind an earlier record with the same time and text.
    std::string key = fmt::format("{}|{}|{}", time, error ? "!" : "", normalize_cloud_message_for_dedupe(message));
    // The first record with a key wins. Level and source are not in the key, so the same time and
    // text from two sources give one line, showing the first source.
    if (!seen.insert(std::move(key)).second) continue;
    if (error) out.push_back('!');
    out.append("$CL|REC|");
    if (!record.time.empty()) out.append("t=").append(time).push_back('|');
    if (record.level) out.append("lvl=").append(*record.level).push_back('|');
    if (record.source) out.append("src=").append(compact_cloud_source(*record.source)).push_back('|');
    out.append("msg=").append(text::trim_end(message)).push_back('\n');
  }
}

}  // namespace quellarix::plugins::cloud_log_plugin::methods
