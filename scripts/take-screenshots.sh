#!/usr/bin/env bash
# Takes the software-centre screenshots (packaging/linux/screenshots/) from the real program on a
# private X server, with two puzzles of our own. Publish them at the addresses the metainfo file
# names. Usage: scripts/take-screenshots.sh PATH/TO/tessarine
set -euo pipefail
app=$(realpath "$1")
cd "$(dirname "$0")/.."
out=$(pwd)/packaging/linux/screenshots
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run" "$work/library"
chmod 700 "$work/run"
/usr/bin/python3 - "$work/library" <<'PY'
import json, sys
def puzzle(path, title, rows, across, down):
    n = len(rows)
    numbers = [[(1 + c) if r == 0 else (n + r if c == 0 else 0) for c in range(n)] for r in range(n)]
    json.dump({"version": "http://ipuz.org/v2", "kind": ["http://ipuz.org/crossword#1"],
               "title": title, "author": "Tessarine", "dimensions": {"width": n, "height": n},
               "puzzle": numbers, "solution": [list(r) for r in rows],
               "clues": {"Across": [[([1] + [n + r for r in range(1, n)])[i], c] for i, c in enumerate(across)],
                         "Down": [[i + 1, c] for i, c in enumerate(down)]}}, open(path, "w"))
puzzle(sys.argv[1] + "/2026-12-14 Word Square.ipuz", "Word Square",
       ["HEART", "EMBER", "ABUSE", "RESIN", "TREND"],
       ["Organ that keeps time", "Glowing coal in a dying fire", "Treat badly", "Sticky pine sap",
        "What's in fashion"],
       ["Valentine shape", "Last bit of a campfire", "Misuse, as power", "Violin bow rub",
        "Direction of the market"])
puzzle(sys.argv[1] + "/2026-12-10 Three by Three.ipuz", "Three by Three", ["CAT", "AXE", "TEN"],
       ["Pet", "Chopper", "Number"], ["Purring pet", "Woodcutter's tool", "Perfect score"])
PY
cat >"$work/settings.json" <<JSON
{"libraryPath": "$work/library", "offline": true, "themeMode": "light", "playerName": "Ann"}
JSON
export HOME="$work/home" TESSARINE_SETTINGS="$work/settings.json" XDG_RUNTIME_DIR="$work/run"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0:strict_string_checks=0" OUT="$out" APP="$app"
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    openbox >/dev/null 2>&1 &
    "$APP" >/dev/null 2>&1 &
    pid=$!
    sleep 10
    wid=$(xdotool search --onlyvisible --name "^Tessarine$" | head -1)
    xdotool windowactivate --sync "$wid"; sleep 1
    xdotool key Return; sleep 4
    import -window "$wid" "$OUT/library.png"
    xdotool key ctrl+Return; sleep 4
    xdotool type --delay 150 hea; sleep 1
    import -window "$wid" "$OUT/solver.png"
    kill "$pid"'
