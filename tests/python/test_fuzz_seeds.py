"""tests/fuzz/make_seeds.py writes back the seeds in git: the hand-written
ones byte for byte, and the real outputs' documents without a clock reading,
so that writing them twice gives the same bytes."""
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


def test_hand_written_seeds_are_the_files_in_git():
    seeds = load_make_seeds()
    for name, content in [*seeds.hostile(), *seeds.texts()]:
        assert (CORPUS / name).read_bytes() == as_bytes(content), name


def test_real_documents_carry_no_clock_reading():
    seeds = load_make_seeds()
    written = dict(seeds.real_documents())
    again = dict(seeds.real_documents())
    assert written == again
    for name, content in written.items():
        if name.startswith("real_doc_"):
            assert json.loads(content)["metadata"]["processing_time_ms"] == 0, name
    # Every seed file is one the script writes.
    names = {name for name, _ in [*seeds.hostile(), *seeds.texts()]} | set(written)
    assert {p.name for p in CORPUS.iterdir()} == names
