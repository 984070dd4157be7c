#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in a build of their own and runs each target
# for a bounded time, all at once. The working corpus stays in the build
# folder between runs; fuzz/seeds/ holds the starting inputs.
# Usage: fuzz/run.sh [SECONDS_PER_TARGET]   (default: $FUZZ_SECONDS or 60)
# Environment: FUZZ_BUILD (default build-fuzz), FUZZ_TARGETS (default: all built).
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-${FUZZ_SECONDS:-60}}
build=${FUZZ_BUILD:-build-fuzz}
cxx=$(command -v clang++-14 || command -v clang++)

if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DFOLIO_FUZZ=ON -DFOLIO_SANITIZE=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
fi
all=$(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')
# The list is read whole first: grep -q leaving a pipe early would kill
# ninja with SIGPIPE, and pipefail would then drop a target now and then.
known=$(ninja -C "$build" -t targets all 2>/dev/null || true)
built=()
for t in $all; do
    if grep -q "^$t: phony" <<<"$known"; then
        built+=("$t")
    else
        echo "fuzz: $t has no build target" >&2
        exit 1
    fi
done
targets=${FUZZ_TARGETS:-${built[*]}}
if ! cmake --build "$build" --target $targets >"$build/build.log" 2>&1; then
    tail -30 "$build/build.log"
    echo "fuzz: the targets did not build" >&2
    exit 1
fi

root=$PWD
bdir=$(cd "$build" && pwd)
declare -A maxlen=([fuzz_reader]=24000 [fuzz_number]=300 [fuzz_compiler]=24000 [fuzz_decompiler]=24000 [fuzz_printer]=24000 [fuzz_block]=24000 [fuzz_markdown]=24000)
mkdir -p "$build/findings" "$build/scratch"
pids=()
for t in $targets; do
    corpus="$build/corpus/$t"
    mkdir -p "$corpus"
    seeds="$root/fuzz/seeds/${t#fuzz_}"
    [ -d "$seeds" ] || seeds=""
    dict="$root/fuzz/${t#fuzz_}.dict"
    [ -f "$dict" ] || dict=""
    # Crash inputs go to findings/, the files the reader writes to scratch/.
    ( cd "$bdir/scratch" && TMPDIR="$bdir/scratch" "$bdir/fuzz/$t" -max_total_time="$secs" -timeout=20 \
        -rss_limit_mb=2560 -max_len="${maxlen[$t]:-4096}" -print_final_stats=1 -artifact_prefix="$bdir/findings/$t-" ${dict:+-dict="$dict"} \
        "$bdir/corpus/$t" ${seeds:+"$seeds"} >"$bdir/fuzz-$t.log" 2>&1 ) &
    pids+=($!)
done
status=0
i=0
for t in $targets; do
    if ! wait "${pids[$i]}"; then status=1; fi
    runs=$(grep -o 'Done [0-9]* runs' "$build/fuzz-$t.log" | grep -o '[0-9]*' || echo "?")
    if grep -q 'ERROR: libFuzzer\|SUMMARY: \(Address\|UndefinedBehavior\)Sanitizer\|check failed' "$build/fuzz-$t.log"; then
        echo "fuzz: $t: FINDING after ${runs:-?} runs (see $build/fuzz-$t.log and $build/findings/)"
        grep -m3 'check failed\|SUMMARY\|ERROR' "$build/fuzz-$t.log" || true
        status=1
    else
        echo "fuzz: $t: $runs runs in ${secs} s, no finding"
    fi
    i=$((i + 1))
done
exit $status
