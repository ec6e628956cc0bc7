#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the C++ units under ctest
# and the end-to-end tests through the Python module with pytest. Each stage
# reports its wall and CPU time on standard error.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${QX_BUILD_DIR:-$ROOT/build}"
JOBS="$(nproc)"
TIMEFORMAT="  %R s wall, %U s user, %S s sys"

stage() {
  echo "== $1" >&2
  shift
  time "$@"
}

# The test command builds what it runs: the module, the C++ units and the
# fuzz driver (benchmarks and bench tools build with a plain cmake --build).
release() {
  "$ROOT/scripts/setup.sh"
  cmake --build "$BUILD_DIR" -j"$JOBS" --target quellarix quellarix_tests quellarix_fuzz_driver
}
unit_tests() { (cd "$1" && ctest --output-on-failure -j"$JOBS"); }
# -rs names every skipped test and why (CI fails a skip that names no
# machine limit: tests/python/conftest.py).
python_tests() { PYTHONPATH="$BUILD_DIR/python" /usr/bin/python3 -m pytest -q -rs "$ROOT/tests/python"; }
# The fuzz target within two budgets: the replay of the seeds (at most
# QX_FUZZ_SEED_SECONDS, 60 by default), then random mutations of them for
# QX_FUZZ_SECONDS (40 by default); the driver reports both counts.
# scripts/fuzz.sh runs it longer, under libFuzzer.
FUZZ_SECONDS="${QX_FUZZ_SECONDS:-40}"
FUZZ_SEED_SECONDS="${QX_FUZZ_SEED_SECONDS:-60}"
fuzz() {
  (cd "$1" && ./quellarix_fuzz_driver --seed-seconds "$FUZZ_SEED_SECONDS" --seconds "$2" "$ROOT/tests/fuzz/corpus")
}

stage "build (Release)" release
stage "C++ units" unit_tests "$BUILD_DIR"
stage "Python end to end" python_tests
stage "fuzz compress and decompress (seeds, then ${FUZZ_SECONDS} s of mutations)" fuzz "$BUILD_DIR" "$FUZZ_SECONDS"

# QX_SANITIZE may name "address" and/or "thread". The address build runs
# every C++ unit; the thread build runs the tests labelled "thread" (the files
# CMakeLists.txt names in QX_THREAD_TEST_SOURCES, which share state across
# threads, and the canary that must see a race in the parallel road's pool).
# The thread build is compiled by clang (QX_THREAD_CLANG, 16 by default; empty
# for GCC), which builds it in about half GCC's processor time.
THREAD_CLANG="${QX_THREAD_CLANG-16}"
sanitized() {
  local sanitizer="$1" san_dir="$ROOT/build-$1" clang=""
  [ "$sanitizer" = thread ] && clang="$THREAD_CLANG"
  QX_CLANG="$clang" QX_BUILD_DIR="$san_dir" QX_BUILD_TYPE=Debug QX_CMAKE_ARGS="-DQX_SANITIZE=$sanitizer" \
    "$ROOT/scripts/setup.sh"
  local targets=(quellarix_tests) labels=()
  [ "$sanitizer" = address ] && targets+=(quellarix_fuzz_driver)
  [ "$sanitizer" = thread ] && targets=(quellarix_thread_tests quellarix_thread_canary) labels=(-L thread)
  cmake --build "$san_dir" -j"$JOBS" --target "${targets[@]}"
  # The thread build's tests carry the checker's options themselves.
  (cd "$san_dir" && ctest --output-on-failure -j"$JOBS" "${labels[@]}")
  # A sanitizer report aborts, so the driver can keep the input at fault.
  if [ "$sanitizer" = address ]; then
    ASAN_OPTIONS=abort_on_error=1 LSAN_OPTIONS="suppressions=$ROOT/tests/cpp/lsan.supp" \
      fuzz "$san_dir" "$((FUZZ_SECONDS / 2))"
  fi
}
for sanitizer in ${QX_SANITIZE:-}; do
  stage "$sanitizer sanitizer (build and C++ units)" sanitized "$sanitizer"
done
