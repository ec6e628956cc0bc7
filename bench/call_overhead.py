"""What a call costs a Python user besides the work on the text, medians throughout.

Run from the project root on a Release build:

    PYTHONPATH=build/python /usr/bin/python3 bench/call_overhead.py [--cpu N] [--threads T]

Figures:
  * import plus the first compress of a 2 KB input in a fresh process, and
    the import alone (each process pinned to CPU N), in wall and CPU time
    (the file is read before the clocks start);
  * a 2 KB compress after the first, pinned to CPU N, in wall and CPU time;
  * compress plus decompress of the real-output set from T Python threads
    against the same calls made one after another (unpinned), as MB/s and
    the ratio of the two;
  * what the machine gives threads at the moment: the same ratio for a
    hashing loop that runs outside the interpreter lock. On a shared machine
    the threaded figure can be no better than this one.
The machine may be shared: run it when the load is low and read the medians
as what they are."""
import argparse
import hashlib
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
REAL = os.path.join(ROOT, "tests", "fixtures", "real")


def real_texts():
    texts = []
    for dirpath, dirnames, filenames in os.walk(REAL):
        dirnames.sort()
        for name in sorted(filenames):
            with open(os.path.join(dirpath, name), "rb") as f:
                texts.append(f.read().decode("utf-8", "replace"))
    return texts


def two_kb_input(texts):
    """The first 2 KB of the first real output (repeated if it is shorter)."""
    first = texts[0]
    return (first * (2048 // max(1, len(first)) + 1)).encode()[:2048].decode("utf-8", "ignore")


def fresh_process_ms(work, cpu, runs, setup="pass"):
    """Median wall and CPU milliseconds of `work` (Python statements, after
    `setup`) in fresh processes; CPU time leaves out the waits a busy machine
    adds."""
    code = (f"import time; {setup}; w = time.perf_counter(); c = time.process_time(); " + work +
            "; print(time.perf_counter() - w, time.process_time() - c)")
    cmd = [sys.executable, "-c", code]
    if cpu is not None:
        cmd = ["taskset", "-c", str(cpu)] + cmd
    wall, cpu_time = [], []
    for _ in range(runs):
        out = subprocess.run(cmd, capture_output=True, text=True, env=os.environ, check=True)
        w, c = out.stdout.split()
        wall.append(float(w) * 1000)
        cpu_time.append(float(c) * 1000)
    return statistics.median(wall), statistics.median(cpu_time)


def first_call_ms(path, cpu, runs=11):
    """Import plus the first compress of the file's text in a fresh process."""
    return fresh_process_ms("import quellarix; quellarix.compress(text)", cpu, runs,
                            setup=f"text = open({path!r}, encoding='utf-8').read()")


def import_ms(cpu, runs=11):
    return fresh_process_ms("import quellarix", cpu, runs)


def later_call_ms(quellarix, text, calls=500):
    quellarix.compress(text)
    wall, cpu_time = [], []
    for _ in range(calls):
        w, c = time.perf_counter(), time.thread_time()
        quellarix.compress(text)
        cpu_time.append(time.thread_time() - c)
        wall.append(time.perf_counter() - w)
    return statistics.median(wall) * 1000, statistics.median(cpu_time) * 1000


def wall_and_cpu(figures, digits):
    wall, cpu_time = figures
    return f"{wall:.{digits}f} ms", f"CPU {cpu_time:.{digits}f} ms, pinned to one core"


def round_trip(quellarix, text):
    return quellarix.decompress(quellarix.compress(text))


def serial_seconds(quellarix, jobs):
    start = time.perf_counter()
    for text in jobs:
        round_trip(quellarix, text)
    return time.perf_counter() - start


def threaded_seconds(quellarix, jobs, threads):
    """The jobs shared out over `threads` Python threads, each taking the next,
    largest first so that one late large job does not stand for the rate."""
    lock = threading.Lock()
    queue = sorted(jobs, key=len)

    def work():
        while True:
            with lock:
                if not queue:
                    return
                text = queue.pop()
            round_trip(quellarix, text)

    pool = [threading.Thread(target=work) for _ in range(threads)]
    start = time.perf_counter()
    for t in pool:
        t.start()
    for t in pool:
        t.join()
    return time.perf_counter() - start


def capacity_ratio(threads, reps):
    """Serial time over threaded time for the same hashing work, which
    releases the interpreter lock: how many CPUs the threads really get."""
    block = b"x" * (8 << 20)
    jobs = [block] * (threads * 2)

    def run(n):
        queue = list(jobs)
        lock = threading.Lock()

        def work():
            while True:
                with lock:
                    if not queue:
                        return
                    data = queue.pop()
                hashlib.sha256(data).digest()

        pool = [threading.Thread(target=work) for _ in range(n)]
        start = time.perf_counter()
        for t in pool:
            t.start()
        for t in pool:
            t.join()
        return time.perf_counter() - start

    serial = statistics.median(run(1) for _ in range(reps))
    return serial / statistics.median(run(threads) for _ in range(reps))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cpu", type=int, default=2, help="the CPU the one-core figures are pinned to")
    parser.add_argument("--threads", type=int, default=16)
    parser.add_argument("--reps", type=int, default=5)
    args = parser.parse_args()

    texts = real_texts()
    two_kb = two_kb_input(texts)
    workdir = tempfile.mkdtemp(prefix="qx_call_")
    path = os.path.join(workdir, "two_kb.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write(two_kb)

    rows = [("import alone (fresh process)", *wall_and_cpu(import_ms(args.cpu), 1)),
            ("import + first 2 KB call (fresh process)", *wall_and_cpu(first_call_ms(path, args.cpu), 1))]

    import quellarix

    os.sched_setaffinity(0, {args.cpu})
    rows.append(("2 KB call after the first", *wall_and_cpu(later_call_ms(quellarix, two_kb), 3)))
    os.sched_setaffinity(0, range(os.cpu_count()))

    # Files of at most 1 MiB, so that every call stays on the sequential road
    # and the threads, not the library's own pool, carry the parallel work.
    jobs = [t for t in texts if len(t.encode()) <= 1 << 20]
    total_mb = sum(len(t.encode()) for t in jobs) / 1e6
    serial = statistics.median(serial_seconds(quellarix, jobs) for _ in range(args.reps))
    threaded = statistics.median(threaded_seconds(quellarix, jobs, args.threads) for _ in range(args.reps))
    rows.append(("compress+decompress, one thread", f"{total_mb / serial:.1f} MB/s",
                 f"{len(jobs)} real files, {total_mb:.2f} MB"))
    rows.append((f"compress+decompress, {args.threads} threads", f"{total_mb / threaded:.1f} MB/s",
                 f"{serial / threaded:.2f}x one thread, {len(os.sched_getaffinity(0))} CPUs"))
    rows.append((f"machine: hashing, {args.threads} threads", f"{capacity_ratio(args.threads, args.reps):.2f}x",
                 "one thread's rate: the parallelism the machine gives now"))

    width = max(len(r[0]) for r in rows)
    for name, figure, note in rows:
        print(f"{name:<{width}}  {figure:>12}  {note}")


if __name__ == "__main__":
    main()
