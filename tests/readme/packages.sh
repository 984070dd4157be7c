#!/usr/bin/env bash
# The README's table of the Debian packages that make run and make test
# install is the list scripts/ensure-deps.sh checks for them: no package
# left out, none named that it does not check.
# Usage: packages.sh SOURCE_DIR
set -euo pipefail
root=$1
fail() { echo "FAIL (readme.packages): $*" >&2; exit 1; }

# The rows after the table's head "| for | Debian packages |", to the first
# line that is not a row; the second column, each word a package (words in
# brackets are notes).
table=$(awk '/^\| for \| Debian packages \|$/ { on = 1; next }
             on && !/^\|/ { exit }
             on && !/^\|---/ { split($0, c, "|"); print c[3] }' "$root/README.md" |
        sed 's/([^)]*)//g' | tr -s ' ' '\n' | sed '/^$/d' | sort -u)
[ -n "$table" ] || fail "no table of packages in the README"
checked=$(bash "$root/scripts/ensure-deps.sh" --list test)
[ -n "$checked" ] || fail "ensure-deps.sh --list test printed nothing"
missing=$(comm -13 <(echo "$table") <(echo "$checked"))
extra=$(comm -23 <(echo "$table") <(echo "$checked"))
[ -z "$missing" ] || fail "checked by ensure-deps.sh but not in the README: $(echo $missing)"
[ -z "$extra" ] || fail "in the README but not checked by ensure-deps.sh: $(echo $extra)"
echo "ok: readme.packages"
