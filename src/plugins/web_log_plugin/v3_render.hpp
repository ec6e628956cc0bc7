// The v3 block of the aggregate: the DICT_IP and DICT_UA lines that say what
// each token stands for (restoration reads them back), the DIAG line with the
// error rate, and the ROUTINE, SCAN and BURST lines. At most 21 lines,
// whatever the size of the log.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/web_log_plugin/records.hpp"
#include "plugins/web_log_plugin/v3_collection.hpp"

namespace quellarix::plugins::web_log_plugin {

// Whether the block (and the tokens in the TOP lines) is written: with a scan
// group, or with more than 23 records.
[[nodiscard]] bool should_emit_access_v3(size_t record_count, bool forced);
void append_access_v3_ir(std::string& out, std::span<const WebAccessRecord> records,
                         const AccessV3Collection& collection, const TokenMap& ip_tokens,
                         const TokenMap& ua_tokens);
// The error rate in percent with one decimal, ties to the even digit.
[[nodiscard]] std::string format_error_rate(uint64_t errors, size_t records);

}  // namespace quellarix::plugins::web_log_plugin
