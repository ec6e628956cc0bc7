#!/usr/bin/env python3
"""One large compress call against the same text in calls of about 1 MB, on
the generated inputs of bench/road_inputs.py: instructions (callgrind, one
thread) and processor time (the process pinned to one core, least of the
reps); the first call of a process against a later one; and the wall time
of one call on every core against the 1 MB calls one after another.

    /usr/bin/python3 bench/road_cost.py [--build DIR] [--mib 3.3] [--cpu N] [--reps N]
                                        [--stages] [--only NAME...] [--skip-wall] [--keep DIR]

Figures:
  * per input (each generated once and twice): the instructions of the one
    call, of the 1 MB calls and their ratio (target: at most 1.2), and the
    same for the processor time on one core;
  * on an 8 MiB mix of the three kinds: the first call of a process against
    a later one, in instructions (target: at most 1.5) and processor time;
  * on a 16 MiB mix: one call on every core against the 1 MB calls one
    after another on one core, wall time (a figure, not a test: the host
    may be shared);
  * with --stages, a table per input of the stage shares of the one call and
    of the 1 MB calls (the stages of bench/call_instructions.py and the
    parallel road's own).
Instruction counts hold on a shared host; times do not.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)

import call_instructions  # noqa: E402  (callgrind reading and the stages)
import road_inputs  # noqa: E402

# The stages of a call, the parallel road's own work first: a pattern
# claims a function before the later stages can.
STAGES = [
    ("parallel road: input guard", ["ParallelRoad::guard_input"]),
    ("parallel road: reading pieces, repeats, cuts",
     ["ParallelRoad::read_piece_lines", "ParallelRoad::mark_repeats", "ParallelRoad::balance_chunks",
      "split_on_pool"]),
    ("parallel road: input masking", ["result_nets::mask_input"]),
    ("parallel road: adoption, settling, join",
     ["DictionaryManager::adopt", "ParallelRoad::settle_chunk", "ParallelRoad::join_chunks",
      "release_held_lookups"]),
] + [(name, patterns) for name, side, patterns in call_instructions.STAGES if side == "compress"] + [
    ("masking what runs over line feeds", ["redaction::mask_secrets_across_lines", "redaction::mask_private_keys"]),
    ("dictionary snapshot", ["DictionaryManager::snapshot"]),
    ("look-alikes as written", ["write_look_alikes_as_written"]),
    ("plugin set (first call)", ["cli::app::plugin_set"]),
]


def dumps_by_name(workdir):
    dumps = {}
    for name in os.listdir(workdir):
        if not name.startswith("callgrind.out."):
            continue
        path = os.path.join(workdir, name)
        with open(path) as f:
            for line in f:
                if line.startswith("desc: Trigger: Client Request:"):
                    dumps[line.split(":")[-1].strip()] = path
                    break
    return dumps


def count(tool, path, workdir):
    """{"first", "whole", "pieces": dump path} of one callgrind run on one thread."""
    for old in os.listdir(workdir):
        if old.startswith("callgrind.out"):
            os.remove(os.path.join(workdir, old))
    subprocess.run(["valgrind", "--tool=callgrind", "--collect-atstart=no",
                    f"--callgrind-out-file={os.path.join(workdir, 'callgrind.out')}",
                    tool, "--threads", "1", "--reps", "0", path],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return dumps_by_name(workdir)


def timed(tool, path, reps, cpu=None, threads=None):
    """{"FIRST"/"WHOLE"/"PIECES": [cpu ms, wall ms, ...]} of a plain run."""
    cmd = [tool, "--reps", str(reps)] + (["--threads", str(threads)] if threads else []) + [path]
    if cpu is not None:
        cmd = ["taskset", "-c", str(cpu)] + cmd
    out = subprocess.run(cmd, capture_output=True, text=True, check=True).stdout
    return {w[0]: [float(x) for x in w[1:]] for w in (line.split() for line in out.splitlines()) if w}


def stage_table(dumps, names):
    """Rows (stage, instructions per dump) of the compress stages."""
    per_dump = []
    for name in names:
        costs = call_instructions.stage_costs(call_instructions.call_graph(dumps[name]), STAGES)
        costs.append(call_instructions.total_of(dumps[name]) - sum(costs))
        per_dump.append(costs)
    labels = [s[0] for s in STAGES] + ["other"]
    return [(labels[i], [costs[i] for costs in per_dump]) for i in range(len(labels))]


def mixed(size):
    """The three kinds in turn, blocks of 1 MiB, up to `size` bytes."""
    makers = [road_inputs.access_log, road_inputs.database_log, road_inputs.patch_log]
    parts, total, i = [], 0, 0
    while total < size:
        block = makers[i % 3](1 << 20, seed=100 + i)
        parts.append(block)
        total += len(block)
        i += 1
    text = "".join(parts)[:size]
    return text[: text.rfind("\n") + 1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--mib", type=float, default=3.3, help="size of each input given once")
    parser.add_argument("--cpu", type=int, default=2, help="the core the processor times are pinned to")
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--stages", action="store_true", help="print the stage table of each input")
    parser.add_argument("--only", nargs="*", help="only these inputs (names of bench/road_inputs.py)")
    parser.add_argument("--skip-wall", action="store_true", help="leave out the first-call and 16 MiB figures")
    parser.add_argument("--keep", help="keep the inputs and callgrind dumps in this directory")
    args = parser.parse_args()

    tool = os.path.join(args.build, "quellarix_road_cost")
    if not os.path.exists(tool):
        sys.exit(f"{tool} is missing: cmake --build {args.build} --target quellarix_road_cost")
    workdir = args.keep or tempfile.mkdtemp(prefix="qx_road_cost_")
    os.makedirs(workdir, exist_ok=True)

    print("| input | bytes | one call, instructions | 1 MB calls | ratio | one call, cpu ms | 1 MB calls | ratio |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    tables = []
    for name in args.only or road_inputs.INPUTS:
        path = os.path.join(workdir, name + ".log")
        with open(path, "w", encoding="utf-8") as f:
            f.write(road_inputs.make(name, int(args.mib * 1048576)))
        dumps = count(tool, path, workdir)
        whole, pieces = call_instructions.total_of(dumps["whole"]), call_instructions.total_of(dumps["pieces"])
        times = timed(tool, path, args.reps, cpu=args.cpu)
        print(f"| {name} | {os.path.getsize(path):,} | {whole:,} | {pieces:,} | {whole / pieces:.2f} "
              f"| {times['WHOLE'][0]:.0f} | {times['PIECES'][0]:.0f} | {times['WHOLE'][0] / times['PIECES'][0]:.2f} |",
              flush=True)
        if args.stages:
            tables.append((name, stage_table(dumps, ["whole", "pieces"])))
    for name, rows in tables:
        print(f"\n{name}: stages of the one call and of the 1 MB calls (instructions)\n")
        print("| stage | one call | 1 MB calls | difference |")
        print("|---|---:|---:|---:|")
        for label, (one, split) in rows:
            if one or split:
                print(f"| {label} | {one:,} | {split:,} | {one - split:+,} |")
    if args.skip_wall:
        return

    path8 = os.path.join(workdir, "mixed_8.log")
    with open(path8, "w", encoding="utf-8") as f:
        f.write(mixed(8 << 20))
    dumps = count(tool, path8, workdir)
    first, later = call_instructions.total_of(dumps["first"]), call_instructions.total_of(dumps["whole"])
    pinned = timed(tool, path8, args.reps, cpu=args.cpu)
    every = timed(tool, path8, args.reps)
    print(f"\n8 MiB mix, first call of a process against a later one:\n")
    print("| | first call | later call | ratio |")
    print("|---|---:|---:|---:|")
    print(f"| instructions (one thread) | {first:,} | {later:,} | {first / later:.2f} |")
    print(f"| cpu ms, one core | {pinned['FIRST'][0]:.0f} | {pinned['WHOLE'][0]:.0f} "
          f"| {pinned['FIRST'][0] / pinned['WHOLE'][0]:.2f} |")
    print(f"| wall ms, {len(os.sched_getaffinity(0))} cores | {every['FIRST'][1]:.0f} | {every['WHOLE'][1]:.0f} "
          f"| {every['FIRST'][1] / every['WHOLE'][1]:.2f} |")

    path16 = os.path.join(workdir, "mixed_16.log")
    with open(path16, "w", encoding="utf-8") as f:
        f.write(mixed(16 << 20))
    pinned = timed(tool, path16, args.reps, cpu=args.cpu)
    every = timed(tool, path16, args.reps)
    print(f"\n16 MiB mix, one call on {len(os.sched_getaffinity(0))} cores against the 1 MB calls "
          f"one after another on one core (wall ms; cpu ms of the one call):\n")
    print(f"| one call | cpu | 1 MB calls | speed-up |")
    print("|---:|---:|---:|---:|")
    print(f"| {every['WHOLE'][1]:.0f} | {every['WHOLE'][0]:.0f} | {pinned['PIECES'][1]:.0f} "
          f"| {pinned['PIECES'][1] / every['WHOLE'][1]:.2f} |")
    if not args.keep:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
