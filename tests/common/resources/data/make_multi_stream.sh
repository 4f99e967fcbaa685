#!/usr/bin/env bash
# Makes multi_stream.ole: eleven streams (1 byte to 20000 bytes, either side of the 4096-byte
# small-stream limit) in the root and two storages, written by libgsf's `gsf createole`, then
# every directory record given a class id, state bits, times and bytes after its name by
# cfb_entries.py --stamp.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(mktemp -d)
trap 'rm -rf "$src"' EXIT
cd "$src"
mkdir Sub Docs
/usr/bin/python3 - <<'PY'
def pattern(n, s):
    return bytes((i * 31 + s) & 0xFF for i in range(n))
files = {'Alpha': (300, 1), 'Beta': (5000, 2), 'Gamma': (64, 3), 'Delta': (9000, 4), 'Epsilon': (1, 5),
         'Zeta': (4095, 6), 'Eta': (4096, 7), 'Sub/Inner': (700, 8), 'Sub/Big': (20000, 9),
         'Docs/Readme': (120, 10), 'Docs/Table': (6000, 11)}
for name, (n, s) in files.items():
    open(name, 'wb').write(pattern(n, s))
PY
rm -f "$here/multi_stream.ole"
gsf createole "$here/multi_stream.ole" Alpha Beta Gamma Delta Epsilon Zeta Eta Sub Docs >/dev/null
/usr/bin/python3 "$here/cfb_entries.py" --stamp "$here/multi_stream.ole"
