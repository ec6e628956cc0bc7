// Cuts the line records of one compression into slices, the units the
// content analyser and the plugin dispatcher work on: one slice per line,
// paragraphs, or a tag mode that first picks out markup, framework syntax,
// indented code and diff headers. Every slice is scanned once for special
// content; the compiler flags and compile commands found go to the dictionary.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictionary_manager/manager.hpp"
#include "core/regex/regex.hpp"
#include "core/stream_reader/reader.hpp"
#include "core/text_slicer/framework_rules.hpp"
#include "core/text_slicer/slice.hpp"

namespace quellarix::core::text_slicer {

inline constexpr uint8_t kLineMode = 0;
inline constexpr uint8_t kParagraphMode = 1;
// Every mode value from 2 up selects the tag mode.
inline constexpr uint8_t kTagMode = 2;

// A paragraph (and a run of blank lines) ends with the line that brings it
// to this many lines or bytes. A paragraph's bytes are its lines' bytes plus
// one per line break between them, whatever its terminators' length.
inline constexpr uint64_t kParagraphMaxLines = 2000;
inline constexpr uint64_t kParagraphMaxBytes = 131072;

// Line ends. Each line record comes with its terminator ("\n", "\r\n", "\r",
// or "" for a last line without one), and every slice carries the
// terminators of its lines. Blank lines (empty or only White_Space) are never
// dropped: they become Line slices of their own bytes. So the contents of all
// slices, in the order they are handed out (what each push_slices_by_mode
// call appends, then what flush returns), concatenate to every record's text
// followed by its terminator: the input itself when the records and
// terminators come from a stream_reader::LineIterator.
//
// Modes:
// - line mode: every record, blank or not, is one Line slice.
// - paragraph mode: consecutive non-blank lines form one Paragraph slice,
//   ended by a blank line or by the limits above (the line that reaches a
//   limit belongs to the paragraph). With `suppress_newline_slices` each run
//   of consecutive blank lines becomes one Line slice (which also ends at
//   2000 lines or once its bytes, terminators included, reach 131072);
//   without it each blank line is a Line slice of its own.
// - tag mode: a line that the markup, framework, diff-header or indent tests
//   claim is a one-line slice of its kind; other lines go through paragraph
//   handling. A pending paragraph or blank run is handed out before such a
//   line, so slices always follow input order.
//
// Blank-line slices carry no special-content flags (blank text holds none).
// A slice borrows the record's text (with its terminator, when the two lie
// next to each other) only when the record borrows; paragraphs and
// blank-line slices own their text. Slices emitted by flush have no source.
//
// Used by one thread at a time; the slice ids only grow.
class TextSlicer {
 public:
  TextSlicer(bool suppress_newline_slices, uint8_t slice_mode,
             std::shared_ptr<dictionary_manager::DictionaryManager> dict_manager);

  static TextSlicer with_dict_manager(
      bool suppress_newline_slices, uint8_t slice_mode,
      std::shared_ptr<dictionary_manager::DictionaryManager> dict_manager);

  TextSlicer(TextSlicer&& other) noexcept = default;
  TextSlicer& operator=(TextSlicer&& other) noexcept = default;
  ~TextSlicer();
  TextSlicer(const TextSlicer&) = delete;
  TextSlicer& operator=(const TextSlicer&) = delete;

  // Tag mode matches lines against these rules instead of the process-wide
  // ones (which are then never loaded). The list must outlive the slicer.
  void use_framework_configs(const std::vector<FrameworkDetectionConfig>* configs) {
    framework_configs_ = configs;
  }

  // Consumes one line record and appends, in input order, the slices it
  // completes (zero, one or two). Never fails.
  void push_slices_by_mode(const stream_reader::SliceInput& line, std::string_view terminator,
                           std::vector<Slice>& out);
  // The same for a record whose terminator is not known: taken as "\n".
  void push_slices_by_mode(const stream_reader::SliceInput& line, std::vector<Slice>& out);

  // Hands out whatever is pending (a paragraph or a run of blank lines) and
  // leaves the slicer empty, ready for more records. Called after the last
  // record; calling it in between cuts the pending slice there.
  std::vector<Slice> flush();

  bool suppress_newline_slices() const { return suppress_newline_slices_; }
  uint8_t slice_mode() const { return slice_mode_; }
  const std::shared_ptr<dictionary_manager::DictionaryManager>& dict_manager() const {
    return dict_manager_;
  }
  // Takes the next slice identifier, for a slice the caller forms itself.
  uint64_t take_slice_id() { return next_slice_id_.take(); }

 private:
  // Timing samples of paragraph handling, tallied here and handed to the
  // process-wide profiler at flush: one lock per flush, not one per line.
  struct ProfileTally {
    std::array<uint64_t, 4> counts{};
    std::array<unsigned __int128, 4> totals{};
    ProfileTally() = default;
    ProfileTally(ProfileTally&& other) noexcept : counts(other.counts), totals(other.totals) {
      other.counts.fill(0);
    }
    ProfileTally& operator=(ProfileTally&& other) noexcept {
      counts = other.counts;
      totals = other.totals;
      other.counts.fill(0);
      return *this;
    }
    void add(size_t which, uint64_t amount) {
      ++counts[which];
      totals[which] += amount;
    }
    void publish();
  };

  // Moves like a plain integer; the slicer is used by one thread at a time.
  struct IdCounter {
    std::atomic<uint64_t> next{1};
    IdCounter() = default;
    IdCounter(IdCounter&& other) noexcept : next(other.next.load()) {}
    IdCounter& operator=(IdCounter&& other) noexcept {
      next.store(other.next.load());
      return *this;
    }
    uint64_t take() { return next.fetch_add(1); }
  };

