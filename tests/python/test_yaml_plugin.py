"""End to end through the module: YAML documents rewritten in block style
behind "$YAML|", with long keys as macro references, long sequences cut, and
restoration wherever the document stands in the text."""
import json

import pytest

import quellarix

PLAYBOOK_VARS = (
    "# playbook vars\n"
    "app:\n"
    "    name:     web\n"
    "    ports:\n"
    "        - 80\n"
    "        - 443\n"
    "    env:\n"
    "        LOG_LEVEL:   \"debug\"\n"
    "        RETRIES:     '3'\n"
)

POD_SETTINGS = (
    "serviceAccountName: builder\n"
    "imagePullPolicy: Always\n"
    "terminationGracePeriodSeconds: 30\n"
    "restartPolicy: OnFailure\n"
)

# The same keys in three entries: their macros pay for their legend lines.
# (No line repeats, which would make it a repeated-line reference first.)
POLICIES = [("Always", "OnFailure"), ("IfNotPresent", "Never"), ("Never", "Always")]
PODS = "".join(
    f"- serviceAccountName: builder{i}\n  imagePullPolicy: {pull}\n"
    f"  terminationGracePeriodSeconds: {30 + i}\n  restartPolicy: {restart}\n"
    for i, (pull, restart) in enumerate(POLICIES))

LOG = "".join(
    f"worker-{i} processed batch number {i} in 12 ms\n" for i in range(60))


def compressed_text(doc):
    return "".join(t["Text"] for t in doc["tokens"])


def test_document_is_rewritten_in_block_style(roundtrip):
    doc, back = roundtrip(PLAYBOOK_VARS)
    written = ("app:\n  name: web\n  ports:\n  - 80\n  - 443\n  env:\n"
               "    LOG_LEVEL: debug\n    RETRIES: '3'\n")
    assert compressed_text(doc) == "$YAML|\n" + written
    assert back == written


def test_restored_document_keeps_its_values():
    yaml = pytest.importorskip("yaml")
    back = quellarix.decompress(quellarix.compress(PLAYBOOK_VARS))
    assert yaml.safe_load(back) == yaml.safe_load(PLAYBOOK_VARS)


def test_keys_used_once_stay_as_they_are(roundtrip):
    # Each long key stands once: its macro and legend line would cost more.
    doc, back = roundtrip(POD_SETTINGS)
    assert compressed_text(doc) == POD_SETTINGS
    assert back == POD_SETTINGS


def test_long_keys_become_macros_and_come_back(roundtrip):
    doc, back = roundtrip(PODS)
    assert compressed_text(doc) == "$YAML|\n" + "".join(
        f"- $M1: builder{i}\n  $M2: {pull}\n  $M3: {30 + i}\n  $M4: {restart}\n"
        for i, (pull, restart) in enumerate(POLICIES))
    assert doc["dictionary"]["macros"]["$M3"] == "terminationGracePeriodSeconds"
    assert back == PODS


def test_references_keep_the_quotes_their_text_needs(roundtrip):
    yaml = pytest.importorskip("yaml")
    text = "".join(f"- pipeline: nightly{i}\n  retryLimit: {i}\n  timeoutMinutes: 45\n"
                   f"  'build step: compile': done\n  '1234567890': numeric string key\n" for i in range(3))
    text += ("- summary: 'all steps ran, including the long one that took a while: "
             "12 minutes in total on the slowest runner today'\n")
    doc, back = roundtrip(text)
    assert compressed_text(doc) == "$YAML|\n" + "".join(
        f"- pipeline: nightly{i}\n  $M1: {i}\n  $M2: 45\n  '$M3': done\n  '$M4': numeric string key\n"
        for i in range(3)) + "- summary: '$P1'\n"
    assert back == text
    assert yaml.safe_load(back) == yaml.safe_load(text)


def test_long_sequence_is_cut_with_a_count(roundtrip):
    text = "items:\n" + "".join(f"- item{i}\n" for i in range(60))
    kept = "items:\n" + "".join(f"- item{i}\n" for i in range(50))
    doc, back = roundtrip(text)
    assert compressed_text(doc) == "$YAML|\n" + kept + "- ... 10 more elements truncated ...\n"
    assert back == kept + "- ... 10 more elements truncated ...\n"


