"""End to end through the module: JSON documents, secret redaction with the
user's pattern and allowlist files, and path references."""
import json

import pytest

import quellarix

PRETTY_JSON = '{\n  "a": 1,\n  "b": [true, null]\n}'


def compressed_text(doc):
    return "".join(t["Text"] for t in doc["tokens"])


def test_json_document_becomes_one_compact_line(roundtrip):
    doc, back = roundtrip(PRETTY_JSON)
    assert compressed_text(doc) == '$JSON|{"a":1,"b":[true,null]}\n'
    assert back == '{"a":1,"b":[true,null]}\n'


def test_json_that_would_grow_passes_through(roundtrip):
    doc, back = roundtrip("[1, 2, 3]")
    assert compressed_text(doc) == "[1, 2, 3]"
    assert back == "[1, 2, 3]"


@pytest.mark.parametrize("text", [
    '2024-01-01 level=info {"zeta": 1, "alpha": "x"} trailing words after it',
    '{"b": 2,   "a": 1}\n{"c": 3,   "d": 4}\n{"e": 5,   "f": 6}\n',
    '[INFO] service started [ok]',
])
def test_text_that_is_not_one_json_document_loses_nothing(text, roundtrip):
    _, back = roundtrip(text)
    assert back == text


@pytest.mark.parametrize("text", [
    # A Markdown page with a JSON sample, and a Node.js error printing its
    # fields: text that carries JSON is its own kind's, never one "$JSON|" line.
    "# Orders API\n\nCreate an order:\n\n```json\n{\n  \"customer_id\": 4812,\n  \"items\": []\n}\n```\n"
    "\n- See [authentication](https://docs.example.com/api/auth) first.\n",
    "Error: connect ECONNREFUSED 127.0.0.1:5439\n"
    "    at TCPConnectWrap.afterConnect [as oncomplete] (node:net:1611:16) {\n"
    "  errno: -111,\n  code: 'ECONNREFUSED',\n  syscall: 'connect'\n}\n\nNode.js v20.20.2\n",
])
def test_text_that_carries_json_is_not_taken_as_json(text, roundtrip):
    doc, back = roundtrip(text)
    assert "$JSON|" not in compressed_text(doc)
    assert back == text


def test_json_numbers_keep_their_value(roundtrip):
    text = ('{\n  "big": 123456789012345678901234567890,\n  "huge": 1e400,\n'
            '  "exact": 0.1000000000000000055511151231257827,\n  "f": 2.50,\n  "e": 1e2\n}')
    doc, back = roundtrip(text)
    compact = ('{"big":123456789012345678901234567890,"e":100.0,'
               '"exact":0.1000000000000000055511151231257827,"f":2.5,"huge":1e400}')
    assert compressed_text(doc) == "$JSON|" + compact + "\n"
    assert back == compact + "\n"


PEM_BLOCK = ("-----BEGIN RSA PRIVATE KEY-----\n"
             + "MIIEowIBAAKCAQEA7q1w2e3r4t5y6u7i8o9p0asdfghjklzxcvbnm\n" * 4
             + "-----END RSA PRIVATE KEY-----\n")


@pytest.mark.parametrize("text,redacted", [
    # The legend line would make the text longer than it was: the masked
    # text goes without it.
    ("key AKIAIOSFODNN7EXAMPLE\npassword=hunter22\ntoken=abcdef12",
     "key [AWSID]\npassword=[SEC]\ntoken=[SEC]"),
    ("key AKIAIOSFODNN7EXAMPLE\npassword=hunter22\n" + PEM_BLOCK + "token=abcdef12",
     "key [AWSID]\npassword=[SEC]\n[PK]\ntoken=[SEC]\n[legend] [SEC]=secret-redaction "
     "[AWSID]=aws-access-key-id-redaction [PK]=private-key-redaction (irreversible)"),
    ("Authorization: Bearer abcdefgh12345", "Authorization: Bearer [BEARER]"),
    # A key pasted without its end line.
    ("cat id_rsa\n-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA7\nabcdefgh12345\n$ ",
     "cat id_rsa\n[PK]\n$ "),
])
def test_secrets_are_redacted_for_good(text, redacted, roundtrip):
    doc, back = roundtrip(text)
    assert compressed_text(doc) == redacted
    assert back == redacted
    for secret in ("AKIAIOSFODNN7EXAMPLE", "hunter22", "abcdef12", "abcdefgh12345"):
        assert secret not in quellarix.compress(text)


@pytest.fixture
def workdir(tmp_path, monkeypatch):
    """A working directory of its own: the user files are read from there on
    every call."""
    monkeypatch.chdir(tmp_path)
    return tmp_path


def test_user_patterns_skip_comments_blanks_and_invalid_lines(workdir, roundtrip):
    (workdir / ".quellarix-redact.toml").write_text(
        "# site rules\n\n([unclosed\nACME-[0-9]+\ncorp\\.internal\n")
    doc, back = roundtrip("ticket ACME-42 filed on corp.internal today")
    assert compressed_text(doc) == "ticket [UR] filed on [UR] today"
    assert back == "ticket [UR] filed on [UR] today"


def test_allowlisted_whole_match_survives(workdir, roundtrip):
    (workdir / ".quellarix-redact.toml").write_text("ACME-[0-9]+\n")
    (workdir / ".quellarix-redact-allowlist").write_text("ACME-42\n")
    doc, _ = roundtrip("tickets ACME-42 and ACME-43 and ACME-420")
    assert compressed_text(doc) == "tickets ACME-42 and [UR] and [UR]"


def test_user_files_are_reread_on_every_call(workdir):
    text = "ticket ACME-42 is open"
    assert "ACME-42" in quellarix.compress(text)
    (workdir / ".quellarix-redact.toml").write_text("ACME-[0-9]+\n")
    assert "ACME-42" not in quellarix.compress(text)


def test_shared_directory_becomes_one_path_reference(roundtrip):
    text = "cp /home/user/project/src/main.c /home/user/project/src/util.c"
    doc, back = roundtrip(text)
    assert compressed_text(doc) == "cp $P1/main.c $P1/util.c"
    assert doc["dictionary"]["paths"]["$P1"] == "/home/user/project/src"
    assert back == text


def test_path_references_in_json_restore(roundtrip):
    build = "/srv/builds/" + "d" * 80 + "/"
    value = {"artifact": build + "g" * 8, "log": build + "build.log", "ok": True}
    doc, back = roundtrip(json.dumps(value, indent=2))
    assert compressed_text(doc) == '$JSON|{"artifact":"$P1/gggggggg","log":"$P1/build.log","ok":true}\n'
    assert json.loads(back) == value


def test_path_used_once_in_json_stays_written_out(roundtrip):
    # Its reference and legend line would cost more than the path.
    long_path = "/srv/builds/" + "d" * 80 + "/" + "g" * 8
    text = json.dumps({"artifact": long_path, "ok": True}, indent=2)
    doc, back = roundtrip(text)
    assert compressed_text(doc) == text
    assert json.loads(back) == {"artifact": long_path, "ok": True}
