#!/usr/bin/env bash
# Runs the main job: builds paravon_app and the stand-in recognition library, starts the service
# on its fixed paths inside a private mount namespace (/etc/quorvex and /run are temporary folders
# there, so the machine's own stay untouched), and has nanocat connect the reader and ask for a few
# read-outs. Needs root for the namespace.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [[ $(id -u) -ne 0 ]] || ! unshare -m true 2>/dev/null; then
    echo "demo: needs root and private mount namespaces (unshare -m)" >&2
    exit 1
fi
command -v nanocat >/dev/null || bash scripts/install-deps.sh

# PARAVON_BUILD_DIR may name an existing build folder, which is used as it is configured.
build=${PARAVON_BUILD_DIR:-$root/build/demo}
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release --log-level=WARNING
fi
cmake --build "$build" -j "$(nproc)" --target paravon_app orlith_standin

requests=(
    '{"command":"Connect","name":""}'
    '{"command":"GetPropertyValue","property":"Version"}'
    '{"command":"GetPropertyValue","property":"DeviceID"}'
    '{"command":"GetPropertyValue","property":"DatabaseVersion"}'
    '{"command":"Disconnect"}'
)
replies=$(bash scripts/run-in-namespace.sh "$build/paravon_app" "$build/standin/orlith_standin/libOrlith40.so" \
    standin/orlith/sample/fixture.json "${requests[@]}")
i=0
while IFS= read -r reply; do
    echo "request: ${requests[$i]}"
    echo "reply:   $reply"
    i=$((i + 1))
done <<<"$replies"
