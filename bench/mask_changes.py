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

The report prints, in this order: the totals (lines lost by each build, the
error lines among them, those hidden by masks, those lost by one build only,
masks added and lost); every mask of --runaway lines or more, in either
build, with which builds show it; the files that differ, with their counts;
then each difference: the input lines in it and --context lines around it
(a long difference shows its first and last three lines), and each build's
version of those lines, at most --max-hunks differences per file unless
--all. It prints input lines as they are, secrets included: keep its output
out of the repository. The time taken goes to stderr, so that two runs over
the same builds and inputs print the same report."""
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
print("ready", quellarix.__file__, flush=True)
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
        loaded = line.split(" ", 1)[1]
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
    child = Child(module, scratch, scratch)
    why = child.start()
    child.close()
    if why:
        sys.exit(f"the build in {module} does not load: {why}")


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
    lines in one state."""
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
    if len(rows) > most:
        rows = rows[:most - 1] + [("", f"... {len(rows) - most + 1:,} more rows")]
    return rows


def print_hunk(report, hunk, labels, args):
    off = report.offset
    print(f"\n-- {report.name}, line{'s' if hunk.last > hunk.first else ''} "
          f"{line_range(hunk.first, hunk.last, off)}: {hunk.summary()}")
    lo, hi = max(0, hunk.first - args.context), min(len(report.lines) - 1, hunk.last + args.context)
    number_width = len(f"{hi + off + 1:,}")
    print("   input")
    inside = list(range(hunk.first, hunk.last + 1))
    if len(inside) > 6:
        inside = inside[:3] + [None] + inside[-3:]
    for i in list(range(lo, hunk.first)) + inside + list(range(hunk.last + 1, hi + 1)):
        if i is None:
            print(f"      {'':>{number_width}}  ... {hunk.last - hunk.first - 5:,} more lines ...")
            continue
        mark = ">" if hunk.first <= i <= hunk.last else " "
        error = "E" if report.errors[i] else " "
        print(f"   {mark}{error} {i + off + 1:>{number_width},}  {shown(report.lines[i], args.width)}")
    for s in (0, 1):
        print(f"   {'AB'[s]} {labels[s]}")
        rows = version(report.al[s], hunk.first, hunk.last, off, args.width)
        span_width = max(len(r[0]) for r in rows)
        for where, what in rows:
            print(f"      {where:>{span_width}}  {what}")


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
        print(f"  mask hides {mask_size(span):,} lines (from line {span[0] + r.offset + 1:,} to "
              f"{span[1] + r.offset + 1:,}) of {r.name}: {sides}")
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
        lines = read_input(item["path"]).split("\n")
        plain_lines = [plain(line) for line in lines]
        al = []
        for s in (0, 1):
            with open(os.path.join(scratch, f"restored{s}", str(k)), encoding="utf-8", errors="surrogatepass",
                      newline="") as f:
                al.append(Alignment(plain_lines, [plain(line) for line in f.read().split("\n")]))
        reports.append(FileReport(item["name"], item["offset"], lines, al))
    return reports, failed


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
    parser.add_argument("--max-hunks", type=int, default=10, help="differences shown per file")
    parser.add_argument("--all", action="store_true", help="show every difference")
    parser.add_argument("--runaway", type=int, default=60, help="list masks over this many lines or more")
    parser.add_argument("--width", type=int, default=160, help="characters shown of a line")
    args = parser.parse_args()

    began = time.monotonic()
    modules = [module_dir(args.old), module_dir(args.new)]
    labels = [build_label(m) for m in modules]
    with tempfile.TemporaryDirectory(prefix="qx_mask_changes_") as scratch:
        for m in modules:
            check_loads(m, scratch)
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
    print_totals(reports, failed)
    print_runaways(reports, labels, args.runaway)
    print_files(reports)
    for report in reports:
        if not report.hunks:
            continue
        print(f"\n== {report.name}: {plural(len(report.hunks), 'difference')}")
        hunks = report.hunks if args.all else report.hunks[:args.max_hunks]
        for hunk in hunks:
            print_hunk(report, hunk, labels, args)
        if len(hunks) < len(report.hunks):
            print(f"\n   ({len(report.hunks) - len(hunks):,} more differences in this file: --all shows them)")
    seconds = [sum(r[1] for r in results[s].values() if r[0] == "done") for s in (0, 1)]
    print(f"took {compared_at - began:.0f} s: compress and restore {restored_at - began:.0f} s "
          f"(processor time of the calls: A {seconds[0]:.0f} s, B {seconds[1]:.0f} s), "
          f"comparison {compared_at - restored_at:.0f} s", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
