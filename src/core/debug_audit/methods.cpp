/*
 * Builds a JSON record of one compression run and appends it as a line to an audit file.
 * write_compression_event is the outer step: it gets the record from build_compression_event, then
 * creates the directory and writes. The builder passes the input, source path, tokens and
 * attribution texts through a single redactor before they enter the record, and takes its digests
 * and the coverage figure from the small helpers above it. The two main functions use an empty
 * optional in opposite ways: from the builder it means failure, from the writer it means success.
 */
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/debug_audit/types.hpp"
#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "core/text/utf8_repair.hpp"
#include "core/redaction/redactor.hpp"

namespace quellarix::core::debug_audit {

namespace fs = std::filesystem;

// Each digest byte becomes two lowercase hex digits, high nibble first, so 0x3f is appended as
// "3f". An MD5 digest has 16 bytes, which makes the tag 36 characters long with its prefix.
std::string md5_tag(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "md5:";
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xF]);
  }
  return out;
}

// Hashes the descriptor texts joined with '|' in chain order, so the same plugins in another order
// give another fingerprint.
std::string plugin_chain_fingerprint(const std::vector<plugin_dispatcher::PluginAuditDescriptor>& chain) {
  std::string joined;
  for (size_t i = 0; i < chain.size(); ++i) {
    if (i > 0) joined.push_back('|');
    joined += chain[i].text();
  }
  return md5_tag(joined);
}

// Share of the input, from 0 to 1, that plugins other than generic_text changed. Several plugins
// may count the same bytes, so the sum is capped at the input length: with 100 input bytes and
// changed effects of 60 and 70, covered is 130 and the result is 1.0. Empty input returns 0 early,
// which avoids dividing by zero.
float coverage(uint64_t input_length, const std::vector<plugin_dispatcher::PluginAuditEffect>& effects) {
  if (input_length == 0) return 0.0f;
  uint64_t covered = 0;
  for (const auto& e : effects) {
    if (e.changed && e.plugin_id != "generic_text") {
      // Saturates at UINT64_MAX; a wrapped sum would turn very large counts into a small coverage.
      covered = covered > UINT64_MAX - e.input_bytes ? UINT64_MAX : covered + e.input_bytes;
    }
  }
  return static_cast<float>(std::min(input_length, covered)) / static_cast<float>(input_length);
}

namespace {

void write_optional_text(json::Writer& w, const std::optional<std::string>& text) {
  if (text) w.string(*text); else w.null();
}

void write_attribution(json::Writer& w, const DebugAuditAttribution& a,
                       const redaction::Redactor& redactor) {
  // Absent texts stay absent and are written as null, so a reader can tell "not given" from an
  // empty string.
  const auto redacted = [&](const std::optional<std::string>& v) -> std::optional<std::string> {
    return v ? std::optional<std::string>(redactor.redact(*v)) : std::nullopt;
  };
  w.begin_object();
  w.key("client_app"); write_optional_text(w, redacted(a.client_app));
  w.key("gateway_kind"); write_optional_text(w, redacted(a.gateway_kind));
  w.key("endpoint_class"); write_optional_text(w, redacted(a.endpoint_class));
  w.key("model_family"); write_optional_text(w, redacted(a.model_family));
  w.key("requested_model"); write_optional_text(w, redacted(a.requested_model));
  w.key("resolved_model"); write_optional_text(w, redacted(a.resolved_model));
  // The provider id is never written, only its digest.
  w.key("provider_id_hash");
  write_optional_text(w, a.provider_id_hash ? std::optional<std::string>(md5_tag(*a.provider_id_hash))
                                            : std::nullopt);
  w.key("config_fingerprint"); write_optional_text(w, redacted(a.config_fingerprint));
  w.key("ruleset_revision"); write_optional_text(w, redacted(a.ruleset_revision));
  w.key("reviewer_model_id"); write_optional_text(w, redacted(a.reviewer_model_id));
  w.end_object();
}

}  // namespace

