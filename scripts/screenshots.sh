#!/usr/bin/env bash
# Renders the editor from the plug-in's code into docs/: each scene as
# build/screenshots/editor-<scene>.png, and the row of all of them, which the
# README shows, as docs/editor-states.png. Scenes are listed in
# scripts/screenshots/Screenshots.cpp.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

[ -f "$build_dir/build.ninja" ] || configure >/dev/null
cmake --build "$build_dir" --parallel "$jobs" --target quillmar_screenshots
out="$build_dir/screenshots"
xvfb-run -a -s "-screen 0 1280x1024x24" "$build_dir/scripts/screenshots/quillmar_screenshots" "$out"
cp "$out/editor-states.png" "$repo_root/docs/editor-states.png"
echo "Updated docs/editor-states.png"
