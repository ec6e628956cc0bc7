/*
 * Recognises Maven console lines and splits most of them into named groups; callers look these up
 * by name, so renaming a group means changing its readers too.
 */
#include "plugins/maven_plugin/patterns.hpp"

namespace quellarix::plugins::maven_plugin::patterns {

using core::regex::Regex;

const Regex& dep_sep_re() {
  static const Regex re(R"(^\[INFO\]\s*-{5,}\s*$)");
  return re;
}

const Regex& javadoc_re() {
  static const Regex re(R"(\[\d+-\d+-\d+T[\d:\.]+Z\]\s+Generating\s+.*\.html\.\.\.)");
  return re;
}

const Regex& download_re() {
  static const Regex re(R"(^(?:Download(?:ing|ed)\s+from\s+[\w\-]+:\s+)(?P<url>https?://.*)$)");
  return re;
}

const Regex& dep_tree_node_re() {
  // "[INFO] +- a:b:jar:1.0:test" gives tree "+- ", ga "a:b", ver "1.0" and scope "test".
  static const Regex re(
      R"(^\[INFO\]\s+(?P<tree>[\s|+\-\\]+?)(?P<ga>[\w.\-]+:[\w.\-]+):(?:jar|war|pom|zip|test-jar):)"
      R"((?P<ver>[\w.\-]+)(?::(?P<scope>[a-z]+))?$)");
  return re;
}

const Regex& javac_warning_re() {
  // The optional drive prefix lets "C:\A.java" through, since the rest of the file group stops at
  // a colon.
  static const Regex re(
      R"(^\[WARNING\]\s+(?P<file>(?:[A-Za-z]:\\?)?[^:]+):\[(?P<line>\d+),(?P<col>\d+)\]\s+(?P<message>.+)$)");
  return re;
}

const Regex& javac_error_re() {
  static const Regex re(
      R"(^\[ERROR\]\s+(?P<file>(?:[A-Za-z]:\\?)?[^:]+):\[(?P<line>\d+),(?P<col>\d+)\]\s+(?P<message>.+)$)");
  return re;
}

const Regex& test_result_re() {
  static const Regex re(
      R"(^\[(?:INFO|WARNING|ERROR)\]\s+Tests run:\s+(?P<run>\d+),\s+Failures:\s+(?P<failures>\d+),)"
      R"(\s+Errors:\s+(?P<errors>\d+),\s+Skipped:\s+(?P<skipped>\d+))");
  return re;
}

}  // namespace quellarix::plugins::maven_plugin::patterns
