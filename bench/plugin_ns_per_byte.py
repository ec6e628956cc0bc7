"""Compress time per byte of single plugins, on the slices each wins.

Runs build/quellarix_plugin_timer (bench/tools/plugin_timer.cpp) over the real
tool outputs (tests/fixtures/real): every file is compressed whole on the
sequential road with the plugin's compress clocked, so the figure covers the
slices dispatch really gives it. Run from the project root on a Release build:

    /usr/bin/python3 bench/plugin_ns_per_byte.py [--cpu N] [--reps R] [--runs K]
        [--timer PATH] [PLUGIN ...]

Plugins default to smart_path, sql and yaml. Prints, per plugin, the bytes it
compressed and the median over K runs of (sum of per-file median compress
times) / bytes. Compare two builds by running the script with --timer
pointing at each, under the same load."""
import argparse
import os
import re
import statistics
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
REAL = os.path.join(ROOT, "tests", "fixtures", "real")
TOTAL = re.compile(r"^TOTAL (\S+) (\d+) bytes ([0-9.]+) ns/byte$")


def real_files():
    paths = []
    for dirpath, dirnames, filenames in os.walk(REAL):
        dirnames.sort()
        paths.extend(os.path.join(dirpath, f) for f in sorted(filenames))
    return paths


def one_run(timer, plugin, reps, cpu, files):
    cmd = [timer, plugin, "--reps", str(reps)] + files
    if cpu is not None:
        cmd = ["taskset", "-c", str(cpu)] + cmd
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        m = TOTAL.match(line)
        if m:
            return int(m.group(2)), float(m.group(3))
    raise RuntimeError("no TOTAL line from " + " ".join(cmd[:4]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("plugins", nargs="*", default=["smart_path", "sql", "yaml"])
    ap.add_argument("--timer", default=os.path.join(ROOT, "build", "quellarix_plugin_timer"))
    ap.add_argument("--cpu", type=int, default=None, help="pin to this CPU")
    ap.add_argument("--reps", type=int, default=9, help="compressions per file per run")
    ap.add_argument("--runs", type=int, default=3, help="runs whose median is reported")
    args = ap.parse_args()
    files = real_files()
    for plugin in args.plugins:
        figures = [one_run(args.timer, plugin, args.reps, args.cpu, files) for _ in range(args.runs)]
        size = figures[0][0]
        ns = statistics.median(f[1] for f in figures)
        print(f"{plugin:12s} {size:9d} bytes won  {ns:7.2f} ns/byte (median of {args.runs} runs)")


if __name__ == "__main__":
    main()
