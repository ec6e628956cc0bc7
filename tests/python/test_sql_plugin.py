"""End to end through the module: SQL statements and dumps lose their
literals and long value lists, keep every line, and restore as compressed
(the rewrite is one-way)."""
import json
import shutil
import subprocess

import pytest

import quellarix


def compressed_text(doc):
    return "".join(t["Text"] for t in doc["tokens"])


# Written by `sqlite3 app.db .dump`.
SQLITE_DUMP = (
    "PRAGMA foreign_keys=OFF;\n"
    "BEGIN TRANSACTION;\n"
    "CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT NOT NULL, email TEXT, score REAL);\n"
    "INSERT INTO users VALUES(1,'O''Brien','ob@example.com',4.5);\n"
    "INSERT INTO users VALUES(2,'Ada','ada@example.com',9.25);\n"
    "CREATE INDEX idx_users_email ON users(email);\n"
    "COMMIT;\n"
)

LONG_BODY = "lorem ipsum dolor sit amet " * 9


@pytest.mark.parametrize("text,expected", [
    (SQLITE_DUMP,
     "PRAGMA foreign_keys=OFF;\n"
     "BEGIN TRANSACTION;\n"
     "CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT NOT NULL, email TEXT, score REAL);\n"
     "INSERT INTO users VALUES(?,'?','?',?);\n"
     "INSERT INTO users VALUES(?,'?','?',?);\n"
     "CREATE INDEX idx_users_email ON users(email);\n"
     "COMMIT;\n"),
    # The 247-byte value list goes; its byte count is a number like any other.
    ("BEGIN TRANSACTION;\n"
     "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT);\n"
     "INSERT INTO notes VALUES(1,'" + LONG_BODY + "');\n"
     "INSERT INTO notes VALUES(2,'short');\n"
     "COMMIT;\n",
     "BEGIN TRANSACTION;\n"
     "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT);\n"
     "INSERT INTO notes VALUES(... ? bytes truncated ...);\n"
     "INSERT INTO notes VALUES(?,'?');\n"
     "COMMIT;\n"),
    ("SELECT * FROM users WHERE name = 'O''Brien' AND age > 42",
     "SELECT * FROM users WHERE name = '?' AND age > ?"),
    # Up to 50 bytes nothing is replaced.
    ("SELECT id FROM users WHERE id = 42 AND st = 'paid'",
     "SELECT id FROM users WHERE id = 42 AND st = 'paid'"),
    # An apostrophe in a comment does not pair with a quote lines later.
    ("-- don't run on prod\r\nDELETE FROM sessions WHERE idle > 3600;\r\n-- that's all\r\n",
     "-- don't run on prod\r\nDELETE FROM sessions WHERE idle > ?;\r\n-- that's all\r\n"),
])
def test_literals_and_long_value_lists_are_replaced(text, expected, roundtrip):
    doc, back = roundtrip(text)
    assert compressed_text(doc) == expected
    assert back == expected


def dump_of(tmp_path, statements):
    db = tmp_path / "events.db"
    subprocess.run(["sqlite3", str(db)], input=statements, text=True, check=True)
    return subprocess.run(["sqlite3", str(db), ".dump"], capture_output=True, text=True,
                          check=True).stdout


@pytest.mark.skipif(shutil.which("sqlite3") is None, reason="sqlite3 is not installed")
def test_large_live_dump_keeps_its_statements(tmp_path):
    rows = "".join(
        f"INSERT INTO events (kind, payload, at) VALUES ('click', 'button #{i} on page ''home''', {i}.5);\n"
        for i in range(1, 61))
    dump = dump_of(tmp_path, "CREATE TABLE events (id INTEGER PRIMARY KEY, kind TEXT, payload TEXT, at REAL);\n"
                   + rows)
    assert len(dump) > 2048  # the sliced road, not the one-document road
    out = quellarix.compress(dump)
    text = compressed_text(json.loads(out))
    lines = text.splitlines()
    assert len(lines) == len(dump.splitlines())
    inserts = [line for line in lines if line.startswith("INSERT INTO")]
    assert len(inserts) == 60
    for line in inserts:
        assert "button" not in line and "home" not in line
        assert not any(ch.isdigit() for ch in line), line
    assert quellarix.decompress(out) == text
