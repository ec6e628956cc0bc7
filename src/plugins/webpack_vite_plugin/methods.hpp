// The pieces of the webpack and Vite compressor: the error and warning
// collector, the line tests of the walk, and the walk itself, exposed so
// that each can be checked apart from the plugin's size guard.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictionary_engine/engine.hpp"

namespace quellarix::plugins::webpack_vite_plugin::methods {

// Collects the error and warning lines of one build output and renders a
// one-line count of them. Lines are tested as given (not trimmed), with
// case-sensitive substring tests; a line may count as both, and every call
// counts again. One per compression; not shared between threads.
class ErrorClassifier {
 public:
  // Keeps a copy of a line holding "ERROR in" or "Module parse failed".
  void classify_error(std::string_view line);
  // Keeps a copy of a line holding "warning:" or the warning sign with its
  // emoji variation selector ("\u26A0\uFE0F").
  void classify_warning(std::string_view line);
  // "[BUILD_SUMMARY] {n} errors, {m} warnings", each part only when its
  // count is not zero (the words stay plural); nothing when both are zero.
  [[nodiscard]] std::optional<std::string> generate_summary() const;

  [[nodiscard]] const std::vector<std::string>& errors() const { return errors_; }
  [[nodiscard]] const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  std::vector<std::string> errors_;
  std::vector<std::string> warnings_;
};

// Whether a trimmed line is a banner line without information: "Version:
// webpack ...", "Built at: ...", "Time: ..." without "compiled", or a short
// "Hash: ..." line (49 bytes at most). Lines under 5 bytes never are.
[[nodiscard]] bool is_noise_line(std::string_view trimmed);

// The first size in the line ("1.5 MB", "12 kB", "3.98 KiB") in KiB: MB and
// MiB times 1024, kB and KiB as written. Nothing when the line holds no size
// or its number does not read as a finite decimal.
[[nodiscard]] std::optional<double> extract_size_kb(std::string_view line);

// The walk's rewrite of a build output, every line ending in "\n" (also
// the last, unless the text had no final line feed).
struct BundlerRewrite {
  std::string text;         // long hashes replaced by dictionary references
  std::string with_hashes;  // the same rewrite with the hashes as written
  // What a reader pays for the references `text` uses: one legend line
  // ("{reference}={hash}\n") per distinct hash.
  size_t legend_bytes = 0;
};

// Walks the lines of `content`: noise lines are dropped; runs of HMR update
// lines become "[HMR] {n} modules updated" (n the number of update lines);
// runs of three or more warning lines with the warning sign stay as they
// are; "modules by path" groups become "[MODULES] {n} module groups";
// emitted-asset tables "[FRONTEND_ASSETS: {n} items, {size} KiB total]";
// runs of transformed lines "[MODULES] {n} modules transformed" and runs of
// five or more built-module lines "[MODULES] {n} modules built]". A folded
// run's error lines are written after its note. Other lines are written
// with their long hashes through the dictionary; the error and warning
// count closes the text.
[[nodiscard]] BundlerRewrite rewrite_bundler_log(std::string_view content,
                                                 const core::dictionary_engine::DictionaryEngine& dict);

}  // namespace quellarix::plugins::webpack_vite_plugin::methods
