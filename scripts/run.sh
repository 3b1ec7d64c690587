#!/usr/bin/env bash
# Installs what is missing, builds, and starts the card program on the default
# device (extra arguments go to the program).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
exec build/bin/vnr "$@"
