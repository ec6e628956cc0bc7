#!/usr/bin/env python3
"""Whether two builds of the module write the same documents: compress of
every file given (and of every file under the directories given), decompress
of each document, and decompress of the file itself, compared byte for byte
with `processing_time_ms` set to 0. A change that only makes a call cheaper
must leave them all as they were.

    /usr/bin/python3 bench/same_documents.py --build DIR --build DIR PATH [PATH ...]

Each DIR is a build directory holding python/quellarix*.so. Prints the
files whose outputs differ and exits 1 when any does.
"""
import argparse
import os
import subprocess
import sys

# Run in a fresh interpreter per build (both modules are named quellarix):
# reads the paths from stdin, prints one line per path with the three
# outputs' digests.
CHILD = r"""
import hashlib, re, sys
import quellarix
TIME = re.compile(r'"processing_time_ms":\d+')
def digest(call, text):
    try:
        out = call(text)
    except Exception as e:  # a refusal is an output too
        out = "raised " + type(e).__name__ + ": " + str(e)
    return hashlib.sha256(TIME.sub('"processing_time_ms":0', out).encode("utf-8", "surrogatepass")).hexdigest()
for path in sys.stdin.read().splitlines():
    text = open(path, "rb").read().decode("utf-8", "replace")
    try:
        document = quellarix.compress(text)
    except Exception as e:
        document = "raised " + type(e).__name__
    print(path, digest(lambda t: document, text), digest(quellarix.decompress, document),
          digest(quellarix.decompress, text), flush=True)
"""


def files_of(paths):
    out = []
    for path in paths:
        if os.path.isdir(path):
            for dirpath, dirnames, filenames in os.walk(path):
                dirnames.sort()
                out += [os.path.join(dirpath, name) for name in sorted(filenames)]
        else:
            out.append(path)
    return out


def digests(build, files):
    env = dict(os.environ, PYTHONPATH=os.path.join(build, "python"))
    out = subprocess.run(["/usr/bin/python3", "-c", CHILD], input="\n".join(files), capture_output=True,
                         text=True, env=env, check=True).stdout
    return {line.rsplit(" ", 3)[0]: line.rsplit(" ", 3)[1:] for line in out.splitlines()}


def builds_and_files(description):
    """The two builds and the files of the command line."""
    parser = argparse.ArgumentParser(description=description.split("\n")[0])
    parser.add_argument("--build", action="append", required=True, help="two build directories")
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    if len(args.build) != 2:
        sys.exit("--build twice: the two builds to compare")
    return args, files_of(args.paths)


def main():
    args, files = builds_and_files(__doc__)
    a, b = (digests(build, files) for build in args.build)
    differ = [path for path in files if a.get(path) != b.get(path)]
    for path in differ:
        kinds = ["compress", "decompress of the document", "decompress of the file"]
        print("differs:", path, ", ".join(k for k, x, y in zip(kinds, a.get(path, [None] * 3),
                                                            b.get(path, [None] * 3)) if x != y))
    print(f"{len(files) - len(differ)} of {len(files)} files: the same documents")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
