#!/usr/bin/env bash
# Prints the sizes of the readers built from the same sources: the
# terminal program, FOLIO.EXE for DOS and the web page's module (code,
# stored data, and the memory each needs past its file: bss, and on DOS the
# 8 KB stack), then the web page itself.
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
if [ -f "$build/web/folio.wasm" ]; then
    # The module's code and data sections; past the file, the memory it
    # asks for beyond its data (video memory, bss, the stack).
    read -r code data memory < <(python3 - "$build/web/folio.wasm" <<'PY'
import sys
b = open(sys.argv[1], 'rb').read()
def leb(i):
    v = s = 0
    while True:
        v |= (b[i] & 0x7F) << s; s += 7; i += 1
        if b[i - 1] < 0x80: return v, i
i, sizes, pages = 8, {}, 0
while i < len(b):
    kind = b[i]; size, i = leb(i + 1)
    sizes[kind] = size
    if kind == 5: pages = leb(leb(i + 1)[1])[0]  # memory: count, flags, initial pages
    i += size
print(sizes.get(10, 0), sizes.get(11, 0), pages * 65536 - sizes.get(11, 0))
PY
)
    row folio.wasm "$(stat -c %s "$build/web/folio.wasm")" "$code" "$data" "$memory"
fi
echo "(the manuscript block, 20018 bytes, is part of the stored data of each)"
if [ -f "$build/folio.html" ]; then
    echo "folio.html, the web page: $(stat -c %s "$build/folio.html") bytes, $(gzip -9c "$build/folio.html" | wc -c) gzipped"
    # What each part of the page costs: the module and the program (each
    # deflated, in base64), the style, the loader and the markup around them.
    python3 - "$build/folio.html" <<'PY'
import base64, re, sys
page = open(sys.argv[1], encoding="utf-8").read()
size = lambda s: len(s.encode("utf-8"))
def packed(name):
    m = re.search(r'<script id="folio-%s"[^>]*>([^<]*)</script>' % name, page)
    return (m.group(1), len(base64.b64decode(m.group(1)))) if m else ("", 0)
(module, module_bytes), (program, program_bytes) = packed("module"), packed("script")
styles = sum(size(s) for s in re.findall(r"<style>(.*?)</style>", page, re.S))
scripts = sum(size(s) for s in re.findall(r"<script>(.*?)</script>", page, re.S))
markup = size(page) - size(module) - size(program) - styles - scripts
print(f"  module {size(module)} (its {module_bytes} bytes deflated, in base64), program {size(program)} "
      f"({program_bytes} deflated), style {styles}, loader {scripts}, markup {markup}")
PY
fi
