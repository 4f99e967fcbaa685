#!/usr/bin/env bash
# Runs the thread tests over and over in a build without sanitizers, several copies of each program at
# once: the sanitizers slow every lock and wait, and that timing once hid a test that failed 9 runs in
# 10 without them. Builds RelWithDebInfo in build/stress, then runs each test program of the areas
# named, one program after another, its copies at the same time, and prints each program's runs and
# failures. Exits non-zero when any copy failed. Each run keeps the copies' output in a folder of its
# own, build/stress/stress-logs/<date>-<time>-<process id> unless -o names one, which it prints.
#   scripts/stress.sh                          areas bridge, service and e2e; 4 copies, 10 repeats each
#   scripts/stress.sh -L service -c 8 -r 50    other areas (a regex, as ctest -L takes), copies, repeats
#   scripts/stress.sh -f 'EndOfProcessing*'    only the cases a GoogleTest filter selects
#   scripts/stress.sh -l 8                     with 8 busy loops beside the tests, for a loaded machine
#   scripts/stress.sh -o /tmp/run1             the logs in that folder (made if missing; must be empty)
# PARAVON_STRESS_BUILD_DIR names another build folder; PARAVON_JOBS the build's parallel jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

labels='^(bridge|service|e2e)$'
copies=4
repeats=10
filter='*'
load=0
logs=
while getopts "L:c:r:f:l:o:" option; do
    case $option in
        L) labels=$OPTARG ;;
        c) copies=$OPTARG ;;
        r) repeats=$OPTARG ;;
        f) filter=$OPTARG ;;
        l) load=$OPTARG ;;
        o) logs=$OPTARG ;;
        *) exit 2 ;;
    esac
done

bash scripts/install-deps.sh

build=$(realpath -m "${PARAVON_STRESS_BUILD_DIR:-$root/build/stress}")
jobs=${PARAVON_JOBS:-$(nproc)}
# The default linker: in an optimised build lld takes archive members that the service-only test
# programs do not need, and then misses the adapters those members name.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo --log-level=WARNING
cmake --build "$build" -j "$jobs"

# The GoogleTest programs of the areas, each with the folder ctest runs it in (the areas' other
# tests, node's test runner say, take no GoogleTest options).
mapfile -t programs < <(cd "$build" && ctest -L "$labels" --show-only=json-v1 | /usr/bin/python3 -c '
import json, sys
seen = {}
for test in json.load(sys.stdin)["tests"]:
    if not any(argument.startswith("--gtest_filter=") for argument in test["command"][1:]):
        continue
    program = test["command"][0]
    folder = next((p["value"] for p in test.get("properties", []) if p["name"] == "WORKING_DIRECTORY"), ".")
    seen.setdefault(program, folder)
for program, folder in seen.items():
    print(program + "\t" + folder)
')
if [[ ${#programs[@]} -eq 0 ]]; then
    echo "stress: no test programs in areas matching $labels" >&2
    exit 2
fi

loops=()
stop_load() {
    if [[ ${#loops[@]} -gt 0 ]]; then
        kill "${loops[@]}" 2>/dev/null || true
    fi
}
trap stop_load EXIT
for ((i = 0; i < load; i++)); do
    (while :; do :; done) &
    loops+=($!)
done

# A run never writes over the logs of another, earlier or at the same time.
if [[ -z $logs ]]; then
    logs=$build/stress-logs/$(date +%Y%m%d-%H%M%S)-$$
fi
logs=$(realpath -m "$logs")
if [[ -e $logs && -n $(ls -A "$logs" 2>/dev/null) ]]; then
    echo "stress: $logs is not empty; name another folder with -o" >&2
    exit 2
fi
mkdir -p "$logs"
echo "stress: logs in $logs"
failed=0
for entry in "${programs[@]}"; do
    program=${entry%%$'\t'*}
    folder=${entry#*$'\t'}
    name=$(basename "$program")
    started=$SECONDS
    pids=()
    for ((copy = 1; copy <= copies; copy++)); do
        (cd "$folder" && exec "$program" --gtest_repeat="$repeats" --gtest_filter="$filter" \
            >"$logs/$name.$copy.log" 2>&1) &
        pids+=($!)
    done
    bad=0
    for ((copy = 1; copy <= copies; copy++)); do
        status=0
        wait "${pids[copy - 1]}" || status=$?
        # 77: every case selected was skipped (no namespaces here, say).
        if [[ $status -ne 0 && $status -ne 77 ]]; then
            bad=$((bad + 1))
            echo "stress: $name copy $copy failed ($status), see $logs/$name.$copy.log"
            grep -E '^\[  FAILED  \] [A-Za-z0-9_/]+\.[A-Za-z0-9_/]+ \(' "$logs/$name.$copy.log" | sort | uniq -c || true
        fi
    done
    echo "stress: $name: $copies copies x $repeats repeats, $bad failed, $((SECONDS - started)) s"
    failed=$((failed + bad))
done
if [[ $failed -ne 0 ]]; then
    echo "stress: $failed copies failed (logs in $logs)"
    exit 1
fi
echo "stress: no failure (logs in $logs)"
