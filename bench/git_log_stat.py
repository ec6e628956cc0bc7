"""A multi-MB real `git log --stat` and the git backend's log route on it,
with the AI-compact mode on beside the mode off. git writes the log: a
scratch repository gets a seeded history through `git fast-import` (the
same seed gives the same bytes), and `git log --stat` runs over it. Run from
the project root on a Release build:

    /usr/bin/python3 bench/git_log_stat.py [--commits 9000] [--out FILE]

It runs build/quellarix_bench's GitLog cases on the file: the version-control
plugin on the whole log as one slice with the mode on and off (on this log
the log route's show branch runs, since a full log with stat lines also
reads as git show output), and the log entry point alone. Throughput is in bytes_per_second; out_ratio is output
bytes over input bytes, and token_reduction the share of estimated tokens
(bytes / 4, as the output metadata counts them) the route saves."""
import argparse
import os
import random
import subprocess
import sys
import tempfile

AUTHORS = [("Jane Roe", "jroe@example.org"), ("Ann Lee", "ann.lee@example.org"),
           ("Build Bot", "build-bot@ci.example.org"), ("Raj Patel", "raj@example.org"),
           ("Mia Wong", "mwong@example.org")]
VERBS = ["Fix", "Add", "Refactor", "Handle", "Document", "Speed up", "Remove", "Test", "Rename"]
THINGS = ["parser", "cache eviction", "retry loop", "config loader", "status output", "empty input",
          "path joining", "error message", "thread pool", "JSON writer", "log rotation", "CLI flags"]
DIRS = ["src/core", "src/net", "src/cli", "src/storage", "tests/unit", "tests/integration", "docs", "tools"]


def fast_import_stream(commits, seed):
    rng = random.Random(seed)
    files = [f"{rng.choice(DIRS)}/{rng.choice(THINGS).replace(' ', '_')}_{i}.rs" for i in range(400)]
    contents = {}
    out = []
    t = 1_700_000_000
    for n in range(commits):
        name, mail = rng.choice(AUTHORS)
        t += rng.randrange(60, 7200)
        subject = f"{rng.choice(VERBS)} {rng.choice(THINGS)}"
        body = ""
        if rng.random() < 0.4:
            body = "\n\n" + " ".join(rng.choice(THINGS) for _ in range(rng.randrange(6, 24))) + "."
        message = (subject + body + "\n").encode()
        out.append(b"commit refs/heads/main\n")
        out.append(f"mark :{n + 1}\nauthor {name} <{mail}> {t} +0000\ncommitter {name} <{mail}> {t} +0000\n".encode())
        out.append(b"data %d\n" % len(message) + message)
        if n > 0:
            out.append(b"from :%d\n" % n)
        for path in rng.sample(files, rng.randrange(1, 6)):
            lines = contents.setdefault(path, [])
            for _ in range(rng.randrange(1, 12)):
                if lines and rng.random() < 0.3:
                    lines.pop(rng.randrange(len(lines)))
                else:
                    lines.insert(rng.randrange(len(lines) + 1), f"let v{rng.randrange(10**6)} = {rng.random():.6f};")
            data = ("\n".join(lines) + "\n").encode()
            out.append(f"M 100644 inline {path}\n".encode() + b"data %d\n" % len(data) + data)
        out.append(b"\n")
    return b"".join(out)


def write_log(path, commits, seed):
    with tempfile.TemporaryDirectory() as repo:
        env = dict(os.environ, GIT_CONFIG_NOSYSTEM="1", HOME=repo, LC_ALL="C")
        subprocess.run(["git", "init", "-q", "-b", "main", repo], check=True, env=env)
        subprocess.run(["git", "-C", repo, "fast-import", "--quiet"], input=fast_import_stream(commits, seed),
                       check=True, env=env)
        log = subprocess.run(["git", "-C", repo, "log", "--stat", "main"], check=True, env=env,
                             capture_output=True).stdout
    with open(path, "wb") as f:
        f.write(b"git log --stat\n" + log)
    return len(log)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--commits", type=int, default=9000)
    ap.add_argument("--seed", type=int, default=38)
    ap.add_argument("--out", default=os.path.join(tempfile.gettempdir(), "qx_git_log_stat.txt"))
    args = ap.parse_args()
    size = write_log(args.out, args.commits, args.seed)
    print(f"git log --stat: {args.commits} commits, {size / 1048576:.2f} MiB -> {args.out}")
    bench = os.path.join("build", "quellarix_bench")
    if not os.path.exists(bench):
        print("build/quellarix_bench not found: build the project first", file=sys.stderr)
        return 1
    env = dict(os.environ, QX_GIT_LOG_INPUT=args.out)
    return subprocess.run([bench, "--benchmark_filter=GitLog", "--benchmark_min_time=2"], env=env).returncode


if __name__ == "__main__":
    sys.exit(main())
