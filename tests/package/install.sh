#!/usr/bin/env bash
# make install and make uninstall of a build, into scratch prefixes, with a
# list of installed files of the test's own (FOLIO_INSTALL_MANIFEST), so
# that the build's own list of a real install is never touched:
# - under umask 000 every folder is 0755, every program 0755, every other
#   file 0644;
# - an install again over its own files is an upgrade;
# - uninstall takes away the files and the folders the installs made, and
#   leaves what was there before (a folder and another program's file);
# - a file of the same name that no install from this build put there stops
#   the install before anything is written, and no uninstall removes it;
# - the same below DESTDIR, and for the debug component.
# Usage: install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL (install): $*" >&2; exit 1; }
export FOLIO_INSTALL_MANIFEST=$scratch/manifest
install_into() { cmake --install "$build" "$@" >"$scratch/log" 2>&1; }
uninstall() { cmake -DMANIFEST="$FOLIO_INSTALL_MANIFEST" -P "$source/cmake/uninstall.cmake" >"$scratch/log" 2>&1; }
# Every path below a folder with its mode, one a line, sorted.
tree() { (cd "$1" && find . -printf '%M %p\n' | sort -k2); }

prefix=$scratch/prefix
mkdir -p "$prefix/share/man/man1"
echo "another program's page" >"$prefix/share/man/man1/other.1"
before=$(tree "$prefix")
(umask 000 && install_into --prefix "$prefix") || { cat "$scratch/log" >&2; fail "the install failed"; }
while read -r mode path; do
    case $mode in
        d*) want=drwxr-xr-x ;;
        *) case $path in ./bin/*) want=-rwxr-xr-x ;; *) want=-rw-r--r-- ;; esac ;;
    esac
    case $path in ./share/man/man1 | ./share/man | ./share | . | ./share/man/man1/other.1) continue ;; esac
    [ "$mode" = "$want" ] || fail "$path is $mode after an install under umask 000, not $want"
done < <(tree "$prefix")
[ -x "$prefix/bin/folio" ] && [ -f "$prefix/share/folio/folio.html" ] || fail "the install put nothing in place"
install_into --prefix "$prefix" || { cat "$scratch/log" >&2; fail "installing again over its own files failed"; }
uninstall || { cat "$scratch/log" >&2; fail "the uninstall failed"; }
[ "$(tree "$prefix")" = "$before" ] || fail "after the uninstall: $(diff <(echo "$before") <(tree "$prefix"))"
[ ! -e "$FOLIO_INSTALL_MANIFEST" ] || fail "the list of installed files is still there"

# A file that was there before is not replaced, and nothing is written.
other=$scratch/other
mkdir -p "$other/bin"
echo "my own folio-print" >"$other/bin/folio-print"
before=$(tree "$other")
if install_into --prefix "$other"; then fail "an install replaced a file it had not put in place"; fi
# CMake wraps the line; it is read as one.
tr -s '\n ' '  ' <"$scratch/log" | grep -qF "make install: will not replace $other/bin/folio-print: no install" ||
    { cat "$scratch/log" >&2; fail "the refusal does not name the file"; }
[ "$(tree "$other")" = "$before" ] || fail "a refused install wrote: $(diff <(echo "$before") <(tree "$other"))"
[ "$(cat "$other/bin/folio-print")" = "my own folio-print" ] || fail "the file that was there changed"
if uninstall; then fail "an uninstall ran with nothing installed"; fi
[ "$(cat "$other/bin/folio-print")" = "my own folio-print" ] || fail "the uninstall took the file that was there"

# Staged below DESTDIR, the debug component too where the build has it.
stage=$scratch/stage
mkdir "$stage"
DESTDIR=$stage install_into --prefix /usr || { cat "$scratch/log" >&2; fail "the staged install failed"; }
[ -x "$stage/usr/bin/folio" ] || fail "nothing staged below DESTDIR"
if [ -f "$build/folio.debug" ]; then
    DESTDIR=$stage install_into --prefix /usr --component debug || { cat "$scratch/log" >&2; fail "the debug install failed"; }
    [ -n "$(find "$stage/usr/lib" -name folio.debug)" ] || fail "the debug component put nothing in place"
fi
uninstall || { cat "$scratch/log" >&2; fail "the staged uninstall failed"; }
[ -z "$(ls -A "$stage")" ] || fail "left below DESTDIR: $(cd "$stage" && find . | sort | tr '\n' ' ')"
echo "ok: install"
