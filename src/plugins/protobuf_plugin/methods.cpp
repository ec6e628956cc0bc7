#include "plugins/protobuf_plugin/methods.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/regex/regex.hpp"
#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/infra_tools_common/methods.hpp"
#include "plugins/protobuf_plugin/types.hpp"

namespace quellarix::plugins::protobuf_plugin {
namespace {

namespace kit = infra_tools_common;
namespace text = core::text;

// Warnings are listed only while fewer diagnostic lines than this are kept;
// errors always are.
constexpr size_t kWarningListBound = 6;

// path.proto:line[:column]: warning|error: message
const core::regex::Regex& diag_re() {
  static const core::regex::Regex re(R"(^([^:\s]+\.proto):(\d+):(?:(\d+):)?\s*(warning|error):\s*(.+)$)");
  return re;
}

// A location without a severity tag: protoc tags only its warnings, so
// "a.proto:5:3: \"Foo\" is not defined." and "a.proto: File not found." are
// its errors. Group 1 the path, group 2 the optional line, group 3 the message.
const core::regex::Regex& untagged_diag_re() {
  static const core::regex::Regex re(R"(^([^:\s]+\.proto):(?:(\d+):(?:\d+:)?)?\s*(.+)$)");
  return re;
}

// Searched in an ASCII-lower-cased copy, so non-ASCII bytes never fold.
const core::regex::LiteralSet& detect_needles() {
  static const core::regex::LiteralSet set({"protoc", ".proto:", "warning: field", "type \""});
  return set;
}

// protoc as the command word of a line: bare, by path, behind a prompt or a
// shell trace's "+", in any letter case (PROTOC.EXE on Windows).
const core::regex::Regex& protoc_command_re() {
  static const core::regex::Regex re(R"((?im)^\s*(?:\S*[$#>%]\s+|\+\s+)?(?:\S*[/\\])?protoc(?:\.exe)?(?:\s|$))");
  return re;
}

// What only the compiler writes: a diagnostic at a ".proto" location, its
// version line, its descriptor-set note, or its own command line. The words
// alone ("protocol" in a TLS log, a message that names a "type") are not it.
// `lower` is the text ASCII-lower-cased.
bool has_protoc_evidence(std::string_view text, std::string_view lower) {
  if (text::contains(lower, "libprotoc") || text::contains(lower, "writing descriptor set") ||
      text::contains(lower, "grpc_tools.protoc") || protoc_command_re().is_match(text)) {
    return true;
  }
  for (std::string_view raw : text::each_line(text)) {
    const std::string_view line = text::trim(raw);
    if (text::contains(line, ".proto:") && (diag_re().is_match(line) || untagged_diag_re().is_match(line))) {
      return true;
    }
  }
  return false;
}

// The one line a run without diagnostics is reduced to, if any.
std::optional<std::string> quiet_run_line(std::string_view text) {
  const std::vector<std::string_view> lines = text::split_lines(text);
  uint64_t generated = 0;
  for (std::string_view line : lines) {
    if (line.starts_with("Generated ")) text::saturating_increment(generated);
  }
  if (generated > 0) return "GENERATED: " + std::to_string(generated) + " files";
  if (text.find("Writing descriptor set") != std::string_view::npos) {
    constexpr std::string_view kIncluded = "Included files: ";
    for (std::string_view line : lines) {
      if (line.starts_with(kIncluded)) return "DESCRIPTOR: files=" + std::string(line.substr(kIncluded.size()));
    }
    return std::string("DESCRIPTOR: files=?");
  }
  for (std::string_view line : lines) {
    if (line.starts_with("libprotoc ")) return std::string(line);
  }
  return std::nullopt;
}

}  // namespace

namespace methods {

std::string compact_protobuf(std::string_view text, const core::dictionary_engine::DictionaryEngine& dict) {
  kit::LineList out;
  kit::push_anchor(out, text);
  uint64_t errors = 0;
  uint64_t warnings = 0;
  std::vector<std::string> diagnostics;
  for (std::string_view raw : text::split_lines(text)) {
    const std::string_view line = text::trim(raw);
    if (const std::optional<core::regex::Captures> diag = diag_re().captures(line)) {
      const bool is_error = diag->str(4) == "error";
      if (is_error) {
        text::saturating_increment(errors);
      } else {
        text::saturating_increment(warnings);
        if (diagnostics.size() >= kWarningListBound) continue;
      }
      std::string entry = is_error ? "error " : "warning ";
      entry += dict.add_path_layered(diag->str(1));
      entry += ':';
      entry += diag->str(2);
      entry += ": ";
      entry += kit::compact_spaces(diag->str(5));
      diagnostics.push_back(std::move(entry));
    } else if (kit::is_error_line(line)) {
      diagnostics.emplace_back(line);
    } else if (const std::optional<core::regex::Captures> untagged = untagged_diag_re().captures(line);
               untagged && !untagged->str(3).starts_with("warning")) {
      // Dropping these would report a failed run as clean.
      text::saturating_increment(errors);
      std::string entry = "error " + dict.add_path_layered(untagged->str(1));
      if (untagged->get(2)) {
        entry += ':';
        entry += untagged->str(2);
      }
      entry += ": ";
      entry += kit::compact_spaces(untagged->str(3));
      diagnostics.push_back(std::move(entry));
    }
  }
  if (errors > 0 || warnings > 0) {
    out.push_back("PROTOC: " + std::to_string(errors) + " errors, " + std::to_string(warnings) + " warnings");
  }
  for (std::string& d : diagnostics) out.push_back(std::move(d));
  if (out.size() < 2) {
    if (std::optional<std::string> quiet = quiet_run_line(text)) out.push_back(std::move(*quiet));
  }
  return kit::fallback_if_anchor_only(std::move(out), text);
}

}  // namespace methods

// Every piece of evidence that protoc ran names it, its descriptor set or a
// ".proto:" location.
core::plugin::DetectGate ProtobufPlugin::gate() const {
  return {.literals = {"protoc", "writing descriptor set", ".proto:"}};
}

core::plugin::Detection ProtobufPlugin::detect(const core::text_slicer::Slice& slice) const {
  const std::string lower = text::ascii_lower(slice.content);
  if (!detect_needles().contains_any(lower) || !has_protoc_evidence(slice.content, lower)) return std::nullopt;
  return 0.9f;
}

core::plugin::CompressResult ProtobufPlugin::compress(
    const core::text_slicer::Slice& slice, const core::plugin::PluginContext& ctx) const {
  const auto& dict = ctx.dict;
  return kit::compress_with_compactor(kName, slice, [&dict](std::string_view stripped) {
    return methods::compact_protobuf(stripped, dict);
  });
}

}  // namespace quellarix::plugins::protobuf_plugin
