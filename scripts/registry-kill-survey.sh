#!/usr/bin/env bash
# Kills the registry's writers at random moments and reads beside them, and
# counts what was found half old, half new. Every multi-value write (a .reg
# import, a vCard import, a name saved by its editor) must leave all the old
# values or all the new; every multi-key read (an export, a backup) must be of
# one moment; two imports of one new name must both keep their card.
#
#   scripts/registry-kill-survey.sh [--bin DIR] [--kills N] [--reads N] [CASE...]
#
# CASE: reg-import card-import editor export-read backup-read same-name (all
# when none is given). The writers are run until N of them were killed
# before their end (at most 8 N runs); the readers read N times (--reads).
# Prints one line per case: runs, kills that landed, mixes found.
# Exits 1 when any mix was found. The test suite runs it with a few kills;
# the figures in tests/README.md are of --kills 100.
set -euo pipefail

bin="$(cd "$(dirname "$0")/.." && pwd)/build/bin"
kills=100
reads=300
cases=()
while [ $# -gt 0 ]; do
    case "$1" in
    --bin) bin="$2"; shift 2 ;;
    --kills) kills="$2"; shift 2 ;;
    --reads) reads="$2"; shift 2 ;;
    -h | --help) sed -n '2,15p' "$0"; exit 0 ;;
    *) cases+=("$1"); shift ;;
    esac
