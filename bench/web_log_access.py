"""A multi-MB nginx access log from a seeded load run, and the web_log
plugin's throughput on it. The log is generated, not stored: the same seed
gives the same bytes. Run from the project root on a Release build:

    PYTHONPATH=build/python /usr/bin/python3 bench/web_log_access.py [--mib 4] [--out FILE]

It prints whole-call figures through the module (inputs of 1 MiB and more
take the parallel road) and, when build/quellarix_bench exists, runs its
WebLog cases on the same file: the plugin alone on one thread, and the
pipeline on the sequential and on the parallel road."""
import argparse
import json
import os
import random
import subprocess
import sys
import time

BROWSERS = [
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36",
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/119.0.0.0 Safari/537.36",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.1 Safari/605.1.15",
    "Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0",
    "Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.1 Mobile/15E148 Safari/604.1",
]
BOTS = [
    "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
    "Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)",
    "python-requests/2.31.0", "curl/7.88.1", "Go-http-client/1.1",
]
PROBES = ["/.env", "/wp-login.php", "/wp-admin/setup-config.php", "/.git/HEAD", "/.git/config",
          "/phpmyadmin/index.php", "/admin/config.php", "/backup.sql", "/config.json", "/server-status",
          "/.aws/credentials", "/actuator/env", "/cgi-bin/luci", "/etc/passwd", "/api/.env"]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


class Clock:
    """Request times a load run writes: several requests per second."""

    def __init__(self, rng):
        self.rng, self.t = rng, 1_797_271_000

    def tick(self):
        if self.rng.random() < 0.08:
            self.t += 1
        tm = time.gmtime(self.t)
        return (f"{tm.tm_mday:02d}/{MONTHS[tm.tm_mon - 1]}/{tm.tm_year}:"
                f"{tm.tm_hour:02d}:{tm.tm_min:02d}:{tm.tm_sec:02d} +0000")


