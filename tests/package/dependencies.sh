#!/usr/bin/env bash
# What the package's programs and plug-ins load at run time without the
# dynamic linker's knowledge: every library name among their constant strings
# (for dlopen) and every absolute path there naming a file on this machine.
# dpkg-shlibdeps sees neither. Each must belong (dpkg -S) to a package that
# Depends or Recommends names, or that one of those needs without alternative,
# or to an essential package; otherwise a machine with only the package's
# dependencies lacks it. Every ELF file in the package is read, so a new one
# needs no change here.
#   dependencies.sh DEB
set -euo pipefail
deb="$1"

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb --extract "$deb" "$root/files"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"

# The names a relation field gives, alternatives included, without versions.
field_names() { dpkg-deb --field "$deb" "$1" | tr ',|' '\n\n' | sed -E 's/\(.*//; s/:.*//; s/[[:space:]]//g' | grep -v '^$' || true; }
# The packages a package needs without alternative (Depends, Pre-Depends).
needed_by() {
    dpkg-query -W -f='${Depends},${Pre-Depends}' "$1" 2>/dev/null | tr ',' '\n' | grep -v '|' \
        | sed -E 's/\(.*//; s/:.*//; s/[[:space:]]//g' | grep -v '^$' || true
}

# Named packages, and all they need in turn (as installed here).
declare -A installed_with=()
queue=($(field_names Depends) $(field_names Recommends))
while [ ${#queue[@]} -gt 0 ]; do
    package="${queue[0]}"
    queue=("${queue[@]:1}")
    [ -z "${installed_with[$package]:-}" ] || continue
    installed_with[$package]=1
    queue+=($(needed_by "$package"))
done

# The constant strings (.rodata) of every ELF file in the package; names the
# dynamic linker reads (.dynstr) are dpkg-shlibdeps' concern.
strings_file="$root/strings"
while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = "7f454c46" ] || continue
    objcopy -O binary --only-section=.rodata "$file" "$root/rodata"
    strings -a -n 4 "$root/rodata" >> "$strings_file"
done < <(find "$root/files" -type f -print0)
[ -s "$strings_file" ] || { echo "no ELF file with constant strings in $deb"; exit 1; }

# The packages (dpkg -S) holding PATH, or its twin across /usr (merged /usr
# leaves either name in dpkg's database).
owners() {
    local twin="/usr$1"
    case "$1" in /usr/*) twin="${1#/usr}" ;; esac
    dpkg -S "$1" "$twin" 2>/dev/null | grep -v '^diversion by' | sed -E 's/: .*//' | tr ',' '\n' \
        | sed -E 's/:.*//; s/[[:space:]]//g' | grep -v '^$' | sort -u || true
}

failures=0
check() {
    local what="$1" path="$2" package
    local -a packages
    mapfile -t packages < <(owners "$path")
    if [ ${#packages[@]} -eq 0 ]; then
        echo "FAIL $what: $path belongs to no package"
        failures=$((failures + 1))
        return
    fi
    for package in "${packages[@]}"; do
        if [ -n "${installed_with[$package]:-}" ]; then
            echo "ok   $what: $path ($package)"
            return
        fi
        if [ "$(dpkg-query -W -f='${Essential}' "$package" 2>/dev/null)" = yes ]; then
            echo "ok   $what: $path ($package, essential)"
            return
        fi
    done
    echo "FAIL $what: $path belongs to ${packages[*]}, which neither Depends nor Recommends brings"
    failures=$((failures + 1))
}

# Where dlopen finds each library name: the dynamic linker's cache.
ldconfig -p > "$root/linker-cache"
libraries=0
while IFS= read -r name; do
    libraries=$((libraries + 1))
    path="$(awk -v name="$name" -v dir="/$multiarch/" '$1 == name && index($NF, dir) { print $NF; exit }' "$root/linker-cache")"
    if [ -z "$path" ]; then
        echo "FAIL dlopen $name: not found by the dynamic linker on this machine"
        failures=$((failures + 1))
        continue
    fi
    check "dlopen $name" "$path"
done < <(grep -E '^lib[A-Za-z0-9_+.-]*\.so(\.[0-9]+)*$' "$strings_file" | sort -u)

# Absolute paths into the folders packages install to, naming files that exist
# here (a folder is searched, not opened). Temporary files and the system's
# alternatives (a choice among packages) belong to no package to depend on.
while IFS= read -r path; do
    case "$path" in /var/tmp/* | /etc/alternatives/*) continue ;; esac
    if [ -f "$path" ]; then
        check "opens" "$path"
    elif [ ! -e "$path" ]; then
        echo "--   opens: $path is not on this machine"
    fi
done < <(grep -oE '^/(usr|etc|opt|var|bin|sbin|lib[a-z0-9]*)/[A-Za-z0-9_.+/-]+' "$strings_file" | sort -u)

[ "$libraries" -gt 0 ] || { echo "no library name found: the string search is broken"; exit 1; }
if [ "$failures" -gt 0 ]; then
    echo "$failures of the package's run-time needs are missing from Depends and Recommends"
    exit 1
fi
echo "every library and file loaded at run time comes with the package's dependencies"
