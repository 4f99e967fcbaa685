#!/usr/bin/env bash
# Runs paravon_app.test.js against the real service program inside a private mount namespace,
# with both stand-in libraries and a copy of the sample document whose ultraviolet page holds every
# byte value. Exits 77 (skipped) where namespaces, root or nanocat are not available.
#   run_paravon_app_tests.sh PARAVON_APP ORLITH_STANDIN RFID_STANDIN
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [[ $(id -u) -ne 0 ]] || ! unshare -m true 2>/dev/null; then
    echo "skipped: private mount namespaces are not available here (needs root and unshare -m)"
    exit 77
fi
command -v nanocat >/dev/null || { echo "skipped: nanocat is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/standin/orlith/sample" "$work/sample"
/usr/bin/python3 -c 'import sys; open(sys.argv[1], "wb").write(bytes(range(256)))' "$work/sample/page_uv.jpg"

export PARAVON_SAMPLE_DIR="$work/sample"
export PARAVON_CONFIG_EXTRA="\"DoRFID\": true, \"LibRFID\": \"$(realpath "$3")\""
export RFID_STANDIN_FIXTURE="$root/standin/rfid/sample/fixture.json"
export PARAVON_SERVICE_LOG="$work/service.log"
export PARAVON_CLIENT="node --test '$here/paravon_app.test.js'"
if ! bash "$root/scripts/run-in-namespace.sh" "$1" "$2" "$work/sample/fixture.json"; then
    echo "--- service log"
    cat "$work/service.log" 2>/dev/null || true
    exit 1
fi
