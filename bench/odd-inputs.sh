#!/usr/bin/env bash
# Whole-process times and peak memory of inputs far larger than usual: a
# headless script line of 40 MB, a `type` of 50 MB, and a .reg export of 2,000
# full cards (24 values of 1,024 bytes each) imported again. Figures, not a
# test: see bench/README.md.
#
#   bench/odd-inputs.sh [--headless-only] [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
headlessOnly=false
if [[ ${1:-} == --headless-only ]]; then
    headlessOnly=true
    shift
fi
build=${1:-build}
bin=$build/bin
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vnr-odd-inputs-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

measure() {  # what, then the command; prints seconds, peak KB and the exit code
    local what=$1
    shift
    local code=0
    /usr/bin/time -f "%e %M" -o "$scratch/time" "$@" >"$scratch/out" 2>"$scratch/err" || code=$?
    read -r seconds kb < <(tail -n 1 "$scratch/time")
    printf '%-44s %8s s %9s KB  exit %s  %s\n' "$what" "$seconds" "$kb" "$code" "$(tail -n 1 "$scratch/err")"
}

python3 - "$scratch" <<'PY'
import sys
folder = sys.argv[1]
with open(folder + "/line.txt", "w") as f:
    f.write("type " + "x" * 40_000_000 + "\ndump\n")
with open(folder + "/type.txt", "w") as f:
    f.write("tap IDC_CARD_NAME\ntype " + "y" * 50_000_000 + "\n")
with open(folder + "/many.txt", "w") as f:
    f.write("dump\n" + "# a comment\n" * 2_000_000)
PY
measure "headless: one line of 40 MB" "$bin/vnr" --device "$scratch/d1" --headless --script "$scratch/line.txt"
measure "headless: type of 50 MB" "$bin/vnr" --device "$scratch/d2" --headless --script "$scratch/type.txt"
measure "headless: 2,000,000 comment lines" "$bin/vnr" --device "$scratch/d3" --headless --script "$scratch/many.txt"

if $headlessOnly; then
    exit 0
fi

# 2,000 full cards as a .reg file, as vnr-reg export writes them.
python3 - "$scratch/cards.reg" <<'PY'
import sys
names = ["Title", "FName", "MName", "LName", "Suffix", "Position", "Company", "Department", "Telephone",
         "TelephoneExt", "Mobile", "Email", "Fax", "FaxExt", "Pager", "Website", "StreetAddr1",
         "StreetAddr2", "City", "State", "Zip", "Country", "Certifications", "Slogans"]
def hex_lines(line, data):
    out = []
    for i, b in enumerate(data):
        token = "%02x" % b + ("," if i + 1 < len(data) else "")
        if len(line) + len(token) > 78:
            out.append(line + "\\")
            line = "  "
        line += token
    return out + [line]
lines = ["Windows Registry Editor Version 5.00", "", "[HKEY_CURRENT_USER\\Software\\VNR]", ""]
for card in range(2000):
    lines.append("[HKEY_CURRENT_USER\\Software\\VNR\\Card%04d]" % card)
    for name in names:
        text = ("%s of card %d" % (name, card)).encode("utf-16le")
        lines += hex_lines('"%s"=hex(1):' % name, text + bytes(1024 - len(text)))
    lines.append("")
with open(sys.argv[1], "wb") as f:
    f.write(b"\xff\xfe" + ("\r\n".join(lines) + "\r\n").encode("utf-16le"))
PY
printf '%-44s %8s MB\n' ".reg file of 2,000 full cards" "$(($(stat -c %s "$scratch/cards.reg") / 1000000))"
measure "vnr-reg import, 2,000 full cards" "$bin/vnr-reg" --device "$scratch/r" import "$scratch/cards.reg"
measure "vnr-reg export, 2,000 full cards" "$bin/vnr-reg" --device "$scratch/r" export 'HKCU\Software\VNR' \
    "$scratch/again.reg"
cmp -s "$scratch/cards.reg" "$scratch/again.reg" && echo "the export is the file imported, byte for byte" ||
    echo "the export DIFFERS from the file imported"
