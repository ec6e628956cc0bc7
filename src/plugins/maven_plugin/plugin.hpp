// Maven console output: dependency downloads, javac diagnostics as the
// compiler plugin prints them, surefire test sections, javadoc progress,
// dependency trees and the closing build banner. Runs of related lines fold
// into "[MAVEN]", "[JAVAC]", "[JUNIT]" and "[JAVADOC]" notes, separators
// go, tree nodes lose their packaging word, and one "[MAVEN] BUILD ..." line
// sums the build up at the end. Nothing is restored: the notes stay as
// written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::maven_plugin {

// The lines of a slice: cut at "\n", a "\r" before it dropped, no empty last
// line after a final "\n". Views into the slice text.
using Lines = std::vector<std::string_view>;

// What a block step gives back: the text to write in place of the lines it
// consumed, counted from its start index. Nothing consumed means the step
// does not apply to the line it was offered.
struct BlockStep {
  std::string text;
  size_t consumed = 0;
  // One past the last line the step read. When it consumed nothing, the
  // line walk does not offer it the lines before this one again (they would
  // give nothing either), so that the work stays linear in the lines.
  size_t reach = 0;
};

// Immutable; every operation may run on several threads at once.
class MavenPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "maven";
  static constexpr uint8_t kPriority = 210;
  // Slices this short come back as they are.
  static constexpr size_t kMinRewriteBytes = 200;

  MavenPlugin(bool fold_javadoc, bool fold_downloads)
      : fold_javadoc_(fold_javadoc), fold_downloads_(fold_downloads) {}

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  core::plugin::DetectGate gate() const override;
  // 0.5 for "[INFO] Building" or "from pom.xml", plus 0.6 for a javadoc
  // progress line, plus 0.6 for a text that is one untagged download line;
  // matched above 0.3, capped at 1.0.
  [[nodiscard]] float confidence_bound() const override { return 1.0f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // The line walk with its block steps, the build summary at the end; the
  // rewrite only when it is not longer than the slice, and never without
  // the error words the slice had.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;

  // Whether a text is a Maven build log: a line, leading white space aside,
  // opens with the module banner "[INFO] Building ", the build banner
  // "[INFO] BUILD SUCCESS" or "[INFO] BUILD FAILURE", or "[INFO] Reactor
  // Summary". Plugins whose words such a log shares leave it to this one.
  static bool is_maven_log(std::string_view text);

  bool fold_javadoc() const { return fold_javadoc_; }
  bool fold_downloads() const { return fold_downloads_; }

  // ---- Block steps, each offered the line list and the index of the line
  // that triggered it. ----

  // A run of three or more download lines, with the "[INFO]" and blank lines
  // between them, as "[MAVEN] Resolving N dependencies (details suppressed)"
  // followed by those of its lines that carry a failure word.
  // The run ends at its last download line; a module or compiler banner, a
  // "[WARNING]" or "[ERROR]" line, or a line another step or the summary
  // reads ends the walk.
  static BlockStep fold_dependency_downloads(const Lines& lines, size_t i);
  // javac warnings grouped by message: one "[JAVAC] Warning: ..." line per
  // message with its first place and the number of other places. Continuation
  // lines, untallied "[WARNING]" lines and the compiler section's blank and
  // separator lines go with the block.
  static BlockStep compress_javac_warnings(const Lines& lines, size_t i);
  // javac errors as "[JAVAC] Error: ..." lines, each with its indented detail
  // lines joined into one; other "[ERROR]" lines are kept in their place.
  static BlockStep compress_javac_errors(const Lines& lines, size_t i);
  // A surefire section from its "T E S T S" banner through its totals line:
  // "[JUNIT] Tests run: ..." with the last totals seen, the failed tests once
  // each, and the lines of the failures' reports other than their frames
  // (the exception, "Caused by:"), each once. Nothing when the section shows
  // no totals.
  static BlockStep compress_junit_output(const Lines& lines, size_t i);
  // "[MAVEN] BUILD <status>..." with the compiled-class count, the warning
  // count, the tests of every results block and the total time, or empty
  // text when the log has no BUILD banner.
  static std::string extract_build_summary(std::string_view text);

 private:
  bool fold_javadoc_;
  bool fold_downloads_;
};

// Drops every repeated entry, keeping the first of each in place; entries
// compare as whole strings, byte for byte.
void remove_repeated_entries(std::vector<std::string>& entries);

// `candidate` when it says "error", "fatal" or "panic" or `input` does not;
// otherwise `candidate` with the first such line of `input` appended, trimmed,
// as a line of its own. A test counter's "Errors: 0" says none of them.
std::string keep_maven_error_signal(std::string_view input, std::string candidate);

}  // namespace quellarix::plugins::maven_plugin
