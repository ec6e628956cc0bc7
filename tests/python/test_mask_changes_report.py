"""The mask report's sorting of differences (bench/mask_changes.py), on
small pairs of restored texts made by hand: each kind of difference beside
the look-alikes it must not be taken for. No build is run."""
import os
import sys
from types import SimpleNamespace

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "bench"))
import mask_changes  # noqa: E402

KEY = ["-----BEGIN RSA PRIVATE KEY-----",
       "MIIEowIBAAKCAQEAx7PlantedKeyBodyLine0123456789abcdefABCDEFGHIJKLMN",
       "abcDEF0123456789+/abcDEF0123456789+/abcDEF0123456789+/abcDEF012345",
       "Qx7P==",
       "-----END RSA PRIVATE KEY-----"]


def text(*lines):
    return "\n".join(lines) + "\n"


def parts(input_text, a, b):
    report = mask_changes.file_report("t", 0, input_text, [a, b])
    return [(p.kind, None if p.side is None else "AB"[p.side], p.first + 1, p.last + 1) for p in report.parts]


CASES = [
    # A build whose key mask stops short shows the key's last lines.
    ("key cut short",
     text("$ cat id_rsa", *KEY, "$ ls"),
     text("$ cat id_rsa", "[PK]", "$ ls"),
     text("$ cat id_rsa", "[PK]", "Qx7P==", "-----END RSA PRIVATE KEY-----", "$ ls"),
     [("key", "B", 5, 6)]),
    # The same key written into a string literal, in a diff.
    ("key in a patch's string literal",
     text('+  const char* k = "-----BEGIN PRIVATE KEY-----\\n"',
          '+      "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSj\\nQx7PlantedKeyBodyLine0123456789abcdef+/\\n"',
          '+      "-----END PRIVATE KEY-----\\n";'),
     text('+  const char* k = "[PK]\\n";'),
     text('+  const char* k = "[PK]"',
          '+      "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSj\\nQx7PlantedKeyBodyLine0123456789abcdef+/\\n"',
          '+      "-----END PRIVATE KEY-----\\n";'),
     [("key", "B", 2, 3)]),
    # A begin marker quoted in code opens no key: a mask run from it over
    # the code after it masks plain text, an error line among it.
    ("begin marker in code",
     text("+  if (line.starts_with(\"-----BEGIN PRIVATE KEY-----\")) {", "+    return parse(line);", "+  }",
          "error: build failed", "done"),
     text("+  if (line.starts_with(\"[PK]", "done"),
     text("+  if (line.starts_with(\"-----BEGIN PRIVATE KEY-----\")) {", "+    return parse(line);", "+  }",
          "error: build failed", "done"),
     [("plain", "A", 1, 4)]),
    # A git object id after a begin marker is no key material.
    ("object id after a begin marker",
     text("key: -----BEGIN PRIVATE KEY-----", "3f2a9c1e0b7d4a6f8e2c5b1d9a0f7e3c6b4d2a1f", "next"),
     text("key: [PK]", "next"),
     text("key: -----BEGIN PRIVATE KEY-----", "3f2a9c1e0b7d4a6f8e2c5b1d9a0f7e3c6b4d2a1f", "next"),
     [("plain", "A", 1, 2)]),
    ("password shown",
     text("before", "password=hunter2", "after"),
     text("before", "password=[SEC]", "after"),
     text("before", "password=hunter2", "after"),
     [("credential", "B", 2, 2)]),
    ("placeholder masked",
     text("before", "password=${DB_PASS}", "after"),
     text("before", "password=${DB_PASS}", "after"),
     text("before", "password=[SEC]", "after"),
     [("plain", "B", 2, 2)]),
    ("MySQL client's password",
     text("$ mysql -uroot -pS3cretPw shop", "done"),
     text("$ mysql -uroot -p[DBCRED] shop", "done"),
     text("$ mysql -uroot -pS3cretPw shop", "done"),
     [("credential", "B", 1, 1)]),
    ("a -print masked",
     text("$ find . -name '*.py' -print", "done"),
     text("$ find . -name '*.py' -print", "done"),
     text("$ find . -name '*.py' -p[DBCRED]", "done"),
     [("plain", "B", 1, 1)]),
    ("URL's user information",
     text("$ git clone https://alice:Tr0ub4dor3@git.example.com/r.git", "done"),
     text("$ git clone https://alice:[DBCRED]@git.example.com/r.git", "done"),
     text("$ git clone https://alice:Tr0ub4dor3@git.example.com/r.git", "done"),
     [("credential", "B", 1, 1)]),
    ("URL with a placeholder password",
     text("$ git clone https://alice:${GIT_TOKEN}@git.example.com/r.git", "done"),
     text("$ git clone https://alice:[DBCRED]@git.example.com/r.git", "done"),
     text("$ git clone https://alice:${GIT_TOKEN}@git.example.com/r.git", "done"),
     [("plain", "A", 1, 1)]),
    ("token with no name",
     text("push ghp_Qx7PlantedGitHubToken0123456789abcdef done", "end"),
     text("push ghp_Qx7PlantedGitHubToken0123456789abcdef done", "end"),
     text("push [GHTOK] done", "end"),
     [("credential", "A", 1, 1)]),
    ("name / value pair",
     text("env:", "  - name: DB_PASSWORD", "    value: hunter2", "  - name: DB_USER", "    value: app"),
     text("env:", "  - name: DB_PASSWORD", "    value: [SEC]", "  - name: DB_USER", "    value: app"),
     text("env:", "  - name: DB_PASSWORD", "    value: hunter2", "  - name: DB_USER", "    value: [SEC]"),
     [("credential", "B", 3, 3), ("plain", "B", 5, 5)]),
    # A mask that grows past the credential over the text after it.
    ("mask beside a credential",
     text("x", "token=abc123XYZ trailing words", "y"),
     text("x", "token=[SEC]", "y"),
     text("x", "token=[SEC] trailing words", "y"),
     [("other", "A", 2, 2)]),
    ("masks cut or marked differently",
     text("x", "token=abc123XYZ", "y"),
     text("x", "token=[SEC]", "y"),
     text("x", "token=[GHTOK]", "y"),
     [("other", None, 2, 2)]),
    ("line lost without a mask",
     text("one", "two", "three", "four"),
     text("one", "three", "four"),
     text("one", "two", "three", "four"),
     [("other", "A", 2, 2)]),
    # A key whole on one line of JSON, its string cut by one build's mask.
    ("key in one JSON string",
     text('{"key": "-----BEGIN PRIVATE KEY-----\\nMIIEvQIB\\nADAN", "n": 1}', "end"),
     text('{"key": "[PK]", "n": 1}', "end"),
     text('{"key": "[PK]\\nADAN", "n": 1}', "end"),
     [("key", "B", 1, 1)]),
    # A restore that rewrote the line beside its masks: what the markers
    # stand for is hidden, no letter of theirs pairs with the input's, and
    # both builds hide the same.
    ("rewritten line with masks",
     text("x", '+  {"three_kinds", "key AKIAIOSFODNN7EXAMPLE token=abc at db1"},', "y"),
     text("x", '+  {"three_kinds", "key [AWSID] token=[SEC] at db1"},', "y"),
     text("x", "key [AWSID] token=[SEC] at db1", "y"),
     [("other", None, 2, 2)]),
    ("same restore", text("a", "password=x1", "b"), text("a", "password=[SEC]", "b"),
     text("a", "password=[SEC]", "b"), []),
]


