// Private keys as tools print them cut open: a key's head with other output
// a line or two after its last line of material (an error's trace id, a
// go.sum hash, an integrity hash, an S3 error's id, a Change-Id, a failed
// test's parameters), and a key's tail with no begin marker above it
// (`tail -n 3 deploy.pem`, a paste that starts mid-key). Through the
// pipeline, on the direct road and the parallel one, under the prefixes
// logs give every line: every line of material is readable in no part of
// the document nor in the restored text, and every line around the key
// comes back exactly; the first rule read in pieces masks as one walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../core/redaction/one_walk.hpp"
#include "cli/app.hpp"
#include "core/compression_pipeline/pipeline.hpp"
#include "core/redaction/private_keys.hpp"
#include "document_round_trip.hpp"

namespace quellarix::key_forms_test {
namespace {

constexpr const char* kRsaBegin = "-----BEGIN RSA PRIVATE KEY-----";
constexpr const char* kRsaEnd = "-----END RSA PRIVATE KEY-----";
constexpr const char* kPgpBegin = "-----BEGIN PGP PRIVATE KEY BLOCK-----";
constexpr const char* kPgpEnd = "-----END PGP PRIVATE KEY BLOCK-----";
constexpr const char* kOpenSshEnd = "-----END OPENSSH PRIVATE KEY-----";

// `count` characters of base64 as a key's random bytes give them.
std::string key_characters(std::mt19937& rng, size_t count) {
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  while (out.size() < count) out += kAlphabet[rng() % kAlphabet.size()];
  return out;
}

// What a log writes before each of its lines, line n counted from 1.
struct LinePrefix {
  const char* name;
  std::function<std::string(size_t)> at;
};

const std::vector<LinePrefix>& line_prefixes() {
  static const std::vector<LinePrefix> prefixes = {
      {"bare", [](size_t) { return std::string(); }},
      {"journald", [](size_t) { return std::string("Dec 17 12:00:01 api-01 deploy[4211]: "); }},
      {"compose", [](size_t) { return std::string("app_1  | "); }},
      {"ci-time", [](size_t n) { return "2026-12-17T12:00:01." + std::to_string(1000000 + 7 * n) + "Z "; }},
      {"buildkit", [](size_t n) { return "#8 0." + std::to_string(500 + n) + " "; }},
      {"diff", [](size_t) { return std::string("+"); }},
  };
  return prefixes;
}

// A key as a tool printed it: the lines before it, the key's own lines
// (from its first marker or line of material to its last, under one mask)
// and the lines after it, each under the log's prefix.
struct KeyForm {
  std::string name;
  std::vector<std::string> before;
  std::vector<std::string> key;
  std::vector<std::string> after;
};

std::vector<KeyForm> key_forms(std::mt19937& rng) {
  const auto full = [&] { return key_characters(rng, 64); };
  const auto last = [&] { return key_characters(rng, 28) + "=="; };
  const std::string trace = "ERROR request failed, trace Xk3Lm9Qp2Rt7Vw4ZbN8c";
  return {
      // A key's head, cut short: the lines after it are no line of the key.
      {"head, an error line next", {"$ head -3 deploy.pem"}, {kRsaBegin, full(), full()}, {trace, "$ echo done"}},
      {"head, a go.sum hash two lines on",
       {"$ head -3 deploy.pem"},
       {kRsaBegin, full(), full()},
       {"$ tail -1 go.sum", "github.com/acme/shop v1.4.2 h1:Xk3Lm9Qp2Rt7Vw4ZbN8cYq1Tz5Hs6Jd0Fg2Wa8Ue3Io="}},
      {"head, an integrity hash two lines on",
       {"$ head -3 deploy.pem"},
       {kRsaBegin, full(), full()},
       {"$ grep integrity package-lock.json | tail -1",
        "      \"integrity\": \"sha384-oqVuAfXRKap7fdgcCY5uykM6+R9GqQ8K/uxy9rx7HNQlGYl1kPzQho1wx4JwY8wC\","}},
      {"head, an S3 error's id next",
       {"$ head -3 deploy.pem"},
       {kRsaBegin, full(), full()},
       {"x-amz-id-2: Xk3Lm9Qp2Rt7Vw4ZbN8cYq1Tz5Hs6Jd0Fg2Wa8Ue3Io/Qx7+AbCdEf=", "$ echo done"}},
      {"head, a Change-Id after a blank line",
       {"$ head -3 deploy.pem"},
       {kRsaBegin, full(), full()},
       {"", "    Change-Id: I8473b95934b5732ac55d26311a706c9c2bde9940"}},
      {"head, a failed test's parameters two lines on",
       {"$ head -3 deploy.pem"},
       {kRsaBegin, full(), full()},
       {"$ pytest -q tests/test_api.py", "FAILED tests/test_api.py::test_upload[Xk3Lm9Qp2Rt7Vw4ZbN8c]"}},
      // A key cut short after its short last line.
      {"whole but its end line", {"$ head -4 deploy.pem"}, {kRsaBegin, full(), full(), last()}, {"$ echo done"}},
      {"whole but its end line, an error line next",
       {"$ head -4 deploy.pem"},
       {kRsaBegin, full(), full(), last()},
       {trace}},
      {"armoured, whole but its end line",
       {"$ head -6 signing.asc"},
       {kPgpBegin, "", full(), full(), last(), "=Qx7P"},
       {"$ echo done"}},
      // A key's tail: no begin marker above it.
      {"tail, a short last line", {"$ tail -n 4 deploy.pem"}, {full(), full(), last(), kRsaEnd}, {"$ echo done"}},
      {"tail, full-width lines", {"$ tail -n 3 deploy.pem"}, {full(), full(), kRsaEnd}, {"$ echo done"}},
      {"tail, one full-width line", {"$ tail -n 2 deploy.pem"}, {full(), kRsaEnd}, {"$ echo done"}},
      {"tail, armoured with its checksum",
       {"$ tail -n 5 signing.asc"},
       {full(), full(), last(), "=Qx7P", kPgpEnd},
       {"$ gpg --import signing.asc"}},
      {"tail, OpenSSH's width",
       {"$ tail -n 4 id_ed25519"},
       {key_characters(rng, 70), key_characters(rng, 70), key_characters(rng, 20), kOpenSshEnd},
       {"$ echo done"}},
      {"tail, pasted from mid-key after a blank line",
       {"the key, pasted from the middle:", ""},
       {full(), full(), full(), last(), kRsaEnd},
       {"thanks"}},
      {"tail, an error line above", {trace}, {full(), full(), last(), kRsaEnd}, {"$ echo done"}},
      {"tail, a line of another width above",
       {"$ tail -n 5 deploy.pem", "Xk3Lm9Qp2Rt7Vw4ZbN8c"},
       {full(), full(), last(), kRsaEnd},
       {"$ echo done"}},
  };
}

// Lines of a log that hold no secret, around the key on the parallel road.
std::vector<std::string> log_lines(const char* what, size_t count) {
  std::vector<std::string> out;
  for (size_t i = 1; i <= count; ++i) out.push_back(std::string(what) + " " + std::to_string(i) + " done");
  return out;
}

// The form's text under a prefix, and the lines its restore must show: the
// key's lines one mask from its first line's content to its last line's
// end, every other line as it was. Padded, the key stands between lines of
// a log past the small road's size.
struct FormText {
  struct Line {
    std::string prefix;
    std::string content;
  };
  std::string input;
  std::vector<Line> restored;
  std::vector<std::string> material;  // the key's lines wide enough to find
};

FormText form_text(const KeyForm& form, const LinePrefix& prefix, bool padded) {
  FormText out;
  size_t n = 1;
  // A log writes no blank after its prefix on an empty line.
  const auto framed = [&](const std::string& line) {
    FormText::Line framed_line{prefix.at(n++), line};
    if (line.empty()) framed_line.prefix.erase(framed_line.prefix.find_last_not_of(' ') + 1);
    out.input += framed_line.prefix + line + "\n";
    return framed_line;
  };
  const auto add = [&](const std::vector<std::string>& lines) {
    for (const std::string& line : lines) out.restored.push_back(framed(line));
  };
  if (padded) add(log_lines("fetched package", 40));
  add(form.before);
  out.restored.push_back({prefix.at(n), std::string(core::redaction::kPrivateKeyMarker)});
  for (const std::string& line : form.key) {
    framed(line);
    if (line.size() >= 16 && !line.starts_with("-----")) out.material.push_back(line);
  }
  add(form.after);
  if (padded) add(log_lines("installed package", 40));
  return out;
}

// Whether the restore shows the lines, each with its prefix or, where the
// compression took a log's prefix off (a CI runner's time stamps), without.
::testing::AssertionResult restores_lines(const std::string& restored, const std::vector<FormText::Line>& lines) {
  std::vector<std::string> got;
  for (size_t at = 0; at < restored.size();) {
    const size_t end = std::min(restored.find('\n', at), restored.size());
    got.push_back(restored.substr(at, end - at));
    at = end + 1;
  }
  if (got.size() != lines.size()) {
    return ::testing::AssertionFailure() << got.size() << " lines restored, " << lines.size() << " expected:\n"
                                         << restored;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (got[i] != lines[i].prefix + lines[i].content && got[i] != lines[i].content) {
      return ::testing::AssertionFailure() << "line " << i + 1 << " restored as \"" << got[i] << "\", expected \""
                                           << lines[i].prefix + lines[i].content << "\"";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(KeyFormsTest, MaterialMaskedAndTheLinesAroundItKept) {
  std::mt19937 rng(20261217);
  const std::vector<KeyForm> forms = key_forms(rng);
  for (const LinePrefix& prefix : line_prefixes()) {
    for (const KeyForm& form : forms) {
      for (const bool parallel : {false, true}) {
        SCOPED_TRACE(form.name + " / " + prefix.name + (parallel ? " / parallel road" : " / direct"));
        const FormText text = form_text(form, prefix, parallel);
        auto config = cli::app::standard_config();
        if (parallel) {
          ASSERT_GE(text.input.size(), core::compression_pipeline::kSmallInputLimit);
          config.parallel_threshold_bytes = 1;
        }
        test_support::DocumentRoundTrip out;
        ASSERT_NO_THROW(out = test_support::document_round_trip(text.input, config));
        for (const std::string& line : text.material) {
          EXPECT_EQ(out.json.find(line), std::string::npos) << "readable in the document: " << line;
          EXPECT_EQ(out.restored.find(line), std::string::npos) << "readable in the restored text: " << line;
        }
        EXPECT_TRUE(restores_lines(out.restored, text.restored));
        // The first rule read in pieces of any size, last to first.
        for (const size_t piece : {size_t{1}, size_t{70}, size_t{200}}) {
          EXPECT_EQ(core::redaction::mask_private_keys_in_pieces(text.input, core::redaction::testing::kBackwards,
                                                                 piece, nullptr),
                    core::redaction::mask_private_keys(text.input))
              << "pieces of " << piece;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quellarix::key_forms_test
