"""Multi-MB real svn outputs, and the svn backend's figures on them with the
version-control plugin's AI-compact mode on beside it off.

A seeded history (authors, dates, messages, edits to a few hundred C files)
is written as a dump file and loaded with svnadmin into a file:// repository
in a scratch directory; svn itself then prints the outputs measured:

    svn log -v  over the whole repository
    svn diff    of trunk between an early revision and the last

Needs subversion (apt-get install subversion). Run from the project root on
a Release build:

    PYTHONPATH=build/python /usr/bin/python3 bench/svn_outputs.py [--revisions 5000] [--keep DIR]

It prints each output's size, the module's whole-call figures (the module's
compress leaves the AI-compact mode off), and runs build/quellarix_bench's
Svn cases on the same files: the plugin alone and the whole pipeline, mode
off and mode on, with MB/s, out_ratio (output bytes over input bytes) and
token_reduction (1 - output tokens over input tokens, tokens counted as the
document's metadata counts them)."""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

AUTHORS = ["alice", "bob", "carol", "dmitri", "eun-ji", "farah", "gustavo", "hiro"]
VERBS = ["Fix", "Add", "Remove", "Rename", "Simplify", "Document", "Speed up", "Guard", "Split", "Merge"]
THINGS = ["the record reader", "buffer growth", "the lexer state", "error paths", "the cache",
          "option parsing", "the test harness", "locale handling", "the index writer", "retries"]
DETAILS = ["Found by the fuzzer.", "Reviewed by the team.", "See the mailing list thread.",
           "No behaviour change.", "Keeps the old flag working.", "Measured on the nightly set."]
DIRS = ["src/core", "src/io", "src/net", "src/util", "lib/parse", "lib/store", "tests/unit", "tools"]


def c_line(rng):
    kind = rng.random()
    name = rng.choice(["count", "size", "limit", "offset", "state", "flags", "index", "total"])
    if kind < 0.3:
        return f"  int {name}_{rng.randrange(100)} = {rng.randrange(1000)};\n"
    if kind < 0.55:
        return f"  if ({name} > {rng.randrange(64)}) {{ return {name} - {rng.randrange(9)}; }}\n"
    if kind < 0.75:
        return f"  {name} = update_{name}({name}, {rng.randrange(32)});\n"
    if kind < 0.9:
        return f"  /* {rng.choice(THINGS)}: {rng.choice(DETAILS).lower()} */\n"
    return "\n"


class History:
    """The repository's files and the dump records of its revisions."""

    def __init__(self, seed, files, lines):
        self.rng = random.Random(seed)
        self.files = {}
        self.paths = [f"trunk/{self.rng.choice(DIRS)}/m{i:04d}.c" for i in range(files)]
        self.lines = lines
        self.t = 1_672_560_000  # 2023-01-01

    def date(self):
        self.t += self.rng.randrange(60, 7200)
        return time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(self.t)) + f".{self.rng.randrange(10**6):06d}Z"

    def message(self):
        first = f"{self.rng.choice(VERBS)} {self.rng.choice(THINGS)}"
        extra = [self.rng.choice(DETAILS) for _ in range(self.rng.choice([0, 0, 1, 2]))]
        return "\n".join([first, *([""] + extra if extra else [])])

    def new_text(self):
        return "".join(c_line(self.rng) for _ in range(self.lines))

    def edit(self, text):
        rows = text.splitlines(keepends=True)
        for _ in range(self.rng.randrange(1, 5)):
            at = self.rng.randrange(len(rows) + 1)
            action = self.rng.random()
            if action < 0.6 and at < len(rows):
                rows[at] = c_line(self.rng)
            elif action < 0.85:
                rows.insert(at, c_line(self.rng))
            elif at < len(rows) and len(rows) > 10:
                del rows[at]
        return "".join(rows)


def props(pairs):
    body = b""
    for k, v in pairs:
        kb, vb = k.encode(), v.encode()
        body += b"K %d\n%s\nV %d\n%s\n" % (len(kb), kb, len(vb), vb)
    return body + b"PROPS-END\n"


def revision(out, number, pairs):
    p = props(pairs)
    out.write(b"Revision-number: %d\nProp-content-length: %d\nContent-length: %d\n\n%s\n"
              % (number, len(p), len(p), p))


