"""Terminal transcripts end to end: one block per command, archive and
download noise folded, listings squeezed, empty prompts collapsed and
secret-looking environment values masked. The rewrite is final: restoring
gives the compact text back as it stands."""
from pathlib import Path

import pytest

REAL = Path(__file__).resolve().parents[1] / "fixtures" / "real"


def compressed_text(doc):
    return "".join(t["Text"] for t in doc["tokens"])


SESSION = (
    "dev@buildbox:~$ ls -l\n"
    "total 12\n"
    "-rw-r--r--  1 dev  dev     4 Dec 14 12:05 f1.txt\n"
    "-rw-r--r--  1 dev  dev  4096 Dec 14 12:05 f2.txt\n"
    "dev@buildbox:~$ tar xvf a.tar\n"
    "x f1.txt\n"
    "x f2.txt\n"
    "x f3.txt\n"
    "dev@buildbox:~$\n"
    "dev@buildbox:~$\n"
    "dev@buildbox:~$ curl -O example.com\n"
    "  % Total    % Received % Xferd  Average Speed   Time    Time     Time  Current\n"
    "                                 Dload  Upload   Total   Spent    Left  Speed\n"
    "  0     0    0     0    0     0      0      0 --:--:-- --:--:-- --:--:--     0\n"
    " 45 2929k   45 1318k    0     0  1024k      0  0:00:02  0:00:01  0:00:01 1024k\n"
    "100 2929k  100 2929k    0     0   114M      0 --:--:-- --:--:-- --:--:--  114M\n"
    # Two variables only: three KEY=value lines read as an INI file to the
    # toml_ini plugin, which outbids this one.
    "dev@buildbox:~$ env\n"
    "SESSION_BLOB=aGVsbG8gd29ybGQgaGVsbG8gd29ybGQK\n"
    "DB_PASS=abc\n"
    "dev@buildbox:~$ make\n"
    "cc -o app main.c\n"
)

SESSION_COMPACT = (
    "dev@buildbox:~$ ls -l\n"
    "total 12\n"
    "-rw-r--r-- 1 dev dev 4 Dec 14 12:05 f1.txt\n"
    "-rw-r--r-- 1 dev dev 4096 Dec 14 12:05 f2.txt\n"
    "dev@buildbox:~$ tar xvf a.tar\n"
    "  [... extracted 3 files ...]\n"
    "dev@buildbox:~$ [2 empty prompts skipped]\n"
    "dev@buildbox:~$ curl -O example.com\n"
    "  % Total    % Received % Xferd  Average Speed   Time    Time     Time  Current\n"
    "                                 Dload  Upload   Total   Spent    Left  Speed\n"
    "  [... compressed 3 progress bar updates ...]\n"
    "dev@buildbox:~$ env\n"
    "SESSION_BLOB=aGVs[REDACTED]\n"
    "DB_PASS=[REDACTED]\n"
    "dev@buildbox:~$ make\n"
    "cc -o app main.c\n"
)


def test_transcript_is_cut_and_folded(roundtrip):
    doc, back = roundtrip(SESSION)
    assert compressed_text(doc) == SESSION_COMPACT
    assert back == SESSION_COMPACT


def test_windows_line_ends_become_line_feeds(roundtrip):
    doc, back = roundtrip(SESSION.replace("\n", "\r\n"))
    assert compressed_text(doc) == SESSION_COMPACT
    assert back == SESSION_COMPACT


@pytest.mark.parametrize("value", ["abc", "hunter2", "0123456789"])
def test_short_secret_never_shows_whole(value, roundtrip):
    text = "dev@buildbox:~$ env\nLANG=C.UTF-8\nDB_PASS=" + value + "\ndev@buildbox:~$ make\nok\n"
    doc, back = roundtrip(text)
    assert compressed_text(doc) == (
        "dev@buildbox:~$ env\nLANG=C.UTF-8\nDB_PASS=[REDACTED]\ndev@buildbox:~$ make\nok\n")
    assert value not in back


def test_archive_error_line_survives_among_folded_files(roundtrip):
    text = ("dev@buildbox:~$ tar xvf a.tar\n" + "x part.bin\n" * 40 +
            "x big.bin: Cannot write: No space left on device\n" + "x tail.bin\n" * 5 +
            "dev@buildbox:~$ echo done\ndone")
    doc, back = roundtrip(text)
    assert compressed_text(doc) == (
        "dev@buildbox:~$ tar xvf a.tar\n"
        "  [... extracted 40 files ...]\n"
        "x big.bin: Cannot write: No space left on device\n"
        "  [... extracted 5 files ...]\n"
        "dev@buildbox:~$ echo done\ndone")
    assert back == compressed_text(doc)


def test_real_transcript_masks_its_environment_listing(roundtrip):
    # A transcript whose command printed NAME=value lines: the short password
    # is masked whole, the long certificate shows four characters.
    text = (REAL / "bash" / "claims_transcript_env.txt").read_text()
    doc, back = roundtrip(text)
    assert "hunter2x" not in back and "MIIBszCCAVmgAwIBAgIUe3" not in back
    assert back == text.replace("DB_PASS=hunter2x", "DB_PASS=[REDACTED]").replace(
        "DB_SIGNING_CERT=MIIBszCCAVmgAwIBAgIUe3", "DB_SIGNING_CERT=MIIB[REDACTED]")
