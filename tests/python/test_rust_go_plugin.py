"""Rust and Go toolchain output end to end, on cargo, rustc and go output made
on this machine: "Compiling" runs, test runs and go test runs fold into
"[CARGO]", "[TEST]" and "[GO TEST]" notes that keep every failure, rustc
errors keep their message, location and labels with repeated codes counted
after them, and goroutine dumps come back whole through the dictionary."""
from pathlib import Path

FIXTURES = Path(__file__).resolve().parents[1] / "fixtures" / "real"


def compressed_text(doc):
    return "".join(t["Text"] if "Text" in t else t["DictRef"] for t in doc["tokens"])


def fixture(name):
    return (FIXTURES / name).read_text(encoding="utf-8")


def test_three_passing_tests_fold_into_two_notes(roundtrip):
    doc, back = roundtrip(fixture("cargo/test_three_passing.txt"))
    text = compressed_text(doc)
    assert "[TEST] Running 3 tests\n[TEST] 3 passed, 0 failed, 0 ignored\n" in text
    assert "test tests::area_of_square ... ok" not in text
    assert "[CARGO] Compiling 1 crates (details suppressed)\n" in text
    assert back == text.replace("$P1", "target/debug/deps")


def test_compiling_runs_fold():
    text = ("   Compiling units v0.1.0 (/work/ws/units)\n"
            "   Compiling parser v0.1.0 (/work/ws/parser)\n"
            "   Compiling render v0.1.0 (/work/ws/render)\n"
            "    Finished `dev` profile [unoptimized + debuginfo] target(s) in 1.52s\n")
    import json
    import quellarix
    doc = json.loads(quellarix.compress(text))
    assert compressed_text(doc) == (
        "[CARGO] Compiling 3 crates (details suppressed)\n"
        "[CARGO] Finished `dev` profile [unoptimized + debuginfo] target(s) in 1.52s\n")


def test_go_test_run_keeps_every_failure_reason(roundtrip):
    doc, back = roundtrip(fixture("go/test_v_failures_subtests_skip.txt"))
    text = compressed_text(doc)
    assert text.startswith(
        "[GO TEST] 2 passed, 2 failed\n"
        "=== RUN   TestAdd\n"
        "    calc_test.go:7: Add(1, 2) = 4; want 3\n"
        "--- FAIL: TestAdd\n"
        "=== RUN   TestTable\n"
        "    calc_test.go:21: checking 1+1\n"
        "    calc_test.go:23: Add(1, 1) = 3; want 2\n"
        "    calc_test.go:21: checking 2+2\n"
        "    calc_test.go:23: Add(2, 2) = 5; want 4\n"
        "--- FAIL: TestTable\n"
        "    --- FAIL: TestTable/add (0.00s)\n"
        "    --- FAIL: TestTable/add#01 (0.00s)\n")
    assert "=== RUN   TestSub\n" not in text
    assert "FAIL\texample.com/gocalc\t0.008s\n" in back


def test_rustc_errors_keep_message_location_labels_and_count_repeats(roundtrip):
    build = fixture("cargo/build_type_errors_and_unused_variable.txt")
    text = build[build.index("error[E0308]"):]
    doc, back = roundtrip(text)
    compact = compressed_text(doc)
    assert compact.count("error[E0308]: mismatched types\n") == 4
    assert compact.count(" expected `u32`, found `usize`\n") == 2
    assert " expected `&str`, found `i32`\n" in compact
    assert "  |\n" not in compact
    assert compact.endswith(
        "\n[ERROR_STATS] error[E0308] occurred 4 times; "
        "For more information about this error, try `rustc --explain E0308`.; "
        "error: could not compile `app` (bin \"app\") due to 4 previous errors\n")
    for location in [" --> app/src/main.rs:2:18", " --> app/src/main.rs:7:19",
                     "  --> app/src/main.rs:13:18", "  --> app/src/main.rs:15:26"]:
        assert location + "\n" in back


def test_goroutine_dump_comes_back_whole(roundtrip):
    dump = fixture("go/run_panic_goroutine_dump.txt")
    doc, back = roundtrip(dump)
    assert len(compressed_text(doc)) < len(dump)
    assert back == dump


def test_real_outputs_keep_every_error_line(roundtrip):
    for name in ["cargo/build_type_errors_and_unused_variable.txt",
                 "cargo/test_two_failures_one_ignored.txt",
                 "go/test_v_panic_in_test.txt",
                 "cargo/usage_error_unexpected_argument.txt"]:
        text = fixture(name)
        doc, back = roundtrip(text)
        assert doc["metadata"]["compressed_size"] <= len(text), name
        for line in text.splitlines():
            if line.lstrip().startswith(("error", "-->", "thread '", "panic")):
                assert line.strip() in back, (name, line)
