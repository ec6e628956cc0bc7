// Optional attribution texts that a host can attach to audit records.
#pragma once

#include <optional>
#include <string>

namespace quellarix::core::debug_audit {

struct DebugAuditAttribution {
  std::optional<std::string> client_app;
  std::optional<std::string> gateway_kind;
  std::optional<std::string> endpoint_class;
  std::optional<std::string> model_family;
  std::optional<std::string> requested_model;
  std::optional<std::string> resolved_model;
  std::optional<std::string> provider_id_hash;
  std::optional<std::string> config_fingerprint;
  std::optional<std::string> ruleset_revision;
  std::optional<std::string> reviewer_model_id;
};

}  // namespace quellarix::core::debug_audit
