#!/usr/bin/env python3
"""Large compress calls one after another in one process, side by side for
several builds of the module, and the peak memory of one 64 MiB call.

    /usr/bin/python3 bench/calls_in_a_row.py LABEL=MODULE_DIR [LABEL=MODULE_DIR ...]
                     [--rounds 5] [--calls 5] [--mib 16] [--peak-mib 64] [--cpu N] [--keep DIR]

e.g. `dab0fa6=/work/base-dab0fa6/build/python before=OLD/build/python
after=build/python`. The first build is the reference the ratios are taken
against. Each round runs every build once in each measure, the builds' order
turned by one from round to round, so that a comparison is made of runs
taken close together (the host may be shared; the load is printed).

Measures, each process fresh (reading the input file is not counted):
  * one core: the process pinned with `taskset -c N` (the pool then has one
    thread), `--calls` calls of compress on the `--mib` mix of
    road_cost.py's `mixed`; per call the processor time of the process (user
    plus system, from getrusage around the call), the wall time and the
    minor page faults (ru_minflt);
  * all cores: the same, unpinned;
  * peak: one call on the `--peak-mib` mix in a fresh interpreter, VmHWM over
    the resident size just before the call (as peak_of_call of
    bench_compress.py measures it).

Printed: per build and call the median over the rounds; then per build the
ratio to the reference of the later calls (2 to the last, summed), the
median of the rounds' ratios with their least and largest: processor time
on one core, wall on all cores, and the rest beside them; and the peaks.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import road_cost  # noqa: E402  (the mixed input of the road's figures)

# Run inside the measured process, with the build's module on its path.
CALLS_CODE = """
import json, resource, sys, time
import quellarix
text = open(sys.argv[1], encoding="utf-8").read()
rows = []
for _ in range(int(sys.argv[2])):
    r0 = resource.getrusage(resource.RUSAGE_SELF)
    w0 = time.perf_counter()
    quellarix.compress(text)
    w1 = time.perf_counter()
    r1 = resource.getrusage(resource.RUSAGE_SELF)
    rows.append({"cpu": (r1.ru_utime + r1.ru_stime - r0.ru_utime - r0.ru_stime) * 1000,
                 "sys": (r1.ru_stime - r0.ru_stime) * 1000,
                 "wall": (w1 - w0) * 1000,
                 "faults": r1.ru_minflt - r0.ru_minflt})
print(json.dumps(rows))
"""

# VmHWM belongs to the process image (ru_maxrss would carry the parent's
# peak over the fork); writing 5 to clear_refs restarts it at the current
# resident size, so reading the input file does not count.
PEAK_CODE = """
import sys, quellarix
def status(key):
    for line in open('/proc/self/status'):
        if line.startswith(key): return int(line.split()[1])
