#!/usr/bin/env python3
"""Cost of one long line of paths through a whole compress call: a logged
list of Windows paths (every separator a backslash, no "/" anywhere) and its
neighbour with "/" in place of every backslash, at several sizes. The path
scan must stay linear in the line whichever separator it meets.

For each line it reports the processor seconds of one compress (the least of
several runs, each in a fresh process, every thread counted) and, under
callgrind, the instructions of the call (the process's, less those of a
process that compresses an empty text) and of the path scan
(`replace_paths_in_text_scoped`, inclusive, every caller and thread).

    /usr/bin/python3 bench/path_scan_lines.py [--build DIR] [--sizes 250000,1000000,2000000]
                                              [--runs 3] [--no-callgrind]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

CHILD = (
    "import sys, time\n"
    "import quellarix\n"
    "text = open(sys.argv[1], encoding='utf-8').read()\n"
    "start = time.process_time()\n"
    "quellarix.compress(text)\n"
    "print(time.process_time() - start)\n"
)

# callgrind_annotate's inclusive lines: "1,234 (12.3%)  file:function [object]".
COST = re.compile(r"^\s*([\d,]+) \(\s*[\d.]+%\)\s+(.*)$")


def windows_paths_line(size):
    """A logged list of Windows paths as a JSON string holds it (quotes and
    backslashes escaped), one line, no "/" and no line feed."""
    parts = []
    total = 0
    i = 0
    while total < size:
        part = f'\\"C:\\\\Users\\\\builder\\\\work\\\\service{i % 97}\\\\src\\\\module{i % 13}\\\\file{i}.cs\\", '
        parts.append(part)
        total += len(part)
        i += 1
    return "".join(parts)[:size].rstrip() + "\n"


def lines(sizes):
    for size in sizes:
        backslashes = windows_paths_line(size)
        yield f"{size // 1000} KB, backslashes", backslashes
        yield f"{size // 1000} KB, slashes", backslashes.replace("\\", "/")


def cpu_seconds(python, env, path, runs):
    best = None
    for _ in range(runs):
        out = subprocess.run([python, "-c", CHILD, path], env=env, capture_output=True, text=True, check=True)
        took = float(out.stdout.strip())
        best = took if best is None else min(best, took)
    return best


def callgrind(python, env, path, scratch):
    """The whole process's instructions and the path scan's (inclusive, on
    every thread) for one compress of the file's text."""
    out_file = os.path.join(scratch, "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}", python, "-c", CHILD, path],
                   env=env, capture_output=True, text=True, check=True)
    total = 0
    with open(out_file) as f:
        for line in f:
            if line.startswith(("summary:", "totals:")):
                total = int(line.split()[1])
    annotated = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out_file],
                               capture_output=True, text=True, check=True).stdout
    scan = 0
    for line in annotated.splitlines():
        m = COST.match(line)
        if m and "replace_paths_in_text_scoped(" in m.group(2):
            scan = max(scan, int(m.group(1).replace(",", "")))
    os.remove(out_file)
    return total, scan


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--sizes", default="250000,1000000,2000000")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--no-callgrind", action="store_true")
    args = parser.parse_args()

    python = "/usr/bin/python3"
    env = dict(os.environ, PYTHONPATH=os.path.join(os.path.abspath(args.build), "python"))
    sizes = [int(s) for s in args.sizes.split(",")]
    print("| line | CPU-s | instructions, compress | instructions, path scan |")
    print("|---|---:|---:|---:|")
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "line.txt")
        # The compress call's instructions: the process's, less those of a
        # process that compresses an empty text (start-up and import).
        fixed = 0
        if not args.no_callgrind:
            open(path, "w").close()
            fixed, _ = callgrind(python, env, path, scratch)
        for label, text in lines(sizes):
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            seconds = cpu_seconds(python, env, path, args.runs)
            if args.no_callgrind:
                call = scan = "-"
            else:
                total, scan = callgrind(python, env, path, scratch)
                call = f"{total - fixed:,}"
                scan = f"{scan:,}"
            print(f"| {label} | {seconds:.3f} | {call} | {scan} |", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
