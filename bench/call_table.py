#!/usr/bin/env python3
"""A later compress call on one thread, build against build, on the inputs of
the calls' tables in call_instructions.md: instructions under callgrind and
processor time (user + system) on one core, in one table.

    /usr/bin/python3 bench/call_table.py --build NAME=DIR [--build NAME=DIR ...]
                                         [--only INPUT...] [--rounds 5] [--reps 3] [--cpu 2]
                                         [--mib 3.3] [--jobs 2] [--no-count] [--no-time] [--keep DIR]

Each DIR is a Release build directory holding quellarix_road_cost; the first
build is the one the ratios are taken against. Inputs (--only picks some):
  cue_dense        bench/cue_dense_log.py --mib 3.3
  real_joined      the files of tests/fixtures/real in the order
                   call_instructions.py reads them, one after another
  access, database, patches, patches_twice
                   bench/road_inputs.py --mib 3.3
  mix16_pieces     road_cost.py's mixed(16 << 20), in its calls of 1 MB
  key_alone        bench/key_alone_lines.py --mib 3.3
Instructions: `valgrind --tool=callgrind --collect-atstart=no
quellarix_road_cost --threads 1 --reps 0 [--no-pieces] FILE`, the dump
"whole" (the mix: "pieces"), --jobs runs at a time (two at most). Processor time: the tool's
own figure of a later call (the least of --reps calls, user + system of the
process) pinned to one core with `taskset`, the builds run in turn, --rounds
times, the order turned each round; the table gives each build's median and
the median of the rounds' ratios to the first build. The host's load
average is printed before and after: times on a shared host move with it,
instructions do not.
"""
import argparse
import concurrent.futures
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import call_instructions  # noqa: E402
import cue_dense_log  # noqa: E402
import key_alone_lines  # noqa: E402
import road_cost  # noqa: E402
import road_inputs  # noqa: E402


def real_joined(_size):
    return b"".join(open(path, "rb").read() for path in call_instructions.real_files())


def text_of(maker):
    return lambda size: maker(size).encode("utf-8")


# name: (the input's bytes for a size of `--mib`, whether its 1 MB calls are measured)
INPUTS = {
    "cue_dense": (text_of(cue_dense_log.cue_dense_log), False),
    "real_joined": (real_joined, False),
    "access": (text_of(lambda size: road_inputs.make("access", size)), False),
    "database": (text_of(lambda size: road_inputs.make("database", size)), False),
    "patches": (text_of(lambda size: road_inputs.make("patches", size)), False),
    "patches_twice": (text_of(lambda size: road_inputs.make("patches_twice", size)), False),
    "mix16_pieces": (text_of(lambda _size: road_cost.mixed(16 << 20)), True),
    "key_alone": (text_of(key_alone_lines.key_alone_lines), False),
}


def tool_of(build):
    return os.path.join(build, "quellarix_road_cost")


def instructions(build, path, pieces, workdir):
    """The instructions of the measured call (a later one) of one callgrind run."""
    out = os.path.join(workdir, f"callgrind.out.{os.getpid()}.{abs(hash((build, path)))}")
    for old in os.listdir(workdir):
        if old.startswith(os.path.basename(out)):
            os.remove(os.path.join(workdir, old))
    cmd = ["valgrind", "--tool=callgrind", "--collect-atstart=no", f"--callgrind-out-file={out}",
           tool_of(build), "--threads", "1", "--reps", "0"] + ([] if pieces else ["--no-pieces"]) + [path]
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wanted = "pieces" if pieces else "whole"
    for name in sorted(os.listdir(workdir)):
        if not name.startswith(os.path.basename(out)):
            continue
        dump = os.path.join(workdir, name)
        with open(dump) as f:
            for line in f:
                if line.startswith("desc: Trigger: Client Request:") and line.split(":")[-1].strip() == wanted:
                    return call_instructions.total_of(dump)
    raise RuntimeError(f"no dump '{wanted}' of {cmd}")


