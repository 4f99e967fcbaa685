#!/usr/bin/env bash
# Sets up this machine, builds everything with AddressSanitizer, UndefinedBehaviorSanitizer and
# libstdc++'s assertions, and runs the whole test suite. Exits non-zero on any failure.
#   scripts/test.sh            all tests
#   scripts/test.sh -L imaging one area (any further arguments go to ctest)
# PARAVON_BUILD_DIR names another build folder; PARAVON_JOBS the parallel jobs (default: nproc).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

build=${PARAVON_BUILD_DIR:-$root/build/asan}
jobs=${PARAVON_JOBS:-$(nproc)}

# lld links the large instrumented programs in about half the time of the default linker.
linker=-fuse-ld=lld
cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_EXE_LINKER_FLAGS="$linker" -DCMAKE_SHARED_LINKER_FLAGS="$linker" \
    -DCMAKE_MODULE_LINKER_FLAGS="$linker" \
    -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
    -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
    -DPARAVON_SANITIZE=ON --log-level=WARNING
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
ctest --output-on-failure --no-tests=error -j "$jobs" "$@"
