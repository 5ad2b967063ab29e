#!/usr/bin/env bash
# Set-up, then the Debian package from the Release tree that build.sh and
# test.sh use (building only what is missing there): the bundles, app and
# renderer the tests ran, stripped, with Debian's hardening flags. Prints the
# package's path as the last line:
#   build/quillmar_<version>_<architecture>.deb
#   scripts/package.sh                       the package
#   scripts/package.sh --check-reproducible  the package, then a second build of it from a copy of
#                                            the tree elsewhere (scripts/check-reproducible.sh),
#                                            which must give the same bytes
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

case "${1:-}" in
    --check-reproducible | "") ;;
    *) echo "usage: $0 [--check-reproducible]" >&2; exit 2 ;;
esac

"$repo_root/scripts/setup.sh"
configure
cmake --build "$build_dir" --parallel "$jobs" --target quillmar_deb
deb="$(cat "$build_dir/packaging/package-path")"
if [ "${1:-}" = --check-reproducible ]; then
    "$repo_root/scripts/check-reproducible.sh" "$deb"
fi
echo "$deb"
