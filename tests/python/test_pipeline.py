"""End-to-end behaviour of the pipeline through the module: escape stripping,
dictionary registrations, monitor lines."""
import json
import os
import subprocess
import sys

import quellarix


def test_escape_sequences_are_stripped_and_counted():
    doc = json.loads(quellarix.compress("\x1b[31mred\x1b[0m"))
    assert doc["tokens"] == [{"Text": "red"}]
    meta = doc["metadata"]
    assert (meta["original_size"], meta["compressed_size"]) == (12, 3)
    assert (meta["original_tokens"], meta["compressed_tokens"], meta["token_savings"]) == (3, 0, 3)
    assert (meta["compression_ratio"], meta["token_ratio"], meta["slice_count"]) == (0.25, 0.0, 1)
    assert quellarix.decompress(json.dumps(doc)) == "red"


def test_compile_commands_no_token_refers_to_stay_out_of_the_document():
    # The slicer registers the command as a flag; no token refers to it, so
    # the document carries no entry for it.
    command = "/usr/bin/gcc -DDEBUG -O2 -c main.c -o main.o"
    doc = json.loads(quellarix.compress(command))
    assert doc["dictionary"]["flags"] == {}
    assert quellarix.decompress(json.dumps(doc)) == command
    doc = json.loads(quellarix.compress("gcc -c main.c -o main.o"))
    assert doc["dictionary"]["flags"] == {}


def _run(code, **env):
    """Runs code in a fresh interpreter (the monitor reads its settings
    afresh, the language is chosen once per process)."""
    environment = dict(os.environ, **env)
    return subprocess.run([sys.executable, "-c", code], env=environment, capture_output=True,
                          text=True, check=True)


def test_monitor_lines_follow_the_environment():
    code = "import quellarix; quellarix.compress('x' * 3000)"
    verbose = _run(code, QX_MON_VERBOSE="1").stderr
    assert "[QX_MON] event=start scope=stream_reader action=from_str_owned" in verbose
    assert "[QX_MON] event=end scope=stream_reader action=iter_lines" in verbose
    assert " source_size=3000" in verbose
    quiet = _run(code, QX_MON_VERBOSE="no", QX_MON_MIN_MS="999999").stderr
    assert "[QX_MON]" not in quiet
    every = _run(code, QX_MON_VERBOSE="", QX_MON_MIN_MS="0").stderr
    assert "event=start" not in every and "event=end" in every


def test_a_build_log_in_one_json_record_restores_on_both_roads():
    # The escaped line feeds join the record's paths into one path of
    # thousands of pieces; the dictionary's directory walk once overflowed
    # the stack on it. A fresh interpreter, so that a crash fails the test.
    code = (
        "import quellarix, sys\n"
        "for n in (4000, 30000):\n"
        "    out = ''.join(\"/home/ci/build/src/core/mod%d.c:12:5: error: 'x%d' undeclared\\\\n\" % (i, i)\n"
        "                  for i in range(n))\n"
        "    text = '{\"job\":\"build\",\"output\":\"' + out + '\"}\\n'\n"
        "    assert quellarix.decompress(quellarix.compress(text)) == text, n\n"
        "print('restored')\n"
    )
    assert _run(code).stdout == "restored\n"
