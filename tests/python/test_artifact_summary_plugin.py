"""End to end through the module: JUnit test reports and SARIF analysis logs
become an anchor line and a few summary lines; what cannot be read, or would
not get shorter, comes back as it was."""
import json
from pathlib import Path

import pytest

FIXTURES = Path(__file__).resolve().parents[1] / "fixtures" / "real"


def compressed_text(doc):
    """The compact form: text tokens as they are, references as written."""
    return "".join(t["Text"] if "Text" in t else t["DictRef"] for t in doc["tokens"])


SUREFIRE_REPORT = """\
$ cat target/surefire-reports/TEST-com.example.CartServiceTest.xml
<?xml version="1.0" encoding="UTF-8"?>
<testsuite xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" version="3.0" name="com.example.CartServiceTest" time="0.412" tests="4" errors="1" skipped="1" failures="1">
  <properties>
    <property name="java.version" value="17.0.9"/>
    <property name="os.name" value="Linux"/>
  </properties>
  <testcase name="addsItem" classname="com.example.CartServiceTest" time="0.021"/>
  <testcase name="appliesDiscount" classname="com.example.CartServiceTest" time="0.134">
    <failure message="expected: &lt;90&gt; but was: &lt;100&gt;" type="org.opentest4j.AssertionFailedError"><![CDATA[org.opentest4j.AssertionFailedError: expected: <90> but was: <100>
\tat com.example.CartServiceTest.appliesDiscount(CartServiceTest.java:41)
]]></failure>
  </testcase>
  <testcase name="checkout" classname="com.example.CartServiceTest" time="0.201">
    <error message="Connection refused" type="java.net.ConnectException"><![CDATA[java.net.ConnectException: Connection refused
\tat com.example.PaymentClient.charge(PaymentClient.java:88)
]]></error>
  </testcase>
  <testcase name="refundsOrder" classname="com.example.CartServiceTest" time="0">
    <skipped message="refunds disabled"/>
  </testcase>
</testsuite>
"""

SUREFIRE_SUMMARY = (
    "$ cat target/surefire-reports/TEST-com.example.CartServiceTest.xml\n"
    "JUNIT|SUMMARY|suites=1 tests=4 failures=1 errors=1 skipped=1 time=0.412s\n"
    "!JUNIT|FAIL|suite=com.example.CartServiceTest test=com.example.CartServiceTest::appliesDiscount "
    "time=0.134s msg=expected: <90> but was: <100>\n"
    # The summary rows keep each message but not the exception type, so the
    # core puts the two error elements back, in report order, each after the
    # row of the test case that holds it.
    '    <failure message="expected: &lt;90&gt; but was: &lt;100&gt;" type="org.opentest4j.AssertionFailedError">'
    "<![CDATA[org.opentest4j.AssertionFailedError: expected: <90> but was: <100>\n"
    "!JUNIT|ERROR|suite=com.example.CartServiceTest test=com.example.CartServiceTest::checkout "
    "time=0.201s msg=Connection refused\n"
    '    <error message="Connection refused" type="java.net.ConnectException">'
    "<![CDATA[java.net.ConnectException: Connection refused\n"
    "JUNIT|SKIP|sample=com.example.CartServiceTest::refundsOrder reason=refunds disabled\n"
    "JUNIT|SLOW|test=com.example.CartServiceTest::checkout time=0.201s"
)


def without_frames(text):
    return "".join(line for line in text.splitlines(keepends=True) if not line.startswith("\tat "))


def test_junit_report_becomes_summary_lines(roundtrip):
    doc, back = roundtrip(without_frames(SUREFIRE_REPORT))
    # The report's last line feed stays.
    assert compressed_text(doc) == SUREFIRE_SUMMARY + "\n"
    # The summary cannot be undone: restoration gives the summary itself.
    assert back == SUREFIRE_SUMMARY + "\n"


def test_report_without_final_line_feed_gives_none(roundtrip):
    doc, back = roundtrip(without_frames(SUREFIRE_REPORT).rstrip("\n"))
    assert compressed_text(doc) == SUREFIRE_SUMMARY
    assert back == SUREFIRE_SUMMARY


def test_junit_report_with_stack_frames_is_summarised(roundtrip):
    # The traces quoted in the failing cases do not make the report Java
    # output: every failing case is named in the summary.
    doc, back = roundtrip(SUREFIRE_REPORT)
    assert compressed_text(doc) == SUREFIRE_SUMMARY + "\n"
    assert back == SUREFIRE_SUMMARY + "\n"


