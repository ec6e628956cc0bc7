"""End to end through the module: valid TOML rewritten in its canonical form
behind "$TOML|", INI files and already-compact TOML passed through, and the
tag removed wherever the rewritten slice stands."""
import pytest

SERVICE_TOML = (
    "# Service settings\n"
    "title        = \"build cache\"\n"
    "workers      = 8\n"
    "\n"
    "[server]\n"
    "port         = 8080      # default\n"
    "host         = \"0.0.0.0\"\n"
)

CANONICAL = (
    "title = \"build cache\"\n"
    "workers = 8\n"
    "\n"
    "[server]\n"
    "host = \"0.0.0.0\"\n"
    "port = 8080\n"
)

# As `cargo new` writes it.
CARGO_TOML = (
    "[package]\n"
    "name = \"demo\"\n"
    "version = \"0.1.0\"\n"
    "edition = \"2024\"\n"
    "\n"
    "[dependencies]\n"
)

# As `git init` writes .git/config: INI, not TOML.
GIT_CONFIG = (
    "[core]\n"
    "\trepositoryformatversion = 0\n"
    "\tfilemode = true\n"
    "\tbare = false\n"
    "\tlogallrefupdates = true\n"
)

LOG = "".join(
    f"worker-{i} processed batch number {i} in 12 ms\n" for i in range(60))


def compressed_text(doc):
    return "".join(t["Text"] for t in doc["tokens"])


def test_toml_becomes_its_canonical_form(roundtrip):
    doc, back = roundtrip(SERVICE_TOML)
    assert compressed_text(doc) == "$TOML|\n" + CANONICAL
    assert back == CANONICAL


def test_restored_toml_keeps_its_values():
    import tomllib
    import quellarix
    back = quellarix.decompress(quellarix.compress(SERVICE_TOML))
    assert tomllib.loads(back) == tomllib.loads(SERVICE_TOML)


@pytest.mark.parametrize("text", [CARGO_TOML, GIT_CONFIG, "[section]\nkey: value\nother: 2\n",
                                  "a = 1\nb = 2\nc = 3\n"])
def test_ini_and_compact_toml_pass_unchanged(text, roundtrip):
    doc, back = roundtrip(text)
    assert compressed_text(doc) == text
    assert back == text


def test_rewritten_slice_after_other_text_loses_its_tag(roundtrip):
    doc, back = roundtrip(LOG + SERVICE_TOML)
    assert "\n$TOML|\n" in compressed_text(doc)
    assert "$TOML|" not in back
    assert back.endswith("[server]\nhost = \"0.0.0.0\"\nport = 8080\n")


def test_deeply_dotted_keys_pass_without_harm(roundtrip):
    text = "a." * 50000 + "a = 1\nb = 2\nc = 3\n"
    _, back = roundtrip(text)
    assert back == text


def test_source_code_with_assignments_is_no_configuration(roundtrip):
    # A Python module whose constants read as "key = value" lines.
    import pathlib
    text = (pathlib.Path(__file__).resolve().parent.parent / "fixtures" / "real" / "source" /
            "python_tty_module.txt").read_text()
    doc, back = roundtrip(text)
    assert "$TOML|" not in compressed_text(doc)
    assert back == text
