// Container tooling output: kubectl commands and rollouts, Docker builds,
// container listings and JSON-per-line container logs. Log records shrink to
// their message, and namespaced pod names and container or image ids become
// dictionary references that restoration's general expansion brings back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::kubernetes_docker_plugin {

class KubernetesDockerPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "kubernetes_docker";
  static constexpr uint8_t kPriority = 130;

  struct Options {
    bool compress_pod_names = true;      // "ns/pod-hash-suffix" -> package/path references
    bool compress_container_ids = true;  // 12..64 hex digits -> path references
    bool unwrap_json_logs = true;        // a JSON log record -> its message text
  };

  KubernetesDockerPlugin() = default;
  explicit KubernetesDockerPlugin(Options options) : options_(options) {}

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  const Options& options() const { return options_; }

  // A score summed from pod names, hex ids, listing headers, build steps,
  // Docker and kubectl phrases and JSON records; matched above 0.3, capped
  // at 1.0.
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return 1.0f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // Records to messages, then pod names, then ids, each behind its option.
  // Every line end of the slice survives. One Text token, no metadata.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  // Ids masked as "[ID]", then IPv4 addresses as "[IP]".
  std::string normalize(std::string_view text) const override;

  // The message of a JSON log record: the first of "message", "log",
  // "content" and "msg" whose value is a string that is not empty once its
  // own closing line end is dropped. Nothing for text that is no JSON.
  static std::optional<std::string> message_field_of_json(std::string_view object_text);
  // What a JSON log record is replaced by: its message, behind the record's
  // level and ": " when the "level" or "severity" member says warn, warning,
  // error or fatal (in any case) and the message does not start with it.
  // Nothing for a record without a message.
  static std::optional<std::string> record_text_of_json(std::string_view object_text);

 private:
  Options options_;
};

}  // namespace quellarix::plugins::kubernetes_docker_plugin