def test_report_with_frames_without_final_line_feed_gains_none(roundtrip):
    doc, back = roundtrip(SUREFIRE_REPORT.rstrip("\n"))
    assert compressed_text(doc) == SUREFIRE_SUMMARY
    assert back == SUREFIRE_SUMMARY


def test_log_lines_after_a_report_are_kept(roundtrip):
    log = "[ERROR] Tests run: 4, Failures: 1, Errors: 1, Skipped: 1\n[ERROR] There are test failures.\n[INFO] done\n"
    doc, back = roundtrip(SUREFIRE_REPORT + log)
    assert compressed_text(doc) == SUREFIRE_SUMMARY + "\n" + log
    assert back == SUREFIRE_SUMMARY + "\n" + log


def test_pytest_report_on_one_long_line_is_kept_whole(roundtrip):
    # pytest writes the report on one line, which is then the anchor line:
    # the summary would be longer than the report, so the report stays.
    report = (FIXTURES / "pytest" / "pytest_junit.xml").read_text()
    doc, back = roundtrip(report)
    assert compressed_text(doc) == report
    assert back == report


@pytest.mark.parametrize("text", [
    # A lone "&" in text makes the XML unreadable.
    SUREFIRE_REPORT.replace('<skipped message="refunds disabled"/>', "<skipped>refunds & returns</skipped>"),
    # A mismatched end tag, even after every case.
    SUREFIRE_REPORT.replace("</testsuite>", "</testsuites>"),
])
def test_unreadable_report_loses_nothing(text, roundtrip):
    doc, back = roundtrip(text)
    assert compressed_text(doc) == text
    assert back == text


def sarif_from_clang():
    """The clang analyzer log of this machine, its results kept and written
    without indentation below the top level."""
    log = json.loads((FIXTURES / "clang" / "clang_analyzer.sarif").read_text())
    run = log["runs"][0]
    slim = {"tool": run["tool"], "results": [
        {key: result[key] for key in ("ruleId", "message", "locations")} for result in run["results"]
    ], "invocations": [{"executionSuccessful": False,
                        "commandLine": "clang --analyze   -Xclang -analyzer-output=sarif demo2.c"}]}
    for result in slim["results"]:
        for location in result["locations"]:
            location["physicalLocation"]["artifactLocation"].pop("index", None)
    return '{\n  "$schema": "%s",\n  "version": "2.1.0",\n  "runs": %s\n}\n' % (
        log["$schema"], json.dumps([slim]))


def test_sarif_log_becomes_summary_lines(roundtrip):
    text = sarif_from_clang()
    doc, back = roundtrip(text)
    summary = (
        "{\n"
        "SARIF|SUMMARY|runs=1 results=2 error=0 warning=2 note=0 none=0 tools=clang inv=1 exec=fail:1\n"
        "!SARIF|EXEC|cmd=clang --analyze -Xclang -analyzer-output=sarif demo2.c\n"
        "!SARIF|RESULT|level=warning rule=core.DivideZero loc=file:///tmp/artfx/demo2.c:8 msg=Division by zero\n"
        "!SARIF|RESULT|level=warning rule=unix.Malloc loc=file:///tmp/artfx/demo2.c:13 "
        "msg=Potential leak of memory pointed to by 'q'\n"
        "SARIF|RULES|core.DivideZero=1,unix.Malloc=1\n"
    )
    assert compressed_text(doc) == summary
    assert back == summary


def test_sarif_followed_by_a_log_line_loses_nothing(roundtrip):
    text = sarif_from_clang() + "analysis finished in 2.1s\n"
    _, back = roundtrip(text)
    assert back == text


def test_failures_survive_a_report_the_pipeline_cuts_into_slices(roundtrip):
    # Long enough to be cut into slices: a slice may end inside a failing
    # case, whose failure must still be reported.
    passing = "".join(
        '  <testcase name="t%d" classname="com.example.BigTest" time="0.0%d"/>\n' % (i, i % 10)
        for i in range(60))
    text = SUREFIRE_REPORT.replace('  <testcase name="addsItem"', passing + '  <testcase name="addsItem"')
    doc, back = roundtrip(text)
    assert len(compressed_text(doc)) < len(text)
    for kept in ("appliesDiscount", "expected: <90> but was: <100>", "checkout", "Connection refused"):
        assert kept in back
    # Every line of what follows a summary starts a line of its own.
    assert "\n  </testcase>\n" in back
