"""Restoration gives back exactly what compression took, and hostile
documents stay bounded: look-alikes of the library's own forms, literal
references, and documents built to explode."""
import json
import subprocess
import sys
import textwrap
import time
from pathlib import Path

import pytest

import quellarix
from document_size import reader_bytes

FIXTURES = Path(__file__).resolve().parents[1] / "fixtures" / "real"
MAPS = ["paths", "packages", "macros", "files", "directories", "flags", "custom", "aliases"]


def document(tokens, **maps):
    dictionary = {name: {} for name in MAPS}
    dictionary.update(maps)
    metadata = {"original_size": 0, "compressed_size": 0, "original_tokens": 0,
                "compressed_tokens": 0, "token_savings": 0, "compression_ratio": 1.0,
                "token_ratio": 1.0, "slice_count": 1, "processing_time_ms": 0,
                "order_info": None, "base_timestamp": None}
    return json.dumps({"tokens": tokens, "dictionary": dictionary, "metadata": metadata})


def restore(text):
    return quellarix.decompress(quellarix.compress(text))


def test_reference_ends_at_the_first_letter_digit_or_underscore():
    doc = document([{"Text": "[$P1/a.c] $P1x $P1.x"}], paths={"$P1": "$D1/src"},
                   directories={"$D1": "/home/user/project"})
    assert quellarix.decompress(doc) == "[/home/user/project/src/a.c] $P1x /home/user/project/src.x"


# Texts that look like the compact rows of some plugin, or like the core's
# own notes, carried by compression as they are.
LOOK_ALIKES = [
    "PG|5432|up\nMY|3306|down\n!PG|a|b|c\n",
    "2024-05-01 log: $PY|EX|ValueError|x\n$PY|FL|3|main|/srv/app.py\n$PY|TB\n",
    "notes\n$YAML|\nmore notes\n",
    "notes\n$TOML|\nmore notes\n",
    "a $SC|2\n$$x\ny\n",
    "$SC|1\n$$ a\n",
    "$JSON|{\"$M1\":1}\n",
    "$ND|EX|TypeError|bad\n$ND|FL|4|fn|/srv/a.js|1|2\n",
    "$JEX|Exception in thread \"main\" |java.lang.X|: boom\n$JST|com.a.B|run|(B.java:1)\n"
    "$JCB|java.io.IOException|: gone\n",
    "$SYS|Jan 1 00:00:00|host|sshd|22|Accepted\n",
    "note x\n$PL y\n$PL\n$PLATFORM is $PL",
    "x // [FUZZY_DUP] base=one two, patch=0:one->1\r\nnext\r\n",
    "echo $M1 $PK1 $P2 $D1 $C1 $Q1 $P1x\n",
]


@pytest.mark.parametrize("text", LOOK_ALIKES)
def test_look_alikes_round_trip_on_the_small_road(text):
    assert restore(text) == text


def _padded(text):
    """The text inside a document of more than 2048 bytes, so that it is read
    line by line (de-duplication, slicing) rather than as one document."""
    filler = "".join(f"plain filler line number {i}\n" for i in range(120))
    return filler + text + filler + text


@pytest.mark.parametrize("text", LOOK_ALIKES)
def test_look_alikes_round_trip_on_the_line_road(text):
    padded = _padded(text if text.endswith("\n") else text + "\n")
    assert restore(padded) == padded


