#!/usr/bin/env bash
# The Debian package of a build: made by CPack into a scratch folder under
# umask 000, every mode in it, its contents list and its worked-out
# dependencies checked, then unpacked into a scratch root, where folio-bind
# tells its version and binds a reader from the folio beside it, and the
# manual pages show without a warning;
# lintian, where it is installed, finds nothing to say of the package as it
# ships (no error, warning, information or pedantic note; its overrides,
# shipped in the package, say why for the three it would otherwise tell).
# Usage: check.sh BUILD_DIR VERSION STATIC (1: folio is the self-contained build)
set -euo pipefail
build=$1 version=$2 static=$3
export LANG=C.UTF-8 LC_ALL=C.UTF-8
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL (package): $*" >&2; exit 1; }

command -v dpkg-shlibdeps >/dev/null || fail "dpkg-shlibdeps is missing: install the Debian package dpkg-dev"
# Made with umask 000, as a careless packager might: no mode may follow it.
(umask 000 && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1) ||
    { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
deb=$(echo "$scratch"/folio_"$version"_*.deb)
[ -f "$deb" ] || fail "no folio_${version}_*.deb was made"

# Every mode in the package, its files and its control files: folders and
# programs 0755, everything else 0644, all owned by root.
while read -r mode owner path; do
    case $path in
        */) want=drwxr-xr-x ;;
        ./usr/bin/*) want=-rwxr-xr-x ;;
        *) want=-rw-r--r-- ;;
    esac
    [ "$mode" = "$want" ] || fail "$path is $mode in the package, not $want"
    [ "$owner" = root/root ] || fail "$path is owned by $owner in the package"
done < <(dpkg-deb --fsys-tarfile "$deb" | tar -tvf - | awk '{print $1, $2, $6}'
         dpkg-deb --ctrl-tarfile "$deb" | tar -tvf - | awk '{print $1, $2, $6}')

programs="folio folio-bind"
[ -x "$build/folio-print" ] && programs+=" folio-print"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
expected="./usr/share/doc/folio/README.md ./usr/share/doc/folio/guide.folio ./usr/share/doc/folio/copyright"
expected+=" ./usr/share/doc/folio/changelog.gz ./usr/share/lintian/overrides/folio"
for p in $programs; do expected+=" ./usr/bin/$p ./usr/share/man/man1/$p.1.gz"; done
[ -f "$build/folio.html" ] && expected+=" ./usr/share/folio/folio.html"
for f in $expected; do grep -qxF "$f" <<<"$contents" || fail "$f is not in the package"; done
# Nothing else but the folders that hold them.
for f in $contents; do
    case " $expected " in *" $f "*) continue ;; esac
    case $f in */) ;; *) fail "$f is in the package but not expected" ;; esac
done

[ "$(dpkg-deb -f "$deb" Package)" = folio ] || fail "the package is not named folio"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
changelog=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/folio/changelog.gz | gzip -dc | sed -n 1p)
[ "$changelog" = "folio ($version) unstable; urgency=medium" ] || fail "the changelog's last entry is not $version: $changelog"
depends=$(dpkg-deb -f "$deb" Depends)
grep -qE '(^|, )libc6 \(>= [0-9.]+\)' <<<"$depends" || fail "no worked-out dependency on libc6: $depends"
for font in fonts-dejavu-core fonts-dejavu-extra; do
    grep -qE "(^|, )$font(,|\$)" <<<"$depends" || fail "no dependency on $font (folio-print's font): $depends"
done

root="$scratch/root"
dpkg -x "$deb" "$root"
[ "$("$root/usr/bin/folio-bind" --version | sed -n 1p)" = "folio-bind $version" ] || fail "folio-bind --version"
if [ "$static" = 1 ]; then
    linked=$(ldd "$root/usr/bin/folio" 2>&1 || true)
    grep -q "not a dynamic executable" <<<"$linked" || fail "the packaged folio is linked dynamically: $linked"
fi
printf '%%title Packaged\nA reader bound from the package.\n' >"$scratch/m.folio"
"$root/usr/bin/folio-bind" "$scratch/m.folio" -o "$scratch/bound" || fail "folio-bind could not bind"
[ "$(stat -c %s "$scratch/bound")" = "$(stat -c %s "$root/usr/bin/folio")" ] || fail "the bound reader's size differs"
[ "$("$scratch/bound" 19)" = $'\nValid colours 0..18' ] || fail "the bound reader did not run"
if [ -f "$build/folio.html" ]; then
    "$root/usr/bin/folio-bind" --html "$scratch/m.folio" -o "$scratch/bound.html" || fail "folio-bind could not bind a page"
    grep -qF '<title>Packaged</title>' "$scratch/bound.html" || fail "the bound page has not the manuscript's title"
fi

if command -v man >/dev/null; then
    for p in $programs; do
        page="$root/usr/share/man/man1/$p.1.gz"
        warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man could not show $p(1)"
        [ -z "$warnings" ] || fail "$p(1): $warnings"
        MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^NAME" || fail "$p(1) has no NAME"
    done
else
    echo "package: man is missing (the Debian package man-db): the manual pages were not shown"
fi
# Only the package as it ships: in a checked build (sanitizers, a reader on
# glibc) the programs are not the ones the overrides speak of.
if [ "$static" != 1 ]; then
    echo "package: a checked build, not the package as it ships: lintian not run"
elif command -v lintian >/dev/null; then
    status=0
    said=$(lintian --pedantic -I "$deb" 2>"$scratch/lintian.err") || status=$?
    [ -z "$said" ] || fail "lintian: $said"
    [ "$status" = 0 ] || fail "lintian failed: $(cat "$scratch/lintian.err")"
else
    echo "package: lintian is missing (the Debian package lintian): the package was not checked by it"
fi
echo "ok: package"
