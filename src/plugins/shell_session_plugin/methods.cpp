#include "plugins/shell_session_plugin/methods.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "core/regex/regex.hpp"
#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "plugins/shell_session_plugin/parser.hpp"

namespace quellarix::plugins::shell_session_plugin {
namespace methods {
namespace {

namespace text = core::text;

// A masked value shows its first characters only when it is at least this
// long in bytes and in characters: four characters of a short password are
// most of it, and of a few wide characters all of it.
constexpr size_t kMinBytesForPrefix = 16;
constexpr size_t kMinCharsForPrefix = 11;
constexpr size_t kPrefixChars = 4;

// A path-shaped value ("/usr/lib", "C:\tools") is configuration, not a secret.
bool is_path_value(std::string_view value) {
  return value.starts_with('/') || value.find(":\\") != std::string_view::npos;
}

// One line of the transcript: as read (line end removed) and whether it had
// a line feed.
struct RawLine {
  std::string_view text;
  bool had_lf = false;
};

// Cut after every line feed; one carriage return left at the end of a piece
// goes too, also on a last line without a line feed. A final line feed
// starts no further line.
std::vector<RawLine> read_lines(std::string_view s) {
  std::vector<RawLine> lines;
  for (const auto& [content, end] : text::split_lines_with_ends(s)) {
    RawLine line{content, !end.empty()};
    if (end.empty() && line.text.ends_with('\r')) line.text.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

// The line with its escape sequences deleted, as every prompt test sees it.
std::string cleaned_line(std::string_view line) {
  // Most lines carry no escape byte; they skip the pattern.
  if (line.find('\x1b') == std::string_view::npos) return std::string(line);
  return parser::ansi_cleaner().replace_all_literal(line, "");
}

const core::regex::Regex* matching_prompt(std::string_view cleaned) {
  if (!parser::may_open_with_prompt(cleaned)) return nullptr;
  for (const core::regex::Regex* re :
       {&parser::bash_zsh_prompt(), &parser::powershell_prompt(), &parser::cmd_prompt()}) {
    if (re->is_match(cleaned)) return re;
  }
  return nullptr;
}

// The working state of one transcript.
class BlockCutter {
 public:
  void feed(const RawLine& line) {
    const std::string cleaned = cleaned_line(line.text);
    if (const core::regex::Regex* prompt = matching_prompt(cleaned)) {
      on_prompt(line, cleaned, *prompt);
    } else {
      on_output(line, cleaned);
    }
  }

  std::vector<std::string> finish() {
    flush_folds();
    flush_empty_prompts();
    end_block();
    return std::move(blocks_);
  }

 private:
  void on_prompt(const RawLine& line, std::string_view cleaned, const core::regex::Regex& prompt) {
    flush_folds();
    const std::string_view command = text::trim(cleaned.substr(prompt.find(cleaned)->end));
    if (command.empty()) {
      text::saturating_increment(empty_prompts_);
      pending_prompt_.assign(line.text);
      return;
    }
    flush_empty_prompts();
    end_block();
    write(line.text, line.had_lf);
    type_ = parse_command_type(command);
  }

  void on_output(const RawLine& line, std::string_view cleaned) {
    flush_empty_prompts();
    if (cleaned.starts_with(" Volume in drive") || cleaned.starts_with(" Volume Serial Number")) return;
    if (is_windows_total(cleaned)) {
      if (type_ == CommandType::Listing) return squeeze(cleaned, line.had_lf);
      if (type_ == CommandType::Robocopy) return robocopy(line, cleaned);
      return;  // the totals of a listing some other command printed
    }
    switch (type_) {
      case CommandType::Environment:
        return environment(line, cleaned);
      case CommandType::Listing:
      case CommandType::ProcessList:
      case CommandType::DiskUsage:
        return squeeze(cleaned, line.had_lf);
      case CommandType::Robocopy:
        return robocopy(line, cleaned);
      case CommandType::Download:
        if (parser::curl_progress_re().is_match(cleaned)) return text::saturating_increment(progress_rows_);
        return pass(line);
      case CommandType::Archive:
        if (is_quiet_archive_file_line(cleaned)) return text::saturating_increment(archive_files_);
        return pass(line);
      default:
        return pass(line);
    }
  }

  // "  3 File(s)  1,234 bytes" / "  2 Dir(s)  9,876 bytes free".
  static bool is_windows_total(std::string_view cleaned) {
    const std::string_view rest = text::trim_start(cleaned);
    return !rest.empty() && rest.front() >= '0' && rest.front() <= '9' &&
           text::contains_any(cleaned, {" File(s) ", " Dir(s) "});
  }

  // unzip indents its "inflating:" lines, so they are recognised after
  // leading white space too.
  static bool is_quiet_archive_file_line(std::string_view cleaned) {
    const bool file_line = parser::tar_file_re().is_match(cleaned) ||
                           text::trim_start(cleaned).starts_with("inflating:") ||
                           cleaned.starts_with("x ");
    if (!file_line) return false;
    return !text::contains_any(text::ascii_lower(cleaned), {"tar:", "error", "warning", "cannot", "failed"});
  }

  void robocopy(const RawLine& line, std::string_view cleaned) {
    if (parser::robocopy_file_re().is_match(cleaned)) return text::saturating_increment(robocopy_files_);
    pass(line);
  }

  void squeeze(std::string_view cleaned, bool had_lf) {
    write(parser::multi_space_re().replace_all_literal(cleaned, " "), had_lf);
  }

  void environment(const RawLine& line, std::string_view cleaned) {
    const std::optional<core::regex::Captures> var = parser::env_var_re().captures(cleaned);
    if (!var) return pass(line);
    const std::string_view name = var->str(1);
    const std::string_view value = var->str(2);
    if (!env_value_needs_mask(name, value)) return write(line.text, line.had_lf);
    write(masked_env_line(name, value), line.had_lf);
  }

  void pass(const RawLine& line) {
    flush_folds();
    write(line.text, line.had_lf);
  }

  void write(std::string_view s, bool had_lf) {
    current_.append(s);
    if (had_lf) current_.push_back('\n');
  }

  void flush_folds() {
    flush_fold(robocopy_files_, "  [... skipped {} file lines ...]\n");
    flush_fold(progress_rows_, "  [... compressed {} progress bar updates ...]\n");
    flush_fold(archive_files_, "  [... extracted {} files ...]\n");
  }

  void flush_fold(int32_t& count, std::string_view note) {
    if (count <= 0) return;
    const size_t at = note.find("{}");
    current_.append(note.substr(0, at));
    current_.append(std::to_string(count));
    current_.append(note.substr(at + 2));
    count = 0;
  }

  void flush_empty_prompts() {
    if (empty_prompts_ == 1) {
      current_.append(pending_prompt_);
      current_.push_back('\n');
    } else if (empty_prompts_ > 1) {
      current_.append(pending_prompt_);
      current_.append(" [");
      current_.append(std::to_string(empty_prompts_));
      current_.append(" empty prompts skipped]\n");
    }
    empty_prompts_ = 0;
  }

  void end_block() {
    if (current_.empty()) return;
    blocks_.push_back(std::move(current_));
    current_.clear();
  }

  std::vector<std::string> blocks_;
  std::string current_;
  CommandType type_ = CommandType::Other;
  std::string pending_prompt_;
  int32_t empty_prompts_ = 0;
  int32_t robocopy_files_ = 0;
  int32_t progress_rows_ = 0;
  int32_t archive_files_ = 0;
};

struct CommandWord {
  std::string_view word;
  CommandType type;
};

constexpr CommandWord kCommandWords[] = {
    {"env", CommandType::Environment},     {"set", CommandType::Environment},
    {"export", CommandType::Environment},  {"ls", CommandType::Listing},
    {"ll", CommandType::Listing},          {"la", CommandType::Listing},
    {"dir", CommandType::Listing},         {"robocopy", CommandType::Robocopy},
    {"curl", CommandType::Download},       {"wget", CommandType::Download},
    {"xcopy", CommandType::Xcopy},         {"tree", CommandType::Tree},
    {"ps", CommandType::ProcessList},      {"get-process", CommandType::ProcessList},
    {"top", CommandType::Top},             {"find", CommandType::Find},
    {"tar", CommandType::Archive},         {"zip", CommandType::Archive},
    {"unzip", CommandType::Archive},       {"df", CommandType::DiskUsage},
    {"du", CommandType::DiskUsage},
};

}  // namespace

std::vector<std::string> compress_shell_session_blocks(std::string_view text) {
  parser::ensure_patterns();
  BlockCutter cutter;
  for (const RawLine& line : read_lines(text)) cutter.feed(line);
  return cutter.finish();
}

CommandType parse_command_type(std::string_view command) {
  std::string_view rest = text::trim(command);
  // Leading "NAME=value " assignments are not the command; "-x=y" is an
  // option, not an assignment.
  for (size_t blank = rest.find(' '); blank != std::string_view::npos; blank = rest.find(' ')) {
    const std::string_view head = rest.substr(0, blank);
    if (head.find('=') == std::string_view::npos || head.starts_with('-')) break;
    rest = text::trim(rest.substr(blank + 1));
  }
  const std::vector<std::string_view> words = text::split_whitespace(rest);
  if (words.empty()) return CommandType::Other;
  const std::string word = text::ascii_lower(words.front());
  for (const CommandWord& entry : kCommandWords) {
    if (entry.word == word) return entry.type;
  }
  return CommandType::Other;
}

bool env_value_needs_mask(std::string_view name, std::string_view value) {
  const std::string lowered = text::ascii_lower(name);
  const bool sensitive = text::contains_any(lowered, {"secret", "key", "token", "pass", "auth", "cert"});
  if (sensitive) {
    if (value.empty()) return false;
    if (value.size() <= 10) return true;
    if (text::contains_any(lowered, {"secret", "token", "key"})) return true;
    return !is_path_value(value);
  }
  return value.size() > 30 && !is_path_value(value);
}

bool has_prompt_line(std::string_view text) {
  for (std::string_view line : text::each_line(text)) {
    // A line without an escape byte is its own cleaned form: test it before
    // copying it.
    if (line.find('\x1b') == std::string_view::npos && !parser::may_open_with_prompt(line)) continue;
    const std::string cleaned = cleaned_line(line);
    const core::regex::Regex* prompt = matching_prompt(cleaned);
    if (!prompt) continue;
    const std::optional<core::regex::Match> m = prompt->find(cleaned);
    // A shell trace ("+ make") is the prompt pattern's other branch; traces
    // fill CI logs too, so only a real prompt counts here.
    if (std::string_view(cleaned).substr(m->start).starts_with('+')) continue;
    if (!text::is_blank(std::string_view(cleaned).substr(m->end))) return true;
  }
  return false;
}

std::string masked_env_line(std::string_view name, std::string_view value) {
  std::string out(name);
  out.push_back('=');
  if (value.size() >= kMinBytesForPrefix && core::text::char_count(value) >= kMinCharsForPrefix) {
    out.append(core::text::take_chars(value, kPrefixChars));
  }
  out.append("[REDACTED]");
  return out;
}

}  // namespace methods

namespace {

const core::regex::LiteralSet& prompt_hints() {
  static const core::regex::LiteralSet set({"$ ", "# ", "> ", "PS ", "~$", "C:\\"});
  return set;
}

}  // namespace

// detect's prompt hints.
core::plugin::DetectGate ShellSessionPlugin::gate() const {
  return {.literals = {"$ ", "# ", "> ", "PS ", "~$", "C:\\"}};
}

core::plugin::Detection ShellSessionPlugin::detect(const core::text_slicer::Slice& slice) const {
  if (!prompt_hints().contains_any(slice.content)) return std::nullopt;
  // A prompt with a command is the transcript's own mark: the text is one,
  // whatever paths, records or listings its commands printed.
  if (methods::has_prompt_line(slice.content)) return kTranscriptConfidence;
  return kHintConfidence;
}

core::plugin::CompressResult ShellSessionPlugin::compress(
    const core::text_slicer::Slice& slice, const core::plugin::PluginContext& /*ctx*/) const {
  core::plugin::CompressResult result;
  result.plugin_name = kName;
  std::vector<std::string> blocks = methods::compress_shell_session_blocks(slice.content);
  // A transcript made only of dropped lines (a listing banner, totals) would
  // vanish: it comes back whole instead.
  if (blocks.empty() && !slice.content.empty()) blocks.emplace_back(slice.content);
  for (std::string& block : blocks) {
    result.tokens.push_back(core::compression::Token::text_owned(std::move(block)));
  }
  return result;
}

std::vector<std::string_view> ShellSessionPlugin::next_plugins() const {
  return {"rust_go", "git_diff", "kubernetes_docker", "pytest", "nodejs", "terraform", "maven", "bazel"};
}

}  // namespace quellarix::plugins::shell_session_plugin
