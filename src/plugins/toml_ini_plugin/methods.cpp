#include "plugins/toml_ini_plugin/methods.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <exception>
#include <sstream>
#include <vector>

#include "core/text/text.hpp"
#include "core/utils/roi.hpp"
#include "plugins/shell_session_plugin/methods.hpp"
#include "plugins/toml_ini_plugin/types.hpp"

namespace quellarix::plugins::toml_ini_plugin {

using core::plugin::CompressResult;
using core::plugin::Detection;

namespace {

constexpr size_t kConfigLines = 40;
// Deeper than the TOML reader's own bound on nested values: a text beyond it
// is no configuration file, and the reader and writer recurse per level.
constexpr size_t kMaxNesting = 256;

}  // namespace

const core::regex::Regex& SECTION_RE() {
  static const core::regex::Regex re(R"(^\s*\[[a-zA-Z0-9_.\-]+\]\s*(#.*)?$)");
  return re;
}

const core::regex::Regex& KEYVAL_RE() {
  static const core::regex::Regex re(R"(^\s*[a-zA-Z0-9_.\-]+\s*(=\s*))");
  return re;
}

namespace {

enum class ConfigLine : uint8_t { Section, Key };

constexpr bool is_key_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-';
}

// KEYVAL_RE on a line whose leading white space `rest` has dropped: the run
// of key bytes, white space, "=". No shorter run can do, as neither white
// space nor "=" is a key byte.
bool is_key_line(std::string_view rest) {
  size_t end = 0;
  while (end < rest.size() && is_key_byte(rest[end])) ++end;
  return end > 0 && core::text::trim_start(rest.substr(end)).starts_with('=');
}

// SECTION_RE likewise, read by hand where the line is ASCII (then \s is an
// ASCII blank and "." any byte): "[", key bytes, "]", blanks, and nothing
// more but a "#" comment.
bool is_section_line(std::string_view line, std::string_view rest) {
  if (!core::text::all_ascii(line)) return SECTION_RE().is_match(line);
  size_t end = 1;
  while (end < rest.size() && is_key_byte(rest[end])) ++end;
  if (end == 1 || end == rest.size() || rest[end] != ']') return false;
  ++end;
  while (end < rest.size() && core::text::is_ascii_space_byte(rest[end])) ++end;
  return end == rest.size() || rest[end] == '#';
}

// Calls `visit(line, kind)` for each section header and key line among the
// first 40 lines, blank and comment lines skipped, until it returns false.
template <class Visit>
void for_each_config_line(std::string_view text, Visit&& visit) {
  size_t seen = 0;
  for (std::string_view line : core::text::each_line(text)) {
    if (seen++ == kConfigLines) break;
    const std::string_view rest = core::text::trim_start(line);
    if (rest.empty() || rest.front() == ';' || rest.front() == '#') continue;
    // A section header opens with "[" past its white space (the patterns'
    // \s* takes the same run trim_start drops), a key line with a key byte
    // and holds its "=": most lines of other text skip both patterns.
    const char first = rest.front();
    const bool key_byte = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') ||
                          (first >= '0' && first <= '9') || first == '_' || first == '.' || first == '-';
    if (first == '[' && is_section_line(line, rest)) {
      if (!visit(line, ConfigLine::Section)) return;
    } else if (key_byte && line.find('=') != std::string_view::npos && is_key_line(rest)) {
      if (!visit(line, ConfigLine::Key)) return;
    }
  }
}

}  // namespace

