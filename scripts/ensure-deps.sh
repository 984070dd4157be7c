#!/usr/bin/env bash
# Makes sure the Debian packages that building and testing Folio need are
# here. As root with apt-get it installs what is missing; otherwise it stops
# with one line naming the package to install. With --list it only prints
# the packages that NEED checks, one a line (the README's list is held to
# it).
# Usage: ensure-deps.sh [--list] [build|test|bench|fuzz|dos|package]
set -u
list=0
if [ "${1:-}" = --list ]; then list=1; shift; fi
need=${1:-build}

missing=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_file() { [ -e "$1" ]; }

check() {  # package, test...
    local pkg=$1; shift
    [ $list = 1 ] || "$@" || missing+=("$pkg")
    [ $list = 0 ] || missing+=("$pkg")
}

check cmake have_cmd cmake
check ninja-build have_cmd ninja
check g++ have_cmd g++
check make have_cmd make
# The terminfo library, libtinfo, and its header term.h, which Debian ships
# in libncurses-dev: the tests measure the terminal host's own reading of
# terminal descriptions against it.
check libncurses-dev have_file /usr/include/term.h
check musl-dev have_file "/usr/lib/$(uname -m)-linux-musl/libc.a"
check libgtest-dev have_file /usr/include/gtest/gtest.h
# dpkg-buildflags: folio-bind and folio-print are built with Debian's flags.
check dpkg-dev have_cmd dpkg-buildflags
# folio-bind's Markdown: md4c, and its HTML renderer for the names of
# entities.
check libmd4c-dev have_file /usr/include/md4c.h
check libmd4c-html0-dev have_file /usr/include/md4c-html.h
# folio-print: fontconfig, and the four faces of its font.
check pkgconf have_cmd pkg-config
check libfontconfig-dev have_file /usr/include/fontconfig/fontconfig.h
check fonts-dejavu-core have_file /usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf
check fonts-dejavu-extra have_file /usr/share/fonts/truetype/dejavu/DejaVuSansMono-BoldOblique.ttf
# The web page: clang for WebAssembly, wasm-ld and wasm-opt; zlib, with
# which the page's module is deflated and folio-bind inflates it.
check zlib1g-dev have_file /usr/include/zlib.h
check clang have_cmd clang++
check lld have_cmd wasm-ld
check binaryen have_cmd wasm-opt
# The DOS reader: clang -m16, ld.lld and llvm-objcopy; its differential
# test runs it in DOSBox.
dos_tools() {
    check clang have_cmd clang++
    check lld have_cmd ld.lld
    check llvm have_cmd llvm-objcopy
}
case $need in
    test) check tmux have_cmd tmux
          check dpkg-dev have_cmd dpkg-shlibdeps
          check nodejs have_cmd node
          check chromium have_cmd chromium
          check poppler-utils have_cmd pdftotext
          check lintian have_cmd lintian
          dos_tools
          check dosbox sh -c 'command -v dosbox >/dev/null 2>&1 || [ -x /usr/games/dosbox ]' ;;
    dos) dos_tools ;;
    bench) dos_tools
           check libbenchmark-dev have_file /usr/include/benchmark/benchmark.h
           check nodejs have_cmd node
           check chromium have_cmd chromium
           check tmux have_cmd tmux
           check less have_cmd less
           check valgrind have_cmd valgrind
           check python3 have_cmd python3
           # GNU time: the largest resident size of folio-bind on Markdown.
           check time have_file /usr/bin/time
           check poppler-utils have_cmd pdftotext
           # folio-print's peer: the text filter of a print server.
           check cups-filters have_file /usr/lib/cups/filter/texttopdf ;;
    package) check dpkg-dev have_cmd dpkg-shlibdeps ;;
    fuzz) check clang have_cmd clang++
          check libclang-rt-14-dev sh -c 'ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1' ;;
esac

if [ $list = 1 ]; then
    printf '%s\n' "${missing[@]}" | sort -u
    exit 0
fi
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" = 0 ] && have_cmd apt-get; then
    echo "folio: installing ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    if apt-get install -y -qq "${missing[@]}" >/dev/null 2>&1 ||
       { apt-get update -qq >/dev/null 2>&1 && apt-get install -y -qq "${missing[@]}" >/dev/null 2>&1; }; then
        exit 0
    fi
fi
echo "folio: missing Debian package(s): ${missing[*]} (as root: apt-get install ${missing[*]})" >&2
exit 1
