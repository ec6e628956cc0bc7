// The version-control tools and the settings an override layer can change.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellarix::plugins::vcs_plugin {

// The eight tools. The order is the order in which signature scoring visits
// them, so it breaks ties between equal scores.
class VcsTool {
 public:
  enum Value : uint8_t { Git, Svn, Hg, P4, Cvs, Bzr, Fossil, Darcs };

  constexpr VcsTool(Value v) : value_(v) {}  // NOLINT: used like the enum itself
  constexpr operator Value() const { return value_; }

  // "git", "svn", "hg", "p4", "cvs", "bzr", "fossil", "darcs": the word the
  // plugin writes wherever it names a tool.
  std::string_view key() const;

  // The tool for a key or one of the further names "subversion", "mercurial",
  // "perforce", "bazaar"; surrounding White_Space is ignored, ASCII case too.
  static std::optional<VcsTool> from_key(std::string_view text);

  static constexpr std::array<VcsTool, 8> all() {
    return {Git, Svn, Hg, P4, Cvs, Bzr, Fossil, Darcs};
  }

 private:
  Value value_;
};

// Per-tool word lists (signatures, command whitelists). A tool may have no
// entry at all, which differs from an empty list.
using ToolTable = std::map<VcsTool::Value, std::vector<std::string>>;

ToolTable default_signatures();
ToolTable default_command_whitelists();

// Everything an override layer can change. The defaults are the built-in ones.
struct VcsSettings {
  bool dictionaryize_paths = true;
  bool compact_leading_ws = true;
  bool collapse_blank_lines = true;
  uint64_t max_blank_lines = 1;
  ToolTable signatures = default_signatures();
  ToolTable command_whitelists = default_command_whitelists();
};

// One override file. Absent scalars change nothing; map entries replace a
// tool's whole list; the map keys stay as written until they are applied.
struct VcsOverrideConfig {
  std::optional<bool> dictionaryize_paths;
  std::optional<bool> compact_leading_ws;
  std::optional<bool> collapse_blank_lines;
  std::optional<uint64_t> max_blank_lines;
  std::map<std::string, std::vector<std::string>> command_whitelists;
  std::map<std::string, std::vector<std::string>> signatures;
  bool replace_command_whitelists = false;
  bool replace_signatures = false;
};

// Where construction writes a warning: one message, without its line feed.
using WarningSink = std::function<void(std::string_view message)>;

}  // namespace quellarix::plugins::vcs_plugin
