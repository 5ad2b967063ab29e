#!/usr/bin/env bash
# Set-up, build, and every test under a virtual display.
#   scripts/test.sh             the Release tree (build/)
#   scripts/test.sh --sanitize  the same suite built with AddressSanitizer and
#                               UndefinedBehaviorSanitizer (clang, build-asan/)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

"$repo_root/scripts/setup.sh"
case "${1:-}" in
    --sanitize) build_dir="$sanitize_build_dir"; configure_sanitized ;;
    "") configure ;;
    *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
esac
cmake --build "$build_dir" --parallel "$jobs"
cd "$build_dir"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --parallel "$jobs"
