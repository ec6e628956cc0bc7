/*
 * Turns a command line, or the first non-blank line of some output, into a lower-case tool keyword
 * and the words from its subcommand on. The line is cut into words under shell-like quoting, and
 * the first word is reduced to a bare keyword. A version-control capability listing that keyword
 * is then looked up, and its parse hints steer the walk past leading options. A failed step ends
 * in nullopt, which the callers pass up, so a result means that a capability matched and a
 * subcommand was found.
 */
#include "core/plugin_config_loader/command_words.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/text/text.hpp"
#include "core/text/unicode.hpp"

namespace quellarix::core::plugin_config_loader {
namespace {

constexpr std::string_view kVcs = "vcs";
constexpr std::array<std::string_view, 5> kLauncherSuffixes = {".exe", ".cmd", ".bat", ".com",
                                                               ".ps1"};

// The last component of `path` with "/" as the only separator, ignoring
// empty and "." components; nullopt when there is none or it is "..".
std::optional<std::string_view> final_component(std::string_view path) {
  // Walks the components from the right, moving end back to each slash. For "bin/git/./" the parts
  // seen are empty, "." and then "git", which is returned; "/" runs out of text and gives nullopt.
  size_t end = path.size();
  while (end > 0) {
    const size_t slash = path.rfind('/', end - 1);
    const size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view part = path.substr(begin, end - begin);
    if (!part.empty() && part != ".") {
      if (part == "..") return std::nullopt;
      return part;
    }
    if (slash == std::string_view::npos) break;
    end = slash;
  }
  return std::nullopt;
}

bool is_vcs_capability(const RunRouteCapability& c) {
  return c.enabled && !c.is_fallback && (c.name == kVcs || c.route.route_group == kVcs);
}

bool lists_keyword(const RunRouteCapability& c, std::string_view keyword) {
  return std::any_of(c.route.command_keywords.begin(), c.route.command_keywords.end(),
                     [&](const std::string& k) { return text::eq_ignore_ascii_case(k, keyword); });
}

// The first `most` words of the line, split as split_command_line splits
// them; past the last word asked for only the quoting state is followed, to
// tell whether the line leaves a quote open. nullopt when it does or no word
// results.
std::optional<std::vector<std::string>> split_words(std::string_view line, size_t most) {
  enum class State { Plain, Single, Double };
  State state = State::Plain;
  std::vector<std::string> words;
  std::string word;
  size_t rest = line.size();
  // Quotes and backslashes are ASCII, so stepping by character only matters
  // for recognising white space; invalid bytes are no white space and pass
  // unchanged. No byte of a longer character is ASCII, so a run of bytes
  // that are none of the ASCII bytes a state reacts to is taken whole.
  const auto plain_byte = [](unsigned char b) {
    return b < 0x80 && b != '\'' && b != '"' && !text::is_ascii_space_byte(static_cast<char>(b));
  };
  size_t i = 0;
  while (i < line.size() && rest == line.size()) {
    const auto byte = static_cast<unsigned char>(line[i]);
    switch (state) {
      case State::Plain: {
        if (plain_byte(byte)) {
          size_t end = i + 1;
          while (end < line.size() && plain_byte(static_cast<unsigned char>(line[end]))) ++end;
          word.append(line.substr(i, end - i));
          i = end;
          break;
        }
        const text::Decoded d =
            byte < 0x80 ? text::Decoded{static_cast<char32_t>(byte), 1} : text::decode_at(line, i);
        if (text::is_white_space(d.value)) {
          // An empty word is not kept, so runs of white space add nothing, and neither does a bare
          // pair of quotes.
          if (!word.empty()) words.push_back(std::move(word));
          word.clear();
          // The limit is only tested at white space outside quotes, so the word is complete: a"b
          // c"d is the one word ab cd. With a limit of 1, "git log" sets rest to 4.
          if (words.size() == most) rest = i + d.size;
        } else if (d.value == U'\'') {
          state = State::Single;
        } else if (d.value == U'"') {
          state = State::Double;
        } else {
          word.append(line.substr(i, d.size));
        }
        i += d.size;
        break;
      }
      case State::Single: {
        // Backslash is an ordinary character here. With no closing quote the text is taken to the
        // end and the state stays Single, which the check after the loops turns into nullopt.
        const size_t close = line.find('\'', i);
        const size_t end = close == std::string_view::npos ? line.size() : close;
        word.append(line.substr(i, end - i));
        i = end;
        if (close != std::string_view::npos) {
          state = State::Plain;
          ++i;
        }
        break;
      }
      case State::Double: {
        const size_t stop = line.find_first_of("\"\\", i);
        const size_t end = stop == std::string_view::npos ? line.size() : stop;
        word.append(line.substr(i, end - i));
        i = end;
        if (stop == std::string_view::npos) break;
        if (line[i] == '"') {
          state = State::Plain;
          ++i;
        } else if (i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
          // Only an escaped quote or backslash loses its backslash: "a\"b" reads as a"b, while
          // "a\nb" keeps both the backslash and the n.
          word += line[i + 1];
          i += 2;
        } else {
          // Any other backslash stays, and the next character is read as usual.
          word += '\\';
          ++i;
        }
        break;
      }
    }
  }
  // The rest holds no word that is asked for: the same states, read by byte.
  for (size_t i = rest; i < line.size(); ++i) {
    // The state is Plain on entry, because the limit is only reached there. This scan must agree
    // with the one above on quotes and escapes, or a limited split could accept a line that a full
    // split refuses.
    const char c = line[i];
    if (state == State::Plain) {
      if (c == '\'') state = State::Single;
      if (c == '"') state = State::Double;
    } else if (state == State::Single) {
      if (c == '\'') state = State::Plain;
    } else if (c == '"') {
      state = State::Plain;
    } else if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
      ++i;
    }
  }
  if (state != State::Plain) return std::nullopt;
  if (!word.empty()) words.push_back(std::move(word));
  if (words.empty()) return std::nullopt;
  return words;
}

}  // namespace

