// Relative timestamps for log lines: a leading bracketed UTC timestamp
// becomes "[T+{}ms]", its offset from the first timestamp of the compression,
// and a leading "[Pipeline]" becomes "$PL". The base time travels in the
// output metadata so a reader can recover absolute times.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/utils/rfc3339.hpp"

namespace quellarix::core::timestamp_converter {

struct PrefixesAndRest {
  std::string prefix;  // "[T+{}ms]", "$PL" or both joined by one blank
  std::string rest;    // the line after them, leading white space removed

  friend bool operator==(const PrefixesAndRest&, const PrefixesAndRest&) = default;
};

// Mutable, owned by one thread at a time: the pipeline's sequential road owns
// one, every parallel chunk its own.
struct TimestampConverter {
  // The first timestamp converted since the last reset, in UTC.
  std::optional<utils::rfc3339::UtcTime> base;
  // Set by reset(), cleared when `base` is taken.
  bool awaiting_base = false;

  // Start of a compression: no base, waiting for one.
  void reset();

  // `base` as RFC 3339 text ("+00:00" offset), or nullopt before any line
  // converted.
  std::optional<std::string> base_timestamp() const;

  // The prefixes a line converts to and the text that follows them, or
  // nullopt when the line has neither a convertible timestamp nor a leading
  // "[Pipeline]". The first convertible timestamp becomes `base`.
  std::optional<PrefixesAndRest> extract_prefixes_and_rest(std::string_view line);

  // The converted line: the prefixes, then one blank and the rest when the
  // rest is not empty. nullopt means the line stays as it is, so callers
  // holding a borrowed line copy nothing.
  std::optional<std::string> convert(std::string_view line);

  // Owned form of convert(): the line itself comes back when unchanged.
  std::string convert_line(std::string line);
};

}  // namespace quellarix::core::timestamp_converter
