#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang, libFuzzer, AddressSanitizer and UBSan into build-fuzz/
# and runs each one for a bounded time on its corpus (fuzz/corpus/<Target>/).
#   scripts/fuzz.sh [seconds per target] [target...]     (default: 60 seconds, every target)
# Prints the executions and the time of each target; fails when any target finds a crash, a leak, a
# timeout or a broken invariant. New inputs that reach new code go to build-fuzz/corpus/<Target>/,
# findings to build-fuzz/findings/<Target>/; add a finding to fuzz/corpus/<Target>/ once it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "fuzz: the time per target is a number of seconds" >&2; exit 2; }

"$PWD/scripts/setup.sh"
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build_dir=build-fuzz
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVALE_FUZZING=ON -DCORVALE_BUILD_TESTS=OFF -DCORVALE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" --target corvale-fuzzers

targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in fuzz/*Fuzzer.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

failed=()
summary=()
for target in "${targets[@]}"; do
  corpus="$build_dir/corpus/$target"
  findings="$build_dir/findings/$target"
  log="$build_dir/logs/$target.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  echo "fuzz: $target for ${seconds} s"
  start=$(date +%s)
  status=0
  # New inputs go to the first folder; the checked-in seeds and findings are read as well.
  "$build_dir/bin/$target" "$corpus" "fuzz/corpus/$target" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1 || status=$?
  elapsed=$(($(date +%s) - start))
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  summary+=("$(printf '%-28s %8s s %12s executions  %s' "$target" "$elapsed" "${executions:-?}" \
    "$( ((status == 0)) && echo ok || echo "FAILED (see $log)")")")
  ((status == 0)) || failed+=("$target")
done

echo
printf '%s\n' "${summary[@]}"
if ((${#failed[@]} > 0)); then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
