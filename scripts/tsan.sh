#!/usr/bin/env bash
# Builds, with ThreadSanitizer in build/tsan, only what the concurrency tests need (the service
# program, both stand-in libraries, the clients program, the end-to-end and adapter test binaries),
# then runs the end-to-end stress test over the real program and the adapters' race tests. Any
# ThreadSanitizer report ends the program that made it and fails the script.
#   scripts/tsan.sh
# PARAVON_TSAN_BUILD_DIR names another build folder; PARAVON_JOBS the build's parallel jobs (default:
# every core). Exits 77 when the stress test was skipped (it needs root and unshare -m).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

build=${PARAVON_TSAN_BUILD_DIR:-$root/build/tsan}
jobs=${PARAVON_JOBS:-$(nproc)}

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
    -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
    -DPARAVON_TSAN=ON --log-level=WARNING
cmake --build "$build" -j "$jobs" --target \
    paravon_app orlith_standin orlith_standin_partial rfid_standin concurrent_clients \
    paravon_app_e2e_test optical_adapter_test rfid_adapter_test

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp ${TSAN_OPTIONS:-}"
cd "$build"
# The adapters against the stand-ins, with another thread dropping results, losing the reader and
# sending notifications.
./tests/DeviceService/optical_adapter_test \
    --gtest_filter='OpticalAdapterTest.*PreviousDocument*:OpticalAdapterTest.*AnotherThread*:OpticalAdapterTest.*FailedReload*'
./tests/DeviceService/rfid_adapter_test \
    --gtest_filter='RfidAdapterTest.*DeviceLost*:RfidAdapterTest.*RepeatedDeviceLoss*:RfidAdapterTest.*FailedReload*'
# The real program with several clients at once.
output=$(./tests/e2e/paravon_app_e2e_test --gtest_filter='ParavonConcurrencyTest.*' 2>&1) || {
    echo "$output"
    exit 1
}
echo "$output"
if grep -q '^\[  SKIPPED \]' <<<"$output"; then
    echo "tsan.sh: the stress test was skipped" >&2
    exit 77
fi
