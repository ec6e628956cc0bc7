#include "core/text_slicer/methods.hpp"

#include <chrono>
#include <exception>
#include <limits>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include "core/observability/probe.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "core/text_slicer/config_loader.hpp"

namespace quellarix::core::text_slicer {
namespace {

using stream_reader::SliceInput;

constexpr size_t kParagraphBufferCapacity = 4096;
constexpr const char* kMethodsLogTarget = "quellarix::core::text_slicer::methods";

uint64_t saturating_add(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max()
                                                        : a + b;
}

std::optional<std::string> source_path(const SliceInput& line) {
  if (line.source != nullptr && line.source->path) return *line.source->path;
  return std::nullopt;
}

// The line's text and terminator as the slice's content: a view of both when
// the record borrows and the terminator follows the text in memory, else a
// copy.
void set_line_content(Slice& slice, const SliceInput& line, std::string_view terminator) {
  if (!line.is_owned()) {
    if (terminator.empty()) {
      slice.content = line.text;
      return;
    }
    if (line.text.data() + line.text.size() == terminator.data()) {
      slice.content = std::string_view(line.text.data(), line.text.size() + terminator.size());
      return;
    }
  }
  std::string owned;
  owned.reserve(line.text.size() + terminator.size());
  owned.append(line.text);
  owned.append(terminator);
  slice.own_content(std::move(owned));
}

std::vector<std::string> match_texts(const std::vector<regex::Match>& matches) {
  std::vector<std::string> texts;
  texts.reserve(matches.size());
  for (const regex::Match& m : matches) texts.emplace_back(m.text);
  return texts;
}

// The tables are built from constant patterns, so a failure here is a defect
// of this file; the code names which table broke.
regex::Regex compile_constant(std::string_view pattern, const char* code) {
  std::string error;
  auto re = regex::Regex::compile(pattern, &error);
  if (!re) throw std::logic_error(std::string(code) + ":" + error);
  return std::move(*re);
}

regex::LiteralSet build_constant_set(const std::vector<std::string>& literals, const char* code) {
  try {
    return regex::LiteralSet(literals);
  } catch (const std::exception& e) {
    throw std::logic_error(std::string(code) + ":" + e.what());
  }
}

bool any_matches(std::string_view text, const std::vector<FeaturePattern>& patterns) {
  for (const FeaturePattern& p : patterns) {
    if (methods::match_pattern(text, p)) return true;
  }
  return false;
}

bool all_match(std::string_view text, const std::vector<FeaturePattern>& patterns) {
  for (const FeaturePattern& p : patterns) {
    if (!methods::match_pattern(text, p)) return false;
  }
  return true;
}

bool rule_holds(std::string_view text, const DetectionRule& rule) {
  switch (rule.kind) {
    case DetectionRule::Kind::Any: return any_matches(text, rule.patterns);
    case DetectionRule::Kind::All: return all_match(text, rule.patterns);
    case DetectionRule::Kind::Combo:
      return all_match(text, rule.required) &&
             (rule.optional.empty() || any_matches(text, rule.optional));
  }
  return false;
}

// The text between the first and the second occurrence of `pattern` (or the
// end) starts with a letter. An empty pattern occurs before every character,
// so the piece is then the text's first character.
bool prefix_char_matches(std::string_view text, std::string_view pattern) {
  const size_t first = text.find(pattern);
  if (first == std::string_view::npos) return false;
  std::string_view piece;
  if (pattern.empty()) {
    piece = text;
  } else {
    piece = text.substr(first + pattern.size());
    piece = piece.substr(0, piece.find(pattern));
  }
  return !piece.empty() && text::is_alphabetic(text::decode_at(piece, 0).value);
}

}  // namespace

// ---- TextSlicer -------------------------------------------------------------

TextSlicer::TextSlicer(bool suppress_newline_slices, uint8_t slice_mode,
                       std::shared_ptr<dictionary_manager::DictionaryManager> dict_manager)
    : dict_manager_(std::move(dict_manager)),
      suppress_newline_slices_(suppress_newline_slices),
      slice_mode_(slice_mode) {
  paragraph_buffer_.reserve(kParagraphBufferCapacity);
}

TextSlicer TextSlicer::with_dict_manager(
    bool suppress_newline_slices, uint8_t slice_mode,
    std::shared_ptr<dictionary_manager::DictionaryManager> dict_manager) {
  observability::ScopeProbe probe("text_slicer", "with_dict_manager");
  return TextSlicer(suppress_newline_slices, slice_mode, std::move(dict_manager));
}

void TextSlicer::push_slices_by_mode(const SliceInput& line, std::vector<Slice>& out) {
  push_slices_by_mode(line, "\n", out);
}

void TextSlicer::push_slices_by_mode(const SliceInput& line, std::string_view terminator,
                                     std::vector<Slice>& out) {
  if (slice_mode_ == kLineMode) {
    out.push_back(create_tag_slice(line, terminator, SliceType::Line));
    return;
  }
  if (slice_mode_ >= kTagMode) {
    std::optional<SliceType> type = slice_by_tags(line.text);
    if (!type) type = slice_by_indent(line.text);
    if (type) {
      close_pending(line, out);
      out.push_back(create_tag_slice(line, terminator, *type));
      return;
    }
  }
  push_paragraph_mode(line, terminator, out);
}

namespace {

// The names of the paragraph timings, by their slot in ProfileTally.
constexpr std::array<std::string_view, 4> kProfileNames = {
    "slice_paragraph_push_time", "slice_paragraph_empty_time", "slice_paragraph_flush_time",
    "slice_paragraph_flush_empty_time"};
enum ProfileSlot : size_t { kPushTime, kEmptyTime, kFlushTime, kFlushEmptyTime };

}  // namespace

void TextSlicer::ProfileTally::publish() {
  for (size_t i = 0; i < kProfileNames.size(); ++i) {
    observability::record_profile_batch(kProfileNames[i], counts[i], totals[i]);
    counts[i] = 0;
    totals[i] = 0;
  }
}

TextSlicer::~TextSlicer() {
  try {
    profile_.publish();
  } catch (...) {
    // Profiling never disturbs the caller.
  }
}

std::vector<Slice> TextSlicer::flush() {
  profile_.publish();
  std::vector<Slice> out;
  if (!paragraph_buffer_.empty()) {
    const uint64_t start = paragraph_start_line_.value_or(0);
    const uint64_t end = saturating_add(start, paragraph_line_count_) - 1;
    if (auto paragraph = flush_paragraph_buffer(end, std::nullopt)) {
      out.push_back(std::move(*paragraph));
    }
  } else if (auto run = take_blank_run(false)) {
    out.push_back(std::move(*run));
  }
  return out;
}

void TextSlicer::push_paragraph_mode(const SliceInput& line, std::string_view terminator,
                                     std::vector<Slice>& out) {
  const auto start = std::chrono::steady_clock::now();
  ProfileSlot profile_slot;
  if (!text::is_blank(line.text)) {
    if (blank_run_) {
      if (auto run = take_blank_run(true)) out.push_back(std::move(*run));
    }
    if (auto paragraph = slice_paragraph(line, terminator)) {
      out.push_back(std::move(*paragraph));
      profile_slot = kFlushTime;
    } else {
      profile_slot = kPushTime;
    }
  } else {
    profile_slot = paragraph_buffer_.empty() ? kEmptyTime : kFlushEmptyTime;
    close_paragraph(line, out);
    if (suppress_newline_slices_) {
      if (auto run = extend_blank_run(line, terminator)) out.push_back(std::move(*run));
    } else {
      out.push_back(slice_explicit_newlines(line, terminator));
    }
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  profile_.add(profile_slot,
               static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
}

void TextSlicer::close_paragraph(const SliceInput& line, std::vector<Slice>& out) {
  const uint64_t end = line.line_number == 0 ? 0 : line.line_number - 1;
  if (auto paragraph = flush_paragraph_buffer(end, source_path(line))) {
    out.push_back(std::move(*paragraph));
  }
}

void TextSlicer::close_pending(const SliceInput& line, std::vector<Slice>& out) {
  close_paragraph(line, out);
  if (auto run = take_blank_run(true)) out.push_back(std::move(*run));
}

std::optional<SliceType> TextSlicer::slice_by_tags(std::string_view line_text) {
  const std::string_view t = text::trim(line_text);
  if (t.empty()) return std::nullopt;
  if (t.starts_with("<!DOCTYPE") || t.starts_with("<html")) return SliceType::HtmlBlock;
  if (t.starts_with("<?xml")) return SliceType::XmlBlock;
  if (t.starts_with("<svg")) return SliceType::HtmlBlock;
  if (methods::xml_pattern_ac().contains_any(t)) return SliceType::HtmlBlock;
  // A namespaced tag such as <ns:element>.
  const size_t colon = t.find(':');
  if (colon != std::string_view::npos && t.substr(0, colon).find('<') != std::string_view::npos) {
    return SliceType::HtmlBlock;
  }
  for (const FrameworkDetectionConfig& config : framework_configs()) {
    if (methods::detect_framework_syntax(t, config)) return config.slice_type;
  }
  if (methods::contains_html_entities(t)) return SliceType::HtmlBlock;
  if (t.starts_with("diff --git")) return SliceType::GitDiffBlock;
  return std::nullopt;
}

std::optional<SliceType> TextSlicer::slice_by_indent(std::string_view line_text) {
  if (line_text.empty() || !text::is_white_space(text::decode_at(line_text, 0).value)) {
    return std::nullopt;
  }
  if (text::is_blank(line_text)) return std::nullopt;
  return SliceType::CodeBlock;
}

std::optional<Slice> TextSlicer::slice_paragraph(const SliceInput& line,
                                                 std::string_view terminator) {
  if (paragraph_buffer_.empty()) {
    paragraph_start_line_ = line.line_number;
    paragraph_start_offset_ = line.offset;
  } else {
    // The scan reads the lines joined by "\n"; a separate copy is needed
    // only once a line break is something else.
    if (!paragraph_scan_text_ && !paragraph_last_terminator_is_lf_) {
      paragraph_scan_text_ = paragraph_buffer_.substr(
          0, paragraph_buffer_.size() - paragraph_last_terminator_size_);
    }
    if (paragraph_scan_text_) paragraph_scan_text_->push_back('\n');
    paragraph_byte_count_ = saturating_add(paragraph_byte_count_, 1);
  }
  if (paragraph_scan_text_) paragraph_scan_text_->append(line.text);
  if (line.text.data() + line.text.size() == terminator.data()) {
    // The line end follows the line where it was read: one copy of both.
    paragraph_buffer_.append(line.text.data(), line.text.size() + terminator.size());
  } else {
    paragraph_buffer_.append(line.text);
    paragraph_buffer_.append(terminator);
  }
  paragraph_last_terminator_size_ = terminator.size();
  paragraph_last_terminator_is_lf_ = terminator == "\n";
  paragraph_line_count_ += 1;
  paragraph_byte_count_ = saturating_add(paragraph_byte_count_, line.text.size());

  if (paragraph_line_count_ >= kParagraphMaxLines || paragraph_byte_count_ >= kParagraphMaxBytes) {
    return flush_paragraph_buffer(line.line_number, source_path(line));
  }
  return std::nullopt;
}

std::optional<Slice> TextSlicer::flush_paragraph_buffer(uint64_t end_line,
                                                        std::optional<std::string> source) {
  if (paragraph_buffer_.empty()) return std::nullopt;
  Slice slice;
  slice.id = next_slice_id_.take();
  const std::string_view scan_text =
      paragraph_scan_text_ ? std::string_view(*paragraph_scan_text_)
                           : std::string_view(paragraph_buffer_)
                                 .substr(0, paragraph_buffer_.size() - paragraph_last_terminator_size_);
  slice.set_flags(methods::detect_and_add_special_content(scan_text, dict_manager_.get()));

  slice.own_content(std::move(paragraph_buffer_));
  paragraph_buffer_ = std::string();
  paragraph_buffer_.reserve(kParagraphBufferCapacity);
  slice.offset = paragraph_start_offset_.value_or(0);
  slice.start_line = paragraph_start_line_.value_or(0);
  slice.end_line = end_line;
  slice.source = std::move(source);
  slice.slice_type = SliceType::Paragraph;

  paragraph_start_line_.reset();
  paragraph_start_offset_.reset();
  paragraph_scan_text_.reset();
  paragraph_last_terminator_size_ = 0;
  paragraph_last_terminator_is_lf_ = true;
  paragraph_line_count_ = 0;
  paragraph_byte_count_ = 0;
  return slice;
}

Slice TextSlicer::create_tag_slice(const SliceInput& line, std::string_view terminator,
                                   SliceType type) {
  Slice slice;
  slice.id = next_slice_id_.take();
  slice.set_flags(methods::detect_and_add_special_content(line.text, dict_manager_.get()));
  set_line_content(slice, line, terminator);
  slice.offset = line.offset;
  slice.start_line = line.line_number;
  slice.end_line = line.line_number;
  slice.source = source_path(line);
  slice.slice_type = type;
  return slice;
}

Slice TextSlicer::slice_explicit_newlines(const SliceInput& line, std::string_view terminator) {
  Slice slice;
  slice.id = next_slice_id_.take();
  std::string content;
  content.reserve(line.text.size() + terminator.size());
  content.append(line.text);
  content.append(terminator);
  slice.own_content(std::move(content));
  slice.offset = line.offset;
  slice.start_line = line.line_number;
  slice.end_line = line.line_number;
  slice.source = source_path(line);
  slice.slice_type = SliceType::Line;
  return slice;
}

std::optional<Slice> TextSlicer::extend_blank_run(const SliceInput& line,
                                                  std::string_view terminator) {
  if (!blank_run_) {
    blank_run_ = BlankRun{};
    blank_run_->offset = line.offset;
    blank_run_->start_line = line.line_number;
  }
  BlankRun& run = *blank_run_;
  run.text.append(line.text);
  run.text.append(terminator);
  run.end_line = line.line_number;
  run.line_count += 1;
  run.source = source_path(line);
  if (run.line_count >= kParagraphMaxLines || run.text.size() >= kParagraphMaxBytes) {
    return take_blank_run(true);
  }
  return std::nullopt;
}

std::optional<Slice> TextSlicer::take_blank_run(bool keep_source) {
  if (!blank_run_) return std::nullopt;
  BlankRun run = std::move(*blank_run_);
  blank_run_.reset();
  Slice slice;
  slice.id = next_slice_id_.take();
  slice.own_content(std::move(run.text));
  slice.offset = run.offset;
  slice.start_line = run.start_line;
  slice.end_line = run.end_line;
  if (keep_source) slice.source = std::move(run.source);
  slice.slice_type = SliceType::Line;
  return slice;
}

const std::vector<FrameworkDetectionConfig>& TextSlicer::framework_configs() {
  return framework_configs_ != nullptr ? *framework_configs_ : methods::get_framework_configs();
}

// ---- Free functions and tables ----------------------------------------------

namespace methods {

const regex::LiteralSet& special_trigger_ac() {
  static const regex::LiteralSet set = build_constant_set(
      {"/", "-", "[", ":", "at ", "in ", "T", "Z"}, "E_TEXT_SLICER_AC_TRIGGER_BUILD");
  return set;
}

const regex::Regex& macro_re() {
  static const regex::Regex re = compile_constant(
      R"re((-[DIULfWom][\w\.\-\+=]+|-std=\w+|-O[0-9z]+|-Wall|-Wextra|-fPIC|-fomit-frame-pointer|-pipe))re",
      "E_TEXT_SLICER_REGEX_MACRO_COMPILE");
  return re;
}

const regex::Regex& compile_cmd_re() {
  static const regex::Regex re = compile_constant(
      R"re(^(?:\[[\d\-:TZ]+\]\s*)?([\w\-\./]+(?:gcc|g\+\+|clang|ld)(?:\s*[\w\-\./]+)*)\s+.*?\s+-c\s+.*?\s+-o\s+(\S+))re",
      "E_TEXT_SLICER_REGEX_COMPILE_CMD_COMPILE");
  return re;
}

const regex::Regex& stack_trace_re() {
  static const regex::Regex re =
      compile_constant(R"re((?:at|in)\s+[\w:\(\)\[\]<>]+(?:\s+\(.*\))?)re",
                       "E_TEXT_SLICER_REGEX_STACK_TRACE_COMPILE");
  return re;
}

const regex::Regex& log_header_re() {
  static const regex::Regex re =
      compile_constant(R"re(^\[(?P<ts>\d{4}-\d{2}-\d{2}T[\w:\.]+Z)\]\s*)re",
                       "E_TEXT_SLICER_REGEX_LOG_HEADER_COMPILE");
  return re;
}

const regex::LiteralSet& html_entity_ac() {
  static const regex::LiteralSet set = build_constant_set(
      {"&nbsp;", "&lt;", "&gt;", "&amp;", "&quot;", "&apos;", "&copy;", "&reg;", "&trade;",
       "&mdash;", "&ndash;", "&lsquo;", "&rsquo;", "&ldquo;", "&rdquo;", "&hellip;", "&bull;",
       "&middot;", "&#", "&#x", "&#X"},
      "E_TEXT_SLICER_AC_HTML_ENTITY_BUILD");
  return set;
}

const regex::LiteralSet& xml_pattern_ac() {
  static const regex::LiteralSet set =
      build_constant_set({"#{", "${", "/>", "=\"${", "='${", "=\"#{", "='#{"},
                         "E_TEXT_SLICER_AC_XML_PATTERN_BUILD");
  return set;
}

namespace {

// Whether the "-" at `at` may open a flag: every flag the pattern takes is
// "-", one of these letters, and one more character of \w . - + = (an ASCII
// one of those, or any multi-byte one, which may be a Unicode word
// character).
bool may_open_flag(std::string_view text, size_t at) {
  static constexpr std::string_view kFlagLetters = "DIULfWomsOp";
  if (at + 2 >= text.size() || kFlagLetters.find(text[at + 1]) == std::string_view::npos) return false;
  const char c = text[at + 2];
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x80 || (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || c == '_' ||
         c == '.' || c == '-' || c == '+' || c == '=';
}

// The first "-" at or after `from`: a dash that follows a dash (rules,
// "--flags", dates) is taken where it stands, without a search.
size_t next_dash(std::string_view text, size_t from) {
  if (from < text.size() && text[from] == '-') return from;
  return text.find('-', from);
}

// may_hold_macro and may_hold_compile_command in one walk over the dashes.
struct DashTests {
  bool macro = false;
  bool compile_command = false;
};

DashTests dash_tests(std::string_view text) {
  bool macro = false, c = false, o = false;
  for (size_t at = text.find('-'); at != std::string_view::npos && at + 1 < text.size(); at = next_dash(text, at + 1)) {
    c = c || text[at + 1] == 'c';
    o = o || text[at + 1] == 'o';
    macro = macro || may_open_flag(text, at);
    if (macro && c && o) break;
  }
  return {macro, c && o};
}

}  // namespace

bool may_hold_macro(std::string_view text) {
  for (size_t at = text.find('-'); at != std::string_view::npos && at + 2 < text.size(); at = text.find('-', at + 1)) {
    if (may_open_flag(text, at)) return true;
  }
  return false;
}

namespace {

// The end of the match of MACRO_RE starting at `at` (a "-"), or `at` when
// none starts there; for ASCII text, where \w is [0-9A-Za-z_]. The first
// alternative takes every flag of its letters followed by a class byte, so
// the later "-Wall", "-Wextra", "-fPIC" and "-fomit-frame-pointer" can
// never win; "-std=", "-O" and "-pipe" have letters of their own.
size_t ascii_macro_end(std::string_view text, size_t at) {
  static constexpr std::string_view kGreedyLetters = "DIULfWom";
  if (at + 1 >= text.size()) return at;
  const char letter = text[at + 1];
  if (kGreedyLetters.find(letter) != std::string_view::npos) {
    const size_t end = text::run_end(text, at + 2, [](char c) {
      return text::is_ascii_word_byte(c) || c == '.' || c == '-' || c == '+' || c == '=';
    });
    return end > at + 2 ? end : at;
  }
  const std::string_view rest = text.substr(at);
  if (rest.starts_with("-std=")) {
    const size_t end = text::run_end(text, at + 5, text::is_ascii_word_byte);
    return end > at + 5 ? end : at;
  }
  if (letter == 'O') {
    const size_t end = text::run_end(text, at + 2, [](char c) { return (c >= '0' && c <= '9') || c == 'z'; });
    return end > at + 2 ? end : at;
  }
  return rest.starts_with("-pipe") ? at + 5 : at;
}

}  // namespace

std::vector<std::string> macro_texts(std::string_view text) {
  // Build logs carry hundreds of flags per paragraph, and the engine's cost
  // per match is far above a byte scan's: ASCII text, the bulk, is scanned
  // here with the pattern's exact semantics (leftmost-first, successive
  // matches); other text, where \w reaches beyond ASCII, goes to the engine.
  if (!text::all_ascii(text)) return match_texts(macro_re().find_all(text));
  std::vector<std::string> found;
  for (size_t at = text.find('-'); at != std::string_view::npos; at = next_dash(text, at)) {
    const size_t end = ascii_macro_end(text, at);
    if (end == at) {
      ++at;
      continue;
    }
    found.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return found;
}

namespace {

// Calls `found(at)` for each place `at`, in order, where "at " or "in "
// starts, until it returns true; whether it did. Blanks follow a word
// every few bytes in a log, and "a" and "i" open a word as often: the words
// are told by their blank, sixteen places at a time, rather than searched
// for one letter after another.
#if defined(__SSE2__) && defined(__GNUC__)
// The same test thirty-two places at a time, where the processor has AVX2:
// the places from `blank` on, in whole blocks; `blank` is left at the first
// place it did not test.
template <typename Found>
[[gnu::target("avx2")]] bool any_frame_word_avx2(std::string_view text, size_t& blank, Found& found) {
  const size_t n = text.size();
  const __m256i space = _mm256_set1_epi8(' ');
  const __m256i letter_t = _mm256_set1_epi8('t'), letter_a = _mm256_set1_epi8('a');
  const __m256i letter_n = _mm256_set1_epi8('n'), letter_i = _mm256_set1_epi8('i');
  for (; blank + 32 <= n; blank += 32) {
    const char* p = text.data() + blank;
    const __m256i third = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 2));
    const __m256i at_word = _mm256_and_si256(_mm256_cmpeq_epi8(second, letter_t), _mm256_cmpeq_epi8(first, letter_a));
    const __m256i in_word = _mm256_and_si256(_mm256_cmpeq_epi8(second, letter_n), _mm256_cmpeq_epi8(first, letter_i));
    unsigned mask = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(third, space), _mm256_or_si256(at_word, in_word))));
    for (; mask != 0; mask &= mask - 1) {
      if (found(blank + static_cast<size_t>(__builtin_ctz(mask)) - 2)) return true;
    }
  }
  return false;
}
#endif

template <typename Found>
bool any_frame_word(std::string_view text, Found&& found) {
  const size_t n = text.size();
  size_t blank = 2;  // the place of the blank a word would end with
#if defined(__SSE2__) && defined(__GNUC__)
  static const bool kHasAvx2 = __builtin_cpu_supports("avx2");
  if (kHasAvx2 && n >= blank + 32 && any_frame_word_avx2(text, blank, found)) return true;
#endif
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i letter_t = _mm_set1_epi8('t'), letter_a = _mm_set1_epi8('a');
  const __m128i letter_n = _mm_set1_epi8('n'), letter_i = _mm_set1_epi8('i');
  for (; blank + 16 <= n; blank += 16) {
    const char* p = text.data() + blank;
    const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 2));
    const __m128i at_word = _mm_and_si128(_mm_cmpeq_epi8(second, letter_t), _mm_cmpeq_epi8(first, letter_a));
    const __m128i in_word = _mm_and_si128(_mm_cmpeq_epi8(second, letter_n), _mm_cmpeq_epi8(first, letter_i));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(third, space), _mm_or_si128(at_word, in_word))));
    for (; mask != 0; mask &= mask - 1) {
      if (found(blank + static_cast<size_t>(__builtin_ctz(mask)) - 2)) return true;
    }
  }
