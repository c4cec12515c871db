#!/usr/bin/env bash
# Runs smoke.sh on a private X server with a small window manager, so windows get focus and
# real input events as on a desktop.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
exec xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    openbox >/dev/null 2>&1 &
    sleep 1
    "$0" "$1"' "$here/smoke.sh" "$1"