# Every decoding plugin's own compact forms, as its tests show them, typed
# into a log as plain text.
PLUGIN_FORMS = {
    "python_traceback": "$PY|TB\n$PY|FL|16|<module>|$P1/load_rows.py\n"
                        "$PY|EX|ValueError|unexpected row\n",
    "node_error": "$ND|EX|TypeError|Cannot read properties of undefined (reading 'name')\n"
                  "$ND|FL|4|Object.<anonymous>|$P2/main.js|2|5\n$ND|FL|4|Array.forEach|<anonymous>\n",
    "java_stack": "$JEX|Exception in thread \"main\" |java.lang.IllegalStateException|: boom\n"
                  "$JST|$PK1|CartServiceTest.appliesDiscount|(CartServiceTest.java:41)\n"
                  "$JCB|java.io.IOException|: gone\n",
    "syslog": "$SYS|Jan  1 00:00:01|host|sshd|1234|Accepted publickey\n",
    "smart_code": "$SC|2\n$S|4return $PK1;\n}\n",
    "json": "$JSON|{\"$M1\":1,\"b\":[1,2]}\n$JSON|[]\n",
    "yaml": "$YAML|\n$M1: builder\n$M2: Always\n",
    "toml_ini": "$TOML|\na = 1\n",
    "db_log": "PG|pid=19247|LOG|shutting down\n!PG|pid=42|ERROR|boom\nMY|tid=0|Note|ready\n"
              "!MY|tid=3|ERROR|Can't open\n",
    "gcc_log": "cc $P4/include   -c -o parser.o parser.c\npaths: $P4=-Wall -Wextra -O2 -I..\n",
    "core": "[T+0ms] $PL step done\nx // [FUZZY_DUP] base=$M1, patch=0:a->b\n",
}


@pytest.mark.parametrize("plugin", sorted(PLUGIN_FORMS))
def test_compact_forms_typed_as_text_round_trip(plugin):
    text = PLUGIN_FORMS[plugin]
    assert restore(text) == text
    padded = _padded(text)
    assert restore(padded) == padded


def test_all_compact_forms_in_one_parallel_document():
    forms = "\n".join(PLUGIN_FORMS[p] for p in sorted(PLUGIN_FORMS)) + "\n"
    filler = "".join(f"plain filler line number {i} of a long log\n" for i in range(30000))
    text = filler + forms + filler + forms
    assert len(text) > 1 << 20
    assert restore(text) == text


# Real tool output that quotes compact rows: sqlite3's list mode prints
# "PG|5432|up" rows, a Python and a Node.js error quote rows in their
# messages, git grep finds the tags in this library's sources.
@pytest.mark.parametrize("name", [
    "sqlite3/list_mode_rows_like_db_log.txt",
    "python/traceback_message_quoting_rows.txt",
    "node/type_error_message_quoting_rows.txt",
    "git/grep_decoder_tags_in_sources.txt",
])
def test_real_outputs_quoting_compact_rows(name):
    text = (FIXTURES / name).read_text(encoding="utf-8")
    doc = json.loads(quellarix.compress(text))
    assert quellarix.decompress(json.dumps(doc)) == text
    # The look-alikes were kept from the decoders, and the document names
    # them instead of carrying shields and their legend.
    assert doc["metadata"]["as_written"]
    assert not doc["dictionary"]["aliases"]
    assert reader_bytes(doc) <= len(text.encode())


def test_literal_references_in_source_code_stay_literal():
    # Long identifiers become package references of the smart code plugin;
    # the literal "$PK1" of the source must not become one of them.
    code = "import os\n" + "".join(
        f"    const accountBalanceValue = computeTotalAmount(accountBalanceValue, '$PK1 $M1', {i});\n"
        for i in range(60))
    assert len(code) > 2048
    doc = json.loads(quellarix.compress(code))
    assert doc["dictionary"]["packages"], "the plugin should have registered identifiers"
    assert "$PK1" not in doc["dictionary"]["packages"]
    assert quellarix.decompress(json.dumps(doc)) == code


def test_repeated_look_alike_lines_round_trip():
    # Repeated lines become references of the de-duplication; their text
    # reaches the restoration before the decoders run.
    text = "".join(f"row {i}\nPG|5432|up and running\n" for i in range(150))
    assert restore(text) == text


