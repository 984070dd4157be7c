#!/usr/bin/env bash
# Prints the sizes of the two readers built from the same sources: the
# terminal program and FOLIO.EXE for DOS (code, stored data, and the memory
# each needs past its file: bss, and on DOS the 8 KB stack).
# Usage: bench/sizes.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
sizes=$(command -v llvm-size-14 || command -v llvm-size || command -v size)
row() {  # name file code data past
    printf '%-22s%10s%10s%13s%13s\n' "$@"
}
echo "Program sizes, bytes"
row program file code "stored data" "past file"
if [ -x "$build/folio" ]; then
    read -r text data bss _ < <("$sizes" "$build/folio" | tail -1)
    row folio "$(stat -c %s "$build/folio")" "$text" "$data" "$bss"
fi
if [ -f "$build/dos/FOLIO.EXE" ]; then
    # The ELF the EXE was written from names its sections: code, data, bss.
    section() { "$sizes" -A "$build/dos/FOLIO.elf" | awk -v s="$1" '$1 == s { print $2 }'; }
    row FOLIO.EXE "$(stat -c %s "$build/dos/FOLIO.EXE")" "$(section .text)" "$(section .data)" "$(section .bss)"
else
    echo "FOLIO.EXE is not built (make dos)"
fi
echo "(the manuscript block, 20018 bytes, is part of the stored data of both)"