namespace methods {

bool is_config_like(std::string_view text, uint64_t min_keys) {
  uint64_t sections = 0;
  uint64_t keys = 0;
  for_each_config_line(text, [&](std::string_view, ConfigLine kind) {
    ++(kind == ConfigLine::Section ? sections : keys);
    return true;
  });
  return keys >= min_keys || (keys >= 1 && sections >= 1);
}

bool is_env_listing(std::string_view text) {
  static const core::regex::Regex env_assignment(R"(^[A-Za-z_][A-Za-z0-9_]*=)");
  uint64_t keys = 0;
  bool listing = true;
  for_each_config_line(text, [&](std::string_view line, ConfigLine kind) {
    listing = kind == ConfigLine::Key && env_assignment.is_match(line);
    ++keys;
    return listing;
  });
  return listing && keys > 0;
}

bool has_command_line(std::string_view text) {
  for (std::string_view line : core::text::each_line(text)) {
    // A bare "$ " prompt: a configuration file never opens a line so.
    if (line.starts_with("$ ") && !core::text::is_blank(line.substr(2))) return true;
  }
  return shell_session_plugin::methods::has_prompt_line(text);
}

bool has_source_statement(std::string_view text) {
  static const core::regex::Regex statement(
      R"(^\s*(?:(?:import|def|class|function|const|let|var|return|export|package|public|private|protected|)"
      R"(static|async|fn|func)[ \t]+[^=\s]|from[ \t]+[\w.]+[ \t]+import[ \t]|module\.exports\b))");
  size_t seen = 0;
  for (std::string_view line : core::text::each_line(text)) {
    if (seen++ == kConfigLines) break;
    if (statement.is_match(line)) return true;
  }
  return false;
}

size_t estimate_toml_nesting(std::string_view text) {
  size_t deepest = 0;
  size_t header_level = 0;   // tables opened by the last header line
  std::vector<size_t> open;  // levels at which the open brackets started
  for (std::string_view line : core::text::each_line(text)) {
    const std::string_view rest = core::text::trim_ascii_start(line);
    if (open.empty() && rest.starts_with('[')) {
      header_level = 1 + static_cast<size_t>(std::count(rest.begin(), rest.end(), '.'));
      deepest = std::max(deepest, header_level);
      continue;
    }
    const auto container_level = [&] { return (open.empty() ? header_level : open.back()) + 1; };
    size_t level = container_level();
    for (char c : rest) {
      if (c == '.') {
        ++level;  // a dotted key opens a table (a float's dot only overcounts)
      } else if (c == '[' || c == '{') {
        open.push_back(++level);
      } else if ((c == ']' || c == '}') && !open.empty()) {
        level = open.back();
        open.pop_back();
      } else if (c == ',') {
        level = container_level();
      }
      deepest = std::max(deepest, level);
    }
  }
  return deepest;
}

std::optional<std::string> canonical_toml(std::string_view text) {
  if (estimate_toml_nesting(text) > kMaxNesting) return std::nullopt;
  try {
    const toml::table table = toml::parse(text);
    if (table.empty()) return std::nullopt;
    // Basic strings and no indentation: the compact, widely read form.
    const toml::format_flags flags = toml::toml_formatter::default_flags &
                                     ~toml::format_flags::indentation &
                                     ~toml::format_flags::allow_literal_strings;
    std::ostringstream os;
    os << toml::toml_formatter{table, flags};
    return std::move(os).str();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace methods

// A configuration text has at least one key line, unless no key is asked
// for at all.
core::plugin::DetectGate TomlIniPlugin::gate() const {
  if (min_keys_ == 0) return {};
  return {.patterns = {R"([a-zA-Z0-9_.\-]\s*=)"}};
}

Detection TomlIniPlugin::detect(const core::text_slicer::Slice& slice) const {
  const std::string_view t = slice.content;
  if (!methods::is_config_like(t, min_keys_)) return std::nullopt;
  // The NAME=value lines of a transcript or an environment listing are no
  // configuration file: this plugin would hand them back whole, secrets
  // included, where the transcript's or the redactor's masking applies.
  if (methods::has_command_line(t)) return std::nullopt;
  if (methods::is_env_listing(t) && !methods::canonical_toml(t)) return std::nullopt;
  // Assignments of a script or a class body ("x = 1", "self.name = name")
  // read as key lines; source code is the code plugin's.
  if (methods::has_source_statement(t) && !methods::canonical_toml(t)) return std::nullopt;
  return 0.85f;
}

std::string TomlIniPlugin::compress_text(std::string_view text) const {
  std::optional<std::string> canonical = methods::canonical_toml(text);
  if (!canonical) return std::string(text);
  std::string candidate;
  candidate.reserve(kTagLine.size() + canonical->size() + 1);
  candidate.append(kTagLine).append(*canonical);
  // The rewrite ends as the text did, so the next slice still starts a line
  // and a text without a final line feed does not gain one.
  if (text.ends_with('\n') && !candidate.ends_with('\n')) candidate.push_back('\n');
  return core::utils::roi::prefer_non_expanding(text, std::move(candidate));
}

CompressResult TomlIniPlugin::compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& /*ctx*/) const {
  CompressResult result;
  result.tokens.push_back(core::compression::Token::text_owned(compress_text(slice.content)));
  result.plugin_name = name();
  return result;
}

core::plugin::Decoded TomlIniPlugin::decode(std::string_view text,
                                            const core::dictionary_engine::Dictionary& /*dict*/) const {
  // A rewritten slice may stand anywhere in the restored text: every tag line
  // at a line start goes, every other byte stays.
  std::string out;
  size_t copied = 0;
  for (size_t at = text.find(kTagLine); at != std::string_view::npos;
       at = text.find(kTagLine, at + 1)) {
    if (at != 0 && text[at - 1] != '\n') continue;
    out.append(text.substr(copied, at - copied));
    copied = at + kTagLine.size();
  }
  if (copied == 0) return core::plugin::Decoded::unchanged();
  out.append(text.substr(copied));
  return out;
}

std::string TomlIniPlugin::normalize(std::string_view text) const {
  return methods::canonical_toml(text).value_or(std::string(text));
}

}  // namespace quellarix::plugins::toml_ini_plugin
