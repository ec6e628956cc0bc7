/*
 * Exercises a plugin for Kubernetes and Docker logs from both ends: detection scores a text,
 * compression unwraps JSON log records and swaps pod names and container ids for dictionary
 * references, and resolving those references must give the replaced names back. Table-driven tests
 * call the free helpers and the static JSON readers directly, while the others drive a plugin
 * through PluginHarness, which has a dictionary to fill when it is made by with_dictionary(). The
 * last three tests feed seeded random edits to the scans that stand in front of the regular
 * expressions and take the expressions as the truth.
 */
#include "plugins/kubernetes_docker_plugin/types.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "plugins/kubernetes_docker_plugin/methods.hpp"
#include "../plugin_harness.hpp"
#include "../../text_builders.hpp"

namespace quellarix::plugins::kubernetes_docker_plugin {
namespace {

using test_support::PluginHarness;

// Both ids are lower-case hex, 64 and 40 digits long. Keep them so: the normalize test shows that
// an upper-case run is not masked as an id.
const std::string kId64 = "3f4e8a9b2c1d0e5f6a7b8c9d0e1f2a3b4c5d6e7f8a9b0c1d2e3f4a5b6c7d8e9f";
const std::string kId40 = "0123456789abcdef0123456789abcdef01234567";

TEST(KubernetesDockerPluginTest, NameOptionsAndDefaults) {
  KubernetesDockerPlugin p;
  EXPECT_EQ(p.name(), "kubernetes_docker");
  EXPECT_EQ(p.priority(), 130);
  EXPECT_TRUE(p.options().compress_pod_names);
  EXPECT_TRUE(p.options().compress_container_ids);
  EXPECT_TRUE(p.options().unwrap_json_logs);
  EXPECT_TRUE(p.next_plugins().empty());
  // Plain kubectl output has nothing to peel off, so both calls must answer with an empty
  // optional, not with a copy of the text.
  EXPECT_FALSE(p.unwrap("deployment.apps/web configured\n").has_value());
  EXPECT_FALSE(p.peel_document("deployment.apps/web configured\n").has_value());
  // $PK1 and $P2 have the shape of references, but this dictionary has no entry for them, so they
  // must come back as written, with the CRLF untouched.
  const core::dictionary_engine::Dictionary empty;
  EXPECT_EQ(p.decompress("pod $PK1/$P2 restarted\r\nx", empty), "pod $PK1/$P2 restarted\r\nx");
}

TEST(KubernetesDockerPluginTest, Detection) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<float> confidence;
  };
  // The expected scores fit a sum of separate signals: a listing header or build phrase gives 0.5
  // and an id adds 0.3, hence 0.8 for "Successfully built" with its id. An id alone stops at 0.3,
  // and a score that only equals the threshold yields no result. The last case gathers signals
  // worth more than 1 and must come out as exactly 1.0.
  const std::vector<Case> cases = {
      {"empty", "", std::nullopt},
      {"plain_text", "hello world\n", std::nullopt},
      {"pod_name_alone", "pod default/web-5d8f7c9b6-abcde restarted\n", 0.5f},
      {"hex_id_alone_is_exactly_the_threshold", "commit " + kId40 + "\n", std::nullopt},
      {"listing_header_and_id",
       "CONTAINER ID   IMAGE     COMMAND   CREATED   STATUS   PORTS   NAMES\n"
       "4c01db0b339c   nginx     \"nginx\"   1 min     Up       80/tcp  web\n",
       0.8f},
      {"listing_header_needs_names_or_command", "container id and image only\n", std::nullopt},
      {"build_step_and_image_id", "Step 2/7 : RUN make\n ---> Running in " + kId64 + "\n", 0.8f},
      {"legacy_build_phrase", "Sending build context to Docker daemon  2.048kB\n", 0.5f},
      {"successfully_built", "Successfully built 4c01db0b339c\n", 0.8f},
      {"buildkit_phrases", "#1 [internal] load build definition from Dockerfile\n", 0.5f},
      {"registry_naming_line", "#9 naming to docker.io/library/app:latest done\n", 0.5f},
      {"kubectl_rollout", "deployment.apps/web configured\n", 0.5f},
      {"kubectl_error", "error: deployment \"web\" exceeded its progress deadline\n", 0.5f},
      {"json_message_record", "{\"level\":\"info\",\"message\":\"started\"}\n", 0.6f},
      {"json_log_group_record", "  {\"logGroup\":\"/aws/eks\"}\n", 0.6f},
      {"json_without_message_key", "{\"msg\":\"started\"}\n", std::nullopt},
      {"capped_at_one",
       "$ kubectl rollout status deployment/web\n"
       "Waiting for deployment \"web\" rollout to finish\n"
       "pod default/web-5d8f7c9b6-abcde " + kId64 + "\n"
       "Step 1/2 : FROM alpine\ndocker build .\n",
       1.0f},
  };
  KubernetesDockerPlugin p;
  PluginHarness h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<float> got = h.detect(p, c.text);
    // This has to be an ASSERT: it leaves the test when only one side has a value, so the
    // dereference of c.confidence below cannot hit an empty optional.
    ASSERT_EQ(got.has_value(), c.confidence.has_value());
    if (got) {
      // The score may be a sum of floats, so the comparison allows for rounding in the last
      // places.
      EXPECT_FLOAT_EQ(*got, *c.confidence);
    }
  }
}

