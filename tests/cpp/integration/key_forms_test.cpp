// Private keys as tools print them cut open or framed: a key's head with
// other output a line or two after its last line of material (an error's
// trace id, a go.sum hash, an integrity hash, an S3 error's id, a Change-Id,
// a failed test's parameters); a key's tail with no begin marker above it
// (`tail -n 3 deploy.pem`, a paste that starts mid-key); a key whose lines
// carry a frame the marker's line shows otherwise (a test's list of strings,
// the armour's blank line a "" item; a merge's combined diff, two sign
// columns, "+" a base64 byte; a log's prefix with a label before the marker
// alone); the last line of a key `head -c` cut short with the next
// prompt glued to it; a key cut short followed by a line that opens with a
// run of encoded-looking bytes and goes on with other text (a path, an
// error's colon, a class name), which stays whole; and every kind of key
// cut at a line feed or inside a line, then a shell's prompt, a truncation
// mark or a line of output. Through the pipeline, on the direct road and
// packed on the parallel one, under the prefixes logs give every line: no piece of
// the material is readable in the document nor in the restored text, every
// line around the key comes back exactly and the key's own lines as its
// mask; the first rule read in pieces masks as one walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "../core/redaction/one_walk.hpp"
#include "cli/app.hpp"
#include "core/compression_pipeline/pipeline.hpp"
#include "core/redaction/private_keys.hpp"
#include "document_round_trip.hpp"

