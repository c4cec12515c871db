#!/usr/bin/env bash
# Drives the real program under Xvfb with a window manager, by real key and mouse events, the way
# a new user would, and checks what it leaves behind: saved letters, saved settings, exit
# statuses, and a terminal free of QML warnings.
# Usage: smoke.sh PATH/TO/tessarine
set -euo pipefail
app=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" TESSARINE_SETTINGS="$work/app/settings.json" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$work/app" "$work/run" "$work/library"
chmod 700 "$work/run"
# In a sanitizer build: the X keyboard library reads a string past its end in strndup, and the
# GL drivers keep allocations to the end; neither is ours, so those two checks are off here.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0:strict_string_checks=0"
unset QT_QPA_PLATFORM

cat > "$work/library/Smoke.ipuz" <<'PUZ'
{"version":"http://ipuz.org/v2","kind":["http://ipuz.org/crossword#1"],
 "dimensions":{"width":3,"height":3},"title":"Smoke","author":"Tess",
 "puzzle":[[1,2,3],[4,0,0],[5,0,0]],
 "solution":[["C","A","T"],["A","X","E"],["T","E","N"]],
 "clues":{"Across":[[1,"Pet"],[4,"Chopper"],[5,"Number"]],
          "Down":[[1,"Pet, again"],[2,"Chopper, again"],[3,"Number, again"]]}}
PUZ
printf 'not a crossword' > "$work/Damaged.puz"

fail() { echo "smoke: FAIL: $*" >&2; echo "--- app output:" >&2; cat "$work"/out-*.log >&2 || true; exit 1; }

# Runs one scenario: the app with its arguments, then the named step function. Sets `status`.
scenario() {
    local name=$1 steps=$2; shift 2
    "$app" "$@" >"$work/out-$name.log" 2>&1 &
    local pid=$!
    # Searching walks every window; one that closes during the walk (the program makes and drops
    # helper windows while it starts) fails that search, so it is tried again.
    local wid="" tries=0
    while [ -z "$wid" ] && [ "$tries" -lt 120 ]; do
        wid=$(xdotool search --onlyvisible --name '^Tessarine$' 2>/dev/null | head -1) || true
        [ -n "$wid" ] || sleep 0.5
        tries=$((tries + 1))
    done
    [ -n "$wid" ] || fail "$name: no window"
    # The window has focus (as after a user's click) and its first screen has settled.
    sleep 3
    xdotool windowactivate "$wid" 2>/dev/null || true
    xdotool windowfocus "$wid" 2>/dev/null || true
    sleep 1
    WID=$wid "$steps"
    # Closing the window (the window manager's Alt+F4) ends the program, unless the steps did.
    if kill -0 "$pid" 2>/dev/null; then
        xdotool windowactivate "$wid" 2>/dev/null || true
        xdotool key alt+F4
    fi
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid"
        fail "$name: the program did not end when its window was closed"
    fi
    status=0
    wait "$pid" || status=$?
    if grep -E 'qml|QML|\.qml:' "$work/out-$name.log"; then
        fail "$name: QML warnings on the terminal"
    fi
}

# Real input events (XTEST) to the focused window, as a keyboard and mouse would send them.
key() { xdotool key --delay 120 "$@"; sleep 0.5; }
typetext() { xdotool type --delay 120 "$1"; sleep 0.5; }
# Clicks at a point given in window coordinates.
click() { xdotool mousemove --window "$WID" "$1" "$2" click 1; sleep 0.8; }

# Progress is saved shortly after typing stops; waits up to ten seconds for it.
progress_has() {
    for _ in $(seq 50); do grep -rqs "$1" "$work/app/progress" && return 0; sleep 0.2; done
    fail "no saved progress holding $1"
}

# 1. A puzzle named on the command line takes typed letters at once.
cli_typing() { typetext "cat"; progress_has '"C","A","T"'; }
scenario cli cli_typing "$work/library/Smoke.ipuz"

# 2. An unreadable file says why; closing the message ends the program with a failure.
damaged_close() { key Escape; }
scenario damaged damaged_close "$work/Damaged.puz"
[ "$status" -ne 0 ] || fail "damaged: exited with status 0"
grep -q 'Damaged.puz' "$work/out-damaged.log" || fail "damaged: reason not printed"

# 3. First run: splash, Play, the folder question with a working Browse… button, the library,
# playing its puzzle, and turning assists on through their question. Coordinates are window
# coordinates of the 1200×800 window on a 1280×800 screen.
first_run() {
    key Return                      # Play Now!
    sleep 3
    click 796 429                   # Browse…
    sleep 2
    key Escape                      # leave the folder picker
    click 557 425                   # the folder field
    key ctrl+a
    typetext "$work/library"
    key Return                      # Use this folder
    sleep 3
    key ctrl+Return                 # play the suggested puzzle
    sleep 3
    typetext "ax"
    progress_has '"A","X",""'
    click 1172 32                   # Settings
    sleep 2
    xdotool mousemove --window "$WID" 600 480 click --repeat 10 --delay 50 5   # scroll down
    sleep 1.5
    click 785 604                   # Allow check and reveal
    sleep 1.5
    click 779 486                   # Turn on
    sleep 1
    click 800 749                   # Done
    sleep 1
}
scenario first first_run
grep -q '"libraryPath": *"[^"]*library"' "$TESSARINE_SETTINGS" || fail "first run: no library folder saved"
grep -q '"assistsEnabled": *true' "$TESSARINE_SETTINGS" || fail "first run: assists not turned on"
echo "smoke: all scenarios passed"
