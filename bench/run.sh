#!/usr/bin/env bash
# Runs the benchmarks of a build and prints one table: the in-process
# benchmarks of the reader (time, allocations), the sizes of the terminal
# reader, of FOLIO.EXE and of the web page, then Folio beside less in a
# pseudo-terminal of 80 x 25, then folio-print on the guide beside
# cups-filters' texttopdf, then folio-bind on Markdown near the format's
# limit beside md4c's pass alone, then the web page in headless Chromium: its
# first paint beside that of a static page of the same text, its start and
# key times.
# Usage: bench/run.sh [BUILD_DIR]   (default: build)
# Environment: BENCH_MIN_TIME (seconds per benchmark, default 0.2),
#              BENCH_IDLE (idle seconds in the terminal, default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bench="$build/bench/folio_bench"
if [ ! -x "$bench" ]; then
    echo "bench: $bench is not built (Google Benchmark: the Debian package libbenchmark-dev)" >&2
    exit 1
fi
json=$(mktemp)
markdown=$(mktemp --suffix=.md)
trap 'rm -f "$json" "$markdown"' EXIT
# The Markdown document near the limit, for the in-process figures and for
# folio-bind as a program below.
python3 bench/markdown_compare.py generate "$build" "$markdown"
FOLIO_BENCH_MARKDOWN=$markdown "$bench" --benchmark_min_time="${BENCH_MIN_TIME:-0.2}" --benchmark_format=json --benchmark_out="$json" \
    --benchmark_out_format=json >/dev/null 2>&1 || { echo "bench: $bench failed" >&2; exit 1; }
python3 - "$json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
def show_time(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.2f} {unit}"
    return f"{ns:.0f} ns"
scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
print("In process (script host), per operation")
print(f"{'benchmark':<30}{'time':>12}{'reader allocs':>15}{'PC allocs/op':>14}{'stores/op':>11}{'scrolls/op':>12}")
for b in data["benchmarks"]:
    if b.get("run_type") == "aggregate":
        continue
    t = b["real_time"] * scale[b.get("time_unit", "ns")]
    name = b["name"].replace("BM_", "")
    if "error_message" in b:
        print(f"{name:<30}  error: {b['error_message']}")
        continue
    if "host_allocs/key" in b:
        continue
    print(f"{name:<30}{show_time(t):>12}{b.get('reader_allocs', 0):>15.0f}{b.get('pc_allocs/op', 0):>14.4f}"
          f"{b.get('stores/op', 0):>11.0f}{b.get('scrolls/op', 0):>12.2f}")
frames = [b for b in data["benchmarks"] if "host_allocs/key" in b and b.get("run_type") != "aggregate"]
if frames:
    print()
    print("The terminal host's screen writer after each key of a walk (xterm), per key")
    print(f"{'benchmark':<30}{'time':>12}{'host allocs/key':>17}{'bytes/key':>11}")
    for b in frames:
        t = b["real_time"] * scale[b.get("time_unit", "ns")] / max(b["frames"], 1)
        print(f"{b['name'].replace('BM_', ''):<30}{show_time(t):>12}{b['host_allocs/key']:>17.2f}{b['bytes/key']:>11.0f}")
PY
echo
bench/sizes.sh "$build"
echo
folio="$build/folio"
if [ -x "$folio" ]; then
    heap=()
    [ -x "$build/bench/folio_glibc" ] && heap=(--heap-binary "$build/bench/folio_glibc")
    python3 bench/pty_compare.py "$folio" --idle "${BENCH_IDLE:-10}" "${heap[@]}"
    if [ -x "$build/bench/folio_glibc" ]; then
        echo
        python3 bench/pty_compare.py "$folio" --starts 21 --peer "$build/bench/folio_glibc"
    fi
else
    echo "Pseudo-terminal comparison: $folio is not built yet (the terminal host), nothing to compare"
fi
echo
python3 bench/print_compare.py "$build"
echo
python3 bench/markdown_compare.py measure "$build" "$markdown"
echo
if command -v node >/dev/null && command -v chromium >/dev/null && [ -f "$build/folio.html" ]; then
    node bench/page_paint.js chromium "$build/folio.html" "$build/folio-bind"
    echo
    echo "The web page in headless Chromium, from file://"
    node tests/web/chromium_test.js times chromium "$build/folio.html" "$build/folio" "$build/folio-bind" \
        tests/web/sample.folio | head -1
else
    echo "The web page in Chromium: node, chromium or build/folio.html missing (make bench installs them)"
fi
