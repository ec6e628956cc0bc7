"""Multi-MB real Mercurial output and the hg backend's figures on it, with
the version-control plugin's AI-compact mode off and on. The outputs are
made, not stored: this script builds a scratch repository with Mercurial's
own commit code (Debian's mercurial package; a seeded generator gives the
same history every run), then writes `hg log -v` and `hg diff` of it, each
under its echoed command line. Run from the project root on a Release build:

    /usr/bin/python3 bench/hg_backend.py [--commits 3000] [--work DIR]

It prints the outputs' sizes and runs build/quellarix_bench's Hg cases on
them: the backend's entry point alone (MB/s, byte ratio), the vcs plugin alone on the whole output as one slice (MB/s and the
output/input byte ratio) and the whole pipeline on the sequential road
(MB/s and the estimated tokens in and out), once as the dispatcher picks
plugins and once with the mode's profile naming the route (2 log, 3 diff),
which hands every slice to the vcs plugin."""
import argparse
import os
import random
import subprocess
import sys

WORDS = ("parser reader writer cache index table route backend record line path token "
         "buffer slice window report summary layout config option module client server "
         "request answer stream chunk header footer entry field value count limit").split()
VERBS = "fix add drop tidy rename split merge speed up document test guard cap".split()
AUTHORS = ["Alice Example <alice@example.org>", "Bob Builder <bob@example.org>",
           "Carol <carol@example.org>", "Dave Ops <dave@ops.example.net>",
           "Erin <erin@example.org>", "Frank Lee <frank.lee@example.com>"]
DIRS = ["src/core", "src/plugins/reader", "src/plugins/writer", "tests/unit", "tests/integration", "docs"]


def sentence(rng, words):
    return " ".join(rng.choice(WORDS) for _ in range(words))


def source_file(rng, lines):
    out = []
    for i in range(lines):
        out.append("    let %s_%d = %s(%s, %d);\n" % (rng.choice(WORDS), i, rng.choice(WORDS), rng.choice(WORDS), i))
    return "".join(out)


def build_repository(path, commits, seed=7):
    from mercurial import commands, hg, ui as uimod
    rng = random.Random(seed)
    os.environ["HGPLAIN"] = "1"
    u = uimod.ui.load()
    u.setconfig(b"ui", b"username", b"bench <bench@example.org>")
    commands.init(u, path.encode())
    repo = hg.repository(u, path.encode())
    files = ["%s/%s_%d.rs" % (d, rng.choice(WORDS), i) for i, d in enumerate(DIRS * 30)]
    for f in files:
        os.makedirs(os.path.join(path, os.path.dirname(f)), exist_ok=True)
        with open(os.path.join(path, f), "w") as out:
            out.write(source_file(rng, 200))
    commands.add(u, repo, *[os.path.join(path, f).encode() for f in files])
    commands.commit(u, repo, message=b"Initial import", user=AUTHORS[0].encode(), date=b"1704189600 0")
    for n in range(1, commits):
        changed = rng.sample(files, rng.randint(5, 20))
        for f in changed:
            full = os.path.join(path, f)
            with open(full) as inp:
                lines = inp.readlines()
            for _ in range(rng.randint(1, 4)):
                lines[rng.randrange(len(lines))] = source_file(rng, 1)
            with open(full, "w") as out:
                out.writelines(lines)
        title = "%s the %s %s" % (rng.choice(VERBS).capitalize(), rng.choice(WORDS), rng.choice(WORDS))
        body = "\n".join(sentence(rng, rng.randint(6, 12)) for _ in range(rng.randint(2, 8)))
        message = title + ("\n\n" + body if body else "")
        date = "%d %d" % (1704189600 + n * 1800, rng.choice([0, -3600, 18000]))
        commands.commit(u, repo, message=message.encode(), user=rng.choice(AUTHORS).encode(), date=date.encode())
    return repo


def capture(repo_dir, args, out_path):
    env = dict(os.environ, HGPLAIN="1")
    text = subprocess.run(["hg"] + args, cwd=repo_dir, env=env, check=True, capture_output=True).stdout
    with open(out_path, "wb") as out:
        out.write(("hg %s\n" % " ".join(args)).encode())
        out.write(text)
    return len(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--commits", type=int, default=3000)
    parser.add_argument("--work", default="/tmp/qx-hg-bench")
    args = parser.parse_args()
    repo_dir = os.path.join(args.work, "repo-v2-%d" % args.commits)
    log_path = os.path.join(args.work, "hg_log_v_v2_%d.txt" % args.commits)
    diff_path = os.path.join(args.work, "hg_diff_v2_%d.txt" % args.commits)
    if not (os.path.exists(log_path) and os.path.exists(diff_path)):
        os.makedirs(args.work, exist_ok=True)
        if not os.path.isdir(os.path.join(repo_dir, ".hg")):
            print("building %d commits in %s ..." % (args.commits, repo_dir), flush=True)
            build_repository(repo_dir, args.commits)
        capture(repo_dir, ["log", "-v"], log_path)
        capture(repo_dir, ["diff", "-r", "0", "-r", "tip"], diff_path)
    for path in (log_path, diff_path):
        print("%-45s %6.2f MiB" % (path, os.path.getsize(path) / 1048576))
    bench = os.path.join("build", "quellarix_bench")
    if not os.path.exists(bench):
        sys.exit("build/quellarix_bench is missing: build the project first")
    env = dict(os.environ, QX_HG_LOG_INPUT=log_path, QX_HG_DIFF_INPUT=diff_path)
    subprocess.run([bench, "--benchmark_filter=Hg", "--benchmark_min_time=1"], env=env, check=True)


if __name__ == "__main__":
    main()