def cpu_ms(build, path, pieces, reps, cpu):
    """The processor time of a later call (least of `reps`), the process on core `cpu`."""
    cmd = ["taskset", "-c", str(cpu), tool_of(build), "--threads", "1", "--reps", str(reps)]
    cmd += ([] if pieces else ["--no-pieces"]) + [path]
    out = subprocess.run(cmd, capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        words = line.split()
        if words and words[0] == ("PIECES" if pieces else "WHOLE"):
            return float(words[1])
    raise RuntimeError(f"no time in the output of {cmd}")


def row(cells):
    return "| " + " | ".join(cells) + " |"


def load():
    return " ".join(f"{x:.1f}" for x in os.getloadavg())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", action="append", required=True, help="NAME=DIR, the first the reference")
    parser.add_argument("--only", nargs="*", choices=list(INPUTS), help="only these inputs")
    parser.add_argument("--mib", type=float, default=3.3, help="size of the generated inputs given once")
    parser.add_argument("--rounds", type=int, default=5, help="timed rounds, each build once per round")
    parser.add_argument("--reps", type=int, default=3, help="later calls per timed run, the least taken")
    parser.add_argument("--cpu", type=int, default=2, help="the core the timed runs are pinned to")
    parser.add_argument("--jobs", type=int, default=2, choices=[1, 2], help="callgrind runs at once")
    parser.add_argument("--no-count", action="store_true", help="leave out the instructions")
    parser.add_argument("--no-time", action="store_true", help="leave out the processor times")
    parser.add_argument("--keep", help="keep the inputs and dumps in this directory")
    args = parser.parse_args()

    builds = []
    for given in args.build:
        name, _, directory = given.partition("=")
        if not directory or not os.path.exists(tool_of(directory)):
            sys.exit(f"--build {given}: want NAME=DIR with DIR/quellarix_road_cost")
        builds.append((name, directory))
    workdir = args.keep or tempfile.mkdtemp(prefix="qx_call_table_")
    os.makedirs(workdir, exist_ok=True)
    names = args.only or list(INPUTS)
    paths = {}
    for name in names:
        paths[name] = os.path.join(workdir, name + ".txt")
        with open(paths[name], "wb") as f:
            f.write(INPUTS[name][0](int(args.mib * (1 << 20))))
    print(f"load average before: {load()}", flush=True)

    refs = [b[0] for b in builds]
    if not args.no_count:
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            jobs = {(name, b): pool.submit(instructions, directory, paths[name], INPUTS[name][1], workdir)
                    for name in names for b, directory in builds}
            print("\nInstructions of a later call, one thread:\n")
            print(row(["input", "bytes"] + refs + [f"{r} / {refs[0]}" for r in refs[1:]]))
            print("|---|---:|" + "---:|" * (2 * len(refs) - 1))
            for name in names:
                counts = [jobs[(name, b)].result() for b in refs]
                print(row([name, f"{os.path.getsize(paths[name]):,}"] + [f"{c:,}" for c in counts] +
                          [f"{c / counts[0]:.3f}" for c in counts[1:]]), flush=True)

    if not args.no_time:
        print(f"\nProcessor time of a later call (ms, user + system, one core; median of {args.rounds} rounds, "
              f"each the least of {args.reps} calls; ratio: median of the rounds' ratios):\n")
        print(row(["input"] + refs + [f"{r} / {refs[0]}" for r in refs[1:]]))
        print("|---|" + "---:|" * (2 * len(refs) - 1))
        for name in names:
            rounds = []
            for r in range(args.rounds):
                order = builds[r % len(builds):] + builds[:r % len(builds)]
                got = {b: cpu_ms(directory, paths[name], INPUTS[name][1], args.reps, args.cpu) for b, directory in order}
                rounds.append([got[b] for b in refs])
            medians = [statistics.median(r[i] for r in rounds) for i in range(len(refs))]
            ratios = [statistics.median(r[i] / r[0] for r in rounds) for i in range(1, len(refs))]
            spread = [f"{min(r[i] / r[0] for r in rounds):.2f}-{max(r[i] / r[0] for r in rounds):.2f}"
                      for i in range(1, len(refs))]
            print(row([name] + [f"{m:.0f}" for m in medians] + [f"{x:.3f} ({s})" for x, s in zip(ratios, spread)]),
                  flush=True)
    print(f"\nload average after: {load()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
