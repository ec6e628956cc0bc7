#include "plugins/webpack_vite_plugin/methods.hpp"

#include <cmath>
#include <initializer_list>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "core/logging.hpp"
#include "core/regex/regex.hpp"
#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "core/utils/roi.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/infra_tools_common/methods.hpp"
#include "plugins/webpack_vite_plugin/types.hpp"

namespace quellarix::plugins::webpack_vite_plugin {
namespace {

namespace kit = infra_tools_common;
namespace text = core::text;
using core::regex::Regex;

constexpr std::string_view kLogTarget = "plugins::webpack_vite_plugin::methods";

// A content shorter than this is left as it is.
constexpr size_t kMinContent = 50;

// U+26A0 WARNING SIGN followed by U+FE0F, the emoji presentation selector:
// the sign as the bundlers print it. The bare sign does not count.
constexpr std::string_view kWarningSign = "\xE2\x9A\xA0\xEF\xB8\x8F";

constexpr std::string_view kStrongNeedles[] = {"VITE v", "ready in", "computing gzip size", "Version: webpack",
                                               "Child mini-css-extract-plugin"};
// webpack 4 opens its stats with "Hash: ", at the start of a line or indented
// under a child compiler; inside a word ("LogUObjectHash: ") it is another
// tool's field.
constexpr std::string_view kHashNeedle = "Hash: ";

const Regex& hash_re() {
  static const Regex re(R"(\b[0-9a-f]{20,}\b)");
  return re;
}

const Regex& time_re() {
  static const Regex re(R"(\d+ms|\d+\.\d+s)");
  return re;
}

const Regex& size_re() {
  static const Regex re(R"((\d+\.?\d*)\s*(KiB|MiB|kB|MB))");
  return re;
}

bool is_update_line(std::string_view line) {
  return text::contains(line, "[vite] hmr update") ||
         (text::contains(line, "hmr update") && text::contains(line, "/"));
}

bool is_transformed_line(std::string_view line) {
  return text::contains(line, "module") && text::contains(line, "transformed");
}

bool is_signed_warning_line(std::string_view line) {
  return text::contains(line, kWarningSign) && text::contains(line, "warning:");
}

bool is_built_module_line(std::string_view line) {
  return text::trim(line).starts_with('[') && text::contains(line, "./");
}

bool opens_asset_table(std::string_view line) {
  return text::contains_any(line, {"dist/", "assets/", "Asset"}) && text::contains_any(line, {"kB", "MB", "Size"});
}

bool is_asset_row(std::string_view line) {
  return text::contains_any(line, {"dist/", "assets/", ".js", ".css"}) &&
         text::contains_any(line, {"kB", "MB", "emitted"});
}

// Whether `needle` occurs with nothing but blanks and tabs before it on its line.
bool starts_a_line(std::string_view haystack, std::string_view needle) {
  for (size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + 1)) {
    size_t before = at;
    while (before > 0 && (haystack[before - 1] == ' ' || haystack[before - 1] == '\t')) --before;
    if (before == 0 || haystack[before - 1] == '\n') return true;
  }
  return false;
}

// Leading white space, in bytes.
size_t indent_of(std::string_view line) { return line.size() - text::trim_start(line).size(); }

// One walk over the lines of a build output. Each fold looks at the line at
// the walk's index and returns the index after the lines it consumed, or
// nothing when it does not apply.
class Walk {
 public:
  Walk(std::string_view content, const core::dictionary_engine::DictionaryEngine& dict)
      : content_(content), lines_(text::split_lines(content)), dict_(dict) {
    // One trailing carriage return goes from every line, also from a last
    // line that no line feed follows.
    for (std::string_view& line : lines_) {
      if (line.ends_with('\r')) line.remove_suffix(1);
    }
    // Folds and dropped banners make the rewrite seldom longer than the input.
    out_.text.reserve(content.size());
    out_.with_hashes.reserve(content.size());
  }

  methods::BundlerRewrite run() && {
    size_t i = 0;
    while (i < lines_.size()) {
      const std::string_view line = lines_[i];
      if (methods::is_noise_line(text::trim(line))) {
        ++i;
        continue;
      }
      classifier_.classify_error(line);
      classifier_.classify_warning(line);
      if (std::optional<size_t> next = fold(i)) {
        i = *next;
        continue;
      }
      write_line(line);
      ++i;
    }
    if (std::optional<std::string> summary = classifier_.generate_summary()) write_note(*summary + "\n");
    // Every written line ends in a line feed; a text that had no final one
    // does not gain one.
    if (!content_.ends_with('\n')) {
      if (out_.text.ends_with('\n')) out_.text.pop_back();
      if (out_.with_hashes.ends_with('\n')) out_.with_hashes.pop_back();
    }
    return std::move(out_);
  }

