"""Processor time and peak memory of restoration: the hostile seed documents
of the fuzz corpus (each must be refused or restored within its expansion
budget) and large documents, one of plain references and one of plugin rows
naming the same entries, so that the cost per output byte of the two can be
compared. Each figure is the least of several runs, in a fresh child process
for the memory figure.
    PYTHONPATH=build/python /usr/bin/python3 bench/restoration_cost.py"""
import json
import resource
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


def large_documents(size):
    """Documents restoring to about `size` bytes: three entries of a third
    each, named by plain references or from the rows of several plugins."""
    third = size // 3
    macros = {f"$M{i}": (f"entry {i} " * (third // 8))[:third] for i in (1, 2, 3)}
    plain = document([{"Text": "$M1\n$M2\n$M3\n"}], macros=macros)
    rows = document([{"Text": "$PY|EX|$M1|boom\n$ND|EX|E|$M2\n$SYS|t|h|p|1|$M3\n$JSON|{\"k\":\"$M1\"}\n"}],
                    macros=macros)
    return {f"plain references, {size >> 20} MB": plain, f"plugin rows, {size >> 20} MB": rows}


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
    child = ("import sys, resource, quellarix\n"
             "doc = sys.stdin.read()\n"
             "base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss\n"
             "try:\n    quellarix.decompress(doc)\nexcept ValueError:\n    pass\n"
             "print((resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - base) / 1024)\n")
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
    for size in (1 << 20, 3 << 20):
        cases.update(large_documents(size))
    print(f"{'document':<40} {'CPU s':>8} {'peak MiB':>9}  outcome")
    for name, doc in cases.items():
        print(f"{name:<40} {cpu_seconds(doc):8.3f} {peak_mib(doc):9.1f}  {outcome(doc)}")


if __name__ == "__main__":
    main()
