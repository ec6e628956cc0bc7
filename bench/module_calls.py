#!/usr/bin/env python3
"""Later compress and decompress calls through the module, build against
build, on the inputs of call_table.py: processor time, minor page faults and
peak memory of a call made after another, as a Python host makes it.

    /usr/bin/python3 bench/module_calls.py LABEL=MODULE_DIR [LABEL=MODULE_DIR ...] [--only INPUT...]
                     [--kinds compress decompress] [--rounds 5] [--calls 4]
                     [--cpu 2] [--mib 3.3] [--hold] [--keep DIR]

Each MODULE_DIR holds the built module (a build's python/ directory); the
first build is the one the ratios are taken against. The inputs are
call_table.py's, made at `--mib` (the 16 MiB mix is given whole, in one
call). A run of decompress calls first compresses the input (not counted):
each build decompresses the document its own compress wrote, in the process
that wrote it, as a host that compresses and later restores does.

Every run is a fresh /usr/bin/python3 (this interpreter) pinned to one core
with `taskset`, which reads its input file (not counted) and makes `--calls`
calls of one kind on it; calls 2 and on are the later ones. Per call: the
processor time of the process (user + system, getrusage around the call),
its minor page faults (ru_minflt) and its peak resident size over the
resident size just before it (VmHWM, restarted by writing 5 to
/proc/self/clear_refs). The result of a call is dropped before the next one
unless `--hold` keeps it until the next call has returned (as `out =
compress(text)` in a loop does).

A round runs every build once for each input and kind, the builds' order
turned by one from round to round, so that runs compared are taken close
together. Printed per input and kind: each build's median over the rounds of
the least processor time of its later calls, of the median faults of its
later calls and of the largest peak of its later calls; and per build the
median of the rounds' processor time ratios to the first build, with their
least and largest. Times on a shared host move with its load (printed
before, between rounds and after); faults and peaks do not.
"""
import argparse
import json
import os
import shutil
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import call_table  # noqa: E402  (the inputs)
from calls_in_a_row import load, parse_builds, run_child  # noqa: E402

# Run inside the measured process, with the build's module on its path.
CALLS_CODE = """
import json, resource, sys, time
import quellarix
kind, path, calls, hold = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4] == "hold"
text = open(path, encoding="utf-8").read()
if kind == "decompress":
    text = quellarix.compress(text)  # its own document, written by the call before
call = quellarix.compress if kind == "compress" else quellarix.decompress
def status(key):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key):
                return int(line.split()[1])
rows, out = [], None
for _ in range(calls):
    if not hold:
        out = None
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
    rss = status("VmRSS:")
    r0 = resource.getrusage(resource.RUSAGE_SELF)
    w0 = time.perf_counter()
    result = call(text)
    w1 = time.perf_counter()
    r1 = resource.getrusage(resource.RUSAGE_SELF)
    rows.append({"cpu": (r1.ru_utime + r1.ru_stime - r0.ru_utime - r0.ru_stime) * 1000,
                 "sys": (r1.ru_stime - r0.ru_stime) * 1000,
                 "wall": (w1 - w0) * 1000,
                 "faults": r1.ru_minflt - r0.ru_minflt,
                 "peak": (status("VmHWM:") - rss) / 1024})
    out, result = result, None
print(json.dumps({"bytes": len(text.encode("utf-8")), "calls": rows}))
"""


def row(cells):
    return "| " + " | ".join(cells) + " |"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("builds", nargs="+", help="LABEL=MODULE_DIR, the reference first")
    parser.add_argument("--only", nargs="*", choices=list(call_table.INPUTS), help="only these inputs")
    parser.add_argument("--kinds", nargs="*", choices=["compress", "decompress"], default=["compress", "decompress"])
    parser.add_argument("--mib", type=float, default=3.3, help="size of the generated inputs given once")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--calls", type=int, default=4, help="calls per run, the first not counted")
    parser.add_argument("--cpu", type=int, default=2, help="the core the runs are pinned to")
    parser.add_argument("--hold", action="store_true", help="keep each result until the next call has returned")
    parser.add_argument("--keep", help="keep the inputs in this directory")
    args = parser.parse_args()
    if args.calls < 2:
        sys.exit("--calls: at least 2 (the first call is not counted)")

    builds = parse_builds(args.builds)
    workdir = args.keep or tempfile.mkdtemp(prefix="qx_module_calls_")
    os.makedirs(workdir, exist_ok=True)
    names = args.only or list(call_table.INPUTS)
    inputs = {}
    for name in names:
        inputs[name] = os.path.join(workdir, name + ".txt")
        with open(inputs[name], "wb") as f:
            f.write(call_table.INPUTS[name][0](int(args.mib * (1 << 20))))

    print(f"{len(builds)} builds, {args.rounds} rounds, {args.calls} calls a run (the first not counted), "
          f"core {args.cpu}, results {'held until the next call' if args.hold else 'dropped at once'}")
    print("before:", load(), flush=True)
    runs = {}  # (input, kind, build) -> a list of rounds, each a list of calls
    sizes = {}  # (input, kind) -> the bytes a call is given (the last build's document)
    for r in range(args.rounds):
        order = builds[r % len(builds):] + builds[:r % len(builds)]
        for name in names:
            for kind in args.kinds:
                for b, directory in order:
                    out = json.loads(run_child(directory, CALLS_CODE,
                                               [kind, inputs[name], args.calls, "hold" if args.hold else "drop"],
                                               cpu=args.cpu))
                    runs.setdefault((name, kind, b), []).append(out["calls"][1:])
                    sizes[name, kind] = out["bytes"]
        print(f"round {r + 1}: {load()}", flush=True)

    refs = [b for b, _ in builds]
    print(f"\nA later call through the module, median of {args.rounds} rounds: processor ms (user + system; the "
          f"least of a run's later calls), minor faults (their median), peak MiB over the resident size before "
          f"the call (their largest); the ratio is the median of the rounds' ratios (least-largest)\n")
    print(row(["input", "call", "bytes"] + [f"{b} ms" for b in refs] + [f"{b} / {refs[0]}" for b in refs[1:]] +
              [f"{b} faults" for b in refs] + [f"{b} peak" for b in refs]))
    print("|---|---|---:|" + "---:|" * (4 * len(refs) - 1))
    for name in names:
        for kind in args.kinds:
            def per_round(b, key, pick):
                return [pick([call[key] for call in calls]) for calls in runs[name, kind, b]]
            cpu = {b: per_round(b, "cpu", min) for b in refs}
            faults = {b: per_round(b, "faults", statistics.median) for b in refs}
            peaks = {b: per_round(b, "peak", max) for b in refs}
            ratios = []
            for b in refs[1:]:
                each = [mine / ref for mine, ref in zip(cpu[b], cpu[refs[0]])]
                ratios.append(f"{statistics.median(each):.3f} ({min(each):.2f}-{max(each):.2f})")
            print(row([name, kind, f"{sizes[name, kind]:,}"] + [f"{statistics.median(cpu[b]):.1f}" for b in refs] + ratios +
                      [f"{statistics.median(faults[b]):,.0f}" for b in refs] +
                      [f"{statistics.median(peaks[b]):.1f}" for b in refs]), flush=True)
    print("\nafter:", load())
    if not args.keep:
        shutil.rmtree(workdir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
