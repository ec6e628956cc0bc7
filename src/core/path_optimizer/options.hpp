// The options of the inline path dictionary, one process-wide setting that a
// caller copies into its compression's switches.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quellarix::core::path_optimizer::methods {

// The knobs of the inline dictionary. Token counts are estimates (a quarter
// of the characters, rounded up).
struct PathDictionaryOptions {
  // A first-pass prefix must still have this many occurrences without alias.
  std::size_t prefix_min_occurrences = 2;
  std::size_t second_pass_min_occurrences = 2;
  // Charged once per dictionary entry in the first-pass gain.
  std::size_t prefix_entry_overhead_tokens = 0;
  // The first pass is kept only when its gains add up to at least this.
  std::size_t min_total_savings_tokens = 0;
  // Added to the cost of writing an alias in the second pass.
  std::size_t second_pass_alias_overhead_tokens = 1;
  // A reference is listed in an appended block only when used this often.
  std::size_t min_alias_uses = 2;
  bool enabled = true;
  bool second_pass = true;

  friend bool operator==(const PathDictionaryOptions&, const PathDictionaryOptions&) = default;
};

// The fallback values selected by a preset byte: 0 is the cautious set (entry
// overhead charged, no second pass), 2 drops the second-pass alias overhead,
// every other value gives the defaults.
PathDictionaryOptions path_dictionary_preset_options(std::uint8_t preset);

// A copy of the process-wide options, read under a shared lock; the preset
// values when the lock cannot be taken. Nothing in the library writes the
// setting, so this gives the defaults.
PathDictionaryOptions current_path_dictionary_options();

}  // namespace quellarix::core::path_optimizer::methods
