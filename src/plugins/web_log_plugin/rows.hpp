// The per-line form of a slice and its restoration. Each line becomes an
// access row "$W|A|ip|time|method|path|status|bytes|referer|ua", an error row
// "$W|E|time|level|message", or stays as it is. Rows are planned first and
// written second, so that the dictionary gets references only for rows that
// reach the output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictionary_engine/dictionary.hpp"
#include "core/dictionary_engine/engine.hpp"
#include "core/plugin/plugin.hpp"
#include "plugins/web_log_plugin/patterns.hpp"
#include "plugins/web_log_plugin/v3_collection.hpp"

namespace quellarix::plugins::web_log_plugin {

struct PlannedLine {
  enum class Kind : uint8_t { Access, Error, Copy };
  Kind kind = Kind::Copy;
  std::string_view content;  // the line without its end
  std::string_view end;      // "\n", "\r\n" or "" (a last line without line feed)
  NcsaFields access;         // Access: the combined line's groups
  std::string_view error_time, error_level, error_msg;  // Error
};

// The lines of a slice with the form each one takes. The views point into
// the slice text.
class RowPlan {
 public:
  explicit RowPlan(std::string_view slice);

  const std::vector<PlannedLine>& lines() const { return lines_; }
  // The smallest size the written rows can have: references counted at the
  // length of the shortest reference the dictionary hands out. Without a
  // manager the exact size.
  size_t min_size(const core::dictionary_engine::DictionaryEngine& dict) const;
  // The rows, asking the dictionary for the address, path and user-agent
  // references of each access row in line order.
  std::string write(const core::dictionary_engine::DictionaryEngine& dict) const;

 private:
  std::vector<PlannedLine> lines_;
};

// The count after the first "records=" of an aggregate; 0 when there is none.
[[nodiscard]] uint64_t aggregate_record_count(std::string_view aggregate);

// The restoration of a whole text: see WebLogPlugin::decode.
[[nodiscard]] core::plugin::Decoded restore_web_log_text(std::string_view text,
                                                         const core::dictionary_engine::Dictionary& dict);
// When the line is a DICT_IP or DICT_UA line, its entries go into `tokens`
// (a later entry for a token replaces an earlier one) and the answer is yes.
bool read_dict_line(std::string_view line, TokenMap& tokens);
// Every "$" + letters/digits/"_" run of the line that the map holds, replaced
// by its value; a run longer than a token ("$IP12" against "$IP1") is not it.
[[nodiscard]] std::string replace_tokens(std::string_view line, const TokenMap& tokens);
// replace_tokens(line, tokens) appended to `out`.
void append_replaced_tokens(std::string& out, std::string_view line, const TokenMap& tokens);

}  // namespace quellarix::plugins::web_log_plugin
