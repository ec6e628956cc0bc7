/*
 * Tallies Go test results per package, counting each test once under its latest status. A test's
 * result has to be recorded before its output, because output for an unknown name is dropped.
 */
#include "plugins/ndjson_plugin/go_test.hpp"

#include <utility>

#include "core/text/number.hpp"
#include "core/text/text.hpp"

namespace quellarix::plugins::ndjson_plugin {

namespace text = core::text;

namespace {

uint64_t& count_of(PackageInfo& pkg, TestStatus status) {
  switch (status) {
    case TestStatus::Pass: return pkg.passed;
    case TestStatus::Fail: return pkg.failed;
    case TestStatus::Skip: return pkg.skipped;
  }
  return pkg.skipped;
}

}  // namespace

void PackageInfo::update_test(std::string_view test, TestStatus status, std::optional<double> elapsed) {
  auto it = tests.find(std::string(test));
  if (it == tests.end()) {
    TestInfo info;
    info.elapsed = elapsed;
    info.name = std::string(test);
    info.status = status;
    tests.emplace(std::string(test), std::move(info));
    count_of(*this, status) = text::sat_add(count_of(*this, status), 1);
    return;
  }
  TestInfo& info = it->second;
  // A pass followed by a fail takes passed from 1 to 0 and failed from 0 to 1. This runs before
  // the status is overwritten, as the old one picks the counter to lower.
  if (info.status != status) {
    count_of(*this, info.status) = text::sat_sub(count_of(*this, info.status), 1);
    count_of(*this, status) = text::sat_add(count_of(*this, status), 1);
  }
  info.status = status;
  info.elapsed = elapsed;
}

void PackageInfo::add_test_output(std::string_view test, std::string_view output) {
  auto it = tests.find(std::string(test));
  if (it != tests.end()) it->second.output.emplace_back(output);
}

void PackageInfo::add_package_output(std::string_view output, uint64_t cap) {
  if (text::is_blank(output)) return;
  // With a cap of 2, three non-blank lines leave two stored and one counted as dropped.
  if (package_output.size() < cap) {
    package_output.emplace_back(output);
  } else {
    package_output_dropped = text::sat_add(package_output_dropped, 1);
  }
}

}  // namespace quellarix::plugins::ndjson_plugin