def node(out, path, kind, action, text=None, with_props=False):
    out.write(b"Node-path: %s\nNode-kind: %s\nNode-action: %s\n" % (path.encode(), kind, action))
    p = props([]) if with_props else b""
    t = text.encode() if text is not None else b""
    if with_props:
        out.write(b"Prop-content-length: %d\n" % len(p))
    if text is not None:
        out.write(b"Text-content-length: %d\n" % len(t))
    out.write(b"Content-length: %d\n\n%s%s\n\n" % (len(p) + len(t), p, t))


def write_dump(path, revisions, files, lines, seed):
    h = History(seed, files, lines)
    with open(path, "wb") as out:
        out.write(b"SVN-fs-dump-format-version: 2\n\nUUID: 0b5e7d1c-2f44-4a8e-9c31-7e6a5b4d3c21\n\n")
        revision(out, 0, [("svn:date", h.date())])
        revision(out, 1, [("svn:author", "alice"), ("svn:date", h.date()), ("svn:log", "Create the layout")])
        dirs = {"trunk", "branches", "tags"}
        for p in h.paths:
            parts = p.split("/")[:-1]
            dirs.update("/".join(parts[:i]) for i in range(1, len(parts) + 1))
        for d in sorted(dirs, key=lambda d: (d.count("/"), d)):
            node(out, d, b"dir", b"add", with_props=True)
        for n in range(2, revisions + 1):
            revision(out, n, [("svn:author", h.rng.choice(AUTHORS)), ("svn:date", h.date()),
                              ("svn:log", h.message())])
            touched = h.rng.sample(h.paths, h.rng.choice([1, 1, 2, 3, 4, 6, 9, 14]))
            for p in sorted(touched):
                if p in h.files:
                    h.files[p] = h.edit(h.files[p])
                    node(out, p, b"file", b"change", text=h.files[p])
                else:
                    h.files[p] = h.new_text()
                    node(out, p, b"file", b"add", text=h.files[p], with_props=True)


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--revisions", type=int, default=9000)
    ap.add_argument("--files", type=int, default=1000)
    ap.add_argument("--lines", type=int, default=80)
    ap.add_argument("--seed", type=int, default=40)
    ap.add_argument("--keep", help="write the outputs to this directory and keep them")
    args = ap.parse_args()
    if shutil.which("svnadmin") is None:
        sys.exit("svnadmin not found: apt-get install subversion")

    scratch = tempfile.mkdtemp(prefix="qx-svn-bench-")
    outdir = args.keep or scratch
    os.makedirs(outdir, exist_ok=True)
    env = dict(os.environ, LC_ALL="C", TZ="UTC")
    try:
        dump = os.path.join(scratch, "history.dump")
        write_dump(dump, args.revisions, args.files, args.lines, args.seed)
        repo = os.path.join(scratch, "repo")
        run(["svnadmin", "create", repo])
        with open(dump, "rb") as f:
            run(["svnadmin", "load", "-q", "--no-flush-to-disk", repo], stdin=f)
        url = "file://" + repo
        outputs = {}
        for name, cmd in [("log", ["svn", "log", "-v", url]),
                          ("diff", ["svn", "diff", "-r", f"{args.revisions // 10}:HEAD", url + "/trunk"])]:
            text = run(cmd, capture_output=True, env=env).stdout
            path = os.path.join(outdir, f"svn_{name}.txt")
            with open(path, "wb") as f:
                f.write(b"svn " + " ".join(cmd[1:]).encode() + b"\n" + text)
            outputs[name] = path
            print(f"{name}: {os.path.getsize(path) / 2**20:.2f} MiB  ({' '.join(cmd[:3])} ...)")

        try:
            import quellarix
            import json
            for name, path in outputs.items():
                text = open(path, encoding="utf-8").read()
                start = time.perf_counter()
                doc = json.loads(quellarix.compress(text))
                took = time.perf_counter() - start
                m = doc["metadata"]
                print(f"module {name} (mode off): {len(text) / 2**20 / took:.1f} MiB/s, "
                      f"token_reduction {1 - m['compressed_tokens'] / max(1, m['original_tokens']):.3f}")
        except ImportError:
            print("(quellarix module not on PYTHONPATH: module figures skipped)")

        bench = os.path.join("build", "quellarix_bench")
        if os.path.exists(bench):
            run([bench, "--benchmark_filter=Svn", "--benchmark_min_time=1"],
                env=dict(env, QX_SVN_LOG_INPUT=outputs["log"], QX_SVN_DIFF_INPUT=outputs["diff"]))
        else:
            print("build/quellarix_bench not found: build with QX_BUILD_TESTS=ON")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
