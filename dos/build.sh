#!/usr/bin/env bash
# Builds FOLIO.EXE, the reader on a real DOS PC, with clang -m16 and
# ld.lld, and checks what DOS and the layout need:
#   - the reader needs nothing from the platform but the seam (namespace pc),
#     memcpy and memset;
#   - the code stays within 64 KB, data and stack within FFF0h, and there
#     are no static constructors (the linker script asserts these).
# Usage: dos/build.sh OUT_DIR FLAG... -- SOURCE...
#   the compiler's flags and the reader's translation units (its floors and
#   the manuscript), as dos/CMakeLists.txt hands them over
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$1
shift
flags=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do flags+=("$1"); shift; done
[ $# -gt 0 ] || { echo "usage: dos/build.sh OUT_DIR FLAG... -- SOURCE..." >&2; exit 2; }
shift
reader=("$@")
cxx=$(command -v clang++-14 || command -v clang++)
ld=$(command -v ld.lld-14 || command -v ld.lld)
objcopy=$(command -v llvm-objcopy-14 || command -v llvm-objcopy)
nm=$(command -v llvm-nm-14 || command -v llvm-nm)

mkdir -p "$out/obj/reader" "$out/obj/dos"
rm -f "$out"/obj/reader/*.o "$out"/obj/dos/*.o

# The reader's own translation units, as the terminal build has them.
pids=()
for src in "${reader[@]}"; do
    obj="$out/obj/reader/$(basename "${src%.cpp}").o"
    "$cxx" "${flags[@]}" -c "$src" -o "$obj" & pids+=($!)
done
for src in "$root"/dos/pc.cpp "$root"/dos/memory.cpp; do
    "$cxx" "${flags[@]}" -c "$src" -o "$out/obj/dos/$(basename "${src%.cpp}").o" & pids+=($!)
done
for src in "$root"/dos/crt0.S "$root"/dos/interrupt.S; do
    "$cxx" -m16 -march=i386 -c "$src" -o "$out/obj/dos/$(basename "${src%.S}").o" & pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
[ $status -eq 0 ] || { echo "dos: compiling failed" >&2; exit 1; }

# What the reader leaves undefined must be the seam and the two memory
# functions; anything else would be a platform call the seam does not know.
"$ld" -r -o "$out/obj/reader.o" "$out"/obj/reader/*.o
stray=$("$nm" -u "$out/obj/reader.o" | awk '{print $2}' | grep -v -E '^(_ZN2pc|memcpy$|memset$)' || true)
if [ -n "$stray" ]; then
    echo "dos: the reader needs symbols outside the seam:" >&2
    echo "$stray" >&2
    exit 1
fi

# The ViewerState is made anew at start: its section goes to the memory
# past the file (see layout.ld).
"$objcopy" --rename-section .data._ZN6reader11viewerStateE=.bss._ZN6reader11viewerStateE \
    "$out/obj/reader.o"

d="$out/obj/dos"
"$ld" --no-check-sections -T "$root/dos/layout.ld" -Map "$out/FOLIO.map" -o "$out/FOLIO.elf" \
    "$d/crt0.o" "$out/obj/reader.o" "$d/pc.o" "$d/interrupt.o" "$d/memory.o"
"$objcopy" -O binary "$out/FOLIO.elf" "$out/FOLIO.EXE"
