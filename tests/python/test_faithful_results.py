"""End to end through the module: what the document says, its input said.
A count of zero failures is no failure, a row that keeps a line's message
keeps the line (its date is not asked for), a timestamp goes whole, a CI
row keeps its whole first error, a comment keeps its quoted words, a
backtrace is no disassembly, and a document keeps no entry that only a
result it dropped used."""
import re
from pathlib import Path

import pytest

REAL = Path(__file__).resolve().parents[1] / "fixtures" / "real"


def compressed_text(doc):
    return "".join(t["Text"] if "Text" in t else t["DictRef"] for t in doc["tokens"])


def entries(doc):
    return {ref: value for kind, entries in doc["dictionary"].items() if kind != "custom"
            for ref, value in entries.items()}


RUST_PASSED = ("running 3 tests\ntest a ... ok\ntest b ... ok\ntest c ... ok\n\n"
               "test result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.00s\n")
RUST_FAILED = ("running 3 tests\ntest a ... ok\ntest b ... FAILED\ntest c ... ok\n\n"
               "test result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.00s\n")


def test_a_count_of_zero_failures_is_no_failure(roundtrip):
    doc, back = roundtrip(RUST_PASSED)
    assert compressed_text(doc) == "[TEST] Running 3 tests\n[TEST] 3 passed, 0 failed, 0 ignored\n"
    assert back == compressed_text(doc)
    # A real failure count still keeps its lines.
    doc, back = roundtrip(RUST_FAILED)
    assert "test b ... FAILED" in back
    assert "test result: FAILED. 2 passed; 1 failed;" in back


DB_LOG = ("2024-05-01T10:00:00.123456Z 12 [Note] Server started\n"
          "4242:M 01 May 2024 10:00:00.123 * Ready to accept connections\n"
          "2024-05-01T10:00:01.000000Z 13 [Note] Connection opened\n"
          "4242:M 01 May 2024 10:00:01.456 # Background saving   error\n"
          "2024-05-01T10:00:02.000000Z 14 [Note] Query done\n")


def test_a_row_that_keeps_the_message_keeps_the_line_once(roundtrip):
    doc, _ = roundtrip(DB_LOG)
    assert compressed_text(doc) == ("MY|tid=12|Note|Server started\n"
                                    "REDIS|role=M|INF|Ready to accept connections\n"
                                    "MY|tid=13|Note|Connection opened\n"
                                    "!REDIS|role=M|ERR|Background saving error\n"
                                    "MY|tid=14|Note|Query done\n")


@pytest.mark.parametrize("text, expected", [
    ("2024-01-15T10:30:45Z Run tests", "Run tests"),
    ("2024-01-15T10:30:45+02:00 Run tests", "Run tests"),
    # More of the time follows than a clock time: it stays whole.
    ("10:30:45PM Run tests", "10:30:45PM Run tests"),
], ids=["utc", "offset", "meridiem"])
def test_a_timestamp_goes_whole_or_stays_whole(roundtrip, text, expected):
    doc, back = roundtrip(text)
    assert compressed_text(doc) == expected
    assert back == expected


def test_the_ci_row_keeps_the_whole_first_error(roundtrip):
    lines = ["##[group]Run ./pool --workers 4", "./pool --workers 4", "shell: /usr/bin/bash -e {0}",
             "##[endgroup]", "worker 1: started", "worker 2: started",
             "worker 3: panic: runtime error: invalid memory address in frobnicate_widget_v2",
             "worker 4: started", "##[error]Process completed with exit code 2.",
             "##[group]Run actions/upload-artifact@v4", "with:", "  name: pool", "  path: pool", "##[endgroup]",
             "##[group]Run echo done", "echo done", "##[endgroup]", "done"]
    text = "".join("2026-12-14T18:02:%02d.%07dZ %s\n" % (11 + i // 10, 1000 * i, line)
                   for i, line in enumerate(lines))
    doc, _ = roundtrip(text)
    assert ("\n!CI|ERROR|s=job msg=worker 3: panic: runtime error: invalid memory address in "
            "frobnicate_widget_v2\n") in compressed_text(doc)


def test_prose_beside_markup_keeps_its_quoted_words(roundtrip):
    doc, back = roundtrip((REAL / "fontconfig" / "claims_fonts_conf.txt").read_text())
    assert "Note that the normal 'make install' procedure for fontconfig is to" in back


def test_a_rust_backtrace_is_no_disassembly(roundtrip):
    raw = (REAL / "cargo" / "test_two_failures_backtrace.txt").read_text()
    doc, back = roundtrip(raw)
    assert "$ASM" not in compressed_text(doc)
    for line in ["index out of bounds: the len is 0 but the index is 3",
                 "   0: __rustc::rust_begin_unwind", "   3: <usize as core::slice::index::SliceIndex<[T]>>::index"]:
        assert line in back.splitlines()


def test_a_document_that_gave_way_keeps_no_entry_of_the_result_it_dropped(roundtrip):
    doc, back = roundtrip("generic_text real/coreutils/claims_ls_long.txt\n")
    assert compressed_text(doc) == "generic_text real/coreutils/claims_ls_long.txt\n"
    assert entries(doc) == {}
    # A document that uses its entries keeps every one it refers to.
    doc, back = roundtrip((REAL / "maven" / "reactor_install_javac_errors.txt").read_text())
    used = set(re.findall(r"\$[A-Z]+\d+", compressed_text(doc)))
    assert used
    assert used <= set(entries(doc))
