// Restoration for the decoders whose rows stand one to a line: the lines a
// decoder rebuilds are replaced, everything else is kept as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/plugin/plugin.hpp"
#include "core/text/text.hpp"

namespace quellarix::plugins::infra_tools_common {

// `text` with every line that `row` rebuilds replaced. `row(content, end)`
// is called for each line, cut at its line feed, with its end ("\r\n", "\n"
// or "" for a last line without one) apart, and gives the line's new text
// with its end, or none for a line that is no row. The lines between rows
// are copied a stretch at a time; a text holding no row is unchanged. A text
// that is one row, as restoration hands a decoder of lines its rows, is the
// row's own string, moved.
template <typename Row>
core::plugin::Decoded decode_rows(std::string_view text, Row&& row) {
  std::optional<std::string> out;
  std::size_t kept = 0;  // the text before it is in `out`
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t feed = text.find('\n', start);
    const std::size_t next = feed == std::string_view::npos ? text.size() : feed + 1;
    const core::text::LineWithEnd line = core::text::split_line_end(text.substr(start, next - start));
    if (std::optional<std::string> rebuilt = row(line.content, line.end)) {
      if (!out && start == 0) {
        out = std::move(*rebuilt);
      } else {
        if (!out) {
          out.emplace();
          out->reserve(text.size() + rebuilt->size());
        }
        out->append(text.substr(kept, start - kept)).append(*rebuilt);
      }
      kept = next;
    }
    start = next;
  }
  if (!out) return core::plugin::Decoded::unchanged();
  out->append(text.substr(kept));
  return std::move(*out);
}

// The sum of `price(content)` over the lines of `text`, each without its
// line end as decode_rows hands it to `row` (saturated): what a decoder of
// rows gives as its decode_price, `price` giving for each line what its `row`
// takes from the budget at least (0 for a line that is no row).
template <typename Price>
std::size_t price_rows(std::string_view text, Price&& price) {
  std::size_t total = 0;
  for (const std::string_view content : core::text::each_line(text)) {
    const std::size_t row = price(content);
    total = row > SIZE_MAX - total ? SIZE_MAX : total + row;
  }
  return total;
}

}  // namespace quellarix::plugins::infra_tools_common