def access_log(size, seed=22, request_time=False):
    """nginx "combined" lines (with $request_time appended when asked) of a
    shop under load: browsers with their assets and API calls, probes, bots,
    scanners collecting 404s, runs of 502 from a dead payments upstream, 504s
    from a slow report, 304 revalidations and an ab run."""
    rng = random.Random(seed)
    clock = Clock(rng)
    clients = ([f"10.0.{rng.randrange(4)}.{rng.randrange(2, 250)}" for _ in range(40)] +
               [f"198.51.100.{rng.randrange(1, 250)}" for _ in range(20)] +
               [f"{rng.choice([31, 46, 77, 85, 91, 151, 176, 185, 212])}.{rng.randrange(256)}."
                f"{rng.randrange(256)}.{rng.randrange(1, 255)}" for _ in range(200)])
    scanners = ["203.0.113.45", "203.0.113.77", "192.0.2.66"]
    out, total = [], 0

    def emit(ip, method, path, status, nbytes, referer, ua, seconds):
        nonlocal total
        line = f'{ip} - - [{clock.tick()}] "{method} {path} HTTP/1.1" {status} {nbytes} "{referer}" "{ua}"'
        if request_time:
            line += f" {seconds:.3f}"
        out.append(line + "\n")
        total += len(out[-1])

    while total < size:
        r = rng.random()
        if r < 0.45:
            ip, ua, ref = rng.choice(clients), rng.choice(BROWSERS), "https://shop.example.test/"
            emit(ip, "GET", "/", 200, 171, "https://www.google.com/", ua, rng.random() * 0.004)
            for asset, nbytes in (("/static/app.css", 12320), ("/static/app.js", 65130),
                                  ("/static/logo.png", 4286), ("/favicon.ico", 1150)):
                cached = rng.random() < 0.25
                emit(ip, "GET", asset, 304 if cached else 200, 0 if cached else nbytes, ref, ua, 0.0)
            for _ in range(rng.randrange(1, 5)):
                k = rng.random()
                if k < 0.35:
                    emit(ip, "GET", f"/api/users/{rng.randrange(1000, 99999)}", 200, rng.randrange(60, 900), ref,
                         ua, rng.random() * 0.02)
                elif k < 0.55:
                    emit(ip, "GET", f"/api/orders?page={rng.randrange(1, 9)}", 200, rng.randrange(60, 900), ref,
                         ua, rng.random() * 0.02)
                elif k < 0.65:
                    emit(ip, "GET", f"/api/products/{rng.getrandbits(128):032x}", 200, rng.randrange(60, 900),
                         ref, ua, rng.random() * 0.02)
                elif k < 0.72:
                    emit(ip, "GET", f"/api/search?q={rng.choice(['shoes', 'red+hat', 'lamp'])}", 200, 12, ref, ua,
                         rng.choice([0.05, 0.2, 1.1, 1.3]))
                elif k < 0.82:
                    emit(ip, "POST", "/api/login", 401 if rng.random() < 0.2 else 200, 12, ref, ua, 0.01)
                elif k < 0.92:
                    emit(ip, "POST", "/api/cart/items", 201, 17, ref, ua, 0.01)
                else:
                    emit(ip, "POST", "/api/pay", 502, 559, ref, ua, 0.0)
        elif r < 0.75:
            emit(f"10.0.0.{rng.choice([11, 12])}", "GET", "/healthz", 200, 3, "-",
                 rng.choice(["kube-probe/1.28", "ELB-HealthChecker/2.0"]), 0.0)
        elif r < 0.87:
            emit(rng.choice(clients), "GET", rng.choice(["/", "/robots.txt", "/sitemap.xml", "/api/orders?page=1",
                                                         f"/api/products/{rng.randrange(10000, 99999)}"]),
                 200, rng.randrange(100, 2000), "-", rng.choice(BOTS), rng.random() * 0.01)
        elif r < 0.94:
            ip, ua = rng.choice(scanners), rng.choice(["Mozilla/5.0 zgrab/0.x", "python-requests/2.28.1"])
            for path in rng.sample(PROBES, rng.randrange(3, 9)):
                emit(ip, "GET", path, 404, 153, "-", ua, 0.0)
        elif r < 0.99:
            ip, ua = rng.choice(clients), rng.choice(BROWSERS)
            for _ in range(rng.randrange(3, 8)):
                emit(ip, "POST", "/api/pay", 502, 559, "-", ua, 0.0)
            if rng.random() < 0.3:
                emit(ip, "GET", f"/api/report?month={rng.randrange(1, 13)}", 504, 569, "-", ua, 1.5)
        else:
            for _ in range(rng.randrange(50, 200)):
                emit("10.0.3.9", "GET", "/api/orders?page=1", 200, 81, "-", "ApacheBench/2.3", 0.002)
    return "".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mib", type=float, default=4.0, help="size of the generated log")
    parser.add_argument("--seed", type=int, default=22)
    parser.add_argument("--request-time", action="store_true", help="append $request_time to every line")
    parser.add_argument("--out", default="/tmp/quellarix_web_log_access.log", help="where the log is written")
    parser.add_argument("--no-module", action="store_true", help="only write the log")
    args = parser.parse_args()

    text = access_log(int(args.mib * 1048576), args.seed, args.request_time)
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(text)
    size = len(text.encode())
    print(f"log: {args.out} ({size} bytes, {text.count(chr(10))} lines)")
    if args.no_module:
        return 0

    import quellarix
    from bench_compress import measure
    t_c, doc = measure(lambda: quellarix.compress(text), 3)
    t_d, back = measure(lambda: quellarix.decompress(doc), 3)
    meta = json.loads(doc)["metadata"]
    print(f"module compress   {t_c * 1000:8.1f} ms  {size / t_c / 1e6:7.1f} MB/s  "
          f"token ratio {meta['token_ratio']:.3f}  document {len(doc)} bytes")
    print(f"module decompress {t_d * 1000:8.1f} ms  restored {len(back)} bytes")

    bench = os.path.join("build", "quellarix_bench")
    if os.path.exists(bench):
        env = dict(os.environ, QX_WEB_LOG_INPUT=args.out)
        subprocess.run([bench, "--benchmark_filter=WebLog"], env=env, check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