# Hostile documents: restoration must end quickly, never take more than the
# cap, and fail, when it fails, with a ValueError.
def _expect_bounded(doc, seconds=10):
    started = time.monotonic()
    try:
        restored = quellarix.decompress(doc)
    except ValueError as error:
        assert str(error).startswith("Decompression error: ")
        restored = ""
    assert time.monotonic() - started < seconds
    assert len(restored) <= 64 * len(doc) + (16 << 20) + len(doc)


HOSTILE = {
    "self_naming_macro": document([{"DictRef": "$M1"}], macros={"$M1": "$M1 $M1 "}),
    "self_naming_macro_text": document([{"Text": "$M1 " * 500}], macros={"$M1": "$M1 $M1 "}),
    "self_naming_macro_tokens": document([{"DictRef": "$M1"}] * 4000, macros={"$M1": "$M1 $M1 "}),
    "macros_naming_each_other": document(
        [{"DictRef": "$M1"}] * 200, macros={"$M1": "$M2 $M2 $M2", "$M2": "$M1 $M1 $M1"}),
    "doubling_chain": document(
        [{"DictRef": "$M1"}, {"Text": "$M1 " * 300}],
        macros={**{f"$M{i}": f"$M{i + 1} $M{i + 1} " for i in range(1, 40)}, "$M40": "x" * 100}),
    "deep_paths": document(
        [{"Text": "$P1/a " * 2000}], paths={"$P1": "$D1/x"},
        directories={**{f"$D{i}": f"$D{i + 1}/dir{i}" for i in range(1, 5000)}, "$D5000": "/root"}),
    "fuzzy_patch_list": document(
        [{"Text": "x // [FUZZY_DUP] base=$M1, patch=" + ",".join(f"{i}:a->bb" for i in range(20000))
          + "\n"}] * 50, macros={"$M1": "a " * 20000}),
    "fuzzy_self_naming_base": document(
        [{"Text": "x // [FUZZY_DUP] base=$M1, patch=0:a->b\n" * 3000}], macros={"$M1": "$M1 $M1 "}),
    "blank_run_count": document([{"Text": "$SC|1\n$S|99999999999\n" * 10}]),
    "blank_runs_within_budget": document([{"Text": "$SC|2\n$S|16000000\n$S|16000000\n" * 200}]),
    "package_bomb_in_code": document(
        [{"Text": "$SC|1\n" + "$PK1 " * 2000 + "\n"}], packages={"$PK1": "$PK1 $PK1 $PK1"}),
    "json_row_bomb": document(
        [{"Text": "$JSON|{\"" + "$M1\":\"$M1 " * 1000 + "\"}\n"}], macros={"$M1": "$M1$M1 $M1"}),
    "rows_naming_a_bomb": document(
        [{"Text": "$PY|EX|$PK1|boom\n$ND|EX|$PK1|x\n$SYS|t|$PK1|$PK1||m\n" * 500}],
        packages={"$PK1": "$PK1 $PK1 $PK1 $PK1"}),
}


@pytest.mark.parametrize("name", sorted(HOSTILE))
def test_hostile_documents_stay_bounded(name):
    _expect_bounded(HOSTILE[name])


def test_cap_is_reported_as_a_value_error():
    with pytest.raises(ValueError, match=r"^Decompression error: E_REHYDRATION_EXPANSION_LIMIT:"):
        quellarix.decompress(HOSTILE["self_naming_macro_tokens"])


def test_legitimate_expansion_within_the_cap_restores():
    line = "x" * 200 + "\n"
    text = line * 3000
    assert restore(text) == text


