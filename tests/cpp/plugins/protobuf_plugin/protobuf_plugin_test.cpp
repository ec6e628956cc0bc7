#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "cli/app.hpp"
#include "plugins/protobuf_plugin/methods.hpp"
#include "plugins/protobuf_plugin/types.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::protobuf_plugin {
namespace {

using methods::compact_protobuf;
using test_support::PluginHarness;
using test_support::TextCase;

std::string warnings(int n, int first_line) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += "foo.proto:" + std::to_string(first_line + i) + ":1: warning: Import bar" + std::to_string(i) +
           ".proto is unused.\n";
  }
  return out;
}

std::string errors(int n, int first_line) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += "foo.proto:" + std::to_string(first_line + i) + ":3: error: Field number clash.\n";
  }
  return out;
}

std::string warning_lines(int n, int first_line) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += "\nwarning foo.proto:" + std::to_string(first_line + i) + ": Import bar" + std::to_string(i) +
           ".proto is unused.";
  }
  return out;
}

std::string error_lines(int n, int first_line) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += "\nerror foo.proto:" + std::to_string(first_line + i) + ": Field number clash.";
  }
  return out;
}

// ---- Detection ----------------------------------------------------------------

struct DetectCase {
  const char* name;
  std::string_view text;
  std::optional<float> confidence;
};

void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class ProtobufDetectTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(ProtobufDetectTest, LooksForCompilerMarks) {
  PluginHarness harness;
  EXPECT_EQ(harness.detect(ProtobufPlugin{}, GetParam().text), GetParam().confidence);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProtobufDetectTest,
    ::testing::Values(DetectCase{"compiler_word", "$ protoc --go_out=. a.proto", 0.9f},
                      DetectCase{"compiler_word_any_case", "PROTOC failed", 0.9f},
                      DetectCase{"location", "a.proto:3:1: x", 0.9f},
                      DetectCase{"compiler_by_path", "+ /usr/bin/protoc -I. a.proto", 0.9f},
                      DetectCase{"version_line", "libprotoc 3.21.12", 0.9f},
                      DetectCase{"descriptor_set", "protoc run\nWriting descriptor set to out.pb", 0.9f},
                      DetectCase{"untagged_error", "a.proto: File not found.", 0.9f},
                      // The words alone are not the compiler's output.
                      DetectCase{"field_warning_alone", "Warning: Field name collides", std::nullopt},
                      DetectCase{"quoted_type_alone", "unknown Type \"Foo\"", std::nullopt},
                      DetectCase{"tls_protocol", "* ALPN: server did not agree on a protocol. Uses default.",
                                 std::nullopt},
                      DetectCase{"protocol_word_at_line_start", "protocol: TLSv1.3\nProtocol  : TLSv1.3",
                                 std::nullopt},
                      DetectCase{"protoc_inside_a_word", "$ ./run-protocheck --all", std::nullopt},
                      DetectCase{"proto_without_colon", "see a.proto for details", std::nullopt},
                      DetectCase{"type_without_quote", "type Foo", std::nullopt},
                      DetectCase{"plain", "hello", std::nullopt},
                      DetectCase{"empty", "", std::nullopt}),
    test_support::CaseName{});

// ---- The compactor -----------------------------------------------------------

class CompactProtobufTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(CompactProtobufTest, SummarisesDiagnosticsAndQuietRuns) {
  PluginHarness harness;
  EXPECT_EQ(compact_protobuf(GetParam().input, harness.dict()), GetParam().output);
}

const std::string kEightWarningsTwoErrors = "protoc -I. foo.proto\n" + warnings(8, 1) + errors(2, 20);
const std::string kEightWarningsTwoErrorsOut =
    "protoc -I. foo.proto\nPROTOC: 2 errors, 8 warnings" + warning_lines(6, 1) + error_lines(2, 20);
const std::string kTwoErrorsEightWarnings = "protoc -I. foo.proto\n" + errors(2, 20) + warnings(8, 1);
const std::string kTwoErrorsEightWarningsOut =
    "protoc -I. foo.proto\nPROTOC: 2 errors, 8 warnings" + error_lines(2, 20) + warning_lines(4, 1);

