"""Whole-call speed figures of compress, all from one run, medians throughout.

Run from the project root on a Release build (build/), optionally with a
counting build (build-count/, configured with -DQX_COUNT_REGEX_SEARCHES=ON,
target quellarix_road_timer) for the regex search figure:

    PYTHONPATH=build/python /usr/bin/python3 bench/speed_report.py [--cpu N] [--reps R]

Figures:
  * MB/s of compress on one core (the process pinned to CPU N) over the
    mixed real-output set (tests/fixtures/real), over its files under 64 KiB,
    over a 3 MB access log and over 8 and 64 MiB mixed inputs;
  * the parallel road's speed-up over the sequential road on the 8 and 64 MiB
    inputs (quellarix_road_timer: sequential pinned to one core, parallel on
    every core the process may use);
  * the time of a 2 KB call after the first, and of import plus the first
    call in a fresh process;
  * regex searches per input byte over the mixed set, and the sequential
    road's MB/s and searches with every plugin's detect asked (gates off).
The machine may be shared: run it when the load is low and read the medians
as what they are."""
import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)

import bench_compress  # noqa: E402  (the realistic mixed log)
import web_log_access  # noqa: E402  (the seeded access log)

REAL = os.path.join(ROOT, "tests", "fixtures", "real")


def real_files():
    paths = []
    for dirpath, dirnames, filenames in os.walk(REAL):
        dirnames.sort()
        paths.extend(os.path.join(dirpath, f) for f in sorted(filenames))
    return paths


def read_text(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace")


def mixed_input(size):
    """Blocks of a seeded access log, the realistic build/service log and the
    real outputs, in turn, up to `size` bytes (cut after a line feed)."""
    real = "".join(read_text(p) for p in real_files())
    parts, total, i = [], 0, 0
    while total < size:
        block = [web_log_access.access_log(200_000, 100 + i, False),
                 bench_compress.realistic_log(200_000, 200 + i),
                 real][i % 3]
        parts.append(block)
        total += len(block.encode())
        i += 1
    data = "".join(parts).encode()[:size]
    return data[: data.rfind(b"\n") + 1].decode()


def pin(cpu):
    if cpu is not None:
        os.sched_setaffinity(0, {cpu})


def unpin():
    os.sched_setaffinity(0, range(os.cpu_count()))


def throughput(quellarix, texts, reps):
    """MB/s of compress over `texts`: the median over `reps` rounds of the
    time of one round over all of them."""
    total = sum(len(t.encode()) for t in texts)
    rounds = []
    for _ in range(reps):
        start = time.perf_counter()
        for t in texts:
            quellarix.compress(t)
        rounds.append(time.perf_counter() - start)
    return total / 1e6 / statistics.median(rounds)


def small_call_ms(quellarix, text, calls=300):
    quellarix.compress(text)
    times = []
    for _ in range(calls):
        start = time.perf_counter()
        quellarix.compress(text)
        times.append(time.perf_counter() - start)
    return statistics.median(times) * 1000


def first_call_ms(text_path, cpu, runs=7):
    """Import plus the first compress of a 2 KB input in a fresh process."""
    code = ("import time; t = time.perf_counter(); import quellarix; "
            f"quellarix.compress(open({text_path!r}).read()); print(time.perf_counter() - t)")
    cmd = [sys.executable, "-c", code]
    if cpu is not None:
        cmd = ["taskset", "-c", str(cpu)] + cmd
    times = []
    for _ in range(runs):
        out = subprocess.run(cmd, capture_output=True, text=True, env=os.environ, check=True)
        times.append(float(out.stdout.strip()) * 1000)
    return statistics.median(times)


def module_call_mbs(path, reps):
    """MB/s of compress over the file at `path` in a fresh, unpinned process:
    the thread pool of a process that ran pinned keeps the one core it saw."""
    code = ("import statistics, time, quellarix; "
            f"text = open({path!r}, encoding='utf-8').read(); size = len(text.encode()); quellarix.compress(text); "
            "times = []\n"
            f"for _ in range({reps}):\n"
            "    t = time.perf_counter(); quellarix.compress(text); times.append(time.perf_counter() - t)\n"
            "print(size / 1e6 / statistics.median(times))")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=os.environ, check=True)
    return float(out.stdout.strip())


