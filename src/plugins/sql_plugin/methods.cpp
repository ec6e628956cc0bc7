#include "plugins/sql_plugin/methods.hpp"

#include <algorithm>
#include <string>

#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "core/redaction/redactor.hpp"
#include "plugins/sql_plugin/types.hpp"

namespace quellarix::plugins::sql_plugin {
namespace {

namespace text = core::text;
namespace kit = infra_tools_common;

// A word that opens a statement; a text without one is no SQL.
const core::regex::Regex& sql_head_re() {
  static const core::regex::Regex re(
      "(?i)\\b(SELECT|INSERT|UPDATE|DELETE|CREATE|DROP|ALTER|TRUNCATE|MERGE|REPLACE)\\b");
  return re;
}

const core::regex::Regex& sql_keywords_re() {
  static const core::regex::Regex re(
      "(?i)\\b(SELECT|INSERT|UPDATE|DELETE|CREATE|DROP|ALTER|TRUNCATE|MERGE|REPLACE|FROM|WHERE|JOIN|"
      "GROUP\\s+BY|ORDER\\s+BY|HAVING|LIMIT|OFFSET|UNION|ALL|EXISTS|IN|BETWEEN|LIKE|IS\\s+NULL|"
      "IS\\s+NOT\\s+NULL)\\b");
  return re;
}

// "." stops at a line end, so the list runs greedily to the last ")" of the
// line it opens on.
const core::regex::Regex& insert_values_re() {
  static const core::regex::Regex re("(?i)(VALUES\\s*)\\((?P<vals>.*)\\)");
  return re;
}

// A quoted string with "''" standing for a quote inside it, kept to one line.
const core::regex::Regex& str_literal_re() {
  static const core::regex::Regex re("'(?:''|[^'\\n])*'");
  return re;
}

const core::regex::Regex& num_literal_re() {
  static const core::regex::Regex re("\\b\\d+(\\.\\d+)?\\b");
  return re;
}

const core::regex::Regex& num_norm_re() {
  static const core::regex::Regex re("\\b\\d+\\b");
  return re;
}

const core::regex::Regex& str_norm_re() {
  static const core::regex::Regex re("'.*?'");
  return re;
}

// Literals are replaced only in texts longer than this many bytes.
constexpr size_t kLiteralMinLength = 50;

// Whether the upper-cased text holds "INSERT". Non-ASCII text takes the full
// case mapping, under which a dotless "ı" upper-cases to "I".
bool mentions_insert(std::string_view t) {
  if (text::contains_ignore_ascii_case(t, "insert")) return true;
  const bool ascii = std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return !ascii && text::contains(text::to_upper_full(t), "INSERT");
}

}  // namespace

namespace methods {

size_t count_sql_keywords(std::string_view text) { return sql_keywords_re().count(text); }

std::optional<float> sql_confidence(std::string_view text, uint64_t min_length) {
  if (text.size() < min_length) return std::nullopt;
  if (!sql_head_re().is_match(text)) return std::nullopt;
  const size_t k = count_sql_keywords(text);
  if (k == 0) return std::nullopt;
  const float d = std::min(static_cast<float>(k) * 15.0f / static_cast<float>(text.size()), 0.95f);
  if (k >= 2 || d > 0.25f) return std::max(d, 0.4f);
  return std::nullopt;
}

std::string truncate_insert_values(std::string_view text, uint64_t max_values_bytes) {
  if (!mentions_insert(text)) return std::string(text);
  return insert_values_re().replace_all_with(text, [max_values_bytes](const core::regex::Captures& c) {
    const std::string_view vals = c.str("vals");
    if (vals.size() <= max_values_bytes) return std::string(c.whole().text);
    std::string out(c.str(1));
    out += "(... " + std::to_string(vals.size()) + " bytes truncated ...)";
    return out;
  });
}

std::string replace_literals(std::string_view text) {
  const std::string strings_done = str_literal_re().replace_all_literal(text, "'?'");
  return num_literal_re().replace_all_literal(strings_done, "?");
}

}  // namespace methods

// ---- Detection ----------------------------------------------------------------

// The statement words detect requires first, in any case.
core::plugin::DetectGate SqlPlugin::gate() const {
  return {.literals = {"select", "insert", "update", "delete", "create", "drop", "alter", "truncate", "merge",
                       "replace"},
          .patterns = {core::plugin::kFoldsToAsciiLetter}};
}

core::plugin::Detection SqlPlugin::detect(const core::text_slicer::Slice& slice) const {
  return methods::sql_confidence(slice.content, settings_.min_length);
}

// ---- Compression ----------------------------------------------------------------

core::plugin::CompressResult SqlPlugin::compress(const core::text_slicer::Slice& slice,
                                                 const core::plugin::PluginContext& /*ctx*/) const {
  std::string t = settings_.redact_secrets ? core::redaction::builtin_redactor().redact(slice.content)
                                           : std::string(slice.content);
  t = methods::truncate_insert_values(t, settings_.max_values_bytes);
  if (settings_.normalize_literals && t.size() > kLiteralMinLength) t = methods::replace_literals(t);
  return kit::text_result(kName, std::move(t));
}

std::string SqlPlugin::normalize(std::string_view text) const {
  const std::string numbers_done = num_norm_re().replace_all_literal(text, "?");
  return str_norm_re().replace_all_literal(numbers_done, "'?'");
}

}  // namespace quellarix::plugins::sql_plugin
