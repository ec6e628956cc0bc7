// The prefix a log gives every line it writes (a time, a host and a unit, a
// service's name and bar, a build step's number and time): what stands on a
// secret's lines under one is read past it, on every line alike, so that a
// secret over lines is read as it is where the lines carry none.
#pragma once

#include <cstddef>
#include <string_view>

namespace quellarix::core::redaction {

// Where `line` goes on past `prefix` (a line's start as another line of the
// same log shows it), or npos where the prefix does not stand at its start.
// A number matches a number of any length and value, the blanks that pad
// it to a column included (a time changes from line to line, its fraction
// drops its trailing zeros, `cat -n`'s line number grows and loses a blank);
// every other byte stands for itself. Reads at most as many
// bytes of the line as the prefix and its numbers take.
[[nodiscard]] size_t past_log_prefix(std::string_view prefix, std::string_view line);

// The prefix `line` shares with `other`, another line of the same log, read
// as past_log_prefix reads one (numbers match numbers): its length in
// `line`, ending where a word ends in both (one that stops inside a word
// goes back to that word's start: "app_1  | Version:" shares "app_1  | "
// with "app_1  | Vault key:"). It may be the whole of `line`, as a log's
// line holding its prefix alone is (a key's blank line under a time stamp).
[[nodiscard]] size_t shared_log_prefix(std::string_view line, std::string_view other);

}  // namespace quellarix::core::redaction
