#!/usr/bin/env bash
# Runs screenreader.py against the program on a private X server with a window manager and a
# private session bus, where the accessibility bus starts on demand.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    openbox >/dev/null 2>&1 &
    sleep 1
    /usr/bin/python3 "$0" "$1"' "$here/screenreader.py" "$1"
