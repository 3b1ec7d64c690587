#!/usr/bin/env bash
# Kills exports, backups and the card program at random moments and counts
# what they leave behind: temporary files beside an export or a backup, and
# sockets and window lists in the device's run/ folder. After each kill the
# next run of the same kind is started; what is still there after it counts
# as a leftover. Figures go in tests/README.md.
#
#   scripts/leftover-survey.sh [KILLS] [BUILD_DIR]     (defaults: 100, build)
set -euo pipefail
cd "$(dirname "$0")/.."
kills=${1:-100}
bin=${2:-build}/bin
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vnr-leftovers-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
device=$scratch/device

# A device with 300 cards, so that an export or a backup takes a while.
python3 - "$scratch/cards.vcf" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    for i in range(300):
        f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Card %d\r\nN:Card;%d;;;\r\nNOTE:%s\r\nEND:VCARD\r\n" % (i, i, "n" * 400))
PY
"$bin/vnr-card" --device "$device" import --quiet "$scratch/cards.vcf" >/dev/null

random_delay() {  # 0 to 30 ms
    printf '0.%03d' $((RANDOM % 30))
}

kill_at_random() {  # the command; killed after a random delay
    "$@" >/dev/null 2>&1 &
    local pid=$!
    sleep "$(random_delay)"
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

count() {  # folder, name pattern
    find "$1" -maxdepth 1 -name "$2" | wc -l
}

exportKilled=0
backupKilled=0
runKilled=0
exportLeft=0
backupLeft=0
runLeft=0
mkdir -p "$scratch/out" "$scratch/backups"
for ((i = 0; i < kills; i++)); do
    kill_at_random "$bin/vnr-card" --device "$device" export --all "$scratch/out/out.vcf"
    exportKilled=$((exportKilled + $(count "$scratch/out" 'out.vcf.new-*')))
    "$bin/vnr-card" --device "$device" export --all "$scratch/out/out.vcf"
    exportLeft=$((exportLeft + $(count "$scratch/out" 'out.vcf.new-*')))

    kill_at_random "$bin/vnr-reg" --device "$device" backup --replace "$scratch/backups/bk1.db"
    backupKilled=$((backupKilled + $(count "$scratch/backups" '.bk1.db.copy-*')))
    "$bin/vnr-reg" --device "$device" backup --replace "$scratch/backups/bk1.db"
    backupLeft=$((backupLeft + $(count "$scratch/backups" '.bk1.db.copy-*')))

    # The card program holds its window while its script stays open.
    rm -f "$scratch/script"
    mkfifo "$scratch/script"
    "$bin/vnr" --device "$device" --headless --script "$scratch/script" >/dev/null 2>&1 &
    vnrPid=$!
    exec 3>"$scratch/script"
    sleep "0.$((RANDOM % 3 + 1))"
    kill -9 "$vnrPid" 2>/dev/null || true
    wait "$vnrPid" 2>/dev/null || true
    exec 3>&-
    runKilled=$((runKilled + $(count "$device/run" 'front-*') + $(count "$device/run" 'windows-*')))
    "$bin/vnr" --device "$device" --headless --script - </dev/null >/dev/null 2>&1 || true
    runLeft=$((runLeft + $(count "$device/run" 'front-*') + $(count "$device/run" 'windows-*') +
        $(count "$device/run" '.windows-*')))
done
echo "kills of each kind: $kills"
echo "export copies left by the killed exports: $exportKilled; after the next export: $exportLeft"
echo "backup files left by the killed backups: $backupKilled; after the next backup: $backupLeft"
echo "run/ sockets and window lists left by the killed programs: $runKilled; after the next start: $runLeft"
