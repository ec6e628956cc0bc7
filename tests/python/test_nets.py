"""End to end through the module: whichever plugin takes a text, no result
hides an error line, leaks a secret or makes what a reader gets (the token
text plus the legend lines of the entries it uses) longer than the input."""
import json
import re
from pathlib import Path

import pytest

import quellarix
from document_size import compact, reader_bytes, unreferenced_entries

FIXTURES = Path(__file__).resolve().parents[1] / "fixtures"
REAL = FIXTURES / "real"
SAMPLE = Path(__file__).resolve().parents[2] / "samples" / "build.log"
# A checkout service's pino log (levels as labels), one record a line; in the
# middle, a record another writer broke, an error text after it.
INCIDENT_LOG = FIXTURES / "handmade" / "pino" / "checkout_incident_broken_record.txt"
BROKEN_RECORD = '{"level":"","message":"x"} error: pricing service unavailable'
RUNNER_STAMP = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{7}Z ", re.MULTILINE)

# A failing cargo test step of a CI job, each line behind the runner's
# timestamp.
CARGO_STEP = """\
2024-05-01T10:00:00.1000000Z ##[group]Run cargo test --locked
2024-05-01T10:00:00.1100000Z cargo test --locked
2024-05-01T10:00:00.1200000Z shell: /usr/bin/bash -e {0}
2024-05-01T10:00:00.1300000Z env:
2024-05-01T10:00:00.1400000Z   CARGO_TERM_COLOR: always
2024-05-01T10:00:00.1500000Z ##[endgroup]
2024-05-01T10:00:00.9000000Z    Compiling pricing v0.3.1 (/home/runner/work/shop/shop)
2024-05-01T10:00:01.2000000Z     Finished test [unoptimized + debuginfo] target(s) in 4.21s
2024-05-01T10:00:01.2100000Z      Running unittests src/lib.rs (target/debug/deps/pricing-4f1c2a9b)
2024-05-01T10:00:01.3000000Z \n\
2024-05-01T10:00:01.3100000Z running 1 test
2024-05-01T10:00:01.3300000Z test tests::applies_discount ... FAILED
2024-05-01T10:00:01.4000000Z \n\
2024-05-01T10:00:01.5000000Z failures:
2024-05-01T10:00:01.5100000Z \n\
2024-05-01T10:00:01.5200000Z ---- tests::applies_discount stdout ----
2024-05-01T10:00:01.5300000Z thread 'tests::applies_discount' panicked at src/lib.rs:42:9:
2024-05-01T10:00:01.5400000Z assertion `left == right` failed
2024-05-01T10:00:01.5500000Z   left: 180
2024-05-01T10:00:01.5600000Z  right: 179
2024-05-01T10:00:01.5700000Z \n\
2024-05-01T10:00:01.5800000Z test result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.00s
2024-05-01T10:00:01.5900000Z ##[error]Process completed with exit code 101.
"""


def incident_excerpt():
    """Eighteen records around the broken one: the rewrite keeps each
    record's message a row, with its level when it is notable."""
    lines = INCIDENT_LOG.read_text().splitlines(keepends=True)
    return "".join(lines[154:172])


# (name, input, compact text, restored text)
PUT_BACK_CASES = [
    # The broken record goes back right before its own row ("x"), where it
    # stood among the records, not next to a row that repeats the message
    # of another record.
    ("a_row_per_record_rewrite", incident_excerpt(),
     "incoming request\nrequest completed\nprice list refreshed\nincoming request\nrequest completed\n"
     "incoming request\nrequest completed\n" + BROKEN_RECORD + "\nx\nincoming request\nrequest completed\n"
     "incoming request\nrequest completed\nincoming request\nwarn: request completed\ncache lookup\n"
     "incoming request\nerror: request completed\npayment authorised\n",
     None),
    # The peeled "failures:" keeps the line: it is not put back a second
    # time, stamp and all, and the text keeps the input's lines.
    ("runner_timestamps_peeled", CARGO_STEP, RUNNER_STAMP.sub("", CARGO_STEP), RUNNER_STAMP.sub("", CARGO_STEP)),
]


