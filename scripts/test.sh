#!/usr/bin/env bash
# Installs what is missing, builds Corvale and runs every test: first the normal build, then the
# same tests built with AddressSanitizer and UndefinedBehaviorSanitizer. Fails when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Unit tests run side by side; display tests run one at a time, alone on the machine, because some
# show that the product keeps pace with a real clipboard owner and others move tens of megabytes
# through the X server.
run_tests() {
  local build_dir=$1 timeout=$2
  ctest --test-dir "$build_dir" --output-on-failure --label-exclude display --parallel "$(nproc)" --timeout "$timeout"
  ctest --test-dir "$build_dir" --output-on-failure --label-regex display --timeout "$timeout"
}

scripts/build.sh
run_tests build 600

scripts/build.sh --sanitize
run_tests build-sanitize 900