t = open(sys.argv[1], encoding='utf-8').read()
open('/proc/self/clear_refs', 'w').write('5')
b = status('VmRSS:'); d = quellarix.compress(t); print(status('VmHWM:') - b)
"""


def run_child(module_dir, code, args, cpu=None):
    cmd = [sys.executable, "-c", code] + [str(a) for a in args]
    if cpu is not None:
        cmd = ["taskset", "-c", str(cpu)] + cmd
    env = dict(os.environ, PYTHONPATH=module_dir)
    return subprocess.run(cmd, capture_output=True, text=True, check=True, env=env).stdout


def parse_builds(given_builds):
    """[(label, module directory)] of LABEL=MODULE_DIR arguments."""
    builds = []
    for given in given_builds:
        label, _, path = given.partition("=")
        path = os.path.abspath(path)
        if not label or not os.path.isdir(path):
            sys.exit(f"not LABEL=MODULE_DIR: {given}")
        builds.append((label, path))
    return builds


def write_input(path, mib):
    if not os.path.exists(path):
        with open(path, "w", encoding="utf-8") as f:
            f.write(road_cost.mixed(int(mib * (1 << 20))))
    return path


def load():
    return "load average %.2f %.2f %.2f" % os.getloadavg()


def later(rows, key):
    return sum(row[key] for row in rows[1:])


def ratio_line(label, per_round, ref_rounds, key):
    ratios = [later(mine, key) / later(ref, key) for mine, ref in zip(per_round, ref_rounds) if later(ref, key) > 0]
    if not ratios:
        return f"{label} -"
    return f"{label} {statistics.median(ratios):.3f} ({min(ratios):.3f}-{max(ratios):.3f})"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("builds", nargs="+", help="LABEL=MODULE_DIR, the reference first")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--calls", type=int, default=5)
    parser.add_argument("--mib", type=float, default=16)
    parser.add_argument("--peak-mib", type=float, default=64)
    parser.add_argument("--cpu", type=int, default=3, help="the core of the one-core runs")
    parser.add_argument("--keep", help="keep the generated inputs in this directory")
    args = parser.parse_args()

    builds = parse_builds(args.builds)
    workdir = args.keep or tempfile.mkdtemp(prefix="qx_calls_in_a_row_")
    os.makedirs(workdir, exist_ok=True)
    calls_input = write_input(os.path.join(workdir, f"mixed_{args.mib:g}mib.log"), args.mib)
    peak_input = write_input(os.path.join(workdir, f"mixed_{args.peak_mib:g}mib.log"), args.peak_mib)

    print(f"{len(builds)} builds, {args.rounds} rounds, {args.calls} calls of {args.mib:g} MiB "
          f"({os.path.getsize(calls_input):,} bytes), peak of {args.peak_mib:g} MiB "
          f"({os.path.getsize(peak_input):,} bytes); one core = cpu {args.cpu}, all = {os.cpu_count()} cores")
    print("before:", load())
    measures = ["one core", "all cores"]
    runs = {(m, label): [] for m in measures for label, _ in builds}
    peaks = {label: [] for label, _ in builds}
    for r in range(args.rounds):
        order = builds[r % len(builds):] + builds[:r % len(builds)]
        for label, path in order:
            runs["one core", label].append(json.loads(run_child(path, CALLS_CODE, [calls_input, args.calls],
                                                                 cpu=args.cpu)))
        for label, path in order:
            runs["all cores", label].append(json.loads(run_child(path, CALLS_CODE, [calls_input, args.calls])))
        for label, path in order:
            peaks[label].append(int(run_child(path, PEAK_CODE, [peak_input])) / 1024)
        print(f"round {r + 1}: {load()}", flush=True)

    ref = builds[0][0]
    for m in measures:
        print(f"\n{m}: per call, median of {args.rounds} rounds "
              f"(processor ms = user + system, of it system ms; wall ms; minor faults)")
        print(f"{'build':>12} {'call':>4} {'cpu ms':>9} {'sys ms':>8} {'wall ms':>9} {'faults':>8}")
        for label, _ in builds:
            for i in range(args.calls):
                med = {k: statistics.median(rows[i][k] for rows in runs[m, label])
                       for k in ("cpu", "sys", "wall", "faults")}
                print(f"{label:>12} {i + 1:>4} {med['cpu']:>9.1f} {med['sys']:>8.1f} {med['wall']:>9.1f} "
                      f"{med['faults']:>8.0f}")
    print(f"\nlater calls (2-{args.calls}) against {ref}: median of the rounds' ratios (least-largest)")
    for label, _ in builds[1:]:
        print(f"{label:>12} " + "; ".join([
            ratio_line("one core cpu", runs["one core", label], runs["one core", ref], "cpu"),
            ratio_line("wall", runs["one core", label], runs["one core", ref], "wall"),
            ratio_line("all cores wall", runs["all cores", label], runs["all cores", ref], "wall"),
            ratio_line("cpu", runs["all cores", label], runs["all cores", ref], "cpu")]))
    print(f"\npeak of one {args.peak_mib:g} MiB call over the resident size before it (MiB), "
          f"median (least-largest); the largest of the rounds' differences to {ref}")
    for label, _ in builds:
        values = peaks[label]
        diff = max(a - b for a, b in zip(values, peaks[ref]))
        print(f"{label:>12} {statistics.median(values):8.1f} ({min(values):.1f}-{max(values):.1f})"
              f"{'' if label == ref else f'  largest difference {diff:+.1f}'}")
    print("\nafter:", load())
    if not args.keep:
        for name in os.listdir(workdir):
            os.remove(os.path.join(workdir, name))
        os.rmdir(workdir)


if __name__ == "__main__":
    main()
