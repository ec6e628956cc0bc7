#!/usr/bin/env python3
"""Later compress and decompress calls through the module, build against
build, on the inputs of call_table.py: processor time, minor page faults and
peak memory of a call made after another, as a Python host makes it.

    /usr/bin/python3 bench/module_calls.py LABEL=MODULE_DIR [LABEL=MODULE_DIR ...] [--only INPUT...]
                     [--kinds compress decompress] [--rounds 5] [--calls 4]
                     [--cpu 2] [--mib 3.3] [--hold] [--paths N] [--keep DIR]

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

Where the module's file lies moves where the heap's blocks fall (the
interpreter keeps the paths it loaded from), and with them whether the
heap is cut back after a large call and faulted in again by the next.
`--paths N` copies each build's directory (the module and whatever else it
holds) to N directories whose names differ in length, the same lengths for
every build, and runs every build from each of them in every round. Then
printed per input and kind: per build the median over the paths of its
per-path median processor time, with the least and largest of those; the
ratio to the first build, the median over the paths of the per-path median
ratio, with the least and largest; the median faults at each path in turn
("a/b/..."), shortest name first; and the largest peak.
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


# The lengths of the copies' directory names, in the order --paths takes them.
PATH_LENGTHS = [1, 8, 16, 24, 40, 64, 4, 12, 32, 48, 56, 100]


def copy_to_paths(builds, workdir, count):
    """[[(label, directory)] per path]: each build's directory copied under
    workdir/m/<build's index>/<name>, the names of the given lengths."""
    letters = "abcdefghijklmnopqrstuvwxyz0123456789" * 3
    per_path = []
    for length in PATH_LENGTHS[:count]:
        copies = []
        for i, (label, directory) in enumerate(builds):
            dest = os.path.join(workdir, "m", f"{i:02d}", letters[:length])
            shutil.copytree(directory, dest, dirs_exist_ok=True)
            copies.append((label, dest))
        per_path.append(copies)
    return per_path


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
    parser.add_argument("--paths", type=int, default=0,
                        help=f"run each build copied to this many directories of different name lengths "
                             f"(at most {len(PATH_LENGTHS)})")
    parser.add_argument("--keep", help="keep the inputs (and the copies) in this directory")
    args = parser.parse_args()
    if args.calls < 2:
        sys.exit("--calls: at least 2 (the first call is not counted)")
    if not 0 <= args.paths <= len(PATH_LENGTHS):
        sys.exit(f"--paths: 0 to {len(PATH_LENGTHS)}")

    builds = parse_builds(args.builds)
    workdir = args.keep or tempfile.mkdtemp(prefix="qx_module_calls_")
    os.makedirs(workdir, exist_ok=True)
    names = args.only or list(call_table.INPUTS)
    inputs = {}
    for name in names:
        inputs[name] = os.path.join(workdir, name + ".txt")
        with open(inputs[name], "wb") as f:
            f.write(call_table.INPUTS[name][0](int(args.mib * (1 << 20))))

    paths = copy_to_paths(builds, workdir, args.paths) if args.paths else [builds]
    print(f"{len(builds)} builds, {args.rounds} rounds, {args.calls} calls a run (the first not counted), "
          f"core {args.cpu}, results {'held until the next call' if args.hold else 'dropped at once'}"
          + (f", each build from {len(paths)} directories (names of {', '.join(map(str, PATH_LENGTHS[:len(paths)]))} "
             f"characters under {os.path.join(workdir, 'm', 'NN')})" if args.paths else ""))
    print("before:", load(), flush=True)
    runs = {}  # (input, kind, build, path) -> a list of rounds, each a list of calls
    sizes = {}  # (input, kind) -> the bytes a call is given (the last build's document)
    for r in range(args.rounds):
        for at, copies in enumerate(paths):
            order = copies[r % len(copies):] + copies[:r % len(copies)]
            for name in names:
                for kind in args.kinds:
                    for b, directory in order:
                        out = json.loads(run_child(directory, CALLS_CODE,
                                                   [kind, inputs[name], args.calls, "hold" if args.hold else "drop"],
                                                   cpu=args.cpu))
                        runs.setdefault((name, kind, b, at), []).append(out["calls"][1:])
                        sizes[name, kind] = out["bytes"]
        print(f"round {r + 1}: {load()}", flush=True)

    refs = [b for b, _ in builds]
    every = range(len(paths))
    if args.paths:
        print(f"\nA later call through the module from {len(paths)} directories, {args.rounds} rounds at each: "
              f"processor ms (user + system; the least of a run's later calls; the median over the paths of "
              f"each path's median, with the least-largest of those), its ratio (the median over the paths of "
              f"each path's median ratio; least-largest), minor faults (the median of a run's later calls; each "
              f"path's median, shortest name first), peak MiB over the resident size before the call (the "
              f"largest)\n")
    else:
        print(f"\nA later call through the module, median of {args.rounds} rounds: processor ms (user + system; the "
              f"least of a run's later calls), minor faults (their median), peak MiB over the resident size before "
              f"the call (their largest); the ratio is the median of the rounds' ratios (least-largest)\n")
    print(row(["input", "call", "bytes"] + [f"{b} ms" for b in refs] + [f"{b} / {refs[0]}" for b in refs[1:]] +
              [f"{b} faults" for b in refs] + [f"{b} peak" for b in refs]))
    print("|---|---|---:|" + "---:|" * (4 * len(refs) - 1))
    for name in names:
        for kind in args.kinds:
            def per_round(b, at, key, pick):
                return [pick([call[key] for call in calls]) for calls in runs[name, kind, b, at]]

            def spread(values, form):
                middle = form.format(statistics.median(values))
                if len(values) == 1:
                    return middle
                return f"{middle} ({form.format(min(values))}-{form.format(max(values))})"
            cpu = {(b, at): per_round(b, at, "cpu", min) for b in refs for at in every}
            faults = {(b, at): per_round(b, at, "faults", statistics.median) for b in refs for at in every}
            peaks = {(b, at): per_round(b, at, "peak", max) for b in refs for at in every}
            ratios = []
            for b in refs[1:]:
                each = {at: [mine / ref for mine, ref in zip(cpu[b, at], cpu[refs[0], at])] for at in every}
                if args.paths:
                    ratios.append(spread([statistics.median(each[at]) for at in every], "{:.3f}"))
                else:
                    ratios.append(f"{statistics.median(each[0]):.3f} ({min(each[0]):.2f}-{max(each[0]):.2f})")
            times = [spread([statistics.median(cpu[b, at]) for at in every], "{:.1f}") if args.paths
                     else f"{statistics.median(cpu[b, 0]):.1f}" for b in refs]
            fault_cells = ["/".join(f"{statistics.median(faults[b, at]):,.0f}" for at in every) for b in refs]
            peak_cells = [f"{max(statistics.median(peaks[b, at]) for at in every):.1f}" for b in refs]
            print(row([name, kind, f"{sizes[name, kind]:,}"] + times + ratios + fault_cells + peak_cells), flush=True)
    print("\nafter:", load())
    if not args.keep:
        shutil.rmtree(workdir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