INSTANTIATE_TEST_SUITE_P(
    Diagnostics, CompactProtobufTest,
    ::testing::Values(
        TextCase{"one_warning", "protoc -I. foo.proto\nfoo.proto:12:5: warning: Import bar.proto is unused.",
                 "protoc -I. foo.proto\nPROTOC: 0 errors, 1 warnings\n"
                 "warning foo.proto:12: Import bar.proto is unused."},
        TextCase{"warnings_bounded_after_errors", kEightWarningsTwoErrors, kEightWarningsTwoErrorsOut},
        TextCase{"errors_take_room_first", kTwoErrorsEightWarnings, kTwoErrorsEightWarningsOut},
        TextCase{"no_column", "protoc a\nfoo.proto:3: error: x", "protoc a\nPROTOC: 1 errors, 0 warnings\nerror foo.proto:3: x"},
        TextCase{"no_line_number_kept_whole", "protoc a\nfoo.proto: error: x\n", "protoc a\nfoo.proto: error: x"},
        TextCase{"capital_severity_kept_whole", "protoc a\n  foo.proto:3:1: Error: x  \n",
                 "protoc a\nfoo.proto:3:1: Error: x"},
        TextCase{"message_blanks_folded", "protoc a\r\nfoo.proto:1:1:   error:  too    many \tblanks\r\n",
                 "protoc a\nPROTOC: 1 errors, 0 warnings\nerror foo.proto:1: too many blanks"},
        TextCase{"other_error_looking_lines_kept",
                 "protoc --go_out=. a.proto\nprotoc-gen-go: program not found or is not executable\n"
                 "--go_out: protoc-gen-go: Plugin failed with status code 1.\n",
                 "protoc --go_out=. a.proto\n--go_out: protoc-gen-go: Plugin failed with status code 1."},
        TextCase{"path_with_blank_is_no_location", "protoc a\nmy dir/a.proto:1:1: warning: x\n",
                 "protoc a\nmy dir/a.proto:1:1: warning: x\n"}),
    test_support::CaseName{});

// protoc tags only its warnings; an untagged location is one of its errors
// and must not vanish from a summary that reports the warnings.
INSTANTIATE_TEST_SUITE_P(
    UntaggedErrors, CompactProtobufTest,
    ::testing::Values(
        TextCase{"located_error_counted",
                 "protoc --cpp_out=. addressbook.proto\n"
                 "addressbook.proto:2:1: warning: Import empty.proto is unused.\n"
                 "addressbook.proto:12:12: \"Phone\" is not defined.\n",
                 "protoc --cpp_out=. addressbook.proto\nPROTOC: 1 errors, 1 warnings\n"
                 "warning addressbook.proto:2: Import empty.proto is unused.\n"
                 "error addressbook.proto:12: \"Phone\" is not defined."},
        TextCase{"missing_file_counted", "protoc x\nmissing.proto: File not found.\n",
                 "protoc x\nPROTOC: 1 errors, 0 warnings\nerror missing.proto: File not found."},
        // A warning with nothing after its tag is no error.
        TextCase{"bare_warning_tag_dropped", "protoc x\nfoo.proto:1:1: warning:\n", "protoc x\nfoo.proto:1:1: warning:\n"}),
    test_support::CaseName{});