// Returns the record without a trailing newline, or nullopt with the reason in `error`, which may
// be null.
std::optional<std::string> build_compression_event(
    const std::optional<fs::path>& source_path, std::string_view input,
    const compression::CompressionOutput& output, const DebugAuditAttribution& attribution,
    const std::vector<plugin_dispatcher::PluginAuditDescriptor>& descriptors,
    const std::vector<plugin_dispatcher::PluginAuditEffect>& effects,
    const std::map<std::string, uint64_t>& fallback_counts, uint64_t ansi_bytes_removed,
    std::string* error) {
  const redaction::Redactor redactor = redaction::Redactor::from_working_directory();

  std::string tokens_json;
  tokens_json.reserve(128);
  compression::write_tokens_json(tokens_json, output.tokens);
  // Redaction runs over the serialized JSON text, not token by token, so a replacement could break
  // the syntax. The result is later embedded raw, hence the parse that follows.
  const std::string redacted_tokens = redactor.redact(tokens_json);
  // The redaction must leave valid JSON behind; the record refuses anything else.
  if (auto parsed = json::Document::parse(redacted_tokens); !parsed) {
    if (error) *error = "invalid data: " + parsed.error().message;
    return std::nullopt;
  }

  // The counts are computed afresh from the unredacted tokens and the original input size; only
  // the slice count, timing, order info and base timestamp carry over from the run. The source
  // encoding is cleared.
  compression::CompressionMetadata metadata = compression::count_output(
      output.tokens, input.size(), output.metadata.slice_count);
  metadata.processing_time_ms = output.metadata.processing_time_ms;
  metadata.order_info = output.metadata.order_info;
  metadata.base_timestamp = output.metadata.base_timestamp;
  metadata.source_encoding.reset();

  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("schema_version").u64(kSchemaVersion);
  w.key("event").string("compression");
  w.key("source_kind").string(source_path ? "file" : "text");
  w.key("source_path_redacted");
  if (source_path) {
    // A native path can hold bytes that are not valid UTF-8, so it is repaired before being
    // redacted and written as JSON text.
    w.string(redactor.redact(text::repair_utf8(source_path->native())));
  } else {
    w.null();
  }
  // Size before redaction, so it can differ from the length of input_redacted.
  w.key("input_bytes").u64(input.size());
  w.key("input_redacted").string(redactor.redact(input));
  w.key("compressed_tokens").raw(redacted_tokens);
  w.key("compression_metadata");
  // Appends straight to `out`, the string the writer also fills, so it has to follow its key
  // immediately.
  compression::write_metadata_json(out, metadata);
  w.key("attribution");
  write_attribution(w, attribution, redactor);
  w.key("plugin_chain").begin_array();
  for (const auto& d : descriptors) {
    w.begin_object().key("plugin_id").string(d.plugin_id).key("priority").u64(d.priority).end_object();
  }
  w.end_array();
  w.key("plugin_chain_fingerprint").string(plugin_chain_fingerprint(descriptors));
  w.key("plugin_effects").begin_array();
  for (const auto& e : effects) {
    w.begin_object()
        .key("plugin_id").string(e.plugin_id)
        .key("priority").u64(e.priority)
        .key("invocation_count").u64(e.invocation_count)
        .key("input_bytes").u64(e.input_bytes)
        .key("output_estimated_bytes").u64(e.output_estimated_bytes)
        .key("changed").boolean(e.changed)
        .end_object();
  }
  w.end_array();
  w.key("plugin_fallback").begin_object();
  // The map iterates in key order, so equal counts always serialize the same way.
  for (const auto& [name, count] : fallback_counts) w.key(name).u64(count);
  w.end_object();
  w.key("ansi_strip_bytes_removed").u64(ansi_bytes_removed);
  w.key("coverage").f32(coverage(input.size(), effects));
  w.end_object();
  return out;
}

// Returns nullopt on success and an error message otherwise. The record is built in full before
// the file system is touched, so a failed build leaves no directory or file behind.
std::optional<std::string> write_compression_event(
    const fs::path& audit_path, const std::optional<fs::path>& source_path, std::string_view input,
    const compression::CompressionOutput& output, const DebugAuditAttribution& attribution,
    std::vector<plugin_dispatcher::PluginAuditDescriptor> descriptors,
    std::vector<plugin_dispatcher::PluginAuditEffect> effects,
    std::map<std::string, uint64_t> fallback_counts, uint64_t ansi_bytes_removed) {
  std::string error;
  std::optional<std::string> record = build_compression_event(
      source_path, input, output, attribution, descriptors, effects, fallback_counts,
      ansi_bytes_removed, &error);
  if (!record) return error;
  record->push_back('\n');

  std::error_code ec;
  // A bare file name has an empty parent and needs no directory.
  if (const fs::path parent = audit_path.parent_path(); !parent.empty()) {
    fs::create_directories(parent, ec);
    if (ec) return ec.message();
  }
  char buffer[8192];  // outlives the stream that uses it
  // Append mode keeps earlier records and creates the file when it is missing.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(audit_path.c_str(), "ab"), &std::fclose);
  if (!file) return std::string(std::strerror(errno));
  // Must come before the first write, since a stream's buffer can't be replaced once I/O has
  // started.
  std::setvbuf(file.get(), buffer, _IOFBF, sizeof buffer);
  // fwrite may only fill the buffer; the flush makes errors such as a full disk show up here.
  if (std::fwrite(record->data(), 1, record->size(), file.get()) != record->size() ||
      std::fflush(file.get()) != 0) {
    return std::string(std::strerror(errno));
  }
  // release() gives up ownership first, so the deleter doesn't close the stream a second time, and
  // the result of closing can still be reported.
  if (std::fclose(file.release()) != 0) return std::string(std::strerror(errno));
  return std::nullopt;
}

}  // namespace quellarix::core::debug_audit
