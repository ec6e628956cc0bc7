#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the C++ units under ctest
# and the end-to-end tests through the Python module with pytest.
# QX_SANITIZE=address (or thread) also runs the C++ units in a sanitizer build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${QX_BUILD_DIR:-$ROOT/build}"
JOBS="$(nproc)"

"$ROOT/scripts/setup.sh"
cmake --build "$BUILD_DIR" -j"$JOBS"
(cd "$BUILD_DIR" && ctest --output-on-failure -j"$JOBS")
PYTHONPATH="$BUILD_DIR/python" /usr/bin/python3 -m pytest -q "$ROOT/tests/python"

if [ -n "${QX_SANITIZE:-}" ]; then
  SAN_DIR="$ROOT/build-$QX_SANITIZE"
  QX_BUILD_DIR="$SAN_DIR" QX_BUILD_TYPE=Debug QX_CMAKE_ARGS="-DQX_SANITIZE=$QX_SANITIZE" \
    "$ROOT/scripts/setup.sh"
  cmake --build "$SAN_DIR" -j"$JOBS" --target quellarix_tests
  (cd "$SAN_DIR" && ctest --output-on-failure -j"$JOBS")
fi
