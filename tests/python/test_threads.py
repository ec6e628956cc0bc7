"""Calls from several Python threads at once: the module lets go of the
interpreter lock while it works, every thread gets the document and the text a
lone call gets, and the library's own thread pool stays silent."""
import json
import os
import subprocess
import sys
import threading

import pytest

import quellarix
from conftest import skip_for_machine

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
REAL = os.path.join(ROOT, "tests", "fixtures", "real")
THREADS = 16


def real_texts():
    texts = []
    for dirpath, dirnames, filenames in os.walk(REAL):
        dirnames.sort()
        for name in sorted(filenames):
            with open(os.path.join(dirpath, name), "rb") as f:
                texts.append(f.read().decode("utf-8", "replace"))
    return texts


def comparable(document):
    """The document without its clock reading, the one field two calls may differ in."""
    doc = json.loads(document)
    doc["metadata"].pop("processing_time_ms")
    return doc


def test_sixteen_threads_give_the_serial_results():
    texts = [t for t in real_texts() if len(t.encode()) <= 256 * 1024]
    assert len(texts) > THREADS
    serial = [(comparable(doc), quellarix.decompress(doc)) for doc in map(quellarix.compress, texts)]

    results = [None] * len(texts)
    failures = []
    start = threading.Barrier(THREADS)

    def work(first):
        try:
            start.wait()
            # Each thread takes every THREADS-th text from its own offset, twice
            # over in different orders, so that every text meets other threads.
            mine = list(range(first, len(texts), THREADS))
            for i in mine + list(reversed(mine)):
                doc = quellarix.compress(texts[i])
                results[i] = (comparable(doc), quellarix.decompress(doc))
        except BaseException as e:  # reported below, not lost with the thread
            failures.append(e)

    pool = [threading.Thread(target=work, args=(n,)) for n in range(THREADS)]
    for t in pool:
        t.start()
    for t in pool:
        t.join()
    assert failures == []
    for i, (expected, got) in enumerate(zip(serial, results)):
        assert got == expected, i


def test_threads_meeting_on_the_parallel_road_restore_their_texts():
    texts = ["".join(f"worker {i % (40 + n)} finished job {i % 7}\n" for i in range(48000 + n))
             for n in range(4)]
    assert all(len(t) > 1 << 20 for t in texts)
    restored = [None] * (4 * len(texts))

    def work(n):
        text = texts[n % len(texts)]
        doc = quellarix.compress(text)
        assert json.loads(doc)["metadata"]["slice_count"] == 0  # the parallel road
        restored[n] = quellarix.decompress(doc)

    pool = [threading.Thread(target=work, args=(n,)) for n in range(len(restored))]
    for t in pool:
        t.start()
    for t in pool:
        t.join()
    assert restored == texts * 4


def test_errors_raised_in_threads_are_the_serial_errors():
    bad = ['{"tokens":', "[]", '{"tokens":[{"DictRef":"$P9"}],"dictionary":{}}']
    serial = []
    for doc in bad:
        with pytest.raises((ValueError, RuntimeError)) as raised:
            quellarix.decompress(doc)
        serial.append((raised.type, str(raised.value)))
    seen = [[] for _ in range(THREADS)]

    def work(n):
        for doc in bad:
            try:
                quellarix.decompress(doc)
                seen[n].append(None)
            except (ValueError, RuntimeError) as e:
                seen[n].append((type(e), str(e)))

    pool = [threading.Thread(target=work, args=(n,)) for n in range(THREADS)]
    for t in pool:
        t.start()
    for t in pool:
        t.join()
    assert seen == [serial] * THREADS


def test_other_threads_run_while_a_call_works():
    # With the interpreter lock held for the whole call, the counting loop
    # below could not take a single step between the two marks.
    text = "".join(f"2024-05-01 12:00:{i % 60:02d} INFO request {i} served in {i % 97} ms\n"
                   for i in range(12000))
    marks = {"inside": False, "done": False}
    steps = 0

    def work():
        marks["inside"] = True
        quellarix.compress(text)
        marks["done"] = True

    worker = threading.Thread(target=work)
    old_interval = sys.getswitchinterval()
    sys.setswitchinterval(1.0)  # the worker keeps the lock until it lets go itself
    try:
        worker.start()
        while not marks["done"]:
            if marks["inside"]:
                steps += 1
    finally:
        worker.join()
        sys.setswitchinterval(old_interval)
    assert steps > 100