def road_timer(binary, args, cpu=None):
    cmd = [binary] + args
    if cpu is not None:
        cmd = ["taskset", "-c", str(cpu)] + cmd
    out = subprocess.run(cmd, capture_output=True, text=True, check=True).stdout
    figures = {}
    for line in out.splitlines():
        words = line.split()
        if words and words[0] == "TOTAL":
            figures["ms"] = float(words[3])
            figures["mbs"] = float(words[5])
        elif words and words[0] == "REGEX_SEARCHES":
            figures["searches"] = int(words[1])
            figures["per_byte"] = float(words[3])
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cpu", type=int, default=2, help="the CPU the one-core figures are pinned to")
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--count-build", default=os.path.join(ROOT, "build-count"))
    parser.add_argument("--skip-64", action="store_true", help="leave out the 64 MiB input")
    args = parser.parse_args()

    import quellarix

    workdir = tempfile.mkdtemp(prefix="qx_speed_")
    paths = real_files()
    texts = [read_text(p) for p in paths]
    small = [t for t in texts if len(t.encode()) < 65536]
    access = web_log_access.access_log(3 * 1_000_000, 22, False)
    big = {}
    for mib in (8,) if args.skip_64 else (8, 64):
        path = os.path.join(workdir, f"mixed_{mib}mib.txt")
        text = mixed_input(mib << 20)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        big[mib] = (path, text)
    two_kb = (texts[0] * (2048 // max(1, len(texts[0])) + 1)).encode()[:2048].decode("utf-8", "ignore")
    two_kb_path = os.path.join(workdir, "two_kb.txt")
    with open(two_kb_path, "w", encoding="utf-8") as f:
        f.write(two_kb)

    rows = []
    pin(args.cpu)
    quellarix.compress(two_kb)
    rows.append(("mixed real set, one core", f"{throughput(quellarix, texts, args.reps):.1f} MB/s",
                 f"{len(texts)} files, {sum(len(t.encode()) for t in texts) / 1e6:.2f} MB"))
    rows.append(("files under 64 KiB, one core", f"{throughput(quellarix, small, args.reps):.1f} MB/s",
                 f"{len(small)} files, {sum(len(t.encode()) for t in small) / 1e6:.2f} MB"))
    rows.append(("3 MB access log, one core", f"{throughput(quellarix, [access], args.reps):.1f} MB/s",
                 f"{len(access.encode())} bytes"))
    for mib, (_, text) in big.items():
        rows.append((f"{mib} MiB mixed input, one core", f"{throughput(quellarix, [text], 3):.1f} MB/s", ""))
    rows.append(("2 KB call after the first", f"{small_call_ms(quellarix, two_kb):.3f} ms", ""))
    unpin()
    rows.append(("import + first 2 KB call (fresh process)", f"{first_call_ms(two_kb_path, args.cpu):.1f} ms",
                 "pinned to one core"))

    timer = os.path.join(args.build, "quellarix_road_timer")
    if os.path.exists(timer):
        for mib, (path, _) in big.items():
            reps = "3" if mib == 64 else str(args.reps)
            sequential = road_timer(timer, ["--sequential", "--reps", reps, path], cpu=args.cpu)
            parallel = road_timer(timer, ["--parallel", "--reps", reps, path])
            whole = module_call_mbs(path, 3)
            rows.append((f"{mib} MiB: sequential road, one core", f"{sequential['mbs']:.1f} MB/s", ""))
            rows.append((f"{mib} MiB: parallel road, {len(os.sched_getaffinity(0))} cores",
                         f"{parallel['mbs']:.1f} MB/s", f"module call: {whole:.1f} MB/s"))
            rows.append((f"{mib} MiB: speed-up over the sequential road",
                         f"{sequential['ms'] / parallel['ms']:.2f}x", ""))
    if os.path.exists(timer):
        # The same calls with every plugin's detect asked, as before the gates.
        gated = road_timer(timer, ["--sequential", "--reps", str(args.reps)] + paths, cpu=args.cpu)
        ungated = road_timer(timer, ["--sequential", "--ungated", "--reps", str(args.reps)] + paths, cpu=args.cpu)
        rows.append(("mixed real set, sequential road, gates on", f"{gated['mbs']:.1f} MB/s", "road timer, one core"))
        rows.append(("mixed real set, sequential road, gates off", f"{ungated['mbs']:.1f} MB/s",
                     "every detect asked"))
    counter = os.path.join(args.count_build, "quellarix_road_timer")
    if os.path.exists(counter):
        for label, extra in (("", []), (", gates off", ["--ungated"])):
            counted = road_timer(counter, ["--sequential", "--reps", "1"] + extra + paths, cpu=args.cpu)
            if "per_byte" in counted:
                rows.append((f"regex searches per input byte, mixed set{label}", f"{counted['per_byte']:.4f}",
                             f"{counted['searches']} searches"))

    width = max(len(r[0]) for r in rows)
    print(f"| {'figure'.ljust(width)} | median | note |")
    print(f"|{'-' * (width + 2)}|---|---|")
    for name, value, note in rows:
        print(f"| {name.ljust(width)} | {value} | {note} |")


if __name__ == "__main__":
    main()
