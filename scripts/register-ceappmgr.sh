#!/usr/bin/env bash
# Registers the built ceappmgr as the desktop's Application Manager: the
# default value of HKEY_LOCAL_MACHINE\...\App Paths\CEAPPMGR.EXE in the desktop
# registry (VELNORA_DESKTOP, else ~/.local/share/velnora/desktop), which is
# where build/package/setup looks for it. Run it once after building.
set -euo pipefail

usage() { echo "usage: $0 [BUILD-FOLDER]   (default: the build folder beside scripts/)"; }
case "${1:-}" in
  -h|--help) usage; exit 0 ;;
  -*) usage >&2; exit 2 ;;
esac
[ $# -le 1 ] || { usage >&2; exit 2; }

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
ceappmgr="$build/bin/ceappmgr"
vnr_reg="$build/bin/vnr-reg"
for program in "$ceappmgr" "$vnr_reg"; do
  if [ ! -x "$program" ]; then
    echo "register-ceappmgr: $program is missing; build first (cmake --build $build)" >&2
    exit 1
  fi
done

key='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\App Paths\CEAPPMGR.EXE'
"$vnr_reg" --desktop set "$key" "" --sz "$ceappmgr"
echo "register-ceappmgr: the Application Manager is $ceappmgr"
"$vnr_reg" --desktop query "$key"
