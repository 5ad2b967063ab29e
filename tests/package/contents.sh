#!/usr/bin/env bash
# The package's files, their modes and owners, against the expected listing,
# and its control fields.
#   contents.sh DEB EXPECTED VERSION
set -euo pipefail
deb="$1" expected="$2" version="$3"

fail() { echo "$1"; exit 1; }

# "-rw-r--r-- root/root 1234 2026-01-01 00:00 ./usr/bin/x" -> mode, owner, path
listing="$(dpkg-deb --contents "$deb" | awk '{ print $1, $2, $6 }' | LC_ALL=C sort -k3)"
diff -u "$expected" - <<< "$listing" || fail "the files differ from $expected (above)"
echo "the files are as expected"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = quillmar ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), expected $version (the project's version)"
[ "$(field Section)" = sound ] || fail "Section: $(field Section)"
depends="$(field Depends)"
echo "Depends: $depends"
# Computed from the binaries: libc6 with a version, never an unexpanded variable.
grep -Eq '(^|, )libc6 \(>= [0-9.]+\)' <<< "$depends" || fail "Depends lacks a versioned libc6"
! grep -q '\$' <<< "$depends" || fail "Depends has an unexpanded variable"
