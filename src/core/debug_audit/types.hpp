// The debug audit record: when the pipeline's configuration names an audit
// file, each compression appends one JSON line telling what came in, what
// went out and what every plugin did, with secrets removed first.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/compression/output.hpp"
#include "core/debug_audit/attribution.hpp"
#include "core/plugin_dispatcher/dispatcher.hpp"

namespace quellarix::core::debug_audit {

inline constexpr int kSchemaVersion = 4;

// Appends one compression record to `audit_path`; the error text on failure.
std::optional<std::string> write_compression_event(
    const std::filesystem::path& audit_path, const std::optional<std::filesystem::path>& source_path,
    std::string_view input, const compression::CompressionOutput& output,
    const DebugAuditAttribution& attribution,
    std::vector<plugin_dispatcher::PluginAuditDescriptor> descriptors,
    std::vector<plugin_dispatcher::PluginAuditEffect> effects,
    std::map<std::string, uint64_t> fallback_counts, uint64_t ansi_bytes_removed);

// The record itself, without the line feed (for tests and the writer).
std::optional<std::string> build_compression_event(
    const std::optional<std::filesystem::path>& source_path, std::string_view input,
    const compression::CompressionOutput& output, const DebugAuditAttribution& attribution,
    const std::vector<plugin_dispatcher::PluginAuditDescriptor>& descriptors,
    const std::vector<plugin_dispatcher::PluginAuditEffect>& effects,
    const std::map<std::string, uint64_t>& fallback_counts, uint64_t ansi_bytes_removed,
    std::string* error);

// "md5:" and the 32 lower-case hexadecimal digits of the text's digest.
std::string md5_tag(std::string_view text);
// "name@priority" of every descriptor joined by "|", digested.
std::string plugin_chain_fingerprint(const std::vector<plugin_dispatcher::PluginAuditDescriptor>& chain);
// Share of the input that plugins (other than generic_text) changed.
float coverage(uint64_t input_length, const std::vector<plugin_dispatcher::PluginAuditEffect>& effects);

}  // namespace quellarix::core::debug_audit
