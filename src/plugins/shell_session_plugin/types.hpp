// Terminal transcripts: prompts with the commands typed at them and the output
// that followed, cut into one block per command, with the noisy output of a
// few well-known commands folded and secret-looking environment values masked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::shell_session_plugin {

// The kind of command that opened the current block; it decides how the
// output lines under that command are treated.
enum class CommandType : uint8_t {
  Environment,  // env, set, export: secret-looking values masked
  Listing,      // ls, ll, la, dir: blank runs squeezed, totals kept
  Robocopy,     // file lines counted
  Download,     // curl, wget: progress rows counted
  Xcopy,
  Tree,
  ProcessList,  // ps, get-process: blank runs squeezed
  Top,
  Find,
  Archive,      // tar, zip, unzip: file lines counted
  DiskUsage,    // df, du: blank runs squeezed
  Other,
};

class ShellSessionPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "shell_session";
  static constexpr uint8_t kPriority = 200;
  static constexpr float kHintConfidence = 0.4f;
  static constexpr float kTranscriptConfidence = 0.9f;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // When the text holds "$ ", "# ", "> ", "PS ", "~$" or "C:\" anywhere: 0.9
  // if some line is a prompt with a command (has_prompt_line), else 0.4.
  // Otherwise no match.
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return kTranscriptConfidence; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // One Text token per command block, in order, no metadata. Lossy and not
  // held to the never-expand rule; a non-empty text never comes back empty.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  // The tools whose output a block may hold, offered each block in turn.
  std::vector<std::string_view> next_plugins() const override;
};

}  // namespace quellarix::plugins::shell_session_plugin
