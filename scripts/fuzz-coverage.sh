#!/usr/bin/env bash
# Line coverage that each fuzz target's corpus reaches in the files it targets:
# builds the targets with source coverage in build-fuzz-coverage, runs every
# input of the corpus once, and prints llvm-cov's report.
#
#   scripts/fuzz-coverage.sh [CORPUS_ROOT]    default build-fuzz/corpus (plus fuzz/corpus)
set -euo pipefail
cd "$(dirname "$0")/.."
corpus_root=${1:-build-fuzz/corpus}

CC=clang CXX=clang++ cmake -S . -B build-fuzz-coverage -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVNR_FUZZ=ON \
  -DVNR_FUZZ_COVERAGE=ON -DVNR_BENCH=OFF >/dev/null
cmake --build build-fuzz-coverage -j "$(nproc)" --target fuzz_all >/dev/null

# The files each target is there to test.
declare -A files=(
  [regfile]="tools/vnr-reg/RegFile.cpp tools/vnr-reg/KeyPath.cpp"
  [resources]="platform/window/Resources.cpp platform/window/ResourceReader.cpp platform/window/ResourceDialog.cpp platform/window/ResourceImage.cpp"
  [script]="platform/screen/headless/Script.cpp"
  [setup_ini]="tools/ceappmgr/IniFile.cpp tools/ceappmgr/Package.cpp"
  [command_line]="platform/desktop/CommandLine.cpp"
  [wsprintf]="platform/desktop/Wsprintf.cpp"
  [vcard]="platform/pim/VCard.cpp"
  [vcard_reader]="tools/vnr-card/VCardReader.cpp tools/vnr-card/CardFromVCard.cpp tools/vnr-card/CharacterSet.cpp"
  [registry]="platform/registry/RegistryCalls.h platform/registry/Machine.cpp platform/registry/Database.cpp platform/registry/KeyNode.cpp platform/registry/KeyPath.cpp platform/registry/HandleTable.cpp"
)

out=build-fuzz-coverage/profiles
mkdir -p "$out"
for target in "${!files[@]}"; do
  binary=build-fuzz-coverage/bin/fuzz_$target
  inputs=("fuzz/corpus/$target")
  [ -d "$corpus_root/$target" ] && inputs+=("$corpus_root/$target")
  rm -f "$out/$target".*
  LLVM_PROFILE_FILE="$out/$target.%p.profraw" "$binary" -runs=0 "${inputs[@]}" >/dev/null 2>&1
  llvm-profdata-14 merge -sparse "$out/$target".*.profraw -o "$out/$target.profdata"
  sources=()
  for f in ${files[$target]}; do sources+=("$PWD/$f"); done
  echo "== $target"
  llvm-cov-14 report "$binary" -instr-profile="$out/$target.profdata" "${sources[@]}" | tail -n +1
done
