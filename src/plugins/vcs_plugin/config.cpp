// Construction of the version-control plugin: the built-in tables, and the
// three override layers read on every construction. A broken override file
// costs a warning, never the call.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include <sys/stat.h>

#include <toml++/toml.h>

#include "core/json/reader.hpp"
#include "core/platform/files.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "plugins/vcs_plugin/plugin.hpp"
#include "utils/i18n/i18n.hpp"

namespace quellarix::plugins::vcs_plugin {
namespace {

namespace fs = std::filesystem;
namespace json = core::json;
namespace text = core::text;

// Settings start as one shared, read-only set of built-in values and pass through up to three
// layers: the file in "config", then the one in ".quellarix", then the file the environment
// variable names. Each layer's file is parsed from JSON or TOML into the same VcsOverrideConfig,
// which is laid over a fresh copy of the settings so far, so a later layer wins field by field and
// tool by tool. Parsers return error text instead of throwing, and the layer code turns it into a
// warning and keeps what it had. A plugin holds the result in settings_, but settings_of prefers
// the settings read for the current call.
constexpr std::string_view kEnvVar = "QUELLARIX_VCS_CONFIG";
// Far beyond any real override file; a bound on what one construction reads.
constexpr size_t kMaxOverrideBytes = 16 << 20;

// ---- Reading a file --------------------------------------------------------

// The system's text for an error number (strerror without its shared buffer).

struct ReadError {
  // A type of its own keeps the error apart from the content, which is a string too: the returns
  // in read_utf8_file pick success or failure by type alone.
  std::string text;
};

// The whole file, which must be UTF-8; the error text otherwise.
core::Result<std::string, ReadError> read_utf8_file(const fs::path& path) {
  // Puts a fixed code and the path before the reason, as in
  // "E_VCS_OVERRIDE_READ:config/vcs_plugin.json:" followed by the reader's text.
  auto fail = [&](std::string_view reason) {
    return ReadError{"E_VCS_OVERRIDE_READ:" + path.string() + ":" + std::string(reason)};
  };
  std::string reason;
  std::optional<std::string> content =
      core::platform::read_text_file(path, kMaxOverrideBytes, &reason);
  if (!content) return fail(reason);
  return std::move(*content);
}

// False when `folder` below `working_dir` (the process's working directory
// when empty) cannot be looked at, so that no file in it can be read either:
// a layer whose folder is missing, as it is on nearly every call, costs one
// look and no path building.
bool folder_may_exist(const fs::path& working_dir, std::string_view folder) {
  // Joined by hand to spare a path object: "/repo" gives "/repo/config", "/" gives "/config"
  // without a doubled slash, and an empty working_dir gives the relative name "config".
  std::string name = working_dir.native();
  if (!name.empty() && name.back() != '/') name += '/';
  name += folder;
  struct stat status {};
  // Success says only that something has that name, not that it is a folder. That is enough for a
  // first look, since apply_first_valid_in_layer checks each file itself.
  return ::stat(name.c_str(), &status) == 0;
}

// The part of the file name after its last dot, ASCII-lower-cased; none for a
// name without a dot or one that starts with its only dot.
std::optional<std::string> lower_extension(const fs::path& path) {
  const std::string name = path.filename().string();
  const size_t dot = name.rfind('.');
  // With the dot at position 0 the whole name is ".json" or the like, which counts as having no
  // extension, so read_override_file reports it as unsupported. "a.b.TOML" gives "toml", and
  // "name." gives an empty extension, which matches no format either.
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string_view ext = std::string_view(name).substr(dot + 1);
  if (!text::is_valid_utf8(ext)) return std::nullopt;
  return text::ascii_lower(ext);
}

// ---- JSON form -----------------------------------------------------------------

constexpr std::string_view kMembers[] = {
    "dictionaryize_paths", "compact_leading_ws",         "collapse_blank_lines",
    "max_blank_lines",     "command_whitelists",         "signatures",
    "replace_command_whitelists", "replace_signatures"};
// The numbers passed to the reader in parse_json_override are positions in kMembers, so the two
// must change together. Swapping "command_whitelists" (4) and "signatures" (5) here would still
// compile and read, but would fill each table with the other's lists.
constexpr json::RecordShape kShape{"struct VcsOverrideConfig", kMembers, 0};

json::Result<std::vector<std::string>> read_string_list(json::Value v) {
  return json::read_array<std::string>(v, json::read_string);
}

// A map of tool key -> word list; a repeated key keeps its last list.
json::Result<std::map<std::string, std::vector<std::string>>> read_tool_map(json::Value v) {
  if (!v.is_object()) return v.invalid_type("a map");
  std::map<std::string, std::vector<std::string>> out;
  for (json::Value member : v.children()) {
    auto list = read_string_list(member);
    // One bad list fails the whole map, and through the reader the whole file: no half-read table
    // reaches the settings.
    if (!list) return list.error();
    out[std::string(member.key())] = std::move(list).value();
  }
  return out;
}

// Fills the config through a RecordReader that remembers failure, so the steps run on without a
// check after each one, and finish decides at the end whether the config or an error comes out.
core::Result<VcsOverrideConfig, std::string> parse_json_override(std::string_view content) {
  auto doc = json::Document::parse(content);
  if (!doc) return doc.error().message;
  json::RecordReader r(doc.value().root(), kShape);
  VcsOverrideConfig config;
  r.optional(0, config.dictionaryize_paths, json::read_bool);
  r.optional(1, config.compact_leading_ws, json::read_bool);
  r.optional(2, config.collapse_blank_lines, json::read_bool);
  r.optional(3, config.max_blank_lines, json::read_u64);
  // The maps and the replace flags may be left out, but not given as null.
  auto present = [&](size_t i, auto& out, auto read) {
    // Once something has failed, later members are not converted, so the error already recorded is
    // not followed by another from here.
    if (auto v = r.member(i); v && r.ok()) {
      auto value = read(*v);
      if (!value) return r.fail(value.error());
      out = std::move(value).value();
    }
  };
  present(4, config.command_whitelists, read_tool_map);
  present(5, config.signatures, read_tool_map);
  present(6, config.replace_command_whitelists, json::read_bool);
  present(7, config.replace_signatures, json::read_bool);
  // The config is handed in and comes back only on success, so fields filled before an error are
  // dropped with it.
  auto result = r.finish(std::move(config));
  if (!result) return result.error().message;
  return std::move(result).value();
}

// ---- TOML form -----------------------------------------------------------------

std::string toml_type_error(std::string_view key, std::string_view expected) {
  return "invalid type for `" + std::string(key) + "`: expected " + std::string(expected);
}

// Accepts a table whose values are arrays of strings and gives one and the same error for any
// other shape, naming the top-level key but not the tool at fault. An empty array is valid and
// yields an empty list, which later replaces the tool's words with none.
core::Result<std::map<std::string, std::vector<std::string>>, std::string> toml_tool_map(
    std::string_view key, const toml::node& node) {
  const toml::table* table = node.as_table();
  if (!table) return toml_type_error(key, "a table of string arrays");
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& [tool, value] : *table) {
    const toml::array* array = value.as_array();
    if (!array) return toml_type_error(key, "a table of string arrays");
    std::vector<std::string> words;
    for (const toml::node& element : *array) {
      const auto* s = element.as_string();
      if (!s) return toml_type_error(key, "a table of string arrays");
      words.push_back(s->get());
    }
    out[std::string(tool.str())] = std::move(words);
  }
  return out;
}

// Walks the top-level keys and sorts each into its field by name. A key that matches no branch
// leaves the error empty and is passed over, without a warning.
core::Result<VcsOverrideConfig, std::string> parse_toml_override(std::string_view content,
                                                                 const fs::path& path) {
  toml::table table;
  try {
    table = toml::parse(content, path.string());
  } catch (const toml::parse_error& e) {
    std::string message(e.description());
    const toml::source_position at = e.source().begin;
    message += " at line " + std::to_string(at.line) + " column " + std::to_string(at.column);
    return message;
  }
  VcsOverrideConfig config;
  for (const auto& [key_node, value_node] : table) {
    const std::string_view key = key_node.str();
    // A named reference: lambdas may not capture structured bindings before
    // C++20 compilers all allow it (clang 14 does not).
    const toml::node& value = value_node;
    // Returns the error text, or nothing on success, and leaves the target untouched when the type
    // is wrong.
    auto flag = [&](std::optional<bool>& out) -> std::optional<std::string> {
      const auto* b = value.as_boolean();
      if (!b) return toml_type_error(key, "a boolean");
      out = b->get();
      return std::nullopt;
    };
    std::optional<std::string> error;
    if (key == "dictionaryize_paths") {
      error = flag(config.dictionaryize_paths);
    } else if (key == "compact_leading_ws") {
      error = flag(config.compact_leading_ws);
    } else if (key == "collapse_blank_lines") {
      error = flag(config.collapse_blank_lines);
    } else if (key == "max_blank_lines") {
      const auto* n = value.as_integer();
      // The sign must be checked before the cast: -1 would turn into 18446744073709551615 as a
      // uint64_t. Zero is allowed, while 2.0 is a float in TOML and is refused.
      if (!n || n->get() < 0) {
        error = toml_type_error(key, "a non-negative integer");
      } else {
        config.max_blank_lines = static_cast<uint64_t>(n->get());
      }
    } else if (key == "replace_command_whitelists" || key == "replace_signatures") {
      // Read into a temporary so that the chosen replace flag is written only when the value
      // really is a boolean.
      std::optional<bool> b;
      error = flag(b);
      if (b) (key == "replace_signatures" ? config.replace_signatures
                                          : config.replace_command_whitelists) = *b;
    } else if (key == "command_whitelists" || key == "signatures") {
      auto map = toml_tool_map(key, value);
      if (!map) {
        error = map.error();
      } else {
        (key == "signatures" ? config.signatures : config.command_whitelists) =
            std::move(map).value();
      }
    }
    // The first wrong value rejects the whole file, including fields already taken from it.
    if (error) return *error;
  }
  return config;
}

// Each map entry replaces its tool's list; unknown keys are reported and dropped.
void apply_tool_map(ToolTable& table, const std::map<std::string, std::vector<std::string>>& entries,
                    std::string_view unknown_key_message, const WarningSink& warn) {
  // Keys come in byte order, and several can name one tool, in which case the last one wins. With
  // both "subversion" and "svn" present, "svn" sorts later and its list stays; likewise "git"
  // beats "Git".
  for (const auto& [key, words] : entries) {
    std::optional<VcsTool> tool = VcsTool::from_key(key);
    if (!tool) {
      warn(utils::i18n::t1(unknown_key_message, key));
      continue;
    }
    // The list is replaced, not extended: an override that gives git a single word leaves git with
    // that word alone, while tools it does not mention keep their rows. After a replace flag has
    // emptied the table, this creates the row anew.
    table[*tool] = words;
  }
}

}  // namespace