done
[ ${#cases[@]} -gt 0 ] || cases=(reg-import card-import editor export-read backup-read same-name)

work="$(mktemp -d "${TMPDIR:-/tmp}/vnr-kill-survey-XXXXXX")"
trap 'rm -rf "$work"' EXIT
cards=50
failed=0

vnrreg() { "$bin/vnr-reg" "$@"; }
vnrcard() { "$bin/vnr-card" "$@"; }

# A random pause of up to $1 milliseconds.
pause() {
    local ms=$(((RANDOM * 32768 + RANDOM) % ($1 + 1)))
    sleep "$(printf '%d.%03d' $((ms / 1000)) $((ms % 1000)))"
}

# Runs a command in the background, kills it after a random pause of up to $1 ms.
# Prints 1 when the kill landed before it ended (it ended by SIGKILL).
kill_during() {
    local within=$1
    shift
    "$@" >/dev/null 2>&1 &
    local pid=$!
    pause "$within"
    kill -KILL "$pid" 2>/dev/null || true
    local status=0
    wait "$pid" 2>/dev/null || status=$?
    [ "$status" -eq 137 ] && echo 1 || echo 0
}

# How many generations the text on standard input holds (gen0, gen1, ...).
generations() { grep -ao 'gen[0-9]*' | sort -u | wc -l; }

# How long a run of the command takes, in milliseconds, plus a margin.
duration_ms() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    echo $(((end - start) / 1000000 * 3 / 2 + 5))
}

reg_file() { # generation
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    for card in $(seq 1 $cards); do
        printf '[HKEY_CURRENT_USER\\Software\\VNR\\Card %d]\r\n' "$card"
        for value in FName LName Title Company Department Position Email Mobile Pager Telephone Fax Street \
            City State Zip Country WebSite Slogans Certifications Suffix MName Notes Home Extra; do
            printf '"%s"="gen%d %s of card %d"\r\n' "$value" "$1" "$value" "$card"
        done
        printf '\r\n'
    done
}

vcf_file() { # generation
    for card in $(seq 1 $cards); do
        printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Card %d\r\nN:gen%d last;gen%d first;;;\r\n' "$card" "$1" "$1"
        printf 'ORG:gen%d company\r\nTITLE:gen%d title\r\nEMAIL:gen%d@example.test\r\nNOTE:gen%d note\r\nEND:VCARD\r\n' \
            "$1" "$1" "$1" "$1"
    done
}

report() { # case runs kills mixes
    printf '%-12s runs %4d  kills %4d  mixes found %d\n' "$1" "$2" "$3" "$4"
    [ "$4" -eq 0 ] || failed=1
}

case_reg_import() {
    local device="$work/reg-import" runs=0 landed=0 mixes=0
    for g in 0 1; do { printf '\xff\xfe'; reg_file $g | iconv -f UTF-8 -t UTF-16LE; } >"$work/gen$g.reg"; done
    vnrreg --device "$device" import "$work/gen0.reg"
    local within
    within=$(duration_ms vnrreg --device "$device" import "$work/gen1.reg")
    while [ $landed -lt "$kills" ] && [ $runs -lt $((kills * 8)) ]; do
        runs=$((runs + 1))
        landed=$((landed + $(kill_during "$within" vnrreg --device "$device" import "$work/gen$((runs % 2)).reg")))
        vnrreg --device "$device" export 'HKCU\Software\VNR' "$work/out.reg"
        [ "$(iconv -f UTF-16LE -t UTF-8 "$work/out.reg" | generations)" -eq 1 ] || mixes=$((mixes + 1))
    done
    report reg-import $runs $landed $mixes
}

case_card_import() {
    local device="$work/card-import" runs=0 landed=0 mixes=0
    for g in 0 1; do vcf_file $g >"$work/gen$g.vcf"; done
    vnrcard --device "$device" import "$work/gen0.vcf" >/dev/null
    local within
    within=$(duration_ms vnrcard --device "$device" import --replace "$work/gen1.vcf")
    while [ $landed -lt "$kills" ] && [ $runs -lt $((kills * 8)) ]; do
        runs=$((runs + 1))
        landed=$((landed + $(kill_during "$within" vnrcard --device "$device" import --replace "$work/gen$((runs % 2)).vcf")))
        [ "$(vnrcard --device "$device" export --all | generations)" -eq 1 ] || mixes=$((mixes + 1))
    done
    report card-import $runs $landed $mixes
}

# The name editor saves five values as it closes; each run adds an x to each.
case_editor() {
    local device="$work/editor" runs=0 landed=0 mixes=0 script="$work/editor.script"
    for value in Title FName MName LName Suffix; do
        vnrreg --device "$device" set 'HKCU\Software\VNR\Work' "$value" --sz g
    done
    {
        echo "tap IDC_NAME"
        for box in IDC_TITLE IDC_FIRST IDC_MIDDLE IDC_LAST IDC_SUFFIX; do printf 'tap %s\ntype x\n' "$box"; done
        echo "done"
    } >"$script"
    local within
    within=$(duration_ms "$bin/vnr" --device "$device" --headless --script "$script")
    while [ $landed -lt "$kills" ] && [ $runs -lt $((kills * 8)) ]; do
        runs=$((runs + 1))
        landed=$((landed + $(kill_during "$within" "$bin/vnr" --device "$device" --headless --script "$script")))
        local lengths
        lengths=$(vnrreg --device "$device" query 'HKCU\Software\VNR\Work' | awk -F'\t' \
            '$1 ~ /^(Title|FName|MName|LName|Suffix)$/ { print length($3) }' | sort -u | wc -l)
        if [ "$lengths" -ne 1 ]; then
            mixes=$((mixes + 1))
            # Put right, so that the next runs show their own mixes, not this one's.
            for value in Title FName MName LName Suffix; do
                vnrreg --device "$device" set 'HKCU\Software\VNR\Work' "$value" --sz g
            done
        fi
    done
    report editor $runs $landed $mixes
}

# Imports that replace every card, one after another, while a reader exports.
writer_loop() { # device stop-file
    local i=0
    while [ ! -e "$2" ]; do
        vnrcard --device "$1" import --replace "$work/gen$((i % 2)).vcf" >/dev/null 2>&1 || true
        i=$((i + 1))
    done
}

case_export_read() {
    local device="$work/export-read" mixes=0 seen=""
    for g in 0 1; do vcf_file $g >"$work/gen$g.vcf"; done
    vnrcard --device "$device" import "$work/gen0.vcf" >/dev/null
    writer_loop "$device" "$work/stop-export" &
    local writer=$!
    for _ in $(seq 1 "$reads"); do
        local out
        out=$(vnrcard --device "$device" export --all)
        [ "$(generations <<<"$out")" -eq 1 ] || mixes=$((mixes + 1))
        seen+=$(grep -ao 'gen[0-9]*' <<<"$out" | head -1)
    done
    touch "$work/stop-export"
    wait "$writer"
    # Reads that all found one generation would show nothing.
    [ "$(grep -o 'gen[0-9]*' <<<"$seen" | sort -u | wc -l)" -eq 2 ] || echo "export-read: the writer was never seen"
    report export-read "$reads" 0 $mixes
}

case_backup_read() {
    local device="$work/backup-read" mixes=0 runs=0
    for g in 0 1; do vcf_file $g >"$work/gen$g.vcf"; done
    vnrcard --device "$device" import "$work/gen0.vcf" >/dev/null
    writer_loop "$device" "$work/stop-backup" &
    local writer=$!
    local copies=$((reads / 10 + 1))
    for i in $(seq 1 "$copies"); do
        runs=$((runs + 1))
        mkdir -p "$work/copy$i"
        vnrreg --device "$device" backup "$work/copy$i/registry.db"
        [ "$(vnrcard --device "$work/copy$i" export --all | generations)" -eq 1 ] || mixes=$((mixes + 1))
        rm -rf "$work/copy$i"
    done
    touch "$work/stop-backup"
    wait "$writer"
    report backup-read $runs 0 $mixes
}

# Two imports of one new name at once: both cards are kept, under two names.
case_same_name() {
    local runs=0 lost=0
    printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna\r\nN:;Anna;;;\r\nEND:VCARD\r\n' >"$work/anna.vcf"
    local tries=$((kills / 2 + 1))
    for i in $(seq 1 "$tries"); do
        runs=$((runs + 1))
        local device="$work/same$i"
        vnrreg --device "$device" set 'HKCU\Software\VNR' Department --sz ''
        vnrcard --device "$device" import "$work/anna.vcf" >"$work/a.out" 2>&1 &
        local a=$!
        vnrcard --device "$device" import "$work/anna.vcf" >"$work/b.out" 2>&1 &
        local b=$!
        wait $a $b || true
        local listed
        listed=$(vnrcard --device "$device" list | grep -c 'Anna' || true)
        [ "$listed" -eq 2 ] || lost=$((lost + 1))
        rm -rf "$device"
    done
    report same-name $runs 0 $lost
}

for c in "${cases[@]}"; do
    case "$c" in
    reg-import) case_reg_import ;;
    card-import) case_card_import ;;
    editor) case_editor ;;
    export-read) case_export_read ;;
    backup-read) case_backup_read ;;
    same-name) case_same_name ;;
    *) echo "unknown case $c" >&2; exit 2 ;;
    esac
done
exit $failed