@pytest.mark.parametrize("name,input_text,a,b,expected", CASES, ids=[c[0] for c in CASES])
def test_each_difference_is_sorted_by_its_text(name, input_text, a, b, expected):
    assert parts(input_text, a, b) == expected


def test_error_lines_under_a_mask_of_plain_text_are_counted():
    report = mask_changes.file_report(
        "t", 0, text("+  if (s == \"-----BEGIN PRIVATE KEY-----\") {", "error: build failed", "warning: x", "end"),
        [text("+  if (s == \"[PK]", "end"),
         text("+  if (s == \"-----BEGIN PRIVATE KEY-----\") {", "error: build failed", "warning: x", "end")])
    [part] = report.parts
    assert (part.kind, part.side, part.errors) == ("plain", 0, 1)
    assert report.plain_masked == [(3, 1), (0, 0)]


@pytest.mark.parametrize("lines,expected", [
    (KEY, {0: [(0, 31)], 1: [(0, 66)], 2: [(0, 66)], 3: [(0, 6)], 4: [(0, 29)]}),
    (["+ -----BEGIN PRIVATE KEY-----", "+ MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSj", "+ echo done"],
     {0: [(2, 29)], 1: [(2, 42)]}),
    # Armour headers, the blank line after them and the checksum.
    (["-----BEGIN PGP PRIVATE KEY BLOCK-----", "Version: GnuPG v2", "", "lQOYBGF0aB0BCADQx7Planted0123456789",
      "=Qx7P", "-----END PGP PRIVATE KEY BLOCK-----", "after"],
     {0: [(0, 37)], 1: [(0, 17)], 2: [(0, 0)], 3: [(0, 35)], 4: [(0, 5)], 5: [(0, 35)]}),
    # No end marker: the key ends with its material.
    (["-----BEGIN OPENSSH PRIVATE KEY-----", "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQ", "$ ls -la"],
     {0: [(0, 35)], 1: [(0, 42)]}),
    # Between both markers any body is a key's, a test key's "b" too; a
    # key on one line may carry armour headers.
    (['"-----BEGIN PRIVATE KEY-----\\nb\\n-----END PRIVATE KEY-----",'], {0: [(1, 58)]}),
    (['return "-----BEGIN PGP PRIVATE KEY BLOCK-----\\nVersion: GnuPG v2\\n\\nlQOYBGXq" + tag;'],
     {0: [(8, 76)]}),
    # A blank line ends the material: what follows it is no key's.
    (['{"blank", "-----BEGIN PRIVATE KEY-----\\nMIIEvQIB\\n\\nMIIE"},'], {0: [(11, 50)]}),
    # An error line between the markers is no key's.
    (['"-----BEGIN PGP PRIVATE KEY BLOCK-----\\n"', '"gpg: error: no secret key\\n"',
      '"-----END PGP PRIVATE KEY BLOCK-----\\n"'], {}),
    # A marker alone, or with words after it, opens no key.
    (["key: -----BEGIN PRIVATE KEY-----", "TEST(Keys, Alone) {"], {}),
    (["-----BEGIN PRIVATE KEY----- Hello World"], {}),
    (['"-----BEGIN PRIVATE KEY-----" + body'], {}),
    # With no end marker, a few characters after the marker are no key.
    (['"-----BEGIN PGP PRIVATE KEY BLOCK-----\\nOK then\\n"'], {}),
    (['"-----BEGIN PRIVATE KEY-----\\n12:00:02 key written\\n"'], {}),
    (['// starts ("-----BEGIN RSA PRIVATE KEY-----\\nMIIE...").'], {}),
    (['{"key": "-----BEGIN PRIVATE KEY-----\\nMIIEvQIB\\nADAN", "n": 1}'], {0: [(9, 52)]}),
])
def test_key_regions(lines, expected):
    assert mask_changes.key_regions(lines) == expected


