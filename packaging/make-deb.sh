#!/usr/bin/env bash
# Makes the Debian package from the built artefacts:
#   make-deb.sh LAYOUT CONTROL CHANGELOG VERSION ROOT DEB
# LAYOUT has one line per entry, KIND<tab>SOURCE<tab>PATH in the package:
#   tree     a folder (a plug-in bundle); its ELF files are stripped
#   program  an executable, stripped
#   file     a data file
#   gzip     a data file compressed as Debian keeps documentation
# ROOT is emptied and filled with the installed layout, then packed into DEB.
# Depends comes from dpkg-shlibdeps, the control file from dpkg-gencontrol.
set -euo pipefail
layout="$1" control="$2" changelog="$3" version="$4" root="$5" deb="$6"

latest="$(dpkg-parsechangelog -l "$changelog" -S Version)"
if [ "$latest" != "$version" ]; then
    echo "make-deb: the changelog's latest entry is $latest, the project's version $version:" \
         "add an entry for $version to packaging/changelog.in" >&2
    exit 1
fi

# The package's bytes depend on neither the builder's umask nor locale (the
# order of md5sums follows the collation).
umask 022
export LC_ALL=C
rm -rf "$root"
mkdir -p "$root"

is_elf() { [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' ')" = "7f454c46" ]; }

# dh_strip's choices: no symbols, comments or notes; shared objects (the
# plug-ins in their bundles) keep only what the dynamic linker needs.
strip_program() { strip --remove-section=.comment --remove-section=.note "$1"; }
strip_shared_object() { strip --remove-section=.comment --remove-section=.note --strip-unneeded "$1"; }

elf_files=()
while IFS=$'\t' read -r kind source path; do
    [ -n "$kind" ] || continue
    target="$root/$path"
    mkdir -p "$(dirname "$target")"
    case "$kind" in
        tree)
            cp -R "$source" "$target"
            find "$target" -type d -exec chmod 0755 {} +
            find "$target" -type f -exec chmod 0644 {} +
            while IFS= read -r -d '' f; do
                if is_elf "$f"; then strip_shared_object "$f"; elf_files+=("$f"); fi
            done < <(find "$target" -type f -print0) ;;
        program) install -m 0755 "$source" "$target"; strip_program "$target"; elf_files+=("$target") ;;
        file) install -m 0644 "$source" "$target" ;;
        gzip) gzip -9n < "$source" > "$target"; chmod 0644 "$target" ;;
        *) echo "make-deb: unknown kind '$kind' in $layout" >&2; exit 1 ;;
    esac
done < "$layout"

# dpkg-shlibdeps and dpkg-gencontrol read a source package's debian/ folder.
work="$root.debian"
rm -rf "$work"
mkdir -p "$work/debian" "$root/DEBIAN"
cp "$control" "$work/debian/control"
cp "$changelog" "$work/debian/changelog"
(
    cd "$work"
    dpkg-shlibdeps -Tdebian/substvars "${elf_files[@]}"
    dpkg-gencontrol -pquillmar -v"$version" -Tdebian/substvars -P"$root" -fdebian/files
)
rm -rf "$work"

(cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z | xargs -0 md5sum > DEBIAN/md5sums)
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

# Every file dated as the release, so the same tree packs the same archive.
SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -l "$changelog" -S Timestamp)"
export SOURCE_DATE_EPOCH
find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

rm -f "$deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb"