#endif
  for (; blank < n; ++blank) {
    if (text[blank] != ' ') continue;
    const char first = text[blank - 2], second = text[blank - 1];
    if (((first == 'a' && second == 't') || (first == 'i' && second == 'n')) && found(blank - 2)) return true;
  }
  return false;
}

}  // namespace

bool has_stack_trace_text(std::string_view text) {
  // The "at " / "in " test stays ahead of the pattern as it always was (a
  // frame after "at\t" alone does not count). Mostly such an occurrence is
  // itself a match of STACK_TRACE_RE: "at" or "in", white space, then a byte
  // of [\w:()[\]<>] matches, whatever its optional tail and the text around
  // it. Only when none is does the pattern read the whole text.
  const auto frame_byte = [](char c) {
    return text::is_ascii_word_byte(c) || c == ':' || c == '(' || c == ')' || c == '[' || c == ']' || c == '<' || c == '>';
  };
  bool literal = false;
  const bool frame = any_frame_word(text, [&](size_t at) {
    literal = true;
    const size_t end = text::run_end(text, at + 2, text::is_ascii_space_byte);
    return end < text.size() && frame_byte(text[end]);
  });
  return frame || (literal && stack_trace_re().is_match(text));
}

bool may_hold_compile_command(std::string_view text) {
  return text::contains(text, "-c") && text::contains(text, "-o");
}

