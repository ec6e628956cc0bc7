#!/usr/bin/env python3
"""What one build masks or loses that another does not, over any set of text
files: every mask added or lost and every input line lost, with the lines
around it and both builds' versions.

Run from the project root:

    /usr/bin/python3 bench/mask_changes.py OLD NEW [PATH ...] [--git-log [REPO]] [--piece-kib 1024]
                                           [--jobs 3] [--timeout 300] [--context 2] [--max-hunks 10]
                                           [--all] [--runaway 60] [--width 160]

OLD and NEW (called A and B in the report) are builds: a build directory
(its python/ holds the module), the module's directory itself or a source
tree with its build in build/. Each is loaded in child processes of its own
(/usr/bin/python3 with PYTHONPATH set to it; two builds of one module cannot
share an interpreter); a child takes one file at a time, compresses it,
restores the document and writes the restored text to a scratch directory.
A build that fails to import stops the run before any file; a file that
takes a child more than --timeout seconds, or fails in it, is left out of
the comparison and listed. At most --jobs children run at once.

Inputs: each PATH (a directory is read recursively, .git directories and
files holding a NUL byte left out), tests/fixtures/real when no PATH is
given (give /dev/null for none); decoded as soundness_report.py decodes
them. --git-log runs `git -C REPO log -p --no-color` (REPO defaults to the
repository this script is in) into the scratch directory and adds it, cut
where a commit begins into pieces of at least --piece-kib KiB, each
compressed in a call of its own; line numbers in a piece are those of the
whole log. A mask cannot run past the end of its piece, so the cut decides
how long a runaway mask can get: --piece-kib 0 gives the whole log to one
call (the parallel road; this repository's 16 MB took about a minute with
the comparison). The scratch directory is removed at the end; nothing is
written into a repository.

The comparison is over the restored texts, not the compact ones: a mask is
irreversible, so the restore shows it where the compact text put it, and
the restore is otherwise as close to the input as the build can make it, so
it lines up with the input line by line, where the compact text's
references and repeat tokens do not; what the restore does not hold is what
the reader lost. Each build's restore is aligned with the input on its own
(lines compared without terminal colour codes and trailing blanks): the
lines the two share in order anchor the alignment, and the lines between
two anchors are placed so that the most of them are equal, alike (the same
but for blanks, one inside the other, half the words in common) or masked.
The order is kept: a line the restore moves elsewhere counts as lost where
it was. Each input line comes out in one of these states:

  held      the restore has the line as it was
  changed   the restore has a line much like it in its place (re-indented,
            a time stamp taken off) that shows no mask the input did not
  masked    a restored line in its place shows a mask marker the input did
            not (the markers count_masks counts: none that a legend line
            names, as in "[SEC]="); the text between and around its markers
            is found in the input from this line on, so a mask whose hidden
            text runs over lines N to M covers them all: it shows on line N,
            and lines N+1 to M are hidden by it
  lost      the restore holds nothing for it: hidden by a mask, or dropped

The two builds differ on a line where its states differ, or where both
changed or masked it but differently; neighbouring lines that differ make
one difference. A mask (a restored line showing new markers, and the input
lines it covers) that only B shows is a mask added, one that only A shows a
mask lost: a mask that moves or grows counts as one lost and one added.
Error lines (by soundness_report.py's test of the error lines it keeps) are
counted among the lines lost and marked E in the listing.

Each difference is sorted line by line by what one build hides there and
the other does not (the text between and around a mask's markers, found in
the input as the alignment found it), judged by the input's own shape and
never by either build's rules:

  key material readable in X   a stretch of a private key, hidden by the
            other build and shown by X: a begin marker (-----BEGIN ...
            PRIVATE KEY-----) and the lines after it while each is armour (a
            header such as Proc-Type:, the blank line after them, a =XXXX
            checksum) or base64 runs (two characters or more, none a word,
            a number or a hexadecimal digest such as a git object id) in the
            frames text gives them (a diff's sign, indentation, quotes,
            escaped line breaks, string concatenation, the strings of a
            list, strings code joins with "+ tag +", a log's time stamp, a
            trace's "+" or an echo after a prompt before each of its lines),
            up to its end marker: the markers and all between them, frames
            included, are the key's. A key without an end marker ends with
            its material, at a blank line, or where the string that holds
            it closes (its quote maybe escaped), and is a key with 8
            characters of material or more; so is the material an end
            marker closes with no begin marker above it (a line of other
            text, an error line, parts it from its begin marker). A begin
            marker that no material follows (quoted in code or prose, or
            before "OK" or a time) opens no key, nor does one with code or
            words before its end marker
  credential readable in X     a credential on the line, hidden by the other
            build and shown by X: the value after a secret's name (password,
            token, api_key, Pwd, ...; also on the line after "name:
            DB_PASSWORD", '"name": "API_TOKEN",' or a name alone on its
            line, or after an escaped line break, unless left of the item's
            dash; the value of a one-line JSON pair {"name": "API_TOKEN",
            "value": "..."} in either order, its quotes maybe escaped; or a
            shell expansion's default; a braced value, {Qx7real} or
            {{Qx7real}} or {pw2}, not a slot), a token-shaped string
            (ghp_..., AKIA..., hvs..., a JWT, Bearer ..., 20 characters or
            more mixing upper case, lower case and digits that are not the
            words of an identifier, a hexadecimal number nor a named
            digest), a password option's value (a MySQL client's -p where
            the client is the command: at a line's or a string's start, after
            a prompt, a separator, a runner's time stamp, a CI step's dash or
            run key, or a program that runs it (sudo, env, ssh HOST, docker
            exec|run CONTAINER, kubectl exec POD, kubectl run ... --, xargs,
            sh -c, timeout 30, nice -n 10, ...); --password, sshpass -p, a
            registry login's -p, each of curl's -u user:password), a .netrc
            entry's password, a URL's password (a user alone when it is
            token-shaped), a cookie's value, a Kubernetes Secret's data;
            never a placeholder (${X}, $X, %s, {{ .Values.x }}, {pwd}, {0},
            {}, a slot of $"..." or f"...", <x>, [SEC], ***, None, str, the,
            args.password, getpass(), a path, "...") nor an example's
            filling (AKIAXXXXXXXXXXXXXXXX)
  plain text masked in X       a line holding no credential and no key
            material that a mask of X covers and no mask of the other does,
            or text a mask of X alone covers apart from the credential or
            key on its line (code, a commit's header, a diffstat line,
            prose, an error line; the error lines among them are counted)
  other                        the rest, listed whole with what happened:
            a line one build drops or rewrites and the other keeps, key
            material or a credential one build hides and the other drops,
            a mask that takes the text around key material with the key
            (its frames, or what follows it in its string or list) or text
            beside a credential with it (with what that build alone hides),
            a line both hide alike under masks cut or marked differently
            (left out where the mask that changed shape shows elsewhere in
            the same difference)

A line may be in two kinds (a mask that moved); neighbouring lines of one
difference sorted alike make one part of it, and each part is listed under
its kind. A credential readable in B is one that A hides and B shows: a
mask lost; plain text masked in B is a mask B added over text.

The report prints, in this order: the inputs, and the processors this
process may run on beside the threads each build's pool takes (an input
past 1 MiB takes the parallel road, which cuts it by that number); the
totals (lines lost by each build, the error lines among them, those hidden
by masks, those lost by one build only, masks added and lost), the parts of
the differences of each kind (A / B: the build named in the kind), and the
lines of plain text under any mask of each build, differences or not; every
mask of --runaway lines or more, in either build, with which builds show
it and how many lines of plain text it hides; the files that differ, with
their counts; then each kind with its parts: the input lines in it and
--context lines around it (a long part shows its first and last three
lines), what one build hides and the other shows of a key or credential,
and each build's version of those lines, at most --max-hunks parts of a
kind per file; --all shows every part and every line of each. It prints
input lines as they are, secrets included: keep its output out of the
repository. The time taken goes to stderr, so that two runs over the same
builds and inputs print the same report."""
import argparse
import bisect
import difflib
import os
import queue
import re
import select
import subprocess
import sys
import tempfile
import threading
import time

from soundness_report import ANSI, files_below, is_signal_line, read_input

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
REAL = os.path.join(ROOT, "tests", "fixtures", "real")
PYTHON = "/usr/bin/python3"

# The markers count_masks counts (src/core/redaction/rules.cpp): the rules'
# markers, the user patterns' and the value mask of plugins. A marker that an
# "=" follows names its kind in a legend line and hides nothing.
MARKERS = ("[PK]", "[SEC]", "[DBCRED]", "[AWSKEY]", "[AWSID]", "[GHTOK]", "[BEARER]", "[JWT]", "[LLMKEY]",
           "[UR]", "[REDACTED]")
MASK = re.compile("(?:" + "|".join(re.escape(m) for m in MARKERS) + ")(?!=)")
COMMIT = re.compile(rb"^commit [0-9a-f]{40}", re.MULTILINE)
WORD = re.compile(r"\w+")

# A child serves one build: a line "index<TAB>path" in, the restored text of
# the file in OUT/index and a line "done index seconds" (or "error index
# what") out.
CHILD = r"""
import os, sys, time
import quellarix
sys.path.append(sys.argv[1])
from soundness_report import read_input
out = sys.argv[2]


def pool_threads():
    # The library sizes its pool by oneTBB's limit on parallelism (by default
    # the processors of the affinity mask) and cuts a large input by it; asked
    # of the oneTBB the module loaded, so a limit set on it counts too.
    try:
        import ctypes
        tbb = ctypes.CDLL("libtbb.so.12", mode=os.RTLD_NOLOAD | os.RTLD_LAZY)
        active_value = tbb._ZN3tbb6detail2r127global_control_active_valueEi
        active_value.restype, active_value.argtypes = ctypes.c_size_t, [ctypes.c_int]
        return str(max(1, active_value(0)))  # 0: max_allowed_parallelism
    except (OSError, AttributeError):
        return "?"


print("ready", pool_threads(), quellarix.__file__, flush=True)
for request in sys.stdin:
    k, path = request.rstrip("\n").split("\t", 1)
    start = time.process_time()
    try:
        back = quellarix.decompress(quellarix.compress(read_input(path)))
    except Exception as e:
        print("error", k, type(e).__name__, str(e)[:200].replace("\n", " "), flush=True)
        continue
    with open(os.path.join(out, k), "w", encoding="utf-8", errors="surrogatepass", newline="") as f:
        f.write(back)
    print("done", k, time.process_time() - start, flush=True)
"""

HELD, CHANGED, MASKED, HIDDEN, LOST = "held", "changed", "masked", "hidden", "lost"
# How many places are tried for the end of one mask, and how many restored
# lines after it are looked for in the input.
MAX_TRIED = 2000
MAX_RUN = 30
# How long a child may take to load its build.
LOAD_SECONDS = 120
# The most pairs of lines between two anchors that are placed by dynamic
# programming (in Python: about a second).
MAX_PAIRS = 1000000