// ---- Tools and tables --------------------------------------------------------------

std::string_view VcsTool::key() const {
  // Indexed by the tool's numeric value, so the order must follow the values of the VcsTool
  // constants, and a new tool needs its key at the matching place.
  static constexpr std::string_view kKeys[] = {"git", "svn", "hg", "p4", "cvs", "bzr", "fossil", "darcs"};
  return kKeys[value_];
}

// Takes a key or a long name in any ASCII case, with blanks around it: " GIT " gives Git and
// "Subversion" gives Svn. A new tool or name must also pass the length and first-letter filters
// below, or it is turned away before any comparison.
std::optional<VcsTool> VcsTool::from_key(std::string_view text) {
  // Compared without a lowered copy: most words asked about name no tool.
  const std::string_view word = text::trim(text);
  // Every key and name is two to ten letters long and opens with one of
  // "bcdfghmps" in either case: most words asked about are settled there.
  if (word.size() < 2 || word.size() > 10) return std::nullopt;
  // Setting bit 0x20 lowers an ASCII capital: 'S' (0x53) becomes 's' (0x73). So "ls" ends here,
  // while "git" goes on to the comparisons.
  switch (word.front() | 0x20) {
    case 'b': case 'c': case 'd': case 'f': case 'g': case 'h': case 'm': case 'p': case 's': break;
    default: return std::nullopt;
  }
  const auto is = [&](std::string_view key) { return text::eq_ignore_ascii_case(word, key); };
  for (VcsTool tool : all()) {
    if (is(tool.key())) return tool;
  }
  if (is("subversion")) return Svn;
  if (is("mercurial")) return Hg;
  if (is("perforce")) return P4;
  if (is("bazaar")) return Bzr;
  return std::nullopt;
}