 private:
  std::optional<size_t> fold(size_t i) {
    if (auto next = fold_updates(i)) return next;
    if (auto next = keep_warning_block(i)) return next;
    if (auto next = fold_module_group(i)) return next;
    if (auto next = fold_asset_table(i)) return next;
    return fold_module_run(i);
  }

  // Update lines, each maybe followed by a transformed line, counted by the
  // update lines.
  std::optional<size_t> fold_updates(size_t i) {
    if (!is_update_line(lines_[i])) return std::nullopt;
    const size_t start = i + 1 < lines_.size() && is_transformed_line(lines_[i + 1]) ? i + 1 : i;
    size_t end = start + 1;
    size_t updates = 1;
    while (end < lines_.size() && is_update_line(lines_[end])) {
      ++updates;
      ++end;
      if (end < lines_.size() && is_transformed_line(lines_[end])) ++end;
    }
    if (updates < 2) return std::nullopt;
    return folded(i, end, fmt::format("[HMR] {} modules updated\n", updates));
  }

  // Three or more warning lines in a row are written as they are; the lines
  // after the first are counted as warnings here, since the walk skips them.
  std::optional<size_t> keep_warning_block(size_t i) {
    if (!is_signed_warning_line(lines_[i])) return std::nullopt;
    size_t end = i + 1;
    while (end < lines_.size() && is_signed_warning_line(lines_[end])) ++end;
    if (end - i < 3) return std::nullopt;
    for (size_t k = i; k < end; ++k) {
      if (k > i) classifier_.classify_warning(lines_[k]);
      write_both(lines_[k]);
      write_both("\n");
    }
    return end;
  }

  // "modules by path ..." with the non-blank lines indented deeper below it.
  std::optional<size_t> fold_module_group(size_t i) {
    const std::string_view trimmed = text::trim(lines_[i]);
    if (trimmed.size() < 15 || !trimmed.starts_with("modules by path")) return std::nullopt;
    const size_t indent = indent_of(lines_[i]);
    size_t end = i + 1;
    while (end < lines_.size() && !text::is_blank(lines_[end]) && indent_of(lines_[end]) > indent) ++end;
    if (end - i < 3) return std::nullopt;
    return folded(i, end, fmt::format("[MODULES] {} module groups\n", end - i));
  }

  // An asset table: its opening line (a header or the first asset) and the
  // asset rows after it, with their sizes summed.
  std::optional<size_t> fold_asset_table(size_t i) {
    if (!opens_asset_table(lines_[i])) return std::nullopt;
    // A header line holds no size; a first asset row does, and belongs in
    // the total like the others.
    double total_kib = methods::extract_size_kb(lines_[i]).value_or(0.0);
    size_t end = i + 1;
    while (end < lines_.size() && is_asset_row(lines_[end])) {
      total_kib += methods::extract_size_kb(lines_[end]).value_or(0.0);
      ++end;
    }
    if (end - i < 3) return std::nullopt;
    return folded(i, end, fmt::format("[FRONTEND_ASSETS: {} items, {:.1f} KiB total]\n", end - i, total_kib));
  }

  // Three or more transformed lines, or five or more built-module lines.
  std::optional<size_t> fold_module_run(size_t i) {
    if (is_transformed_line(lines_[i])) {
      const size_t end = run_end(i, is_transformed_line);
      if (end - i < 3) return std::nullopt;
      return folded(i, end, fmt::format("[MODULES] {} modules transformed\n", end - i));
    }
    if (!is_built_module_line(lines_[i])) return std::nullopt;
    const size_t end = run_end(i, is_built_module_line);
    if (end - i < 5) return std::nullopt;
    return folded(i, end, fmt::format("[MODULES] {} modules built]\n", end - i));
  }

  size_t run_end(size_t i, bool (*same_kind)(std::string_view)) const {
    size_t end = i + 1;
    while (end < lines_.size() && same_kind(lines_[end])) ++end;
    return end;
  }

  // Writes a fold's note, then the error lines among the lines it consumed
  // ([from, to)): a note may stand for a module list, never for a failure.
  size_t folded(size_t from, size_t to, const std::string& note) {
    write_note(note);
    for (size_t k = from; k < to; ++k) {
      if (kit::is_error_line(lines_[k])) write_line(lines_[k]);
    }
    return to;
  }

  void write_note(std::string_view note) { write_both(note); }

  void write_both(std::string_view s) {
    out_.text.append(s);
    out_.with_hashes.append(s);
  }

