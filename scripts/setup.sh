#!/usr/bin/env bash
# Installs the build dependencies and prepares the JUCE 8 source tree.
# Safe to run repeatedly; CI runs it on every clean clone.
set -euo pipefail

JUCE_VERSION="8.0.6+ds-2"
JUCE_SUITE="trixie"
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache_root="${QUILLMAR_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillmar}"
juce_dir="$cache_root/juce-$JUCE_VERSION"

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi

packages=(
    build-essential cmake ninja-build pkg-config ccache dpkg-dev xz-utils patch
    libasound2-dev libcurl4-openssl-dev libfreetype-dev libfontconfig1-dev
    libssl-dev libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev
    libxrandr-dev libxrender-dev libpng-dev libjpeg-dev zlib1g-dev
    libsndfile1-dev libflac-dev libebur128-dev libmpg123-dev libogg-dev libvorbis-dev libopus-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    liblilv-dev lilv-utils serdi
    lintian man-db bsdextrautils locales diffoscope-minimal
    xvfb xauth x11-utils fonts-dejavu-core fonts-vlgothic
    libglib2.0-bin gsettings-desktop-schemas
    clang-16 libclang-rt-16-dev lld-16
    ffmpeg sox flac mediainfo sndfile-programs
    pipewire pipewire-bin gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A stamp records the source version and the patch set, so a changed patch
# re-extracts a pristine tree instead of patching an already patched one.
shopt -s nullglob
juce_patches=("$repo_root"/patches/juce/*.patch)
patch_hash="$(cat /dev/null "${juce_patches[@]}" | sha256sum | cut -c1-16)"
stamp="$juce_dir/.quillmar-stamp"
wanted_stamp="$JUCE_VERSION $patch_hash"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted_stamp" ]; then
    echo "setup: JUCE $JUCE_VERSION ready in $juce_dir"
    exit 0
fi

# Debian 12 has no JUCE 8, but the next release's source package is in the
# same archive. A private apt configuration fetches it without touching the
# system's sources; the mirror is whatever this machine already uses.
mirror="$(grep -h -E '^(URIs:|deb )' /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null \
          | grep -v -i security | head -n1 | sed -E 's/^URIs:[[:space:]]*//; s/^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?//' | awk '{print $1}' || true)"
[ -n "$mirror" ] || { echo "setup: no Debian mirror found in the apt sources" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
echo "deb-src $mirror $JUCE_SUITE main" > "$work/sources.list"
apt_opts=(-o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
          -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache"
          -o APT::Sandbox::User=root)
"${sudo[@]}" apt-get "${apt_opts[@]}" update -qq
(cd "$work" && "${sudo[@]}" apt-get "${apt_opts[@]}" source --download-only -qq "juce=$JUCE_VERSION")
"${sudo[@]}" chown -R "$(id -u):$(id -g)" "$work"

rm -rf "$juce_dir"
mkdir -p "$cache_root"
(cd "$work" && dpkg-source --no-check -x "juce_${JUCE_VERSION}.dsc" "$juce_dir" >/dev/null)

for p in "${juce_patches[@]}"; do
    echo "setup: applying $(basename "$p")"
    if ! patch -d "$juce_dir" -p1 --forward --batch --silent < "$p"; then
        echo "setup: patch $(basename "$p") no longer applies to JUCE $JUCE_VERSION" >&2
        rm -rf "$juce_dir"
        exit 1
    fi
done
echo "$wanted_stamp" > "$stamp"
echo "setup: JUCE $JUCE_VERSION ready in $juce_dir"
