"""Bazel output end to end, on runs of Bazel 4 on this machine: the run
keeps its analysis and completion notes, process counts, test verdicts,
built targets with their output files and every error line; progress and
loading lines go. Nothing is restored beyond dictionary references."""
from pathlib import Path

FIXTURES = Path(__file__).resolve().parents[1] / "fixtures" / "real" / "bazel"


def compressed_text(doc):
    return "".join(t["Text"] for t in doc["tokens"])


def fixture(name):
    return (FIXTURES / name).read_text(encoding="utf-8")


def test_test_run_keeps_verdicts_and_failure(roundtrip):
    doc, back = roundtrip(fixture("test_three_pass_one_fail.txt"))
    expected = (
        "Loading:\n"
        "INFO: Analyzed 8 targets (5 packages loaded, 51 targets configured).\n"
        "INFO: Found 4 targets and 4 test targets...\n"
        "[28 / 29] 3 / 4 tests, 1 failed; Testing //lib:slow_test; 1s linux-sandbox\n"
        "INFO: Elapsed time: 1.465s, Critical Path: 1.16s\n"
        "INFO: 29 processes: 12 internal, 17 linux-sandbox.\n"
        "INFO: Build completed, 1 test FAILED, 29 total actions\n"
        "//cc:greet_test PASSED in 0.0s\n"
        "//lib:greet_test PASSED in 0.1s\n"
        "//lib:slow_test PASSED in 1.1s\n"
        "//lib:math_test FAILED in 0.1s\n"
        "INFO: Build completed, 1 test FAILED, 29 total actions\n"
    )
    assert compressed_text(doc) == expected
    assert back == expected


def test_built_target_keeps_its_output_files(roundtrip):
    doc, back = roundtrip(fixture("build_progress_lines_compiler_warning.txt"))
    assert back == (
        "Loading:\n"
        "INFO: Analyzed target //big:tool (1 packages loaded, 19 targets configured).\n"
        "INFO: Found 1 target...\n"
        "Target //big:tool up-to-date:\n"
        "bazel-bin/big/tool\n"
        "INFO: Elapsed time: 4.218s, Critical Path: 0.43s\n"
        "INFO: 47 processes: 4 internal, 43 linux-sandbox.\n"
        "INFO: Build completed successfully, 47 total actions\n"
        "INFO: Build completed successfully, 47 total actions\n"
    )


def test_error_between_output_files_stays(roundtrip):
    run = (
        "$ bazel build //app:server //app:client\n"
        "INFO: Analyzed 2 targets (3 packages loaded, 40 targets configured).\n"
        "INFO: Found 2 targets...\n"
        "[10 / 12] Compiling app/server.cc; 1s linux-sandbox\n"
        "[11 / 12] Linking app/server; 0s linux-sandbox\n"
        "Target //app:server up-to-date:\n"
        "  bazel-bin/app/server\n"
        "ERROR: /work/app/BUILD:9:10: Linking app/client failed: (Exit 1): gcc failed\n"
        "INFO: Elapsed time: 2.031s, Critical Path: 1.52s\n"
        "FAILED: Build did NOT complete successfully\n"
    )
    doc, back = roundtrip(run)
    assert back == (
        "$ bazel build //app:server //app:client\n"
        "INFO: Analyzed 2 targets (3 packages loaded, 40 targets configured).\n"
        "INFO: Found 2 targets...\n"
        "Target //app:server up-to-date:\n"
        "bazel-bin/app/server\n"
        "ERROR: /work/app/BUILD:9:10: Linking app/client failed: (Exit 1): gcc failed\n"
        "INFO: Elapsed time: 2.031s, Critical Path: 1.52s\n"
        "FAILED: Build did NOT complete successfully\n"
    )


def test_real_runs_shrink_and_keep_error_lines(roundtrip):
    for name in ["build_gcc_compile_error.txt", "ci_traced_build_visibility_error.txt",
                 "test_output_errors_color.txt", "build_show_result_ten_targets.txt"]:
        text = fixture(name)
        doc, back = roundtrip(text)
        assert doc["metadata"]["compressed_size"] < len(text.encode()), name
        for line in text.splitlines():
            if line.startswith(("ERROR:", "FAILED:")) or ": error:" in line:
                assert line.strip() in back, (name, line)