INSTANTIATE_TEST_SUITE_P(
    QuietRuns, CompactProtobufTest,
    ::testing::Values(
        TextCase{"generated_files", "protoc --python_out=out a.proto\nGenerated a_pb2.py\nGenerated b_pb2.py\nGenerated c_pb2.py\n",
                 "protoc --python_out=out a.proto\nGENERATED: 3 files"},
        TextCase{"generated_is_case_sensitive", "protoc x\ngenerated a\n", "protoc x\ngenerated a\n"},
        TextCase{"descriptor_set", "protoc -o out.pb a.proto\nWriting descriptor set\nIncluded files: a.proto b.proto\n",
                 "protoc -o out.pb a.proto\nDESCRIPTOR: files=a.proto b.proto"},
        TextCase{"descriptor_set_empty_list", "protoc -o out.pb\nWriting descriptor set\nIncluded files: \n",
                 "protoc -o out.pb\nDESCRIPTOR: files="},
        TextCase{"descriptor_set_unknown_files", "protoc -o out.pb a.proto\nWriting descriptor set\n",
                 "protoc -o out.pb a.proto\nDESCRIPTOR: files=?"},
        TextCase{"version_line", "protoc --version\nlibprotoc 3.21.12\n", "protoc --version\nlibprotoc 3.21.12"},
        TextCase{"version_only_repeats_anchor", "libprotoc 3.21.12", "libprotoc 3.21.12\nlibprotoc 3.21.12"},
        // Diagnostics leave no room for the quiet-run line.
        TextCase{"generated_after_diagnostic", "protoc x\nfoo.proto:1:1: warning: w\nGenerated a\n",
                 "protoc x\nPROTOC: 0 errors, 1 warnings\nwarning foo.proto:1: w"},
        TextCase{"nothing_recognised", "protoc x\nall good\n", "protoc x\nall good\n"},
        TextCase{"blank_text", " \n\t\n", " \n\t\n"},
        TextCase{"empty", "", ""}),
    test_support::CaseName{});

TEST(CompactProtobuf, PathsGoThroughTheDictionary) {
  PluginHarness harness = PluginHarness::with_dictionary();
  const std::string out = compact_protobuf(
      "protoc -I. src/proto/common/types.proto\nsrc/proto/common/types.proto:4:1: warning: Import x.proto is unused.\n",
      harness.dict());
  EXPECT_EQ(out, "protoc -I. src/proto/common/types.proto\nPROTOC: 0 errors, 1 warnings\n"
                 "warning $P1/types.proto:4: Import x.proto is unused.");
  EXPECT_EQ(test_support::restore_text(out, harness.dictionary()),
            "protoc -I. src/proto/common/types.proto\nPROTOC: 0 errors, 1 warnings\n"
            "warning src/proto/common/types.proto:4: Import x.proto is unused.");
}

// ---- The plugin --------------------------------------------------------------

TEST(ProtobufPlugin, ShortRewriteLosesToTheSlice) {
  PluginHarness harness;
  for (std::string_view text : {std::string_view("protoc -I. foo.proto\nfoo.proto:12:5: warning: Import bar.proto is unused."),
                                std::string_view("libprotoc 3.21.12")}) {
    EXPECT_EQ(harness.compress_text(ProtobufPlugin{}, text), text);
  }
}

TEST(ProtobufPlugin, LongRunCompactsAfterEscapeRemoval) {
  PluginHarness harness;
  const std::string input = "\x1b[1mprotoc -I. foo.proto\x1b[0m\n" + warnings(8, 1) + errors(2, 20);
  const core::plugin::CompressResult result = harness.run(ProtobufPlugin{}, input);
  test_support::expect_plain_text_result(result, "protobuf");
  // The slice's closing line feed stays: the next slice follows right after.
  EXPECT_EQ(result.tokens[0].str(), kEightWarningsTwoErrorsOut + "\n");
}

TEST(ProtobufPlugin, IdentityAndRestorationOfUnknownReferences) {
  const ProtobufPlugin plugin;
  EXPECT_EQ(plugin.name(), "protobuf");
  EXPECT_EQ(plugin.priority(), 96);
  EXPECT_TRUE(plugin.next_plugins().empty());
  EXPECT_EQ(test_support::restore_text("error $P3/a.proto:1: x\r\n", core::dictionary_engine::Dictionary{}),
            "error $P3/a.proto:1: x\r\n");
}

TEST(ProtobufPlugin, IsRegisteredInItsSlot) {
  const core::plugin::PluginList plugins = cli::app::get_plugins();
  EXPECT_TRUE(std::any_of(plugins.begin(), plugins.end(),
                          [](const auto& p) { return p->name() == ProtobufPlugin::kName; }));
}

}  // namespace
}  // namespace quellarix::plugins::protobuf_plugin
