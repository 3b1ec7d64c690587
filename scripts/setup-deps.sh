#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when all are present.
# Works as root, and for a user through sudo.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsqlite3-dev sqlite3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  binutils-mingw-w64-i686
  libncurses-dev libpng-dev nlohmann-json3-dev libicu-dev
  libfreetype-dev fonts-unifont fonts-dejavu-core
  python3 python3-vobject
  libqrencode-dev zbar-tools
  tmux xvfb
  libsdl2-dev libx11-dev xdotool x11-apps x11-utils desktop-file-utils man-db groff-base
  clang clang-format clang-tidy libclang-rt-14-dev libfuzzer-14-dev llvm-14
  # text shaping in the pixel and window front ends
  libharfbuzz-dev
  # the beam over OBEX (TCP and Bluetooth) and the peers its tests talk to
  libopenobex2-dev obexftp openobex-apps libsystemd-dev python3-dbusmock dbus
  # CardDAV sync, and the server and client its tests run against
  libcurl4-openssl-dev libxml2-dev libsecret-1-dev radicale vdirsyncer khard
  # the children's own peak memory in the whole-process benchmarks
  time
  # the sync tests' private CA and Secret Service, and the sync benchmark's anchor
  openssl
  python3-dbus
  python3-gi
  curl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup-deps: installing ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "setup-deps: these packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