@pytest.mark.parametrize("name,text,expected,restored", PUT_BACK_CASES, ids=[c[0] for c in PUT_BACK_CASES])
def test_a_line_the_net_puts_back_stands_where_it_stood(roundtrip, name, text, expected, restored):
    doc, back = roundtrip(text)
    assert compact(doc) == expected
    assert back == (expected if restored is None else restored)


HANDMADE = FIXTURES / "handmade"
TWO_HOSTS = HANDMADE / "github_actions" / "fetch_two_hosts_unresolved.txt"
TWO_HOSTS_SUMMARY = (
    "##[group]Run git fetch --all\n"
    "CI|SUMMARY|provider=azure_pipelines status=failed steps=2 errors=3 warn=0 art=0 cache=0 retry=1\n"
    "CI|STEP|n=job st=failed l=8 e=3 w=0\n"
    "!CI|ERROR|s=job msg=error: could not resolve host gitlab.example.com\n")
TWO_HOSTS_END = "##[error]Process completed with exit code 1.\n"

# (name, input, compact text): the job summary keeps the first error only.
# A line is kept by a row of its own: the second host's line differs from
# the first in a word and goes back where it stood; the same line again is
# the same line, which the first one's row stands for.
SIBLING_CASES = [
    ("two_hosts", TWO_HOSTS.read_text(),
     TWO_HOSTS_SUMMARY + "error: could not resolve host registry.example.com\n" + TWO_HOSTS_END),
    ("one_host_twice", TWO_HOSTS.read_text().replace("registry.example.com", "gitlab.example.com"),
     TWO_HOSTS_SUMMARY + TWO_HOSTS_END),
]


@pytest.mark.parametrize("name,text,expected", SIBLING_CASES, ids=[c[0] for c in SIBLING_CASES])
def test_a_row_keeps_no_line_that_differs_from_its_own_in_a_word(roundtrip, name, text, expected):
    doc, back = roundtrip(text)
    assert compact(doc) == expected
    assert back == expected


PYTEST_HEAD = ("============================= test session starts ==============================\n"
               "collected 5 items\n")

# (input, compact text): a failure word in a crate's, a test file's or a
# test's name reports nothing, so no such line stays beside the summary
# that counts it.
NAME_CASES = [
    (HANDMADE / "cargo" / "build_crate_named_error_chain.txt",
     "[CARGO] Compiling 5 crates (details suppressed)\n"
     "[CARGO] Finished `dev` profile [unoptimized + debuginfo] target(s) in 4.82s\n"),
    (REAL / "pytest" / "verbose_passing_failure_words_in_names.txt",
     PYTEST_HEAD + "PYTEST: passed=5 failed=0 skipped=0 errors=0 xfail=0 xpass=0\n"),
    (REAL / "pytest" / "verbose_failure_words_in_names.txt",
     PYTEST_HEAD + "PYTEST: passed=4 failed=1 skipped=0 errors=0 xfail=0 xpass=0\n"
     "FAILED tests/test_orders.py::test_discount\n"
     "=================================== FAILURES ===================================\n"
     "> assert round(179.5) == 179\n"
     "E assert 180 == 179\n"
     "E + where 180 = round(179.5)\n"
     "tests/test_orders.py:5: AssertionError\n"),
]


@pytest.mark.parametrize("path,expected", NAME_CASES, ids=[c[0].stem for c in NAME_CASES])
def test_failure_words_inside_names_report_nothing(roundtrip, path, expected):
    doc, back = roundtrip(path.read_text())
    assert compact(doc) == expected
    assert back == expected


# A pytest run whose rootdir line carries git's complaint: the run's summary
# drops its rootdir line, and the error line goes back where it stood, before
# the "collected" line that followed it, not after the rows of what came later.
FATAL = " fatal: not a git repository (or any of the parent directories): .git"
SESSION = (REAL / "pytest" / "session_failures_in_two_files.txt").read_text()
PLATFORM_LINE = "platform linux -- Python 3.11.2, pytest-7.2.1, pluggy-1.0.0+repack\n"
PARALLEL_FILLER = "".join(f"plain filler line number {i} of a long log\n" for i in range(30000))


