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
