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
    # A key's lines as a list's strings: the checksum and the end marker are
    # the key's, the frames between its markers too.
    ("end marker of a key in a list",
     text('    (["-----BEGIN PGP PRIVATE KEY BLOCK-----", "Version: GnuPG v2", "", "lQOYBGF0aB0BCADQx7Planted01",',
          '      "=Qx7P", "-----END PGP PRIVATE KEY BLOCK-----", "after"],', "next"),
     text('    (["[PK]", "Version: GnuPG v2", "", "lQOYBGF0aB0BCADQx7Planted01",',
          '      "=Qx7P", "-----END PGP PRIVATE KEY BLOCK-----", "after"],', "next"),
     text('    (["[PK]", "after"],', "next"),
     [("key", "A", 1, 2)]),
    # The end marker an error line parts from its begin marker closes the
    # material before it.
    ("end marker after an error line",
     text('  "-----BEGIN PRIVATE KEY-----\\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSj\\n"',
          '  "main.c:12:5: error: expected \';\' before \'}\' token\\n"',
          '  "Qx7PlantedKeyBodyLine0123456789abcdef+/\\n-----END PRIVATE KEY-----\\n",', "next"),
     text('  "[PK]\\n"', '  "main.c:12:5: error: expected \';\' before \'}\' token\\n"',
          '  "Qx7PlantedKeyBodyLine0123456789abcdef+/\\n-----END PRIVATE KEY-----\\n",', "next"),
     text('  "[PK]\\n"', '  "main.c:12:5: error: expected \';\' before \'}\' token\\n"', '  "[PK]\\n",', "next"),
     [("key", "A", 3, 3)]),
    # A list of pieces after a key cut short: the next string goes with the
    # key's mask.
    ("text after a key in its list",
     text('  "-----BEGIN RSA PRIVATE KEY-----",',
          '  "MIIEvQIBADANBgkqhkiG9w0B", "Qx7bodyLINEtwo0123", "MIIE", "words",', "next"),
     text('  "[PK]",', '  "[PK]", "Qx7bodyLINEtwo0123", "MIIE", "words",', "next"),
     text('  "[PK]", "MIIE", "words",', "next"),
     [("other", "B", 2, 2)]),
    # A mask far from the credential on its line masks plain text.
    ("mask apart from a credential on its line",
     text("x", "curl -u admin:Qx7CurlPass1 https://a.test & docker run --rm -u 1000:1000 img", "y"),
     text("x", "curl -u admin:Qx7CurlPass1 https://a.test & docker run --rm -u 1000:[SEC] img", "y"),
     text("x", "curl -u admin:[SEC] https://a.test & docker run --rm -u 1000:1000 img", "y"),
     [("plain", "A", 2, 2), ("credential", "A", 2, 2)]),
    ("MySQL client after a runner's time stamp",
     text("x", 'pytest.param("2024-05-01T10:01:00.1234567Z mysql -h db -uroot -pQx7StampedPw shop\\n",', "y"),
     text("x", 'pytest.param("2024-05-01T10:01:00.1234567Z mysql -h db -uroot -p[SEC] shop\\n",', "y"),
     text("x", 'pytest.param("2024-05-01T10:01:00.1234567Z mysql -h db -uroot -pQx7StampedPw shop\\n",', "y"),
     [("credential", "B", 2, 2)]),
    ("pair of one line of JSON",
     text("x", '{"name": "API_TOKEN", "value": "Qx7PairValue"}, {"name": "PORT", "value": "8080"}', "y"),
     text("x", '{"name": "API_TOKEN", "value": "Qx7PairValue"}, {"name": "PORT", "value": "[SEC]"}', "y"),
     text("x", '{"name": "API_TOKEN", "value": "[SEC]"}, {"name": "PORT", "value": "8080"}', "y"),
     [("plain", "A", 2, 2), ("credential", "A", 2, 2)]),
    ("braced value and template slot",
     text("Password={{Qx7real}};Server=db", "Password={{ .Values.db.password }};Server=db"),
     text("Password={{Qx7real}};Server=db", "Password=[SEC];Server=db"),
     text("Password=[SEC];Server=db", "Password={{ .Values.db.password }};Server=db"),
     [("credential", "A", 1, 1), ("plain", "A", 2, 2)]),
    # The hidden-piece net spreading a masked value to code that names it.
    ("name of a masked value elsewhere",
     text("x", "  const corpus_tokens::TokenizedText tokenized(text);", "y"),
     text("x", "  const corpus_tokens::TokenizedText tokenized(text);", "y"),
     text("x", "  const [SEC]::TokenizedText tokenized(text);", "y"),
     [("plain", "B", 2, 2)]),
]


