/*
 * Converts slice and pattern kinds to and from their names, and gives slices their copy and move
 * behaviour. Names and enumerators are tied together only by table position. A slice's content is
 * either borrowed or a view of its own string, so assignment must point the view at the new string
 * whenever the text is owned.
 */
#include <array>

#include "core/text_slicer/framework_rules.hpp"
#include "core/text_slicer/slice.hpp"

namespace quellarix::core::text_slicer {

namespace {

// Entry order must match SliceType: index 2 is "CodeBlock" because CodeBlock has value 2.
constexpr std::array<std::string_view, 24> kSliceTypeNames = {
    "Line", "Paragraph", "CodeBlock", "HtmlBlock", "JsonBlock", "XmlBlock", "SqlBlock",
    "StackTrace", "LogBlock", "TemplateBlock", "VueComponent", "ReactComponent",
    "AngularComponent", "SvelteComponent", "JinjaTemplate", "ThymeleafTemplate",
    "FreemarkerTemplate", "ERBTemplate", "RazorTemplate", "BladeTemplate", "HandlebarsTemplate",
    "Binary", "GitDiffBlock", "Unknown"};

constexpr std::array<std::string_view, 6> kFeaturePatternTypeNames = {
    "contains", "starts_with", "ends_with", "regex", "prefix_char", "paired_delimiters"};

// The enumerator whose name (exact, case-sensitive) is `name`.
template <class Enum, size_t N>
std::optional<Enum> enum_from_name(const std::array<std::string_view, N>& names,
                                   std::string_view name) {
  // The index of the first equal name becomes the enumerator value; "codeblock" matches nothing
  // and gives nullopt.
  for (size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view feature_pattern_type_name(FeaturePatternType type) {
  return kFeaturePatternTypeNames[static_cast<size_t>(type)];
}

std::optional<FeaturePatternType> feature_pattern_type_from_name(std::string_view name) {
  return enum_from_name<FeaturePatternType>(kFeaturePatternTypeNames, name);
}

std::string_view slice_type_name(SliceType type) {
  // There is no bounds check, so the value must be a declared enumerator.
  return kSliceTypeNames[static_cast<size_t>(type)];
}

std::optional<SliceType> slice_type_from_name(std::string_view name) {
  return enum_from_name<SliceType>(kSliceTypeNames, name);
}

SpecialContentFlags Slice::flags() const {
  // Initialised by position: all five are bools, so a changed order would still compile but swap
  // flags.
  return SpecialContentFlags{has_path, has_macros, has_compile_command, has_stack_trace,
                             has_log_header};
}

// Overwrites rather than merges: a false flag clears an earlier true.
void Slice::set_flags(const SpecialContentFlags& flags) {
  has_path = flags.has_path;
  has_macros = flags.has_macros;
  has_compile_command = flags.has_compile_command;
  has_stack_trace = flags.has_stack_trace;
  has_log_header = flags.has_log_header;
}

// Copies, moves and with_content all rely on this list, so a new plain field must be added here.
void Slice::copy_fields_from(const Slice& other) {
  id = other.id;
  offset = other.offset;
  start_line = other.start_line;
  end_line = other.end_line;
  has_path = other.has_path;
  has_macros = other.has_macros;
  has_compile_command = other.has_compile_command;
  has_stack_trace = other.has_stack_trace;
  has_log_header = other.has_log_header;
  slice_type = other.slice_type;
}

Slice& Slice::operator=(const Slice& other) {
  if (this == &other) return *this;
  copy_fields_from(other);
  source = other.source;
  owned_ = other.owned_;
  // Copying other's view would leave this slice dependent on other's string; a borrowed view still
  // needs its original text alive.
  content = owned_ ? std::string_view(*owned_) : other.content;
  return *this;
}

Slice& Slice::operator=(Slice&& other) noexcept {
  if (this == &other) return *this;
  copy_fields_from(other);
  source = std::move(other.source);
  const bool was_owned = other.owned_.has_value();
  owned_ = std::move(other.owned_);
  // Short strings may be stored inside the string object, so even a move can change the text's
  // address.
  content = was_owned ? std::string_view(*owned_) : other.content;
  return *this;
}

// Replacing the owned string invalidates earlier views of it.
void Slice::own_content(std::string text) {
  owned_ = std::move(text);
  content = *owned_;
}

// The result keeps the same id and owns nothing, even when this slice owns its text.
Slice Slice::with_content(std::string_view text) const {
  Slice copy;
  copy.copy_fields_from(*this);
  copy.source = source;
  copy.content = text;
  return copy;
}

}  // namespace quellarix::core::text_slicer
