#!/usr/bin/env bash
# Builds the Debian package a second time, from a copy of this tree in another
# folder, later, with another umask, locale, time zone (another calendar day)
# and user name, and compares it with DEB byte for byte. On a difference
# diffoscope shows where the two differ, the second package is kept beside DEB,
# and the check fails. The second build shares the compiler cache.
#   check-reproducible.sh DEB
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
first="$1"
kept="${first%.deb}.second-build.deb"
rm -f "$kept"
started=$SECONDS

work="$(mktemp -d "${TMPDIR:-/tmp}/quillmar-reproducible.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# What the first build read: the tracked files and the new ones git does not
# ignore, as they are now, in a folder of another name and depth.
copy="$work/a/second/checkout"
mkdir -p "$copy"
(cd "$repo_root" && git ls-files -z --cached --others --exclude-standard \
    | tar --null --files-from=- --ignore-failed-read -cf -) | tar -xf - -C "$copy"

# A JUCE tree kept inside this checkout (QUILLMAR_CACHE) is kept inside the
# copy too, so the compiler sees the same relative paths and the cache serves.
if [ -n "${QUILLMAR_CACHE:-}" ] && [ -d "$QUILLMAR_CACHE" ]; then
    cache="$(cd "$QUILLMAR_CACHE" && pwd)"
    case "$cache/" in
        "$repo_root"/*)
            export QUILLMAR_CACHE="$copy/${cache#"$repo_root"/}"
            mkdir -p "$QUILLMAR_CACHE"
            cp -a "$cache"/juce-* "$QUILLMAR_CACHE"/ ;;
    esac
fi

# A locale that sorts and writes numbers unlike C, compiled into the work folder.
mkdir "$work/locales"
localedef -i fr_FR -f UTF-8 "$work/locales/fr_FR.UTF-8"

# Whichever of the two zones furthest apart has another date than here and now.
zone="Etc/GMT-14"
[ "$(TZ="$zone" date +%F)" != "$(date +%F)" ] || zone="Etc/GMT+12"

if [ "$(umask)" = 0022 ]; then other_umask=0002; else other_umask=0022; fi

echo "reproducible: second build in $copy (umask $other_umask, fr_FR.UTF-8, TZ $zone, $(TZ="$zone" date +%F))"
(
    cd "$copy"
    umask "$other_umask"
    export USER=quillmar-second-builder LOGNAME=quillmar-second-builder
    export CCACHE_STATSLOG="$work/ccache-stats"
    unset QUILLMAR_BUILD_DIR
    # Through env: a running shell cannot load a locale from a LOCPATH it
    # did not start with, so only the build's own processes get it.
    env LOCPATH="$work/locales" LANG=fr_FR.UTF-8 LC_ALL=fr_FR.UTF-8 TZ="$zone" ./scripts/package.sh
)
second="$(cat "$copy/build/packaging/package-path")"
echo "reproducible: the second build's compiler cache:"
CCACHE_STATSLOG="$work/ccache-stats" ccache --show-log-stats | awk '/Hits|Misses/ && !seen[$1]++'

elapsed=$((SECONDS - started))
if cmp -s "$first" "$second"; then
    echo "reproducible: $(basename "$first") built twice is byte-identical ($(sha256sum < "$first" | cut -c1-64)), checked in ${elapsed} s"
    exit 0
fi

cp "$second" "$kept"
echo "reproducible: the two builds differ (${elapsed} s); the second is kept as $kept"
diffoscope --no-progress "$first" "$kept" || true
exit 1
