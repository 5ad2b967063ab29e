# Shared by the build scripts: one build tree and a compiler cache whose hits
# survive a clone into another folder.
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${QUILLMAR_BUILD_DIR:-$repo_root/build}"
export CCACHE_BASEDIR="$repo_root"
export CCACHE_NOHASHDIR=true
# Nor does the builder's locale split the cache: it only translates warnings.
case ",${CCACHE_SLOPPINESS:-}," in
    *,locale,*) ;;
    *) export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}locale" ;;
esac
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quillmar/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
jobs="${QUILLMAR_JOBS:-$(nproc)}"

# Building the LV2 bundle opens the editor to describe it, and that would ask
# the maker's site for updates: builds and test runs never do. Tests that need
# an update server point this at their own loopback one.
export QUILLMAR_UPDATE_SITE=

configure() {
    cmake -S "$repo_root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
}

# The instrumented tree: clang with AddressSanitizer, UndefinedBehaviorSanitizer
# and libFuzzer coverage. The sanitizer test run and the fuzzers share it.
sanitize_build_dir="${QUILLMAR_SANITIZE_BUILD_DIR:-$repo_root/build-asan}"

configure_sanitized() {
    CC=clang-16 CXX=clang++-16 cmake -S "$repo_root" -B "$sanitize_build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DQUILLMAR_SANITIZE=ON -DQUILLMAR_FUZZ=ON -DQUILLMAR_BUILD_BENCHMARKS=OFF "$@"
}

# Every report stops the program with a failure.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# The thread-checking tree: clang with ThreadSanitizer. It builds and runs
# only the tests in which threads meet: the suites whose names end in
# "Threads", the update check's thread against the editor, and the editor's
# timer and controls driven while automation comes from another thread. A new suite of such tests joins by its name, or by a pattern
# added here (and its test program added to the targets).
tsan_build_dir="${QUILLMAR_TSAN_BUILD_DIR:-$repo_root/build-tsan}"
tsan_targets=(quillmar_plugin_tests quillmar_render_tests)
tsan_tests='Threads\.|UpdateCheck|UpdateNotice\.|Binding\.|EditorTest\.'

configure_tsan() {
    CC=clang-16 CXX=clang++-16 cmake -S "$repo_root" -B "$tsan_build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DQUILLMAR_TSAN=ON -DQUILLMAR_BUILD_BENCHMARKS=OFF "$@"
}

# The first race stops the program with a failure.
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
