#!/usr/bin/env bash
# Installs what is missing and builds Corvale.
#   scripts/build.sh             the normal build, in build/
#   scripts/build.sh --sanitize  the tests with AddressSanitizer and UBSan, in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")/.."

"$PWD/scripts/setup.sh"

# Paths below the checkout are hashed relative to it, so every clone of the tree shares the compiler
# cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

if [[ "${1:-}" == "--sanitize" ]]; then
  build_dir=build-sanitize
  options=(-DCMAKE_BUILD_TYPE=Debug -DCORVALE_SANITIZE=ON -DCORVALE_BUILD_BENCHMARKS=OFF)
else
  build_dir=build
  options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi

cmake -S . -B "$build_dir" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