// Phrases per tool, written in lower case. An override file swaps out a tool's whole row, so one
// that wants to add a phrase has to repeat those it wants to keep.
ToolTable default_signatures() {
  return {
      {VcsTool::Git, {"on branch", "not a git repository", "diff --git"}},
      {VcsTool::Svn, {"svn:", "checked out revision", "subversion"}},
      {VcsTool::Hg, {"mercurial", "changeset:", "abort: no repository found"}},
      {VcsTool::P4, {"perforce", "client error:", "... //"}},
      {VcsTool::Cvs, {"cvs [", "cvs checkout", "cvs update"}},
      {VcsTool::Bzr, {"bzr:", "bazaar", "no working tree"}},
      {VcsTool::Fossil, {"fossil", "project-name:", "checkout:"}},
      {VcsTool::Darcs, {"darcs", "no repository present", "whatsnew"}},
  };
}

// Subcommands per tool, in each tool's own vocabulary: the same job is "blame" for Git and Svn but
// "annotate" for Hg and Cvs, so rows cannot be copied from one tool to another unchecked.
ToolTable default_command_whitelists() {
  return {
      {VcsTool::Git,
       {"status", "diff", "log", "show", "branch", "checkout", "switch", "merge", "rebase", "reset",
        "stash", "fetch", "pull", "push", "remote", "tag", "cherry-pick", "revert", "blame",
        "bisect", "restore", "clean", "submodule"}},
      {VcsTool::Svn,
       {"status", "diff", "log", "info", "add", "delete", "move", "copy", "commit", "update",
        "checkout", "revert", "merge", "switch", "resolve", "cleanup", "blame", "propget",
        "proplist", "list", "cat", "mkdir", "export", "import", "lock", "unlock", "relocate",
        "propset"}},
      {VcsTool::Hg,
       {"status", "diff", "log", "summary", "add", "remove", "rename", "commit", "update",
        "branch", "pull", "push", "annotate", "graft", "rebase", "shelve", "unshelve", "revert",
        "cat", "heads", "outgoing", "incoming", "backout", "uncommit", "forget", "parents", "tip",
        "tags", "clone", "branches", "merge", "rollback", "phase", "bookmarks", "copy", "move",
        "purge", "archive", "verify", "identify", "paths", "config", "summarize", "transplant"}},
      {VcsTool::P4,
       {"opened", "changes", "describe", "diff", "submit", "sync", "edit", "add", "delete",
        "revert", "integrate", "resolve", "reconcile", "shelve", "unshelve", "files", "client",
        "fstat", "print", "where", "info", "have", "label", "labels", "dirs", "users", "move",
        "copy", "branches", "tag", "passwd", "protect", "triggers", "depot", "diff2"}},
      {VcsTool::Cvs,
       {"status", "diff", "log", "add", "remove", "commit", "update", "checkout", "tag",
        "annotate", "edit", "unedit", "release", "history"}},
      {VcsTool::Bzr,
       {"status", "diff", "log", "add", "remove", "commit", "update", "branch", "pull", "push",
        "merge", "resolve", "missing", "revert"}},
      {VcsTool::Fossil,
       {"status", "diff", "timeline", "changes", "add", "rm", "commit", "update", "sync",
        "checkout", "merge", "stash", "undo", "tag"}},
      {VcsTool::Darcs,
       {"whatsnew", "status", "diff", "log", "changes", "record", "pull", "push", "rebase", "add",
        "remove", "revert", "tag", "amend", "amend-record", "obliterate"}},
  };
}

