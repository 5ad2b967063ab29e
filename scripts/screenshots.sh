#!/usr/bin/env bash
# Renders the editor from the plug-in's code into docs/: each scene as
# build/screenshots/editor-<scene>.png, and the row of all of them, which the
# README shows, as docs/editor-states.png; a crop of the editor on a HiDPI
# screen, the 1x art enlarged beside the 2x art, as docs/hidpi.png; then the About dialog and the update
# notice in English and Japanese as build/screenshots/dialog-<scene>.png and
# docs/dialogs.png, and the "ParamError" box under the Japanese typeface rule.
# Scenes are listed in scripts/screenshots/Screenshots.cpp.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

[ -f "$build_dir/build.ninja" ] || configure >/dev/null
cmake --build "$build_dir" --parallel "$jobs" --target quillmar_screenshots
out="$build_dir/screenshots"
# The editors opened here ask no web site.
export QUILLMAR_UPDATE_SITE=
xvfb-run -a -s "-screen 0 1280x1024x24" "$build_dir/scripts/screenshots/quillmar_screenshots" "$out"
cp "$out/editor-states.png" "$repo_root/docs/editor-states.png"
cp "$out/dialogs.png" "$repo_root/docs/dialogs.png"
cp "$out/hidpi.png" "$repo_root/docs/hidpi.png"
echo "Updated docs/editor-states.png, docs/hidpi.png and docs/dialogs.png"
