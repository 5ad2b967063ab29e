#!/usr/bin/env bash
# Lintian on the package, with the informational and pedantic tags shown: any
# error or warning fails, and so does any hardening-no-* tag at any level.
#   lint.sh DEB
set -uo pipefail
deb="$1"

report="$(lintian --fail-on none --display-info --pedantic --tag-display-limit 0 "$deb" 2>&1)" \
    || { echo "$report"; echo "lintian did not run"; exit 1; }
echo "${report:-lintian: no tags}"
if grep -E '^[EW]: |hardening-no-' <<< "$report"; then
    echo "lintian: the package has the errors, warnings or hardening tags above"
    exit 1
fi
