/*
 * Each accessor holds its pattern in a function-local static, so the first call compiles it, even
 * under concurrent callers, and later calls return the same object. may_open_with_prompt is a
 * plain byte test that spares lines the three prompt patterns, so widening one of those means
 * widening it too.
 */
#include "plugins/shell_session_plugin/parser.hpp"

namespace quellarix::plugins::shell_session_plugin::parser {

using core::regex::Regex;

const Regex& bash_zsh_prompt() {
  // "bob@web:~/src$ make" matches up to and including the blank after "$", which leaves "make".
  static const Regex re(R"(^(?:[\w.-]+@[\w.-]+:?\s*[~/\w.-]*\s*[%#$>]+|\+)\s*)");
  return re;
}

const Regex& powershell_prompt() {
  static const Regex re(R"(^PS\s+[A-Z]:\\[^>]*>\s*)");
  return re;
}

const Regex& cmd_prompt() {
  static const Regex re(R"(^[A-Z]:\\[^>]*>\s*)");
  return re;
}

bool may_open_with_prompt(std::string_view line) {
  // The size test comes first because substr(1, 2) throws on an empty line.
  return line.starts_with('+') || line.starts_with("PS") || (line.size() >= 3 && line.substr(1, 2) == ":\\") ||
         line.find('@') != std::string_view::npos;
}

const Regex& ansi_cleaner() {
  static const Regex re(R"(\x1B(?:[@-Z\-_]|\[[0-?]*[ -/]*[@-~]))");
  return re;
}

const Regex& env_var_re() {
  // A name cannot hold "=", so "A=b=c" splits into "A" and "b=c".
  static const Regex re(R"(^([A-Za-z_][A-Za-z0-9_]*)=(.*)$)");
  return re;
}

const Regex& multi_space_re() {
  static const Regex re(" {2,}");
  return re;
}

const Regex& robocopy_file_re() {
  static const Regex re(R"(^\s*\d+%\s+.*?(?:File|Dir)\s+\d+\s+.*$)");
  return re;
}

// curl writes kilobytes with a lower-case "k" ("2929k") and the larger
// units in capitals; both must count as a size.
const Regex& curl_progress_re() {
  static const Regex re(R"(^\s*\d+\s+\d[\d.kKMGT]*\s+\d+\s+\d[\d.kKMGT]*\s+.*$)");
  return re;
}

const Regex& tar_file_re() {
  // The required white space keeps "xargs" from matching.
  static const Regex re(R"(^(?:x|Extracting)\s+.*$)");
  return re;
}

void ensure_patterns() {
  (void)bash_zsh_prompt();
  (void)powershell_prompt();
  (void)cmd_prompt();
  (void)ansi_cleaner();
  (void)env_var_re();
  (void)multi_space_re();
  (void)robocopy_file_re();
  (void)curl_progress_re();
  (void)tar_file_re();
}

}  // namespace quellarix::plugins::shell_session_plugin::parser
