"""The module as a Python package: a wheel built with pip carries the module
and its type stubs, installs into a fresh virtual environment and imports
from any folder; a type checker reads the stubs."""
import os
import subprocess
import sys
import zipfile
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
PYTHON = "/usr/bin/python3"


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs)


@pytest.fixture(scope="module")
def venv(tmp_path_factory):
    """A virtual environment with the wheel installed; reuses the test
    command's own build folder so nothing is compiled twice."""
    tmp = tmp_path_factory.mktemp("package")
    env = dict(os.environ, QX_BUILD_DIR=os.environ.get("QX_BUILD_DIR", str(ROOT / "build")))
    run(PYTHON, "-m", "pip", "wheel", str(ROOT), "--no-build-isolation", "--no-deps", "-q",
        "-w", str(tmp / "wheels"), env=env, cwd=ROOT)
    wheel = next((tmp / "wheels").glob("quellarix-*.whl"))
    run(PYTHON, "-m", "venv", str(tmp / "venv"))
    run(str(tmp / "venv" / "bin" / "python"), "-m", "pip", "install", "-q", "--no-index", str(wheel))
    return tmp, wheel


def test_wheel_carries_the_module_and_its_stubs(venv):
    _, wheel = venv
    names = zipfile.ZipFile(wheel).namelist()
    assert any(n.startswith("quellarix.cpython-") and n.endswith(".so") for n in names)
    assert "quellarix-stubs/__init__.pyi" in names
    assert "quellarix-stubs/py.typed" in names


def test_installed_module_works_from_any_folder(venv):
    tmp, _ = venv
    out = run(str(tmp / "venv" / "bin" / "python"), "-c",
              "import quellarix; print(quellarix.decompress(quellarix.compress('a\\n')), end='');"
              "print(quellarix.__version__)", cwd=tmp)
    assert out.stdout.startswith("a\n")
    assert out.stdout.strip().split("\n")[-1] == __import__("quellarix").__version__


def test_type_checker_reads_the_stubs(venv):
    tmp, _ = venv
    good = tmp / "good.py"
    good.write_text(
        "import quellarix\n"
        "doc: str = quellarix.compress('x')\n"
        "back: str = quellarix.decompress(doc)\n"
        "try:\n    pass\nexcept quellarix.PanicException:\n    pass\n")
    bad = tmp / "bad.py"
    bad.write_text("import quellarix\nquellarix.compress(b'x')\n")
    python = str(tmp / "venv" / "bin" / "python")
    ok = subprocess.run([PYTHON, "-m", "mypy", "--strict", "--no-incremental", "--python-executable",
                         python, str(good)], capture_output=True, text=True, cwd=tmp)
    assert ok.returncode == 0, ok.stdout
    misuse = subprocess.run([PYTHON, "-m", "mypy", "--strict", "--no-incremental", "--python-executable",
                             python, str(bad)], capture_output=True, text=True, cwd=tmp)
    assert misuse.returncode == 1
    assert 'Argument 1 to "compress" has incompatible type "bytes"; expected "str"' in misuse.stdout
