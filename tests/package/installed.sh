#!/usr/bin/env bash
# The package's installed layout, extracted with dpkg-deb into a temporary
# root (never into the system), used as a host or a user would use it:
#   installed.sh vst3 DEB HOST_TESTS RESOLVER    the VST3 host tests on the installed bundle
#   installed.sh lv2 DEB CHECK_SCRIPT URI EXPECTED  lv2info finds the installed LV2 (LV2_PATH)
#   installed.sh render DEB BUILT_RENDERER DEMO  the installed renderer levels the demo as the build's does
#   installed.sh manpage DEB                     quillmar-render(1) lists every option of --help
#   installed.sh app DEB STARTS_SCRIPT           the installed app starts (under xvfb-run)
set -euo pipefail
mode="$1" deb="$2"
shift 2

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb --extract "$deb" "$root"

case "$mode" in
    vst3)
        # Every VST3 suite; the LV2 ones load the build's bundle by design.
        # Those named for a hanging lookup run as ctest runs them, with the
        # hanging resolver preloaded.
        export QUILLMAR_TEST_VST3_BUNDLE="$root/usr/lib/vst3/Quillmar.vst3"
        "$1" --gtest_filter='-*Lv2*:*WhileALookupHangs.*' --gtest_brief=1
        LD_PRELOAD="$2" "$1" --gtest_filter='*WhileALookupHangs.*:-*Lv2*' --gtest_brief=1 ;;
    lv2)
        bundle="$root/usr/lib/lv2/Quillmar.lv2"
        bash "$1" "$bundle" "$2" "$3"
        LV2_PATH="$root/usr/lib/lv2" lv2info "$2" | grep -F "Bundle:" | grep -qF "$bundle/" \
            || { echo "lv2info did not read the installed bundle"; exit 1; } ;;
    render)
        "$1" "$2" -o "$root/built.wav" --report json > "$root/built.json"
        "$root/usr/bin/quillmar-render" "$2" -o "$root/installed.wav" --report json > "$root/installed.json"
        cmp "$root/built.wav" "$root/installed.wav"
        diff <(grep -v '"output"' "$root/built.json") <(grep -v '"output"' "$root/installed.json")
        echo "the installed renderer's output is bit-identical to the build's" ;;
    manpage)
        page="$(MANWIDTH=200 man --local-file "$root/usr/share/man/man1/quillmar-render.1.gz" 2>&1 | col -b)"
        missing=0
        for option in $("$root/usr/bin/quillmar-render" --help | grep -oE '^ +-[-a-zA-Z]+' | tr -d ' '); do
            grep -qE "^ +$option( |,|$)|^ +-[a-z], $option( |$)" <<< "$page" || { echo "quillmar-render(1) does not list $option"; missing=1; }
        done
        [ "$missing" -eq 0 ] && echo "quillmar-render(1) lists every option of --help" ;;
    app)
        bash "$1" "$root/usr/bin/quillmar" ;;
    *) echo "usage: see the top of $0" >&2; exit 2 ;;
esac
