#include "plugins/kubernetes_docker_plugin/methods.hpp"

#include <algorithm>
#include <cctype>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/compression/output.hpp"
#include "core/json/tree.hpp"
#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "core/utils/json.hpp"
#include "plugins/infra_tools_common/methods.hpp"
#include "plugins/kubernetes_docker_plugin/types.hpp"

namespace quellarix::plugins::kubernetes_docker_plugin {

namespace text = core::text;
using core::plugin::CompressResult;
using core::plugin::Detection;
using core::regex::Regex;

namespace {

// The registry that bare image names resolve to; its naming line ends a
// BuildKit build.
constexpr std::string_view kDefaultRegistryNaming = "naming to docker.io/";

constexpr std::array<std::string_view, 4> kMessageKeys = {"message", "log", "content", "msg"};
constexpr std::array<std::string_view, 2> kLevelKeys = {"level", "severity"};
constexpr std::array<std::string_view, 4> kAlarmingLevels = {"warn", "warning", "error", "fatal"};

const Regex& docker_step_re() {
  static const Regex re(R"(Step \d+/\d+ : )");
  return re;
}
const Regex& id_norm_re() {
  static const Regex re(R"(\b[a-f0-9]{12,64}\b)");
  return re;
}
const Regex& ip_norm_re() {
  static const Regex re(R"(\b\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}\b)");
  return re;
}

constexpr std::string_view kDockerPhrases[] = {"docker build", "docker buildx", "docker compose", "docker-compose",
                                               "#1 [internal]", "=> [internal]", "writing image sha256:",
                                               "failed to solve:", kDefaultRegistryNaming};
constexpr std::string_view kKubernetesPhrases[] = {"kubectl rollout", "kubectl apply", "kubectl diff",
                                                   "deployment.apps/", "statefulset.apps/", "daemonset.apps/",
                                                   "service/", "configmap/", "waiting for deployment",
                                                   "error: deployment"};
// The phrases of a container listing and of a classic docker build.
constexpr std::string_view kListingAndBuildPhrases[] = {"container id", "sending build context to docker daemon",
                                                        "successfully built"};

std::vector<std::string> phrases_of(std::initializer_list<std::span<const std::string_view>> lists) {
  std::vector<std::string> out;
  for (const auto& list : lists) out.insert(out.end(), list.begin(), list.end());
  return out;
}

const core::regex::LiteralSet& docker_phrases() {
  static const core::regex::LiteralSet set(phrases_of({kDockerPhrases}));
  return set;
}
const core::regex::LiteralSet& kubernetes_phrases() {
  static const core::regex::LiteralSet set(phrases_of({kKubernetesPhrases}));
  return set;
}
// Every phrase a sign of detection needs, looked for in one pass first.
const core::regex::LiteralSet& sign_phrases() {
  static const core::regex::LiteralSet set(phrases_of({kDockerPhrases, kKubernetesPhrases, kListingAndBuildPhrases}));
  return set;
}

// A reference expands only up to the first character that is no letter,
// digit or "_"; one glued to such a character would stay unexpanded.
bool ends_a_reference(std::string_view text, size_t at) {
  if (at >= text.size()) return true;
  const char c = text[at];
  return !(std::isalnum(static_cast<unsigned char>(c)) || c == '_');
}

// The object of a record's text; nullopt for text that is no JSON object.
std::optional<core::json::Tree> parse_record(std::string_view object_text) {
  std::optional<core::json::Tree> tree = core::json::parse_tree(object_text);
  if (!tree || !tree->as_object()) return std::nullopt;
  return tree;
}

// The member's text, when the record has the member and it is a string.
const std::string* string_member(const core::json::Tree::Object& object, std::string_view key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : it->second.as_string();
}

std::optional<std::string> message_of(const core::json::Tree::Object& object) {
  for (std::string_view key : kMessageKeys) {
    const std::string* value = string_member(object, key);
    if (value == nullptr) continue;
    // Container runtimes store each log line with its own line end; the
    // record's line end follows the message, so that one would double it.
    std::string_view message = *value;
    if (message.ends_with('\n')) message.remove_suffix(1);
    if (message.ends_with('\r')) message.remove_suffix(1);
    if (!message.empty()) return std::string(message);
  }
  return std::nullopt;
}

// The record's level as it wrote it, when it warns or reports a failure:
// the message alone would read like any other line.
std::optional<std::string_view> alarming_level_of(const core::json::Tree::Object& object) {
  for (std::string_view key : kLevelKeys) {
    const std::string* value = string_member(object, key);
    if (value == nullptr) continue;
    for (std::string_view alarming : kAlarmingLevels) {
      if (text::eq_ignore_ascii_case(*value, alarming)) return std::string_view(*value);
    }
  }
  return std::nullopt;
}

// The text that stands for the first object in a line, when the line holds
// a record with a message.
std::optional<std::string> message_in(std::string_view line) {
  const auto object = core::utils::json::extract_json_object(line);
  if (!object) return std::nullopt;
  return KubernetesDockerPlugin::record_text_of_json(object->text);
}

std::optional<std::string> unwrap_per_line(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  bool replaced = false;
  for (std::string_view piece : text::split_lines_keep_ends(t)) {
    const std::string_view end = infra_tools_common::final_line_end(piece);
    std::string_view line = piece.substr(0, piece.size() - end.size());
    std::optional<std::string> message;
    if (text::trim_start(line).starts_with('{')) message = message_in(line);
    if (!message) {
      out.append(piece);
      continue;
    }
    out.append(*message).append(end);
    replaced = true;
  }
  if (!replaced) return std::nullopt;
  return out;
}

}  // namespace

const Regex& pod_re() {
  static const Regex re(R"((?P<ns>[\w\-]+)/(?P<pod>[\w\-]+-[a-z0-9]{5,10}-[a-z0-9]{5}))");
  return re;
}

namespace {

// Where, from `from` on, a "-" is followed by 5 to 10 lower-case letters or
// digits, "-" and 5 more, as every pod_re match ends; npos when nowhere.
size_t next_pod_suffix(std::string_view text, size_t from) {
  const auto is_lower_alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  for (size_t dash = text.find('-', from); dash != std::string_view::npos; dash = text.find('-', dash + 1)) {
    // No "-" stands among the 5 to 10 characters, so they are the whole run
    // after this dash.
    size_t end = dash + 1;
    while (end < text.size() && end - dash <= 10 && is_lower_alnum(text[end])) ++end;
    const size_t run = end - dash - 1;
    if (run < 5 || run > 10 || end == text.size() || text[end] != '-') continue;
    size_t suffix = end + 1;
    while (suffix < text.size() && suffix - end <= 5 && is_lower_alnum(text[suffix])) ++suffix;
    if (suffix - end - 1 >= 5) return dash;
  }
  return std::string_view::npos;
}

// pod_re on a line of ASCII bytes, where \w is [0-9A-Za-z_]: a match ends in
// a suffix next_pod_suffix finds, and the name before it ("[\w-]+" up to the
// suffix's dash) is the whole run of name bytes behind that dash, which a
// "/" must open with a name byte before it.
bool ascii_line_holds_pod_name(std::string_view line) {
  const auto is_name_byte = [](char c) { return text::is_ascii_word_byte(c) || c == '-'; };
  for (size_t dash = next_pod_suffix(line, 0); dash != std::string_view::npos; dash = next_pod_suffix(line, dash + 1)) {
    size_t start = dash;
    while (start > 0 && is_name_byte(line[start - 1])) --start;
    if (start < dash && start >= 2 && line[start - 1] == '/' && is_name_byte(line[start - 2])) return true;
  }
  return false;
}

}  // namespace

bool may_hold_pod_name(std::string_view text) { return next_pod_suffix(text, 0) != std::string_view::npos; }

bool holds_pod_name(std::string_view text) {
  // No pod_re match crosses a line end, and each holds such a suffix: only
  // the lines holding one are asked, each once.
  for (size_t at = next_pod_suffix(text, 0); at != std::string_view::npos;) {
    const size_t newline_before = text.rfind('\n', at);
    const size_t start = newline_before == std::string_view::npos ? 0 : newline_before + 1;
    size_t stop = text.find('\n', at);
    if (stop == std::string_view::npos) stop = text.size();
    const std::string_view line = text.substr(start, stop - start);
    if (text::all_ascii(line) ? ascii_line_holds_pod_name(line) : pod_re().is_match(line)) return true;
    if (stop == text.size()) break;
    at = next_pod_suffix(text, stop + 1);
  }
  return false;
}

const Regex& docker_id_re() {
  static const Regex re(R"(\b[0-9a-f]{12,64}\b)");
  return re;
}

bool may_hold_container_id(std::string_view text) {
  size_t run = 0;
  for (const char c : text) {
    run = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ? run + 1 : 0;
    if (run == 12) return true;
  }
  return false;
}

bool is_docker_ci_output(std::string_view lower_text) { return docker_phrases().contains_any(lower_text); }

bool is_kubernetes_ci_output(std::string_view lower_text) { return kubernetes_phrases().contains_any(lower_text); }

std::string unwrap_json_records(std::string_view t) {
  // One line: the record's message stands for the whole line, any prefix
  // such as a timestamp included; the trailing line ends stay.
  const size_t last = t.find_last_not_of("\r\n");
  const size_t content_end = last == std::string_view::npos ? 0 : last + 1;
  const std::string_view content = t.substr(0, content_end);
  if (content.find('\n') == std::string_view::npos) {
    std::optional<std::string> message = message_in(content);
    if (!message) return std::string(t);
    return message->append(t.substr(content_end));
  }

  // One record spread over several lines (a pretty-printed object).
  const std::string_view trimmed = text::trim(t);
  if (trimmed.starts_with('{')) {
    const auto object = core::utils::json::extract_json_object(trimmed);
    if (object && text::trim(object->text) == trimmed) {
      if (std::optional<std::string> message = KubernetesDockerPlugin::record_text_of_json(object->text)) {
        return message->append(infra_tools_common::final_line_end(t));
      }
    }
  }

  std::optional<std::string> per_line = unwrap_per_line(t);
  return per_line ? std::move(*per_line) : std::string(t);
}

std::string replace_pod_names(std::string_view t, const core::dictionary_engine::DictionaryEngine& dict) {
  if (t.find('/') == std::string_view::npos) return std::string(t);
  std::string out;
  out.reserve(t.size());
  size_t copied = 0;
  for (const core::regex::Captures& caps : pod_re().captures_all(t)) {
    const core::regex::Match& whole = caps.whole();
    if (!ends_a_reference(t, whole.end)) continue;
    out.append(t.substr(copied, whole.start - copied));
    out.append(dict.add_package(caps.str("ns")));
    out.push_back('/');
    out.append(dict.add_path_layered(caps.str("pod")));
    copied = whole.end;
  }
  out.append(t.substr(copied));
  return out;
}

std::string replace_container_ids(std::string_view t, const core::dictionary_engine::DictionaryEngine& dict) {
  return docker_id_re().replace_all_with(
      t, [&](const core::regex::Captures& caps) { return dict.add_path_layered(caps.whole().text); });
}

std::optional<std::string> KubernetesDockerPlugin::message_field_of_json(std::string_view object_text) {
  const std::optional<core::json::Tree> record = parse_record(object_text);
  if (!record) return std::nullopt;
  return message_of(*record->as_object());
}

std::optional<std::string> KubernetesDockerPlugin::record_text_of_json(std::string_view object_text) {
  const std::optional<core::json::Tree> record = parse_record(object_text);
  if (!record) return std::nullopt;
  const core::json::Tree::Object& object = *record->as_object();
  std::optional<std::string> message = message_of(object);
  if (!message) return std::nullopt;
  const std::optional<std::string_view> level = alarming_level_of(object);
  if (!level || text::starts_with_ignore_ascii_case(*message, *level)) return message;
  std::string out(*level);
  out.append(": ").append(*message);
  return out;
}

// A score above 0.3 needs a pod name, the "docker ps" header, a build step
// or message, one of the CI phrases, or a JSON record with its message.
core::plugin::DetectGate KubernetesDockerPlugin::gate() const {
  return {.literals = {"container id", "sending build context to docker daemon", "successfully built",
                       "docker build", "docker buildx", "docker compose", "docker-compose", "#1 [internal]",
                       "=> [internal]", "writing image sha256:", "failed to solve:", kDefaultRegistryNaming,
                       "kubectl rollout", "kubectl apply", "kubectl diff", "deployment.apps/",
                       "statefulset.apps/", "daemonset.apps/", "service/", "configmap/",
                       "waiting for deployment", "error: deployment", "\"message\"", "\"logGroup\""},
          .patterns = {R"(-[a-z0-9]{5,10}-[a-z0-9]{5})", R"(Step \d+/\d+ : )"}};
}

Detection KubernetesDockerPlugin::detect(const core::text_slicer::Slice& slice) const {
  const std::string_view content = slice.content;
  const std::string lower = text::ascii_lower(content);
  const bool pod = holds_pod_name(content);
  // Most texts hold none of the phrases: one pass settles every sign that
  // needs one.
  const bool phrase = sign_phrases().contains_any(lower);
  const bool listing = phrase && text::contains(lower, "container id") && text::contains(lower, "image") &&
                       (text::contains(lower, "names") || text::contains(lower, "command"));
  const bool build_steps = (text::contains(content, "Step ") && docker_step_re().is_match(content)) ||
                           (phrase && (text::contains(lower, "sending build context to docker daemon") ||
                                       text::contains(lower, "successfully built")));
  const bool docker_ci = phrase && is_docker_ci_output(lower);
  const bool kubernetes_ci = phrase && is_kubernetes_ci_output(lower);
  const std::string_view lead = text::trim_start(content);
  const bool json_records =
      lead.starts_with('{') && (text::contains(content, "\"message\"") || text::contains(content, "\"logGroup\""));
  // A container id alone scores 0.3, which is not enough: its scan is left
  // out when no other sign stands beside it.
  if (!pod && !listing && !build_steps && !docker_ci && !kubernetes_ci && !json_records) return std::nullopt;
  // The sum in this order, in 32-bit arithmetic.
  float score = 0.0f;
  if (pod) score = 0.5f;
  if (may_hold_container_id(content) && docker_id_re().is_match(content)) score += 0.3f;
  if (listing) score += 0.5f;
  if (build_steps) score += 0.5f;
  if (docker_ci) score += 0.5f;
  if (kubernetes_ci) score += 0.5f;
  if (json_records) score += 0.6f;
  if (score > 0.3f) return std::min(score, 1.0f);
  return std::nullopt;
}

CompressResult KubernetesDockerPlugin::compress(const core::text_slicer::Slice& slice,
                                                const core::plugin::PluginContext& ctx) const {
  const auto& dict = ctx.dict;
  std::string out(slice.content);
  if (options_.unwrap_json_logs) out = unwrap_json_records(out);
  if (options_.compress_pod_names) out = replace_pod_names(out, dict);
  if (options_.compress_container_ids) out = replace_container_ids(out, dict);
  CompressResult result;
  result.tokens.push_back(core::compression::Token::text_owned(std::move(out)));
  result.plugin_name = name();
  return result;
}

std::string KubernetesDockerPlugin::normalize(std::string_view t) const {
  return ip_norm_re().replace_all_literal(id_norm_re().replace_all_literal(t, "[ID]"), "[IP]");
}

}  // namespace quellarix::plugins::kubernetes_docker_plugin