// ---- Construction ---------------------------------------------------------------------

namespace {

// The settings the override layers make where the process runs now.
std::shared_ptr<const VcsSettings> read_layers() {
  // Nearly every call runs where neither layer folder exists: a look at
  // each, relative to the working directory, spares asking for its name.
  std::optional<fs::path> working_dir;
  // If either folder is there, the absolute working directory is fetched and settings_for_call
  // looks at both again under it. If neither is, working_dir stays empty and both folder layers
  // are skipped.
  if (folder_may_exist(fs::path(), "config") || folder_may_exist(fs::path(), ".quellarix")) {
    std::error_code ec;
    // The error_code form does not throw. On failure the folder layers drop out, but the file
    // named by the environment still applies.
    fs::path cwd = fs::current_path(ec);
    if (!ec) working_dir = std::move(cwd);
  }
  std::optional<std::string_view> env_value;
  // getenv needs a terminated name, which data() gives because kEnvVar views a whole literal. A
  // value that is not UTF-8 counts as unset. The view points into the environment itself and is
  // used up before this function returns.
  if (const char* raw = std::getenv(kEnvVar.data()); raw && text::is_valid_utf8(raw)) {
    env_value = raw;
  }
  return VcsPlugin::settings_for_call(working_dir, env_value);
}

}  // namespace