def run_child(code, cpus):
    """Runs `code` in a fresh interpreter limited to `cpus`; (returncode, stdout, stderr)."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("QX_")}
    prelude = f"import os\nos.sched_setaffinity(0, {sorted(cpus)!r})\n"
    done = subprocess.run([sys.executable, "-c", prelude + code], capture_output=True, text=True,
                          env=env, timeout=120)
    return done.returncode, done.stdout, done.stderr


PARALLEL_CALL = """
import json, quellarix
text = "lorem ipsum dolor sit amet abcd\\n" * 65536
doc = quellarix.compress(text)
assert json.loads(doc)["metadata"]["slice_count"] == 0  # the parallel road
assert quellarix.decompress(doc) == text
print("ok")
"""


@pytest.mark.parametrize("count", [1, 2, 4])
def test_the_parallel_road_prints_nothing_under_a_narrow_cpu_mask(count):
    available = sorted(os.sched_getaffinity(0))
    if len(available) < count:
        skip_for_machine(f"needs {count} CPUs, has {len(available)}")
    code, out, err = run_child(PARALLEL_CALL, available[:count])
    assert (code, out, err) == (0, "ok\n", "")


def test_threads_meeting_on_the_parallel_road_print_nothing():
    available = sorted(os.sched_getaffinity(0))
    code, out, err = run_child(
        "import threading\n"
        "def call():\n" + "".join("    " + line + "\n" for line in PARALLEL_CALL.strip().splitlines()) +
        "pool = [threading.Thread(target=call) for _ in range(4)]\n"
        "[t.start() for t in pool]\n[t.join() for t in pool]\n",
        available[:2])
    # The four threads print at once: their words and line feeds may interleave.
    assert (code, out.replace("\n", ""), err) == (0, "ok" * 4, "")


# A flat map of distinct keys large enough for the parallel road, then a
# repeated line. Each chunk's YAML rewrite of its keys is handed back, and
# leaves no entry: the repeated line is macro 1 however many chunks the
# processors make, where the keys' numbers once pushed it to one that
# followed the cuts.
FLAT_MAP_CALL = """
import json, quellarix
line = "Retrying connection to the package registry after a timeout\\n"
text = "".join(f"Name{i}: value {i}\\n" for i in range(100000, 160000)) + "\\n" + line * 3
raw = quellarix.compress(text)
doc = json.loads(raw)
assert doc["metadata"]["slice_count"] == 0  # the parallel road
assert quellarix.decompress(raw) == text
assert doc["dictionary"]["macros"] == {"$M1": line}
assert doc["tokens"][1:] == [{"DictRef": "$M1"}, {"DictRef": "$M1"}]
doc["metadata"].pop("processing_time_ms")
print(json.dumps(doc, sort_keys=True))
"""


def test_a_flat_map_gives_one_document_at_every_thread_count():
    available = sorted(os.sched_getaffinity(0))
    documents = set()
    for count in sorted({1, 2, min(4, len(available)), len(available)}):
        if count > len(available):
            continue
        code, out, err = run_child(FLAT_MAP_CALL, available[:count])
        assert (code, err) == (0, ""), count
        documents.add(out)
    assert len(documents) == 1


DAEMONS_AT_EXIT = """
import threading, time, quellarix
text = "".join(f"2024-05-01 12:00:{i % 60:02d} INFO request {i} served in {i % 97} ms\\n" for i in range(20000))
def loop():
    while True:
        quellarix.decompress(quellarix.compress(text))
for _ in range(4):
    threading.Thread(target=loop, daemon=True).start()
time.sleep(0.2)
print("exiting")
"""


def test_the_process_exits_cleanly_while_daemon_threads_are_inside_calls():
    # The library's shared plugins and patterns go when the process ends; the
    # exit must not pull them from under a call still running without the lock.
    available = sorted(os.sched_getaffinity(0))
    for _ in range(5):
        assert run_child(DAEMONS_AT_EXIT, available) == (0, "exiting\n", "")
