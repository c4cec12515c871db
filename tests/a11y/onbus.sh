#!/usr/bin/env bash
# Runs a command on a private X server with a private session bus and the accessibility bus
# already started on it (Qt only joins a running one), with Qt's accessibility bridge on: what a
# screen reader's desktop gives.
set -euo pipefail
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
# In a sanitizer build: the X keyboard library reads a string past its end in strndup, and the
# GL drivers keep allocations to the end; neither is ours, so those two checks are off here.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0:strict_string_checks=0"
exec dbus-run-session -- bash -c '
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
        >/dev/null
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$@"' onbus "$@"
