#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in build-fuzz and runs each
# for a bounded time, all at once; a crash, a leak or a timeout in any of them
# fails the run and leaves the input that caused it in build-fuzz/crashes/.
#
#   scripts/fuzz.sh [SECONDS [TARGET...]]     default 30 seconds, every target
#
# New inputs a run finds go to build-fuzz/corpus/TARGET; the committed seeds
# in fuzz/corpus/TARGET are only read.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVNR_FUZZ=ON \
  -DVNR_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "${VNR_JOBS:-$(nproc)}" --target fuzz_all >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do
    targets+=("$(basename "$dir")")
  done
fi

mkdir -p build-fuzz/crashes build-fuzz/logs
# The registry target's databases, in memory where there is a tmpfs, gone afterwards.
scratch=$(mktemp -d /dev/shm/vnr-fuzz-XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export VNR_FUZZ_SCRATCH=$scratch
pids=()
for target in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$target"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "build-fuzz/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/crashes/$target-" \
    "build-fuzz/corpus/$target" "fuzz/corpus/$target" >"build-fuzz/logs/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/logs/$target.log")
    echo "fuzz: $target: ${runs:-?} runs, no fault"
  else
    echo "fuzz: $target FAILED; see build-fuzz/logs/$target.log and build-fuzz/crashes/" >&2
    tail -n 30 "build-fuzz/logs/$target.log" >&2
    failed=1
  fi
done
exit $failed