SpecialContentFlags detect_and_add_special_content(
    std::string_view text, dictionary_manager::DictionaryManager* manager) {
  SpecialContentFlags flags;
  if (!special_trigger_ac().contains_any(text)) return flags;
  flags.has_path = text.find('/') != std::string_view::npos || (text.size() >= 4 && text[1] == ':');
  if (manager == nullptr) return flags;

  const DashTests dashes = dash_tests(text);
  if (dashes.macro) {
    std::vector<std::string> macros = macro_texts(text);
    if (!macros.empty()) {
      flags.has_macros = true;
      manager->add_macros(std::move(macros));
    }
  }
  if (dashes.compile_command) {
    const std::vector<regex::Match> commands = compile_cmd_re().find_all(text);
    if (!commands.empty()) {
      flags.has_compile_command = true;
      manager->add_compile_commands(match_texts(commands));
    }
  }

  flags.has_stack_trace = has_stack_trace_text(text);
  // The header pattern is anchored at the start of the text.
  flags.has_log_header = text.starts_with('[') && text.find('T') != std::string_view::npos &&
                         text.find('Z') != std::string_view::npos && log_header_re().is_match(text);
  return flags;
}

bool contains_html_entities(std::string_view text) { return html_entity_ac().contains_any(text); }

std::vector<FrameworkDetectionConfig> load_framework_configs() {
  std::string failure;
  try {
    config_loader::ConfigsOrError loaded = config_loader::ConfigLoader().load_all_configs();
    if (loaded) {
      config_loader::detail::log_catalog(spdlog::level::info, kMethodsLogTarget,
                                         "core_framework_config_summary_loaded",
                                         {std::to_string(loaded.value().size())});
      return std::move(loaded).value();
    }
    failure = loaded.error();
  } catch (const std::exception& e) {
    // A base-directory hook that throws must not leave tag mode without its
    // (empty) rule list.
    failure = e.what();
  }
  config_loader::detail::log_catalog(spdlog::level::warn, kMethodsLogTarget,
                                     "core_framework_config_summary_failed", {failure});
  return {};
}

const std::vector<FrameworkDetectionConfig>& get_framework_configs() {
  static const std::vector<FrameworkDetectionConfig> configs = load_framework_configs();
  return configs;
}

bool detect_framework_syntax(std::string_view text, const FrameworkDetectionConfig& config) {
  if (config.rules.empty()) return false;
  for (const DetectionRule& rule : config.rules) {
    if (!rule_holds(text, rule)) return false;
  }
  return true;
}

bool match_pattern(std::string_view text, const FeaturePattern& pattern) {
  switch (pattern.pattern_type) {
    case FeaturePatternType::Contains: return text::contains(text, pattern.pattern);
    case FeaturePatternType::StartsWith: return text::trim_start(text).starts_with(pattern.pattern);
    case FeaturePatternType::EndsWith: return text::trim_end(text).ends_with(pattern.pattern);
    case FeaturePatternType::Regex: return false;
    case FeaturePatternType::PrefixChar: return prefix_char_matches(text, pattern.pattern);
    case FeaturePatternType::PairedDelimiters:
      return text::contains(text, pattern.pattern) &&
             (!pattern.end_delimiter || text::contains(text, *pattern.end_delimiter));
  }
  return false;
}

}  // namespace methods

}  // namespace quellarix::core::text_slicer
