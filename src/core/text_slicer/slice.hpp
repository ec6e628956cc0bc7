// A slice: one cut piece of input with its position, its kind and the
// special-content flags found in it. Plugins rate and compress slices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellarix::core::text_slicer {

enum class SliceType : uint8_t {
  Line, Paragraph, CodeBlock, HtmlBlock, JsonBlock, XmlBlock, SqlBlock, StackTrace, LogBlock,
  TemplateBlock, VueComponent, ReactComponent, AngularComponent, SvelteComponent, JinjaTemplate,
  ThymeleafTemplate, FreemarkerTemplate, ERBTemplate, RazorTemplate, BladeTemplate,
  HandlebarsTemplate, Binary, GitDiffBlock, Unknown
};

std::string_view slice_type_name(SliceType type);
std::optional<SliceType> slice_type_from_name(std::string_view name);

// What the special-content scan found in one text.
struct SpecialContentFlags {
  bool has_path = false;
  bool has_macros = false;
  bool has_compile_command = false;
  bool has_stack_trace = false;
  bool has_log_header = false;

  friend bool operator==(const SpecialContentFlags&, const SpecialContentFlags&) = default;
};

struct Slice {
  // The slice text: a view of the line record, arena or input text, or (when
  // `owned` is set) of the slice's own copy.
  std::string_view content;
  uint64_t id = 0;
  uint64_t offset = 0;
  uint64_t start_line = 1;
  uint64_t end_line = 1;
  std::optional<std::string> source;
  bool has_path = false;
  bool has_macros = false;
  bool has_compile_command = false;
  bool has_stack_trace = false;
  bool has_log_header = false;
  SliceType slice_type = SliceType::Line;

  Slice() = default;
  Slice(const Slice& other) { *this = other; }
  Slice(Slice&& other) noexcept { *this = std::move(other); }
  Slice& operator=(const Slice& other);
  Slice& operator=(Slice&& other) noexcept;

  SpecialContentFlags flags() const;
  void set_flags(const SpecialContentFlags& flags);

  // Makes the slice hold its own copy of the text.
  void own_content(std::string text);
  bool owns_content() const { return owned_.has_value(); }
  // The same fields over another text (which the caller keeps alive).
  Slice with_content(std::string_view text) const;

 private:
  // Every field but the text and the source.
  void copy_fields_from(const Slice& other);

  std::optional<std::string> owned_;
};

}  // namespace quellarix::core::text_slicer
