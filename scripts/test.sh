#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the C++ units under ctest
# and the end-to-end tests through the Python module with pytest.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${QX_BUILD_DIR:-$ROOT/build}"
JOBS="$(nproc)"

"$ROOT/scripts/setup.sh"
cmake --build "$BUILD_DIR" -j"$JOBS"
(cd "$BUILD_DIR" && ctest --output-on-failure -j"$JOBS")
PYTHONPATH="$BUILD_DIR/python" /usr/bin/python3 -m pytest -q "$ROOT/tests/python"

# QX_SANITIZE may name "address" and/or "thread". The address build runs
# every C++ unit; the thread build runs the tests that share state across
# threads (the parallel road, the shared engines and managers).
for sanitizer in ${QX_SANITIZE:-}; do
  SAN_DIR="$ROOT/build-$sanitizer"
  QX_BUILD_DIR="$SAN_DIR" QX_BUILD_TYPE=Debug QX_CMAKE_ARGS="-DQX_SANITIZE=$sanitizer" \
    "$ROOT/scripts/setup.sh"
  cmake --build "$SAN_DIR" -j"$JOBS" --target quellarix_tests
  if [ "$sanitizer" = thread ]; then
    (cd "$SAN_DIR" && TSAN_OPTIONS="suppressions=$ROOT/tests/cpp/tsan.supp halt_on_error=1" \
      ctest --output-on-failure -j"$JOBS" \
      -R 'ParallelRoad|CompressionPipeline|SharedDedup|DictionaryManager|Concurren|Thread|ScopedRoute')
  else
    (cd "$SAN_DIR" && ctest --output-on-failure -j"$JOBS")
  fi
done
