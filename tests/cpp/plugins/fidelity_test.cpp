// Plugins that declare themselves reversible: the core spares their results
// the error net, so decompress(compress(x)) must give every slice they take
// back byte for byte (references expanded as restoration expands them).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plugin_harness.hpp"
#include "plugins/node_error_plugin/types.hpp"
#include "plugins/smart_code_plugin/types.hpp"
#include "plugins/syslog_plugin/types.hpp"

namespace quellarix::test_support {
namespace {

// Sends sample texts through detection, compression and decompression of three plugins and demands
// the very same bytes at the end. Each RoundTripCase pairs a plugin with an input, and the
// parameterized test runs the same steps for each: check the declared fidelity, detect, compress,
// then rebuild with the dictionary taken from the harness. The inputs vary what is easily lost on
// the way, namely line endings, odd spacing, a missing final line feed and text that looks like a
// marker.
struct RoundTripCase {
  const char* name;
  std::shared_ptr<const core::plugin::Plugin> plugin;
  std::string input;
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failing case would be
// printed as a dump of the struct's raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class ReversiblePluginTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ReversiblePluginTest, RestoresEverySliceItTakes) {
  const RoundTripCase& c = GetParam();
  ASSERT_EQ(c.plugin->fidelity(), core::plugin::Fidelity::Reversible);
  PluginHarness h = PluginHarness::with_dictionary();
  ASSERT_TRUE(h.detect(*c.plugin, c.input).has_value()) << "the plugin must take the slice";
  const std::string compact = h.compress_text(*c.plugin, c.input);
  // Fetched after compress_text, so that decompress and resolve_recursive work with the dictionary
  // as compression left it.
  const core::dictionary_engine::Dictionary dict = h.dictionary();
  EXPECT_EQ(dict.resolve_recursive(c.plugin->decompress(compact, dict)), c.input);
}

// Ends without a line feed; a second case below appends one, so both endings are tested on the
// same trace.
const std::string kNodeTrace =
    "TypeError: Cannot read properties of undefined (reading 'name')\n"
    "    at findUser (/tmp/nodefx/app/src/services/user.js:2:26)\n"
    "    at /tmp/nodefx/app/src/main.js:2:19\n"
    "    at Array.forEach (<anonymous>)\n"
    "    at Object.<anonymous> (/tmp/nodefx/app/src/main.js:2:5)\n"
    "    at Module._compile (node:internal/modules/cjs/loader:1521:14)\n"
    "    at node:internal/main/run_main_module:28:49\n"
    "\n"
    "Node.js v20.20.2";

// The lambda makes each name the suffix of a test name, so a new case needs a unique name of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Plugins, ReversiblePluginTest,
    ::testing::Values(
        RoundTripCase{"smart_code_indented", std::make_shared<plugins::smart_code_plugin::SmartCodePlugin>(),
                      "import os\n\ndef configurationLoader(path):\n        return os.path.join(path,  'x')\n"},
        RoundTripCase{"smart_code_crlf_no_final_line_feed",
                      std::make_shared<plugins::smart_code_plugin::SmartCodePlugin>(),
                      "const value = $$x;\r\n      const someVeryLongIdentifier = value;"},
        RoundTripCase{"smart_code_marker_lookalikes",
                      std::make_shared<plugins::smart_code_plugin::SmartCodePlugin>(),
                      "function f() {\n  return \"$S|3 $PK1 $SC|2\";          // x\n}\n"},
        RoundTripCase{"node_error_trace", std::make_shared<plugins::node_error_plugin::NodeErrorPlugin>(),
                      kNodeTrace},
        RoundTripCase{"node_error_trace_with_final_line_feed",
                      std::make_shared<plugins::node_error_plugin::NodeErrorPlugin>(), kNodeTrace + "\n"},
        RoundTripCase{"syslog_lines", std::make_shared<plugins::syslog_plugin::SyslogPlugin>(),
                      "Jan  5 10:00:00 web-01 sshd[42]: Accepted publickey for deploy from 10.0.0.7\n"
                      "Jan  5 10:01:00 web-01 CRON: (root) CMD (run-parts /etc/cron.hourly)\n"},
        RoundTripCase{"syslog_crlf_without_final_line_feed",
                      std::make_shared<plugins::syslog_plugin::SyslogPlugin>(),
                      "Jan  5 10:00:00 web-01 sshd[42]: a\r\nFeb 12 23:59:59 h p[1]: "}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quellarix::test_support
