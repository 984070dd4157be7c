#!/usr/bin/env bash
# Builds FEED.COM, the key feeder of the DOS differential test, with clang
# -m16 and ld.lld: its own code and entry, and the real PC's interrupt
# call and memory functions from dos/, which FOLIO.EXE links too.
# Usage: tests/dos/feeder/build.sh OUT_DIR FLAG...
#   the DOS build's compiler flags, as dos/CMakeLists.txt makes them
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out=$1
shift
flags=("$@")
cxx=$(command -v clang++-14 || command -v clang++)
ld=$(command -v ld.lld-14 || command -v ld.lld)
objcopy=$(command -v llvm-objcopy-14 || command -v llvm-objcopy)

o="$out/obj"
mkdir -p "$o"
rm -f "$o"/*.o
pids=()
for src in "$here/feeder.cpp" "$root/dos/memory.cpp"; do
    "$cxx" "${flags[@]}" -c "$src" -o "$o/$(basename "${src%.cpp}").o" & pids+=($!)
done
for src in "$here/hooks.S" "$root/dos/interrupt.S"; do
    "$cxx" -m16 -march=i386 -c "$src" -o "$o/$(basename "${src%.S}").o" & pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
[ $status -eq 0 ] || { echo "feeder: compiling failed" >&2; exit 1; }

"$ld" -T "$here/com.ld" -o "$out/FEED.elf" "$o/hooks.o" "$o/feeder.o" "$o/interrupt.o" "$o/memory.o"
"$objcopy" -O binary "$out/FEED.elf" "$out/FEED.COM"
