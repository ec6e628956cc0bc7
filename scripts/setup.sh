#!/usr/bin/env bash
# Installs the Debian packages the build needs (only when one is missing) and
# configures the CMake build tree. Idempotent; safe to run on every command.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${QX_BUILD_DIR:-$ROOT/build}"
BUILD_TYPE="${QX_BUILD_TYPE:-Release}"

PACKAGES=(
  build-essential cmake pkg-config
  python3 python3-dev python3-pytest python3-pip python3-setuptools python3-wheel python3-venv mypy
  libre2-dev libtbb-dev rapidjson-dev libicu-dev libspdlog-dev libfmt-dev
  libyaml-cpp-dev libtomlplusplus-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # What the end-to-end tests run or import: real git and sqlite3 output,
  # and a YAML reader to check what the YAML plugin restores.
  git sqlite3 python3-yaml
)
# QX_CLANG=<release> builds with that clang (the test command's thread
# sanitizer build): the compiler, its sanitizer runtimes and the symbolizer
# that names the frames of a report.
CMAKE_COMPILER=()
if [ -n "${QX_CLANG:-}" ]; then
  PACKAGES+=("clang-$QX_CLANG" "libclang-rt-$QX_CLANG-dev" "llvm-$QX_CLANG")
  CMAKE_COMPILER=(-DCMAKE_CXX_COMPILER="clang++-$QX_CLANG")
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq >/dev/null
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" \
  -DPython3_EXECUTABLE=/usr/bin/python3 "${CMAKE_COMPILER[@]}" ${QX_CMAKE_ARGS:-} >/dev/null
