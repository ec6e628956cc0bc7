"""Cloud log exports end to end. A wrapped export (a Lambda tail, a Cloud
Logging sink file, an Azure diagnostics archive) is unwrapped before slicing:
the envelope goes, the commands, messages and plain lines stay in their
order, and a warning or error level stays in front of its message. Small
exports are peeled into a "$CL|META|" line and their messages; exports that
name no cloud reach the plugin's record lines. The forms are summaries: the
restored text is the compact text, not the export."""
import json
import pathlib

import pytest

import quellarix

REAL = pathlib.Path(__file__).resolve().parent.parent / "fixtures" / "real"

ERROR_WORDS = ("error", "fatal", "failed", "failure", "exception", "panic", "traceback", "abort",
               "denied", "rejected", "segmentation fault")


def compressed_text(doc):
    return "".join(t["Text"] if "Text" in t else t["DictRef"] for t in doc["tokens"])


def test_a_lambda_tail_unwraps_to_its_messages(roundtrip):
    text = 'aws logs tail /aws/lambda/fn --follow\n{"@message":"m1"}\n{"@message":"m2"}\n'
    doc, back = roundtrip(text)
    assert compressed_text(doc) == "aws logs tail /aws/lambda/fn --follow\nm1\nm2\n"
    assert back == "aws logs tail /aws/lambda/fn --follow\nm1\nm2\n"


def test_a_small_export_is_peeled_into_a_meta_line_and_its_messages(roundtrip):
    entries = [("INFO", "worker 1 started"), ("WARNING", "queue depth 812 above 500"),
               ("INFO", "worker 1 drained queue"), ("ERROR", "lost connection to redis-primary:6379"),
               ("INFO", "worker 1 reconnected")]
    text = "".join(
        json.dumps({"textPayload": msg, "severity": sev, "timestamp": f"2024-05-01T10:00:0{i}Z",
                    "logName": "projects/shop-prod/logs/worker"}) + "\n"
        for i, (sev, msg) in enumerate(entries))
    doc, back = roundtrip(text)
    expected = ("$CL|META|providers=gcp|sources=projects/shop-prod/worker|records=5\n"
                "worker 1 started\n[WARNING] queue depth 812 above 500\nworker 1 drained queue\n"
                "[ERROR] lost connection to redis-primary:6379\nworker 1 reconnected")
    assert compressed_text(doc) == expected
    assert back == expected


def test_a_printed_table_without_a_cloud_name_becomes_record_lines(roundtrip):
    # The record-line form of six timeouts; the same form over bare log lines
    # is checked on the plugin itself, as such lines carry no cloud signal.
    text = "| timestamp | level | message |\n|---|---|---|\n" + "".join(
        f"| 2024-05-01T10:00:00.{i}00Z | ERROR | db timeout after 30s retrying |\n" for i in range(1, 7))
    doc, back = roundtrip(text)
    expected = ("$CL|META|providers=cloud|sources=|records=6\n"
                "!$CL|REC|t=2024-05-01 10:00:00|lvl=ERROR|msg=db timeout after 30s retrying\n")
    assert compressed_text(doc) == expected
    assert back == expected


def test_an_unwrapped_lambda_tail_keeps_levels_order_and_tracebacks(roundtrip):
    text = (REAL / "aws" / "logs_tail_lambda_python.txt").read_text()
    doc, back = roundtrip(text)
    out = compressed_text(doc)
    assert len(out) < len(text)
    lines = out.splitlines()
    assert lines[0] == "$ aws logs tail /aws/lambda/order-service --since 15m"
    warning = lines.index("[WARNING] Payment provider slow: 2412 ms for charge ch_3P1xY2Lk")
    error = lines.index("[ERROR] Payment provider returned 502 Bad Gateway for order 88413, giving up after 3 attempts")
    unhandled = lines.index("[ERROR] PaymentError: charge failed for order 88413")
    assert warning < error < unhandled
    assert lines[unhandled + 1] == "Traceback (most recent call last):"
    assert "START RequestId: 3a9d5e7f-1b2c-4d6e-8f0a-9b8c7d6e5f4a" in lines[warning - 3]
    assert "END RequestId: 3a9d5e7f-1b2c-4d6e-8f0a-9b8c7d6e5f4a" in lines[unhandled + 6]
    assert back == out


def test_an_applications_json_log_is_not_unwrapped(roundtrip):
    text = (REAL / "python3" / "json_logging_billing_worker.txt").read_text()
    doc, back = roundtrip(text)
    out = compressed_text(doc)
    assert "$CL|" not in out
    for invoice in ("INV-1001", "INV-1002", "INV-1003", "INV-1004"):
        assert invoice in out
    assert back == text


def test_a_wrangler_pretty_tail_passes_through(roundtrip):
    text = (REAL / "wrangler" / "tail_pretty_orders_api.txt").read_text()
    doc, back = roundtrip(text)
    assert back == text


EXPORTS = ["aws/logs_tail_lambda_python.txt", "aws/insights_lambda_errors_download.csv.txt",
           "aws/insights_markdown_copy.txt", "gcloud/cloud_run_log_sink_export.txt",
           "az/function_app_logs_storage_export.txt"]


@pytest.mark.parametrize("name", EXPORTS)
def test_real_exports_shrink_and_keep_their_error_words(roundtrip, name):
    text = (REAL / name).read_text()
    doc, back = roundtrip(text)
    assert doc["metadata"]["compressed_size"] < len(text)
    restored = [line.lower() for line in back.splitlines()]
    for line in text.splitlines():
        words = [word for word in ERROR_WORDS if word in line.lower()]
        if words:
            assert any(all(word in kept for word in words) for kept in restored), line