TEST(KubernetesDockerPluginTest, CiPhraseTests) {
  // The phrase need not open the line: a shell prompt or a build step number may stand before it.
  EXPECT_TRUE(is_docker_ci_output("$ docker compose up -d"));
  EXPECT_TRUE(is_docker_ci_output("#12 writing image sha256:abc done"));
  EXPECT_TRUE(is_docker_ci_output("error: failed to solve: process did not complete"));
  // A naming line counts for docker.io, as registry_naming_line in the detection test shows, but
  // not for this other registry.
  EXPECT_FALSE(is_docker_ci_output("naming to registry.example.com/app done"));
  EXPECT_FALSE(is_docker_ci_output("podman build ."));
  EXPECT_TRUE(is_kubernetes_ci_output("service/web created"));
  EXPECT_TRUE(is_kubernetes_ci_output("configmap/app-config unchanged"));
  EXPECT_TRUE(is_kubernetes_ci_output("kubectl diff -f k8s/"));
  // Kind and name stand apart here, without the slash of "service/web created", so a mere mention
  // of a deployment is not enough.
  EXPECT_FALSE(is_kubernetes_ci_output("deployment web is ready"));
}

TEST(KubernetesDockerPluginTest, MessageOfARecord) {
  struct Case {
    const char* name;
    const char* json;
    std::optional<std::string> message;
  };
  const std::vector<Case> cases = {
      {"message_key", R"({"level":"info","message":"started"})", "started"},
      {"empty_message_falls_back_to_log", R"({"message":"","log":"from log"})", "from log"},
      {"then_content", R"({"message":"","content":"from content"})", "from content"},
      {"then_msg", R"({"message":"","log":"","content":"","msg":"from msg"})", "from msg"},
      {"number_is_no_message", R"({"message":42})", std::nullopt},
      {"no_key", R"({"level":"info"})", std::nullopt},
      {"escapes_decoded", R"({"msg":"a \"quoted\" \u00e9 tab\tend"})", "a \"quoted\" \xC3\xA9 tab\tend"},
      {"runtime_line_end_dropped", R"({"log":"GET /health 200\n","stream":"stdout"})", "GET /health 200"},
      {"only_a_line_end_is_no_message", R"({"log":"\n","msg":"fallback"})", "fallback"},
      {"not_json", R"({"message": broken})", std::nullopt},
      {"array_is_no_record", R"(["message"])", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KubernetesDockerPlugin::message_field_of_json(c.json), c.message);
  }
}