@pytest.mark.parametrize("line,secret", [
    ("password=hunter2", "hunter2"),
    ('  "api_key": "Qx7PlantedValue"', "Qx7PlantedValue"),
    ("export AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMIqK7MDENG", "wJalrXUtnFEMIqK7MDENG"),
    ("Server=db;Pwd=Qx7pw;Database=app", "Qx7pw"),
    ("curl -u deploy:Qx7pass https://x.test", "Qx7pass"),
    ("$ git clone https://build:Qx7AzDevOpsPat9@dev.azure.com/shop/_git/api", "Qx7AzDevOpsPat9"),
    ("sudo -uroot /opt/mysql/mysql -pQx7Pw", "Qx7Pw"),
    ('  {"after_a_prefix", "sudo -E \\"./mysql\\" -pQx7Pw"},', "Qx7Pw"),
    ('docker exec -i db "/usr/bin/mysql" -uroot -pQx7QuotedBinPw shop', "Qx7QuotedBinPw"),
    ("sudo -u mysql mkdir -p /var/lib/mysql/x", None),
    ('ssh db1 "mysql" -pQx7Pw', "Qx7Pw"),
    ("C:\\deploy>mysql -u root -pR00tPassw0rd9", "R00tPassw0rd9"),
    ("sudo find /srv/backup/mysql -type f -perm 600 -delete", None),
    ("libtool: link: g++ -o mysql -pthread main.o", None),
    ("Fix machine learning password strength model", None),
    ("machine api.example.test login ci password s3cr3tpass", "s3cr3tpass"),
    ("a second -p stays readable after an sshpass", None),
    ("sshpass -v -p Qx7SshPass ssh host", "Qx7SshPass"),
    ("docker run -u 1000:1000 img", None),
    ("cd /srv; PWD=/srv make", None),
    ("session token refreshed for user u1", None),
    ("Authorization: Bearer abcdefghijklmnop.qrstuv", "abcdefghijklmnop.qrstuv"),
    ('{"AKIAXXXXXXXXXXXXXXXX", true}, {"xoxb-0000000000-xxxxxxxx", true}', None),
    ("password=xxxx-xxxx", None),
    ('{"password": "VALUE_SPECIFIED_IN_NO_LOG_PARAMETER"}', None),
    ("X-Fingerprint: SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8", None),
    ('"x token=one1one\\n/\\npassword=two2two\\n",', ["one1one", "two2two"]),
    ("Authorization: Bearer qx7TOKENvalue0123456789", "qx7TOKENvalue0123456789"),
    ("git clone http://Qx7a1B2c3D4e5F6g7H8i9J0@127.0.0.1:8731/shop.git", "Qx7a1B2c3D4e5F6g7H8i9J0"),
    ("DB_SIGNING_CERT=MIIBszCCAVmgAwIBAgIUe3", "MIIBszCCAVmgAwIBAgIUe3"),
    ("git clone https://git@example.com/r.git", None),
    ("TEST(WebLogV3CollectionTest, ReadsRecords)", None),
    ("constexpr uint64_t kLow = 0x8080808080808080ULL;", None),
    ("machine api.example.test login ci-bot password Qx7NetrcPass", "Qx7NetrcPass"),
    ("  password s3cr3tpass", "s3cr3tpass"),
    ('{"msg":"machine h\\nlogin u\\npassword Qx7NetrcPass"}', "Qx7NetrcPass"),
    ("secret GOCSPX-Qx7PlantedClientSecret01 ok", "GOCSPX-Qx7PlantedClientSecret01"),
    ("Cookie: sessionid=Qx7Sess01; theme=dark", ["Qx7Sess01", "dark"]),
    ("Set-Cookie: sessionid=Qx7Sess02; Path=/; HttpOnly", "Qx7Sess02"),
    ("Password={Qx7;Brace};Data Source=db", "{Qx7;Brace}"),
    ("DB_PASSWORD=\"${DB_PASSWORD:-'Qx7Quoted9'}\"", "Qx7Quoted9"),
    ("podman login --username ci -p Qx7Pass reg", "Qx7Pass"),
    ('{"kind":"Secret","data":{"K":"dmFsdWU="}}', "dmFsdWU="),
    ("token hvs.CAESIQx7PlantedVaultToken0123 ok", "hvs.CAESIQx7PlantedVaultToken0123"),
    ("t eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sflKxwRJSMeKKF2QT4fw x",
     "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sflKxwRJSMeKKF2QT4fw"),
    ("AWS_SECRET_KEY:abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx"),
    ("password: x", "x"),
    ("Pwd={Qz7odbcPassw0rd};Uid=app", "{Qz7odbcPassw0rd}"),
    ("groq-token: gsk_123", "gsk_123"),
    ("Server=db;User ID={user};Password={pwd}", None),
    ("// Most texts hold no secret: a rule that finds nothing costs no copy.", None),
    ("  const std::vector<std::string_view> tokens = text::split_whitespace(line);", None),
    ("  m.original_tokens = original_size / 4;", None),
    ("  last_token = token;", None),
    ("JQ_SECRET = _compact({", None),
    ("docker run -p 8080:80 img", None),
    ('  // "//host/:_auth=" anywhere), whose value is base64', None),
    ("password=${DB_PASS}", None),
    ("password: str", None),
    ("password = args.password", None),
    ("password = getpass()", None),
    ("password=[SEC]", None),
    ("bypass: true", None),
    ("if password == other:", None),
    ("commit 3f2a9c1e0b7d4a6f8e2c5b1d9a0f7e3c6b4d2a1f", None),
    ("$ find . -name '*.py' -print", None),
])
def test_credential_shapes(line, secret):
    found = [line[a:b] for a, b in mask_changes.credential_spans([line], 0)]
    assert found == (secret if isinstance(secret, list) else [secret] if secret else [])