  // A line with its long hashes through the dictionary, then "\n".
  void write_line(std::string_view line) {
    out_.with_hashes.append(line);
    out_.with_hashes.push_back('\n');
    if (line.size() < 20 || !dict_.referencing()) {
      out_.text.append(line);
      out_.text.push_back('\n');
      return;
    }
    out_.text.append(hash_re().replace_all_with(line, [this](const core::regex::Captures& caps) {
      const std::string_view hash = caps.str(0);
      std::string reference = dict_.add_macro(hash);
      if (reference != hash && legend_paid_.emplace(hash).second) {
        out_.legend_bytes += reference.size() + 1 + hash.size() + 1;
      }
      return reference;
    }));
    out_.text.push_back('\n');
  }

  std::string_view content_;
  std::vector<std::string_view> lines_;
  const core::dictionary_engine::DictionaryEngine& dict_;
  methods::ErrorClassifier classifier_;
  methods::BundlerRewrite out_;
  std::unordered_set<std::string> legend_paid_;
};

}  // namespace

namespace methods {

void ErrorClassifier::classify_error(std::string_view line) {
  if (text::contains(line, "ERROR in") || text::contains(line, "Module parse failed")) errors_.emplace_back(line);
}

void ErrorClassifier::classify_warning(std::string_view line) {
  if (text::contains(line, "warning:") || text::contains(line, kWarningSign)) warnings_.emplace_back(line);
}

std::optional<std::string> ErrorClassifier::generate_summary() const {
  if (errors_.empty() && warnings_.empty()) return std::nullopt;
  std::string summary = "[BUILD_SUMMARY] ";
  if (!errors_.empty()) summary += fmt::format("{} errors", errors_.size());
  if (!errors_.empty() && !warnings_.empty()) summary += ", ";
  if (!warnings_.empty()) summary += fmt::format("{} warnings", warnings_.size());
  return summary;
}

bool is_noise_line(std::string_view trimmed) {
  if (trimmed.size() < 5) return false;
  return trimmed.starts_with("Version: webpack") ||
         (trimmed.starts_with("Time:") && !text::contains(trimmed, "compiled")) ||
         trimmed.starts_with("Built at:") || (trimmed.starts_with("Hash:") && trimmed.size() <= 49);
}

std::optional<double> extract_size_kb(std::string_view line) {
  const std::optional<core::regex::Captures> size = size_re().captures(line);
  if (!size) return std::nullopt;
  std::string_view number = size->str(1);
  if (number.ends_with('.')) number.remove_suffix(1);
  const std::optional<double> value = text::parse_f64(number);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  const std::string_view unit = size->str(2);
  return unit == "MB" || unit == "MiB" ? *value * 1024.0 : *value;
}

BundlerRewrite rewrite_bundler_log(std::string_view content, const core::dictionary_engine::DictionaryEngine& dict) {
  return Walk(content, dict).run();
}

}  // namespace methods

core::plugin::DetectGate WebpackVitePlugin::gate() const {
  std::vector<std::string_view> literals(std::begin(kStrongNeedles), std::end(kStrongNeedles));
  literals.push_back(kHashNeedle);
  literals.push_back("dist/");
  return {.literals = std::move(literals), .patterns = {}};
}

core::plugin::Detection WebpackVitePlugin::detect(const core::text_slicer::Slice& slice) const {
  const std::string_view content = slice.content;
  for (std::string_view needle : kStrongNeedles) {
    if (text::contains(content, needle)) return 0.9f;
  }
  if (starts_a_line(content, kHashNeedle)) return 0.9f;
  if (text::contains(content, "dist/") && text::contains_any(content, {".js", ".css", ".map"})) return 0.7f;
  return std::nullopt;
}

core::plugin::CompressResult WebpackVitePlugin::compress(const core::text_slicer::Slice& slice,
                                                         const core::plugin::PluginContext& ctx) const {
  const std::string_view content = slice.content;
  QX_LOG(debug, std::string(kLogTarget), "compress: {} bytes", content.size());
  if (content.size() < kMinContent) return kit::text_result(kName, std::string(content));
  methods::BundlerRewrite rewrite = methods::rewrite_bundler_log(content, ctx.dict);
  // The references count with their legend lines: when those make the
  // rewrite longer than the slice, the hashes stay as they were written.
  std::string candidate = rewrite.text.size() + rewrite.legend_bytes <= content.size()
                              ? std::move(rewrite.text)
                              : std::move(rewrite.with_hashes);
  return kit::text_result(
      kName, kit::unless_emptied(content, core::utils::roi::prefer_non_expanding(content, std::move(candidate))));
}

std::string WebpackVitePlugin::normalize(std::string_view text) const {
  return time_re().replace_all_literal(hash_re().replace_all_literal(text, "[HASH]"), "[TIME]");
}

}  // namespace quellarix::plugins::webpack_vite_plugin