// Looks at the folders and the environment anew for each instance, so an edited override file
// takes effect with the next one built.
VcsPlugin::VcsPlugin() : settings_(read_layers()) {}

// With neither a directory nor an environment value, no layer is tried, so this reads no file,
// warns of nothing and shares the built-in settings.
VcsPlugin::VcsPlugin(BuiltIn) : settings_(layered_settings(std::nullopt, std::nullopt, warn_to_stderr)) {}

// This instance's own settings_ stay built-in for its whole life. Override files reach its calls
// only through the environment in the call's context, by way of read_surroundings and settings_of.
std::unique_ptr<VcsPlugin> VcsPlugin::process_wide() { return std::unique_ptr<VcsPlugin>(new VcsPlugin(BuiltIn{})); }

// The type is erased here, and settings_of casts it back to VcsSettings. The two must agree on the
// type, as the compiler cannot check it.
std::shared_ptr<const void> VcsPlugin::read_surroundings() const { return read_layers(); }

// The settings read for this call come first; without an environment, or when it holds nothing for
// this plugin, the instance's own are used. The result is a reference, so it must not outlive the
// context's environment or the plugin.
const VcsSettings& VcsPlugin::settings_of(const core::plugin::PluginContext& ctx) const {
  const void* read = ctx.environment != nullptr ? ctx.environment->read_of(*this) : nullptr;
  return read != nullptr ? *static_cast<const VcsSettings*>(read) : *settings_;
}

std::shared_ptr<const VcsSettings> VcsPlugin::settings_for_call(const std::optional<fs::path>& working_dir,
                                                                std::optional<std::string_view> env_value) {
  return layered_settings(working_dir, env_value, warn_to_stderr);
}

VcsPlugin::VcsPlugin(VcsSettings settings) : settings_(std::make_shared<const VcsSettings>(std::move(settings))) {}

// Returns a copy, so the caller can change it without touching the shared settings.
VcsSettings VcsPlugin::settings_from_layers(const std::optional<fs::path>& working_dir,
                                            std::optional<std::string_view> env_value,
                                            const WarningSink& warn) {
  return *layered_settings(working_dir, env_value, warn);
}

// Order decides precedence. If the "config" file sets max_blank_lines to 2 and the ".quellarix"
// file sets it to 1, the result is 1, and an environment file that leaves the field out does not
// change that.
std::shared_ptr<const VcsSettings> VcsPlugin::layered_settings(const std::optional<fs::path>& working_dir,
                                                               std::optional<std::string_view> env_value,
                                                               const WarningSink& warn) {
  // The plugin is built for every call, and almost always no layer exists:
  // those calls share one copy of the built-in tables.
  static const std::shared_ptr<const VcsSettings> built_in = std::make_shared<const VcsSettings>();
  // Only this pointer moves from layer to layer. The object behind it may be the shared built-in
  // one, so it is never written to; overridden makes a new one instead.
  std::shared_ptr<const VcsSettings> settings = built_in;
  if (working_dir && folder_may_exist(*working_dir, "config")) {
    const fs::path repo[] = {*working_dir / "config" / "vcs_plugin.json",
                             *working_dir / "config" / "vcs_plugin.toml"};
    apply_first_valid_in_layer(settings, repo, "repo", warn);
  }
  if (working_dir && folder_may_exist(*working_dir, ".quellarix")) {
    const fs::path local[] = {*working_dir / ".quellarix" / "vcs_plugin.json",
                              *working_dir / ".quellarix" / "vcs_plugin.toml"};
    apply_first_valid_in_layer(settings, local, "local", warn);
  }
  if (env_value && !text::is_blank(*env_value)) {
    // The value names the file exactly as set: it is not trimmed.
    auto config = read_override_file(fs::path(std::string(*env_value)));
    // A named file that cannot be read is worth a warning here, whereas the folder layers pass
    // over a missing file in silence. Either way the settings from the earlier layers stand.
    if (config) {
      settings = overridden(*settings, config.value(), warn);
    } else {
      warn(utils::i18n::t1("vcs_invalid_env_config", config.error()));
    }
  }
  return settings;
}

