"""Processor time and peak memory of restoration: the hostile seed documents
of the fuzz corpus (each must be refused or restored within its expansion
budget) and large documents, one of plain references and one of plugin rows
naming the same entries, so that the cost per output byte of the two can be
compared. Each figure is the least of several runs, in a fresh child process
for the memory figure.

--neighbours writes only the neighbour pairs: a document of 2,000 plugin rows
(database, JSON, Python, syslog, near-duplicate and pipeline-note rows) and
its plain neighbours of 2,000 reference lines, padded to the same size and so
given the same budget, once restored and once refused; each in processor
time and, with --instructions, in instructions under callgrind (the
decompress call alone).
    PYTHONPATH=build/python /usr/bin/python3 bench/restoration_cost.py
    PYTHONPATH=build/python /usr/bin/python3 bench/restoration_cost.py --neighbours --instructions"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import quellarix

ROOT = Path(__file__).resolve().parents[1]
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


def large_documents(entry_bytes, uses):
    """Documents of three entries of `entry_bytes` each, named `uses` times
    by plain references or from the rows of several plugins: restoration
    writes about uses * entry_bytes bytes either way."""
    value = ("abcdefg " * (entry_bytes // 8 + 1))[:entry_bytes]
    macros = {f"$M{i}": value for i in (1, 2, 3)}
    packages = {f"$PK{i}": value for i in (1, 2, 3)}
    plain = "".join(f"$M{i % 3 + 1}\n" for i in range(uses))
    kinds = ["$PY|EX|$PK{k}|m\n", "$ND|EX|E|$M{k}\n", "$SYS|t|$M{k}|h|1|m\n", "$JEX|a|$PK{k}|b\n",
             "$JSON|{{\"a\":\"$M{k}\"}}\n", "$M{k}\n"]
    rows = "".join(kinds[i % len(kinds)].format(k=i % 3 + 1) for i in range(uses))
    label = f"{entry_bytes >> 10} KiB entries x {uses}" if entry_bytes >= 1024 else f"{entry_bytes} B entries x {uses}"
    return {f"plain references, {label}": document([{"Text": plain}], macros=macros, packages=packages),
            f"plugin rows, {label}": document([{"Text": rows}], macros=macros, packages=packages)}


def pipeline_size(doc):
    """The size restoration scales its budget by, worked out as it does:
    the envelope, each token and each entry with its own framing."""
    parsed = json.loads(doc)
    size = 512
    for token in parsed["tokens"]:
        (kind, value), = token.items()
        text = value["value"] if kind == "Marker" else value
        size += {"Text": 12, "DictRef": 15, "Marker": 36}[kind] + len(text.encode())
    for name, entries in parsed["dictionary"].items():
        groups = entries.items() if name == "custom" else [(None, entries)]
        for group, group_entries in groups:
            size += 0 if group is None else len(group.encode()) + 6
            size += sum(len(k.encode()) + len(v.encode()) + 6 for k, v in group_entries.items())
    return size


ROW_KINDS = ["PG|$M{k}|LOG|m\n", "$JSON|{{\"a\":\"$M{k}\"}}\n", "$PY|EX|$PK{k}|m\n", "$SYS|t|$M{k}|h|1|m\n",
             "x // [FUZZY_DUP] base=$M{k}, patch=0:abcdefg->X\n", "$PL $M{k}\n"]


def neighbours(entry_bytes, lines=2_000, size=1_500_000):
    """A document of `lines` plugin rows, each naming one of six entries of
    `entry_bytes`, and two of `lines` plain reference lines naming the same
    entries: as compression writes repeated lines (a reference token and a
    line feed each) and as one text of references. All three are padded
    with an entry no line names to `size` as restoration measures it, so
    all have the same budget."""
    value = ("abcdefg " * (entry_bytes // 8 + 1))[:entry_bytes]
    maps = {"macros": {f"$M{i}": value for i in (1, 2, 3)}, "packages": {f"$PK{i}": value for i in (1, 2, 3)}}
    rows = "".join(ROW_KINDS[i % len(ROW_KINDS)].format(k=i % 3 + 1) for i in range(lines))
    tokens = {
        "plugin rows": [{"Text": rows}],
        "plain reference tokens": [t for i in range(lines) for t in ({"DictRef": f"$M{i % 3 + 1}"}, {"Text": "\n"})],
        "plain references in text": [{"Text": "".join(f"$M{i % 3 + 1}\n" for i in range(lines))}],
    }
    docs = {}
    for name, toks in tokens.items():
        short = size - pipeline_size(document(toks, **maps)) - len("$M9") - 6
        if short < 0:
            raise ValueError(f"{name}: larger than {size} bytes unpadded")
        padded = {"macros": {**maps["macros"], "$M9": "z" * short}, "packages": maps["packages"]}
        docs[name] = document(toks, **padded)
        assert pipeline_size(docs[name]) == size
    return docs


def instructions(doc, build):
    """Instructions of the decompress call alone, under callgrind, after a
    warm-up call on a small document of the same kind (what the first call
    of a process builds once, patterns and tables, is not counted)."""
    parsed = json.loads(doc)
    tokens = parsed["tokens"][:24]
    if len(tokens) == 1 and "Text" in tokens[0]:
        tokens = [{"Text": "".join(tokens[0]["Text"].splitlines(keepends=True)[:12])}]
    warm = json.dumps({**parsed, "tokens": tokens})
    with tempfile.TemporaryDirectory(prefix="qx_restore_") as work:
        paths = [os.path.join(work, name) for name in ("warm.json", "doc.json")]
        for path, text in zip(paths, (warm, doc)):
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        child = ("import sys, quellarix\n"
                 "for path in sys.argv[1:]:\n"
                 "    try:\n        quellarix.decompress(open(path, encoding='utf-8').read())\n"
                 "    except ValueError:\n        pass\n")
        subprocess.run(["valgrind", "--tool=callgrind", "--toggle-collect=*decompress_document*",
                        "--dump-after=*py_decompress*", sys.executable, "-c", child, *paths],
                       cwd=work, env={**os.environ, "PYTHONPATH": os.path.abspath(build)},
                       capture_output=True, text=True, check=True)
        # One dump after each call, numbered in order; the last is the document's.
        dumps = sorted((p for p in os.listdir(work) if re.fullmatch(r"callgrind\.out\.\d+\.\d+", p)),
                       key=lambda p: int(p.rsplit(".", 1)[1]))
        with open(os.path.join(work, dumps[-1])) as f:
            return int(re.search(r"^summary: (\d+)", f.read(), re.M).group(1))


def compare_neighbours(with_instructions, build):
    print(f"{'pair (1.5 MB documents, 2,000 lines)':<54} {'CPU s':>8} {'instructions':>15}  outcome")
    for state, entry_bytes in (("restored", 36_000), ("refused", 200_000)):
        docs = neighbours(entry_bytes)
        figures = {}
        for name, doc in docs.items():
            count = instructions(doc, build) if with_instructions else None
            figures[name] = (cpu_seconds(doc), count)
            shown = f"{count:15,}" if count is not None else f"{'-':>15}"
            print(f"{state + ', ' + name:<54} {figures[name][0]:8.3f} {shown}  {outcome(doc)}")
        rows_seconds, rows_count = figures["plugin rows"]
        for name in ("plain reference tokens", "plain references in text"):
            seconds, count = figures[name]
            ratio = f"{rows_count / count:15.2f}" if count else f"{'-':>15}"
            print(f"{state + ', rows / ' + name:<54} {rows_seconds / max(seconds, 1e-3):8.2f} {ratio}")


def cpu_seconds(doc, runs=3):
    best = None
    for _ in range(runs):
        start = time.process_time()
        try:
            quellarix.decompress(doc)
        except ValueError:
            pass
        took = time.process_time() - start
        best = took if best is None else min(best, took)
    return best


def peak_mib(doc):
    # VmHWM, not ru_maxrss: the latter keeps the parent's peak across exec.
    child = ("import sys, quellarix\n"
             "def hwm():\n"
             "    for line in open('/proc/self/status'):\n"
             "        if line.startswith('VmHWM:'):\n"
             "            return int(line.split()[1])\n"
             "doc = sys.stdin.read()\n"
             "base = hwm()\n"
             "try:\n    quellarix.decompress(doc)\nexcept ValueError:\n    pass\n"
             "print((hwm() - base) / 1024)\n")
    out = subprocess.run([sys.executable, "-c", child], input=doc, capture_output=True, text=True, check=True)
    return float(out.stdout)


def outcome(doc):
    try:
        return f"{len(quellarix.decompress(doc))} bytes"
    except ValueError as e:
        return str(e).removeprefix("Decompression error: ")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--neighbours", action="store_true", help="only the neighbour pairs")
    parser.add_argument("--instructions", action="store_true", help="the pairs' instructions under callgrind")
    args = parser.parse_args()
    build = os.path.dirname(quellarix.__file__)
    if args.neighbours:
        compare_neighbours(args.instructions, build)
        return
    cases = {p.name: p.read_text(encoding="utf-8", errors="surrogateescape")
             for p in sorted(CORPUS.glob("doc_*"))}
    for uses in (3, 30, 300):
        cases.update(large_documents(500_000, uses))
    # Documents of about 3 MB, nearly all rows: one that restores within its
    # budget, one that names more than its budget and is refused.
    for entry_bytes in (400, 2_000):
        cases.update(large_documents(entry_bytes, 220_000))
    # One line of 3 MB that holds the literals of a decoder 200,000 times.
    cases["one line of 200000 row literals"] = document([{"Text": "$SYS|t|$M1|p||m " * 200_000}],
                                                         macros={"$M1": "host"})
    print(f"{'document':<48} {'CPU s':>8} {'peak MiB':>9}  outcome")
    seconds = {}
    outcomes = {}
    for name, doc in cases.items():
        seconds[name] = cpu_seconds(doc)
        outcomes[name] = outcome(doc)
        print(f"{name:<48} {seconds[name]:8.3f} {peak_mib(doc):9.1f}  {outcomes[name]}")
    # A row document may cost at most about twice a plain one of the same
    # output.
    # (The plain document is the smaller, so its budget may refuse what the
    # row document restores; only documents that both restore compare.)
    for name in seconds:
        if name.startswith("plugin rows, "):
            plain_name = "plain references, " + name.removeprefix("plugin rows, ")
            if not (outcomes[name].endswith(" bytes") and outcomes[plain_name].endswith(" bytes")):
                continue
            plain = seconds[plain_name]
            print(f"rows / plain, {name.removeprefix('plugin rows, '):<33} {seconds[name] / max(plain, 1e-3):8.2f}")
    print()
    compare_neighbours(args.instructions, build)


if __name__ == "__main__":
    main()
