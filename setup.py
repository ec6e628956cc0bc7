"""Builds the extension module through the project's CMake build (Release)
and ships it with its type stubs. The version is CMake's project version.

QX_BUILD_DIR may name an already configured CMake build directory: the module
is then built there as configured (the test command reuses its own build this
way). Otherwise a fresh Release build without the tests is configured below
setuptools' temporary build folder."""
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py

ROOT = Path(__file__).resolve().parent
STUBS = "quellarix-stubs"


def project_version() -> str:
    cmake = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(quellarix VERSION (\S+)", cmake).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        given = os.environ.get("QX_BUILD_DIR")
        build_dir = Path(given) if given else Path(self.build_temp).resolve() / "cmake"
        if not (build_dir / "CMakeCache.txt").exists():
            subprocess.check_call([
                "cmake", "-S", str(ROOT), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
                f"-DPython3_EXECUTABLE={sys.executable}", "-DQX_BUILD_TESTS=OFF",
            ])
        subprocess.check_call(["cmake", "--build", str(build_dir), "--target", "quellarix",
                               "-j", str(os.cpu_count() or 1)])
        built = next((build_dir / "python").glob("quellarix*.so"))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


class BuildWithStubs(build_py):
    """Ships quellarix.pyi as a stub package, where type checkers find stubs
    of a module that is not a package."""

    def run(self) -> None:
        super().run()
        stubs = Path(self.build_lib) / STUBS
        stubs.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(ROOT / "python" / "quellarix.pyi", stubs / "__init__.pyi")


setup(
    version=project_version(),
    packages=[STUBS],
    package_dir={STUBS: "python"},
    package_data={STUBS: ["py.typed"]},
    ext_modules=[Extension("quellarix", sources=[])],
    cmdclass={"build_ext": CMakeBuild, "build_py": BuildWithStubs},
    zip_safe=False,
    # setuptools' own folders stay apart from the CMake build in build/.
    options={"build": {"build_base": "build/package"}},
)
