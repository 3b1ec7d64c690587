#!/usr/bin/env bash
# Installs what is missing, builds, and starts the card program on the default
# device (extra arguments go to the program).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ -x build/bin/vnr ]; then
  exec build/bin/vnr "$@"
fi
# Until the card program is built, show the cards kept on the default device.
exec build/bin/vnr-reg query 'HKEY_CURRENT_USER\Software\VNR' "$@"
