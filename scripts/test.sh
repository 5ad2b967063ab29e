#!/usr/bin/env bash
# Set-up, build, and every test under a virtual display.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

"$repo_root/scripts/setup.sh"
configure
cmake --build "$build_dir" --parallel "$jobs"
cd "$build_dir"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --parallel "$jobs"
