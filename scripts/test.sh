#!/usr/bin/env bash
# Builds everything and runs every test: once as it ships, once with
# AddressSanitizer and UndefinedBehaviorSanitizer; then runs the fuzz targets
# for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh
# VNR_JOBS caps the parallel builds and tests on a shared machine.
jobs=${VNR_JOBS:-$(nproc)}
# The terminal and window tests drive real programs through tmux and Xvfb;
# on a loaded machine one of them has, rarely, missed a click. A test that
# fails is run once more; one that fails twice fails the run.
retry=(--repeat until-pass:2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure --timeout 300 -j "$jobs" "${retry[@]}"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVNR_SANITIZE=ON -DVNR_BENCH=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure --timeout 300 -j "$jobs" "${retry[@]}"

# Each fuzz target for a bounded time (30 seconds, all at once); a crash fails the run.
./scripts/fuzz.sh 30