  struct BlankRun {
    std::string text;
    uint64_t offset = 0;
    uint64_t start_line = 0;
    uint64_t end_line = 0;
    uint64_t line_count = 0;
    std::optional<std::string> source;
  };

  void push_paragraph_mode(const stream_reader::SliceInput& line, std::string_view terminator,
                           std::vector<Slice>& out);
  // The kind that the markup, framework and diff-header tests give a line.
  std::optional<SliceType> slice_by_tags(std::string_view line_text);
  // CodeBlock for an indented line that is not blank.
  static std::optional<SliceType> slice_by_indent(std::string_view line_text);
  // Adds a non-blank line to the pending paragraph; the paragraph when the
  // line brought it to a limit.
  std::optional<Slice> slice_paragraph(const stream_reader::SliceInput& line,
                                       std::string_view terminator);
  // A slice of one line, scanned for special content.
  Slice create_tag_slice(const stream_reader::SliceInput& line, std::string_view terminator,
                         SliceType type);
  std::optional<Slice> flush_paragraph_buffer(uint64_t end_line,
                                              std::optional<std::string> source);
  // A blank line as a slice of its own bytes, not scanned.
  Slice slice_explicit_newlines(const stream_reader::SliceInput& line, std::string_view terminator);
  // Adds a blank line to the pending run; the run when the line brought it
  // to a limit.
  std::optional<Slice> extend_blank_run(const stream_reader::SliceInput& line,
                                        std::string_view terminator);
  std::optional<Slice> take_blank_run(bool keep_source);
  // Hands out the pending paragraph (closed by this line, which is not part
  // of it).
  void close_paragraph(const stream_reader::SliceInput& line, std::vector<Slice>& out);
  // Hands out the pending paragraph or blank run before a line that does not
  // join it.
  void close_pending(const stream_reader::SliceInput& line, std::vector<Slice>& out);
  const std::vector<FrameworkDetectionConfig>& framework_configs();

  std::optional<uint64_t> paragraph_start_line_;
  std::optional<uint64_t> paragraph_start_offset_;
  std::string paragraph_buffer_;
  // The paragraph's lines joined by "\n", kept only once one of its line
  // breaks is not a lone "\n"; otherwise the buffer without its last
  // terminator is that text. The special-content scan reads it.
  std::optional<std::string> paragraph_scan_text_;
  size_t paragraph_last_terminator_size_ = 0;
  bool paragraph_last_terminator_is_lf_ = true;
  IdCounter next_slice_id_;
  ProfileTally profile_;
  uint64_t paragraph_line_count_ = 0;
  uint64_t paragraph_byte_count_ = 0;
  std::optional<BlankRun> blank_run_;
  std::shared_ptr<dictionary_manager::DictionaryManager> dict_manager_;
  const std::vector<FrameworkDetectionConfig>* framework_configs_ = nullptr;
  bool suppress_newline_slices_ = true;
  uint8_t slice_mode_ = kParagraphMode;
};

namespace methods {

// Scans a text once for paths, compiler flags, compile commands, stack-frame
// text and a leading bracketed ISO timestamp. With a manager, the flags
// (every match of MACRO_RE, in order, repeats included) go to add_macros and
// the compile command lines (whole matches of COMPILE_CMD_RE) to
// add_compile_commands; without one only `has_path` is computed. Each costly
// pattern sits behind a cheap substring test.
SpecialContentFlags detect_and_add_special_content(
    std::string_view text, dictionary_manager::DictionaryManager* manager);

// Byte tests that every match of MACRO_RE, and of COMPILE_CMD_RE, passes:
// a text failing one holds no match of its pattern.
[[nodiscard]] bool may_hold_macro(std::string_view text);
[[nodiscard]] bool may_hold_compile_command(std::string_view text);
// The texts of MACRO_RE's successive matches in `text`, in order.
[[nodiscard]] std::vector<std::string> macro_texts(std::string_view text);
// Whether `text` holds "at " or "in " and a match of STACK_TRACE_RE.
[[nodiscard]] bool has_stack_trace_text(std::string_view text);

// True when the text holds an HTML entity such as "&amp;" or "&#".
bool contains_html_entities(std::string_view text);

// The framework rules of the default config base directory, with a summary
// record; an empty list (and a warning record) when loading fails.
std::vector<FrameworkDetectionConfig> load_framework_configs();

// load_framework_configs() run once per process, on first use, and read-only
// afterwards (the FRAMEWORK_CONFIGS).
const std::vector<FrameworkDetectionConfig>& get_framework_configs();

// True when the config has rules and every one of them holds on the text.
bool detect_framework_syntax(std::string_view text, const FrameworkDetectionConfig& config);

// One pattern against a text; Regex patterns are accepted in rule files but
// never evaluated, so they never match.
bool match_pattern(std::string_view text, const FeaturePattern& pattern);

// The process-wide compiled tables, built on first use from constant
// patterns: SPECIAL_TRIGGER_AC, MACRO_RE, COMPILE_CMD_RE, STACK_TRACE_RE,
// LOG_HEADER_RE, HTML_ENTITY_AC and XML_PATTERN_AC.
const regex::LiteralSet& special_trigger_ac();
const regex::Regex& macro_re();
const regex::Regex& compile_cmd_re();
const regex::Regex& stack_trace_re();
const regex::Regex& log_header_re();
const regex::LiteralSet& html_entity_ac();
const regex::LiteralSet& xml_pattern_ac();

}  // namespace methods

}  // namespace quellarix::core::text_slicer