@pytest.mark.parametrize("lines,secret", [
    (["  db_password: |", "    Qx7BlockValue"], "Qx7BlockValue"),
    (["  - name: DB_PASSWORD", "    value: hunter2"], "hunter2"),
    # Prose whose line ends with a secret's name holds no value after it.
    (['("token", "password") while none holds a secret:', "a variable in place of a token"], None),
])
def test_credential_on_the_next_line(lines, secret):
    found = [lines[1][a:b] for a, b in mask_changes.credential_spans(lines, 1)]
    assert found == ([secret] if secret else [])


def test_all_shows_every_line_of_a_long_difference(capsys):
    body = [f"plain line {n} of the text" for n in range(20)]
    report = mask_changes.file_report(
        "t", 0, text("+ \"-----BEGIN PRIVATE KEY-----\" in code", *body, "end"),
        [text("+ \"[PK]", "end"), text("+ \"-----BEGIN PRIVATE KEY-----\" in code", *body, "end")])
    [part] = report.parts
    args = SimpleNamespace(all=False, context=1, width=160)
    mask_changes.print_part(report, part, ("a", "b"), args)
    cut = capsys.readouterr().out
    args.all = True
    mask_changes.print_part(report, part, ("a", "b"), args)
    whole = capsys.readouterr().out
    assert "more lines" in cut and "plain line 10 " not in cut
    assert "more lines" not in whole and all(line in whole for line in body)