TEST(KubernetesDockerPluginTest, DeeplyNestedRecordIsRefusedNotFollowed) {
  // The usable message stands before the nested part, so a reader that stopped at the first key
  // would return "x". An empty result proves that the record was refused as a whole.
  std::string deep = R"({"message":"x","nested":)";
  for (int i = 0; i < 5000; ++i) deep += "[";
  // As many closing as opening brackets keep the text well-formed, which leaves depth as the only
  // ground for refusal.
  for (int i = 0; i < 5000; ++i) deep += "]";
  deep += "}";
  EXPECT_EQ(KubernetesDockerPlugin::message_field_of_json(deep), std::nullopt);
}

TEST(KubernetesDockerPluginTest, JsonRecordsBecomeMessages) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  // Two ways of reading meet here. A text that is one record as a whole may carry a runtime prefix
  // or span several lines, and its level is kept, so the pretty-printed record gives "error: db
  // down". Otherwise each line is judged alone and must start with its record, blanks aside: "x
  // {...}" followed by another line stays as it is. Line ends are carried over, be they LF, CRLF
  // or a lone CR at the end.
  const std::vector<Case> cases = {
      {"one_line", "{\"level\":\"info\",\"message\":\"started\"}\n", "started\n"},
      {"one_line_with_prefix", "2024-05-01T10:00:00Z stdout F {\"level\":\"info\",\"message\":\"started\"}\n",
       "started\n"},
      {"one_line_without_line_end", "{\"message\":\"started\"}", "started"},
      {"one_line_crlf", "{\"message\":\"started\"}\r\n", "started\r\n"},
      {"one_line_no_message_stays", "{\"message\":7}\n", "{\"message\":7}\n"},
      {"pretty_printed_record", "{\n  \"level\": \"error\",\n  \"message\": \"db down\"\n}\n", "error: db down\n"},
      {"record_per_line",
       "{\"log\":\"first\\n\",\"stream\":\"stdout\"}\n{\"log\":\"second\\n\",\"stream\":\"stderr\"}\nplain line\n",
       "first\nsecond\nplain line\n"},
      {"record_per_line_crlf_and_no_final_end", "{\"msg\":\"a\"}\r\n  {\"msg\":\"b\"}\r\nlast",
       "a\r\nb\r\nlast"},
      {"lone_cr_closing_the_text", "{\"msg\":\"a\"}\n{\"msg\":\"b\"}\r", "a\nb\r"},
      {"lines_without_records_stay", "x {\"msg\":\"a\"}\nplain\n", "x {\"msg\":\"a\"}\nplain\n"},
      {"bad_record_line_stays", "{\"msg\":\"a\"}\n{\"msg\": nope}\n", "a\n{\"msg\": nope}\n"},
      {"two_objects_on_separate_lines_are_not_one_record", "{\"msg\":\"a\"}\n{\"msg\":\"b\"}",
       "a\nb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unwrap_json_records(c.input), c.output);
  }
}

