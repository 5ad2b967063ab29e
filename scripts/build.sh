#!/usr/bin/env bash
# Set-up, Release build, and install of the VST3 and LV2 bundles, the
# Standalone app and the command-line renderer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

"$repo_root/scripts/setup.sh"
configure
cmake --build "$build_dir" --parallel "$jobs" --target Quillmar_VST3 Quillmar_LV2 Quillmar_Standalone quillmar_render

artefacts="$build_dir/plugin/Quillmar_artefacts/Release"
vst3_dest="${VST3_DIR:-$HOME/.vst3}"
lv2_dest="${LV2_DIR:-$HOME/.lv2}"
bin_dest="${BIN_DIR:-$HOME/.local/bin}"
mkdir -p "$vst3_dest" "$lv2_dest" "$bin_dest"
rm -rf "$vst3_dest/Quillmar.vst3" "$lv2_dest/Quillmar.lv2"
cp -R "$artefacts/VST3/Quillmar.vst3" "$vst3_dest/"
cp -R "$artefacts/LV2/Quillmar.lv2" "$lv2_dest/"
install -m 755 "$artefacts/Standalone/Quillmar" "$bin_dest/Quillmar"
install -m 755 "$build_dir/render/quillmar-render" "$bin_dest/quillmar-render"

echo
echo "Installed the VST3 plug-in:  $vst3_dest/Quillmar.vst3"
echo "Installed the LV2 plug-in:   $lv2_dest/Quillmar.lv2"
echo "Installed the Standalone app: $bin_dest/Quillmar"
echo "Installed the renderer:       $bin_dest/quillmar-render"
case ":$PATH:" in *":$bin_dest:"*) ;; *) echo "(add $bin_dest to your PATH to start them as 'Quillmar' and 'quillmar-render')" ;; esac
