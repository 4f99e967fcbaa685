#!/usr/bin/env bash
# The main job, from a fresh machine: installs what is missing, builds the service program, the
# stand-in libraries and the Node.js addon (Release, in build/demo), starts paravon_app on its fixed
# paths inside a private mount namespace (/etc/quorvex and /run are temporary folders there, so the
# machine's own stay untouched) with both stand-ins and the sample document, and runs
# scripts/demo_scan.js, which connects through the addon, scans, prints the notifications and the
# MRZ fields, and saves the page images and result.json. The service is stopped at the end. What it
# saves holds personal data and is readable by its owner and group only (0640, folders 0750).
#   scripts/demo.sh [OUTPUT_FOLDER]      (default: demo-output/scan-<date and time>)
# Needs root for the namespace. Exits non-zero when any step fails. PARAVON_JOBS sets the build jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

step() { echo "== demo: $*"; }

if [[ $(id -u) -ne 0 ]] || ! unshare -m true 2>/dev/null; then
    echo "demo: needs root and private mount namespaces (unshare -m)" >&2
    exit 1
fi

step "installing what is missing (scripts/install-deps.sh)"
bash scripts/install-deps.sh

# PARAVON_BUILD_DIR may name an existing build folder, which is used as it is configured.
build=${PARAVON_BUILD_DIR:-$root/build/demo}
step "building paravon_app, the stand-ins and paravon.node in $build"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release --log-level=WARNING
fi
cmake --build "$build" -j "${PARAVON_JOBS:-$(nproc)}" --target paravon_app orlith_standin rfid_standin paravon

# From here on everything saved (images, results, logs) is kept from other users.
umask 027
output=$(realpath -m "${1:-$root/demo-output/scan-$(date +%Y%m%d-%H%M%S)}")
mkdir -p "$output"
step "results go to $output"

step "starting paravon_app with the stand-ins and the sample document; running the Node.js client"
export PARAVON_CONFIG_EXTRA="\"DoRFID\": true, \"LibRFID\": \"$build/standin/rfid_standin/libRFID.so\""
export RFID_STANDIN_FIXTURE="$root/standin/rfid/sample/fixture.json"
export PARAVON_SERVICE_LOG="$output/service.log"
export PARAVON_CLIENT="node '$root/scripts/demo_scan.js' '$build/addon/paravon.node' '$output'"
if ! bash scripts/run-in-namespace.sh "$build/paravon_app" "$build/standin/orlith_standin/libOrlith40.so" \
    standin/orlith/sample/fixture.json; then
    echo "demo: failed; the service's log is $output/service.log" >&2
    exit 1
fi
step "paravon_app stopped; everything is in $output"
