// The record model of the cloud log plugin and the free functions behind it:
// provider names, the JSON, CSV and pipe-table readers, detection, the line
// collection, the record lines, access summaries, multi-line CSV exports and
// message compaction. All are pure functions of their arguments, callable
// from any thread; lower- and upper-casing change ASCII letters only.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/tree.hpp"
#include "core/regex/folded_literals.hpp"

namespace quellarix::plugins::cloud_log_plugin {
class CloudLogPlugin;
}

namespace quellarix::plugins::cloud_log_plugin::methods {

// ---- Record model -----------------------------------------------------------

// One parsed line of a cloud log.
struct CloudRecord {
  std::string provider;  // "aws", "gcp", ..., or "cloud" when nothing names one
  std::string time;      // as found, not normalised; may be empty
  std::string message;   // may be empty (a JSON record's empty message)
  std::optional<std::string> source;  // stream, group, resource or request id
  std::optional<std::string> level;   // as found, case kept

  friend bool operator==(const CloudRecord&, const CloudRecord&) = default;
};

// The cells of a CSV or pipe-table header, trimmed, letter case kept.
using CsvHeader = std::vector<std::string>;

// What became of one non-dropped line, in input order: which list holds it
// and where.
struct CollectedLine {
  enum class Kind : unsigned char { Command, Record, Other };
  Kind kind;
  size_t index;          // into command_lines, records or other_lines
  std::string_view raw;  // the line itself, a view into the collected text
  // An other line read while no CSV or pipe header was in force. Every test
  // such a line failed reads the line alone, so the same bytes are an other
  // line wherever they stand with no header in force.
  bool headerless = false;
};

// Where a line of a text starts and how many bytes it has, its line end not
// included.
struct LineSpan {
  size_t offset = 0;
  size_t size = 0;
  friend bool operator==(const LineSpan&, const LineSpan&) = default;
};

// The result of one collection; each list in input order. `sequence` views
// the collected text and is valid only while that text lives.
struct CloudCollectOutput {
  std::vector<std::string> command_lines;
  std::vector<CloudRecord> records;
  std::vector<std::string> other_lines;  // not blank, no command, header, noise or record
  std::vector<CollectedLine> sequence;   // every kept line, interleaved as it came
};

// Whether a collection copies its other lines into `other_lines` (compress
// writes them from there) or leaves them to the views of `sequence`
// (unwrapping and peeling read nothing else).
enum class OtherLines : bool { Copied, Viewed };

// The state the collection carries from line to line.
struct CloudCollectState {
  std::optional<CsvHeader> csv_header_cells;
  std::optional<CsvHeader> pipe_header_cells;
  std::optional<std::string> provider_hint;
};

// One record read as an access line.
struct AccessRecord {
  std::string provider;
  std::string time;  // compact_cloud_time of the record's time
  std::string level;
  std::string ip;
  std::string method;
  std::string path;
  std::string status;  // three digits
  std::string reason;  // inner runs of white space folded to one blank
  std::optional<std::string> source;  // compact_cloud_source of the record's source
};

// ---- Small shared tests ------------------------------------------------------

// A JSON string as it is, a number or boolean as its compact JSON text;
// nothing for null, arrays and objects.
[[nodiscard]] std::optional<std::string> json_scalar_text(const core::json::Tree& value);

// ---- Provider names ---------------------------------------------------------

// The provider the lower-cased text names by its first matching needle
// group; "cloud" when none does. Needles are bare substrings ("oci" is found
// in "social").
[[nodiscard]] std::string infer_provider(std::string_view text);
// The provider a header names by a whole cell (ASCII case ignored); nothing
// when no cell does.
[[nodiscard]] std::optional<std::string> infer_provider_from_headers(std::span<const std::string> header);
// The provider of a JSON document by its top-level keys, then by an OCI id in
// "source" or "type", then by the needles of the whole line.
[[nodiscard]] std::string infer_provider_from_json(const core::json::Tree& document, std::string_view line);
// False only when infer_provider_from_json cannot name a provider other than
// "cloud" for the document `line` holds: the line has no escape that could
// spell a key or value differently, and none of the keys, ids or needles.
[[nodiscard]] bool may_name_a_provider_in_json(std::string_view line);
// Replaces the provider "cloud" by the hint; a named provider is never
// overridden.
void apply_provider_hint(CloudRecord& record, const std::optional<std::string>& hint);

// ---- JSON records -----------------------------------------------------------

// A key path walked from a document's root; empty for the root itself.
using KeyPath = std::vector<std::string_view>;

// The first path whose value is a string (copied as it is, empty allowed),
// a number or a boolean (its compact JSON text); nothing when none is.
[[nodiscard]] std::optional<std::string> first_json_string(const core::json::Tree& value,
                                                           std::span<const KeyPath> paths);
// The first key of an object holding a string that is not blank (trimmed) or
// a number or boolean (its JSON text); nothing when none does.
[[nodiscard]] std::optional<std::string> first_object_string(const core::json::Tree& value,
                                                             std::span<const std::string_view> keys);

// The keys one access-line synthesis looks up in its object.
struct HttpAccessKeys {
  std::span<const std::string_view> address;
  std::span<const std::string_view> method;
  std::span<const std::string_view> url;
  std::span<const std::string_view> status;
};

// "INFO: {address}:0 - \"{METHOD} {path} HTTP/1.1\" {status} {OK|ERR}" from
// the object at `path`, or nothing when the walk fails or a method, URL or
// status is missing. The address is "-" when missing.
[[nodiscard]] std::optional<std::string> synthesize_http_access_from_path(const core::json::Tree& value,
                                                                          const KeyPath& path,
                                                                          const HttpAccessKeys& keys);
// The URL trimmed, with "http(s)://host" cut off when a "/" follows the host.
[[nodiscard]] std::string normalize_access_path(std::string_view url);
// A whole line (already trimmed) that is one JSON document with a message or
// an HTTP request, as a record; nothing otherwise.
[[nodiscard]] std::optional<CloudRecord> parse_json_record(std::string_view line);

// ---- CSV records and header names -------------------------------------------

// The cells of a CSV line, each trimmed; quotes removed, "" inside quotes
// one quote. Never empty: n commas outside quotes give n + 1 cells.
[[nodiscard]] std::vector<std::string> split_csv_line(std::string_view line);
// The cells of a line with a comma when one names a time and one a message.
[[nodiscard]] std::optional<CsvHeader> parse_csv_header(std::string_view trimmed);
// A row under `header` as a record, its extra columns merged into the message.
[[nodiscard]] std::optional<CloudRecord> parse_csv_record(std::span<const std::string> header,
                                                          std::string_view line);
// The trimmed cell of the first name (in list order) that a header cell
// equals, ASCII case ignored, and whose cell is not blank.
[[nodiscard]] std::optional<std::string> pick_field_by_header_names(std::span<const std::string> header,
                                                                    std::span<const std::string> row,
                                                                    std::span<const std::string_view> names);
// The message, then " | " and every cell that is neither the message nor an
// envelope column, as "name=value" or on its own when it has no name.
[[nodiscard]] std::string merge_structured_message_fields(std::span<const std::string> header,
                                                          std::span<const std::string> row,
                                                          std::string_view message);
// Whether a header name (compared lower-cased) is one of the envelope
// columns that never join a merged message.
[[nodiscard]] bool is_cloud_envelope_header(std::string_view name);

// The names a header cell is picked by, in order of preference.
std::span<const std::string_view> message_field_names();
std::span<const std::string_view> time_field_names();
std::span<const std::string_view> source_field_names();
std::span<const std::string_view> level_field_names();
// The lower-case names that make a line a header: one of each is needed.
[[nodiscard]] bool is_header_time_name(std::string_view lowered);
[[nodiscard]] bool is_header_message_name(std::string_view lowered);

// ---- Pipe tables and line tests ----------------------------------------------

// The non-empty trimmed cells of a text that begins and ends with "|".
[[nodiscard]] std::optional<std::vector<std::string>> split_pipe_cells(std::string_view text);
// A pipe row read without a header: the first time-like cell, the first
// level word, the last cell as the message.
[[nodiscard]] std::optional<CloudRecord> parse_pipe_table_record(std::string_view trimmed);
// Blank lines, rules of "-" and "+", "|---" / "|===" rules, rules with
// blanks or alignment colons between the bars ("| --- | :-: |"), header rows
// of printed tables (a line that begins with "|", all of whose cells are
// names, one naming a timestamp or a message). A data row or JSON record
// that merely holds "|" and such a word is no noise.
[[nodiscard]] bool is_table_noise(std::string_view text);
// An echoed cloud CLI command that reads logs.
[[nodiscard]] bool is_cloud_command_line(std::string_view text);
// Words one of which every echoed command holds, in either case (none holds
// a line feed).
[[nodiscard]] const core::regex::FoldedLiteralSet& cloud_command_words();

// Tells which lines of one text may be echoed commands, reading the text in
// long stretches rather than line by line: a stretch that holds none of
// cloud_command_words() holds no command. Lines are asked in text order.
class CommandScreen {
 public:
  explicit CommandScreen(std::string_view text) : text_(text) {}
  // False only when `line`, a view into the text, cannot be a command.
  [[nodiscard]] bool may_be_command(std::string_view line);

