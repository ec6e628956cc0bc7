""".NET output end to end: stack frames lose their argument lists but keep
their locations, CS error lines get one spacing, and nothing else changes;
the plugin keeps no reversible form, so restoring gives the compact text."""

import re
from pathlib import Path

import pytest

REAL = Path(__file__).resolve().parents[1] / "fixtures" / "real"


def compressed_text(doc):
    return "".join(t["Text"] for t in doc["tokens"])


def fixture(name):
    return (REAL / name).read_bytes().decode("utf-8")


def test_a_frame_loses_its_arguments_and_keeps_its_location(roundtrip):
    doc, back = roundtrip("   at MyApp.Program.Main(String[] args) in C:\\src\\Program.cs:line 42\n")
    assert compressed_text(doc) == "  at MyApp.Program.Main(...) in C:\\src\\Program.cs:line 42\n"
    assert back == "  at MyApp.Program.Main(...) in C:\\src\\Program.cs:line 42\n"


def test_a_frame_without_final_line_feed_gains_none(roundtrip):
    doc, _ = roundtrip("   at MyApp.Program.Main(String[] args) in /src/Program.cs:line 42")
    assert compressed_text(doc) == "  at MyApp.Program.Main(...) in /src/Program.cs:line 42"


def test_an_error_line_gets_single_blanks(roundtrip):
    doc, back = roundtrip("Program.cs(10,5):   error   CS1002:   ; expected\n")
    assert compressed_text(doc) == "Program.cs(10,5): error CS1002: ; expected\n"
    assert back == "Program.cs(10,5): error CS1002: ; expected\n"


def test_locations_under_program_files_x86_survive(roundtrip):
    text = fixture("dotnet/unhandled_inner_exception_program_files_x86_crlf.txt")
    doc, back = roundtrip(text)
    out = compressed_text(doc)
    assert len(out) < len(text)
    assert "  at Contoso.Inventory.Configuration.ConfigLoader.Load(...) in C:\\Program Files (x86)\\Contoso" \
           "\\Inventory\\src\\Configuration\\ConfigLoader.cs:line 31\n" in out
    assert "  at Contoso.Inventory.Services.StockService..ctor(...) in C:\\Program Files (x86)\\Contoso" \
           "\\Inventory\\src\\Services\\StockService.cs:line 22\n" in out
    # Frames the pattern does not take stay as written, line end included.
    assert out.endswith("   at Contoso.Inventory.Program.<Main>$(String[] args) in C:\\Program Files (x86)"
                        "\\Contoso\\Inventory\\src\\Program.cs:line 9\r\n")
    assert back == out


def error_lines(text):
    return [line for line in text.splitlines()
            if re.search(r"error CS\d|Exception\b|Error Message|\bFailed\b|FAILED", line)]


@pytest.mark.parametrize("name", [
    "dotnet/build_cs_errors_and_nullable_warnings.txt",
    "dotnet/test_xunit_three_failures.txt",
    "dotnet/unhandled_inner_exception_program_files_x86_crlf.txt",
    "dotnet/unhandled_async_http_503.txt",
    "dotnet/aspnet_core_console_unhandled_request.txt",
    "dotnet/build_post_build_step_msb3073.txt",
    "mcs/syntax_errors_two_files.txt",
    "mcs/semantic_errors_two_files.txt",
    "mcs/warnings_level4_build_succeeded.txt",
    "mono/unhandled_null_reference_debug.txt",
])
def test_real_outputs_keep_every_error_line_and_never_grow(roundtrip, name):
    text = fixture(name)
    doc, back = roundtrip(text)
    assert doc["metadata"]["compressed_size"] <= len(text.encode())
    assert back.count("\n") == text.count("\n")
    for line in error_lines(text):
        assert line.strip() in back, line


def test_a_build_with_its_error_summary_stays_whole(roundtrip):
    # The summary repeats each diagnostic once: a repeated-line reference for
    # each would save less than its legend line costs, so the lines stay
    # written out.
    text = fixture("dotnet/build_cs_errors_and_nullable_warnings.txt")
    doc, back = roundtrip(text)
    assert all(not entries for entries in doc["dictionary"].values())
    assert doc["metadata"]["compressed_size"] <= len(text)
    assert back == text
