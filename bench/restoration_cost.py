"""Processor time and peak memory of restoration: the hostile seed documents
of the fuzz corpus (each must be refused or restored within its expansion
budget) and large documents, one of plain references and one of plugin rows
naming the same entries, so that the cost per output byte of the two can be
compared. Each figure is the least of several runs, in a fresh child process
for the memory figure.
    PYTHONPATH=build/python /usr/bin/python3 bench/restoration_cost.py"""
import json
import subprocess
import sys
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
        return str(e).split(":")[0]


def main():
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


if __name__ == "__main__":
    main()