def with_fatal_rootdir(text):
    return re.sub(r"^(rootdir: .*)$", lambda m: m.group(1) + FATAL, text, count=1, flags=re.MULTILINE)


def small_road(doc):
    return doc["metadata"]["slice_count"] == 1


def sequential_road(doc):
    return doc["metadata"]["slice_count"] > 1


def parallel_road(doc):
    return doc["metadata"]["slice_count"] == 0


# (name, input, compact text, the road it takes)
ROOTDIR_CASES = [
    # Under 2 KiB the run is one slice, whose summary of a passing run
    # keeps no error word of its own.
    ("small_passing", with_fatal_rootdir((REAL / "pytest" / "verbose_passing_failure_words_in_names.txt").read_text()),
     "============================= test session starts ==============================\n"
     "rootdir: /tmp/pytfx/proj" + FATAL + "\n"
     "collected 5 items\n"
     "PYTEST: passed=5 failed=0 skipped=0 errors=0 xfail=0 xpass=0\n",
     small_road),
    # From 2 KiB on, the run's header is a slice of its own, whose summary
    # holds only the opening rule and the "collected" line.
    ("sequential", with_fatal_rootdir(SESSION), with_fatal_rootdir(SESSION).replace(PLATFORM_LINE, ""),
     sequential_road),
    ("parallel", with_fatal_rootdir(SESSION) + "\n" + PARALLEL_FILLER,
     with_fatal_rootdir(SESSION).replace(PLATFORM_LINE, "") + "\n" + PARALLEL_FILLER, parallel_road),
]


@pytest.mark.parametrize("name,text,expected,road", ROOTDIR_CASES, ids=[c[0] for c in ROOTDIR_CASES])
def test_an_error_line_kept_for_a_run_stands_before_the_lines_after_it(roundtrip, name, text, expected, road):
    doc, back = roundtrip(text)
    assert road(doc)
    assert compact(doc) == expected
    assert back == expected


def test_runner_timestamps_peeled_restore_the_inputs_lines_and_no_more(roundtrip):
    _, back = roundtrip(CARGO_STEP)
    assert back.splitlines() == [RUNNER_STAMP.sub("", line) for line in CARGO_STEP.splitlines()]
    assert back.count("failures:") == 1


def test_a_broken_record_goes_back_in_its_place_in_a_long_log(roundtrip):
    text = INCIDENT_LOG.read_text()
    lines = text.splitlines()
    doc, back = roundtrip(text)
    rows = back.splitlines()
    # One row a record, the broken record put back once, right before its own
    # row: every line before it and after it keeps its row number.
    assert len(rows) == len(lines) + 1
    at = lines.index(BROKEN_RECORD)
    assert rows.index(BROKEN_RECORD) == at
    assert rows.count(BROKEN_RECORD) == 1
    assert rows[at + 1] == "x"
    for i, line in enumerate(lines):
        if i == at:
            continue
        row = rows[i if i < at else i + 1]
        assert json.loads(line)["msg"] in row, (i, line, row)
    assert reader_bytes(doc) <= len(text.encode())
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


# A flat map of settings: the YAML plugin puts each key in the dictionary,
# and its rewrite, with a legend line a key, is longer than the map, which
# stays as it was. The keys leave no entry behind: the repeated line after
# the map is the road's first macro, not the one after the keys' numbers.
FLAT_MAP = "".join(f"setting_key_{i:04d}: value {i}\n" for i in range(120))
REPEATED_LINE = "Retrying connection to the package registry after a timeout\n"


def test_a_result_handed_back_leaves_no_entry_in_the_dictionary(roundtrip):
    text = FLAT_MAP + "\n" + REPEATED_LINE * 3
    doc, back = roundtrip(text)
    assert doc["tokens"] == [{"Text": FLAT_MAP + "\n" + REPEATED_LINE}, {"DictRef": "$M1"}, {"DictRef": "$M1"}]
    assert doc["dictionary"]["macros"] == {"$M1": REPEATED_LINE}
    assert back == text
