#!/usr/bin/env bash
# Builds and runs the benchmarks (the audio path, then the editor under a
# virtual display); extra arguments go to both, e.g.
#   scripts/bench.sh --benchmark_repetitions=9
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

configure
cmake --build "$build_dir" --parallel "$jobs" --target quillmar_bench quillmar_editor_bench
"$build_dir/benchmarks/quillmar_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
# The editors opened here ask no web site (no update check, no network).
QUILLMAR_UPDATE_SITE= xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$build_dir/benchmarks/quillmar_editor_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