# ---- builds and their children ------------------------------------------------------------------

def module_dir(path):
    """The directory holding the module of a build given as that directory,
    a build directory or a source tree."""
    for candidate in (path, os.path.join(path, "python"), os.path.join(path, "build", "python")):
        if os.path.isdir(candidate) and any(f.startswith("quellarix.") and f.endswith(".so")
                                            for f in os.listdir(candidate)):
            return os.path.realpath(candidate)
    sys.exit(f"no quellarix module in {path}, {path}/python or {path}/build/python")


def build_label(module):
    """The commit of the tree the build is in, or the directory's name."""
    top = module
    while top != os.path.dirname(top):
        top = os.path.dirname(top)
        if os.path.exists(os.path.join(top, ".git")):
            out = subprocess.run(["git", "-C", top, "rev-parse", "--short", "HEAD"], capture_output=True, text=True)
            if out.returncode == 0:
                return out.stdout.strip()
            break
    return os.path.basename(os.path.dirname(module)) or module


class Child:
    """One child process of one build, fed one file at a time. Used by one
    thread."""

    def __init__(self, module, out_dir, scratch):
        self.module, self.out_dir, self.scratch = module, out_dir, scratch
        self.proc, self.buffer = None, b""

    def start(self):
        env = dict(os.environ, PYTHONPATH=self.module)
        self.err = tempfile.TemporaryFile(dir=self.scratch)
        # The scratch directory as working directory: nothing there shadows
        # the module.
        self.proc = subprocess.Popen([PYTHON, "-c", CHILD, HERE, self.out_dir], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=self.err, env=env, cwd=self.scratch)
        line = self.read_line(time.monotonic() + LOAD_SECONDS)
        if line is None or not line.startswith("ready "):
            self.err.seek(0)
            why = self.err.read().decode("utf-8", "replace").strip().splitlines()
            self.stop()
            return why[-1] if why else "no answer"
        _, self.pool, loaded = line.split(" ", 2)
        if os.path.dirname(os.path.realpath(loaded)) != self.module:
            self.stop()
            return f"it loaded {loaded} instead"
        return None

    def read_line(self, deadline):
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                return None
            piece = os.read(self.proc.stdout.fileno(), 65536)
            if not piece:
                return None
            self.buffer += piece
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode("utf-8", "replace")

    def run(self, k, path, timeout):
        """("done", seconds) or ("failed", why)."""
        if self.proc is None:
            why = self.start()
            if why:
                return "failed", f"the build did not load: {why}"
        self.proc.stdin.write(f"{k}\t{path}\n".encode())
        self.proc.stdin.flush()
        line = self.read_line(time.monotonic() + timeout)
        if line is None:
            code = self.proc.poll()
            self.stop()
            return "failed", f"took more than {timeout:g} s" if code is None else f"the child ended ({code})"
        word, _, rest = line.partition(" ")
        _, _, rest = rest.partition(" ")
        return ("done", float(rest)) if word == "done" else ("failed", rest)

    def stop(self):
        if self.proc is None:
            return
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.proc.stdin.close()
        self.proc.stdout.close()
        self.err.close()
        self.proc, self.buffer = None, b""

    def close(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                pass
        self.stop()


def check_loads(module, scratch):
    """The threads the build's pool takes in a child (or "?")."""
    child = Child(module, scratch, scratch)
    why = child.start()
    pool = None if why else child.pool
    child.close()
    if why:
        sys.exit(f"the build in {module} does not load: {why}")
    return pool


def restore_all(modules, inputs, scratch, jobs, timeout):
    """Runs every input through every build, --jobs children at a time.
    Returns per build {index: ("done", seconds) or ("failed", why)}."""
    results = [dict() for _ in modules]
    work = queue.Queue()
    # The largest first, so that no large file is left to run alone at the end.
    for k in sorted(range(len(inputs)), key=lambda k: -inputs[k]["bytes"]):
        for b in range(len(modules)):
            work.put((b, k))
    for b in range(len(modules)):
        os.makedirs(os.path.join(scratch, f"restored{b}"), exist_ok=True)

    def worker():
        children = [Child(m, os.path.join(scratch, f"restored{b}"), scratch) for b, m in enumerate(modules)]
        try:
            while True:
                try:
                    b, k = work.get_nowait()
                except queue.Empty:
                    return
                results[b][k] = children[b].run(k, inputs[k]["path"], timeout)
        finally:
            for child in children:
                child.close()

    threads = [threading.Thread(target=worker, daemon=True) for _ in range(max(1, jobs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results


# ---- inputs -------------------------------------------------------------------------------------

def is_text(path):
    with open(path, "rb") as f:
        return b"\0" not in f.read(1 << 16)


def file_inputs(paths):
    out, skipped = [], 0
    for path in paths:
        if os.path.isdir(path):
            found = [f for f in files_below(path) if ".git" not in f.split(os.sep)]
        else:
            found = [path]
        for f in found:
            if os.path.getsize(f) == 0:
                continue
            if not is_text(f):
                skipped += 1
                continue
            out.append({"path": os.path.abspath(f), "name": os.path.relpath(f), "offset": 0,
                        "bytes": os.path.getsize(f)})
    return out, skipped


def git_log_inputs(repo, scratch, piece_kib):
    """The repository's `git log -p` in pieces cut where a commit begins."""
    head = subprocess.run(["git", "-C", repo, "rev-parse", "--short", "HEAD"], capture_output=True, text=True,
                          check=True).stdout.strip()
    log = subprocess.run(["git", "-C", repo, "log", "-p", "--no-color"], capture_output=True, check=True).stdout
    cuts = [0]
    for commit in COMMIT.finditer(log) if piece_kib else ():
        if commit.start() - cuts[-1] >= piece_kib * 1024:
            cuts.append(commit.start())
    cuts.append(len(log))
    pieces, offset = [], 0
    count = len(cuts) - 1
    for n, (start, end) in enumerate(zip(cuts, cuts[1:]), 1):
        path = os.path.join(scratch, f"git_log_{n}.txt")
        with open(path, "wb") as f:
            f.write(log[start:end])
        name = "git log" + (f" (piece {n}/{count})" if count > 1 else "")
        pieces.append({"path": path, "name": name, "offset": offset, "bytes": end - start})
        offset += log.count(b"\n", start, end)
    lines = log.count(b"\n")
    about = (f"git log -p of {repo} at {head}: {len(log):,} bytes, {lines:,} lines"
             + (f", in {count} pieces of about {piece_kib} KiB cut where a commit begins" if count > 1 else ""))
    return pieces, about


# ---- alignment ----------------------------------------------------------------------------------

def plain(line):
    return ANSI.sub("", line).rstrip()


def count_masks(text):
    return len(MASK.findall(text))


class Alignment:
    """Where each input line went in one build's restore: state[i] and, for
    changed and masked lines, what stands in its place (mask[i] is the mask
    line (first, last, text) covering line i)."""

    def __init__(self, lines, restored):
        self.a, self.b = lines, restored
        self.state, self.text, self.mask = [LOST] * len(lines), [None] * len(lines), [None] * len(lines)
        self.joined = "\n".join(lines)
        self.line_start = [0]
        for line in lines[:-1]:
            self.line_start.append(self.line_start[-1] + len(line) + 1)
        self.where_a = {}
        for i, line in enumerate(lines):
            self.where_a.setdefault(line, []).append(i)
        self.scores = {}
        self.walk()

    def walk(self):
        # The lines both texts share in order anchor the rest (difflib's
        # matching blocks, none of blank lines alone: the blank line that
        # ends the input would anchor any blank restored line); the lines
        # between two anchors are placed by place(). A mask may reach past
        # the next anchors when the lines it hid come again in the restore
        # (a log repeats what its patches quote): the anchors it passed were
        # false, and the walk goes on from where the mask ends on both sides.
        i = j = 0
        matcher = difflib.SequenceMatcher(lambda line: not line, self.a, self.b)
        for i1, j1, size in matcher.get_matching_blocks():
            skip = max(i - i1, j - j1, 0)
            if size and skip >= size:
                continue
            i1, j1, size = i1 + skip, j1 + skip, max(0, size - skip)
            if i1 > i or j1 > j:
                i, j = self.place(i, i1, j, j1)
                skip = max(i - i1, j - j1, 0)
                if size and skip >= size:
                    continue
                i1, j1, size = i1 + skip, j1 + skip, max(0, size - skip)
            for n in range(i1, i1 + size):
                self.state[n] = HELD
            i, j = max(i, i1 + size), max(j, j1 + size)

    def place(self, i0, i1, j0, j1):
        """Places input lines i0..i1-1 against restored lines j0..j1-1, no
        line of which is an anchor: the placing with the most lines equal,
        alike (likeness) or masked, found by dynamic programming over the
        pairs; a stretch of more than MAX_PAIRS pairs is paired in order.
        Returns the first input and restored lines not placed: (i1, j1), or
        past i1 when a mask covers the input lines there."""
        n, m = i1 - i0, j1 - j0
        if n <= 0 or m <= 0:
            return max(i0, i1), max(j0, j1)
        if n * m > MAX_PAIRS:
            for d in range(min(n, m)):
                self.pair(i0 + d, j0 + d)
            return i1, j1
        a, b = self.a, self.b
        masks = {}
        for j in range(j0, j1):
            if MASK.search(b[j]):
                opening = MASK.split(b[j])[0]
                for i in range(i0, i1):
                    if a[i].startswith(opening):
                        last = self.masked_through(i, j, i1, j1)
                        if last is not None:
                            masks[i, j] = last
        flat_a, flat_b = [flat(a[i]) for i in range(i0, i1)], [flat(b[j]) for j in range(j0, j1)]
        words_a, words_b = [set(WORD.findall(x)) for x in flat_a], [set(WORD.findall(y)) for y in flat_b]
        # best[x][y]: the most points the lines from i0 + x and j0 + y on can
        # make; how[x][y]: the step that makes them.
        best = [[0] * (m + 1) for _ in range(n + 2)]
        how = [[None] * m for _ in range(n)]
        for x in range(n - 1, -1, -1):
            row, below = best[x], best[x + 1]
            for y in range(m - 1, -1, -1):
                value, step = below[y], "lost"
                if row[y + 1] > value:
                    value, step = row[y + 1], "new"
                points = likeness(flat_a[x], flat_b[y], words_a[x], words_b[y])
                if points and points + below[y + 1] >= value:
                    value, step = points + below[y + 1], "pair"
                last = masks.get((i0 + x, j0 + y))
                if last is not None and 3 + best[min(last + 1 - i0, n)][y + 1] >= value:
                    value, step = 3 + best[min(last + 1 - i0, n)][y + 1], "mask"
                row[y], how[x][y] = value, step
        x = y = 0
        while x < n and y < m:
            step = how[x][y]
            if step == "mask":
                last = masks[i0 + x, j0 + y]
                self.set_mask(i0 + x, last, b[j0 + y])
                if last + 1 >= i1:
                    return last + 1, j0 + y + 1
                x, y = last + 1 - i0, y + 1
            elif step == "pair":
                self.pair(i0 + x, j0 + y)
                x, y = x + 1, y + 1
            elif step == "lost":
                x += 1
            else:
                y += 1
        return i1, j1

    def pair(self, i, j):
        """Input line i and restored line j stand in one place."""
        a, b = self.a[i], self.b[j]
        if a == b:
            self.state[i] = HELD
        elif count_masks(b) > count_masks(a):
            self.set_mask(i, i, b)
        elif likeness(flat(a), flat(b)):
            self.state[i], self.text[i] = CHANGED, b

    def set_mask(self, first, last, text):
        span = (first, last, text)
        for i in range(first, last + 1):
            self.state[i], self.mask[i] = HIDDEN, span
        self.state[first], self.text[first] = MASKED, text

    def masked_through(self, i, j, i_end, j_end):
        """The last input line of the text restored line j masks when it
        starts on input line i, or None; (i_end, j_end) is the next anchor.
        The pieces between its markers are found in the input in order, the
        last one ending an input line (the one goes_on_after picks); what
        stands between them in the input is what the markers hide. A marker that hides only its own text was the
        input's, so a line all of whose markers do is no mask."""
        restored = self.b[j]
        pieces, markers = MASK.split(restored), MASK.findall(restored)
        at = self.line_start[i]
        if not self.joined.startswith(pieces[0], at):
            return None
        at += len(pieces[0])
        hidden = []
        for piece in pieces[1:-1]:
            found = self.joined.find(piece, at) if piece else at
            if found < 0:
                return None
            hidden.append(self.joined[at:found])
            at = found + len(piece)
        tail = pieces[-1]

        def ends(line):
            end = self.line_start[line] + len(self.a[line])
            return end - len(tail) >= at and self.a[line].endswith(tail)

        first = self.first_end(tail, at)
        if first is None:
            return None
        last = self.goes_on_after(first, j, ends, i_end, j_end)
        hidden.append(self.joined[at:self.line_start[last] + len(self.a[last]) - len(tail)])
        return last if any(h != m for h, m in zip(hidden, markers)) else None

    def goes_on_after(self, first, j, ends, i_end, j_end):
        """Where a mask on restored line j, whose last piece first ends input
        line `first`, ends: of the lines from `first` on that ends(line)
        allows, the one after which the restore goes on as the input does
        (goes_on), the nearest of those that do so the best. The candidates
        are `first`, the lines after which restored line j + 1 comes, and
        the line before the next anchor (input line i_end, restored line
        j_end: the restore may add lines of its own before it, a legend).
        Neither the nearest end nor the anchor is taken blindly: a log
        repeats what its patches quote, so the lines after a mask come again
        later, and a line or two of them may anchor inside what a long mask
        hid."""
        a, b = self.a, self.b
        candidates = {first}
        if first <= i_end - 1 and ends(i_end - 1):
            candidates.add(i_end - 1)
        if j + 1 < len(b):
            again = self.where_a.get(b[j + 1], [])
            start = bisect.bisect_right(again, first)
            candidates.update(n - 1 for n in again[start:start + MAX_TRIED] if ends(n - 1))
        best, best_score = first, (-1, -1)
        for last in sorted(candidates):
            # Of those that go on as well, the one the restore goes on from
            # line for line the longest: the lines it drops or rewrites let
            # the mask end a little before its place as well.
            run = 0
            while run < MAX_RUN and last + 1 + run < len(a) and j + 1 + run < len(b) \
                    and a[last + 1 + run] == b[j + 1 + run]:
                run += 1
            score = (self.goes_on(last + 1, j + 1), run)
            if score > best_score:
                best, best_score = last, score
                if score == (MAX_RUN, MAX_RUN):
                    break
        return best

    def goes_on(self, i, j):
        """How well the restore from line j on goes on as the input does from
        line i on: the longest common subsequence of the next MAX_RUN
        restored lines and the next 3 * MAX_RUN input lines (the restore
        drops lines and rewrites some); a restore that ends where the input
        ends goes on in full."""
        known = self.scores.get((i, j))
        if known is not None:
            return known
        ours, theirs = self.b[j:j + MAX_RUN], self.a[i:i + 3 * MAX_RUN]
        if not ours:
            score = MAX_RUN if not theirs else 0
        else:
            row = [0] * (len(theirs) + 1)
            for line in ours:
                next_row = [0]
                for k, other in enumerate(theirs):
                    next_row.append(row[k] + 1 if line == other else max(row[k + 1], next_row[k]))
                row = next_row
            both_end = len(ours) < MAX_RUN and len(theirs) < 3 * MAX_RUN
            score = row[-1] + (MAX_RUN - len(ours) if both_end else 0)
        self.scores[i, j] = score
        return score

    def first_end(self, tail, at):
        """The first input line that `tail` ends at offset `at` or later, or
        None."""
        found = self.joined.find(tail + "\n", at)
        if found >= 0:
            return bisect.bisect_right(self.line_start, found + len(tail)) - 1
        if self.joined.endswith(tail) and len(self.joined) - len(tail) >= at:
            return len(self.a) - 1
        return None


def flat(line):
    return " ".join(line.split())


def likeness(x, y, x_words=None, y_words=None):
    """Points for placing the lines (blanks made single) in one place: 3 if
    equal, 2 if y reads as x rewritten (one inside the other, as when a time
    stamp or prefix is taken off, or half their words in common), else 0."""
    if x == y:
        return 3
    if not x or not y:
        return 0
    shorter, longer = (x, y) if len(x) <= len(y) else (y, x)
    if len(shorter) >= 8 and shorter in longer:
        return 2
    x_words = set(WORD.findall(x)) if x_words is None else x_words
    y_words = set(WORD.findall(y)) if y_words is None else y_words
    common = len(x_words & y_words)
    return 2 if common and 2 * common >= max(len(x_words), len(y_words)) else 0


def key(al, i):
    """What a reader of this build sees for input line i."""
    state = al.state[i]
    if state in (MASKED, HIDDEN):
        return ("mask", al.mask[i])
    return (state, al.text[i]) if state == CHANGED else (state,)


def lost(al, i):
    return al.state[i] in (HIDDEN, LOST)


# ---- what each difference is --------------------------------------------------------------------
#
# Each line of a difference is sorted by what one build hides there and the
# other does not, judged by the shape of the input text alone: never by
# either build's rules, which are what is being compared.

KEY, CREDENTIAL, PLAIN, OTHER = "key", "credential", "plain", "other"
# The title of each kind, with the side it counts under: the build that
# shows the key material or credential, the build that masks the plain text,
# the build that alone does what an "other" line says.
KINDS = {KEY: "key material readable in", CREDENTIAL: "credential readable in", PLAIN: "plain text masked in",
         OTHER: "other, by"}

BEGIN_KEY = re.compile(r"-----BEGIN (?:[A-Z0-9]+ )*PRIVATE KEY(?: BLOCK)?-----")
END_KEY = re.compile(r"-----END (?:[A-Z0-9]+ )*PRIVATE KEY(?: BLOCK)?-----")
# A key's lines as text frames them: a diff's sign, indentation, quotes and
# comment leaders before; quotes, commas, brackets and string concatenation
# after. Between them base64 runs, which escaped line breaks or blanks may
# part (a key written into a string literal, or flattened onto one line).
FRAME_HEAD = re.compile(r"(?:[-+](?!----))?[\s\"'`#/*>|(\[{,]*")
FRAME_TAIL = re.compile(r"(?:[\s\"'`,;)\]}+]|\\+[nrt]?)*")
ARMOUR_NAMES = r"(?:Proc-Type|DEK-Info|Version|Comment|Hash|Charset|MessageID):"
# A separator (an escaped line break, blanks, or an armour header that one
# ends, in a key written on one line) or a base64 run.
KEY_PIECE = re.compile(r"(\\+[nr]|[ \t]+|(?<=[nr])" + ARMOUR_NAMES + r"[^\\\"'\n]*)|([A-Za-z0-9+/]+=*)")
ARMOUR_HEADER = re.compile(r"[-+]?\s*[\"'`]?" + ARMOUR_NAMES)
CHECKSUM = re.compile(r"=[A-Za-z0-9+/]{4}")
WORDLIKE = re.compile(r"[A-Z]?[a-z]+|[0-9a-fA-F-]{7,}")
WORD_CHAR = re.compile(r"\w")
ESCAPE = re.compile(r"\\+[nrt]")
# A key's pieces between its markers as other text frames them: a log's
# prefix at the start of each of its lines (a time stamp, a trace's "+", an
# echo after a prompt, a comment leader), the strings of a list or of a
# concatenation ("a", "b"; 'a' 'b'; "a" + tag + "b"; code written into a
# string: "a\\n"\n    "b") and the line ends code gives them ("a" + tag +).
KEY_LINE_PREFIX = re.compile(r"(?:(?:\d{4}-\d\d-\d\d[T ])?\d\d:\d\d:\d\d(?:[.,]\d+)?Z?|\++|\$[ \t]*echo|#+|//+)[ \t]+")
STRING_JOIN = re.compile(r"\\*[\"'`](?:\s|\\+[nrt])*(?:,(?:\s|\\+[nrt])*|\+\s*(?:[A-Za-z_][\w.]*\s*\+\s*)?)?\\*[\"'`]")
CODE_TAIL = re.compile(r"(?:[\s\"'`,;)\]}+]|\\+[nrt]?|\+\s*[A-Za-z_][\w.]*\s*\+)*")
ARMOUR_PIECE = re.compile(ARMOUR_NAMES + r"[^\\\"'\n]*")
CHECKSUM_PIECE = re.compile(r"=[A-Za-z0-9+/]{4}(?![A-Za-z0-9+/=])")
LINE_BREAK = re.compile(r"\\+[nr]")
OPENING_QUOTE = re.compile(r"\\*[\"'`]")
BLANKS = re.compile(r"[ \t]+")
BASE64_RUN = re.compile(r"[A-Za-z0-9+/]+=*")
# How many lines a key between its markers may have (a 16384-bit RSA key
# has about 160).
MAX_KEY_LINES = 400
# The least material a key with no end marker has.
MIN_CUT_MATERIAL = 8


def is_key_run(run):
    """A base64 run that can be a key's: two characters or more, and not a
    word (lower case, or capitalised), a number, or hexadecimal as a git
    object id or a digest is."""
    core = run.rstrip("=")
    return len(core) >= 2 and not WORDLIKE.fullmatch(core) and not core.isdigit()


def key_run_end(line, pos, whole=False):
    """(end, runs, broken): how far from pos the line goes on as key
    material, the (start, end) of the runs in it, and whether an escaped
    line break ends it. An escaped blank line after material ends it. With
    whole, for a block its end marker closes, any run counts (a test key's
    body "b") but no blank parts two."""
    runs, broken, end, breaks = [], False, pos, 0
    while True:
        m = KEY_PIECE.match(line, end)
        if (not m or (m.group(2) and not whole and not is_key_run(m.group(2)))
                or (whole and m.group(1) and not m.group(1).startswith("\\"))):
            return end, runs, broken
        if m.group(2):
            runs.append(m.span(2))
            broken, breaks = False, 0
        elif m.group(1).startswith("\\"):
            breaks += m.group(1).endswith("n")
            if runs and breaks > 1:
                return end, runs, broken  # a blank line ends the material
            broken = True
        end = m.end()


def closed_block(lines, k, begin):
    """(stretches, material, end) of a block that its end marker closes
    within MAX_KEY_LINES with nothing but armour and base64 runs before it;
    None for any other."""
    end, runs, _ = key_run_end(lines[k], begin.end(), whole=True)
    material = [(k, a, b) for a, b in runs]
    closing = END_KEY.match(lines[k], end)
    if closing:
        return ([(k, begin.start(), closing.end())], material, (k, closing.end())) if runs else None
    if not FRAME_TAIL.fullmatch(lines[k], end):
        return None
    parts = [(k, begin.start(), len(lines[k]))]
    for n in range(k + 1, min(len(lines), k + 1 + MAX_KEY_LINES)):
        line = lines[n]
        if ARMOUR_HEADER.match(line):
            parts.append((n, 0, len(line)))
            continue
        head = FRAME_HEAD.match(line).end()
        end, runs, _ = key_run_end(line, head, whole=True)
        material += [(n, a, b) for a, b in runs]
        closing = END_KEY.match(line, end)
        if closing:
            parts.append((n, head, closing.end()))
            return (parts, material, (n, closing.end())) if material else None
        if not FRAME_TAIL.fullmatch(line, end):
            return None
        parts.append((n, head, len(line)))
    return None


def framed_walk(lines, n, pos, fresh):
    """(stretches, material, end marker) of the key text from (n, pos) on up
    to the first end marker, within MAX_KEY_LINES: its pieces are base64 runs
    that can be a key's, armour headers and checksums where a line of the
    key starts, and the frames other text gives them (KEY_LINE_PREFIX,
    STRING_JOIN, escaped line breaks, blanks, FRAME_HEAD and CODE_TAIL where
    a line of the input starts and ends). None when anything else stands
    before the end marker. `fresh`: a line of the key starts at pos."""
    parts, material, first, last = [], [], pos, min(len(lines), n + 1 + MAX_KEY_LINES)
    while True:
        line = lines[n]
        closing = END_KEY.match(line, pos)
        if closing:
            parts.append((n, first, closing.end()))
            return parts, material, closing
        if CODE_TAIL.fullmatch(line, pos):
            parts.append((n, first, len(line)))
            n += 1
            if n >= last:
                return None
            pos = first = FRAME_HEAD.match(lines[n]).end()
            fresh = True
            continue
        if fresh:
            m = KEY_LINE_PREFIX.match(line, pos)
            if m:
                pos = m.end()
                continue
            m = ARMOUR_PIECE.match(line, pos) or CHECKSUM_PIECE.match(line, pos)
            if m:
                pos, fresh = m.end(), False
                continue
        m = LINE_BREAK.match(line, pos) or STRING_JOIN.match(line, pos)
        if m:
            pos, fresh = m.end(), True
            continue
        m = fresh and OPENING_QUOTE.match(line, pos)
        if m:
            pos = m.end()  # a string opens after a prefix
            continue
        m = BLANKS.match(line, pos)
        if m:
            pos = m.end()
            continue
        m = BASE64_RUN.match(line, pos)
        if not m or not is_key_run(m.group()):
            return None
        material.append((n, m.start(), m.end()))
        pos, fresh = m.end(), False


def framed_block(lines, k, begin):
    """(stretches, material, end) of a key its end marker closes, its pieces
    framed as framed_walk reads them (a list of its lines, strings joined
    by code, a log's prefixes); None when something else stands between its
    markers or no material does."""
    walked = framed_walk(lines, k, begin.end(), False)
    if not walked or not walked[1]:
        return None
    parts, material, closing = walked
    parts[0] = (k, begin.start(), parts[0][2])
    return parts, material, (parts[-1][0], closing.end())


def key_before_end(lines, e, end):
    """The stretches of a key that the end marker `end` on line e closes
    with no begin marker above its material (a line of other text, an error
    line, parts them): the lines before the marker while each is the key's
    pieces in their frames, from the start of a line or after an escaped
    line break on the marker's own line; a key only with MIN_CUT_MATERIAL
    characters of material or more, or None."""
    def reaches(walked):
        return walked and (walked[0][-1][0], walked[2].start()) == (e, end.start())

    found = None
    for n in range(e, max(-1, e - MAX_KEY_LINES), -1):
        walked = framed_walk(lines, n, FRAME_HEAD.match(lines[n]).end(), True)
        if not reaches(walked):
            break
        found = walked
    if not found:
        found = next((walked for walked in (framed_walk(lines, e, m.end(), True)
                                            for m in LINE_BREAK.finditer(lines[e], 0, end.start()))
                      if reaches(walked)), None)
    if not found or sum(b - a for _, a, b in found[1]) < MIN_CUT_MATERIAL:
        return None
    return found[0]


def key_block(lines, k, begin):
    """(stretches, material, end): the stretches (line, start, end) of the
    private key whose begin marker `begin` stands on line k, those of its
    material, and where it ends (line, column). A block runs to its end
    marker; one that has none ends at its last line of material ("after a
    begin marker"), or where its string is closed before it ends, and is a
    key only with MIN_CUT_MATERIAL characters of material or more."""
    closed = closed_block(lines, k, begin) or framed_block(lines, k, begin)
    if closed:
        return closed
    end, runs, broken = key_run_end(lines[k], begin.end())
    material = [(k, a, b) for a, b in runs]
    rest = lines[k][end:]
    closing = END_KEY.match(rest)
    if closing:
        return [(k, begin.start(), end + closing.end())], material, (k, end + closing.end())
    parts = [(k, begin.start(), end)]
    if not FRAME_TAIL.fullmatch(rest):
        return cut_short(parts, material, (k, end))
    parts[-1] = (k, begin.start(), len(lines[k]))
    headers = False
    for n in range(k + 1, len(lines)):
        line = lines[n]
        head = FRAME_HEAD.match(line).end()
        if not material and ARMOUR_HEADER.match(line):
            parts.append((n, 0, len(line)))
            headers = True
            continue
        if material and CHECKSUM.match(line, head) and FRAME_TAIL.fullmatch(line, head + 5):
            parts.append((n, head, head + 5))
            continue
        end, runs, broken = key_run_end(line, head)
        rest = line[end:]
        closing = END_KEY.match(rest)
        if closing:
            parts.append((n, head, end + closing.end()))
            return parts, material + [(n, a, b) for a, b in runs], (n, end + closing.end())
        if not runs:
            if headers and not material and FRAME_TAIL.fullmatch(line, head):
                parts.append((n, 0, len(line)))
                continue
            break
        material += [(n, a, b) for a, b in runs]
        if FRAME_TAIL.fullmatch(rest):
            parts.append((n, head, len(line)))
            continue
        if broken or QUOTE.match(rest):
            # The string that holds the key closes (its quote maybe escaped,
            # a string in a string), or the text after an escaped line
            # break is another line's: the key ends here.
            parts.append((n, head, end))
            return cut_short(parts, material, (n, end))
        material = material[:-len(runs)]
        break
    last = parts[-1]
    return cut_short(parts, material, (last[0], last[2]))


def cut_short(parts, material, end):
    """A block with no end marker is a key with enough material only: a
    begin marker before "OK", "12:00:02" or "MIIE..." opens none."""
    if sum(b - a for _, a, b in material) < MIN_CUT_MATERIAL:
        material = []
    return parts, material, end


def key_regions(lines):
    """{line: [(start, end), ...]}: where a private key's lines stand, its
    markers, armour and material and the frames between its markers, for
    every key with material in it. A begin marker that no material follows
    (one quoted in code or prose) opens no key; an end marker that material
    comes before closes one, whether a begin marker opened it or not."""
    regions = {}
    cursor = (0, 0)
    closed = set()
    for k, line in enumerate(lines):
        if "PRIVATE KEY" not in line or k < cursor[0]:
            continue
        start = cursor[1] if k == cursor[0] else 0
        while True:
            begin = BEGIN_KEY.search(line, start)
            if not begin:
                break
            parts, runs, cursor = key_block(lines, k, begin)
            if runs:
                for n, a, b in parts:
                    regions.setdefault(n, []).append((a, b))
                closed.add(cursor)
            if cursor[0] != k:
                break
            start = max(cursor[1], begin.end())
    for e, line in enumerate(lines):
        if "PRIVATE KEY" not in line:
            continue
        for end in END_KEY.finditer(line):
            if (e, end.end()) in closed or any(a <= end.start() < b for a, b in regions.get(e, ())):
                continue
            for n, a, b in key_before_end(lines, e, end) or ():
                regions.setdefault(n, []).append((a, b))
    return regions


# The words a secret's name ends with (a number may follow: "token2"); the
# short ones only as a word of the name of their own ("db_pass", not
# "bypass").
SECRET_NAME = (r"(?:[\w.-]*(?:passwords?|passwd|passphrase|secrets?|token|api[_-]?key|access[_-]?key"
               r"|secret[_-]?key|signing[_-]?key|encryption[_-]?key|accountkey|sharedaccesskey"
               r"|sharedaccesssignature|private[_-]?key|credentials?)"
               r"|(?:[\w.-]*[_.-])?(?:pass|pwd|auth|sig))\d*")
ASSIGNED = re.compile(r"(?i)(?<![\w.-])" + SECRET_NAME + r"(?:\\?[\"'`])?\s*(?::=|=>|=(?!=)|:(?![-:/=?+]))\s*")
# The name of a secret in a name / value pair, the value on the line after
# it ("- name: DB_PASSWORD" over "value: ...", or indented JSON's
# '"name": "X",' over '"value": ...'), or after an escaped line break on
# the same line; a YAML item's dash and the value's key, whose column may
# not be left of the dash's. Quotes may be escaped (JSON in a string).
NAMED = re.compile(r"(?i)^([-+]?[ \t]*)(-\s+)?.*?\bname\\*[\"']?\s*:\s*\\*[\"']?" + SECRET_NAME
                   + r"\\*[\"']?\s*,?\s*$")
VALUE_LINE = re.compile(r"(?i)[-+]?(\s*)(?:-\s+)?\\*[\"']?value\\*[\"']?\s*:\s*")
NAMED_IN_LINE = re.compile(r"(?i)(?:(?:^|\\n|[\"'`])[-+]?([ \t]*)(-[ \t]+))?\\*[\"']?\bname\\*[\"']?[ \t]*:[ \t]*"
                           r"\\*[\"']?" + SECRET_NAME + r"\\*[\"']?[ \t]*,?[ \t]*\\n[-+]?([ \t]*)(?:-[ \t]+)?"
                           r"\\*[\"']?value\\*[\"']?[ \t]*:[ \t]*")
# A pair on one line, as JSON writes it: its members in an object of their
# own, in either order ({"name": "API_TOKEN", "value": "..."}).
OBJECT = re.compile(r"\{[^{}]*\}")
PAIR_NAME = re.compile(r"(?i)\\*[\"']name\\*[\"']\s*:\s*\\*[\"']" + SECRET_NAME + r"\\*[\"']")
PAIR_VALUE = re.compile(r"(?i)\\*[\"']value\\*[\"']\s*:\s*")
KEY_ALONE = re.compile(r"(?i)^[-+]?\s*(?:-\s+)?[\"']?" + SECRET_NAME + r"[\"']?\s*[:=]\s*[|>]?-?\s*$")
# Names whose value may be a word naming a scheme ("auth": "Kerberos").
SCHEME_NAME = re.compile(r"(?i)(?:auth|sig)\d*\W*$")
# A shell expansion's default for a secret: ${DB_PASSWORD:-value}.
DEFAULT = re.compile(r"(?i)\$\{" + SECRET_NAME + r":?[-=]\\?[\"']?([^}\"'\\]+)")
# Strings shaped as tokens, with no name before them: a vendor's prefix, a
# JWT, what follows "Bearer", "Basic" or "token", or a base64 run as random
# as a token (alone, or as a quoted path's one name: "/wJalr...").
TOKEN_SHAPES = re.compile(
    r"\b(?:gh[pousr]_[A-Za-z0-9]{20,}|github_pat_\w{20,}|glpat-[\w-]{20,}|xox[abprs]-[\w-]{10,}"
    r"|sk-[\w-]{20,}|sk_(?:live|test)_\w{10,}|(?:AKIA|ASIA)[0-9A-Z]{16}|AIza[\w-]{30,}|npm_[A-Za-z0-9]{30,}"
    r"|hv[sbr]\.[\w-]{20,}|GOCSPX-[\w-]{20,}|SG\.(?=[\w-]*\d)[\w-]{16,}\.[\w-]{16,}|eyJ[\w-]{5,}\.eyJ[\w-]{5,}\.[\w-]*)"
    r"|(?i:\b(bearer|basic|token)\s+)([A-Za-z0-9._~+/-]{8,}=*)"
    r"|(?:(?<![\w+/:-])|(?<=[\"'`]/))([A-Za-z0-9][A-Za-z0-9+/]{15,}=*)(?![\w+/=-])")
# Where a command stands: a line's start, or a string's (a string joined on
# with "+" too, or a line of one after an escaped line break), a prompt,
# after a command separator, or after a prefix that runs the command given
# to it (sudo and its options, env and its variables, ssh and its host, "--"
# after ssh, exec or kubectl run, docker exec or run and the container or
# image, kubectl exec and its pod, sh -c, timeout and its duration, nice and
# its niceness, cmd /c, ...), quoted or not; then maybe what a log or a CI
# puts before a command: a time stamp, a trace's "+", a YAML item's dash, a
# step's run key, GitHub's heading of a step, a quote.
COMMAND_LEAD = (r"(?:\s*(?:(?:\d{4}-\d\d-\d\d[T ])?\d\d:\d\d:\d\d(?:[.,]\d+)?Z?|(?:\++|-)(?=\s)|##\[group\]Run"
                r"|\b(?:run|script|command)\s*:\s*[|>]?-?|\\?[\"']))*")
OPTIONS_WITH_VALUES = r"(?:\s+-\S+(?:\s+[^-\s]\S*)?)*"
COMMAND_AFTER = re.compile(
    r"(?:^[-+]?|\\n[-+]?|[,({\[=:+]\s*[\"']|[;&|(`]|\$\(|[$#>]|\b(?:ssh|exec)\b[^;&|]*\s--"
    r"|\b(?:kubectl|oc)\s[^;&|]*\b(?:run|debug)\b[^;&|]*\s--"
    r"|\bssh" + OPTIONS_WITH_VALUES + r"\s+[\w.@-]+|\bcmd(?:\.exe)?\s+/c"
    r"|\b(?:docker|podman|nerdctl|kubectl|oc)" + OPTIONS_WITH_VALUES + r"\s+(?:container\s+|compose\s+)?(?:exec|run)"
    + OPTIONS_WITH_VALUES + r"\s+[\w.:/@][\w.:/@-]*"
    r"|\b(?:ba|da|z|k)?sh(?:\s+-\w+)*?\s+-\w*c|\btimeout" + OPTIONS_WITH_VALUES + r"\s+\d+(?:\.\d+)?[smhd]?"
    r"|\bnice(?:\s+-n\s*-?\d+|\s+-\d+|\s+--adjustment=-?\d+)?"
    r"|\b(?:sudo|exec|time|nohup|env|watch|xargs|doas)(?:\s+-\S+(?:\s+(?:\d+|\{\}))?|\s+[A-Za-z_]\w*=\S*)*)"
    + COMMAND_LEAD + r"\s*\\?[\"']?$")
MYSQL = re.compile(r"(?:[\w.:\\/-]*[\\/])?(?:mysql(?:dump|admin|check|import|show|slap|pump)?"
                   r"|mariadb(?:-dump|-admin|-check|-import|-show)?)(?:\.exe)?\b")
# What may follow a program's name: a blank, a quote, the end (not the ":"
# of an image's tag, nor "=").
AFTER_PROGRAM = re.compile(r"[\s\\\"'`;|&)]|$")
GLUED_P = re.compile(r"[^|;&\n]*?\s-p(?:'([^']*)'|\"([^\"]*)\"|([^\s\"'\\]+))")
# Password options of command lines: --password, sshpass's -p, a
# registry's or Azure's login's -p.
OPTIONS = re.compile(
    r"--pass(?:word)?[= ]\s*[\"']?([^\s\"'\\]+)"
    r"|\bsshpass(?:\s+-[^p\s]\S*)*\s+-p\s*[\"']?([^\s\"'\\]+)"
    r"|\b(?:docker|podman|buildah|skopeo|helm|nerdctl|oras|crane|az)\b[^|;&\n]*?\blogin\b[^|;&\n]*?\s-p[= ]\s*"
    r"[\"']?([^\s\"'\\]+)")
# A curl command, to the separator that ends it outside quotes, and each of
# its user options' passwords (curl -u a:b -u c:d sends the last).
CURL = re.compile(r"\bcurl\b(?:[^|;&\n\"']|\"[^\"\n]*\"|'[^'\n]*')*")
CURL_USER = re.compile(r"\s(?:-u|--user)(?:=|\s*)[\"']?[^\s:\"'@]+:([^\s\"'\\]+)")
# A .netrc's password: in an entry that names its machine and login, or on
# a line of its own.
NETRC = re.compile(r"\bmachine(?:\s|\\n)+[^\s\\]+.*?(?:\b|(?<=\\n))(?:login|account)(?:\s|\\n)+[^\s\\]+.*?(?:\s|\\n)"
                   r"password(?:\s|\\n)+([^\s\"'\\]+)"
                   r"|^[-+]?\s*password\s+(\S+)\s*$")
USERINFO = re.compile(r"\b[A-Za-z][\w+.-]*://([^\s/@:\"']+)(?::([^\s/@\"']+))?@")
# A digest named by its algorithm, as a key's fingerprint is: public.
DIGEST = re.compile(r"(?i)\b(?:SHA\d*|MD5):$")
# A cookie's values: all of a Cookie header's pairs, the first of a
# Set-Cookie's (the rest are its attributes).
COOKIE = re.compile(r"(?i)\b(set-)?cookie:\s*")
COOKIE_PAIR = re.compile(r"\s*[\w.-]+=([^;\s\"'\\]*);?")
# The values of a Kubernetes Secret's data, on a line that names its kind.
SECRET_OBJECT = re.compile(r"kind\\?[\"']?\s*:\s*\\?[\"']?Secret\b")
SECRET_DATA = re.compile(r"(?:string)?[dD]ata\\?[\"']?\s*:\s*\{")
DATA_VALUE = re.compile(r"\\?[\"'][^\"'\\]*\\?[\"']\s*:\s*(?:\\?[\"']([^\"'\\]*)|([^\s,}\"'\\]+))")
# The words of an identifier ("WebLogV3CollectionTest"), where a token's
# letters fall at random.
NAME_WORD = re.compile(r"[A-Z]?[a-z]{2,}")
QUOTE = re.compile(r"\\*([\"'`])")
# A string whose braces are slots: C#'s $"...", Python's f"..." up to here.
INTERPOLATED = re.compile(r"(?:\$@?|@\$|\b[fF][rR]?|\b[rR][fF])[\"'][^\"']*$")
BARE = re.compile(r"(?:[^\s\"'`,;&)}>\\]|\\(?![nrt\"'\\]))+")
# Words that name no secret: types, empty values, and the little words of
# prose ("secret: a rule that ...").
PLACEHOLDER_WORDS = {"none", "null", "nil", "true", "false", "undefined", "str", "string", "int", "bool", "bytes",
                     "optional", "required", "redacted", "hidden", "masked", "empty", "secret", "password", "token",
                     "example", "a", "an", "the", "this", "that", "these", "it", "its", "their", "what", "which",
                     "is", "are", "was", "be", "and", "or", "not", "no", "of", "to", "in", "on", "for", "with", "as",
                     "by", "from", "one", "each", "every", "any", "all", "some", "see", "if", "when", "where"}
# Code in a value's place: a member or scope path, a call, an index, a
# snake_case name.
CODE_REFERENCE = re.compile(r"[A-Za-z_]\w*(?:(?:\.|::)[A-Za-z_]\w*)+|[\w.:]+\(.*|[A-Za-z_]\w*\[.*"
                            r"|[a-z]{2,}(?:_[a-z]{2,})+")
# Other values that stand for none: a constant's name
# (VALUE_SPECIFIED_IN_NO_LOG_PARAMETER), an absolute path (PWD=/srv), a
# pattern's text, an escape.
STAND_IN = re.compile(r"[A-Z]+(?:_[A-Z]+){2,}|~?(?:/[\w.@-]+)+/?|.*(?:\[\^|\(\?).*|\\.*")
FILLER = set("xX0*-_.")


def is_token_shaped(text, least=20):
    """A string as random as a token: `least` characters or more mixing
    upper and lower case letters and digits, not a hexadecimal number and
    not mostly the words of an identifier."""
    return (len(text) >= least and any(c.isupper() for c in text) and any(c.islower() for c in text)
            and any(c.isdigit() for c in text) and not text.lower().startswith("0x")
            and 5 * sum(len(w) for w in NAME_WORD.findall(text)) < 3 * len(text))


def is_filling(value):
    """An example's filling: mostly x's, zeros and stars."""
    return 3 * sum(c in FILLER for c in value) >= 2 * len(value)


def is_braced_word(inside):
    """A word of letters and digits both, as a password in braces is."""
    return bool(re.fullmatch(r"[A-Za-z0-9+/=_.-]+", inside)) and any(c.isdigit() for c in inside) \
        and any(c.isalpha() for c in inside)


def is_placeholder(value):
    """A value that stands for a secret rather than being one: a reference
    (${X}, $X, %s, {{ x }}, {pwd}, <password>), a mask ([SEC], ***), a word
    that names no secret (None, true, str, the), code (args.password,
    getpass(), text::split(line), original_size) or an ellipsis."""
    value = value.strip()
    if value.startswith("{{"):
        # A template's slot ({{ .Values.x }}, {{password}}), or a word mixing
        # letters and digits in doubled braces ({{Qx7real}}): a value.
        return not is_braced_word(value.strip("{}"))
    if value.startswith("{"):
        # A braced value: a slot ({pwd}, {0}, {}) or a password in braces
        # (a word mixing letters and digits, or mixing cases).
        return bool(re.fullmatch(r"\{(?:[a-z_]+|[A-Z_]+|[0-9]*)\}?", value))
    return (not value or value[0] in "$%{<[*(@" or (len(value) >= 3 and len(set(value)) == 1)
            or (len(value) >= 3 and is_filling(value)) or bool(STAND_IN.fullmatch(value))
            or value.endswith(("...", "…")) or value.lower() in PLACEHOLDER_WORDS or value.lower().startswith("your")
            or bool(CODE_REFERENCE.fullmatch(value)
                    and not any(is_token_shaped(p, 12) for p in re.split(r"[.:(\[]", value))))


def value_after(line, pos):
    """The (start, end) of the value that starts at pos: a quoted string's
    inside, a braced value, or a bare word. A quote that a blank or a comma
    follows closes a string ('"_auth=" anywhere'): no value."""
    quote = QUOTE.match(line, pos)
    if quote:
        if line[quote.end():quote.end() + 1] in (" ", ",", ")", ""):
            return pos, pos
        close = line.find(quote.group(0), quote.end())
        return quote.end(), close if close >= 0 else len(line)
    if line.startswith("{{", pos):
        close = line.find("}}", pos)
        if close >= 0:
            return pos, close + 2
    elif line.startswith("{", pos):
        # ODBC doubles a closing brace inside braces: "{Qx7}}real}".
        close = line.find("}", pos)
        while close >= 0 and line.startswith("}}", close):
            close = line.find("}", close + 2)
        if close >= 0:
            return pos, close + 1
    bare = BARE.match(line, pos)
    return (pos, bare.end()) if bare else (pos, pos)


def credential_spans(lines, i):
    """[(start, end), ...]: where line i holds a credential by its shape: the
    value after a secret's name (or on the line after it, or as a shell
    expansion's default), a token-shaped string, a password option's value
    (a MySQL client's -p only where the client is the command), a .netrc's
    password, a URL's password, a cookie's value, a Kubernetes Secret's
    data; never a placeholder nor an example's filling."""
    line, spans = lines[i], []

    def add(start, end):
        value = line[start:end]
        if end > start and not is_placeholder(value) \
                and not (value.startswith("{") and INTERPOLATED.search(line, 0, start)):
            spans.append((start, end))

    def add_value(at, stop=None):
        start, end = value_after(line, at)
        add(start, end if stop is None else min(end, stop))

    for m in ASSIGNED.finditer(line):
        opening = line[m.start() - 1] if m.start() > 0 else ""
        if opening in ("\"", "'") and opening not in m.group() and line.startswith(opening, m.end()):
            continue  # the name and its "=" quoted alone: "_auth="
        start, end = value_after(line, m.end())
        if SCHEME_NAME.search(m.group()) and WORDLIKE.fullmatch(line[start:end]):
            continue  # "auth": "Kerberos" names a scheme
        add(start, end)
    for m in DEFAULT.finditer(line):
        add(m.start(1), m.end(1))
    for m in NAMED_IN_LINE.finditer(line):
        if not (m.group(2) and len(m.group(3)) < len(m.group(1))):
            add_value(m.end())
    for m in OBJECT.finditer(line):
        if PAIR_NAME.search(line, m.start(), m.end()):
            for value in PAIR_VALUE.finditer(line, m.start(), m.end()):
                add_value(value.end(), m.end() - 1)
    previous = lines[i - 1] if i > 0 else ""
    named = NAMED.search(previous)
    if named:
        value = VALUE_LINE.match(line)
        # A value left of the item's dash is another item's.
        if value and not (named.group(2) and value.end(1) < named.end(1)):
            add_value(value.end())
    elif KEY_ALONE.search(previous):
        start = FRAME_HEAD.match(line).end()
        add(start, len(line.rstrip()))
    for m in TOKEN_SHAPES.finditer(line):
        # A shape is a token whatever it reads as (hvs.CAES... is no member
        # path), unless it is an example's filling (AKIAXXXXXXXXXXXXXXXX).
        if m.group(2):
            value = m.group(2)
            if (m.group(1).lower() == "token" and not any(c.isdigit() for c in value)) \
                    or WORDLIKE.fullmatch(value):
                continue
            span = m.span(2)
        elif m.group(3):
            if not is_token_shaped(m.group(3)) or DIGEST.search(line, 0, m.start(3)):
                continue
            span = m.span(3)
        else:
            span = m.span()
        if not is_filling(line[span[0]:span[1]]):
            spans.append(span)
    for m in MYSQL.finditer(line):
        # A MySQL client's glued -p, where the client is the command (not a
        # directory given to find, nor g++'s output, nor an image's name).
        if AFTER_PROGRAM.match(line, m.end()) and COMMAND_AFTER.search(line, 0, m.start()):
            option = GLUED_P.match(line, m.end())
            if option:
                group = next(g for g in (1, 2, 3) if option.group(g) is not None)
                add(option.start(group), option.end(group))
    for m in OPTIONS.finditer(line):
        group = next(g for g in range(1, 4) if m.group(g) is not None)
        add(m.start(group), m.end(group))
    for m in CURL.finditer(line):
        for user in CURL_USER.finditer(line, m.start(), m.end()):
            add(user.start(1), user.end(1))
    for m in NETRC.finditer(line):
        group = 1 if m.group(1) is not None else 2
        add(m.start(group), m.end(group))
    for m in USERINFO.finditer(line):
        # The password; a user with none is a credential only when it is a
        # token.
        if m.group(2) is not None:
            add(m.start(2), m.end(2))
        elif is_token_shaped(m.group(1), 16):
            add(m.start(1), m.end(1))
    for m in COOKIE.finditer(line):
        at = m.end()
        while True:
            pair = COOKIE_PAIR.match(line, at)
            if not pair or pair.end() == at:
                break
            add(pair.start(1), pair.end(1))
            if m.group(1):
                break
            at = pair.end()
    if SECRET_OBJECT.search(line):
        for m in SECRET_DATA.finditer(line):
            close = line.find("}", m.end())
            for value in DATA_VALUE.finditer(line, m.end(), close if close >= 0 else len(line)):
                group = 1 if value.group(1) is not None else 2
                add(value.start(group), value.end(group))
    return sorted(set(spans))


def span_ranges(al, span):
    """{line: [(start, end), ...]}: what the mask `span` (first, last, text)
    of one build hides of each input line it covers. The text between and
    around its markers is found in the input in order, as the alignment
    found it; where it is not (a restored line the build also rewrote), the
    characters the restored line does not keep are taken."""
    first, last, text = span
    pieces, markers = MASK.split(text), MASK.findall(text)
    hidden = []
    at = al.line_start[first]
    stop = al.line_start[last] + len(al.a[last]) - len(pieces[-1])
    lined_up = al.joined.startswith(pieces[0], at) and al.a[last].endswith(pieces[-1]) \
        and stop >= at + len(pieces[0])
    if lined_up:
        at += len(pieces[0])
        for piece, marker in zip(pieces[1:-1], markers):
            found = al.joined.find(piece, at, stop) if piece else at
            if found < 0:
                lined_up = False
                break
            if al.joined[at:found] != marker:
                hidden.append((at, found))
            at = found + len(piece)
        if lined_up and al.joined[at:stop] != markers[-1]:
            hidden.append((at, stop))
    if not lined_up:
        hidden = []
        if first == last and len(al.a[first]) + len(text) <= MAX_LINE_DIFF:
            # The markers made opaque, so that no letter of the input pairs
            # with one of theirs; what a marker replaces is hidden, and what
            # is dropped beside it (the rest the build rewrote).
            opaque = MASK.sub(lambda m: "\0" * len(m.group()), text)
            ops = difflib.SequenceMatcher(None, al.a[first], opaque, autojunk=False).get_opcodes()
            marked = ["\0" in opaque[j1:j2] for _, _, _, j1, j2 in ops]
            base = al.line_start[first]
            hidden = [(base + i1, base + i2) for k, (tag, i1, i2, _, _) in enumerate(ops)
                      if tag == "replace" and marked[k]
                      or tag == "delete" and any(marked[n] for n in (k - 1, k + 1) if 0 <= n < len(ops))]
        else:
            head = os.path.commonprefix([al.a[first], text])
            tail = os.path.commonprefix([al.a[last][::-1], text[::-1]])
            hidden = [(al.line_start[first] + len(head),
                       al.line_start[last] + len(al.a[last]) - len(tail))]
    out = {}
    for a, b in hidden:
        line = bisect.bisect_right(al.line_start, a) - 1
        while a < b and line <= last:
            end = min(b, al.line_start[line] + len(al.a[line]))
            if end > a:
                out.setdefault(line, []).append((a - al.line_start[line], end - al.line_start[line]))
            line += 1
            if line < len(al.line_start):
                a = max(a, al.line_start[line])
    return out


def minus(ranges, others):
    """The parts of ranges that none of others covers."""
    out = []
    for a, b in ranges:
        for c, d in sorted(others):
            if d <= a or c >= b:
                continue
            if c > a:
                out.append((a, c))
            a = max(a, d)
            if a >= b:
                break
        if a < b:
            out.append((a, b))
    return out


def intersect(ranges, others):
    """The parts of ranges that others cover."""
    return [(max(a, c), min(b, d)) for a, b in ranges for c, d in others if max(a, c) < min(b, d)]


def significant(line, ranges):
    """The ranges that hold more than punctuation and escaped line breaks."""
    return [(a, b) for a, b in ranges if WORD_CHAR.search(ESCAPE.sub("", line[a:b]))]


# The longest pair of lines whose differences are found character by
# character (quadratic); longer ones are cut where they stop being alike at
# either end.
MAX_LINE_DIFF = 4000
ALIKE = "masked alike, by masks cut or marked differently"
BESIDE_KEY = ("masks the text around key material with the key: its lines' frames, or what follows it in its string"
              " or list")
BESIDE_CREDENTIAL = "masks text beside a credential with it"
STATE_WORDS = {HELD: "kept", CHANGED: "rewritten", MASKED: "masked", HIDDEN: "masked", LOST: "dropped"}


class Part:
    """Lines of one difference that differ in one way: kind, side (0 for A,
    1 for B, None for both), the first and last input lines, why (for
    "other"), the text one build hides and the other shows, the error lines
    among them."""

    def __init__(self, hunk, kind, side, why, first):
        self.hunk, self.kind, self.side, self.why = hunk, kind, side, why
        self.first = self.last = first
        self.pieces, self.errors = [], 0

    def lines(self):
        return self.last - self.first + 1


class Sorter:
    """Sorts the lines of one file's differences. The key regions are the
    whole file's (a key's begin marker may stand before the difference);
    the rest is worked out for the lines asked about only."""

    def __init__(self, lines, al, errors):
        self.lines, self.al, self.errors = lines, al, errors
        self.keys = key_regions(lines)
        self.spans, self.credentials = {}, {}

    def hidden(self, s, i):
        span = self.al[s].mask[i]
        if span is None:
            return []
        if span not in self.spans:
            self.spans[span] = span_ranges(self.al[s], span)
        return self.spans[span].get(i, [])

    def credential(self, i):
        if i not in self.credentials:
            self.credentials[i] = credential_spans(self.lines, i)
        return self.credentials[i]

    def is_plain(self, i):
        return not self.keys.get(i) and not self.credential(i)

    def shows(self, s, i, texts):
        state = self.al[s].state[i]
        if state == CHANGED:
            return all(t in self.al[s].text[i] for t in texts)
        return state != LOST

    def sort(self, i):
        """[(kind, side, why, texts), ...]: how input line i differs."""
        line, al = self.lines[i], self.al
        hidden = [self.hidden(s, i) for s in (0, 1)]
        out = []
        for h in (0, 1):
            r = 1 - h
            extra = [(a, b) for a, b in minus(hidden[h], hidden[r]) if line[a:b].strip()]
            if not significant(line, extra):
                # Punctuation alone: a quote, bracket or escaped line break
                # beside a key or a credential that one mask takes and the
                # other leaves is no difference of its own; a line of plain
                # text is (a "}", or a blank line, under a mask of one build
                # only).
                blank = not line.strip() and al[h].state[i] in (MASKED, HIDDEN) \
                    and al[r].state[i] not in (MASKED, HIDDEN)
                if (extra or blank) and self.is_plain(i):
                    out.append((PLAIN, h, None, [line[a:b] for a, b in extra]))
                continue
            # What of it stands in a key, in a credential, and beside them.
            keys, credentials = self.keys.get(i, []), self.credential(i)
            in_key = significant(line, intersect(extra, keys))
            in_credential = significant(line, minus(intersect(extra, credentials), keys))
            beside = significant(line, minus(minus(extra, keys), credentials))
            for kind, pieces in ((KEY, in_key), (CREDENTIAL, in_credential)):
                if not pieces:
                    continue
                texts = [line[a:b] for a, b in pieces]
                if self.shows(r, i, texts):
                    out.append((kind, r, None, texts))
                else:
                    does = "drops" if al[r].state[i] == LOST else "rewrites"
                    what = "key material" if kind == KEY else "a credential"
                    out.append((OTHER, h, f"{what} masked, and {'AB'[r]} {does} the line without it", texts))
            # Text beside them goes with a mask that takes a key (its frames,
            # or what follows it in its string or list) or a credential; a
            # mask that takes neither masks plain text.
            by_kind = {KEY: [], CREDENTIAL: [], PLAIN: []}
            for a, b in beside:
                taken = [r for r in hidden[h] if r[0] <= a and b <= r[1]]
                kind = KEY if intersect(taken, keys) else CREDENTIAL if intersect(taken, credentials) else PLAIN
                by_kind[kind].append(line[a:b])
            if by_kind[PLAIN]:
                out.append((PLAIN, h, None, by_kind[PLAIN]))
            for kind, why in ((KEY, BESIDE_KEY), (CREDENTIAL, BESIDE_CREDENTIAL)):
                if by_kind[kind]:
                    out.append((OTHER, h, why, by_kind[kind]))
        if out or key(al[0], i) == key(al[1], i):
            return out
        states = [STATE_WORDS[al[s].state[i]] for s in (0, 1)]
        if states == ["masked", "masked"]:
            return [(OTHER, None, ALIKE, [])]
        if states[0] == states[1]:
            return [(OTHER, None, f"{states[0]} differently", [])]
        side = None
        for s in (0, 1):
            if states[s] == "dropped" or (states[s] == "rewritten" and states[1 - s] == "kept"):
                side = s
        return [(OTHER, side, f"{states[0]} in A, {states[1]} in B", [])]

    def parts(self, hunk):
        """The hunk's lines, sorted into parts: neighbouring lines that
        differ the same way make one. Lines both builds hide alike belong to
        the part of the mask that changed shape around them, when there is
        one."""
        parts, open_parts = [], {}
        sorted_lines = [self.sort(i) for i in range(hunk.first, hunk.last + 1)]
        alike = all(why == ALIKE for line in sorted_lines for _, _, why, _ in line)
        for i, sort in enumerate(sorted_lines, hunk.first):
            for kind, side, why, texts in sort:
                if why == ALIKE and not alike:
                    continue
                part = open_parts.get((kind, side, why))
                if part is None or part.last != i - 1:
                    part = open_parts[kind, side, why] = Part(hunk, kind, side, why, i)
                    parts.append(part)
                part.last = i
                part.pieces += texts
                part.errors += self.errors[i]
        return parts

    def plain_under(self, s, span):
        """(lines, error lines) of plain text that the mask `span` of build s
        hides anything of."""
        if span not in self.spans:
            self.spans[span] = span_ranges(self.al[s], span)
        plain = [i for i, ranges in self.spans[span].items()
                 if any(WORD_CHAR.search(self.lines[i][a:b]) for a, b in ranges) and self.is_plain(i)]
        return len(plain), sum(self.errors[i] for i in plain)

    def plain_under_masks(self, s):
        """(lines, error lines) of plain text under the masks of build s, over
        the whole file."""
        counts = [self.plain_under(s, span) for span in {m for m in self.al[s].mask if m is not None}]
        return sum(c[0] for c in counts), sum(c[1] for c in counts)


# ---- comparison ---------------------------------------------------------------------------------

class FileReport:
    def __init__(self, name, offset, lines, al):
        self.name, self.offset, self.lines, self.al = name, offset, lines, al
        n = len(lines)
        self.errors = [is_signal_line(ANSI.sub("", line)) for line in lines]
        self.lost = [sum(lost(x, i) for i in range(n)) for x in al]
        self.lost_errors = [sum(lost(x, i) and self.errors[i] for i in range(n)) for x in al]
        self.hidden = [sum(x.state[i] == HIDDEN for i in range(n)) for x in al]
        self.mask_lines = [sum(x.state[i] == MASKED for i in range(n)) for x in al]
        self.hunks = []
        i = 0
        while i < n:
            if key(al[0], i) == key(al[1], i):
                i += 1
                continue
            first = i
            while i < n and key(al[0], i) != key(al[1], i):
                i += 1
            self.hunks.append(Hunk(self, first, i - 1))
        self.sorter = Sorter(al[0].a, al, self.errors)
        self.parts = [part for hunk in self.hunks for part in self.sorter.parts(hunk)]
        self.plain_masked = [self.sorter.plain_under_masks(s) for s in (0, 1)]


class Hunk:
    """Neighbouring input lines the two builds show differently."""

    def __init__(self, report, first, last):
        self.first, self.last = first, last
        lines = range(first, last + 1)
        al = report.al
        # Masks of a build here: none of them is the other's (a mask the
        # two share has the same lines and text, so no line of it differs).
        self.masks = [sorted({x.mask[i] for i in lines if x.mask[i] is not None}) for x in al]
        self.only_lost = [[i for i in lines if lost(al[s], i) and not lost(al[1 - s], i)] for s in (0, 1)]
        self.only_lost_errors = [sum(report.errors[i] for i in self.only_lost[s]) for s in (0, 1)]

    def summary(self):
        parts = []
        if self.masks[1]:
            parts.append(f"{plural(len(self.masks[1]), 'mask')} added")
        if self.masks[0]:
            parts.append(f"{plural(len(self.masks[0]), 'mask')} lost")
        for s, side in enumerate("AB"):
            if self.only_lost[s]:
                errors = f" ({plural(self.only_lost_errors[s], 'error line')})" if self.only_lost_errors[s] else ""
                parts.append(f"{side} loses {plural(len(self.only_lost[s]), 'line')}{errors}")
        return ", ".join(parts) or "shown differently"


def plural(n, word):
    return f"{n:,} {word}" + ("" if n == 1 else "s")


def shown(line, width):
    line = "".join(c if c.isprintable() or c == "\t" else f"\\x{ord(c):02x}" for c in line[:width + 1])
    return line if len(line) <= width else line[:width - 1] + "…"


def line_range(first, last, offset=0):
    return f"{first + offset + 1:,}" if first == last else f"{first + offset + 1:,}-{last + offset + 1:,}"


def mask_size(span):
    return span[1] - span[0] + 1


def version(al, first, last, offset, width, most=12):
    """One build's version of input lines first..last, a row per run of
    lines in one state; at most `most` rows unless it is None."""
    rows, i = [], first
    while i <= last:
        state = al.state[i]
        if state in (MASKED, HIDDEN):
            span = al.mask[i]
            covers = f"mask over {plural(mask_size(span), 'line')}" if mask_size(span) > 1 else "mask"
            rows.append((line_range(span[0], span[1], offset), f"{covers}: {shown(span[2], width)}"))
            i = span[1] + 1
            continue
        if state == CHANGED:
            rows.append((line_range(i, i, offset), f"changed: {shown(al.text[i], width)}"))
            i += 1
            continue
        end = i
        while end + 1 <= last and al.state[end + 1] == state:
            end += 1
        rows.append((line_range(i, end, offset), "as in the input" if state == HELD else "lost"))
        i = end + 1
    if most is not None and len(rows) > most:
        rows = rows[:most - 1] + [("", f"... {len(rows) - most + 1:,} more rows")]
    return rows


def print_part(report, part, labels, args):
    """One part of a difference: its input lines and --context lines around
    them, what one build hides and the other shows, and each build's
    version. Under --all every line of it."""
    hunk, off = part.hunk, report.offset
    whole = part.first == hunk.first and part.last == hunk.last
    of = "" if whole else f" (of the difference at lines {line_range(hunk.first, hunk.last, off)})"
    errors = f"; {plural(part.errors, 'error line')} masked" if part.errors and part.kind == PLAIN else ""
    print(f"\n-- {report.name}, line{'s' if part.last > part.first else ''} "
          f"{line_range(part.first, part.last, off)}{of}: {hunk.summary()}{errors}")
    if part.why:
        print(f"   {part.why}")
    if part.pieces and part.side is not None and part.kind != PLAIN:
        pieces = part.pieces if args.all else part.pieces[:6]
        more = f" ... {len(part.pieces) - len(pieces):,} more" if len(pieces) < len(part.pieces) else ""
        who = (f"{'AB'[1 - part.side]} hides, {'AB'[part.side]} shows" if part.kind in (KEY, CREDENTIAL)
               else f"{'AB'[part.side]} alone hides")
        print(f"   {who}: " + " | ".join(shown(p, args.width) for p in pieces) + more)
    lo, hi = max(0, part.first - args.context), min(len(report.lines) - 1, part.last + args.context)
    number_width = len(f"{hi + off + 1:,}")
    print("   input")
    inside = list(range(part.first, part.last + 1))
    if len(inside) > 6 and not args.all:
        inside = inside[:3] + [None] + inside[-3:]
    for i in list(range(lo, part.first)) + inside + list(range(part.last + 1, hi + 1)):
        if i is None:
            print(f"      {'':>{number_width}}  ... {part.last - part.first - 5:,} more lines ...")
            continue
        mark = ">" if part.first <= i <= part.last else " "
        error = "E" if report.errors[i] else " "
        print(f"   {mark}{error} {i + off + 1:>{number_width},}  {shown(report.lines[i], args.width)}")
    for s in (0, 1):
        print(f"   {'AB'[s]} {labels[s]}")
        rows = version(report.al[s], part.first, part.last, off, args.width, None if args.all else 12)
        span_width = max(len(r[0]) for r in rows)
        for where, what in rows:
            print(f"      {where:>{span_width}}  {what}")


def sections(reports):
    """The kinds of difference in the order they are listed, each with its
    parts: [((kind, side), [(report, part), ...]), ...]."""
    out = {(kind, side): [] for kind in KINDS for side in (0, 1, None) if side is not None or kind == OTHER}
    for r in reports:
        for part in r.parts:
            out[part.kind, part.side].append((r, part))
    return list(out.items())


def print_totals(reports, failed):
    def total(value):
        return "".join(f"{sum(value(r, s) for r in reports):>12,}" for s in (0, 1))

    def in_hunks(value):
        return lambda r, s: sum(value(h, s) for h in r.hunks)

    print(f"\nfiles compared: {len(reports):,}, with differences: {sum(1 for r in reports if r.hunks):,}, "
          f"differences: {sum(len(r.hunks) for r in reports):,}")
    print(f"{'':<32}{'A':>12}{'B':>12}")
    for title, value in [
        ("lines lost", lambda r, s: r.lost[s]),
        ("  error lines among them", lambda r, s: r.lost_errors[s]),
        ("  hidden by a mask", lambda r, s: r.hidden[s]),
        ("  lost by this build only", in_hunks(lambda h, s: len(h.only_lost[s]))),
        ("    error lines among them", in_hunks(lambda h, s: h.only_lost_errors[s])),
        ("mask lines", lambda r, s: r.mask_lines[s]),
    ]:
        print(f"{title:<32}{total(value)}")
    added = sum(len(h.masks[1]) for r in reports for h in r.hunks)
    dropped = sum(len(h.masks[0]) for r in reports for h in r.hunks)
    print(f"masks added (in B only): {added:,}   masks lost (in A only): {dropped:,}")
    parts = [p for r in reports for p in r.parts]

    def cell(chosen):
        return f"{len(chosen):,} / {sum(p.lines() for p in chosen):,}"

    print(f"\n{'what differs (differences / lines)':<36}{'A':>16}{'B':>16}")
    for kind in KINDS:
        title = KINDS[kind] + (" this build only" if kind == OTHER else "")
        print(f"{title:<36}" + "".join(f"{cell([p for p in parts if (p.kind, p.side) == (kind, s)]):>16}"
                                       for s in (0, 1)))
        if kind == PLAIN:
            print(f"{'  error lines among them':<36}" + "".join(
                f"{sum(p.errors for p in parts if (p.kind, p.side) == (kind, s)):>16,}" for s in (0, 1)))
    both = [p for p in parts if p.kind == OTHER and p.side is None]
    print(f"{'other, by both builds':<36}{cell(both):>16}")
    print(f"{'plain text under any mask, lines':<36}"
          + "".join(f"{sum(r.plain_masked[s][0] for r in reports):>16,}" for s in (0, 1)))
    print(f"{'  error lines among them':<36}"
          + "".join(f"{sum(r.plain_masked[s][1] for r in reports):>16,}" for s in (0, 1)))
    for name, why in failed:
        print(f"not compared: {name}: {why}")


def print_runaways(reports, labels, runaway):
    rows = []
    for r in reports:
        spans = {m for x in r.al for m in x.mask if m is not None and mask_size(m) >= runaway}
        for span in sorted(spans):
            sides = [s for s in (0, 1) if key(r.al[s], span[0]) == ("mask", span)]
            rows.append((r, span, " and ".join(f"{'AB'[s]} {labels[s]}" for s in sides)
                         + (" only" if len(sides) == 1 else "")))
    print(f"\nmasks of {runaway:,} lines or more: {len(rows)}")
    for r, span, sides in rows:
        side = next(s for s in (0, 1) if r.al[s].mask[span[0]] == span)
        plain, errors = r.sorter.plain_under(side, span)
        errors = f", {plural(errors, 'error line')} among them" if errors else ""
        print(f"  mask hides {mask_size(span):,} lines (from line {span[0] + r.offset + 1:,} to "
              f"{span[1] + r.offset + 1:,}) of {r.name}: {sides}; {plural(plain, 'line')} of plain text{errors}")
        print(f"      {shown(span[2], 140)}")


def print_files(reports):
    differing = [r for r in reports if r.hunks]
    if not differing:
        return
    width = max(len(r.name) for r in differing)
    print(f"\n{'file':<{width}}  masks added  masks lost  lost by A only  lost by B only  differences")
    for r in differing:
        lost = [sum(len(h.only_lost[s]) for h in r.hunks) for s in (0, 1)]
        errors = [sum(h.only_lost_errors[s] for h in r.hunks) for s in (0, 1)]
        cells = [f"{lost[s]:,}" + (f" ({errors[s]:,} E)" if errors[s] else "") for s in (0, 1)]
        print(f"{r.name:<{width}}  {sum(len(h.masks[1]) for h in r.hunks):>11,}  "
              f"{sum(len(h.masks[0]) for h in r.hunks):>10,}  {cells[0]:>14}  {cells[1]:>14}  {len(r.hunks):>11,}")


def compare(inputs, results, scratch):
    """The reports of the files both builds restored, and the others with
    why."""
    reports, failed = [], []
    for k, item in enumerate(inputs):
        why = [f"{'AB'[s]} {results[s][k][1]}" for s in (0, 1) if results[s][k][0] != "done"]
        if why:
            failed.append((item["name"], "; ".join(why)))
            continue
        restored = []
        for s in (0, 1):
            with open(os.path.join(scratch, f"restored{s}", str(k)), encoding="utf-8", errors="surrogatepass",
                      newline="") as f:
                restored.append(f.read())
        reports.append(file_report(item["name"], item["offset"], read_input(item["path"]), restored))
    return reports, failed


def file_report(name, offset, text, restored):
    """The report of one input text against its two restored texts."""
    lines = text.split("\n")
    plain_lines = [plain(line) for line in lines]
    return FileReport(name, offset, lines, [Alignment(plain_lines, [plain(line) for line in back.split("\n")])
                                            for back in restored])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old", help="build A: build directory, module directory or source tree")
    parser.add_argument("new", help="build B")
    parser.add_argument("paths", nargs="*", help="files and directories (default: tests/fixtures/real)")
    parser.add_argument("--git-log", nargs="?", const=ROOT, metavar="REPO",
                        help="add `git log -p` of REPO (default: this repository)")
    parser.add_argument("--piece-kib", type=int, default=1024, help="cut the log into pieces of this size (0: whole)")
    parser.add_argument("--jobs", type=int, default=3, help="child processes at once")
    parser.add_argument("--timeout", type=float, default=300, help="seconds one file may take a child")
    parser.add_argument("--context", type=int, default=2, help="input lines around each difference")
    parser.add_argument("--max-hunks", type=int, default=10, help="parts of a kind shown per file")
    parser.add_argument("--all", action="store_true", help="show every difference and every line of it")
    parser.add_argument("--runaway", type=int, default=60, help="list masks over this many lines or more")
    parser.add_argument("--width", type=int, default=160, help="characters shown of a line")
    args = parser.parse_args()

    began = time.monotonic()
    modules = [module_dir(args.old), module_dir(args.new)]
    labels = [build_label(m) for m in modules]
    with tempfile.TemporaryDirectory(prefix="qx_mask_changes_") as scratch:
        pools = [check_loads(m, scratch) for m in modules]
        paths = args.paths or [REAL]
        inputs, skipped = file_inputs(paths)
        about = [f"{len(inputs):,} files from {', '.join(args.paths) or os.path.relpath(REAL)}"
                 + (f" ({skipped} binary files left out)" if skipped else "")]
        if args.git_log:
            pieces, log_about = git_log_inputs(os.path.abspath(args.git_log), scratch, args.piece_kib)
            inputs += pieces
            about.append(log_about)
        results = restore_all(modules, inputs, scratch, args.jobs, args.timeout)
        restored_at = time.monotonic()
        reports, failed = compare(inputs, results, scratch)
    compared_at = time.monotonic()

    print("Masks and lost lines of build B against build A, over the restored texts")
    for s in (0, 1):
        print(f"  {'AB'[s]}  {labels[s]}  {modules[s]}")
    print(f"inputs: {'; '.join(about)}")
    # An input past 1 MiB takes the parallel road, whose cuts follow the
    # pool's size: the same builds can mask a large input differently on
    # another machine.
    print(f"processors: {len(os.sched_getaffinity(0))} this process may run on, of {os.cpu_count()}; "
          f"the pool takes {pools[0]} threads in A, {pools[1]} in B (oneTBB's limit)")
    print_totals(reports, failed)
    print_runaways(reports, labels, args.runaway)
    print_files(reports)
    for (kind, side), listed in sections(reports):
        if not listed:
            continue
        who = "both builds" if side is None else f"{'AB'[side]} {labels[side]}"
        print(f"\n== {KINDS[kind]} {who}: {plural(len(listed), 'difference')}, "
              f"{plural(sum(p.lines() for _, p in listed), 'line')}")
        shown_in = {}
        for report, part in listed:
            shown_in[report.name] = shown_in.get(report.name, 0) + 1
            if args.all or shown_in[report.name] <= args.max_hunks:
                print_part(report, part, labels, args)
        for name, count in shown_in.items():
            if not args.all and count > args.max_hunks:
                print(f"\n   ({count - args.max_hunks:,} more of these in {name}: --all shows them)")
    seconds = [sum(r[1] for r in results[s].values() if r[0] == "done") for s in (0, 1)]
    print(f"took {compared_at - began:.0f} s: compress and restore {restored_at - began:.0f} s "
          f"(processor time of the calls: A {seconds[0]:.0f} s, B {seconds[1]:.0f} s), "
          f"comparison {compared_at - restored_at:.0f} s", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
