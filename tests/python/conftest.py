import json
import os

import pytest

import quellarix

# A skip that states what this machine lacks (too few processors, say) is the
# only kind CI accepts: scripts/setup.sh installs every tool and package the
# tests use, so any other skip there hides a test that should have run.
MACHINE_REASON = "this machine cannot run it: "


def skip_for_machine(why):
    """Skips the running test because the machine itself cannot run it."""
    pytest.skip(MACHINE_REASON + why)


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if not report.skipped or os.environ.get("QX_FORBID_SKIPS") != "1" or hasattr(report, "wasxfail"):
        return
    reason = report.longrepr[2] if isinstance(report.longrepr, tuple) else str(report.longrepr)
    if MACHINE_REASON not in reason:
        report.outcome = "failed"
        report.longrepr = f"skipped in CI without naming what the machine lacks: {reason}"


@pytest.fixture
def roundtrip():
    """Compresses a text and returns (document, restored text)."""
    def run(text):
        out = quellarix.compress(text)
        return json.loads(out), quellarix.decompress(out)
    return run