std::optional<std::vector<std::string>> split_command_line(std::string_view line) {
  return split_words(line, SIZE_MAX);
}

// One word is wanted, yet the whole line counts: git log 'a gives nullopt because its quote stays
// open. On success split_words returns at least one word, so front() is valid.
std::optional<std::string> first_command_word(std::string_view line) {
  std::optional<std::vector<std::string>> words = split_words(line, 1);
  if (!words) return std::nullopt;
  return std::move(words->front());
}

std::optional<VcsCommandWords> parse_vcs_command_words_from_line(std::string_view line,
                                                                 RouteCapabilities capabilities) {
  std::optional<std::vector<std::string>> argv = split_command_line(line);
  if (!argv) return std::nullopt;
  return parse_vcs_command_words_from_argv(*argv, capabilities);
}

std::optional<VcsCommandWords> parse_vcs_command_words_of_output(std::string_view text,
                                                                 RouteCapabilities capabilities) {
  return parse_vcs_command_words_from_line(text::trim(text::first_non_blank_line(text)),
                                           capabilities);
}

// The parsed keyword and words are lower-case and the comparisons here are exact, so tool and
// subcommands must be given in lower case to match.
bool echoed_vcs_subcommand_is(std::string_view text, std::string_view tool,
                              std::span<const std::string_view> subcommands,
                              RouteCapabilities capabilities) {
  std::optional<VcsCommandWords> command = parse_vcs_command_words_of_output(text, capabilities);
  if (!command || command->keyword != tool || command->words.empty()) return false;
  return std::find(subcommands.begin(), subcommands.end(), command->words.front()) !=
         subcommands.end();
}

