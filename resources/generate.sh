#!/usr/bin/env bash
# Redraws the panel artwork into resources/ (1x) and resources/2x/ (the same
# images at twice the density), the app icon into resources/, and the editor
# preview into docs/mockup.png. The PNGs are committed; after a rerun, `git status` shows
# whether anything changed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/env.sh"

[ -f "$build_dir/build.ninja" ] || configure >/dev/null
cmake --build "$build_dir" --target quillmar_art_generator
generator="$build_dir/resources/generator/quillmar_art_generator_artefacts/Release/quillmar_art_generator"
"$generator" "$repo_root/resources"
mkdir -p "$repo_root/docs"
"$generator" --mockup "$repo_root/resources" "$repo_root/docs/mockup.png"
