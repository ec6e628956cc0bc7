"""End to end through the module: the static rule plugin is registered
without rules, so it never claims a text and never writes a summary."""
import pytest

import quellarix


@pytest.mark.parametrize("text", [
    "START build\nstep 1 ok\nstep 2 ok\nEND build\n",
    "[net]\n  connect timeout\n  connection refused\n",
])
def test_registered_without_rules_it_writes_no_summary(text, roundtrip):
    doc, back = roundtrip(text)
    compressed = "".join(t["Text"] for t in doc["tokens"])
    assert "$SR|" not in compressed
    assert back == text


def test_summary_lookalike_passes_restoration_unchanged():
    text = "$SR|a=1 b=2\n[s] kept"
    assert quellarix.decompress(quellarix.compress(text)) == text
