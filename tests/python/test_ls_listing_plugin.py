"""End to end through the module: object-store listings fold their columns
under an entry count; lines that are no entry follow the entries. Only
references are restored, not the alignment."""
from pathlib import Path

import quellarix  # noqa: F401  (the roundtrip fixture calls it)

FIXTURES = Path(__file__).resolve().parent.parent / "cpp" / "plugins" / "ls_listing_plugin" / "fixtures"

ENTRIES = [
    "2024-01-31 12:01:05 77 README",
    "2024-01-31 12:02:05 1234 app.log",
    "2024-01-31 12:03:05 98765 app.log.1",
    "2024-01-31 12:04:05 3000000 archive-2024-01.tar.gz",
    "2024-01-31 12:05:05 0 empty.log",
    "2024-01-31 12:06:05 512 error-report.json",
    "2024-01-31 12:07:05 20480 my file.txt",
]


def compressed_text(doc):
    return "".join(t["Text"] for t in doc["tokens"])


def padded(entry):
    date, time, size, path = entry.split(" ", 3)
    return f"{date} {time} {size:>10} {path}"


def test_object_store_listing_is_folded_under_a_count(roundtrip):
    doc, back = roundtrip((FIXTURES / "object_store.txt").read_text())
    expected = "\n".join(["$ storage ls s3://bucket/logs/ --recursive", "[LS] 7 entries", *ENTRIES,
                          "PRE photos/"]) + "\n"
    assert compressed_text(doc) == expected
    assert back == expected


def test_summary_lines_follow_the_entries(roundtrip):
    text = ("$ storage ls s3://bucket/logs/ --summarize\n" + "".join(padded(e) + "\n" for e in ENTRIES)
            + "\nTotal Objects: 7\n   Total Size: 3121145\n")
    doc, back = roundtrip(text)
    expected = "\n".join(["$ storage ls s3://bucket/logs/ --summarize", "[LS] 7 entries", *ENTRIES,
                          "Total Objects: 7", "Total Size: 3121145"]) + "\n"
    assert compressed_text(doc) == expected
    assert back == expected


def test_listing_without_a_command_line_counts_every_entry(roundtrip):
    text = "\r\n".join(padded(e) for e in ENTRIES[:5]) + "\r\n"
    doc, back = roundtrip(text)
    expected = "\n".join(["[LS] 5 entries", *ENTRIES[:5]]) + "\r\n"
    assert compressed_text(doc) == expected
    assert back == expected


def test_long_format_ls_output_is_left_alone(roundtrip):
    text = (FIXTURES.parents[3] / "fixtures" / "real" / "ls" / "ls_long.txt").read_text()
    doc, back = roundtrip(text)
    assert compressed_text(doc) == text
    assert back == text
