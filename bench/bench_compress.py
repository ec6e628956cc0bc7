"""Whole-call throughput and memory of compress/decompress on generated and
bundled inputs. Run from the project root on a Release build:
    PYTHONPATH=build/python /usr/bin/python3 bench/bench_compress.py"""
import json
import os
import random
import subprocess
import sys
import tempfile
import time

import quellarix


def realistic_log(size, seed=1):
    """A mixed build/service log: compiler lines, downloads, paths, JSON
    records, stack frames, warnings and blank lines."""
    rng = random.Random(seed)
    parts, total, i = [], 0, 0
    while total < size:
        i += 1
        line = rng.choice([
            f"[{i}] compiling module_{rng.randrange(50)}\n",
            "Downloading artifacts from the cache server, please wait\n",
            f"/usr/bin/gcc -DDEBUG -O2 -c src/m{rng.randrange(30)}.c -o build/m.o\n",
            f"cp /home/user/project/src/file{rng.randrange(200)}.c /tmp/out/\n",
            '{"level":"info","id":%d,"msg":"ok"}\n' % i,
            f"\tat com.example.Service.method(Service.java:{rng.randrange(400)})\n",
            f"warning: unused variable 'x{rng.randrange(9)}' [-Wunused]\n",
            "\n",
            f"line {i} value={rng.randrange(10**9)}\n",
        ])
        parts.append(line)
        total += len(line)
    return "".join(parts)


def coloured_log(size, seed=2):
    """The realistic log as a terminal shows it: levels and paths in colour."""
    rng = random.Random(seed)
    colours = ["\x1b[32m", "\x1b[33m", "\x1b[1;31m", "\x1b[36m"]
    lines = realistic_log(size, seed).splitlines(True)
    return "".join(f"{rng.choice(colours)}{line[:-1]}\x1b[0m\n" if rng.random() < 0.6 else line
                   for line in lines)


def look_alike_rows(size):
    """Pipe-separated rows as sqlite3's list mode prints them, some of which
    begin like the database-log plugin's compact rows."""
    parts, total, i = [], 0, 0
    while total < size:
        i += 1
        line = f"{['PG', 'MY', 'REDIS', 'pgbouncer'][i % 4]}|{5000 + i % 300}|up|replica {i}\n"
        parts.append(line)
        total += len(line)
    return "".join(parts)


def make_inputs():
    return {
        "sample build.log": open("samples/build.log", encoding="utf-8").read(),
        "realistic log 64 KiB": realistic_log(64 << 10),
        "realistic log 1 MiB": realistic_log(1 << 20),
        "realistic log 8 MiB": realistic_log(8 << 20),
        "realistic log 64 MiB": realistic_log(64 << 20),
        "repeated lines 1 MiB": "lorem ipsum dolor sit amet abcd\n" * 32768,
        "coloured log 8 MiB": coloured_log(8 << 20),
        "look-alike rows 1 MiB": look_alike_rows(1 << 20),
    }


def peak_of_call(text):
    """Peak resident memory of one compress call in a fresh interpreter, over
    what was resident just before it (the interpreter and the input string):
    the call's own working memory and the returned document together."""
    # VmHWM belongs to the process image (ru_maxrss would carry the parent's
    # peak over the fork); writing 5 to clear_refs restarts it at the current
    # resident size, so reading the input file does not count.
    code = ("import sys,quellarix\n"
            "def status(key):\n"
            "    for line in open('/proc/self/status'):\n"
            "        if line.startswith(key): return int(line.split()[1])\n"
            "t=open(sys.argv[1],encoding='utf-8').read()\n"
            "open('/proc/self/clear_refs','w').write('5')\n"
            "b=status('VmRSS:');d=quellarix.compress(t);print(status('VmHWM:')-b)")
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".log") as f:
        f.write(text)
        f.flush()
        out = subprocess.run([sys.executable, "-c", code, f.name], capture_output=True,
                             text=True, check=True, env=dict(os.environ))
    return int(out.stdout) / 1024


def measure(fn, repeat):
    best = float("inf")
    result = None
    for _ in range(repeat):
        start = time.perf_counter()
        result = fn()
        best = min(best, time.perf_counter() - start)
    return best, result


def main():
    print(f"{'input':24} {'bytes':>10} {'compress':>10} {'MB/s':>8} {'decompress':>11} "
          f"{'ratio':>7} {'tok ratio':>9} {'exact':>6} {'peak MiB':>9} {'x input':>8}")
    for name, text in make_inputs().items():
        size = len(text.encode())
        repeat = 5 if size < 4_000_000 else 2 if size < 32_000_000 else 1
        t_c, doc = measure(lambda: quellarix.compress(text), repeat)
        t_d, back = measure(lambda: quellarix.decompress(doc), repeat)
        meta = json.loads(doc)["metadata"]
        peak = peak_of_call(text)
        print(f"{name:24} {size:>10} {t_c * 1000:>8.1f}ms {size / t_c / 1e6:>8.1f} "
              f"{t_d * 1000:>9.1f}ms {meta['compression_ratio']:>7.3f} "
              f"{meta['token_ratio']:>9.3f} {str(back == text):>6} {peak:>9.1f} "
              f"{peak * 1048576 / size:>8.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
