#!/usr/bin/env bash
# The Standalone app on a display without audio hardware: it keeps running and
# shows exactly one window, its own (no error box, no other dialog).
#   starts-under-xvfb.sh <Standalone binary>
set -uo pipefail
# A virtual display of its own: ctest runs other tests' windows beside it, on
# the display it was given, and those would count as more windows.
if [ -z "${QUILLMAR_OWN_DISPLAY:-}" ]; then
    exec env QUILLMAR_OWN_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
app="$1"
home="$(mktemp -d)"
# The window's update check stays off: no test reaches the outside network.
HOME="$home" QUILLMAR_UPDATE_SITE= "$app" > "$home/log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$home"' EXIT

# The named top-level windows: xwininfo prints one line per child of the root.
windows() { xwininfo -root -children | grep -E '^ +0x[0-9a-f]+ "' ; }

for _ in $(seq 1 60); do
    kill -0 "$pid" 2>/dev/null || { echo "the app ended:"; cat "$home/log"; exit 1; }
    [ -n "$(windows)" ] && break
    sleep 0.5
done
sleep 3 # long enough for an error box to follow

kill -0 "$pid" 2>/dev/null || { echo "the app ended:"; cat "$home/log"; exit 1; }
shown="$(windows)"
echo "$shown"
[ "$(echo "$shown" | wc -l)" -eq 1 ] && echo "$shown" | grep -q '"Quillmar"' || { echo "expected only the Quillmar window"; exit 1; }
