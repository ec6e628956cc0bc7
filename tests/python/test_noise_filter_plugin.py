"""End to end through the module: binary data, carriage-return redraws,
runs of routine tool lines and long hex runs are cut down; hashes kept as
dictionary references come back on restoration."""
import hashlib
from pathlib import Path

import pytest

import quellarix

REAL = Path(__file__).resolve().parents[1] / "fixtures" / "real"


def compressed_text(doc):
    return "".join(t["Text"] for t in doc["tokens"])


HASH = "fa0db82892aff1cfe0d5a17581aa100fb247c0cf"


@pytest.mark.parametrize("text,expected", [
    ("Installing: libfoo-1.2\n" * 3 + "Installing: libbar-2.0\n" * 4 + "Installation complete.\n",
     "Installing: libfoo-1.2 (and 6 similar lines suppressed)\nInstallation complete.\n"),
    # Five routine lines are not a run worth folding.
    ("Copying: a.dll\n" * 5 + "done.\n", "Copying: a.dll\n" * 5 + "done.\n"),
    # The error line is never folded away, and the run keeps the CRLF ends.
    ("Generating code for module_a\r\n" * 7 + "Generating code for module_h failed\r\n",
     "Generating code for module_a (and 6 similar lines suppressed)\r\n"
     "Generating code for module_h failed\r\n"),
    ("pulling layer a1b2c3 10%\rpulling layer a1b2c3 55%\rpulling layer a1b2c3 100%\ndone.\n",
     "pulling layer a1b2c3 100%\ndone.\n"),
    ("progress: 10%\rprogress: 100%\r\n", "progress: 100%\r\n"),
    ("checksum=" + "ab" * 100 + "\n", "checksum=[HEX_DUMP: 200 chars]\n"),
])
def test_noise_is_cut_down(text, expected, roundtrip):
    doc, back = roundtrip(text)
    assert compressed_text(doc) == expected
    assert back == expected


def test_short_binary_text_stays_as_it_is(roundtrip):
    # The summary line "[BINARY_DATA: Size=16B, MD5=74985302]" would be longer
    # than the 16 bytes it stands for.
    doc, back = roundtrip("header: \x00\x01\x02 blob")
    assert compressed_text(doc) == "header: \x00\x01\x02 blob"
    assert back == "header: \x00\x01\x02 blob"


def test_binary_text_becomes_a_summary_line(roundtrip):
    text = "header: " + "\x00\x01\x02" * 40 + " blob"
    digest = hashlib.md5(text.encode()).hexdigest()[:8]
    doc, back = roundtrip(text)
    assert compressed_text(doc) == f"[BINARY_DATA: Size={len(text)}B, MD5={digest}]"
    assert back == f"[BINARY_DATA: Size={len(text)}B, MD5={digest}]"


def test_binary_summary_keeps_error_lines_of_text(roundtrip):
    text = "step: load\nERROR: checksum mismatch\n" + "\x00\x00\x07" * 40 + "junk\n"
    digest = hashlib.md5(text.encode()).hexdigest()[:8]
    doc, _ = roundtrip(text)
    assert compressed_text(doc) == f"[BINARY_DATA: Size={len(text)}B, MD5={digest}]\nERROR: checksum mismatch"


def test_hashes_become_references_and_come_back(roundtrip):
    text = f"sha1: {HASH}\nverify: {HASH}\n"
    doc, back = roundtrip(text)
    assert compressed_text(doc) == "sha1: $P1\nverify: $P1\n"
    assert doc["dictionary"]["paths"]["$P1"] == HASH
    assert back == text


def test_terminal_controls_are_no_binary_data(roundtrip):
    # A typescript of an interactive shell: window titles, a bell-free
    # backspace after the error, bracketed-paste switches.
    text = (REAL / "script" / "claims_typescript.txt").read_text()
    doc, back = roundtrip(text)
    assert "BINARY_DATA" not in back
    assert "error: disk full" in back
    assert "conftest.py  shop.py  tests" in back
