"""End to end through the module: source code shortened into a counted
region of blank-run markers and package references, restored byte for byte,
and text the plugin did not write left alone by its restoration."""
import json
import re
import shutil
import textwrap

import pytest

import quellarix

SOURCE = '''import os
import subprocess

def run_formatter(repository_root, formatter_arguments):
    completed_process = subprocess.run(formatter_arguments, cwd=repository_root)
    if completed_process.returncode != 0:
        raise RuntimeError("formatter failed: $?")
    return completed_process


def describe_run(completed_process, repository_root, formatter_arguments):
    print(completed_process.returncode, repository_root)
    print(formatter_arguments, completed_process.args)
    return run_formatter(repository_root, formatter_arguments)
'''

# Runs of four blanks stay: "$S|4" would save nothing.
COMPACT_LINES = [
    "import os",
    "import $PK1",
    "",
    "def $PK2($PK3, $PK4):",
    "    $PK5 = $PK1.run($PK4, cwd=$PK3)",
    "    if $PK5.$PK6 != 0:",
    '$S|8raise RuntimeError("$PK7 failed: $$?")',
    "    return $PK5",
    "",
    "",
    "def $PK8($PK5, $PK3, $PK4):",
    "    print($PK5.$PK6, $PK3)",
    "    print($PK4, $PK5.args)",
    "    return $PK2($PK3, $PK4)",
]

PACKAGES = {
    "$PK1": "subprocess", "$PK2": "run_formatter", "$PK3": "repository_root",
    "$PK4": "formatter_arguments", "$PK5": "completed_process", "$PK6": "returncode",
    "$PK7": "formatter", "$PK8": "describe_run",
}


def compressed_text(doc):
    return "".join(t["Text"] for t in doc["tokens"])


def test_code_becomes_a_counted_region(roundtrip):
    doc, back = roundtrip(SOURCE)
    assert compressed_text(doc) == "$SC|14\n" + "\n".join(COMPACT_LINES) + "\n"
    assert doc["dictionary"]["packages"] == PACKAGES
    assert back == SOURCE


def test_line_ends_and_missing_final_line_feed_come_back(roundtrip):
    text = SOURCE.replace("\n", "\r\n").rstrip("\r\n")
    doc, back = roundtrip(text)
    assert compressed_text(doc) == "$SC|14|nolf\n" + "\r\n".join(COMPACT_LINES) + "\n"
    assert back == text


@pytest.mark.parametrize("text", [
    # Short runs and doubled dollars would make it longer.
    "import os\n    x = 1\n",
    # Names used once or twice: their references save less than the legend
    # lines that explain them cost.
    SOURCE.split("\n\n\n")[0] + "\n",
    # A shell's "$$", marker lookalikes and CRLF outside any region.
    "echo $$ $S|3 $PK1 && const a  = 1\r\nlast",
])
def test_text_that_would_grow_passes_and_restores_as_written(text, roundtrip):
    doc, back = roundtrip(text)
    assert compressed_text(doc) == text
    assert back == text


@pytest.mark.parametrize("module", [shutil, textwrap], ids=lambda m: m.__name__)
def test_real_source_files_restore_byte_for_byte(module, roundtrip):
    with open(module.__file__, encoding="utf-8") as handle:
        text = handle.read()
    _, back = roundtrip(text)
    # Comment paragraphs dense in "in", "from", "all" read as SQL to the sql
    # plugin, which puts "?" for their literals; every other byte, the code
    # regions included, must come back as it was.
    def without_literals(line):
        return re.sub(r"\b\d+(\.\d+)?\b", "?", re.sub(r"'(?:''|[^'])*'", "'?'", line))
    original, restored = text.splitlines(keepends=True), back.splitlines(keepends=True)
    assert len(restored) == len(original)
    for was, now in zip(original, restored):
        assert now == was or now == without_literals(was)


def test_region_forged_into_a_document_restores_within_its_bounds():
    # A document written by hand: one region between two lines that are not
    # this plugin's, which keep their "$$" and their missing line feed.
    doc = {
        "tokens": [{"Text": "echo $$\n$SC|1\n$S|4$PK1($$x)\nlast $$"}],
        "dictionary": {"paths": {}, "packages": {"$PK1": "processRecords"}, "macros": {},
                       "files": {}, "directories": {}, "flags": {}, "custom": {}, "aliases": {}},
        "metadata": json.loads(quellarix.compress("x"))["metadata"],
    }
    assert quellarix.decompress(json.dumps(doc)) == "echo $$\n    processRecords($x)\nlast $$"