def test_running_out_of_memory_while_restoring_is_a_value_error(tmp_path):
    # In a process whose address space ends a few hundred MiB above what it
    # uses, a document whose restoration fits the budget but not the memory.
    script = tmp_path / "restore.py"
    script.write_text(textwrap.dedent('''
        import json, resource, sys
        import quellarix
        MAPS = ["paths", "packages", "macros", "files", "directories", "flags", "custom", "aliases"]
        dictionary = {name: {} for name in MAPS}
        dictionary["macros"] = {"$M1": "x" * (8 << 20)}
        metadata = {"original_size": 0, "compressed_size": 0, "original_tokens": 0,
                    "compressed_tokens": 0, "token_savings": 0, "compression_ratio": 1.0,
                    "token_ratio": 1.0, "slice_count": 1, "processing_time_ms": 0,
                    "order_info": None, "base_timestamp": None}
        doc = json.dumps({"tokens": [{"DictRef": "$M1"}] * 60, "dictionary": dictionary,
                          "metadata": metadata})
        with open("/proc/self/statm") as statm:
            used = int(statm.read().split()[0]) * resource.getpagesize()
        resource.setrlimit(resource.RLIMIT_AS, (used + (300 << 20), resource.RLIM_INFINITY))
        try:
            quellarix.decompress(doc)
        except ValueError as error:
            print(str(error))
            sys.exit(0)
        print("restored")
    '''))
    run = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == "Decompression error: out of memory restoring the document"


# Input that spells one of the library's own forms reads as it was written:
# the document names the look-alikes (metadata `as_written`) instead of
# shielding them behind a reference and a legend line, so what a reader gets
# is never longer than the input, and restoration still gives it back.
@pytest.mark.parametrize("text", [
    "the total is $PL today\n",
    "PG|a|b|c\n",
    "$JSON| is a tag\n",
    "note // [FUZZY_DUP] here\n",
    "".join(f"PG|{i}|b|c\n" for i in range(20000)),
    "".join(f"line {i}: PG|{i}|$JSON| and $PL then\n" for i in range(3000)),
    # Repeated look-alike lines become macros: their values name the
    # look-alikes too.
    "".join(f"row {i}\nPG|5432|up and running\n" for i in range(150)),
])
def test_look_alikes_read_as_written(text):
    doc = json.loads(quellarix.compress(text))
    assert quellarix.decompress(json.dumps(doc)) == text
    assert doc["metadata"]["as_written"]
    assert not doc["dictionary"]["aliases"]
    assert reader_bytes(doc) <= len(text.encode())


def test_document_without_look_alikes_names_none():
    doc = json.loads(quellarix.compress("plain build output, PG and JSON named in words\n"))
    assert "as_written" not in doc["metadata"]


def test_shielded_documents_still_restore():
    # A document written with shields and their legend restores as before.
    doc = document([{"Text": "$Q1|a|b|c\nthe total is $Q2 today\n"}], aliases={"$Q1": "PG", "$Q2": "$PL"})
    assert quellarix.decompress(doc) == "PG|a|b|c\nthe total is $PL today\n"


def test_as_written_names_only_what_the_document_holds():
    # The range picks the second of two "$PL " notes; ranges past the
    # document's occurrences, and empty ones, name nothing.
    doc = json.loads(document([{"Text": "$PL one\n$PL two\n"}]))
    doc["metadata"]["as_written"] = [[1, 1], [7, 0], [50, 1000000000]]
    assert quellarix.decompress(json.dumps(doc)) == "[Pipeline] one\n$PL two\n"
    doc["metadata"]["as_written"] = [[0, 1, 2]]
    with pytest.raises(ValueError):
        quellarix.decompress(json.dumps(doc))


