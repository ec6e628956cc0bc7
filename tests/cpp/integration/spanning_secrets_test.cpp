// Secrets whose lines a road may cut apart: a .netrc entry over three
// lines, a PEM block, an armoured PGP key, a Kubernetes Secret's values
// (whose kind kubectl prints after them). Wherever the cut falls (the end of
// the slicer's 2000-line paragraph, a repeated line that becomes a
// reference, the end of a parallel chunk), their values are readable in no
// part of the document (tokens and dictionary) nor in the restored text, and
// their names and the lines around them stay readable. Texts that only look
// like such secrets come back exactly.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/app.hpp"
#include "core/compression_pipeline/pipeline.hpp"
#include "document_round_trip.hpp"

namespace quellarix::spanning_secrets_test {
namespace {

enum class Road { Small, Sequential, Parallel };

struct SpanningCase {
  std::string name;
  std::string input;
  Road road;
  std::vector<std::string> hidden;  // readable nowhere
  std::vector<std::string> kept;    // readable in the restored text
  // The restored text, where it is fixed.
  std::optional<std::string> restored = std::nullopt;
};

std::string numbered(const char* what, size_t from, size_t count) {
  std::string out;
  for (size_t i = from; i < from + count; ++i) out += std::string(what) + " " + std::to_string(i) + " done\n";
  return out;
}

std::string netrc_entry(const std::string& host, const std::string& password, const std::string& indent = "") {
  return "machine " + host + "\n" + indent + "login ops@example.com\n" + indent + "password " + password + "\n";
}

std::string pem_key(const std::string& tag) {
  return "-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA" + tag + "Qx7pemLINEone0123456789abcdef\n" + tag +
         "Qx7pemLINEtwo0123456789ABCDEFabcdef\n-----END RSA PRIVATE KEY-----\n";
}

std::string pgp_key(const std::string& tag) {
  return "-----BEGIN PGP PRIVATE KEY BLOCK-----\nVersion: GnuPG v2\n\nlQOYBGXq" + tag +
         "Qx7pgpLINEone0123456789abcdef\n" + tag + "Qx7pgpLINEtwo0123456789ABCDEF\n=Qx7P\n"
         "-----END PGP PRIVATE KEY BLOCK-----\n";
}

// A key in a YAML block scalar, its markers indented as deep as its lines.
std::string yaml_key(const std::string& tag) {
  return "tls:\n  private_key: |\n    -----BEGIN EC PRIVATE KEY-----\n    MHcCAQEEI" + tag +
         "Qx7yamlLINEone0123456789abcdef\n    " + tag + "Qx7yamlLINEtwo0123456789ABCDEF\n"
         "    -----END EC PRIVATE KEY-----\n  name: web\n";
}

// A key whose begin marker ends a compiler's note line, its lines below.
std::string noted_key(const std::string& tag) {
  return "   = note: embedded text: -----BEGIN EC PRIVATE KEY-----\nMHcCAQEEI" + tag +
         "Qx7noteLINEone0123456789abcdef\n" + tag + "Qx7noteLINEtwo0123456789ABCDEF\n-----END EC PRIVATE KEY-----\n";
}

// The secret right where the slicer ends its first paragraph: the line
// before it is the 1999th of the paragraph, so that the cut falls after its
// first line.
std::string at_the_slicers_cut(const std::string& secret) {
  return numbered("step", 1, 1999) + secret + numbered("after", 1, 20);
}

// The secret twice in a log of about 3 KB: the second copy's lines repeat
// the first's and become references to them.
std::string twice(const std::string& secret) {
  return numbered("fetched package", 1, 60) + secret + numbered("fetched package", 61, 50) + secret +
         "all done\n";
}

// Secrets of `make(i)` packed between short log lines through the text:
// wherever the parallel road ends its chunks, most cuts fall inside one.
template <typename Make>
std::string packed(Make make, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += "batch " + std::to_string(i) + " ok\n" + make(i);
  return out;
}

std::vector<std::string> netrc_passwords(size_t count) {
  std::vector<std::string> out;
  for (size_t i = 0; i < count; ++i) out.push_back("Qx7NetrcChunk" + std::to_string(i) + "Pass");
  return out;
}

// A Secret as `kubectl get secret -o yaml` prints it: its data before its
// kind, under keys that name no secret.
std::string kube_secret(const std::string& tag, const char* kind = "Secret") {
  return "apiVersion: v1\ndata:\n  DATABASE_URL: cG9zdGdyZXM6Ly9h" + tag +
         "UXg3S3ViZURhdGFiYXNlVXJs\n  .dockerconfigjson: eyJhdXRocyI6" + tag + "UXg3S3ViZURvY2tlcg==\nkind: " +
         kind + "\nmetadata:\n  name: db\n  namespace: shop\ntype: Opaque\n";
}

// A shell trace that looks for a key's begin and end lines in a file: the
// markers are quoted arguments, the lines between are commands.
const std::string kGrepTrace =
    "+ grep -q -- \"-----BEGIN PGP PRIVATE KEY BLOCK-----\" signing.asc\n"
    "+ gpg --batch --import signing.asc\n"
    "+ gpg --list-secret-keys --keyid-format long\n"
    "+ echo imported\n"
    "imported\n"
    "+ test -s signing.asc\n"
    "+ grep -q -- \"-----END PGP PRIVATE KEY BLOCK-----\" signing.asc\n";

// Lines that name a key's markers inside them: a check, a hint, a range of
// lines a command prints.
const std::string kKeyHints =
    "checking signing.asc header: -----BEGIN PGP PRIVATE KEY BLOCK-----\n"
    "OK\n"
    "Done\n"
    "hint: the key file must start with -----BEGIN OPENSSH PRIVATE KEY----- and end with a newline\n"
    "+ sed -n '/-----BEGIN PRIVATE KEY-----/,/-----END PRIVATE KEY-----/p' bundle.pem > tls.key\n";

const std::string kCommitSubject = "    Fix machine learning password strength model\n";
const std::string kNetrcWithPlaceholder =
    "+ echo 'machine api.heroku.com login ci@example.com password $HEROKU_API_KEY' >> ~/.netrc\n";
// Lines under a key that are no value of it: a workflow's secret inputs
// (a map) and a program's lines after a condition on a token.
const std::string kLinesUnderAKey =
    "on:\n  workflow_call:\n    secrets:\n      NPM_TOKEN:\n        required: true\n"
    "if token:\n    refresh()\n";

std::vector<SpanningCase> cases() {
  const size_t kPacked = 24;
  std::vector<SpanningCase> out = {
      {"netrc_across_the_slicers_cut", at_the_slicers_cut(netrc_entry("api.example.com", "Qx7NetrcSlicerPass")),
       Road::Sequential, {"Qx7NetrcSlicerPass"}, {"machine api.example.com", "login ops@example.com", "password", "after 1 done"}},
      {"indented_netrc_across_the_slicers_cut",
       at_the_slicers_cut(netrc_entry("api.example.com", "Qx7NetrcIndentPass", "  ")), Road::Sequential,
       {"Qx7NetrcIndentPass"}, {"machine api.example.com", "  login ops@example.com", "  password"}},
      {"netrc_twice", twice(netrc_entry("api.example.com", "Qx7NetrcTwicePass")), Road::Sequential,
       {"Qx7NetrcTwicePass"}, {"machine api.example.com", "login ops@example.com", "fetched package 61 done"}},
      {"netrc_across_chunks",
       packed([](size_t i) { return netrc_entry("h" + std::to_string(i) + ".example.com", netrc_passwords(kPacked)[i]); },
              kPacked),
       Road::Parallel, netrc_passwords(kPacked), {"machine h0.example.com", "login ops@example.com", "batch 23 ok"}},
      {"pem_across_the_slicers_cut", at_the_slicers_cut(pem_key("Sl")), Road::Sequential,
       {"SlQx7pemLINEone", "SlQx7pemLINEtwo"}, {"step 1999 done", "after 1 done"}},
      {"pem_twice", twice(pem_key("Tw")), Road::Sequential, {"TwQx7pemLINEone", "TwQx7pemLINEtwo"},
       {"fetched package 60 done", "fetched package 61 done"}},
      {"pem_across_chunks", packed([](size_t i) { return pem_key("C" + std::to_string(i)); }, kPacked),
       Road::Parallel, {"Qx7pemLINEone", "Qx7pemLINEtwo"}, {"batch 0 ok", "batch 23 ok"}},
      {"pgp_across_the_slicers_cut", at_the_slicers_cut(pgp_key("Sl")), Road::Sequential,
       {"SlQx7pgpLINEone", "SlQx7pgpLINEtwo"}, {"step 1999 done", "after 1 done"}},
      {"pgp_twice", twice(pgp_key("Tw")), Road::Sequential, {"TwQx7pgpLINEone", "TwQx7pgpLINEtwo"},
       {"fetched package 60 done", "fetched package 61 done"}},
      {"pgp_across_chunks", packed([](size_t i) { return pgp_key("C" + std::to_string(i)); }, kPacked),
       Road::Parallel, {"Qx7pgpLINEone", "Qx7pgpLINEtwo"}, {"batch 0 ok", "batch 23 ok"}},
      {"yaml_key_across_the_slicers_cut", at_the_slicers_cut(yaml_key("Sl")), Road::Sequential,
       {"SlQx7yamlLINEone", "SlQx7yamlLINEtwo"}, {"  private_key: |", "  name: web", "after 1 done"}},
      {"yaml_key_across_chunks", packed([](size_t i) { return yaml_key("C" + std::to_string(i)); }, kPacked),
       Road::Parallel, {"Qx7yamlLINEone", "Qx7yamlLINEtwo"}, {"  private_key: |", "batch 23 ok"}},
      {"noted_key_across_the_slicers_cut", at_the_slicers_cut(noted_key("Sl")), Road::Sequential,
       {"SlQx7noteLINEone", "SlQx7noteLINEtwo"}, {"   = note: embedded text: [PK]", "after 1 done"}},
      {"noted_key_across_chunks", packed([](size_t i) { return noted_key("C" + std::to_string(i)); }, kPacked),
       Road::Parallel, {"Qx7noteLINEone", "Qx7noteLINEtwo"}, {"   = note: embedded text: [PK]", "batch 23 ok"}},
      {"kube_secret_across_the_slicers_cut", at_the_slicers_cut(kube_secret("Sl")), Road::Sequential,
       {"SlUXg3S3ViZURhdGFiYXNlVXJs", "SlUXg3S3ViZURvY2tlcg"}, {"  DATABASE_URL: [SEC]", "kind: Secret", "  name: db"}},
      {"kube_secret_twice", twice(kube_secret("Tw")), Road::Sequential,
       {"TwUXg3S3ViZURhdGFiYXNlVXJs", "TwUXg3S3ViZURvY2tlcg"}, {"  .dockerconfigjson: [SEC]", "kind: Secret"}},
      {"kube_secret_across_chunks", packed([](size_t i) { return kube_secret("C" + std::to_string(i)); }, kPacked),
       Road::Parallel, {"UXg3S3ViZURhdGFiYXNlVXJs", "UXg3S3ViZURvY2tlcg"}, {"  DATABASE_URL: [SEC]", "batch 23 ok"}},
  };
  // The near misses, on every road: exactly as they were.
  const std::string log = numbered("fetched package", 1, 120);
  for (const Road road : {Road::Small, Road::Sequential, Road::Parallel}) {
    const std::string around = road == Road::Small ? "" : log;
    const char* suffix = road == Road::Small ? "_small" : road == Road::Sequential ? "_sequential" : "_parallel";
    for (const auto& [name, text] : {std::pair{"commit_subject", kCommitSubject}, std::pair{"grep_trace", kGrepTrace},
                                     std::pair{"netrc_placeholder", kNetrcWithPlaceholder},
                                     std::pair{"lines_under_a_key", kLinesUnderAKey},
                                     std::pair{"kube_config_map", kube_secret("Cm", "ConfigMap")},
                                     std::pair{"key_hints", kKeyHints}}) {
      const std::string input = "commit 3f2a\n\n" + text + around;
      out.push_back({std::string(name) + suffix, input, road, {}, {}, input});
    }
    const std::string literal =
        "+ echo 'machine api.heroku.com login ci@example.com password Qx7HerokuPass' >> ~/.netrc\n" + around;
    std::string masked = literal;
    masked.replace(masked.find("Qx7HerokuPass"), 13, "[SEC]");
    out.push_back({std::string("netrc_literal") + suffix, literal, road, {"Qx7HerokuPass"},
                   {"machine api.heroku.com login ci@example.com password"}, masked});
    const std::string nested = "secrets:\n  db_password:\n    Qx7NestedPass\n" + around;
    out.push_back({std::string("value_under_a_nested_key") + suffix, nested, road, {"Qx7NestedPass"},
                   {"secrets:\n  db_password:\n"}, "secrets:\n  db_password:\n    [SEC]\n" + around});
  }
  return out;
}

test_support::DocumentRoundTrip round_trip(const SpanningCase& c) {
  auto config = cli::app::standard_config();
  if (c.road == Road::Parallel) config.parallel_threshold_bytes = 1;
  return test_support::document_round_trip(c.input, config);
}

TEST(SpanningSecretsTest, MaskedWhereverTheRoadsCut) {
  for (const SpanningCase& c : cases()) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.input.size() < core::compression_pipeline::kSmallInputLimit, c.road == Road::Small);
    test_support::DocumentRoundTrip out;
    ASSERT_NO_THROW(out = round_trip(c));
    for (const std::string& value : c.hidden) {
      EXPECT_EQ(out.json.find(value), std::string::npos) << "readable in the document: " << value;
      EXPECT_EQ(out.restored.find(value), std::string::npos) << "readable in the restored text: " << value;
    }
    for (const std::string& word : c.kept) {
      EXPECT_NE(out.restored.find(word), std::string::npos) << "lost: " << word;
    }
    if (c.restored) {
      EXPECT_EQ(out.restored, *c.restored);
    }
  }
}

}  // namespace
}  // namespace quellarix::spanning_secrets_test
