// The rewrite steps of the Node.js tool-output plugin: its detection, the
// block scanner that walks a slice once and hands tool blocks to their
// compressors, and the eight block compressors themselves.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quellarix::plugins::nodejs_plugin::methods {

// The lines a block compressor reads: from its trigger line to the end of
// the slice, without line ends.
using Lines = std::span<const std::string_view>;

// A block replaced by summary lines.
struct BlockRewrite {
  std::string text;           // every line ends with "\n"
  size_t lines_consumed = 0;  // counted from the trigger line; at least 1
};

// A block compressor's answer. `span` is how many lines, from the trigger
// line on, the block it looked at covers, also when it declines: the scanner
// does not offer the lines inside a declined block to the same compressor
// again, which keeps a long run of near-miss lines linear.
struct BlockResult {
  std::optional<BlockRewrite> rewrite;
  size_t span = 0;
};

// ---- Detection ----------------------------------------------------------------

// 0.85 for a text that names a Node.js tool; nothing for Docker and
// Kubernetes transcripts, for two JavaScript stack frames among the first
// 30 lines (unless the text is a Jest or Vitest run, whose failures print
// frames), for webpack 4 and Vite logs (their banners), for a stream of
// JSON records, and for a text without a tool keyword.
// `names_a_tool`: the caller already knows the text holds one of the tool
// names (in any ASCII case), so that search is skipped.
[[nodiscard]] std::optional<float> detect_confidence(std::string_view text, bool names_a_tool = false);

// ---- The block scanner ----------------------------------------------------------

// The whole rewrite of a slice: recognised blocks replaced by their
// summaries, every other line copied and ended with "\n". Never fails.
[[nodiscard]] std::string apply_advanced_compression(std::string_view text);

// A Vitest count line such as "✓ 12 passed": after leading white space a
// check mark or ballot X and one blank, then, after more white space, an
// ASCII digit.
[[nodiscard]] bool is_vitest_summary_line(std::string_view line);

// ---- Package-manager installs -------------------------------------------------

// "[PNPM] install deprecated=N[ Packages: ...]", the last progress line and
// the "Done in" line, for deprecation warnings, progress and package lines.
[[nodiscard]] BlockResult compress_pnpm_install(Lines lines);
// "[YARN] install warnings=N steps=N" and the "Done in" line.
[[nodiscard]] BlockResult compress_yarn_install(Lines lines);
// "[NPM] N deprecation warnings suppressed" (from three on), the added line
// and the audit line.
[[nodiscard]] BlockResult compress_npm_install(Lines lines);

// ---- Diagnostics ----------------------------------------------------------------

// A TypeScript diagnostic: "file:3:5 - error TS2304: ..." as the pretty
// output prints it, or "file(3,5): error TS2304: ..." as tsc prints it when
// its output is not a terminal; warnings alike.
[[nodiscard]] bool is_tsc_diagnostic_line(std::string_view line);
// An ESLint file heading: an absolute path of a JavaScript or TypeScript
// source ("/srv/app/src/a.js", ".../b.tsx").
[[nodiscard]] bool is_eslint_file_line(std::string_view line);

// "[TSC] N errors, N warnings", every diagnostic line and the closing
// "Found N errors" line, without the code frames.
[[nodiscard]] BlockResult compress_tsc_output_v2(Lines lines);
// "[ESLINT] N problems (...)", the most frequent error rules, and the file
// and problem lines: the first five, and every later error with its file.
[[nodiscard]] BlockResult compress_eslint_output(Lines lines);

// ---- Builds and test runs -------------------------------------------------------

// "[WEBPACK] Built N modules in S (details suppressed)" and the first two
// assets, for the asset, entry point and module lines and the closing
// "compiled" line; a line that reports an error ends the block.
[[nodiscard]] BlockResult compress_webpack_output(Lines lines);
// "[JEST] Tests: ...", the failed suites, every failure detail line and
// Jest's suite count when suites failed.
[[nodiscard]] BlockResult compress_jest_output(Lines lines);
// A Vitest file line marking a failed file with "❯" (as Vitest prints it
// outside a terminal): "❯ src/b.test.js (2 tests | 1 failed) 5ms", given
// without its leading white space.
[[nodiscard]] bool is_vitest_failed_file_line(std::string_view left_trimmed);
// "[VITEST] Tests: ...", the failed files named, then every failed file
// line, failing test and failure detail line, and Vitest's file count when
// files failed.
[[nodiscard]] BlockResult compress_vitest_output(Lines lines);

}  // namespace quellarix::plugins::nodejs_plugin::methods
