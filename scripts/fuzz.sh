#!/usr/bin/env bash
# Runs each fuzz target for a bounded time in the instrumented tree:
#   scripts/fuzz.sh SECONDS [state|stream]
# "state" feeds the processor's state restore, "stream" whole VST3 state
# streams through the built bundle; without a name both run, SECONDS each.
# Inputs that found new coverage accumulate in build-asan/fuzz/corpus/;
# a finding is written to build-asan/fuzz/findings/ and fails the run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

seconds="${1:?usage: $0 SECONDS [state|stream]}"
if [ $# -ge 2 ]; then targets=("$2"); else targets=(state stream); fi

"$repo_root/scripts/setup.sh"
configure_sanitized >/dev/null
cmake --build "$sanitize_build_dir" --parallel "$jobs" --target $(printf 'quillmar_%s_fuzzer ' "${targets[@]}")

work="$sanitize_build_dir/fuzz"
for target in "${targets[@]}"; do
    corpus="$work/corpus/$target"
    findings="$work/findings/$target"
    log="$work/$target.log"
    mkdir -p "$corpus" "$findings"
    echo "fuzz: $target for $seconds s"
    status=0
    "$sanitize_build_dir/fuzz/quillmar_${target}_fuzzer" \
        -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256 \
        -dict="$repo_root/fuzz/state.dict" -print_final_stats=1 \
        -artifact_prefix="$findings/" "$corpus" "$repo_root/fuzz/seeds/$target" > "$log" 2>&1 || status=$?
    grep -E '^(INFO: Loaded|#[0-9]+[[:space:]]+(INITED|DONE)|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$log" >&2
        echo "fuzz: $target found a fault (exit $status); inputs in $findings, log in $log" >&2
        exit 1
    fi
done
