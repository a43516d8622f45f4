#!/usr/bin/env bash
# The console's files compile against the same headers on every system: in the Windows
# build, none of them sees <windows.h>, directly or through another header.
#   console_headers_test.sh BUILD-FOLDER
set -euo pipefail
deps=$(ninja -C "$1" -t deps)
console=$(awk '/^[^ ]/ { inConsole = ($1 ~ /^console\//) } inConsole' <<< "$deps")
objects=$(grep -c '^console/' <<< "$console" || true)
[ "$objects" -gt 0 ] || { echo "no console object is built in $1" >&2; exit 1; }
if grep -i '/windows\.h$' <<< "$console"; then
    echo "console/ sees <windows.h> (above)" >&2
    exit 1
fi
echo "$objects console objects, none sees <windows.h>"
