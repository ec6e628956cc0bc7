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

missing=()
for p in clang libclang-rt-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "fuzz: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq >/dev/null
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

QX_BUILD_DIR="$FUZZ_DIR" QX_BUILD_TYPE=RelWithDebInfo \
  QX_CMAKE_ARGS="-DCMAKE_CXX_COMPILER=clang++ -DQX_FUZZ=ON -DQX_SANITIZE=address" \
  "$ROOT/scripts/setup.sh"
cmake --build "$FUZZ_DIR" -j"$JOBS" --target quellarix_fuzz

mkdir -p "$FUZZ_DIR/corpus"
cd "$FUZZ_DIR"
./quellarix_fuzz -max_total_time="$RUN_SECONDS" -timeout=20 -rss_limit_mb=4096 -max_len=65536 \
  -dict="$ROOT/tests/fuzz/restoration.dict" "$FUZZ_DIR/corpus" "$ROOT/tests/fuzz/corpus"
