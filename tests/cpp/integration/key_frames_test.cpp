// Private keys whose lines carry a frame the marker's line shows otherwise:
// a test's list of strings (the armour's blank line a "" item), a merge's
// combined diff (two sign columns, "+" a base64 byte), a log's prefix with a
// label before the marker alone ("GPG_KEY: ", "exported key: "), and the
// last line of a key `head -c` cut short with the next prompt glued to it.
// Through the pipeline, alone and packed on the parallel road: no piece of
// the material is readable in the document or the restored text, and what
// stands before the key and after its last line of material comes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/app.hpp"
#include "core/compression_pipeline/pipeline.hpp"
#include "document_round_trip.hpp"

namespace quellarix::key_frames_test {
namespace {

using Lines = std::vector<std::string>;

// A form of a key in its text: the lines of material that must be masked
// (each as the key holds it, its frame left out), and the lines that must
// stay readable, in order, as the restored text shows them (what stands
// before the key and after its last line of material).
struct KeyForm {
  std::string name;
  std::string input;
  Lines masked;
  Lines readable;
};

// Throwaway keys made for these tests.
const Lines kPgpLines = {
    "lFgEayPkJxYJKwYBBAHaRw8BAQdAMfmg5UGssczNU+blbumjWjFW3wrNuK9neLUw",
    "/nIUnHcAAQC86xsuaI/UJpTy2g5eGJKpMGRIPsHFz7lLFpLjzZvuBhBbtCBDSSBS",
    "dW5uZXIgPGNpQHJ1bm5lci0wMy5leGFtcGxlPoiQBBMWCAA4FiEEgm87MLD82YzI",
    "t/MuowvUnRbEOCPTvbFzJPJeJZ72TskzgWrbs38K",
    "=fben",
};
const Lines kEncryptedLines = {
    "1d7o80okkfHfIOYb289ZP5XnlEENXzUAJ5ZVwMAaNhk1rbJ/Pb7hpRShTiQbDEqI",
    "hkqhhRbH6nQ6uE2Vn6u5ESKXu4ejXGP65+wSxE8qGou6RsOGvtlEqUH+Pq3iA6Qy",
    "14rgRACGDlLIE1fTlXI9Ze66nIXhZV2hckLOYVcFqpHvgpXF+H7li3Yk4qod+T+K",
};
const Lines kEncryptedHeaders = {"Proc-Type: 4,ENCRYPTED", "DEK-Info: AES-128-CBC,91F542210FE9D86ED7629B16D7C1E8AD"};
const Lines kRsaLines = {
    "MIIEowIBAAKCAQEAwvYlGYkv+ntXix/BNp8wvmk/YHCMpnd+/a+gCjS4vqV0Gt+k",
    "PSIcihYDehuP2sFqYjJ0Pv2qnlDk1g/pXPtZIeSIrPUPNJ4z9tHOGP3YaYXzlHmr",
};
constexpr const char* kPgpBegin = "-----BEGIN PGP PRIVATE KEY BLOCK-----";
constexpr const char* kPgpEnd = "-----END PGP PRIVATE KEY BLOCK-----";
constexpr const char* kRsaBegin = "-----BEGIN RSA PRIVATE KEY-----";
constexpr const char* kRsaEnd = "-----END RSA PRIVATE KEY-----";

std::string joined(const Lines& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each line framed: `before(n)` and `after` around it, n counted from 0.
template <typename Before>
Lines framed(const Lines& lines, Before before, const std::string& after = "", size_t first = 0) {
  Lines out;
  for (size_t i = 0; i < lines.size(); ++i) out.push_back(before(first + i) + lines[i] + after);
  return out;
}

Lines with_sign(const Lines& lines, const std::string& sign) {
  return framed(lines, [&](size_t) { return sign; });
}

// A runner's time stamp of line n, its fraction's trailing zeros dropped
// where `trimmed`.
std::string stamp(size_t n, bool trimmed) {
  std::string fraction = std::to_string(1000000 + n);
  if (trimmed) {
    while (fraction.back() == '0') fraction.pop_back();
  }
  return "2024-05-01T10:00:00." + fraction + "Z";
}

// An armoured key printed after a label, every line under a runner's time
// stamp: the armour's blank line is the stamp alone.
KeyForm labelled_under_stamps(const std::string& name, bool trimmed) {
  const auto at = [&](size_t n) { return stamp(n, trimmed) + " "; };
  const Lines before = {at(1) + "$ gpg --armor --export-secret-keys ci@runner-03"};
  const Lines after = {at(10) + "gpg: key exported", at(11) + "error: signing failed (exit 2)"};
  return {name,
          joined(before + Lines{at(2) + "GPG_KEY: " + kPgpBegin, stamp(3, trimmed)} + framed(kPgpLines, at, "", 4) +
                 Lines{at(9) + kPgpEnd} + after),
          kPgpLines, before + Lines{at(2) + "GPG_KEY: [PK]"} + after};
}

std::vector<KeyForm> key_forms() {
  const std::string list_item = "    \"";
  const auto items = [&](const Lines& lines, const std::string& sign) {
    return framed(
        lines, [&](size_t) { return sign + list_item; }, "\",");
  };
  const Lines pgp_list = Lines{kPgpBegin, ""} + kPgpLines + Lines{kPgpEnd};
  const Lines test_code_after = {"]", "FINGERPRINT = \"256 SHA256:qVhRW9ThLIob ci@runner-03\"", "",
                                 "def test_import(tmp_path):", "    assert import_key(PGP_KEY)"};
  const Lines encrypted = Lines{kRsaBegin} + kEncryptedHeaders + Lines{""} + kEncryptedLines + Lines{kRsaEnd};
  const Lines armoured_with_header = Lines{kPgpBegin, "Version: GnuPG v2", ""} + kPgpLines + Lines{kPgpEnd};
  const Lines merge_head = {"diff --cc deploy/signing.asc", "index 1a2b3c4,5d6e7f8..0000000",
                            "--- a/deploy/signing.asc", "+++ b/deploy/signing.asc", "@@@ -1,1 -1,1 +1,12 @@@"};
  const Lines merge_tail = {"  # rotated by ops", "++# keep the old key until 2024-06-01",
                            "diff --cc deploy/README.md"};
  const auto compose = [](size_t) { return std::string("app_1  | "); };
  const std::string cut_line = kRsaLines[1].substr(0, 53);
  const Lines head_c = {"ci@api-01:~$ head -c 150 deploy.pem", kRsaBegin, kRsaLines[0]};
  const Lines after_wc = {"1679 deploy.pem", "ci@api-01:~$ echo $?", "0"};

  return {
      {"list_of_strings_in_a_diff",
       joined(Lines{"diff --git a/tests/python/test_keys.py b/tests/python/test_keys.py", "@@ -0,0 +1,20 @@",
                    "+PGP_KEY = ["} +
              items(pgp_list, "+") + with_sign(test_code_after, "+")),
       kPgpLines, Lines{"+PGP_KEY = ["} + with_sign(test_code_after, "+")},
      {"list_of_strings_in_code", joined(Lines{"PGP_KEY = ["} + items(pgp_list, "") + test_code_after), kPgpLines,
       Lines{"PGP_KEY = ["} + test_code_after},
      {"list_of_strings_cut_short",
       joined(Lines{"PGP_KEY = ["} + items(Lines{kPgpBegin, "", kPgpLines[0], kPgpLines[1]}, "") + test_code_after),
       {kPgpLines[0], kPgpLines[1]},
       Lines{"PGP_KEY = ["} + test_code_after},
      {"encrypted_pem_in_a_combined_diff", joined(merge_head + with_sign(encrypted, "++") + merge_tail),
       kEncryptedLines + kEncryptedHeaders, merge_head + merge_tail},
      {"armoured_key_in_a_combined_diff", joined(merge_head + with_sign(armoured_with_header, "++") + merge_tail),
       kPgpLines, merge_head + merge_tail},
      {"encrypted_pem_added_on_one_side_of_a_merge", joined(merge_head + with_sign(encrypted, " +") + merge_tail),
       kEncryptedLines + kEncryptedHeaders, merge_head + merge_tail},
      labelled_under_stamps("armoured_key_after_a_label_under_stamps", false),
      labelled_under_stamps("armoured_key_after_a_label_under_trimmed_stamps", true),
      {"armoured_key_after_a_label_under_compose",
       joined(Lines{"app_1  | exported key: " + std::string(kPgpBegin), "app_1  |"} +
              framed(kPgpLines + Lines{kPgpEnd, "key written to /run/secrets/gpg"}, compose) + Lines{"web_1  | ready"}),
       kPgpLines,
       {"app_1  | exported key: [PK]", "app_1  | key written to /run/secrets/gpg", "web_1  | ready"}},
      {"encrypted_pem_after_a_label_under_compose",
       joined(framed(Lines{std::string("key: ") + kRsaBegin} + kEncryptedHeaders + Lines{""}, compose) +
              framed(kEncryptedLines + Lines{kRsaEnd, "error: key rejected: bad passphrase"}, compose)),
       kEncryptedLines + kEncryptedHeaders,
       {"app_1  | key: [PK]", "app_1  | error: key rejected: bad passphrase"}},
      {"armoured_key_with_a_header_after_a_label_under_journald",
       joined(framed(Lines{std::string("exported key: ") + kPgpBegin, "Version: GnuPG v2", ""} + kPgpLines +
                         Lines{kPgpEnd, "signing key loaded"},
                     [](size_t) { return std::string("May 01 10:00:01 ci-03 signer[812]: "); })),
       kPgpLines,
       {"May 01 10:00:01 ci-03 signer[812]: exported key: [PK]",
        "May 01 10:00:01 ci-03 signer[812]: signing key loaded"}},
      // What of the user's name is glued to the material goes with it.
      {"cut_line_glued_to_a_users_prompt",
       joined(head_c + Lines{cut_line + "ci@api-01:~$ wc -c deploy.pem"} + after_wc),
       {kRsaLines[0], cut_line},
       Lines{"ci@api-01:~$ head -c 150 deploy.pem", "[PK]@api-01:~$ wc -c deploy.pem"} + after_wc},
      {"cut_line_glued_to_roots_prompt",
       joined({"root@api-01:/srv# head -c 150 deploy.pem", kRsaBegin, kRsaLines[0], cut_line + "root@api-01:/srv# ls",
               "deploy.pem"}),
       {kRsaLines[0], cut_line},
       {"root@api-01:/srv# head -c 150 deploy.pem", "[PK]@api-01:/srv# ls", "deploy.pem"}},
      {"cut_line_glued_to_a_bracketed_prompt_under_compose",
       joined(framed(Lines{"[deploy-bot@api-01 keys]$ head -c 150 deploy.pem", kRsaBegin, kRsaLines[0],
                           cut_line + "[deploy-bot@api-01 keys]$ wc -c deploy.pem", "1679 deploy.pem"},
                     compose)),
       {kRsaLines[0], cut_line},
       {"app_1  | [deploy-bot@api-01 keys]$ head -c 150 deploy.pem",
        "app_1  | [PK][deploy-bot@api-01 keys]$ wc -c deploy.pem", "app_1  | 1679 deploy.pem"}},
      {"cut_line_glued_to_a_bare_prompt",
       joined(
           {"$ head -c 150 deploy.pem", kRsaBegin, kRsaLines[0], cut_line + "$ wc -c deploy.pem", "1679 deploy.pem"}),
       {kRsaLines[0], cut_line},
       {"$ head -c 150 deploy.pem", "[PK]$ wc -c deploy.pem", "1679 deploy.pem"}},
  };
}

// Each form packed between short log lines, many times over, on the
// parallel road: wherever it ends its chunks, most cuts fall inside a key.
KeyForm packed(const KeyForm& form) {
  constexpr size_t kCopies = 24;
  KeyForm out{form.name + "_on_the_parallel_road", "", form.masked, {}};
  for (size_t i = 0; i < kCopies; ++i) {
    const std::string batch = "batch " + std::to_string(i) + " ok";
    out.input += batch + "\n" + form.input;
    out.readable.push_back(batch);
    out.readable.insert(out.readable.end(), form.readable.begin(), form.readable.end());
  }
  return out;
}

test_support::DocumentRoundTrip round_trip(const std::string& input, bool parallel) {
  auto config = cli::app::standard_config();
  if (parallel) config.parallel_threshold_bytes = 1;
  return test_support::document_round_trip(input, config);
}

// Whether any 12 bytes of `material` (all of it, where shorter) stand in
// `text`.
bool shows_any_of(const std::string& text, const std::string& material) {
  constexpr size_t kPiece = 12;
  if (material.size() <= kPiece) return text.find(material) != std::string::npos;
  for (size_t at = 0; at + kPiece <= material.size(); ++at) {
    if (text.find(material.substr(at, kPiece)) != std::string::npos) return true;
  }
  return false;
}

void expect_masked_and_readable(const KeyForm& form, bool parallel) {
  SCOPED_TRACE(form.name);
  test_support::DocumentRoundTrip out;
  ASSERT_NO_THROW(out = round_trip(form.input, parallel));
  if (parallel) {
    ASSERT_NE(out.json.find("\"slice_count\":0"), std::string::npos);  // the parallel road ran
  }
  for (const std::string& material : form.masked) {
    EXPECT_FALSE(shows_any_of(out.json, material)) << "readable in the document: " << material;
    EXPECT_FALSE(shows_any_of(out.restored, material)) << "readable in the restored text: " << material;
  }
  const std::string restored = "\n" + out.restored;
  size_t from = 0;
  for (const std::string& line : form.readable) {
    const size_t at = restored.find("\n" + line + "\n", from);
    EXPECT_NE(at, std::string::npos) << "not readable in order: " << line << "\nrestored:\n" << out.restored;
    if (at != std::string::npos) from = at + line.size() + 1;
  }
}

TEST(KeyFramesTest, MaterialMaskedAndWhatFollowsReadable) {
  for (const KeyForm& form : key_forms()) expect_masked_and_readable(form, false);
}

TEST(KeyFramesTest, MaterialMaskedAndWhatFollowsReadableOnTheParallelRoad) {
  for (const KeyForm& form : key_forms()) expect_masked_and_readable(packed(form), true);
}

}  // namespace
}  // namespace quellarix::key_frames_test