 private:
  std::string_view text_;
  size_t clear_from_ = 0;   // no command word lies between these two offsets
  size_t clear_until_ = 0;
  size_t mixed_until_ = 0;  // lines starting before this offset are asked one by one
};
[[nodiscard]] bool looks_like_cloud_source(std::string_view text);
[[nodiscard]] bool looks_like_inner_log(std::string_view text);
// False only when no source and message cut from `line` can pass both tests
// above: the words they look for would be in the line as well.
[[nodiscard]] bool may_hold_cloud_source_and_inner_log(std::string_view line);

// ---- Detection ----------------------------------------------------------------

// The gate of detect, unwrap and peel_document.
[[nodiscard]] bool has_cloud_shell_signal(std::string_view text);
// False only when `s` cannot open with \d{4}-\d{2}-\d{2}T (Unicode digits
// counted as the patterns count them).
[[nodiscard]] bool may_open_iso_date(std::string_view s);
// Whether the line holds one of the level words the dated level shape reads
// (WARNING holds WARN), anywhere and in upper case: a line without any
// cannot have that shape.
[[nodiscard]] bool may_hold_level_word(std::string_view line);
[[nodiscard]] float detect_command_hint_score(std::string_view text);
[[nodiscard]] float detect_structured_field_hint_score(std::string_view text);
[[nodiscard]] float detect_table_or_csv_hint_score(std::string_view text);
// Half the share of the first 12 lines' non-blank ones that parse.
[[nodiscard]] float detect_parse_ratio_score(const CloudLogPlugin& plugin, std::string_view text);

// ---- Collection ---------------------------------------------------------------

// Consumes a command or header line (true), or lets a piped line set the
// provider hint and go on (false).
// `may_be_command` false: the line is known to hold no command word.
bool update_collect_state_from_line(std::string_view raw, std::string_view trimmed, CloudCollectState& state,
                                    std::vector<std::string>& command_lines, bool may_be_command = true);
// The provider hint a piped line gives, when it gives one.
void note_table_hint(std::string_view trimmed, CloudCollectState& state);
// The trimmed line as a row of the known pipe table, else through
// parse_screened_cloud_record: the collection hands over only lines that are
// neither blank, table noise nor commands.
[[nodiscard]] std::optional<CloudRecord> try_collect_record_from_line(const CloudLogPlugin& plugin,
                                                                      const CloudCollectState& state,
                                                                      std::string_view trimmed);

// ---- Record lines -------------------------------------------------------------

// "$CL|META|providers=..|sources=..|records=n\n" for two or more records.
void append_cloud_meta_line(std::string& out, std::span<const CloudRecord> records);
// One "$CL|REC|" line per record whose compacted time, error flag and message
// were not written before in this call; "!" in front of error records.
void append_cloud_record_messages(std::string& out, std::span<const CloudRecord> records);
// "date clock" from an ISO time, its fraction and zone cut; other texts trimmed.
[[nodiscard]] std::string compact_cloud_time(std::string_view text);
// "first/second/last" of a path of three or more pieces, the last cut to 8 bytes.
[[nodiscard]] std::string compact_cloud_source(std::string_view text);
// The message without up to three leading "[INFO] time id " or
// "[stamp] INFO: " prefixes.
[[nodiscard]] std::string_view normalize_cloud_message_for_dedupe(std::string_view message);
// ERROR, FATAL, CRITICAL or SEVERE, ASCII case ignored, not trimmed.
[[nodiscard]] bool is_error_level(std::string_view level);
[[nodiscard]] bool contains_error_signal(std::string_view message);
// The record's level decides when it has one, its message otherwise.
[[nodiscard]] bool is_error_record(const CloudRecord& record, std::string_view compacted_message);
// Appends every line followed by one line feed.
void append_lines_with_newline(std::string& out, std::span<const std::string> lines);

// ---- Access summaries -----------------------------------------------------------

// Every record as an access line, or nothing when one is not.
[[nodiscard]] std::optional<std::vector<AccessRecord>> collect_strict_access_records(
    const CloudLogPlugin& plugin, std::span<const CloudRecord> records);
// Groups by provider, source, method, path, status and reason, ordered by
// the first record's time (ties in key order).
[[nodiscard]] std::vector<std::vector<AccessRecord>> group_access_records(std::vector<AccessRecord> records);
// The group's summary line with its line feed; nothing for an empty group.
[[nodiscard]] std::optional<std::string> format_access_summary_line(std::span<const AccessRecord> group);
// The words of the text joined with single blanks.
[[nodiscard]] std::string compact_spaces(std::string_view text);

// ---- Multi-line CSV exports -------------------------------------------------------

// The META and REC lines of a CSV export whose quoted fields hold a Python
// traceback across lines; nothing when the text is no such export.
[[nodiscard]] std::optional<std::string> render_multiline_csv_records(std::string_view text);
[[nodiscard]] bool csv_quotes_balanced(std::string_view text);

// ---- Message compaction -----------------------------------------------------------

// Regroups " | " pieces into key=value parts, cuts long values and condenses
// lists of shop offers.
[[nodiscard]] std::string compact_cloud_record_message(std::string_view message);
[[nodiscard]] std::string compact_structured_field_value(std::string_view key, std::string_view value);
// "[pos1:shop:priceCUR eta=.. rating=..;...]" for at most three offers, or
// nothing when the value names no shop.
[[nodiscard]] std::optional<std::string> compact_offer_examples(std::string_view value);
// The value after "'key':" (else "\"key\":"): a quoted text, or the bare text
// up to the next "," (else "}"); nothing when the key is not there.
[[nodiscard]] std::optional<std::string> extract_object_field(std::string_view text, std::string_view key);
// The text trimmed, cut to `max` characters plus "<TRUNCATED>" when longer.
[[nodiscard]] std::string compact_long_value(std::string_view text, size_t max);

// ---- Unwrapping -------------------------------------------------------------------

// The line that stands for a record in an unwrapped log: its message without
// trailing white space, behind "[LEVEL] " when the level is a warning or an
// error the message does not already begin with. When that would lose an
// error word of the raw line, the raw line without trailing white space.
[[nodiscard]] std::string inner_record_line(const CloudRecord& record, std::string_view raw);

}  // namespace quellarix::plugins::cloud_log_plugin::methods
