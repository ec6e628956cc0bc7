#!/usr/bin/env python3
"""Instruction counts of the parallel road's chunks, which hold on a shared
host where their processor times do not.

A chunk's processor time in one run varies by up to twice with what the
other threads and the host do meanwhile (bench/tools/road_timer.cpp prints
it); its instruction count is its work alone. This runs
build/quellarix_road_timer under callgrind with the pool capped at one
thread, so the chunks run one after another and are cut as on a larger
pool (inputs of 40 MiB and more), counting only the instructions inside
each chunk's compression. The call after the warm-up is reported: every
chunk's count, the mean, and the slowest over the mean.

    /usr/bin/python3 bench/chunk_instructions.py [--build DIR] [--input FILE] [--keep DIR]

Without --input, the 64 MiB mixed input of bench/speed_report.py is
written to the work directory first.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
# Two patterns for the one function: callgrind takes one setting per pattern.
CHUNK_START = "quellarix::core::compression_pipeline::ParallelRoad::compress_chunk(*"
CHUNK_END = "quellarix::core::compression_pipeline::ParallelRoad::compress_chunk(std::vector*"
BALANCE = re.compile(r"^BALANCE (\d+) chunks")


def write_mixed_input(path, size, build):
    # speed_report's inputs come with the module the benches import.
    sys.path[:0] = [HERE, os.path.join(build, "python")]
    import speed_report  # noqa: E402  (the bench folder is not a package)

    with open(path, "w", encoding="utf-8") as f:
        f.write(speed_report.mixed_input(size))


def read_dump(path):
    """(what triggered the dump, its instruction count)."""
    trigger, count = "", 0
    with open(path) as f:
        for line in f:
            if line.startswith("desc: Trigger:"):
                trigger = line.split(":", 2)[2].strip()
            elif line.startswith("summary:"):
                count = int(line.split()[1])
                break
    return trigger, count


def dump_number(name, prefix):
    """The dump's sequence number; the last one, written at exit, has none."""
    rest = name[len(prefix):]
    return int(rest[1:]) if rest.startswith(".") else sys.maxsize


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(HERE), "build"))
    parser.add_argument("--input", help="the text to compress (default: the 64 MiB mixed input)")
    parser.add_argument("--keep", help="keep the callgrind dumps (and the input made) in this directory")
    args = parser.parse_args()

    tool = os.path.join(args.build, "quellarix_road_timer")
    if not os.path.exists(tool):
        sys.exit(f"{tool} is missing: cmake --build {args.build} --target quellarix_road_timer")
    workdir = args.keep or tempfile.mkdtemp(prefix="qx_chunks_")
    os.makedirs(workdir, exist_ok=True)
    prefix = "callgrind.out"
    for old in os.listdir(workdir):
        if old.startswith(prefix):
            os.remove(os.path.join(workdir, old))
    text = args.input
    if text is None:
        text = os.path.join(workdir, "mixed_64.txt")
        write_mixed_input(text, 64 * 1024 * 1024, args.build)

    # A dump as each chunk starts and one as it ends: the second holds the
    # chunk's instructions alone.
    run = subprocess.run(["valgrind", "--tool=callgrind", "--dump-instr=no", "--dump-line=no",
                          f"--callgrind-out-file={os.path.join(workdir, prefix)}",
                          f"--dump-before={CHUNK_START}", f"--dump-after={CHUNK_END}",
                          tool, "--parallel", "--balance", "--threads", "1", "--reps", "1", text],
                         capture_output=True, text=True, check=True)
    chunks = next((int(m.group(1)) for m in map(BALANCE.match, run.stdout.splitlines()) if m), 0)
    if chunks == 0:
        sys.exit("the input took the parallel road in no chunks: it is too short")
    names = sorted((n for n in os.listdir(workdir) if n.startswith(prefix)), key=lambda n: dump_number(n, prefix))
    dumps = (read_dump(os.path.join(workdir, n)) for n in names)
    ends = [count for trigger, count in dumps if trigger.startswith("--dump-after=")]
    # Two calls: the warm-up, whose chunks pay for first-time work, and the
    # one reported.
    if len(ends) != 2 * chunks:
        sys.exit(f"expected {2 * chunks} chunk dumps for {chunks} chunks, found {len(ends)}")
    steady = ends[chunks:]
    mean = sum(steady) / len(steady)
    print(f"input: {text} ({os.path.getsize(text):,} bytes), {chunks} chunks")
    print("chunk instructions (millions): " + " ".join(f"{c / 1e6:.1f}" for c in steady))
    print(f"mean {mean / 1e6:.1f}M, slowest {max(steady) / 1e6:.1f}M, least {min(steady) / 1e6:.1f}M")
    print(f"slowest/mean {max(steady) / mean:.3f}")
    if not args.keep:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
