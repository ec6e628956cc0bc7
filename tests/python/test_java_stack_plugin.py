"""Java stack traces end to end, on output of the JVM on this machine: deep
stacks are cut, repeated exceptions and suppressed sections fold into notes,
a type summary is appended, and the head, cause and frame rows come back as
the lines they were."""
from pathlib import Path

FIXTURES = Path(__file__).resolve().parents[1] / "fixtures" / "real" / "java"


def compressed_text(doc):
    return "".join(t["Text"] if "Text" in t else t["DictRef"] for t in doc["tokens"])


def fixture(name):
    return (FIXTURES / name).read_text()


def test_deep_recursion_is_cut_after_twenty_frames(roundtrip):
    text = fixture("deep_recursion.txt")
    doc, back = roundtrip(text)
    assert doc["dictionary"]["packages"] == {"$PK1": "java.lang", "$PK2": "org.example.app"}
    assert compressed_text(doc) == (
        '$JEX|Exception in thread "main" |$PK1.NullPointerException|: deep\n'
        "$JST|$PK2|Main.depth|(Main.java:15)\n"
        + "$JST|$PK2|Main.depth|(Main.java:16)\n" * 19
        + "[STACK] 26 frames (first 20 shown, 6 omitted)\n"
        "[SUMMARY] 1 exceptions: 1 NullPointerException\n")
    lines = text.splitlines(keepends=True)
    assert back == "".join(lines[:21]) + (
        "[STACK] 26 frames (first 20 shown, 6 omitted)\n"
        "[SUMMARY] 1 exceptions: 1 NullPointerException\n")


def test_repeated_exception_is_shown_once_with_its_count(roundtrip):
    chain = fixture("cause_chain.txt")
    doc, back = roundtrip(chain * 3)
    assert compressed_text(doc) == (
        '$JEX|Exception in thread "main" |$PK1.IllegalStateException|: startup failed\n'
        "$JST|$PK2|Main.start|(Main.java:11)\n"
        "$JST|$PK2|Main.main|(Main.java:20)\n"
        "$JCB|$PK3.IOException|: config missing: /etc/app.conf\n"
        "$JST|$PK2|Main.load|(Main.java:5)\n"
        "$JST|$PK2|Main.start|(Main.java:9)\n"
        "\t... 1 more\n"
        "[DUPLICATE] Same exception occurred 3 times (first shown)\n"
        "[SUMMARY] 1 exceptions: 1 IllegalStateException\n")
    assert back == chain + (
        "[DUPLICATE] Same exception occurred 3 times (first shown)\n"
        "[SUMMARY] 1 exceptions: 1 IllegalStateException\n")


def test_suppressed_sections_fold_behind_one_note(roundtrip):
    doc, back = roundtrip(fixture("suppressed.txt"))
    assert back == (
        'Exception in thread "main" java.lang.RuntimeException: close failed\n'
        "\tat org.example.app.Main.main(Main.java:23)\n"
        "\tSuppressed: java.lang.IllegalArgumentException: resource 0\n"
        # A frame row restores with the one tab of a top-level frame.
        "\tat org.example.app.Main.main(Main.java:25)\n"
        "[SUPPRESSED] 3 exceptions (details omitted)\n"
        "[SUMMARY] 1 exceptions: 1 RuntimeException\n")


def test_short_trace_that_would_not_shrink_stays_as_it_is(roundtrip):
    text = fixture("cause_chain.txt")
    doc, back = roundtrip(text)
    assert compressed_text(doc) == text
    assert back == text


def test_line_ends_around_rows_survive(roundtrip):
    text = fixture("deep_recursion.txt").replace("\n", "\r\n").rstrip("\r\n")
    doc, back = roundtrip(text)
    # The compact text keeps the missing final line feed, and restoring
    # changes the rows only.
    assert not compressed_text(doc).endswith("\n")
    assert back.endswith("[SUMMARY] 1 exceptions: 1 NullPointerException")
    assert back.startswith('Exception in thread "main" java.lang.NullPointerException: deep\n'
                           "\tat org.example.app.Main.depth(Main.java:15)\n")