// The content is read before the extension is looked at, so an unreadable file reports the read
// error even when its format is unsupported too.
core::Result<VcsOverrideConfig, std::string> VcsPlugin::read_override_file(const fs::path& path) {
  auto content = read_utf8_file(path);
  if (!content) return content.error().text;
  const std::optional<std::string> ext = lower_extension(path);
  if (ext == "json") return parse_json_override(content.value());
  if (ext == "toml") return parse_toml_override(content.value(), path);
  return std::string("Unsupported VCS config format");
}

// Takes at most one file per layer, in the order given: a valid JSON file means the TOML file
// beside it is not even opened. A broken JSON file costs a warning and the TOML file gets its
// turn.
void VcsPlugin::apply_first_valid_in_layer(std::shared_ptr<const VcsSettings>& settings,
                                           std::span<const fs::path> candidates,
                                           std::string_view layer, const WarningSink& warn) {
  bool saw_invalid = false;
  for (const fs::path& path : candidates) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // Missing is the normal case and is skipped without a warning; so is a file whose status
    // cannot be read.
    if (ec || !fs::exists(status)) continue;
    auto config = read_override_file(path);
    if (config) {
      settings = overridden(*settings, config.value(), warn);
      return;
    }
    warn(utils::i18n::t3("vcs_invalid_layer_config", layer, path.string(), config.error()));
    saw_invalid = true;
  }
  // Reached only when no candidate was valid. A lone broken JSON file thus gives two warnings, one
  // for the file and one for the layer, while a layer without files gives none.
  if (saw_invalid) warn(utils::i18n::t1("vcs_no_valid_layer_config", layer));
}

// Copies first and changes the copy, since the base may be shared with other plugins and calls.
std::shared_ptr<const VcsSettings> VcsPlugin::overridden(const VcsSettings& base, const VcsOverrideConfig& config,
                                                         const WarningSink& warn) {
  auto changed = std::make_shared<VcsSettings>(base);
  apply_overrides(*changed, config, warn);
  return changed;
}

void VcsPlugin::apply_overrides(VcsSettings& settings, const VcsOverrideConfig& config,
                                const WarningSink& warn) {
  // Clearing must come before the maps are applied, or it would wipe out the rows just given. With
  // replace_signatures set and a list for git alone, git is the only tool left with signatures;
  // with the flag and no map, the table ends up empty.
  if (config.replace_command_whitelists) settings.command_whitelists.clear();
  if (config.replace_signatures) settings.signatures.clear();
  // An unset field keeps the base value, so a file that says false differs from one that says
  // nothing.
  if (config.dictionaryize_paths) settings.dictionaryize_paths = *config.dictionaryize_paths;
  if (config.compact_leading_ws) settings.compact_leading_ws = *config.compact_leading_ws;
  if (config.collapse_blank_lines) settings.collapse_blank_lines = *config.collapse_blank_lines;
  if (config.max_blank_lines) settings.max_blank_lines = *config.max_blank_lines;
  apply_tool_map(settings.command_whitelists, config.command_whitelists,
                 "vcs_unknown_tool_whitelist", warn);
  apply_tool_map(settings.signatures, config.signatures, "vcs_unknown_tool_signatures", warn);
}

void VcsPlugin::warn_to_stderr(std::string_view message) {
  // The newline is joined on first so that message and line end go out in a single write, and the
  // explicit length means the view need not be terminated.
  std::string line(message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace quellarix::plugins::vcs_plugin
