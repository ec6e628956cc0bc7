// Recognition of the echoed command line that often opens a tool's output:
// which tool its first word names, and, through the deployment's run-route
// capability for "vcs", which subcommand it ran.
#include <utility>

#include "core/plugin_config_loader/methods.hpp"
#include "core/text/text.hpp"
#include "plugins/vcs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_plugin {
namespace {

namespace loader = core::plugin_config_loader;
namespace text = core::text;

constexpr std::string_view kVcs = "vcs";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Byte-order marks at the very start, then trailing "\r", then White_Space at
// both ends. A mark behind indentation stays: the first word then carries it.
std::string_view clean_command_line(std::string_view line) {
  while (line.starts_with(kBom)) line.remove_prefix(kBom.size());
  return text::trim(text::trim_end_byte(line, '\r'));
}

}  // namespace

// ---- The route capability --------------------------------------------------------

const VcsRouteContext& VcsRouteContext::process() {
  static const VcsRouteContext context(loader::route_capabilities_cache());
  return context;
}

const VcsRouteContext& VcsRouteContext::of(const core::plugin::CallSwitches& switches,
                                           std::optional<VcsRouteContext>& routes_storage) {
  if (switches.route_capabilities == nullptr) return process();
  return routes_storage.emplace(*switches.route_capabilities);
}

VcsRouteContext::VcsRouteContext(loader::RouteCapabilities capabilities)
    : capabilities_(capabilities) {
  for (const loader::RunRouteCapability& c : capabilities_) {
    if (c.name == kVcs || c.route.route_group == kVcs) {
      vcs_capability_ = &c;
      break;
    }
  }
  if (vcs_capability_ == nullptr) return;
  for (const auto& [alias, target] : vcs_capability_->run_tool_aliases) {
    if (std::optional<VcsTool> tool = VcsTool::from_key(target)) {
      aliases_.insert_or_assign(text::ascii_lower(alias), *tool);
    }
  }
}

std::optional<loader::VcsCommandWords> VcsRouteContext::parse_words(std::string_view line) const {
  return loader::parse_vcs_command_words_from_line(line, capabilities_);
}

namespace methods {

std::string_view first_non_empty_line(std::string_view text) {
  return text::trim_start(text::first_non_blank_line(text));
}

std::optional<std::vector<std::string>> parse_command_line_tokens(std::string_view line) {
  return loader::split_command_line(line);
}

std::string normalize_command_keyword(std::string_view word) {
  return loader::command_keyword_for_route(word);
}

std::optional<VcsTool> vcs_tool_from_keyword(std::string_view word, const VcsRouteContext& routes) {
  // from_key ignores ASCII case itself: the lowered word is only needed to
  // look up the deployment's aliases, which most have none of.
  const auto& aliases = routes.tool_aliases();
  if (!aliases.empty()) {
    if (auto found = aliases.find(text::ascii_lower(word)); found != aliases.end()) return VcsTool(found->second);
  }
  return VcsTool::from_key(word);
}

std::string_view explicit_command_line(std::string_view text) {
  return clean_command_line(text::first_non_blank_line(text));
}

std::optional<std::string_view> first_command_word_view(std::string_view line, std::string& storage) {
  // Most first lines hold no quote, and their first word and the blanks
  // before it are plain ASCII: there the split's first word is simply the
  // first run of bytes between ASCII blanks, read without decoding. A quote
  // anywhere (which may join words or stay open) or a byte past ASCII up to
  // the word's end (which may start a Unicode blank) leaves the line to the
  // full split; bytes past ASCII after the word change nothing there.
  const auto full_split = [&]() -> std::optional<std::string_view> {
    std::optional<std::string> word = loader::first_command_word(line);
    if (!word) return std::nullopt;
    storage = std::move(*word);
    return std::string_view(storage);
  };
  if (line.find('\'') != std::string_view::npos || line.find('"') != std::string_view::npos) return full_split();
  size_t begin = 0;
  while (begin < line.size() && text::is_ascii_space_byte(line[begin])) ++begin;
  if (begin == line.size()) return std::nullopt;
  size_t end = begin;
  while (end < line.size() && !text::is_ascii_space_byte(line[end])) {
    if (static_cast<unsigned char>(line[end]) >= 0x80) return full_split();
    ++end;
  }
  return line.substr(begin, end - begin);
}

std::optional<std::string> first_command_word(std::string_view line) {
  std::string storage;
  std::optional<std::string_view> word = first_command_word_view(line, storage);
  if (!word) return std::nullopt;
  return std::string(*word);
}

std::optional<std::string_view> first_command_keyword_view(std::string_view line, std::string& storage) {
  std::optional<std::string_view> word = first_command_word_view(line, storage);
  if (!word) return std::nullopt;
  return loader::command_keyword_in(*word);
}

std::optional<std::string> first_command_keyword(std::string_view line) {
  std::optional<std::string> word = first_command_word(line);
  if (!word) return std::nullopt;
  return normalize_command_keyword(*word);
}

std::optional<VcsTool> infer_tool_from_explicit_command(std::string_view text,
                                                        const VcsRouteContext& routes) {
  const std::string_view line = explicit_command_line(text);
  if (line.empty()) return std::nullopt;
  std::string storage;
  std::optional<std::string_view> keyword = first_command_keyword_view(line, storage);
  if (!keyword) return std::nullopt;
  return vcs_tool_from_keyword(*keyword, routes);
}

std::optional<ParsedCommand> parse_command_from_raw(std::string_view text,
                                                    const VcsRouteContext& routes) {
  const std::string_view line = clean_command_line(first_non_empty_line(text));
  if (line.empty()) return std::nullopt;
  std::optional<loader::VcsCommandWords> parsed = routes.parse_words(line);
  if (!parsed || parsed->words.empty()) return std::nullopt;
  ParsedCommand command;
  command.tool = std::move(parsed->keyword);
  command.subcommand = std::move(parsed->words.front());
  command.args.assign(std::make_move_iterator(parsed->words.begin() + 1),
                      std::make_move_iterator(parsed->words.end()));
  return command;
}

bool command_is(std::string_view text, std::string_view tool, std::string_view subcommand,
                const VcsRouteContext& routes) {
  std::optional<ParsedCommand> command = parse_command_from_raw(text, routes);
  return command && command->tool == tool && command->subcommand == subcommand;
}

bool command_tool_is(std::string_view text, std::string_view tool, const VcsRouteContext& routes) {
  std::optional<ParsedCommand> command = parse_command_from_raw(text, routes);
  return command && command->tool == tool;
}

bool command_first_arg_is(std::string_view text, std::string_view subcommand, std::string_view arg,
                          const VcsRouteContext& routes) {
  std::optional<ParsedCommand> command = parse_command_from_raw(text, routes);
  return command && command->tool == "git" && command->subcommand == subcommand &&
         !command->args.empty() && command->args.front() == arg;
}

}  // namespace methods
}  // namespace quellarix::plugins::vcs_plugin
