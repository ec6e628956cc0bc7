"""Python tracebacks end to end: several tracebacks of one exception type
fold into notes and a count of types, traceback lines become rows that
restoring turns back into the lines, and nothing outside them moves."""
from pathlib import Path

FIXTURES = Path(__file__).resolve().parents[1] / "fixtures" / "real" / "python"


def compressed_text(doc):
    return "".join(t["Text"] if "Text" in t else t["DictRef"] for t in doc["tokens"])


LOGGED_COMPACT = (
    "WARNING:worker:parsed 12\n"
    "ERROR:worker:bad value 'x1'\n"
    "$PY|TB\n"
    "$PY|FL|8|<module>|$P1/dup.py\n"
    "    parse(v)\n"
    "$PY|FL|5|parse|$P1/dup.py\n"
    "    return int(v)\n"
    "           ^^^^^^\n"
    "$PY|EX|ValueError|invalid literal for int() with base 10: 'x1'\n"
    "ERROR:worker:bad value 'y2'\n"
    "[DUPLICATE] Similar ValueError #2: ValueError: invalid literal for int() with base 10: 'y2'\n"
    "ERROR:worker:bad value 'z3'\n"
    "[DUPLICATE] Similar ValueError #3: ValueError: invalid literal for int() with base 10: 'z3'\n"
    "[SUMMARY] 3 exceptions: 3 ValueError\n"
)


def test_repeated_tracebacks_fold_into_notes(roundtrip):
    text = (FIXTURES / "logged_duplicates.txt").read_text()
    doc, back = roundtrip(text)
    assert compressed_text(doc) == LOGGED_COMPACT
    assert doc["dictionary"]["paths"] == {"$P1": "/tmp/pytbfx"}
    first = text[text.index("Traceback"):text.index("ERROR:worker:bad value 'y2'")]
    assert back == (
        "WARNING:worker:parsed 12\nERROR:worker:bad value 'x1'\n" + first +
        LOGGED_COMPACT[LOGGED_COMPACT.index("ERROR:worker:bad value 'y2'"):]
    )


def test_single_traceback_restores_exactly(roundtrip):
    text = (
        "Traceback (most recent call last):\r\n"
        "  File \"/srv/shop/orders/service.py\", line 88, in place_order\r\n"
        "    charge(order)\r\n"
        "  File \"/srv/shop/orders/payments.py\", line 12, in charge\r\n"
        "    raise PaymentDeclined(order.id)\r\n"
        "shop.PaymentDeclined: order 1234 | card refused"
    )
    doc, back = roundtrip(text)
    compact = compressed_text(doc)
    assert compact == (
        "$PY|TB\r\n"
        "$PY|FL|88|place_order|$P1/service.py\r\n"
        "    charge(order)\r\n"
        "$PY|FL|12|charge|$P1/payments.py\r\n"
        "    raise PaymentDeclined(order.id)\r\n"
        "$PY|EX|$PK1|order 1234 | card refused"
    )
    assert doc["dictionary"]["packages"] == {"$PK1": "shop.PaymentDeclined"}
    assert back == text


def test_deep_traceback_keeps_fifteen_frames(roundtrip):
    text = (FIXTURES / "deep_stack.txt").read_text()
    doc, back = roundtrip(text)
    compact = compressed_text(doc)
    assert compact.count("$PY|FL|") == 15
    assert "[STACK] 21 frames (first 15 shown, 6 omitted)\n" in compact
    assert compact.endswith("$PY|EX|ValueError|depth reached\n")
    # Restoring brings the kept frames back with their paths; every source
    # line stayed.
    assert back.count('  File "/tmp/pytbfx/gen.py"') == 15
    assert back.count("    return f") == text.count("    return f")
    assert back.startswith("Traceback (most recent call last):\n")
