#!/usr/bin/env bash
# Set-up, build, and every test under a virtual display.
#   scripts/test.sh             the Release tree (build/)
#   scripts/test.sh --sanitize  the same suite built with AddressSanitizer and
#                               UndefinedBehaviorSanitizer (clang, build-asan/)
#   scripts/test.sh --tsan      the tests in which threads meet, built with
#                               ThreadSanitizer (clang, build-tsan/)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

"$repo_root/scripts/setup.sh"
targets=()
selection=()
case "${1:-}" in
    --sanitize) build_dir="$sanitize_build_dir"; configure_sanitized ;;
    --tsan) build_dir="$tsan_build_dir"; configure_tsan
            targets=(--target "${tsan_targets[@]}"); selection=(--tests-regex "$tsan_tests" --no-tests=error) ;;
    "") configure ;;
    *) echo "usage: $0 [--sanitize|--tsan]" >&2; exit 2 ;;
esac
cmake --build "$build_dir" --parallel "$jobs" "${targets[@]}"
cd "$build_dir"
# -noreset: the tests run in parallel, and a bare X server resets whenever its
# last client leaves, forgetting the window-manager atoms; a test program that
# starts just then may miss them (BadAtom on its first window).
run_tests() { xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure --parallel "$jobs" "$@"; }

if [ "$build_dir" != "$sanitize_build_dir" ]; then
    run_tests "${selection[@]}"
    exit
fi

# LeakSanitizer (clang 14, and still clang 16) now and then crashes in its own tracer while it
# checks a test program that has already passed and is exiting ("Tracer
# caught signal 11 ... LeakSanitizer has encountered a fatal error"). Only
# when that is the sole trouble, and no sanitizer reported a fault, do the
# failed tests run once more.
log="$build_dir/ctest.log"
if ! run_tests 2>&1 | tee "$log"; then
    grep -q "LeakSanitizer has encountered a fatal error" "$log" || exit 1
    ! grep -q -E "ERROR: [A-Za-z]+Sanitizer|runtime error:" "$log" || exit 1
    echo "test: LeakSanitizer's tracer crashed at a test program's exit; the failed tests run once more"
    run_tests --rerun-failed
fi
