"""End to end through the module: whichever plugin takes a text, no result
hides an error line, leaks a secret or makes what a reader gets (the token
text plus the legend lines of the entries it uses) longer than the input."""
import json
from pathlib import Path

import quellarix
from document_size import compact, reader_bytes, unreferenced_entries

REAL = Path(__file__).resolve().parents[1] / "fixtures" / "real"
SAMPLE = Path(__file__).resolve().parents[2] / "samples" / "build.log"
def test_a_ci_job_log_keeps_every_compiler_cargo_and_test_error(roundtrip):
    text = (REAL / "ci" / "mixed_npm_cargo_gcc_pytest_job.txt").read_text()
    doc, out = roundtrip(text)
    # Each error as the restored text reads it, in a plugin's row or as it was.
    for fragment in ["TypeError: Cannot read properties of undefined (reading 'price')",
                     "mismatched types",
                     "cannot find function `missing_offset` in this scope",
                     "could not compile `pricing` (lib) due to 2 previous errors",
                     "src/ring.c:17:13", "expected \u2018;\u2019 before \u2018}\u2019 token",
                     "make: *** [Makefile:8: build/ring.o] Error 1",
                     "test_discount_rounding - assert 180 == 179",
                     "test_order_lookup - KeyError: 'B7'"]:
        assert fragment in out, fragment
    assert reader_bytes(doc) <= len(text.encode())


def test_small_outputs_that_references_would_grow_stay_as_they_are(roundtrip):
    # "$P1=main...origin" would cost more than the "main...origin" it saves.
    text = (REAL / "git" / "status_sb_ahead.txt").read_text()
    doc, back = roundtrip(text)
    assert compact(doc) == text
    assert back == text
    # Single words as package references and short runs of blanks as
    # markers would cost more than they save: whatever takes the warnings,
    # the reader gets no more than the input.
    text = (REAL / "cargo" / "build_warnings.txt").read_text()
    doc, _ = roundtrip(text)
    assert reader_bytes(doc) <= len(text.encode())
    assert "$S|" not in compact(doc) and "$PK" not in compact(doc)


def test_a_secret_is_masked_whichever_plugin_takes_the_text(roundtrip):
    text = (REAL / "pytest" / "verbose.txt").read_text().replace(
        "rootdir: /tmp/pytfx/proj", "rootdir: /tmp/pytfx/proj\nDATABASE_URL=postgres://ci:Qx7PlantedPass@db/ci")
    doc, back = roundtrip(text)
    document = json.dumps(doc)
    assert "Qx7PlantedPass" not in document
    assert "Qx7PlantedPass" not in back
    # The pytest summary still stands; the masked line is there as the rules
    # mask it.
    assert "PYTEST: passed=3 failed=1" in compact(doc)


def test_an_output_that_would_grow_is_the_input_as_one_text(roundtrip):
    # One repeat of a short line: its reference and legend line would cost
    # more than the line.
    text = "first repeated line of text\nsecond line\nfirst repeated line of text\n"
    text += "".join(f"filler line number {i}\n" for i in range(100))
    doc, back = roundtrip(text)
    assert doc["tokens"] == [{"Text": text}]
    assert all(not entries for entries in doc["dictionary"].values())
    assert doc["metadata"]["compressed_size"] == len(text)
    assert back == text


def test_the_document_carries_no_entry_nothing_refers_to(roundtrip):
    # The sample's "-W" flags are registered as macros while it is sliced;
    # the rows that named them gave way to the error lines put back, which
    # show the flags as written: their entries leave the document.
    text = SAMPLE.read_text()
    doc, back = roundtrip(text)
    assert unreferenced_entries(doc) == []
    assert list(doc["dictionary"]["macros"]) == ["$M1"]
    for flag in ["-Wint-conversion", "-Wimplicit-function-declaration", "-Wunused-variable"]:
        assert flag in compact(doc) and flag in back, flag
