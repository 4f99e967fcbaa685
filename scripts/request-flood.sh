#!/usr/bin/env bash
# Sends the real paravon_app (ASan build, stand-in libraries, private mount namespace) COUNT
# malformed requests over its request socket, 100000 unless given, then a valid conversation, and
# checks that every request was answered, the program still runs and the valid replies are right.
#   scripts/request-flood.sh [COUNT] [SEED]
# Needs root (see scripts/run-in-namespace.sh). The e2e test does the same with fewer requests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-100000}
seed=${2:-56}
build=${PARAVON_BUILD_DIR:-$root/build/asan}
cmake --build "$build" -j "${PARAVON_BUILD_JOBS:-3}" --target paravon_app orlith_standin rfid_standin request_flood

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export PARAVON_CONFIG_EXTRA="\"DoRFID\": true, \"LibRFID\": \"$build/standin/rfid_standin/libRFID.so\""
export PARAVON_PRELUDE="'$build/tests/e2e/request_flood' ipc:///run/quorvex_reqrep.ipc $count $seed"
output=$(bash "$root/scripts/run-in-namespace.sh" "$build/paravon_app" \
    "$build/standin/orlith_standin/libOrlith40.so" "$root/standin/orlith/sample/fixture.json" \
    '{"command":"Connect","name":""}' '{"command":"GetPropertyValue","property":"Version"}' \
    '{"command":"GetPropertyValue","property":"Connected"}' '{"command":"Disconnect"}')
echo "$output"
expected="malformed requests: $count, answered: $count, unanswered: 0, replies not JSON objects: 0
{\"result\":0,\"result_rfid\":1}
{\"result\":\"4.3\"}
{\"result\":true}
{\"result\":0,\"result_rfid\":1}"
if [[ "$output" != "$expected" ]]; then
    echo "FAILED: the replies differ from the expected ones" >&2
    exit 1
fi
echo "OK: $count malformed requests answered, the service still runs and answers correctly"