@pytest.mark.parametrize("name,input_text,a,b,expected", CASES, ids=[c[0] for c in CASES])
def test_each_difference_is_sorted_by_its_text(name, input_text, a, b, expected):
    assert parts(input_text, a, b) == expected


@pytest.mark.parametrize("input_text,a,b,why", [
    (text('  "-----BEGIN RSA PRIVATE KEY-----",', '  "MIIEvQIBADANBgkqhkiG9w0B", "Qx7bodyLINEtwo0123", "words",'),
     text('  "[PK]",', '  "[PK]", "Qx7bodyLINEtwo0123", "words",'), text('  "[PK]", "words",'),
     mask_changes.BESIDE_KEY),
    (text("x", "token=abc123XYZ trailing words", "y"), text("x", "token=[SEC]", "y"),
     text("x", "token=[SEC] trailing words", "y"), mask_changes.BESIDE_CREDENTIAL),
])
def test_text_beside_a_key_or_a_credential_says_which(input_text, a, b, why):
    report = mask_changes.file_report("t", 0, input_text, [a, b])
    assert [(p.kind, p.why) for p in report.parts] == [("other", why)]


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
    # A key cut short where its string, escaped in a string, closes.
    (['log("{\\"key\\": \\"-----BEGIN PRIVATE KEY-----\\\\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSj\\\\n',
      'Qx7PlantedKeyBodyLine0123456789abcdef\\", \\"n\\": 1}")'], {0: [(17, 90)], 1: [(0, 37)]}),
    # Between its markers a key's lines in any frames: a list's strings
    # with armour and a checksum among them; two keys in one list; a log's
    # time stamps; an echo after a prompt; strings that code joins; printf's
    # arguments; code written into a string.
    (['    (["-----BEGIN PGP PRIVATE KEY BLOCK-----", "Version: GnuPG v2", "", "lQOYBGF0aB0BCADQx7Planted0123456789",',
      '      "=Qx7P", "-----END PGP PRIVATE KEY BLOCK-----", "after"],'], {0: [(7, 110)], 1: [(7, 51)]}),
    (['{"-----BEGIN PRIVATE KEY-----", "MIIEvQIBADANBgkqhkiG9w0BAQEFAASC/one",',
      ' "Zm9vYmFyYmF6cXV4/two", "-----END PRIVATE KEY-----", "-----BEGIN PRIVATE KEY-----",',
      ' "MIIEvgIBADANBgkqhkiG9w0BAQEFAASC/three", "-----END PRIVATE KEY-----"},'],
     {0: [(2, 71)], 1: [(2, 51), (55, 84)], 2: [(2, 69)]}),
    (['"2024-05-02T10:11:00.1234567Z -----BEGIN PRIVATE KEY-----\\n"',
      '"2024-05-02T10:11:00.1234571Z MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSj\\n"',
      '"2024-05-02T10:11:00.1234633Z -----END PRIVATE KEY-----\\n"',
      '"2024-05-02T10:11:01.0000000Z Deploy key written\\n"'],
     {0: [(30, 60)], 1: [(1, 73)], 2: [(1, 55)]}),
    (['"$ echo -----BEGIN PGP PRIVATE KEY BLOCK-----\\n$ echo Version: GnuPG v2\\n$ echo \\n'
      '$ echo lQOYBGXq7Pl4nT3dQx7abc0123\\n$ echo =Qx7P\\n$ echo -----END PGP PRIVATE KEY BLOCK-----\\n$ ls\\n"'],
     {0: [(8, 173)]}),
    (['return "-----BEGIN RSA PRIVATE KEY-----\\nMIIEowIBAAKCAQEA" + tag + "Qx7pemLINEone0123456789abcdef\\n" + tag +',
      '       "Qx7pemLINEtwo0123456789ABCDEFabcdef\\n-----END RSA PRIVATE KEY-----\\n";'],
     {0: [(8, 108)], 1: [(8, 74)]}),
    (["+ printf '%s\\n' '-----BEGIN RSA PRIVATE KEY-----' 'MIIEowIBAAKCAQEA7q1w2e3r4t5y6' "
      "'-----END RSA PRIVATE KEY-----'"], {0: [(17, 112)]}),
    (['KEY = (\'"-----BEGIN PRIVATE KEY-----\\\\n"\\n       "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSj\\\\n"\\n\'',
      '       \'"-----END PRIVATE KEY-----\\\\n")\\n\')'], {0: [(9, 97)], 1: [(9, 34)]}),
    # An error line parts the material after it from the begin marker: its
    # end marker closes that material.
    (['"-----BEGIN PRIVATE KEY-----\\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSj\\n"',
      '"main.c:12:5: error: expected \';\' before \'}\' token\\n"',
      '"Qx7PlantedKeyBodyLine0123456789abcdef+/\\n-----END PRIVATE KEY-----\\n",'], {0: [(1, 73)], 2: [(1, 67)]}),
    (['"main.c: error\\nQx7PlantedKeyBodyLine0123456789abcdef+/\\n-----END PRIVATE KEY-----\\n"'], {0: [(16, 82)]}),
    # Code, words or too little material between or before the markers.
    (['pem = "-----BEGIN PRIVATE KEY-----\\n" + body + "-----END PRIVATE KEY-----\\n"'], {}),
    (['if (line == "-----BEGIN RSA PRIVATE KEY-----") {', "  in_key = true;",
      '} else if (line == "-----END RSA PRIVATE KEY-----") {'], {}),
    (['"-----BEGIN PRIVATE KEY-----", "words", "MIIEvQIBADANBgkqhkiG9w0B", "-----END PRIVATE KEY-----"'], {}),
    (['kEnd = "-----END PRIVATE KEY-----";'], {}),
    (['"gpg: error: no secret key\\n-----END PGP PRIVATE KEY BLOCK-----\\n"'], {}),
    (['"MIIE\\n-----END PRIVATE KEY-----"'], {}),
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
    # A value whose sibling name names a secret: one line of JSON in either
    # order, escaped in a string, after a log's prefix; YAML's pair written
    # into a string.
    ('{"name": "API_TOKEN", "value": "Qx7PairValue"}', "Qx7PairValue"),
    ('{"value":"Qx7ValueFirst","name":"STRIPE_SECRET_KEY"},{"value":"info","name":"LOG_LEVEL"}', "Qx7ValueFirst"),
    ('"last-applied": "{\\"env\\":[{\\"name\\":\\"DB_PASSWORD\\",\\"value\\":\\"Qx7Annotated\\"}]}"', "Qx7Annotated"),
    ("'{\\\\\"name\\\\\":\\\\\"DB_PASSWORD\\\\\",\\\\\"value\\\\\":\\\\\"Qx7Twice\\\\\"}'", "Qx7Twice"),
    ('2024-05-01T10:00:00Z INFO registered {"name":"NPM_AUTH_TOKEN","value":"Qx7LogTok"}', "Qx7LogTok"),
    ('{"name": "PORT", "value": "8080"}', None),
    ('{"name": "TOKEN_TTL", "value": "3600"}', None),
    ('"- name: DB_PASSWORD\\n  value: Qx7PairValue\\n- name: LOG_LEVEL\\n  value: debug\\n"', "Qx7PairValue"),
    ('"- name: DB_PASSWORD\\nvalue: Qx7DashColumnPw\\n"', "Qx7DashColumnPw"),
    ('"    - name: SESSION_SECRET\\n  value: Qx7AnotherMap\\n"', None),
    ('"- name: LOG_LEVEL\\n  value: debug\\n"', None),
    # A braced word mixing letters and digits is a value; a slot is none.
    ("Password={{Qx7real}};Server=db", "{{Qx7real}}"),
    ("Server={0};Uid={1};Pwd={pw2}", "{pw2}"),
    ("Server=db;Pwd={Qx7}}real};User=x", "{Qx7}}real}"),
    ("Password={0};User=x", None),
    ("Password={};User=x", None),
    ("Pwd={name};Uid=app", None),
    ("Password={{ .Values.db.password }};User=x", None),
    ("Password={{ .Values.db.password | quote }};User=x", None),
    ("Password=%s;User=x", None),
    ('cs = $"Server=db;Pwd={pw2}";', None),
    ('conn = f"Server=db;Pwd={pw2}"', None),
    # A MySQL client's -p where a program runs the client, or a log or a CI
    # puts it.
    ("kubectl run -it --rm client --image=mysql:8 --restart=Never -- mysql -h db -uroot -pQx7KubeRunPw",
     "Qx7KubeRunPw"),
    ("docker run --rm -it mysql:8 mysql -h db -uroot -pQx7DockerRunPw", "Qx7DockerRunPw"),
    ("docker exec -u 0 -w /srv db mysql -uroot -pQx7DockerExecPw", "Qx7DockerExecPw"),
    ("docker compose exec -T db mysqldump -uroot -pQx7ComposePw shop > shop.sql", "Qx7ComposePw"),
    ("kubectl -n prod exec -it mysql-0 mysql -uroot -pQx7KubePodPw", "Qx7KubePodPw"),
    ("ssh -i ~/.ssh/deploy db1 mysql -pQx7SshPw", "Qx7SshPw"),
    ("ls *.sql | xargs -n 1 mysql -uroot -pQx7XargsPw", "Qx7XargsPw"),
    ('sh -c "mysql -uroot -pQx7ShPw shop"', "Qx7ShPw"),
    ("timeout 30 mysql -uroot -pQx7TimeoutPw", "Qx7TimeoutPw"),
    ("timeout -s KILL 5m mysqldump -uroot -pQx7KillPw shop", "Qx7KillPw"),
    ("nice -n 10 /usr/bin/mysqlcheck -uroot -pQx7NicePw --all-databases", "Qx7NicePw"),
    ("env -i HOME=/root MYSQL_HOST=db ./mysql -pQx7EnvPw", "Qx7EnvPw"),
    ('pytest.param("2024-05-01T10:01:00.1234567Z + mysql -h db -uroot -pQx7StampedPw shop\\n",', "Qx7StampedPw"),
    ('"      - run: mysql -h 127.0.0.1 -uroot -pQx7RunKeyPw -e \'CREATE DATABASE shop\'\\n",', "Qx7RunKeyPw"),
    ('"##[group]Run mysql -h 127.0.0.1 -uroot -pQx7HeadingPw shop\\n",', "Qx7HeadingPw"),
    ("'script:\\n  - \"mysql -h db -uroot -pQx7QuotedStepPw shop\"\\n'", "Qx7QuotedStepPw"),
    ('EXPECT_EQ(p.redact(options + " ./mysql -pQx7JoinedPw"), x);', "Qx7JoinedPw"),
    ("find mysql -name x -print", None),
    ("timeout 30 find mysql -name '*.frm' -print", None),
    ("ssh db find mysql -perm 600 -print", None),
    ("docker run --rm -v /data:/var/lib/mysql -p3306:3306 img", None),
    ("docker run --rm mysql:8 -p3306", None),
    ('"2024-05-01T10:01:00.1234567Z ValueError: mysql -pretty is no option\\n"', None),
    # Every user option of every curl on the line, to the separator that
    # ends its command outside quotes.
    ('curl "https://a.test/x?a=1&b=2" -u admin:Qx7CurlPass1 -u other:Qx7CurlPass2', ["Qx7CurlPass1", "Qx7CurlPass2"]),
    ("curl -u a:Qx7One https://x.test && curl --user=b:Qx7Two https://y.test", ["Qx7One", "Qx7Two"]),
    ("curl -u admin:Qx7CurlPass1 https://a.test & docker run --rm -u 1000:1000 img", "Qx7CurlPass1"),
    ('curl -u "$CI_USER:$CI_PASS" https://a.test', None),
    ("  const corpus_tokens::TokenizedText tokenized(text);", None),
    ('doc.dictionary.paths["$P1"] = "/wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEYSL";', "wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEYSL"),
    ('doc.dictionary.paths["$P2"] = "/srv/shared/tok/abcdef0123";', None),
    ('cmake -S . -B "/tmp/BuildOutputDirectory2024x"', None),
])
def test_credential_shapes(line, secret):
    found = [line[a:b] for a, b in mask_changes.credential_spans([line], 0)]
    assert found == (secret if isinstance(secret, list) else [secret] if secret else [])


@pytest.mark.parametrize("lines,secret", [
    (["  db_password: |", "    Qx7BlockValue"], "Qx7BlockValue"),
    (["  - name: DB_PASSWORD", "    value: hunter2"], "hunter2"),
    (["+  - name: SESSION_SECRET", "+    value: Qx7DiffSecret"], "Qx7DiffSecret"),
    (['      "name": "DB_PASSWORD",', '      "value": "Qx7IndentedJson"'], "Qx7IndentedJson"),
    (['      "name": "PORT",', '      "value": "8080"'], None),
    (["- name: LOG_LEVEL", "  value: debug"], None),
    # A value left of the item's dash is another item's.
    (["    - name: SESSION_SECRET", "  value: Qx7AnotherMap"], None),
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
