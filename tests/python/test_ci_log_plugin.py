"""CI job logs end to end: the runner's timestamp and "[Pipeline] " prefixes
are removed before the log is read, a job slice becomes a summary with its
steps and first error, a small job is peeled into its summary and its payload
lines, and logs that only look like job logs (a container log with
timestamps, a shell session around `docker compose`) keep their lines."""
from pathlib import Path

import pytest

REAL = Path(__file__).resolve().parents[1] / "fixtures" / "real"


def compressed_text(doc):
    return "".join(t["Text"] for t in doc["tokens"] if "Text" in t)


def fixture(name):
    # Bytes as the runner wrote them: GitLab puts carriage returns inside lines.
    return (REAL / name).read_bytes().decode("utf-8")


def test_jenkins_lines_lose_their_timestamps_and_pipeline_prefix(roundtrip):
    text = ("2024-01-15T10:30:45.1234567Z [Pipeline] sh\n"
            "2024-01-15T10:30:46.0000000Z + echo hi\n"
            "2024-01-15T10:30:46.1000000Z hi\n")
    doc, back = roundtrip(text)
    assert compressed_text(doc) == "sh\n+ echo hi\nhi\n"
    assert back == "sh\n+ echo hi\nhi\n"


def test_a_group_whose_peel_would_not_pay_is_summarised_whole(roundtrip):
    text = ("::group::Build\n::error::Compilation failed\n"
            + "".join("compiling module %02d\n" % i for i in range(20))
            + "::endgroup::\n")
    assert len(text) == 456
    doc, back = roundtrip(text)
    summary = ("::group::Build\n"
               "CI|SUMMARY|provider=github_actions status=failed steps=1 errors=1 warn=0 art=0 cache=0 retry=0\n"
               "CI|STEP|n=Build st=failed l=21 e=1 w=0\n"
               "!CI|ERROR|s=Build msg=Compilation failed\n")
    assert compressed_text(doc) == summary
    assert back == summary


def test_text_without_a_job_stays_as_it_is(roundtrip):
    doc, back = roundtrip("hello")
    assert compressed_text(doc) == "hello"
    assert back == "hello"


def test_a_small_timestamped_failing_job_is_peeled_as_failed(roundtrip):
    lines = ["##[group]Run make", "make", "shell: /usr/bin/bash -e {0}", "##[endgroup]",
             "gcc -Wall -Wextra -O2 -c -o src/calc.o src/calc.c",
             "src/calc.c: In function \u2018main\u2019:",
             "src/calc.c:27:12: error: \u2018result\u2019 undeclared (first use in this function)",
             "make: *** [Makefile:9: src/calc.o] Error 1",
             "##[group]Run actions/upload-artifact@v4", "with:", "  name: calc", "  path: calc", "##[endgroup]",
             "##[group]Run echo done", "echo done", "##[endgroup]", "done"]
    text = "".join("2026-12-14T18:02:%02d.%07dZ %s\n" % (11 + i // 10, 1000 * i, line)
                   for i, line in enumerate(lines))
    doc, back = roundtrip(text)
    out = compressed_text(doc)
    assert out.startswith("##[group]Run make\n"
                          "CI|SUMMARY|provider=ci status=failed steps=4 errors=2 warn=0 art=0 cache=0 retry=0\n"
                          "CI|STEP|n=job st=failed l=5 e=2 w=0\n"
                          "!CI|ERROR|s=job msg=src/calc.c:27:12: error:")
    # The payload follows the summary in its own order, without timestamps.
    payload = out[out.index("make\n"):]
    assert payload.index("src/calc.c:27:12: error:") < payload.index("make: *** [Makefile:9")
    assert "2026-12-14T" not in out
    assert "status=success" not in out
    assert back == out


def test_a_container_log_keeps_its_timestamps(roundtrip):
    text = fixture("docker/logs_timestamps_worker_boot_failure.txt")
    doc, back = roundtrip(text)
    assert compressed_text(doc) == text
    assert back == text


def test_a_shell_session_with_an_exited_container_keeps_its_lines(roundtrip):
    text = fixture("shell/compose_worker_exited_with_code.txt")
    doc, back = roundtrip(text)
    assert "CI|" not in compressed_text(doc)
    assert "worker-2 exited with code 1\n" in back
    assert "worker-2  | KeyError: 'REDIS_HOST'\n" in back


@pytest.mark.parametrize("name, failing_step, first_error, failure", [
    ("github_actions/make_gcc_error_job.txt",
     "##[group]Run make\n",
     # The compiler's slice is the compiler plugin's, which rows its diagnostics.
     "$GCC src/calc.c:21:12 error too many arguments to function \u2018apply\u2019\n",
     "##[error]Process completed with exit code 2.\n"),
    ("gitlab_ci/cargo_build_error_trace.txt",
     "section_start:1797356407:step_script\rExecuting \"step_script\" stage of the job script\n",
     "error[E0308]: mismatched types\n",
     # The summary of the job's last lines leaves out two error lines; with
     # them put back it would be longer than those lines, which stay.
     "ERROR: Job failed: exit code 101\n"),
    ("jenkins/cargo_test_failure_console.txt",
     "{ (Test)\n",
     "test result: FAILED. 3 passed; 2 failed;",
     "Finished: FAILURE\n"),
])
def test_real_job_logs_keep_the_failing_step_the_first_error_and_the_failure(roundtrip, name, failing_step,
                                                                              first_error, failure):
    text = fixture(name)
    doc, back = roundtrip(text)
    assert len(compressed_text(doc)) < len(text)
    for kept in (failing_step, first_error, failure):
        assert kept in back
    assert "status=success" not in back
    # What the runner wrapped around the lines is gone.
    assert "Z ##[" not in back and "[Pipeline] " not in back


def test_a_small_failing_jenkins_job_is_summarised_as_failed(roundtrip):
    doc, _ = roundtrip(fixture("jenkins/small_backup_stage_failure.txt"))
    assert compressed_text(doc).startswith(
        "Started by timer\n"
        "CI|SUMMARY|provider=jenkins status=failed steps=1 errors=3 warn=0 art=0 cache=0 retry=0\n"
        "CI|STEP|n=job st=failed l=20 e=3 w=0\n"
        "!CI|ERROR|s=job msg=tar: Exiting with failure status due to previous errors\n")
