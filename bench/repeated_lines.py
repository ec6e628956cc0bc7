#!/usr/bin/env python3
"""Peak memory and time of one compress call on a text whose lines each come
twice, as a command's output through `tee` or a log with two sinks writes it:

    info = Nq8inf0abcdefghijkl
    info = Nq8inf0abcdefghijkl
    info = Nq8inf1abcdefghijkl
    info = Nq8inf1abcdefghijkl
    ...

beside the same lines once each (shape "once"), at several sizes, for
several module builds side by side:

    /usr/bin/python3 bench/repeated_lines.py LABEL=MODULE_DIR [LABEL=MODULE_DIR ...]
                     [--sizes 1,4,16] [--shapes twice,once] [--runs 3] [--cpu 3] [--keep DIR]

e.g. `before=/work/ref/before/build/python after=build/python`. Each call
runs in a fresh /usr/bin/python3 that has made one small compress call
first (the patterns every call needs are built then, as in any process that
compresses more than once), on one core (`taskset -c CPU`: the pool then has
one thread) and on all cores. Per call: the peak, VmHWM over the resident
size just before the call (writing 5 to clear_refs restarts VmHWM there, as
bench_compress.py's peak_of_call does), in MiB and as a multiple of the
input; the processor time (user plus system, from getrusage around the
call) and the wall time. The median of --runs processes is shown, and the
largest peak of them. The builds run in turn within each round, the order
turned by one from round to round; the host's load is printed.

A peak depends on where the allocator's large blocks fall, which moves with
what the process did before the call (the module's path among it): compare
builds in one run, and read a difference of a few percent as none.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from calls_in_a_row import load, parse_builds  # noqa: E402

SHAPES = ("twice", "once")

CHILD = r"""
import json, resource, sys, time
import quellarix
def status(key):
    for line in open('/proc/self/status'):
        if line.startswith(key): return int(line.split()[1])
quellarix.compress("a line the patterns are built for\n" * 3)
text = open(sys.argv[1], encoding='utf-8').read()
open('/proc/self/clear_refs', 'w').write('5')
before = status('VmRSS:')
r0 = resource.getrusage(resource.RUSAGE_SELF)
w0 = time.perf_counter()
quellarix.compress(text)
w1 = time.perf_counter()
r1 = resource.getrusage(resource.RUSAGE_SELF)
print(json.dumps({"peak": (status('VmHWM:') - before) / 1024,
                  "cpu": r1.ru_utime + r1.ru_stime - r0.ru_utime - r0.ru_stime,
                  "wall": w1 - w0}))
"""


def make(shape, size):
    """The text of a shape, whole lines, the fewest that reach `size` bytes."""
    parts, total, n = [], 0, 0
    copies = 2 if shape == "twice" else 1
    while total < size:
        line = f"info = Nq8inf{n}abcdefghijkl\n"
        parts.append(line * copies)
        total += len(line) * copies
        n += 1
    return "".join(parts)


def call(module_dir, path, cpu):
    cmd = ["/usr/bin/python3", "-c", CHILD, path]
    if cpu is not None:
        cmd = ["taskset", "-c", str(cpu)] + cmd
    out = subprocess.run(cmd, capture_output=True, text=True, check=True,
                         env=dict(os.environ, PYTHONPATH=module_dir)).stdout
    return json.loads(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("builds", nargs="+", help="LABEL=MODULE_DIR")
    parser.add_argument("--sizes", default="1,4,16", help="MiB")
    parser.add_argument("--shapes", default="twice,once")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cpu", type=int, default=3, help="the core of the one-core calls")
    parser.add_argument("--keep", help="write the texts to this directory and keep them")
    args = parser.parse_args()

    builds = parse_builds(args.builds)
    shapes = [s for s in args.shapes.split(",") if s]
    for shape in shapes:
        if shape not in SHAPES:
            sys.exit(f"no shape {shape}: one of {', '.join(SHAPES)}")
    sizes = [float(s) for s in args.sizes.split(",") if s]
    workdir = args.keep or tempfile.mkdtemp(prefix="qx_repeated_lines_")
    os.makedirs(workdir, exist_ok=True)
    inputs = {}
    for shape in shapes:
        for mib in sizes:
            path = os.path.join(workdir, f"{shape}_{mib:g}MiB.txt")
            if not os.path.exists(path):
                with open(path, "w", encoding="utf-8") as f:
                    f.write(make(shape, int(mib * (1 << 20))))
            inputs[(shape, mib)] = path

    print(f"{len(builds)} builds, {args.runs} runs; one core = cpu {args.cpu}, all = {os.cpu_count()} cores")
    print("before:", load(), flush=True)
    modes = [("one core", args.cpu), ("all cores", None)]
    runs = {}
    for r in range(args.runs):
        order = builds[r % len(builds):] + builds[:r % len(builds)]
        for key, path in inputs.items():
            for mode, cpu in modes:
                for label, module_dir in order:
                    runs.setdefault((label, key, mode), []).append(call(module_dir, path, cpu))
        print(f"run {r + 1}: {load()}", flush=True)

    print("\n| shape | MiB | cores | build | peak MiB | x input | largest | CPU s | wall s |")
    print("|---|---:|---|---|---:|---:|---:|---:|---:|")
    for (shape, mib), path in inputs.items():
        size = os.path.getsize(path)
        for mode, _ in modes:
            for label, _ in builds:
                rows = runs[(label, (shape, mib), mode)]
                peak = statistics.median(row["peak"] for row in rows)
                largest = max(row["peak"] for row in rows)
                cpu = statistics.median(row["cpu"] for row in rows)
                wall = statistics.median(row["wall"] for row in rows)
                print(f"| {shape} | {mib:g} | {mode} | {label} | {peak:.1f} | {peak * (1 << 20) / size:.1f} | "
                      f"{largest:.1f} | {cpu:.3f} | {wall:.3f} |")
    print("\nafter:", load())
    if not args.keep:
        for path in inputs.values():
            os.remove(path)
        os.rmdir(workdir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