def test_missing_final_line_feed_stays_missing(roundtrip):
    doc, back = roundtrip(PLAYBOOK_VARS.rstrip("\n"))
    assert compressed_text(doc).endswith("RETRIES: '3'")
    assert back.endswith("RETRIES: '3'")


def test_document_after_other_text_is_restored_in_place(roundtrip):
    text = LOG + "\n" + PODS
    doc, back = roundtrip(text)
    assert "\n$YAML|\n- $M1: builder0\n" in compressed_text(doc)
    assert "$YAML|" not in back
    assert back.endswith("\n\n" + PODS)


@pytest.mark.parametrize("text", [
    # Two documents are not one document.
    "a: 1\nb: 2\n---\nc: 3\nd: 4\n",
    # Four key lines that do not parse.
    "name: x\nports: [80, 443\nenv: prod\nreplicas: 3\n",
    # Markdown-like bullets parse as a sequence; the tag would make them longer.
    "- one\n- two\n- three\n- four\n",
])
def test_text_that_is_not_rewritten_loses_nothing(text, roundtrip):
    doc, back = roundtrip(text)
    assert "$YAML|" not in compressed_text(doc)
    assert back == text


def test_hostile_documents_pass_without_harm(roundtrip):
    deep = "[" * 5000 + "]" * 5000
    laughs = "a: &a [lol, lol, lol, lol, lol, lol, lol, lol, lol]\n"
    for prev, name in zip("abcdefgh", "bcdefghi"):
        laughs += f"{name}: &{name} [" + ", ".join(["*" + prev] * 9) + "]\n"
    for text in (deep, laughs, "a: &x [1, *x]\nb: 2\nc: 3\nd: 4\n"):
        doc, back = roundtrip(text)
        assert back == text
        assert json.dumps(doc)


# cargo's list of failed tests reads as YAML: one key whose value is the
# names joined by blanks. A reading that joins lines is not one to rewrite.
FAILED_TESTS = [
    ("tests::parse_empty_input", "called `Result::unwrap()` on an `Err` value: UnexpectedEof"),
    ("tests::parse_nested_table", "expected table `a.b` to hold key `c`"),
    ("tests::rejects_trailing_comma", "trailing comma accepted at line 1, column 9"),
    ("tests::keeps_key_order", "keys out of order: [\"b\", \"a\"]"),
    ("tests::reads_inline_array", "assertion `left == right` failed\n  left: 2\n right: 3"),
    ("tests::reads_multiline_string", "unterminated string at line 4"),
    ("tests::rejects_duplicate_key", "duplicate key `name` accepted"),
    ("tests::reads_datetime", "invalid datetime: 1979-05-27T07:32:00Z"),
    ("tests::reads_float_exponent", "assertion failed: (value - 6.626e-34).abs() < f64::EPSILON"),
    ("tests::reads_hex_integer", "number too large to fit in target type: 0xDEADBEEFCAFE1234"),
    ("tests::reads_array_of_tables", "expected 3 products, found 2"),
    ("tests::writes_escaped_quotes", "assertion `left == right` failed\n  left: \"\\\"a\\\"\"\n right: \"\\\"b\\\"\""),
]
FAILURES_LIST = "failures:\n" + "".join(f"    {name}\n" for name, _ in FAILED_TESTS)
# The end of a `cargo test` run, from its first "failures:" on: one section
# per failed test, then the list, the result line and cargo's error.
CARGO_TEST_FAILURES = "failures:\n\n" + "".join(
    f"---- {name} stdout ----\n"
    f"thread '{name}' panicked at src/parser.rs:{40 + 7 * k}:9:\n{message}\n"
    + ("note: run with `RUST_BACKTRACE=1` environment variable to display a backtrace\n" if k == 0 else "")
    + "\n"
    for k, (name, message) in enumerate(FAILED_TESTS)) + "\n" + FAILURES_LIST + (
    "\ntest result: FAILED. 2 passed; 12 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.01s\n"
    "\nerror: test failed, to rerun pass `--lib`\n")

