"""End to end through the module: newline-delimited JSON. The Go test runner's
event stream becomes a report, other long streams keep their two ends and
their error lines; neither rewrite is undone, only references expand."""
import json
from pathlib import Path

import pytest

import quellarix

REAL = Path(__file__).resolve().parents[1] / "fixtures" / "real"

FIXTURES = Path(__file__).resolve().parent.parent / "cpp" / "plugins" / "ndjson_plugin" / "fixtures"
STAMP = "2024-03-05T10:15:01.123456789+01:00"


def compressed_text(doc):
    return "".join(t["Text"] for t in doc["tokens"])


def event(action, package=None, test=None, **extra):
    fields = {"Time": STAMP, "Action": action}
    if package is not None:
        fields["Package"] = package
    if test is not None:
        fields["Test"] = test
    fields.update(extra)
    return json.dumps(fields, separators=(",", ":")) + "\n"


def heartbeat(i):
    return '{"event":"heartbeat","seq":%d}' % i


REPORT = (
    "go test -json\n"
    "PKG: {server} | 0 tests, 0 passed, 0 failed, 0 skipped\n"
    "PKG: {cart} | 6 tests, 3 passed, 2 failed, 1 skipped\n"
    "  \u2717 TestCheckout (0.00s)\n"
    "  \u2717 TestCheckout/empty_cart (0.00s)\n"
    "  \u2713 TestTotal (1.42s)\n"
    "PKG: {payment} | 2 tests, 2 passed, 0 failed, 0 skipped\n"
    "  \u2713 TestRefund (2.50s)\n"
    "SUMMARY: 3 packages, 8 tests, 5 passed, 2 failed, 1 skipped\n"
)


# The report names the failed test but not the message it printed, so the
# core puts that event back after the report.
LOST_EVENT = ('{"Time":"2024-03-05T10:15:01.234+01:00","Action":"output",'
              '"Package":"example.com/shop/internal/cart","Test":"TestCheckout/empty_cart",'
              '"Output":"    checkout_test.go:48: expected error for empty cart, got nil\\n"}\n')


def test_go_test_stream_becomes_a_report_with_package_paths_as_references(roundtrip):
    doc, back = roundtrip((FIXTURES / "go_test_mixed.jsonl").read_text())
    assert compressed_text(doc) == REPORT.format(server="$P1/server", cart="$P2/cart",
                                                 payment="$P2/payment") + LOST_EVENT
    assert doc["dictionary"]["paths"] == {"$P1": "example.com/shop/cmd", "$P2": "example.com/shop/internal"}
    assert back == REPORT.format(server="example.com/shop/cmd/server",
                                 cart="example.com/shop/internal/cart",
                                 payment="example.com/shop/internal/payment") + LOST_EVENT


def test_build_failure_of_a_package_is_not_reported_as_a_clean_run(roundtrip):
    pkg = "broken"
    text = (event("start", pkg)
            + event("output", pkg, Output="# broken\n")
            + event("output", pkg, Output="./main.go:7:2: undefined: helper\n")
            + event("output", pkg, Output="FAIL\tbroken [build failed]\n")
            + event("fail", pkg, Elapsed=0))
    doc, back = roundtrip(text)
    expected = ("go test -json\n"
                "PKG: broken | 0 tests, 0 passed, 0 failed, 0 skipped\n"
                "  \u2717 package failed\n"
                "    # broken\n"
                "    ./main.go:7:2: undefined: helper\n"
                "    FAIL\tbroken [build failed]\n"
                "SUMMARY: 1 packages, 0 tests, 0 passed, 0 failed, 0 skipped, 1 package failures\n")
    assert compressed_text(doc) == expected
    assert back == expected


def test_long_stream_keeps_five_lines_at_each_end(roundtrip):
    text = "".join(heartbeat(i) + "\n" for i in range(1, 31))
    doc, back = roundtrip(text)
    expected = ("".join(heartbeat(i) + "\n" for i in range(1, 6)) + "... 20 lines truncated ...\n"
                + "".join(heartbeat(i) + "\n" for i in range(26, 31)))
    assert compressed_text(doc) == expected
    assert back == expected


def test_error_records_inside_the_cut_stay_in_place(roundtrip):
    lines = [heartbeat(i) for i in range(1, 31)]
    lines[14] = '{"level":"error","msg":"connection refused","seq":15}'
    doc, back = roundtrip("\n".join(lines))
    expected = "\n".join(lines[:5] + ["... 9 lines truncated ...", lines[14], "... 10 lines truncated ..."]
                         + lines[25:])
    assert compressed_text(doc) == expected
    assert back == expected


@pytest.mark.parametrize("text", [
    "".join(heartbeat(i) + "\n" for i in range(1, 11)),
    "".join(heartbeat(i) + "\r\n" for i in range(1, 8)).rstrip("\r\n"),
    '{"a":1}\n{"b":2}\n',
])
def test_short_streams_come_back_byte_for_byte(text, roundtrip):
    doc, back = roundtrip(text)
    assert compressed_text(doc) == text
    assert back == text


def test_application_log_keeps_its_records(roundtrip):
    # pino writes its own NDJSON: levels, URLs, status codes and error fields
    # stay as written; only routine records of the middle are cut.
    text = (REAL / "pino" / "claims_app_log.txt").read_text()
    doc, back = roundtrip(text)
    for kept in ('"err":"ECONNREFUSED 10.0.0.9:5432","msg":"db connection lost"',
                 '"err":"ECONNREFUSED 10.0.0.9:5432","attempts":5,"msg":"giving up on database"',
                 '"url":"/api/orders/77"},"res":{"statusCode":404}', '"seq":10,"msg":"ok"'):
        assert kept in back
    assert "MONGO|" not in compressed_text(doc)