# A document holding a row of every decoding plugin, a pipeline note and a
# near-duplicate line, among lines no decoder touches: each row comes back as
# its plugin writes it, every other byte as it stands.
MIXED_ROWS = [
    "PG|pid=42|ERROR|lost $M1\n",
    "!MY|tid=3|Note|a | b\r\n",
    '$JSON|{"host":"$M1","quote":"$M2"}\n',
    "$PY|TB\n",
    "$PY|FL|12|run|$PK1\n",
    "$PY|EX|$PK2|boom\n",
    "$SYS|Jan  1 00:00:00|$M1|app|12|started\n",
    "$ND|EX|TypeError|$M1\n",
    "$ND|FL|4|fn|$PK1|3|4\n",
    '$JEX|Exception in thread "main" |$PK2|: boom\n',
    "$JST|$PK2|run|(A.java:3)\n",
    "$XC|CD|4|$M1\r\n",
    "$PL $M1 started\n",
    "[T+5ms] $PL step\n",
    "plain $M1 line",
]
MIXED_RESTORED = [
    "[PG] pid=42 ERROR: lost web-01\n",
    "[!MY] tid=3 Note: a | b\r\n",
    '{"host":"web-01","quote":"va\\"lue"}\n',
    "Traceback (most recent call last):\n",
    '  File "/srv/app/main.py", line 12, in run\n',
    "com.example.Boom: boom\n",
    "Jan  1 00:00:00 web-01 app[12]: started\n",
    "TypeError: web-01\n",
    "    at fn (/srv/app/main.py:3:4)\n",
    'Exception in thread "main" com.example.Boom: boom\n',
    "\tat com.example.Boom.run(A.java:3)\n",
    "    cd web-01\r\n",
    "[Pipeline] web-01 started\n",
    "[T+5ms] [Pipeline] step\n",
    "plain web-01 line",
]
MIXED_MAPS = {"macros": {"$M1": "web-01", "$M2": 'va"lue', "$M3": "one two three"},
              "packages": {"$PK1": "/srv/app/main.py", "$PK2": "com.example.Boom"}}


def test_document_mixing_every_row_kind_restores_each_row():
    doc = document([{"Text": "".join(MIXED_ROWS)}], **MIXED_MAPS)
    assert quellarix.decompress(doc) == "".join(MIXED_RESTORED)


def test_near_duplicate_line_among_every_row_kind_ends_every_line_with_a_line_feed():
    # Rebuilding near duplicates ends every line with one line feed, the
    # rows' lines included.
    rows = MIXED_ROWS[:-1] + ["x // [FUZZY_DUP] base=$M3, patch=1:two->2\n", MIXED_ROWS[-1]]
    expected = MIXED_RESTORED[:-1] + ["one 2 three\n", MIXED_RESTORED[-1] + "\n"]
    doc = document([{"Text": "".join(rows)}], **MIXED_MAPS)
    assert quellarix.decompress(doc) == "".join(expected).replace("\r\n", "\n")


# Rows of each kind naming one entry of 100 KB: 60 of them restore, each as
# one row alone does; 200 of them, 20 MB, pass the budget of a small document
# (16 MiB) and are refused with the budget in the error, as a document of plain
# references is.
ROW_KINDS = {
    "database": "PG|pid=1|LOG|$M1\n",
    "json": '$JSON|{"a":"$M1"}\n',
    "python": "$PY|EX|$M1|m\n",
    "syslog": "$SYS|t|$M1|h|1|m\n",
    "near duplicate": "x // [FUZZY_DUP] base=$M1, patch=0:a->b\n",
    "pipeline note": "$PL $M1\n",
    "plain reference": "$M1\n",
}
ENTRY = {"$M1": "abcdefg " * 12_500}


@pytest.mark.parametrize("kind", sorted(ROW_KINDS) + ["every kind"])
def test_rows_restore_within_the_budget_and_are_refused_past_it(kind):
    rows = list(ROW_KINDS.values()) if kind == "every kind" else [ROW_KINDS[kind]]
    one = "".join(quellarix.decompress(document([{"Text": row}], macros=ENTRY)) for row in rows)
    within = "".join(rows) * (60 // len(rows))
    assert quellarix.decompress(document([{"Text": within}], macros=ENTRY)) == one * (60 // len(rows))
    past = "".join(rows) * (200 // len(rows))
    with pytest.raises(ValueError) as refused:
        quellarix.decompress(document([{"Text": past}], macros=ENTRY))
    assert str(refused.value) == "Decompression error: E_REHYDRATION_EXPANSION_LIMIT:16777216"