TEST(KubernetesDockerPluginTest, WarningAndFailureLevelsStayBesideTheMessage) {
  struct Case {
    const char* name;
    std::string_view json;
    std::optional<std::string> text;
  };
  // The level goes in front in its own spelling, so WARNING stays upper case. It is left out when
  // the message already opens with it in any case: "error" with "Error: timeout" gives no doubled
  // prefix. A numeric level such as 50 is not interpreted.
  const std::vector<Case> cases = {
      {"warn", R"({"level":"warn","msg":"disk 91% full"})", "warn: disk 91% full"},
      {"warning_any_case", R"({"level":"WARNING","message":"retrying"})", "WARNING: retrying"},
      {"error", R"({"level":"error","ts":1.7e9,"msg":"connection refused"})", "error: connection refused"},
      {"fatal", R"({"level":"fatal","msg":"cannot bind :8080"})", "fatal: cannot bind :8080"},
      {"severity_key", R"({"severity":"ERROR","message":"quota exceeded"})", "ERROR: quota exceeded"},
      {"info_stays_bare", R"({"level":"info","msg":"started"})", "started"},
      {"debug_stays_bare", R"({"level":"debug","msg":"tick"})", "tick"},
      {"numeric_level_stays_bare", R"({"level":50,"msg":"x"})", "x"},
      {"level_already_in_the_message", R"({"level":"error","msg":"Error: timeout"})", "Error: timeout"},
      {"no_message", R"({"level":"error"})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KubernetesDockerPlugin::record_text_of_json(c.json), c.text);
  }
  // In a container log every record keeps its level, line by line.
  EXPECT_EQ(unwrap_json_records("{\"level\":\"info\",\"msg\":\"up\"}\n{\"level\":\"error\",\"msg\":\"down\"}\n"),
            "up\nerror: down\n");
  // Here the whole text is a single record, so the timestamp and stream prefix is dropped, yet the
  // level must survive on this path too.
  EXPECT_EQ(unwrap_json_records("2024-05-01T10:00:00Z stderr F {\"level\":\"warn\",\"msg\":\"slow\"}"),
            "warn: slow");
}

TEST(KubernetesDockerPluginTest, PodNamesBecomeReferences) {
  PluginHarness h = PluginHarness::with_dictionary();
  KubernetesDockerPlugin p;
  const std::string out = h.compress_text(p, "pod default/web-5d8f7c9b6-abcde restarted\n");
  const core::dictionary_engine::Dictionary dict = h.dictionary();
  // The sizes are asserted first because begin() is dereferenced below, which an empty map does
  // not allow.
  ASSERT_EQ(dict.packages.size(), 1u);
  ASSERT_EQ(dict.paths.size(), 1u);
  // The references are read from the dictionary, so the test does not depend on how they are
  // numbered.
  const std::string pk = dict.packages.begin()->first;
  const std::string pod = dict.paths.begin()->first;
  EXPECT_EQ(dict.packages.begin()->second, "default");
  EXPECT_EQ(dict.paths.begin()->second, "web-5d8f7c9b6-abcde");
  // Namespace and pod name get a reference each, the first in packages and the second in paths;
  // the slash between them stays literal.
  EXPECT_EQ(out, "pod " + pk + "/" + pod + " restarted\n");
  EXPECT_EQ(dict.resolve_recursive(out), "pod default/web-5d8f7c9b6-abcde restarted\n");
}

TEST(KubernetesDockerPluginTest, ShortNamespaceStaysAndGluedNamesAreLeft) {
  PluginHarness h = PluginHarness::with_dictionary();
  KubernetesDockerPlugin p;
  const std::string out = h.compress_text(p, "pod/web-5d8f7c9b6-abcde\nns/api-7c9d8e6f5-qwert9 x\n");
  const core::dictionary_engine::Dictionary dict = h.dictionary();
  ASSERT_EQ(dict.paths.size(), 1u);
  // Neither "pod" nor "ns" is worth a reference, whereas "default" in the test above was.
  EXPECT_TRUE(dict.packages.empty());
  // The second name runs on into "9": a reference there would swallow it.
  EXPECT_EQ(out, "pod/" + dict.paths.begin()->first + "\nns/api-7c9d8e6f5-qwert9 x\n");
  EXPECT_EQ(dict.resolve_recursive(out), "pod/web-5d8f7c9b6-abcde\nns/api-7c9d8e6f5-qwert9 x\n");
}

TEST(KubernetesDockerPluginTest, IdsBecomeReferencesAndRestore) {
  PluginHarness h = PluginHarness::with_dictionary();
  KubernetesDockerPlugin p;
  // A 64-digit and a 12-digit id, with LF and CRLF line ends mixed, so that the round trip below
  // also proves the line ends are preserved.
  const std::string input = "Step 2/7 : RUN make\n ---> " + kId64 + "\nSuccessfully built 4c01db0b339c\r\n";
  const std::string out = h.compress_text(p, input);
  EXPECT_EQ(out.find(kId64), std::string::npos);
  EXPECT_EQ(out.find("4c01db0b339c"), std::string::npos);
  // Ids share the paths table with pod names; two distinct ids make two entries.
  EXPECT_EQ(h.dictionary().paths.size(), 2u);
  EXPECT_EQ(h.dictionary().resolve_recursive(out), input);
}

TEST(KubernetesDockerPluginTest, WithoutAManagerTheTextStays) {
  // This harness has no dictionary, so no reference could be resolved later; names and ids must
  // stay although both would qualify.
  PluginHarness h;
  KubernetesDockerPlugin p;
  const std::string input = "pod default/web-5d8f7c9b6-abcde " + kId64 + "\n";
  test_support::expect_plain_text_result(h.run(p, input), "kubernetes_docker");
  EXPECT_EQ(h.compress_text(p, input), input);
}

TEST(KubernetesDockerPluginTest, OptionsSwitchStepsOff) {
  // One record holds work for all three steps, so each block below shows which of them ran.
  const std::string input = "{\"message\":\"pod default/web-5d8f7c9b6-abcde " + kId40 + "\"}\n";
  {
    PluginHarness h = PluginHarness::with_dictionary();
    // The switches are positional. The third alone unwraps the record, and setting the first as
    // well replaces the pod name; the second stays off throughout, so the 40-digit id must remain
    // in every block.
    KubernetesDockerPlugin p({false, false, false});
    EXPECT_EQ(h.compress_text(p, input), input);
  }
  {
    PluginHarness h = PluginHarness::with_dictionary();
    KubernetesDockerPlugin p({false, false, true});
    EXPECT_EQ(h.compress_text(p, input), "pod default/web-5d8f7c9b6-abcde " + kId40 + "\n");
  }
  {
    PluginHarness h = PluginHarness::with_dictionary();
    KubernetesDockerPlugin p({true, false, true});
    const std::string out = h.compress_text(p, input);
    EXPECT_NE(out.find(kId40), std::string::npos);
    EXPECT_EQ(out.find("web-5d8f7c9b6-abcde"), std::string::npos);
  }
}

TEST(KubernetesDockerPluginTest, NormalizeMasksIdsThenAddresses) {
  KubernetesDockerPlugin p;
  // The port is not part of the address and stays readable after [IP].
  EXPECT_EQ(p.normalize("container 4c01db0b339c at 10.0.0.12:8080, image " + kId64 + "\n"),
            "container [ID] at [IP]:8080, image [ID]\n");
  EXPECT_EQ(p.normalize("ABCDEF0123456789 is upper case"), "ABCDEF0123456789 is upper case");
}

// Pod names edited with the bytes their tail is made of: the byte scan in
// front of the pod pattern refuses no text the pattern finds a name in.
TEST(KubernetesDockerPodNames, TheScanRefusesNoTextWithAPodName) {
  const std::vector<std::string> texts = {
      "pod default/web-7d4b9c6f5d-x8k2p restarted", "kube-system/coredns-5d78c9869d-abcde",
      "prod/api-server-6f7c8d9e0a-12345 is ready", "a/b-c-d", "no pods here -abc-"};
  // The pieces lengthen, split or glue the name's tail: digits and letters extend it, "A", "_" and
  // the two-byte letter can spoil its edges, and "-abcde-" imitates a suffix.
  const std::vector<std::string> pieces = {"-", "a", "z", "0", "9", "A", "_", "/", " ", "\xC3\xA9", "abcde",
                                           "-abcde-", "12345"};
  // A fixed seed repeats the same texts on each run, so a failure can be reproduced.
  std::mt19937 rng(21);
  size_t found = 0;
  for (int round = 0; round < 30000; ++round) {
    std::string text = texts[rng() % texts.size()];
    // About one text in four stays unedited, which keeps a steady share of real names in the mix.
    if (rng() % 4 != 0) text = test_support::edit_with_pieces(text, pieces, rng);
    if (pod_re().is_match(text)) {
      ++found;
      // The check runs one way only. The scan may let through a text without a name, at the cost
      // of a needless pattern search, but a refusal here would lose a name.
      ASSERT_TRUE(may_hold_pod_name(text)) << text;
    }
  }
  // Guards against an empty proof: if the edits destroyed nearly all names, the assertion above
  // would hardly ever run.
  EXPECT_GT(found, 5000u);
}

// Lines of pod names, edited and joined: the line-by-line search finds a
// name exactly where the pattern finds one in the whole text.
TEST(KubernetesDockerPodNames, TheLineSearchAgreesWithThePattern) {
  const std::vector<std::string> lines = {
      "pod default/web-7d4b9c6f5d-x8k2p restarted", "kube-system/coredns-5d78c9869d-abcde",
      "prod/api-server-6f7c8d9e0a-12345 is ready", "a/b-c-d", "no pods here -abc-", "build-1a2b3c-4d5e6f done", ""};
  // Line feeds and carriage returns are among the pieces, so an edit can cut a name in two or add
  // further lines.
  const std::vector<std::string> pieces = {"-", "a", "z", "0", "9", "A", "_", "/", " ", "\n", "\r", "\xC3\xA9",
                                           "abcde", "-abcde-", "12345"};
  std::mt19937 rng(29);
  size_t found = 0;
  for (int round = 0; round < 30000; ++round) {
    std::string text;
    // One to four lines are joined. n counts down, so n > 1 means another line follows and a line
    // feed is required; after the last line it is added about half the time, which covers texts
    // with and without a final line end.
    for (size_t n = 1 + rng() % 4; n > 0; --n) {
      std::string line = lines[rng() % lines.size()];
      if (rng() % 3 != 0) line = test_support::edit_with_pieces(line, pieces, rng);
      text += line;
      if (n > 1 || rng() % 2 == 0) text += '\n';
    }
    const bool named = pod_re().is_match(text);
    found += named ? 1 : 0;
    // Unlike the scan above, this search must agree both ways: it replaces the pattern's verdict
    // and does not merely precede it.
    ASSERT_EQ(holds_pod_name(text), named) << text;
  }
  EXPECT_GT(found, 5000u);
}

// Ids edited with hex digits, word bytes and separators: the run count in
// front of the id pattern refuses no text the pattern finds an id in.
TEST(KubernetesDockerPodNames, TheRunCountRefusesNoTextWithAnId) {
  const std::vector<std::string> texts = {"container 4f2a9c1b7e3d started", "sha256:0123456789abcdef0123",
                                          "id=abcdef012345_x", "deadbeef cafe"};
  // Hex digits extend a run, while "g", "_" and the separators end it or glue a word byte to it,
  // so run lengths drift across the limit in both directions.
  const std::vector<std::string> pieces = {"a", "f", "0", "9", "g", "A", "_", " ", "-", ":", "\xC3\xA9", "abcdef"};
  std::mt19937 rng(23);
  size_t found = 0;
  for (int round = 0; round < 30000; ++round) {
    std::string text = texts[rng() % texts.size()];
    if (rng() % 4 != 0) text = test_support::edit_with_pieces(text, pieces, rng);
    if (docker_id_re().is_match(text)) {
      ++found;
      // As with pod names, passing a text without an id is allowed and refusing one with an id is
      // not.
      ASSERT_TRUE(may_hold_container_id(text)) << text;
    }
  }
  EXPECT_GT(found, 5000u);
}

}  // namespace
}  // namespace quellarix::plugins::kubernetes_docker_plugin