namespace quellarix::key_forms_test {
namespace {

using Lines = std::vector<std::string>;

constexpr const char* kRsaBegin = "-----BEGIN RSA PRIVATE KEY-----";
constexpr const char* kRsaEnd = "-----END RSA PRIVATE KEY-----";
constexpr const char* kPgpBegin = "-----BEGIN PGP PRIVATE KEY BLOCK-----";
constexpr const char* kPgpEnd = "-----END PGP PRIVATE KEY BLOCK-----";
constexpr const char* kOpenSshEnd = "-----END OPENSSH PRIVATE KEY-----";
const std::string kMask(core::redaction::kPrivateKeyMarker);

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

// `count` characters of base64 as a key's random bytes give them.
std::string key_characters(std::mt19937& rng, size_t count) {
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  while (out.size() < count) out += kAlphabet[rng() % kAlphabet.size()];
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

// What a log writes before each of its lines, line n counted from 1.
// `taken_off`: a time stamp the compression may take off a line, the blanks
// after it too.
struct LinePrefix {
  const char* name;
  std::function<std::string(size_t)> at;
  bool taken_off = false;
};

const std::vector<LinePrefix>& line_prefixes() {
  static const std::vector<LinePrefix> prefixes = {
      {"bare", [](size_t) { return std::string(); }},
      {"journald", [](size_t) { return std::string("Dec 17 12:00:01 api-01 deploy[4211]: "); }},
      {"compose", [](size_t) { return std::string("app_1  | "); }},
      {"ci-time", [](size_t n) { return "2026-12-17T12:00:01." + std::to_string(1000000 + 7 * n) + "Z "; }, true},
      {"buildkit", [](size_t n) { return "#8 0." + std::to_string(500 + n) + " "; }},
      {"diff", [](size_t) { return std::string("+"); }},
  };
  return prefixes;
}

// A key as a tool printed it: the lines before it, the key's own lines
// (from its first marker or line of material to its last line of material
// or its end marker, frame included), which the restore shows as the one
// line `masked`, and the lines after it. `material` is what no part of the
// document or the restore may show; left empty, it is the key's lines but
// its markers and blank lines. `prefixes` names the line prefixes the form
// is run under; left empty, every one.
struct KeyForm {
  std::string name;
  Lines before;
  Lines key;
  Lines after;
  std::string masked = kMask;
  Lines material = {};
  std::vector<std::string_view> prefixes = {};
};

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
  return {
      name,
      {at(1) + "$ gpg --armor --export-secret-keys ci@runner-03"},
      Lines{at(2) + "GPG_KEY: " + kPgpBegin, stamp(3, trimmed)} + framed(kPgpLines, at, "", 4) + Lines{at(9) + kPgpEnd},
      {at(10) + "gpg: key exported", at(11) + "error: signing failed (exit 2)"},
      at(2) + "GPG_KEY: " + kMask,
      kPgpLines};
}

std::vector<KeyForm> key_forms(std::mt19937& rng) {
  const auto full = [&] { return key_characters(rng, 64); };
  const auto last = [&] { return key_characters(rng, 28) + "=="; };
  const std::string trace = "ERROR request failed, trace Xk3Lm9Qp2Rt7Vw4ZbN8c";

  const auto items = [](const Lines& lines, const std::string& sign) {
    return framed(
        lines, [&](size_t) { return sign + "    \""; }, "\",");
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
  const auto journald = [](size_t) { return std::string("May 01 10:00:01 ci-03 signer[812]: "); };
  const std::string cut_line = kRsaLines[1].substr(0, 53);
  const Lines after_wc = {"1679 deploy.pem", "ci@api-01:~$ echo $?", "0"};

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
      // A key as a test's list of strings.
      {"a list of strings in a diff",
       {"diff --git a/tests/python/test_keys.py b/tests/python/test_keys.py", "@@ -0,0 +1,20 @@", "+PGP_KEY = ["},
       items(pgp_list, "+"),
       with_sign(test_code_after, "+"),
       "+    \"" + kMask + "\",",
       kPgpLines},
      {"a list of strings in code",
       {"PGP_KEY = ["},
       items(pgp_list, ""),
       test_code_after,
       "    \"" + kMask + "\",",
       kPgpLines},
      {"a list of strings cut short",
       {"PGP_KEY = ["},
       items(Lines{kPgpBegin, "", kPgpLines[0], kPgpLines[1]}, ""),
       test_code_after,
       "    \"" + kMask + "\",",
       {kPgpLines[0], kPgpLines[1]}},
      // A key in a merge's combined diff: two sign columns.
      {"an encrypted PEM in a combined diff", merge_head, with_sign(encrypted, "++"), merge_tail, "++" + kMask,
       kEncryptedLines + kEncryptedHeaders},
      // Under a log's prefix, the mask of an armoured key behind a sign
      // column ends at its checksum line and leaves the end marker a line
      // of its own: no material shows, but the key is not one mask there.
      {"an armoured key in a combined diff",
       merge_head,
       with_sign(armoured_with_header, "++"),
       merge_tail,
       "++" + kMask,
       kPgpLines,
       {"bare", "diff"}},
      {"an encrypted PEM added on one side of a merge", merge_head, with_sign(encrypted, " +"), merge_tail,
       " +" + kMask, kEncryptedLines + kEncryptedHeaders},
      // A key after a label, under a log's own prefix.
      labelled_under_stamps("an armoured key after a label under stamps", false),
      labelled_under_stamps("an armoured key after a label under trimmed stamps", true),
      {"an armoured key after a label under compose",
       {},
       Lines{"app_1  | exported key: " + std::string(kPgpBegin), "app_1  |"} +
           framed(kPgpLines + Lines{kPgpEnd}, compose),
       {"app_1  | key written to /run/secrets/gpg", "web_1  | ready"},
       "app_1  | exported key: " + kMask,
       kPgpLines},
      {"an encrypted PEM after a label under compose",
       {},
       framed(
           Lines{std::string("key: ") + kRsaBegin} + kEncryptedHeaders + Lines{""} + kEncryptedLines + Lines{kRsaEnd},
           compose),
       {"app_1  | error: key rejected: bad passphrase"},
       "app_1  | key: " + kMask,
       kEncryptedLines + kEncryptedHeaders},
      {"an armoured key with a header after a label under journald",
       {},
       framed(Lines{std::string("exported key: ") + kPgpBegin, "Version: GnuPG v2", ""} + kPgpLines + Lines{kPgpEnd},
              journald),
       framed({"signing key loaded"}, journald),
       journald(0) + "exported key: " + kMask,
       kPgpLines},
      // A key `head -c` cut short, the next prompt glued to its last line:
      // what of the user's name is glued to the material goes with it.
      {"a cut line glued to a user's prompt",
       {"ci@api-01:~$ head -c 150 deploy.pem"},
       {kRsaBegin, kRsaLines[0], cut_line + "ci@api-01:~$ wc -c deploy.pem"},
       after_wc,
       kMask + "@api-01:~$ wc -c deploy.pem",
       {kRsaLines[0], cut_line}},
      {"a cut line glued to root's prompt",
       {"root@api-01:/srv# head -c 150 deploy.pem"},
       {kRsaBegin, kRsaLines[0], cut_line + "root@api-01:/srv# ls"},
       {"deploy.pem"},
       kMask + "@api-01:/srv# ls",
       {kRsaLines[0], cut_line}},
      {"a cut line glued to a bracketed prompt under compose",
       framed({"[deploy-bot@api-01 keys]$ head -c 150 deploy.pem"}, compose),
       framed({kRsaBegin, kRsaLines[0], cut_line + "[deploy-bot@api-01 keys]$ wc -c deploy.pem"}, compose),
       framed({"1679 deploy.pem"}, compose),
       compose(0) + kMask + "[deploy-bot@api-01 keys]$ wc -c deploy.pem",
       {kRsaLines[0], cut_line}},
      {"a cut line glued to a bare prompt",
       {"$ head -c 150 deploy.pem"},
       {kRsaBegin, kRsaLines[0], cut_line + "$ wc -c deploy.pem"},
       {"1679 deploy.pem"},
       kMask + "$ wc -c deploy.pem",
       {kRsaLines[0], cut_line}},
  };
}

// A key cut short, then a line that opens with 16 base64 bytes or more
// with a capital, a small letter and a digit, and goes on with other text:
// no line of the key, it stays whole. Beside them, the key's own last line
// glued to the next prompt, or alone and short, which its mask takes.
std::vector<KeyForm> lines_after_a_cut_key(std::mt19937& rng) {
  const auto full = [&] { return key_characters(rng, 64); };
  const auto last = [&] { return key_characters(rng, 28) + "=="; };
  const Lines head_2 = {"$ head -2 deploy.pem"};
  const Lines head_3 = {"$ head -3 deploy.pem"};
  const Lines done = {"$ echo done"};
  std::vector<KeyForm> forms;
  for (const std::string line : {
           "/home/ci/src/Net2/socket.c:41:5: error: 'fd' undeclared",
           "Xk3Lm9Qp2Rt7Vw4ZbN8c: command not found",
           "app/Http/Controllers/Order2Controller.php on line 12",
           "Xk3Lm9Qp2Rt7Vw4ZbN8c. Retrying in 5s",
           "Xk3Lm9Qp2Rt7Vw4ZbN8cYq1Tz5 upstream timed out",
           "AwsS3MultipartUploaderV2IT.testPut:41 expected:<200> but was:<500>",
           "internal/S3sync/uploader2.go:12:3: undefined: Client",
           "Xk3Lm9Qp2Rt7Vw4ZbN8c': unknown revision or path",
       }) {
    forms.push_back({"after its first line: " + line, head_2, {kRsaBegin, full()}, Lines{line} + done});
    forms.push_back({"after a full-width line: " + line, head_3, {kRsaBegin, full(), full()}, Lines{line} + done});
    forms.push_back({"after its short last line: " + line,
                     {"$ head -4 deploy.pem"},
                     {kRsaBegin, full(), full(), last()},
                     Lines{line} + done});
  }
  // A run as wide as the key's lines, other text glued to it.
  forms.push_back({"a full-width run glued to an error after a full-width line",
                   head_3,
                   {kRsaBegin, full(), full()},
                   Lines{full() + ": command not found"} + done});
  // grep's hit on the next key file: the path before the marker is no
  // material.
  forms.push_back({"a grep hit naming a key file next",
                   {"$ head -2 deploy.pem; grep -r BEGIN keys/"},
                   {kRsaBegin, full()},
                   Lines{"keys/Xk3Lm9Qp2Rt7Vw4ZbN8c.pem:" + std::string(kRsaBegin)} + done});
  // The key's own last lines.
  const std::string first = full();
  const std::string cut = key_characters(rng, 53);
  forms.push_back({"its cut line glued to a user's prompt",
                   head_2,
                   {kRsaBegin, first, cut + "ci@api-01:~$ wc -c deploy.pem"},
                   {"1679 deploy.pem"},
                   kMask + "@api-01:~$ wc -c deploy.pem",
                   {first, cut}});
  forms.push_back({"its cut line glued to a bracketed prompt",
                   head_2,
                   {kRsaBegin, first, cut + "[deploy-bot@api-01 keys]$ wc -c deploy.pem"},
                   {"1679 deploy.pem"},
                   kMask + "[deploy-bot@api-01 keys]$ wc -c deploy.pem",
                   {first, cut}});
  forms.push_back({"its short last line alone", head_3, {kRsaBegin, full(), last()}, done});
  forms.push_back({"its cut line before a prompt waiting at the line's end",
                   head_2,
                   {kRsaBegin, first, cut + "$"},
                   {},
                   kMask + "$",
                   {first, cut}});
  const std::string short_last = last();
  forms.push_back({"its short last line closing a string, a comment after it",
                   {"$ head -3 tests/keys.py"},
                   {"KEY = \"\"\"" + std::string(kRsaBegin), first, short_last + "\"\"\"  # noqa"},
                   {"$ echo done"},
                   "KEY = \"\"\"" + kMask + "\"\"\"  # noqa",
                   {first, short_last}});
  forms.push_back({"its last line glued to the next file's marker",
                   {"$ head -c 150 a.pem; cat b.pem"},
                   {kRsaBegin, first, cut + kRsaBegin},
                   done,
                   kMask + kRsaBegin,
                   {first, cut}});
  return forms;
}

// Every kind of key cut by `head` at a line feed, or by `head -c` inside a
// line (its first, its second, its first with no digit in its bytes), and
// what prints next: the next prompt of a shell, a truncation mark, or,
// after a line feed, a line of output opening with a run of encoded-looking
// bytes. Glued to key bytes, a prompt or a mark stays readable after the
// mask (what of a prompt's user name is base64 goes with the key); on a
// line of its own, or a line of output, it stays whole.
std::vector<KeyForm> cut_keys_and_what_prints_next(std::mt19937& rng) {
  struct Kind {
    const char* name;
    Lines head;  // the begin marker, and an armour's blank line
    size_t width;
  };
  const std::vector<Kind> kinds = {
      {"RSA", {kRsaBegin}, 64},
      {"EC", {"-----BEGIN EC PRIVATE KEY-----"}, 64},
      {"PKCS#8", {"-----BEGIN PRIVATE KEY-----"}, 64},
      {"OpenSSH", {"-----BEGIN OPENSSH PRIVATE KEY-----"}, 70},
      {"armoured", {kPgpBegin, ""}, 64},
  };
  const Lines prompts = {
      "$ echo done",   "%", "ci@host:~$ ls", "ci@host ~ % ls", "bash-5.2$ ls", "[ci@host ~]$ ls", "root@db-01:/srv# ls",
      "PS C:\\ci> dir", "\u276f ls", "(main) $ git status"};
  // The last as `cat -v` shows an ellipsis.
  const Lines marks = {"...", "\u2026", "(truncated)", "[truncated]", "[output clipped]", "\u2026 [truncated 2048 bytes]",
                       "M-bM-^@M-&"};
  const Lines output = {"/home/ci/src/Net2/socket.c:41:5: error: 'fd' undeclared",
                        "Xk3Lm9Qp2Rt7Vw4ZbN8c: command not found", "Xk3Lm9Qp2Rt7Vw4ZbN8c. Retrying in 5s",
                        "Xk3Lm9Qp2Rt7Vw4ZbN8cYq1Tz5 upstream timed out",
                        "Xk3Lm9Qp2Rt7Vw4ZbN8c': unknown revision or path"};
  const auto no_digit = [&](size_t count) {
    std::string out = key_characters(rng, count);
    for (char& c : out) {
      if (c >= '0' && c <= '9') c = static_cast<char>('g' + (c - '0'));
    }
    return out;
  };
  const Lines next = {"$ echo next"};
  std::vector<KeyForm> forms;
  for (const Kind& kind : kinds) {
    const std::string first = key_characters(rng, kind.width);
    const std::string name = std::string(kind.name) + ", ";
    for (const std::string& after : prompts + marks + output) {
      forms.push_back({name + "cut at a line feed, then " + after, {"$ head -3 key.pem"}, kind.head + Lines{first},
                       Lines{after} + next});
    }
    const std::vector<std::pair<std::string, Lines>> cuts = {
        {"inside its first line", {key_characters(rng, 48)}},
        {"inside its second line", {first, key_characters(rng, 20)}},
        {"inside its first line, no digit in its bytes", {no_digit(20)}},
    };
    for (const auto& [where, lines] : cuts) {
      for (const std::string& glued : prompts + marks) {
        // A user's name glued to the key's bytes is base64 up to its "@".
        const size_t user = std::min(glued.find_first_not_of(
                                         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
                                     glued.size());
        Lines key = kind.head + lines;
        key.back() += glued;
        forms.push_back({name + "cut " + where + ", then " + glued, {"$ head -c 120 key.pem"}, key, next,
                         kMask + glued.substr(user), lines});
      }
    }
  }
  return forms;
}

// The key's lines but its markers and blank lines.
Lines material_of(const Lines& key) {
  Lines out;
  for (const std::string& line : key) {
    if (!line.empty() && !line.starts_with("-----")) out.push_back(line);
  }
  return out;
}

// Lines of a log that hold no secret, around the key on the parallel road.
Lines log_lines(const char* what, size_t count) {
  Lines out;
  for (size_t i = 1; i <= count; ++i) out.push_back(std::string(what) + " " + std::to_string(i) + " done");
  return out;
}

// The form's text under a prefix, and the lines its restore must show: the
// key's lines as its mask, every other line as it was. On the parallel road
// the form stands many times over between short log lines, wherever the
// road ends its chunks most cuts falling inside a key, and the whole
// between lines of a log past the small road's size.
struct FormText {
  struct Line {
    std::string prefix;
    std::string content;
  };
  std::string input;
  std::vector<Line> restored;
};

FormText form_text(const KeyForm& form, const LinePrefix& prefix, bool parallel) {
  constexpr size_t kCopies = 24;
  FormText out;
  size_t n = 1;
  // A log writes no blank after its prefix on an empty line.
  const auto framed_line = [&](const std::string& line) {
    FormText::Line framed{prefix.at(n++), line};
    if (line.empty()) framed.prefix.erase(framed.prefix.find_last_not_of(' ') + 1);
    out.input += framed.prefix + line + "\n";
    return framed;
  };
  const auto add = [&](const Lines& lines) {
    for (const std::string& line : lines) out.restored.push_back(framed_line(line));
  };
  if (parallel) add(log_lines("fetched package", 40));
  for (size_t copy = 0; copy < (parallel ? kCopies : 1); ++copy) {
    if (parallel) add({"batch " + std::to_string(copy) + " ok"});
    add(form.before);
    out.restored.push_back({prefix.at(n), form.masked});
    for (const std::string& line : form.key) framed_line(line);
    add(form.after);
  }
  if (parallel) add(log_lines("installed package", 40));
  return out;
}

// Whether the restore shows the lines, each ended by a line feed, each with
// its prefix or, where the compression may take the prefix off (a CI
// runner's time stamps), without it and the blanks after it.
::testing::AssertionResult restores_lines(const std::string& restored, const std::vector<FormText::Line>& lines,
                                          bool taken_off) {
  if (!restored.empty() && !restored.ends_with('\n')) {
    return ::testing::AssertionFailure() << "no line feed ends the restore:\n" << restored;
  }
  Lines got;
  for (size_t at = 0; at < restored.size();) {
    const size_t end = restored.find('\n', at);
    got.push_back(restored.substr(at, end - at));
    at = end + 1;
  }
  if (got.size() != lines.size()) {
    return ::testing::AssertionFailure() << got.size() << " lines restored, " << lines.size() << " expected:\n"
                                         << restored;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view content = lines[i].content;
    const std::string_view unindented = content.substr(std::min(content.find_first_not_of(' '), content.size()));
    if (got[i] != lines[i].prefix + lines[i].content && !(taken_off && got[i] == unindented)) {
      return ::testing::AssertionFailure() << "line " << i + 1 << " restored as \"" << got[i] << "\", expected \""
                                           << lines[i].prefix + lines[i].content << "\"";
    }
  }
  return ::testing::AssertionSuccess();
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

// Every form under every prefix it names, on both roads: no piece of its
// material shows, every line around it comes back exactly, and the first
// rule read in pieces masks as one walk.
void expect_masked_and_kept(const std::vector<KeyForm>& forms) {
  for (const LinePrefix& prefix : line_prefixes()) {
    for (const KeyForm& form : forms) {
      if (!form.prefixes.empty() && std::ranges::find(form.prefixes, prefix.name) == form.prefixes.end()) continue;
      const Lines material = form.material.empty() ? material_of(form.key) : form.material;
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
        if (parallel) {
          ASSERT_EQ(out.document.metadata.slice_count, 0u) << "the parallel road did not run";
        }
        for (const std::string& line : material) {
          EXPECT_FALSE(shows_any_of(out.json, line)) << "readable in the document: " << line;
          EXPECT_FALSE(shows_any_of(out.restored, line)) << "readable in the restored text: " << line;
        }
        EXPECT_TRUE(restores_lines(out.restored, text.restored, prefix.taken_off));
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

TEST(KeyFormsTest, MaterialMaskedAndTheLinesAroundItKept) {
  std::mt19937 rng(20261217);
  expect_masked_and_kept(key_forms(rng));
}

TEST(KeyFormsTest, ALineWithTextGluedToItsRunAfterACutKeyStaysWhole) {
  std::mt19937 rng(20261218);
  expect_masked_and_kept(lines_after_a_cut_key(rng));
}

TEST(KeyFormsTest, ACutKeysBytesMaskedBesideWhatPrintsNextAndOutputAfterItKept) {
  std::mt19937 rng(20261219);
  expect_masked_and_kept(cut_keys_and_what_prints_next(rng));
}

}  // namespace
}  // namespace quellarix::key_forms_test
