"""Node.js errors end to end: head and frame lines become reversible rows
whose files go through the path dictionary, the rest of the output stays as
written, and restoring gives every byte back."""

# What `node src/main.js` printed for a property read on undefined.
TRACE = (
    "/tmp/nodefx/app/src/services/user.js:2\n"
    "  return db.users.get(id).name;\n"
    "                         ^\n"
    "\n"
    "TypeError: Cannot read properties of undefined (reading 'name')\n"
    "    at findUser (/tmp/nodefx/app/src/services/user.js:2:26)\n"
    "    at /tmp/nodefx/app/src/main.js:2:19\n"
    "    at Array.forEach (<anonymous>)\n"
    "    at Object.<anonymous> (/tmp/nodefx/app/src/main.js:2:5)\n"
    "    at Module._compile (node:internal/modules/cjs/loader:1521:14)\n"
    "    at Module._extensions..js (node:internal/modules/cjs/loader:1623:10)\n"
    "    at Module.load (node:internal/modules/cjs/loader:1266:32)\n"
    "    at Module._load (node:internal/modules/cjs/loader:1091:12)\n"
    "    at Function.executeUserEntryPoint [as runMain] (node:internal/modules/run_main:164:12)\n"
    "    at node:internal/main/run_main_module:28:49\n"
    "\n"
    "Node.js v20.20.2\n"
)


def compressed_text(doc):
    return "".join(t["Text"] for t in doc["tokens"])


def test_trace_becomes_rows_and_restores_whole(roundtrip):
    doc, back = roundtrip(TRACE)
    text = compressed_text(doc)
    paths = doc["dictionary"]["paths"]
    services = next(ref for ref, path in paths.items() if path == "/tmp/nodefx/app/src/services")
    src = next(ref for ref, path in paths.items() if path == "/tmp/nodefx/app/src")
    assert "$ND|EX|TypeError|Cannot read properties of undefined (reading 'name')\n" in text
    assert f"$ND|FL|4|findUser|{services}/user.js|2|26\n" in text
    assert "$ND|FL|4|Array.forEach|<anonymous>\n" in text
    assert f"$ND|FL|4|Object.<anonymous>|{src}/main.js|2|5\n" in text
    # Lines that are no head or frame line keep their words and their order.
    assert text.endswith("\n\nNode.js v20.20.2\n")
    assert "                         ^\n" in text
    assert len(text) < len(TRACE)
    assert back == TRACE


def test_line_ends_and_missing_final_line_feed_survive(roundtrip):
    text = (
        "RangeError: Maximum call stack size exceeded\r\n"
        "    at recurse (/srv/app/lib/deep/recurse.js:4:10)\r\n"
        "    at recurse (/srv/app/lib/deep/recurse.js:5:12)\r\n"
        "    at recurse (/srv/app/lib/deep/recurse.js:5:12)"
    )
    doc, back = roundtrip(text)
    assert "$ND|EX|RangeError|Maximum call stack size exceeded\r\n" in compressed_text(doc)
    assert not compressed_text(doc).endswith("\n")
    assert back == text


def test_process_warning_keeps_its_process_id(roundtrip):
    # What `node warn.js` printed for an emitted deprecation warning.
    text = (
        "(node:24954) DeprecationWarning: Buffer() is deprecated\n"
        "(Use `node --trace-deprecation ...` to show where the warning was created)\n"
    )
    doc, back = roundtrip(text)
    assert compressed_text(doc) == text
    assert back == text


def test_rows_written_by_hand_are_rebuilt_on_restoring(roundtrip):
    import quellarix
    import json
    doc = json.loads(quellarix.compress("x"))
    doc["tokens"] = [{"Text": "$ND|EX|TypeError|a|b\n$ND|FL|\"  \"|f|<anonymous>\n$ND|FL|4\nrest"}]
    assert quellarix.decompress(json.dumps(doc)) == "TypeError: a|b\n  at f (<anonymous>)\n$ND|FL|4\nrest"


def test_a_bare_error_above_its_frames_is_a_head_row(roundtrip):
    # What `node config.js` printed for `throw new Error(...)`.
    import pathlib
    text = (pathlib.Path(__file__).resolve().parent.parent / "fixtures" / "real" / "node" /
            "throw_new_error_missing_setting.txt").read_text()
    doc, back = roundtrip(text)
    compact = compressed_text(doc)
    assert "\n$ND|EX|Error|missing setting DATABASE_URL\n$ND|FL|4|required|" in compact
    assert len(compact) < len(text)
    assert back == text


def test_error_lines_of_other_tools_stay_as_written(roundtrip):
    text = "Error: INSTALLATION FAILED: chart \"web\" not found\nError: exit status 1\n"
    doc, back = roundtrip(text)
    assert "$ND|" not in compressed_text(doc)
    assert back == text
