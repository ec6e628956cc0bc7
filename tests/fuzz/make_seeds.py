"""Writes the seed corpus of the fuzz target into tests/fuzz/corpus: hostile
documents (self-naming macros, macros naming each other, doubling chains,
deep path and directory chains, near-duplicate lines with huge patch lists,
plugin rows with huge counts), documents compress wrote for real tool
output, texts that look like compact rows, invalid UTF-8 and control bytes.
The files in git are what it writes; a change to what compress writes for
the real outputs shows as changed seeds. Run from the project root with the
module built:
    PYTHONPATH=build/python /usr/bin/python3 tests/fuzz/make_seeds.py"""
import json
import re
from pathlib import Path

import quellarix

ROOT = Path(__file__).resolve().parents[2]
CORPUS = ROOT / "tests" / "fuzz" / "corpus"
MAPS = ["paths", "packages", "macros", "files", "directories", "flags", "custom", "aliases"]


def document(tokens, **maps):
    dictionary = {name: {} for name in MAPS}
    dictionary.update(maps)
    metadata = {"original_size": 0, "compressed_size": 0, "original_tokens": 0,
                "compressed_tokens": 0, "token_savings": 0, "compression_ratio": 1.0,
                "token_ratio": 1.0, "slice_count": 1, "processing_time_ms": 0,
                "order_info": None, "base_timestamp": None}
    return json.dumps({"tokens": tokens, "dictionary": dictionary, "metadata": metadata})


def hostile():
    chain = {f"$M{i}": f"$M{i + 1} $M{i + 1} " for i in range(1, 40)}
    chain["$M40"] = "x" * 100
    dirs = {f"$D{i}": f"$D{i + 1}/dir{i}" for i in range(1, 300)}
    dirs["$D300"] = "/root"
    yield "doc_self_naming_macro", document([{"DictRef": "$M1"}], macros={"$M1": "$M1 $M1 "})
    yield "doc_self_naming_tokens", document([{"DictRef": "$M1"}] * 300, macros={"$M1": "$M1 $M1 "})
    yield "doc_macros_naming_each_other", document(
        [{"DictRef": "$M1"}, {"Text": "$M2 $M1\n"}], macros={"$M1": "$M2 $M2", "$M2": "$M1 $M1 $M1"})
    yield "doc_doubling_chain", document([{"DictRef": "$M1"}, {"Text": "$M1 " * 20}], macros=chain)
    yield "doc_deep_paths", document([{"Text": "$P1/a $P1x $P1.x\n" * 20}], paths={"$P1": "$D1/src"},
                                     directories=dirs)
    yield "doc_fuzzy_patches", document(
        [{"Text": "x // [FUZZY_DUP] base=$M1, patch=" + ",".join(f"{i}:a->bb" for i in range(500)) + "\n"}],
        macros={"$M1": "a " * 400})
    yield "doc_fuzzy_self_naming_base", document(
        [{"Text": "x // [FUZZY_DUP] base=$M1, patch=0:a->b\r\n" * 30}], macros={"$M1": "$M1 $M1 "})
    yield "doc_blank_counts", document([{"Text": "$SC|2\n$S|99999999999\n$S|16000000x\n"}])
    yield "doc_package_bomb", document([{"Text": "$SC|1\n" + "$PK1 " * 50 + "\n"}],
                                       packages={"$PK1": "$PK1 $PK1 $PK1"})
    yield "doc_rows_naming_a_bomb", document(
        [{"Text": "$PY|EX|$PK1|boom\n$ND|EX|$PK1|x\n$SYS|t|$PK1|$PK1||m\n$JSON|{\"$M1\":\"$M1\"}\n"}],
        packages={"$PK1": "$PK1 $PK1 $PK1 $PK1"}, macros={"$M1": "$M1$M1 \"\\\n"})
    yield "doc_shields", document(
        [{"Text": "$Q1|5432|up $Q2 $Q1x\n"}], aliases={"$Q1": "PG", "$Q2": "$Q1$Q1"})
    yield "doc_block_cycle", document(
        [{"Text": "cc $P1/a $P2/b\npaths: $P1=$P2/x; $P2=$P1/y\n"}], paths={"$P1": "/usr/lib"})
    yield "doc_markers_and_positional", (
        '[[{"Marker":{"value":"$M1 v","kind":"LogLine"}},{"Marker":{"kind":{"JsonBlock":null},'
        '"value":"x"}}],[{},{},{"$M1":"m\\u0000"},{},{},{},{},{}],'
        '[0,0,0,0,0,1,1,0,0,null,"2024-01-01T00:00:00Z"]]')


def texts():
    yield "text_look_alikes", (
        "PG|5432|up\nMY|3306|down\n!PG|a|b|c\nlog: $PY|EX|ValueError|x\n$PY|TB\nnotes\n$YAML|\n"
        "$TOML|\na $SC|2\n$$x\ny\n$JSON|{\"$M1\":1}\n$ND|EX|TypeError|bad\n$JST|a|b|c\n$SYS|t|h|p|1|m\n"
        "[Pipeline] x\n$PL y\n$PLATFORM is $PL\nx // [FUZZY_DUP] base=one two, patch=0:one->1\r\n"
        "echo $M1 $PK1 $P2 $D1 $C1 $Q1 $P1x\npaths: $P1=/usr\n")
    yield "text_control_and_invalid_utf8", b"a\x00b\x01\x7f\r\rc\n\xff\xfe\xc3(\xe2\x82\n\x1b[31mred\x1b[0m P\x1b[0mG|x\n"
    yield "text_repeated_lines", "".join(f"row {i}\nPG|5432|up and running\n" for i in range(40))
    yield "text_code", "import os\n" + "".join(
        f"    const accountBalanceValue = computeTotalAmount(accountBalanceValue, '$PK1 $M1', {i});\n"
        for i in range(40))


def without_clock(doc):
    """The document with its one clock reading zeroed, so that writing the
    seeds again gives the same bytes."""
    *_, clock = re.finditer(r'"processing_time_ms":[0-9]+', doc)  # metadata comes last
    return doc[:clock.start()] + '"processing_time_ms":0' + doc[clock.end():]


def real_documents():
    """The smallest real output of every tool, twice: as the text
    it is and as the document compress writes for it."""
    real = ROOT / "tests" / "fixtures" / "real"
    for tool in sorted(p for p in real.iterdir() if p.is_dir()):
        files = sorted(tool.glob("*.txt"), key=lambda p: (p.stat().st_size, p.name))[:1]
        for path in files:
            text = path.read_text(encoding="utf-8", errors="replace")
            if len(text) > 16000:
                continue
            name = str(path.relative_to(real).with_suffix("")).replace("/", "_")
            yield "real_text_" + name, text
            yield "real_doc_" + name, without_clock(quellarix.compress(text))


def main():
    CORPUS.mkdir(parents=True, exist_ok=True)
    for old in CORPUS.iterdir():
        old.unlink()
    for name, content in [*hostile(), *texts(), *real_documents()]:
        data = content.encode("utf-8", errors="surrogateescape") if isinstance(content, str) else content
        (CORPUS / name).write_bytes(data)


if __name__ == "__main__":
    main()
