#!/usr/bin/env bash
# The Standalone app follows the display's scale: on a desktop set to a scale
# of 2 (GNOME's scaling factor, here in a settings file of the test's own) its
# window covers twice the pixels each way that it covers at a scale of 1.
#   follows-display-scale.sh <Standalone binary>
# It starts a virtual display of its own: the framework reads a screen's scale
# only where the desktop publishes its work area, and a bare virtual display
# forgets such a property once the client that set it has gone (-noreset keeps it).
set -uo pipefail
app="$1"
if [ -z "${QUILLMAR_SCALED_DISPLAY:-}" ]; then
    QUILLMAR_SCALED_DISPLAY=1 exec xvfb-run -a -s "-noreset -screen 0 1600x1400x24" "$0" "$@"
fi
xprop -root -f _NET_WORKAREA 32cccc -set _NET_WORKAREA "0, 0, 1600, 1400"

# The size of the app's window (WIDTHxHEIGHT) on a desktop of the given scale.
window_size() {
    local home pid size=""
    home="$(mktemp -d)"
    mkdir -p "$home/.config/glib-2.0/settings"
    printf '[org/gnome/desktop/interface]\nscaling-factor=uint32 %s\n' "$1" > "$home/.config/glib-2.0/settings/keyfile"
    HOME="$home" XDG_CONFIG_HOME="$home/.config" GSETTINGS_BACKEND=keyfile QUILLMAR_UPDATE_SITE= "$app" > "$home/log" 2>&1 &
    pid=$!
    for _ in $(seq 1 60); do
        size="$(xwininfo -root -children | grep '"Quillmar"' | grep -oE ' [0-9]+x[0-9]+\+' | head -1 | tr -d ' +')"
        [ -n "$size" ] && break
        sleep 0.5
    done
    sleep 2 # the window takes its final size once it is shown
    size="$(xwininfo -root -children | grep '"Quillmar"' | grep -oE ' [0-9]+x[0-9]+\+' | head -1 | tr -d ' +')"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    rm -rf "$home"
    echo "$size"
}

single="$(window_size 1)"
double="$(window_size 2)"
echo "scale 1: $single, scale 2: $double"
[ -n "$single" ] && [ -n "$double" ] || { echo "the app showed no window"; exit 1; }
[ "${double%x*}" -eq $((2 * ${single%x*})) ] && [ "${double#*x}" -eq $((2 * ${single#*x})) ] \
    || { echo "at scale 2 the window should cover twice the pixels each way"; exit 1; }
