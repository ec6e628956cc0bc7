#!/usr/bin/env python3
"""Bounded work on one long line: the slicer never cuts a line, so a text
written as one line (no line feed, or a progress line redrawn with "\\r")
must cost about what the same text with a line feed after each of its
repeated units costs: at most three times, in instructions. The shapes,
each a unit repeated to the size:

  a  quoted private-key begin markers   x '-----BEGIN PRIVATE KEY-----' y
  b  unquoted begin markers, no end     x -----BEGIN PRIVATE KEY----- y
  c  masked assignments                 password=Qp1x7Rk token: Tk1z9 secret=1Sv4
  d  a progress line redrawn with "\\r"  Fetching registry index token: Qz7rTok3n (attempt)
  e  masked assignments, each value     password=Qp1x{n}Rk token: Tk{n}z9 secret=1Sv{n}
     its own (n counts the units)
  f  a begin marker after a header's    X-Key: -----BEGIN PRIVATE KEY-----
     name, a header line after it       X-Fingerprint: SHA256:nThbg6kX...
     (two lines a unit, written with line feeds only: each marker begins a
     key cut short, whose walk over the "Name: value" lines must stop at
     the next marker; its figures are read across the sizes, per MiB)
  g  connection-string pairs of a       uid=svc;Server=tcp:db.example.org;AccountKey=...;
     settings dump, a SAS URL's masked   BlobUrl=https://...?sv=2021-08-06&sp=rl&sig=...;
     signature among them
  h  commands logged with no separator  [run] docker login -u ci registry --password-stdin
     between them                        [run] sshpass -pQz7SshPass ssh deploy@host uptime
  i  MySQL clients a container and a    docker exec db mysql -uroot -pQz7DbPass shop
     host run, with no separator         ssh deploy@db mysql -pQz7SshDbPass
  j  a flat map of distinct keys (a      Name{n}: value {n}
     settings or translation dump; one
     line a unit, line feeds only, read
     across the sizes per MiB like f)
  k  a connection string's braced        Server=s;Pwd={x;Server=t;Pwd=Qz7Pw;
     password never closed, a password
     after it
  l  the same of an Azure key            AccountName=a;AccountKey={x;AccountKey=Qz7Key;
  m  the same before the string's key    "Pwd={x;Server=t;Pwd=Qz7Pw;Server=s;"
  n  whole private keys written with     -----BEGIN PRIVATE KEY----- MIIEvQ... ...
     blanks for line breaks              -----END PRIVATE KEY-----
  o  private keys in JSON strings, as    {"name":"tls","key":"-----BEGIN PRIVATE KEY-----\\nMIIE...
     `jq -c` writes a state file         \\n-----END PRIVATE KEY-----\\n"}
     (units parted by commas)
  p  begin markers each followed by      -----BEGIN PRIVATE KEY----- MIIEvQIBADANBgkqhkiG9w0B
     material, no end marker
  q  begin markers that only name a key  GPG_KEY: -----BEGIN PGP PRIVATE KEY BLOCK----- is set
     (half the size), then ordinary text  INFO worker ConnectionPoolManager resumed after 12 ms
     (the other half): two parts, so two
     long lines in the one-line form
  r  error lines with paths, as a build  ERROR: failed to copy /home/ci/build/out/mod{n}/file{n}.o: permission denied
     log whose line feeds were lost (the
     path plugin rewrites them, the error
     net reads the line's words)
  s  the same after a private key cut    x '-----BEGIN PRIVATE KEY----- MIIEvQIBADANBgkqhkiG9w0B
     short in a string (a part written   ERROR: failed to copy /home/ci/build/out/mod{n}/file{n}.o: permission denied
     once, on a line of its own)
  t  a failed link that echoes its      g++ -o app main.o
     libraries: the command's line,      /usr/lib/x86_64-linux-gnu/mod{n}/x.so ...
     each library in a directory of      collect2: error: ld returned 1 exit status
     its own (one reference each),
     linker's last line once
  u  r after a begin marker with no    x '-----BEGIN PRIVATE KEY-----
     material (a part written once, on   ERROR: failed to copy /home/ci/build/out/mod{n}/file{n}.o: permission denied
     a line of its own)
  v  begin markers each glued to the    -----BEGIN EC PRIVATE KEY-----MHcCAQEEIKYj...%
     bytes `head -c` left of a key, a
     prompt's "%" after them
  w  a begin marker, the next line a    -----BEGIN EC PRIVATE KEY-----
     key's bytes `head -c` cut, a        MHcCAQEEIKYj...ci@host ~ % ls
     prompt glued to them (two lines a
     unit, line feeds only, read across
     the sizes per MiB like f)
  x  the same, a truncation mark glued  -----BEGIN EC PRIVATE KEY-----
                                         MHcCAQEEIKYj...… [truncated 2048 bytes]
  y  a begin marker (once, on a line    -----BEGIN EC PRIVATE KEY-----
     of its own), then the bytes `head   MHcCAQEEIKYj...(truncated) PS C:\ci> MHcCAQEEIKYj...... MHcCAQEEIKYj...%
     -c` left glued to marks and
     prompts, over and over
  z  MySQL clients a wrapper runs, a    stdbuf -oL mysql -uroot -pQz7A{n} systemd-run -u mysql ls -plh
     wrapper's option named like one,    sudo sh -c 'mysql -uroot -pQz7B;mysql -uroot -pQz7C'
     a shell string a wrapper runs, a    mysql -h db -pQz7Old -pQz7New shop
     password given twice; no separator
     between the commands

A shape may have several parts (a list of them in SHAPES), each its own
unit repeated to its share of the size, or written once; in a one-line
form each part is a line of its own.

Each shape at each size is written in up to three ways: "one line", each
unit followed by a blank ("\\r" for d), no line feed at all; "closed", the
same with a line feed for its last byte, written for d only (its redraws
are then one line: a lone carriage return ends a line only after the last
line feed; without it each redraw is a line of its own); "line feeds", a
line feed after every unit. Every text holds whole units, the fewest that
reach the size.

For each text it reports the instructions (callgrind) of one compress call
through the module, on one thread (the process pinned to one processor, so
the pool has one thread): the process's count less that of a process that
compresses an empty text. The ratio is a text's count over the line-feed
text's: work bounded by the line keeps it the same at every size. With
--cpu, also the processor seconds of the call (pinned the same way, the
least of --runs runs, each in a fresh process), for the record only: the
host may be shared, and the call's peak memory (VmHWM over the resident
size just before the call, the least of the runs, in MiB).

A run that takes longer than --limit seconds is stopped and shown as
"> N s" (a quadratic shape at 16 MiB takes hours under callgrind). --jobs
runs that many callgrind processes at once, each pinned to a processor of
its own.

Run from the project root with the module built in build/python:

    /usr/bin/python3 bench/long_lines.py [--build DIR] [--shapes abcdefghijklmnopqrstuvwxyz] [--sizes 1,4,16]
                                         [--forms line,closed,lines] [--jobs N] [--limit SECONDS]
                                         [--cpu] [--runs 3] [--keep DIR]
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# (unit, what stands between two units on one line); "{n}" in a unit is
# the unit's number.
# The bytes `head -c 80` leaves of an EC key's first line.
CUT_KEY = "MHcCAQEEIKYjmXEhs5astEpAGAQtx7o4UYe1bP1Agr8t"
SHAPES = {
    "a": ("x '-----BEGIN PRIVATE KEY-----' y", " "),
    "b": ("x -----BEGIN PRIVATE KEY----- y", " "),
    "c": ("password=Qp1x7Rk token: Tk1z9 secret=1Sv4", " "),
    "d": ("Fetching registry index token: Qz7rTok3n (attempt)", "\r"),
    "e": ("password=Qp1x{n}Rk token: Tk{n}z9 secret=1Sv{n}", " "),
    "f": ("X-Key: -----BEGIN PRIVATE KEY-----\nX-Fingerprint: SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8", None),
    "g": ("uid=svc;Server=tcp:db.example.org;AccountKey=Qz7AccKey0123456789abcdefgh==;"
          "BlobUrl=https://shop.blob.core.windows.net/logs/b.txt?sv=2021-08-06&sp=rl&sig=Qz7SigAbc%3D;", " "),
    "h": ("[run] docker login -u ci registry --password-stdin [run] sshpass -pQz7SshPass ssh deploy@host uptime", " "),
    "i": ("docker exec db mysql -uroot -pQz7DbPass shop ssh deploy@db mysql -pQz7SshDbPass", " "),
    "j": ("Name{n}: value {n}", None),
    "k": ("Server=s;Pwd={x;Server=t;Pwd=Qz7Pw;", " "),
    "l": ("AccountName=a;AccountKey={x;AccountKey=Qz7Key;", " "),
    "m": ('"Pwd={x;Server=t;Pwd=Qz7Pw;Server=s;"', " "),
    "n": ("-----BEGIN PRIVATE KEY----- MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7Qx9fA2bT5mRz "
          "8kLw3PnY4vHs6JdE1uGiKoQcVaXyBtN0Zp== -----END PRIVATE KEY-----", " "),
    "o": ('{"name":"tls","key":"-----BEGIN PRIVATE KEY-----\\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7Qx9fA2bT5mRz'
          '\\n8kLw3PnY4vHs6JdE1uGiKoQcVaXyBtN0Zp==\\n-----END PRIVATE KEY-----\\n"}', ","),
    "p": ("-----BEGIN PRIVATE KEY----- MIIEvQIBADANBgkqhkiG9w0B", " "),
    "q": [("GPG_KEY: -----BEGIN PGP PRIVATE KEY BLOCK----- is set", " ", 0.5),
          ("INFO worker ConnectionPoolManager resumed after 12 ms", " ", 0.5)],
    "r": ("ERROR: failed to copy /home/ci/build/out/mod{n}/file{n}.o: permission denied", " "),
    "s": [("x '-----BEGIN PRIVATE KEY----- MIIEvQIBADANBgkqhkiG9w0B", " ", 0),
          ("ERROR: failed to copy /home/ci/build/out/mod{n}/file{n}.o: permission denied", " ", 1)],
    # The command's name on the line before makes the build-log plugin take
    # the line of libraries.
    "t": [("g++ -o app main.o", " ", 0), ("/usr/lib/x86_64-linux-gnu/mod{n}/x.so", " ", 1),
          ("collect2: error: ld returned 1 exit status", " ", 0)],
    "u": [("x '-----BEGIN PRIVATE KEY-----", " ", 0),
          ("ERROR: failed to copy /home/ci/build/out/mod{n}/file{n}.o: permission denied", " ", 1)],
    "v": ("-----BEGIN EC PRIVATE KEY-----" + CUT_KEY + "%", " "),
    "w": ("-----BEGIN EC PRIVATE KEY-----\n" + CUT_KEY + "ci@host ~ % ls", None),
    "x": ("-----BEGIN EC PRIVATE KEY-----\n" + CUT_KEY + "\u2026 [truncated 2048 bytes]", None),
    "y": [("-----BEGIN EC PRIVATE KEY-----", " ", 0),
          (CUT_KEY + "(truncated) PS C:\\ci> " + CUT_KEY + "... " + CUT_KEY + "%", " ", 1)],
    "z": ("stdbuf -oL mysql -uroot -pQz7A{n} systemd-run -u mysql ls -plh sudo sh -c 'mysql -uroot -pQz7B;mysql "
          "-uroot -pQz7C' mysql -h db -pQz7Old -pQz7New shop", " "),
}
FORMS = {"line": "one line", "closed": "closed", "lines": "line feeds"}

CHILD = (
    "import sys, time\n"
    "import quellarix\n"
    "text = open(sys.argv[1], encoding='utf-8', newline='').read()\n"
    "start = time.process_time()\n"
    "quellarix.compress(text)\n"
    "print(time.process_time() - start)\n"
)
# The same call timed, with its peak: writing 5 to clear_refs restarts
# VmHWM at the resident size, so the interpreter and the input do not count.
TIMED = (
    "import sys, time\n"
    "import quellarix\n"
    "def status(key):\n"
    "    for line in open('/proc/self/status'):\n"
    "        if line.startswith(key): return int(line.split()[1])\n"
    "text = open(sys.argv[1], encoding='utf-8', newline='').read()\n"
    "open('/proc/self/clear_refs', 'w').write('5')\n"
    "before = status('VmRSS:')\n"
    "start = time.process_time()\n"
    "quellarix.compress(text)\n"
    "print(time.process_time() - start, (status('VmHWM:') - before) / 1024)\n"
)


def parts_of(shape):
    """A shape's parts as (unit, between, share) triples: a shape of one part
    is written as (unit, between); one of several as a list of parts, each
    repeated to its share of the size (a share of 0: the unit once)."""
    spec = SHAPES[shape]
    return spec if isinstance(spec, list) else [(spec[0], spec[1], 1)]


def make(shape, size, form):
    """The text of one shape, `size` bytes or a little more, in one form.
    The parts of a shape of several follow each other, each a line of its
    own where the form is not line feeds."""
    texts = []
    for unit, between, share in parts_of(shape):
        units, total = [], 0
        while total < size * share or not units:
            units.append(unit.replace("{n}", str(len(units))))
            total += len(units[-1]) + 1
        if form == "lines":
            texts.append("\n".join(units) + "\n")
        else:
            texts.append(between.join(units))
    if form == "lines":
        return "".join(texts)
    spec = SHAPES[shape]
    return "\n".join(texts) + ("\n" if form == "closed" else "" if isinstance(spec, list) else spec[1])


def pinned(cpu, command):
    return ["taskset", "-c", str(cpu)] + command


def instructions(python, env, path, cpu, limit):
    """The process's instructions for one compress of the file's text, or
    None when it ran past `limit` seconds."""
    out_file = path + ".callgrind"
    command = pinned(cpu, ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}",
                           python, "-c", CHILD, path])
    try:
        subprocess.run(command, env=env, capture_output=True, text=True, check=True, timeout=limit)
    except subprocess.TimeoutExpired:
        if os.path.exists(out_file):
            os.remove(out_file)
        return None
    total = 0
    with open(out_file) as f:
        for line in f:
            if line.startswith(("summary:", "totals:")):
                total = int(line.split()[1])
    os.remove(out_file)
    return total


def cpu_seconds(python, env, path, cpu, runs, limit):
    """The least processor seconds and the least peak MiB of `runs` calls;
    (None, None) when one ran past `limit` seconds."""
    best, peak = None, None
    for _ in range(runs):
        try:
            out = subprocess.run(pinned(cpu, [python, "-c", TIMED, path]), env=env, capture_output=True,
                                 text=True, check=True, timeout=limit)
        except subprocess.TimeoutExpired:
            return None, None
        took, mib = (float(field) for field in out.stdout.split())
        best = took if best is None else min(best, took)
        peak = mib if peak is None else min(peak, mib)
    return best, peak


def shown(value, limit, digits=None):
    if value is None:
        return f"> {limit:.0f} s"
    return f"{value:.{digits}f}" if digits is not None else f"{value:,}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--shapes", default="".join(SHAPES))
    parser.add_argument("--sizes", default="1,4,16", help="MiB")
    parser.add_argument("--forms", default="line,closed,lines",
                        help="of line, closed, lines (closed is measured for d only)")
    parser.add_argument("--jobs", type=int, default=1, help="callgrind runs at once")
    parser.add_argument("--limit", type=float, default=3600, help="seconds a run may take")
    parser.add_argument("--cpu", action="store_true", help="processor seconds too")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--keep", help="write the texts to this directory and keep them")
    args = parser.parse_args()

    python = "/usr/bin/python3"
    env = dict(os.environ, PYTHONPATH=os.path.join(os.path.abspath(args.build), "python"))
    cpus = sorted(os.sched_getaffinity(0))
    forms = [f for f in args.forms.split(",") if f]
    cases = []
    for shape in args.shapes:
        for mib in (float(s) for s in args.sizes.split(",")):
            # The line-feed text first: the others are set against it.
            for form in sorted(forms, key=lambda f: f != "lines"):
                if form == "closed" and shape != "d":
                    continue
                if form != "lines" and any(between is None for _, between, _ in parts_of(shape)):
                    continue
                cases.append((shape, mib, form))

    workdir = args.keep or tempfile.mkdtemp(prefix="qx_long_lines_")
    os.makedirs(workdir, exist_ok=True)
    paths = {}
    for shape, mib, form in cases:
        path = os.path.join(workdir, f"{shape}_{mib:g}MiB_{form}.txt")
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(make(shape, int(mib * 1048576), form))
        paths[(shape, mib, form)] = path
    empty = os.path.join(workdir, "empty.txt")
    open(empty, "w").close()

    # The callgrind runs, --jobs of them at a time, each pinned to a
    # processor of its own; the rows come out in order as they end.
    head = "| shape | MiB | text | instructions | against line feeds |" + (" CPU-s | peak MiB |" if args.cpu else "")
    print(head)
    print("|---|---:|---|---:|---:|" + ("---:|---:|" if args.cpu else ""), flush=True)
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        runs = {}
        for n, key in enumerate([None] + cases):
            runs[key] = pool.submit(instructions, python, env, empty if key is None else paths[key],
                                    cpus[n % len(cpus)], args.limit)
        fixed = runs[None].result()
        if fixed is None:
            sys.exit(f"an empty compress took more than {args.limit:.0f} s under callgrind")
        counts = {}
        for shape, mib, form in cases:
            total = runs[(shape, mib, form)].result()
            count = counts[(shape, mib, form)] = None if total is None else total - fixed
            base = counts.get((shape, mib, "lines"))
            ratio = "-" if count is None or not base else f"{count / base:.2f}"
            row = f"| {shape} | {mib:g} | {FORMS[form]} | {shown(count, args.limit)} | {ratio} |"
            if args.cpu:
                took, peak = cpu_seconds(python, env, paths[(shape, mib, form)], cpus[0], args.runs, args.limit)
                row += f" {shown(took, args.limit, 3)} | {shown(peak, args.limit, 1)} |"
            print(row, flush=True)
    if not args.keep:
        for path in list(paths.values()) + [empty]:
            os.remove(path)
        os.rmdir(workdir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
