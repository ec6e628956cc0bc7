// Which cloud produced a record: from the words of a line, from header
// names, from the keys of a JSON document, and by the hint the collection
// carries from header and table lines.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/tree.hpp"
#include "core/regex/folded_literals.hpp"
#include "core/text/text.hpp"
#include "plugins/cloud_log_plugin/methods.hpp"

namespace quellarix::plugins::cloud_log_plugin::methods {

namespace text = core::text;
using core::json::Tree;

namespace {

struct NeedleGroup {
  std::string_view provider;
  std::array<std::string_view, 5> needles;  // unused places stay empty
};

// Top group first: a bare substring of an earlier group decides before the
// later groups are looked at, which is why "lts/" or "oci" inside another
// word can name the provider.
constexpr std::array<NeedleGroup, 8> kLineNeedles = {{
    {"huawei", {"huaweicloud", "hcloud", "lts/", "log_content", "loggroupname"}},
    {"tencent", {"tencentcloud", "tccli", "cls/", "logsetname"}},
    {"cloudflare", {"cloudflare", "wrangler", "rayid", "scriptname"}},
    {"oci", {"oci", "ocid1.", "oraclecloud"}},
    {"aws", {"loggroup", "logstream", "ecs/"}},
    {"gcp", {"textpayload", "gcloud", "logname", "googleapis.com", "projects/"}},
    {"azure", {"timegenerated", "microsoft.", "resourceid"}},
    {"aliyun", {"__time__", "__source__", "aliyun"}},
}};

struct HeaderGroup {
  std::string_view provider;
  std::array<std::string_view, 3> names;
};

constexpr std::array<HeaderGroup, 7> kHeaderNames = {{
    {"aliyun", {"__source__", "__time__"}},
    {"tencent", {"logsetname", "logcontent"}},
    {"huawei", {"log_content", "loggroupname"}},
    {"azure", {"resourceid", "timegenerated"}},
    {"azure", {"severitylevel", "cloud_rolename"}},
    {"aws", {"@message", "logstreamname", "@timestamp"}},
    {"cloudflare", {"clientrequesturi", "rayid"}},
}};

struct KeyGroup {
  std::string_view provider;
  std::array<std::string_view, 5> keys;
};

constexpr std::array<KeyGroup, 7> kJsonKeys = {{
    {"aws", {"logGroup", "logStream", "logStreamName", "@logStream", "@message"}},
    {"gcp", {"textPayload", "jsonPayload", "protoPayload", "logName"}},
    {"azure", {"TimeGenerated", "resourceId"}},
    {"aliyun", {"__time__", "__source__"}},
    {"tencent", {"logsetName", "topic"}},
    {"huawei", {"logGroupName", "log_content"}},
    {"cloudflare", {"scriptName", "rayID", "RayID", "EdgeStartTimestamp", "ClientRequestURI"}},
}};

constexpr std::array<std::string_view, 2> kOciIds = {"ocid1.", "oraclecloud"};

}  // namespace

bool may_name_a_provider_in_json(std::string_view line) {
  // Every key, id and needle below, in either case (a superset of the
  // exact tests, which is all a prefilter needs).
  static const core::regex::FoldedLiteralSet words = [] {
    std::vector<std::string> all(kOciIds.begin(), kOciIds.end());
    for (const KeyGroup& group : kJsonKeys) {
      for (std::string_view key : group.keys) {
        if (!key.empty()) all.emplace_back(key);
      }
    }
    for (const NeedleGroup& group : kLineNeedles) {
      for (std::string_view needle : group.needles) {
        if (!needle.empty()) all.emplace_back(needle);
      }
    }
    return core::regex::FoldedLiteralSet(all);
  }();
  return line.find('\\') != std::string_view::npos || words.contains_any(line);
}

std::string infer_provider(std::string_view line) {
  // Every needle in either case, in one skipping pass: most lines hold
  // none and are not lowered and searched group by group.
  static const core::regex::FoldedLiteralSet any_needle = [] {
    std::vector<std::string> all;
    for (const NeedleGroup& group : kLineNeedles) {
      for (std::string_view needle : group.needles) {
        if (!needle.empty()) all.emplace_back(needle);
      }
    }
    return core::regex::FoldedLiteralSet(all);
  }();
  if (!any_needle.contains_any(line)) return "cloud";
  const std::string lowered = text::ascii_lower(line);
  for (const NeedleGroup& group : kLineNeedles) {
    for (std::string_view needle : group.needles) {
      if (!needle.empty() && lowered.find(needle) != std::string::npos) return std::string(group.provider);
    }
  }
  return "cloud";
}

std::optional<std::string> infer_provider_from_headers(std::span<const std::string> header) {
  for (const HeaderGroup& group : kHeaderNames) {
    for (const std::string& cell : header) {
      const std::string lowered = text::ascii_lower(cell);
      for (std::string_view name : group.names) {
        if (!name.empty() && lowered == name) return std::string(group.provider);
      }
    }
  }
  return std::nullopt;
}

std::string infer_provider_from_json(const Tree& document, std::string_view line) {
  if (const Tree::Object* object = document.as_object()) {
    for (const KeyGroup& group : kJsonKeys) {
      for (std::string_view key : group.keys) {
        if (!key.empty() && object->contains(key)) return std::string(group.provider);
      }
    }
    const auto scalar_at = [&](std::string_view key) -> std::optional<std::string> {
      const auto it = object->find(key);
      return it == object->end() ? std::nullopt : json_scalar_text(it->second);
    };
    std::optional<std::string> id = scalar_at("source");
    if (!id) id = scalar_at("type");
    const std::string lowered = text::ascii_lower(id.value_or(std::string()));
    if (lowered.find("ocid1.") != std::string::npos || lowered.find("oraclecloud") != std::string::npos) {
      return "oci";
    }
  }
  return infer_provider(line);
}

void apply_provider_hint(CloudRecord& record, const std::optional<std::string>& hint) {
  if (hint && record.provider == "cloud") record.provider = *hint;
}

}  // namespace quellarix::plugins::cloud_log_plugin::methods
