// Ansible playbook runs: the per-host result lines of each task fold into one
// line grouped by result status, error blocks and failure details stay, the
// play recap becomes one line, and a YAML syntax failure becomes one line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::ansible_plugin {

class AnsiblePlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "ansible";
  static constexpr uint8_t kPriority = 91;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // 0.9 when the ASCII-lower-cased text holds "play [", "task [",
  // "play recap" or "ansible-playbook"; otherwise no match.
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return 0.9f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // The helper kit's compactor convention around compact_ansible: one Text
  // token, no metadata, never longer than the slice.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
};

}  // namespace quellarix::plugins::ansible_plugin
