// The row form of the syslog plugin, written and read in one place.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/dictionary_engine/engine.hpp"
#include "core/regex/regex.hpp"

namespace quellarix::plugins::syslog_plugin {

inline constexpr std::string_view kRowTag = "$SYS|";

// The compiled syslog line pattern (groups time, host, proc, pid, msg),
// shared by every plugin instance.
const core::regex::Regex& syslog_line_re();

// The row "$SYS|time|host|proc|pid|msg" of a line (without its end), or
// nothing for a line that is no syslog line. With a dictionary engine the
// host and process names go through its macros; without one they stay.
std::optional<std::string> syslog_row(std::string_view line,
                                      const core::dictionary_engine::DictionaryEngine* dict);

// The syslog line a row stands for, host and process expanded, followed by
// `end`; nothing for a line that is no complete row.
std::optional<std::string> restore_row(std::string_view line, const core::dictionary_engine::Dictionary& dict,
                                       std::string_view end = {});
// What restore_row takes from the budget at least: the growth of the host
// and process it expands (0 for a line that is no row).
size_t row_price(std::string_view line, const core::dictionary_engine::Dictionary& dict);

}  // namespace quellarix::plugins::syslog_plugin
