#!/usr/bin/env bash
# Fuzzes compress and decompress with libFuzzer, for longer than the test
# command's bounded run: builds build-fuzz with clang (coverage, address and
# undefined-behaviour sanitizers), then runs the target from the seeds in
# tests/fuzz/corpus. New inputs go to build-fuzz/corpus; a failing input is
# written to build-fuzz as crash-*, leak-*, timeout-* or oom-*.
#   bash scripts/fuzz.sh [seconds]      (default 600; QX_JOBS limits the build)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
FUZZ_DIR="${QX_FUZZ_DIR:-$ROOT/build-fuzz}"
RUN_SECONDS="${1:-600}"
JOBS="${QX_JOBS:-$(nproc)}"

# clang 16, as the thread sanitizer build uses (the setup script installs it):
# clang 14, Debian's default, cannot capture a structured binding in a lambda.
QX_CLANG="${QX_FUZZ_CLANG:-16}" QX_BUILD_DIR="$FUZZ_DIR" QX_BUILD_TYPE=RelWithDebInfo \
  QX_CMAKE_ARGS="-DQX_FUZZ=ON -DQX_SANITIZE=address" \
  "$ROOT/scripts/setup.sh"
cmake --build "$FUZZ_DIR" -j"$JOBS" --target quellarix_fuzz

mkdir -p "$FUZZ_DIR/corpus"
cd "$FUZZ_DIR"
./quellarix_fuzz -max_total_time="$RUN_SECONDS" -timeout=20 -rss_limit_mb=4096 -max_len=65536 \
  -dict="$ROOT/tests/fuzz/restoration.dict" "$FUZZ_DIR/corpus" "$ROOT/tests/fuzz/corpus"
