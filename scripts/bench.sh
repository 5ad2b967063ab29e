#!/usr/bin/env bash
# Builds and runs the audio-path benchmark; extra arguments go to it, e.g.
#   scripts/bench.sh --benchmark_repetitions=9
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

configure
cmake --build "$build_dir" --parallel "$jobs" --target quillmar_bench
"$build_dir/benchmarks/quillmar_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
