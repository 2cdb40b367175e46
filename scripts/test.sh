#!/usr/bin/env bash
# Installs what is missing, builds Corvale and runs every test: first the normal build, then the
# same tests built with AddressSanitizer and UndefinedBehaviorSanitizer. Fails when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

scripts/build.sh
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600

scripts/build.sh --sanitize
ctest --test-dir build-sanitize --output-on-failure --parallel "$(nproc)" --timeout 900
