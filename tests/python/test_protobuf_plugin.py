"""Protocol-buffer compiler output end to end: diagnostics become a count line
and short lines whose paths go through the dictionary (and come back on
restoring), quiet runs shrink to one line, and short output stays as it is."""
from pathlib import Path

import pytest

REAL = Path(__file__).resolve().parents[1] / "fixtures" / "real"


def compressed_text(doc):
    return "".join(t["Text"] for t in doc["tokens"])


FAILED_RUN = (
    "$ protoc -I proto --go_out=gen proto/shop/v1/order.proto\n"
    "proto/shop/v1/order.proto:3:1: warning: Import google/protobuf/timestamp.proto is unused.\n"
    "proto/shop/v1/order.proto:4:1: warning: Import google/protobuf/duration.proto is unused.\n"
    "proto/shop/v1/order.proto:5:1: warning: Import proto/shop/v1/money.proto is unused.\n"
    "proto/shop/v1/order.proto:18:5: \"Money\" is not defined.\n"
    "proto/shop/v1/order.proto:22:14: Field number 3 has already been used in "
    "\"shop.v1.Order\" by field \"status\".\n"
)

SUMMARY = (
    "$ protoc -I proto --go_out=gen proto/shop/v1/order.proto\n"
    "PROTOC: 2 errors, 3 warnings\n"
    "warning {p}/order.proto:3: Import google/protobuf/timestamp.proto is unused.\n"
    "warning {p}/order.proto:4: Import google/protobuf/duration.proto is unused.\n"
    "warning {p}/order.proto:5: Import proto/shop/v1/money.proto is unused.\n"
    "error {p}/order.proto:18: \"Money\" is not defined.\n"
    "error {p}/order.proto:22: Field number 3 has already been used in "
    "\"shop.v1.Order\" by field \"status\".\n"
)


def test_failed_run_keeps_every_error_and_restores_paths(roundtrip):
    doc, back = roundtrip(FAILED_RUN)
    assert doc["dictionary"]["paths"] == {"$P1": "proto/shop/v1"}
    # protoc tags only its warnings: the two untagged locations are its errors.
    assert compressed_text(doc) == SUMMARY.format(p="$P1")
    assert back == SUMMARY.format(p="proto/shop/v1")


def test_quiet_run_shrinks_to_generated_count(roundtrip):
    text = ("protoc --python_out=build --pyi_out=build api.proto\n" +
            "".join(f"Generated build{n}_pb2.py for package api.v{n}\n" for n in range(1, 5)))
    doc, back = roundtrip(text)
    expected = "protoc --python_out=build --pyi_out=build api.proto\nGENERATED: 4 files\n"
    assert compressed_text(doc) == expected
    assert back == expected


def test_output_that_would_grow_stays_whole(roundtrip):
    text = "protoc -I. foo.proto\nfoo.proto:12:5: warning: Import bar.proto is unused."
    doc, back = roundtrip(text)
    assert compressed_text(doc) == text
    assert back == text


@pytest.mark.parametrize("name", ["curl/claims_verbose_tls.txt", "openssl/claims_s_client.txt"])
def test_tls_logs_are_no_compiler_output(name, roundtrip):
    # "protocol" is no protoc: no line of a TLS handshake log is cut.
    text = (REAL / name).read_text()
    doc, back = roundtrip(text)
    assert "PROTOC" not in back
    for line in ("* ALPN: server did not agree on a protocol. Uses default.", "New, TLSv1.3, Cipher is TLS_AES_256_GCM_SHA384"):
        if line in text:
            assert line in back