def expand(written, *keys):
    """The written document with its key macros $M1, $M2, ... expanded."""
    for number, key in enumerate(keys, 1):
        written = written.replace(f"$M{number}:", f"{key}:")
    return written


# Scheduled jobs whose commands are literal blocks: the lines of a literal
# block are lines of its value, and the rewrite writes them back as lines.
JOBS = "".join(
    f"- jobName: nightly-settlement-{i}\n  schedule: \"0 {i} * * *\"\n  concurrencyPolicy: Forbid\n"
    f"  successfulJobsHistoryLimit: {i + 1}\n  failedJobsHistoryLimit: {i + 2}\n"
    f"  startingDeadlineSeconds: {100 + i}\n  command: |\n    settle --region eu-{i}\n"
    "    notify --channel finance\n"
    for i in range(4))
JOBS_WRITTEN = "".join(
    f"- jobName: nightly-settlement-{i}\n  schedule: 0 {i} * * *\n  $M1: Forbid\n  $M2: {i + 1}\n"
    f"  $M3: {i + 2}\n  $M4: {100 + i}\n  command: |\n    settle --region eu-{i}\n    notify --channel finance\n"
    for i in range(4))
JOBS_RESTORED = expand(JOBS_WRITTEN, "concurrencyPolicy", "successfulJobsHistoryLimit", "failedJobsHistoryLimit",
                       "startingDeadlineSeconds")
# Services whose folded descriptions are one line each: nothing to join.
SERVICES = "".join(
    f"- serviceName: ledger-{i}\n  description: >\n    Ledger shard {i} of the eu region.\n"
    f"  healthCheckIntervalSeconds: {10 + i}\n  deregistrationDelaySeconds: {30 + i}\n"
    f"  labels: [billing, shard-{i}]\n"
    for i in range(4))
SERVICES_WRITTEN = "".join(
    f"- $M1: ledger-{i}\n  $M2: |\n    Ledger shard {i} of the eu region.\n  $M3: {10 + i}\n  $M4: {30 + i}\n"
    f"  labels:\n  - billing\n  - shard-{i}\n"
    for i in range(4))
SERVICES_RESTORED = expand(SERVICES_WRITTEN, "serviceName", "description", "healthCheckIntervalSeconds",
                           "deregistrationDelaySeconds")
# The same jobs with folded commands, whose two lines read as one.
JOBS_FOLDED = JOBS.replace("  command: |\n", "  command: >\n")
# A plain description continued on the next line reads as one line.
CRON_JOBS = (
    "- name: settlement\n  schedule: \"0 2 * * *\"\n"
    "  description: Runs the nightly settlement of every open invoice\n"
    "    and mails the summary to the finance channel.\n"
    "  concurrencyPolicy: Forbid\n  successfulJobsHistoryLimit: 3\n"
    "- name: reminders\n  schedule: \"0 9 * * 1\"\n  concurrencyPolicy: Forbid\n  successfulJobsHistoryLimit: 3\n")


@pytest.mark.parametrize("text, compact, restored", [
    pytest.param(FAILURES_LIST, FAILURES_LIST, FAILURES_LIST, id="cargo failures list"),
    pytest.param(CARGO_TEST_FAILURES, CARGO_TEST_FAILURES, CARGO_TEST_FAILURES, id="cut out of cargo test output"),
    pytest.param(JOBS_FOLDED, JOBS_FOLDED, JOBS_FOLDED, id="folded commands"),
    pytest.param(CRON_JOBS, CRON_JOBS, CRON_JOBS, id="plain description over two lines"),
    pytest.param(JOBS, "$YAML|\n" + JOBS_WRITTEN, JOBS_RESTORED, id="literal commands"),
    pytest.param(SERVICES, "$YAML|\n" + SERVICES_WRITTEN, SERVICES_RESTORED, id="one-line folded descriptions"),
])
def test_a_document_whose_reading_joins_lines_is_not_rewritten(text, compact, restored, roundtrip):
    doc, back = roundtrip(text)
    assert compressed_text(doc) == compact
    assert back == restored
