#!/usr/bin/env bash
# Flips one byte in one page of a registry, over and over, and counts the
# damaged files that a tool opened and wrote into. Every page of a registry
# keeps a checksum of itself, so every flip must be found before anything is
# written: vnr-reg set must refuse the file and leave it byte for byte as it
# was, and vnr-reg export and vnr-card export --all must refuse it too.
#
#   scripts/registry-flip-survey.sh [--bin DIR] [--flips N] [--cards N]
#
# A registry of N cards (200 by default) with all 24 values each is made by
# vnr-reg import and left as a program leaves it (every write in
# registry.db). Then, N times (78 by default), one byte at a random place of
# a page is flipped, the pages taken in turn, and the tools are run. Prints
# the flips, how many of them SQLite's own integrity_check calls damaged, how
# many the tools refused, and how many were opened and written. Exits 1 when
# any damaged file was written into or a refusal changed the file. The test
# suite runs it with a few flips; the figures in tests/README.md are of the
# defaults.
set -euo pipefail

bin="$(cd "$(dirname "$0")/.." && pwd)/build/bin"
flips=78
cards=200
while [ $# -gt 0 ]; do
    case "$1" in
    --bin) bin="$2"; shift 2 ;;
    --flips) flips="$2"; shift 2 ;;
    --cards) cards="$2"; shift 2 ;;
    -h | --help) sed -n '2,18p' "$0"; exit 0 ;;
    *) echo "registry-flip-survey: unknown argument $1" >&2; exit 2 ;;
    esac
done

work="$(mktemp -d "${TMPDIR:-/tmp}/vnr-flip-survey-XXXXXX")"
trap 'rm -rf "$work"' EXIT
device="$work/device"
pristine="$work/pristine.db"

python3 - "$work/cards.reg" "$cards" <<'PY'
import sys
names = ["Title", "FName", "MName", "LName", "Suffix", "Position", "Company", "Department",
         "Telephone", "TelephoneExt", "Mobile", "Email", "Fax", "FaxExt", "Pager", "Website",
         "StreetAddr1", "StreetAddr2", "City", "State", "Zip", "Country", "Certifications", "Slogans"]
lines = ["Windows Registry Editor Version 5.00", ""]
for card in range(int(sys.argv[2])):
    lines.append("[HKEY_CURRENT_USER\\Software\\VNR\\Card %03d]" % card)
    for name in names:
        lines.append('"%s"="%s of card %d"' % (name, name, card))
    lines.append("")
open(sys.argv[1], "w", encoding="utf-8").write("\r\n".join(lines) + "\r\n")
PY
"$bin/vnr-reg" --device "$device" import "$work/cards.reg"
cp "$device/registry.db" "$pristine"

damaged_by_sqlite=0
refused=0
written=0
changed_by_refusal=0
for ((flip = 0; flip < flips; flip++)); do
    rm -f "$device"/registry.db*
    cp "$pristine" "$device/registry.db"
    python3 - "$device/registry.db" "$flip" <<'PY'
import random, sys
path, flip = sys.argv[1], int(sys.argv[2])
data = bytearray(open(path, "rb").read())
page_size = int.from_bytes(data[16:18], "big") or 65536
pages = len(data) // page_size
page = flip % pages
random.seed(flip)
at = page * page_size + random.randrange(page_size)
data[at] ^= 1 << random.randrange(8)
open(path, "r+b").write(data)
PY
    before="$(sha256sum "$device/registry.db" | cut -d' ' -f1)"
    # SQLite's own verdict, from a copy so that nothing is written beside the file.
    cp "$device/registry.db" "$work/look.db"
    verdict="$(sqlite3 "$work/look.db" 'PRAGMA integrity_check' 2>&1 | head -1 || true)"
    rm -f "$work"/look.db*
    [ "$verdict" = "ok" ] || damaged_by_sqlite=$((damaged_by_sqlite + 1))
    set_status=0
    "$bin/vnr-reg" --device "$device" set 'HKCU\Software\Survey' Flip --sz "$flip" >/dev/null 2>&1 || set_status=$?
    export_status=0
    "$bin/vnr-reg" --device "$device" export - >/dev/null 2>&1 || export_status=$?
    cards_status=0
    "$bin/vnr-card" --device "$device" export --all - >/dev/null 2>&1 || cards_status=$?
    after="$(sha256sum "$device/registry.db" | cut -d' ' -f1)"
    if [ "$set_status" -eq 0 ] || [ "$export_status" -eq 0 ] || [ "$cards_status" -eq 0 ]; then
        written=$((written + 1))
        echo "flip $flip: opened (set $set_status, export $export_status, vnr-card export $cards_status)" >&2
    else
        refused=$((refused + 1))
        if [ "$before" != "$after" ]; then
            changed_by_refusal=$((changed_by_refusal + 1))
            echo "flip $flip: refused, but the file was changed" >&2
        fi
    fi
done

echo "flips: $flips; damaged by SQLite's integrity_check: $damaged_by_sqlite; refused by every tool: $refused; opened (written into by set): $written; refusals that changed the file: $changed_by_refusal"
[ "$written" -eq 0 ] && [ "$changed_by_refusal" -eq 0 ]
