#!/usr/bin/env bash
# The LV2 bundle as the reference tools read it: serdi parses every Turtle
# file, and lv2info finds both plug-ins by their URIs and lists what the
# expected listing says: their features, presets (none) and ports.
#   check_lv2_bundle.sh BUNDLE URI EXPECTED
set -euo pipefail
bundle="$1" uri="$2" expected="$3"

for ttl in "$bundle"/*.ttl; do
    serdi -q -i turtle -o ntriples "$ttl" > /dev/null || { echo "serdi cannot parse $ttl" >&2; exit 1; }
done

# One line per section, field and value: the plug-in's own fields, then each
# port's. lv2info lists a port's types and properties in no fixed order.
fields() {
    awk -F'\t' '
        /^\tPort [0-9]+:$/ { section = $2; sub(/:$/, "", section); next }
        NF < 2 { next }
        section == "" && $2 ~ /^[A-Z][A-Za-z ]*:/ {
            split($2, kv, /: */); field = kv[1]; value = substr($2, length(field) + 2); sub(/^ +/, "", value)
            keep = field ~ /^(Name|Class|Required Features|Optional Features|Extension Data|Presets)$/
            if (keep && value != "") print "Plugin | " field " | " value
            next
        }
        section == "" { value = $2; sub(/^ +/, "", value); if (keep && (value != "" || field == "Presets")) print "Plugin | " field " | " value; next }
        NF >= 3 { split($3, kv, /: +/); if (kv[2] != "") { field = kv[1]; value = kv[2] } else { value = $3; sub(/^ +/, "", value) }
                  print section " | " field " | " value }' | sort -V
}

# The listing names the stereo plug-in PLUGIN, so another site setting reads the same.
for plugin in "$uri" "$uri-mono"; do
    echo "# ${plugin/$uri/PLUGIN}"
    LV2_PATH="$(dirname "$bundle")" lv2info "$plugin" | fields | sed "s|$uri|PLUGIN|g"
done | diff -u "$expected" -
echo "the bundle reads as expected"
