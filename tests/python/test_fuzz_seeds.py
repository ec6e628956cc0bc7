"""tests/fuzz/make_seeds.py writes exactly the seeds in git, byte for byte:
the hand-written ones, the real outputs and the documents compress writes for
them (without a clock reading, so that writing them twice gives the same
bytes). A change to what compress writes for a real output fails here until
the script has written the seeds again."""
import importlib.util
import json
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
CORPUS = ROOT / "tests" / "fuzz" / "corpus"


def load_make_seeds():
    spec = importlib.util.spec_from_file_location("make_seeds", ROOT / "tests" / "fuzz" / "make_seeds.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def as_bytes(content):
    return content.encode("utf-8", errors="surrogateescape") if isinstance(content, str) else content


def test_real_documents_carry_no_clock_reading():
    seeds = load_make_seeds()
    written = dict(seeds.real_documents())
    again = dict(seeds.real_documents())
    assert written == again
    for name, content in written.items():
        if name.startswith("real_doc_"):
            assert json.loads(content)["metadata"]["processing_time_ms"] == 0, name


def test_the_script_writes_exactly_the_files_in_git():
    seeds = load_make_seeds()
    written = dict([*seeds.hostile(), *seeds.texts(), *seeds.real_documents()])
    assert {p.name for p in CORPUS.iterdir()} == set(written)
    stale = sorted(name for name, content in written.items() if (CORPUS / name).read_bytes() != as_bytes(content))
    assert not stale, "tests/fuzz/make_seeds.py writes other seeds than git holds: " + ", ".join(stale)