std::optional<VcsCommandWords> parse_vcs_command_words_from_argv(std::span<const std::string> argv,
                                                                 RouteCapabilities capabilities) {
  if (argv.empty()) return std::nullopt;
  std::string keyword = command_keyword_for_route(argv.front());
  std::span<const std::string> args = argv.subspan(1);
  auto capability = std::find_if(capabilities.begin(), capabilities.end(),
                                 [&](const RunRouteCapability& c) {
                                   return is_vcs_capability(c) && lists_keyword(c, keyword);
                                 });
  if (capability == capabilities.end()) return std::nullopt;
  std::optional<size_t> index = find_subcommand_index_for_route(*capability, keyword, args);
  if (!index) return std::nullopt;
  // The keyword is moved only now, after the searches that read it. The index lies inside args, so
  // the result holds at least one word.
  VcsCommandWords result{std::move(keyword), {}};
  result.words.reserve(args.size() - *index);
  for (size_t i = *index; i < args.size(); ++i) result.words.push_back(text::ascii_lower(args[i]));
  return result;
}

// The result views the text of word and must not outlive it. A word without a usable last
// component, such as "/" or "..", is kept as it stands. "/usr/bin/Git.EXE" gives "Git"; one suffix
// goes at most, so "git.cmd.exe" leaves "git.cmd".
std::string_view command_keyword_in(std::string_view word) {
  std::string_view unquoted = word;
  while (!unquoted.empty() && unquoted.front() == '"') unquoted.remove_prefix(1);
  while (!unquoted.empty() && unquoted.back() == '"') unquoted.remove_suffix(1);
  std::string_view keyword = final_component(unquoted).value_or(word);
  for (std::string_view suffix : kLauncherSuffixes) {
    if (keyword.size() >= suffix.size() &&
        text::eq_ignore_ascii_case(keyword.substr(keyword.size() - suffix.size()), suffix)) {
      keyword.remove_suffix(suffix.size());
      break;
    }
  }
  return keyword;
}

std::string command_keyword_for_route(std::string_view word) {
  return text::ascii_lower(command_keyword_in(word));
}

// The index counts from args, which excludes the tool itself. With "-c" among the options with a
// value, the arguments -c color=off --no-pager log move i from 0 to 2 to 3, and 3 is returned.
// Both sides are lower-cased, so -C and -c are the same option.
std::optional<size_t> find_subcommand_index_for_route(const RunRouteCapability& capability,
                                                      std::string_view keyword,
                                                      std::span<const std::string> args) {
  static const RunParseHints kNoHints;
  auto found = capability.run_parse_hints.find(std::string(keyword));
  const RunParseHints& hints = found == capability.run_parse_hints.end() ? kNoHints : found->second;
  std::vector<std::string> value_options;
  std::vector<std::string> inline_prefixes;
  for (const std::string& o : hints.options_with_value) value_options.push_back(text::ascii_lower(o));
  for (const std::string& p : hints.inline_value_prefixes) {
    inline_prefixes.push_back(text::ascii_lower(p));
  }

  for (size_t i = 0; i < args.size();) {
    const std::string word = text::ascii_lower(args[i]);
    std::string_view w = word;
    if (w == "--") {
      // After "--" the next word is the subcommand even when it begins with a dash; a trailing
      // "--" leaves none.
      if (i + 1 < args.size()) return i + 1;
      return std::nullopt;
    }
    if (w.starts_with("--") && w.find('=') != std::string_view::npos) {
      ++i;
      continue;
    }
    // A prefix counts only when text follows it. With "-c" listed both here and among the value
    // options, "-cfoo" is skipped alone, while a lone "-c" falls through and takes its successor.
    if (std::any_of(inline_prefixes.begin(), inline_prefixes.end(), [&](const std::string& p) {
          return p.size() < w.size() && w.starts_with(p);
        })) {
      ++i;
      continue;
    }
    if (std::find(value_options.begin(), value_options.end(), word) != value_options.end()) {
      // This may step past the end when the value is absent; the loop then stops and the answer is
      // nullopt.
      i += 2;
      continue;
    }
    if (w.starts_with('-')) {
      ++i;
      continue;
    }
    return i;
  }
  return std::nullopt;
}

}  // namespace quellarix::core::plugin_config_loader
