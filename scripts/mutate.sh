#!/usr/bin/env bash
# Breaks the code one line at a time and runs the whole plain suite on each
# break: a break that the suite passes is a behaviour no test holds. The
# breaks are the table scripts/mutations.tsv (name, file, the exact text,
# what replaces it); a text no longer found once in its file is reported as
# stale, to be brought up to date with the code.
#
# Slow (an incremental build and a suite per break, about an hour on 15
# cores): run it before a release and after large changes, not in CI. It
# works on a clone of the committed HEAD in a scratch folder, so the work
# tree is never touched and a killed run leaves nothing broken behind.
#
#   scripts/mutate.sh [NAME...]    every break, or only those named
#
# VNR_JOBS caps the parallel builds and tests; MUTATE_EXCLUDE, a CTest
# regular expression, leaves out tests known to be unreliable at the commit
# (the table's last line names them). Prints a Markdown table.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${VNR_JOBS:-$(nproc)}
commit=$(git -C "$root" rev-parse --short HEAD)
# As in the test command: a terminal or window test that misses a click on a
# loaded machine is run once more, so a break is caught only by a failure
# that happens twice.
retry=(--repeat until-pass:2)
if [ -n "${MUTATE_EXCLUDE:-}" ]; then
  retry+=(-E "$MUTATE_EXCLUDE")
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vnr-mutate-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
git clone -q "$root" "$scratch/src"
src="$scratch/src"
build="$scratch/build"
log="$scratch/log"
# The table of the commit under test, so that its texts match its code.
table="$src/scripts/mutations.tsv"

echo "mutate: building $commit in $scratch" >&2
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVNR_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" >"$log" 2>&1 || { tail -20 "$log" >&2; echo "mutate: $commit does not build" >&2; exit 1; }
if ! ctest --test-dir "$build" -j "$jobs" --timeout 300 "${retry[@]}" >"$log" 2>&1; then
  grep -E '\(Failed|\(Timeout|\(SEGFAULT' "$log" >&2 || true
  echo "mutate: the suite fails on $commit itself; nothing to compare with" >&2
  exit 1
fi

# Replaces the one occurrence of the text in the file; exit 3 when it is not
# there exactly once.
apply() {
  python3 - "$1" "$2" "$3" <<'PY'
import os, sys
path, old, new = sys.argv[1:]
if not os.path.isfile(path):
    sys.exit(3)
text = open(path, encoding="utf-8").read()
if text.count(old) != 1:
    sys.exit(3)
open(path, "w", encoding="utf-8").write(text.replace(old, new))
PY
}

echo "| break | file | result | first test that failed |"
echo "| --- | --- | --- | --- |"
caught=0 missed=0 other=0
while IFS=$'\t' read -r name file old new; do
  [[ -z "$name" || "$name" == \#* ]] && continue
  if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
  result="" first=""
  if ! apply "$src/$file" "$old" "$new"; then
    result="stale: the text is not in the file once"
    other=$((other + 1))
  elif ! cmake --build "$build" -j "$jobs" >"$log" 2>&1; then
    result="does not build"
    other=$((other + 1))
  elif ctest --test-dir "$build" -j "$jobs" --timeout 300 --stop-on-failure "${retry[@]}" >"$log" 2>&1; then
    result="**missed**"
    missed=$((missed + 1))
  else
    result="caught"
    first=$(grep -m1 -E '\*\*\*(Failed|Timeout|Exception)|SEGFAULT' "$log" | sed -E 's/.*Test +#[0-9]+: ([^ ]+).*/\1/' || true)
    caught=$((caught + 1))
  fi
  git -C "$src" checkout -q -- "$file" 2>/dev/null || true
  echo "| $name | \`$file\` | $result | ${first:+\`$first\`} |"
done <"$table"
# The tree is whole again: the next run's first build is the undone one.
cmake --build "$build" -j "$jobs" >"$log" 2>&1 || true
echo
echo "On $commit, $(date -u +%Y-%m-%d): $caught caught, $missed missed, $other stale or not building.${MUTATE_EXCLUDE:+ Tests left out: $MUTATE_EXCLUDE.}"
