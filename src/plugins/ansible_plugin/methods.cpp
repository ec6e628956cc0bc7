#include "plugins/ansible_plugin/methods.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "plugins/ansible_plugin/types.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/infra_tools_common/methods.hpp"

namespace quellarix::plugins::ansible_plugin {
namespace {

namespace kit = infra_tools_common;
namespace text = core::text;
using core::regex::Captures;
using core::regex::Regex;

const Regex& task_re() {
  static const Regex re(R"(^TASK \[(.+?)\])");
  return re;
}

const Regex& handler_re() {
  static const Regex re(R"(^RUNNING HANDLER \[(.+?)\])");
  return re;
}

// status, host, and whatever follows the "=>" arrow.
const Regex& host_re() {
  static const Regex re(R"(^(ok|changed|failed|unreachable|skipping): \[([^\]]+)\](?:\s*=>\s*(.+))?)");
  return re;
}

// The pattern's captures in a line that opens with `opening`, which each
// of its matches does; nothing without it.
std::optional<Captures> opens_with(std::string_view line, std::string_view opening, const Regex& re) {
  if (!line.starts_with(opening)) return std::nullopt;
  return re.captures(line);
}

// host_re's captures; the pattern runs only on a line opening with a status
// word and ": [".
std::optional<Captures> host_result(std::string_view line) {
  static constexpr std::string_view kOpenings[] = {"ok: [", "changed: [", "failed: [", "unreachable: [",
                                                   "skipping: ["};
  for (std::string_view opening : kOpenings) {
    if (line.starts_with(opening)) return host_re().captures(line);
  }
  return std::nullopt;
}

const Regex& recap_re() {
  static const Regex re(R"(^(\S+)\s+:\s+(.+)$)");
  return re;
}

const Regex& item_host_re() {
  static const Regex re(R"(^([^\[]+)\[([^\]]+)\]$)");
  return re;
}

const Regex& msg_re() {
  static const Regex re(R"re("msg"\s*:\s*"([^"]+)")re");
  return re;
}

const Regex& item_re() {
  static const Regex re(R"(^\(item=([^)]+)\))");
  return re;
}

const Regex& loc_re() {
  static const Regex re(R"('([^']+)': line (\d+), column (\d+))");
  return re;
}

// Searched in an ASCII-lower-cased copy, so non-ASCII bytes never fold.
const core::regex::LiteralSet& detect_needles() {
  static const core::regex::LiteralSet set({"play [", "task [", "play recap", "ansible-playbook"});
  return set;
}

const core::regex::LiteralSet& detail_error_words() {
  static const core::regex::LiteralSet set({"error", "exception", "stderr", "traceback"});
  return set;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

// Where results that arrive before any task header are filed.
constexpr std::string_view kUnknownTask = "?";

// Status to host labels, both in byte order of the status.
using StatusGroups = std::map<std::string, std::vector<std::string>>;

// What one pass over a playbook run collects.
struct RunState {
  kit::LineList out;
  std::string task;
  std::vector<std::string> task_order;
  std::set<std::string> known_tasks;
  std::map<std::string, StatusGroups> results;
  std::map<std::string, std::vector<std::string>> details;
  std::vector<std::string> recap;
  bool in_recap = false;
  bool in_error_block = false;

  void enter_task(std::string name) {
    task = std::move(name);
    note_task(task);
    in_error_block = false;
  }

  void note_task(const std::string& name) {
    if (!name.empty() && known_tasks.insert(name).second) task_order.push_back(name);
  }

  void add_result(const Captures& m, std::string_view line) {
    const std::string status(m.str(1));
    std::string label(m.str(2));
    const std::optional<std::string_view> tail = m.get(3);
    std::optional<std::string> item;
    if (tail) item = methods::compact_ansible_loop_item(*tail);
    if (item) label += "[" + *item + "]";
    if (task.empty() && (status == "failed" || status == "unreachable")) {
      // A slice can start after its task header; a failure filed under no
      // task would never be written, so it stays as the line it was.
      out.emplace_back(line);
      return;
    }
    // The other results of such a slice are shown under a task of no name.
    const std::string key = task.empty() ? std::string(kUnknownTask) : task;
    note_task(key);
    results[key][status].push_back(std::move(label));
    if (tail && !item) {
      if (std::optional<std::string> detail = methods::compact_ansible_detail(status, *tail)) {
        details[key].push_back(std::move(*detail));
      }
    }
  }

  void read_line(std::string_view line) {
    if (line.starts_with("PLAY RECAP")) {
      in_recap = true;
      in_error_block = false;
    } else if (line.starts_with("PLAY [")) {
      // A later play (the next run of a CI job, say) has tasks and results
      // of its own; the recap before it is over.
      in_recap = false;
      in_error_block = false;
    } else if (const std::optional<Captures> t = opens_with(line, "TASK [", task_re())) {
      enter_task(std::string(t->str(1)));
    } else if (const std::optional<Captures> h = opens_with(line, "RUNNING HANDLER [", handler_re())) {
      enter_task("HANDLER " + std::string(h->str(1)));
    } else if (in_recap) {
      if (const std::optional<Captures> r = recap_re().captures(line)) {
        recap.push_back(std::string(r->str(1)) + " " + kit::compact_spaces(r->str(2)));
      } else if (kit::is_error_line(line)) {
        // Only recap rows are read after the recap, but an error printed
        // there (a later run's failure) must not vanish with the noise.
        out.emplace_back(line);
      }
    } else if (const std::optional<Captures> m = host_result(line)) {
      add_result(*m, line);
    } else if (kit::is_error_line(line)) {
      out.emplace_back(line);
      in_error_block = true;
    } else if (in_error_block && !line.empty()) {
      out.push_back(kit::compact_spaces(line));
    }
  }

  void write_tasks() {
    for (const std::string& name : task_order) {
      const auto found = results.find(name);
      if (found == results.end()) continue;
      std::vector<std::string> groups;
      for (const auto& [status, labels] : found->second) {
        groups.push_back(status + ":" + methods::compact_ansible_hosts(labels));
      }
      std::string task_line = "TASK [" + name + "] " + join(groups, " ");
      if (const auto d = details.find(name); d != details.end() && !d->second.empty()) {
        task_line += " detail:" + join(d->second, "; ");
      }
      out.push_back(std::move(task_line));
    }
    if (!recap.empty()) out.push_back("RECAP: " + join(recap, " | "));
  }
};

}  // namespace

namespace methods {

std::string compact_ansible(std::string_view text) {
  RunState state;
  kit::push_anchor(state.out, text);
  if (text.find("ERROR! Syntax Error") != std::string_view::npos) {
    state.out.push_back(compact_ansible_syntax_error(text));
    return kit::fallback_if_anchor_only(std::move(state.out), text);
  }
  for (std::string_view raw : text::split_lines(text)) state.read_line(text::trim(raw));
  state.write_tasks();
  return kit::fallback_if_anchor_only(std::move(state.out), text);
}

std::string compact_ansible_syntax_error(std::string_view text) {
  std::string reason = "unknown syntax problem";
  bool header_seen = false;
  for (std::string_view raw : text::split_lines(text)) {
    const std::string_view line = text::trim(raw);
    if (line.size() >= 6 && line.starts_with("ERROR!")) {
      header_seen = true;
      continue;
    }
    if (!header_seen || line.empty() || line.starts_with("The ")) continue;
    reason = kit::compact_spaces(line);
    break;
  }
  std::string out = "ERROR! YAML syntax: " + reason;
  if (const std::optional<Captures> loc = loc_re().captures(text)) {
    out += " @";
    out += loc->str(1);
    out += ':';
    out += loc->str(2);
    out += ':';
    out += loc->str(3);
  }
  return out;
}

std::string compact_ansible_hosts(const std::vector<std::string>& labels) {
  std::vector<std::string> entries;
  std::map<std::string, std::vector<std::string>> items_by_host;
  for (const std::string& label : labels) {
    if (const std::optional<Captures> m = item_host_re().captures(label)) {
      items_by_host[std::string(m->str(1))].emplace_back(m->str(2));
    } else {
      entries.push_back(label);
    }
  }
  for (const auto& [host, items] : items_by_host) entries.push_back(host + "[" + join(items, ",") + "]");
  return join(entries, ",");
}

std::optional<std::string> compact_ansible_detail(std::string_view status, std::string_view text) {
  const std::string_view body = text::trim(text);
  if (body.empty()) return std::nullopt;
  if (const std::optional<Captures> m = msg_re().captures(body)) return "msg=" + kit::compact_spaces(m->str(1));
  if (status == "unreachable" || status == "failed" || detail_error_words().contains_any(text::ascii_lower(body))) {
    return kit::compact_spaces(body);
  }
  return std::nullopt;
}

std::optional<std::string> compact_ansible_loop_item(std::string_view text) {
  if (const std::optional<Captures> m = item_re().captures(text::trim(text))) return kit::compact_spaces(m->str(1));
  return std::nullopt;
}

}  // namespace methods

// detect's own needles, which it looks for in the ASCII-lowered text.
core::plugin::DetectGate AnsiblePlugin::gate() const {
  return {.literals = {"play [", "task [", "play recap", "ansible-playbook"}};
}

core::plugin::Detection AnsiblePlugin::detect(const core::text_slicer::Slice& slice) const {
  if (!detect_needles().contains_any(text::ascii_lower(slice.content))) return std::nullopt;
  return 0.9f;
}

core::plugin::CompressResult AnsiblePlugin::compress(
    const core::text_slicer::Slice& slice, const core::plugin::PluginContext& /*ctx*/) const {
  return kit::compress_with_compactor(kName, slice, methods::compact_ansible);
}

}  // namespace quellarix::plugins::ansible_plugin
