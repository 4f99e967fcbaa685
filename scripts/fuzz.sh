#!/usr/bin/env bash
# Builds one libFuzzer harness of tests/fuzz (clang, ASan + UBSan, in build/fuzz) and runs it for the
# given number of seconds, one process at the lowest priority, on its corpus: the committed one in
# tests/fuzz/corpus/TARGET (seeds and every input that once made it fail), the seeds and dictionary
# tests/fuzz/make_seeds.py writes, and what earlier runs found (build/fuzz/fuzz-corpus/TARGET). Exits
# non-zero on a finding, whose input is left in build/fuzz/artifacts/TARGET/; once fixed, that input
# goes into tests/fuzz/corpus/TARGET/, so the replay tests (ctest -L fuzz) keep it fixed. Inputs that
# take a second or more are kept there too, as slow-unit-*.
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer option...]
#   scripts/fuzz.sh list
#   scripts/fuzz.sh replay TARGET   (the ASan build's replay over both corpora, with the slowest input
#                                    and the one that held the most heap)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PARAVON_FUZZ_BUILD_DIR:-$root/build/fuzz}
jobs=${PARAVON_FUZZ_BUILD_JOBS:-3}

if [[ "${1:-}" == list ]]; then
    {
        sed -n 's/^ *paravon_fuzz_harness(\([a-z0-9_]*\) .*/\1/p' "$root/tests/fuzz/CMakeLists.txt"
        for format in bmp jpeg png webp tiff gif jpeg2000 wsq; do echo "${format}_image_fuzz"; done
    } | awk '!seen[$0]++'
    exit 0
fi
if [[ "${1:-}" == replay && $# -eq 2 ]]; then
    replay=${PARAVON_BUILD_DIR:-$root/build/asan}/tests/fuzz/fuzz_replay
    corpora=("$root/tests/fuzz/corpus/$2")
    [[ -d "$build/fuzz-corpus/$2" ]] && corpora+=("$build/fuzz-corpus/$2")
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    exec nice -n 19 "$replay" "$2" "${corpora[@]}"
fi
if [[ $# -lt 2 ]]; then
    echo "usage: $0 TARGET SECONDS [libFuzzer option...] | $0 list | $0 replay TARGET" >&2
    exit 2
fi
target=$1
seconds=$2
shift 2

bash "$root/scripts/install-deps.sh" --fuzz
if [[ ! -f "$build/build.ninja" ]]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DPARAVON_FUZZ=ON --log-level=WARNING
fi
# Runs started side by side share the build tree: one build at a time.
build_target() {
    flock "$build/.fuzz-build.lock" cmake --build "$build" -j "$jobs" --target "$1"
}
build_target "$target"

committed=$root/tests/fuzz/corpus/$target
seeds=$build/fuzz-seeds/$target
corpus=$build/fuzz-corpus/$target
artifacts=$build/artifacts/$target
mkdir -p "$corpus" "$artifacts"
if [[ ! -d "$seeds" ]]; then
    extra=()
    if [[ "$target" == wsq_* ]]; then
        build_target wsq_seeds
        extra=("$build/tests/fuzz/wsq_seeds")
    fi
    mkdir -p "$seeds.tmp"
    /usr/bin/python3 "$root/tests/fuzz/make_seeds.py" "$target" "$seeds.tmp" "${extra[@]}"
    [[ -f "$seeds.tmp.dict" ]] && mv "$seeds.tmp.dict" "$seeds.dict"
    mv "$seeds.tmp" "$seeds"
fi

# An input that runs for a minute is a finding (at the lowest priority on a busy machine the large
# seeds take seconds); one that takes a second is kept for a look, and the replay times it.
options=(-max_total_time="$seconds" -timeout=60 -report_slow_units=1 -rss_limit_mb=3072
         -print_final_stats=1 -artifact_prefix="$artifacts/" -max_len=262144)
[[ -f "$seeds.dict" ]] && options+=(-dict="$seeds.dict")

# The dispatcher harness makes its work folder (configuration, sockets, result files) under TMPDIR.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The leak check reads pointers at any offset: the result containers are records packed to 4 bytes.
export LSAN_OPTIONS=${LSAN_OPTIONS:-use_unaligned=1}
cd "$work"
# Code that keeps a per-user data folder finds it here, not in the real home.
export HOME=$work
TMPDIR=$work nice -n 19 "$build/tests/fuzz/$target" "${options[@]}" "$@" "$corpus" "$committed" "$seeds"
