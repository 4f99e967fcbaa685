#!/usr/bin/env bash
# Builds, with ThreadSanitizer in build/tsan, only what the concurrency stress test needs (the service
# program, both stand-in libraries, the clients and notification-listener programs and the end-to-end
# test binary), then runs
# that test over the real program. Any ThreadSanitizer report ends the program that made it and fails
# the script.
#   scripts/tsan.sh                the stress test
#   scripts/tsan.sh --unit-tests   also the adapters', the notifications' order's, the file writer's,
#                                  the scan reply's and the RFID stand-in's race tests (seven more test
#                                  binaries to build)
# PARAVON_TSAN_BUILD_DIR names another build folder; PARAVON_JOBS the build's parallel jobs (default:
# every core). Exits 77 when the stress test was skipped (it needs root and unshare -m).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

build=${PARAVON_TSAN_BUILD_DIR:-$root/build/tsan}
jobs=${PARAVON_JOBS:-$(nproc)}
targets=(paravon_app orlith_standin rfid_standin concurrent_clients finish_listener paravon_app_e2e_test)
unit_tests=false
if [[ "${1:-}" == --unit-tests ]]; then
    unit_tests=true
    targets+=(orlith_standin_partial optical_adapter_test rfid_adapter_test service_event_queue_test
        service_notifications_test service_fileio_test service_dispatcher_test rfid_standin_test)
fi

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
    -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
    -DPARAVON_TSAN=ON --log-level=WARNING
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
cd "$build"
if $unit_tests; then
    # The adapters against the stand-ins, with another thread dropping results, losing the reader
    # and sending notifications; the optical one also against a library that locks around its
    # callbacks, failing to connect and going away while the library processes on its own (alone and
    # under a dispatcher), handing the lexical analysis over from a callback thread (and waiting for
    # room among the analyses), a graphic field read while the end of processing walks the same
    # record, lookups on a refused thread, documents that end while a sole use waits and an end
    # whose results are dropped while it waits; and the library gate itself.
    ./tests/DeviceService/optical_adapter_test \
        --gtest_filter='OpticalAdapterTest.*PreviousDocument*:OpticalAdapterTest.*AnotherThread*:OpticalAdapterTest.*LibraryIsFreed*:OpticalAdapterTest.*FailedReload*:OpticalAdapterTest.*LockWhileItCallsBack*:OpticalAdapterTest.*FailedConnect*:*DestroyedWhile*:OpticalAdapterTest.*AnAnalysisAsked*:OpticalAdapterTest.*Room*:OpticalAdapterTest.AFullQueue*:OpticalAdapterTest.*GraphicFieldRead*:OpticalAdapterTest.*Refused*:EndOfProcessingTest.*:LibraryUse.*'
    ./tests/DeviceService/rfid_adapter_test \
        --gtest_filter='RfidAdapterTest.*DeviceLost*:RfidAdapterTest.*LostReader*:RfidAdapterTest.*RepeatedDeviceLoss*:RfidAdapterTest.*FailedReload*'
    # Readings queued behind a running one (and a reading asked for beyond their bound), cancels
    # from another thread (also repeated by the worker until the reading returns, and cancels held
    # up on their way to the library or inside it while the next reading is asked for), the chip's
    # images saved by several threads at once, and dispatchers going away while their chip readings
    # end.
    ./tests/DeviceService/rfid_adapter_test \
        --gtest_filter='RfidAdapterTest.*TakeTheirTurns*:RfidAdapterTest.*Cancel*:RfidCommandsOverStandinTest.*Cancel*:RfidCommandsOverStandinTest.*AtOnce*:RfidChipResultsTest.*AtOnce*:RfidChipResultsTest.*Walk*:RfidAdapterTest.*Bound*:RfidAdapterTest.*NoRoom*:DispatcherTeardownTest.*'
    # The notifications' order: the queue itself (its turns and its bounded backlog, flooded by two
    # libraries' threads), and ends of processing handed over by a library's thread to the dispatcher,
    # from several threads at once.
    ./tests/DeviceService/service_event_queue_test
    ./tests/DeviceService/service_notifications_test --gtest_filter='NotificationsTest.*'
    # The file writer's drain beside a worker held in the middle of a file and a producer queuing
    # more, and producers waiting for room in its bounded queue; "GetImages" waiting for an end
    # handed over by a library's thread; the RFID stand-in's cancel held inside the library while a
    # reading runs, and its finishing hook ending a reading from another thread.
    ./tests/DeviceService/service_fileio_test --gtest_filter='ParavonFileWriter.Drain*:ParavonFileWriter.*Room*'
    ./tests/DeviceService/service_dispatcher_test --gtest_filter='ScanReply.*'
    ./tests/standin/rfid_standin_test \
        --gtest_filter='RfidStandinTest.AHeldCancel*:RfidStandinTest.TheFinishingHook*'
fi
# The real program with several clients at once: while the reader is lost again and again, and with
# long readings queued and cancelled while both libraries lock around their callbacks and the images
# of each document are saved, every file of an end there when the end is announced.
output=$(./tests/e2e/paravon_app_e2e_test --gtest_filter='ParavonAppTest.ClientsAtOnce*' 2>&1) || {
    echo "$output"
    exit 1
}
echo "$output"
if grep -q '^\[  SKIPPED \]' <<<"$output"; then
    echo "tsan.sh: the stress test was skipped" >&2
    exit 77
fi
