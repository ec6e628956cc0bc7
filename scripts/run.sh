#!/usr/bin/env bash
# Sets everything up, builds the module and compresses the bundled sample log.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${QX_BUILD_DIR:-$ROOT/build}"
"$ROOT/scripts/setup.sh"
cmake --build "$BUILD_DIR" -j"$(nproc)" --target quellarix >/dev/null
cd "$ROOT"
PYTHONPATH="$BUILD_DIR/python" /usr/bin/python3 examples/compress_sample.py "${1:-samples/build.log}"
