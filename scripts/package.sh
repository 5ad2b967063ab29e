#!/usr/bin/env bash
# Set-up, then the Debian package from the Release tree that build.sh and
# test.sh use (building only what is missing there): the bundles, app and
# renderer the tests ran, stripped, with Debian's hardening flags. Prints the
# package's path as the last line:
#   build/quillmar_<version>_<architecture>.deb
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

"$repo_root/scripts/setup.sh"
configure
cmake --build "$build_dir" --parallel "$jobs" --target quillmar_deb
cat "$build_dir/packaging/package-path"
