#!/usr/bin/env bash
# The LV2 bundle as the reference tools read it: serdi parses every Turtle
# file, the parameters are declared as the expected listing says, and lv2info
# finds the plug-in by its URI and lists the expected ports.
#   check_lv2_bundle.sh BUNDLE URI EXPECTED
set -euo pipefail
bundle="$1" uri="$2" expected="$3"

triples=""
for ttl in "$bundle"/*.ttl; do
    triples+="$(serdi -q -i turtle -o ntriples "$ttl")" || { echo "serdi cannot parse $ttl" >&2; exit 1; }
    triples+=$'\n'
done

# One line per port, field and value: lv2info lists a port's types and
# properties in no fixed order.
port_fields() {
    awk -F'\t' '
        /^\tPort [0-9]+:$/ { port = $2; sub(/:$/, "", port); next }
        port == "" || NF < 3 { next }
        { split($3, kv, /: +/); if (kv[2] != "") { field = kv[1]; value = kv[2] } else { value = $3; sub(/^ +/, "", value) }
          print port " | " field " | " value }' | sort -V
}

# The listing names the plug-in PLUGIN, so another site setting reads the same.
{
    echo "# parameters"
    grep -F "<$uri:db" <<< "$triples" | sed "s|$uri|PLUGIN|g" | sort
    echo "# lv2info ports"
    LV2_PATH="$(dirname "$bundle")" lv2info "$uri" | port_fields | sed "s|$uri|PLUGIN|g"
} | diff -u "$expected" - && echo "the bundle reads as expected"
