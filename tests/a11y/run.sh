#!/usr/bin/env bash
# Runs screenreader.py against the program, on the bus onbus.sh makes, with a window manager.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
exec "$here/onbus.sh" bash -c '
    openbox >/dev/null 2>&1 &
    sleep 1
    /usr/bin/python3 "$0" "$1"' "$here/screenreader.py" "$1"
