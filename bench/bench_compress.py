"""Whole-call throughput and memory of compress/decompress on generated and
bundled inputs. Run: PYTHONPATH=build/python /usr/bin/python3 bench/bench_compress.py"""
import json
import resource
import sys
import time

import quellarix


def make_inputs():
    sample = open("samples/build.log", encoding="utf-8").read()
    build_log = "".join(
        f"[{i:05d}] gcc -O2 -c src/module_{i % 40}.c -o build/module_{i % 40}.o\n"
        f"src/module_{i % 40}.c:{i % 300}:5: warning: unused variable 'x{i % 7}'\n"
        for i in range(20000))
    return {
        "sample build.log": sample,
        "repeated lines 1 MiB": "lorem ipsum dolor sit amet abcd\n" * 32768,
        "compiler log ~3 MiB": build_log,
        "unique lines 8 MiB": "".join(f"line {i} value={i * 7919 % 100003}\n" for i in range(400000)),
    }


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
          f"{'ratio':>7} {'tok ratio':>9} {'exact':>6}")
    for name, text in make_inputs().items():
        size = len(text.encode())
        repeat = 5 if size < 4_000_000 else 2
        t_c, doc = measure(lambda: quellarix.compress(text), repeat)
        t_d, back = measure(lambda: quellarix.decompress(doc), repeat)
        meta = json.loads(doc)["metadata"]
        print(f"{name:24} {size:>10} {t_c * 1000:>8.1f}ms {size / t_c / 1e6:>8.1f} "
              f"{t_d * 1000:>9.1f}ms {meta['compression_ratio']:>7.3f} "
              f"{meta['token_ratio']:>9.3f} {str(back == text):>6}")
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(f"peak resident memory: {peak:.0f} MiB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
