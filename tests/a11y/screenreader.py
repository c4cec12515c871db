#!/usr/bin/python3
"""The real program as a screen reader meets it: over the AT-SPI bus, reading only what the
accessibility tree says and announces, and pressing only keys.

It opens a puzzle from the library by keyboard, moves, types, switches direction, reads with the
reading keys, checks a word through the header's menu, and then solves the rest of the puzzle
from the announced clues alone. Everything it heard is printed as a transcript.

Usage: screenreader.py PATH/TO/tessarine  (inside a session bus and an X server)
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

PUZZLE = {
    "version": "http://ipuz.org/v2",
    "kind": ["http://ipuz.org/crossword#1"],
    "title": "Spell words",
    "author": "Tessarine tests",
    "dimensions": {"width": 3, "height": 3},
    "puzzle": [[1, 0, 2], [0, "#", 0], [3, 0, 0]],
    "solution": [["C", "A", "T"], ["A", "#", "O"], ["R", "U", "T"]],
    "clues": {
        "Across": [[1, "Spell CAT"], [3, "Spell RUT"]],
        "Down": [[1, "Spell CAR"], [2, "Spell TOT"]],
    },
}

WAIT = 20  # seconds for any one announcement; the sanitizer build is slow


class Failure(Exception):
    pass


class ScreenReader:
    """Hears what a screen reader would: the focused object when the focus moves, a change of
    the focused object's name, and a notification as it appears."""

    def __init__(self):
        self.heard = []  # (kind, text)
        self.focused = None
        self.context = GLib.MainContext.default()
        pyatspi.Registry.registerEventListener(
            self._event,
            "object:state-changed:focused",
            "object:property-change:accessible-name",
            "object:state-changed:showing",
        )

    def _event(self, event):
        try:
            source = event.source
            if event.type.startswith("object:state-changed:focused"):
                if event.detail1:
                    self.focused = source
                    self.heard.append(("focus", self._describe(source)))
            elif event.type.startswith("object:property-change:accessible-name"):
                if source.getState().contains(pyatspi.STATE_FOCUSED):
                    self.heard.append(("name", source.name))
            elif event.type.startswith("object:state-changed:showing"):
                role = source.getRole()
                if event.detail1 and role == pyatspi.ROLE_NOTIFICATION:
                    self.heard.append(("notice", source.name))
                elif event.detail1 and role == pyatspi.ROLE_DIALOG:
                    self.heard.append(("dialog", source.name))
        except Exception:  # an object gone by the time its event is read
            pass

    @staticmethod
    def _describe(obj):
        return obj.name or "(unnamed %s)" % obj.getRoleName()

    def pump(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            while self.context.pending():
                self.context.iteration(False)
            time.sleep(0.02)

    def mark(self):
        return len(self.heard)

    def expect(self, pattern, since, kinds=("focus", "name", "notice", "dialog")):
        """Waits for something heard after `since` that matches the pattern whole."""
        regex = re.compile(pattern)
        end = time.monotonic() + WAIT
        while True:
            for kind, text in self.heard[since:]:
                if kind in kinds and regex.fullmatch(text.rstrip(" ")):
                    return text.rstrip(" ")
            if time.monotonic() > end:
                raise Failure("never heard %r; heard since: %r" % (pattern, self.heard[since:]))
            self.pump(0.05)

    def focused_description(self):
        try:
            return self.focused.description if self.focused is not None else ""
        except Exception:
            return ""

    def focus_named(self, name):
        return (
            self.focused is not None
            and self.focused.getState().contains(pyatspi.STATE_FOCUSED)
            and self.focused.name == name
        )


def press(keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", keys], check=True)


def say(reader, keys, pattern, kinds=("focus", "name", "notice", "dialog")):
    since = reader.mark()
    press(keys)
    text = reader.expect(pattern, since, kinds)
    print("  %-10s -> %s" % (keys, text), flush=True)
    return text


def tab_to(reader, name, most=40):
    """Presses Tab until the named control has the focus."""
    for _ in range(most):
        if reader.focus_named(name):
            return
        since = reader.mark()
        press("Tab")
        reader.expect(".*", since, ("focus",))
    if not reader.focus_named(name):
        raise Failure("Tab never reached %r" % name)


def main(app):
    work = tempfile.mkdtemp(prefix="tessarine-a11y-")
    process = None
    try:
        os.makedirs(os.path.join(work, "home"))
        os.makedirs(os.path.join(work, "library"))
        runtime = os.path.join(work, "run")
        os.makedirs(runtime, mode=0o700)
        with open(os.path.join(work, "library", "Spell words.ipuz"), "w") as f:
            json.dump(PUZZLE, f)
        settings = os.path.join(work, "settings.json")
        with open(settings, "w") as f:
            json.dump({"libraryPath": os.path.join(work, "library"), "assistsEnabled": True,
                       "offline": True, "playerName": "Reader"}, f)
        env = dict(os.environ, HOME=os.path.join(work, "home"), TESSARINE_SETTINGS=settings,
                   XDG_RUNTIME_DIR=runtime, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        env.pop("QT_QPA_PLATFORM", None)
        # The X keyboard library and GL drivers trip the sanitizers; neither is ours.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0:strict_string_checks=0"

        reader = ScreenReader()
        log = open(os.path.join(work, "app.log"), "w")
        process = subprocess.Popen([app], env=env, stdout=log, stderr=subprocess.STDOUT)

        # The window takes the keyboard as after a user's click on it.
        window = ""
        end = time.monotonic() + 60
        while not window and time.monotonic() < end:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tessarine$"],
                                   capture_output=True, text=True)
            window = found.stdout.split()[0] if found.stdout.split() else ""
            reader.pump(0.3)
        if not window:
            raise Failure("no window")
        reader.pump(2)
        subprocess.run(["xdotool", "windowactivate", "--sync", window], check=False)
        reader.pump(1)

        print("The first screen, then the library:", flush=True)
        tab_to(reader, "Play now")
        press("Return")
        reader.pump(2)
        tab_to(reader, "Play")
        print("The solver:", flush=True)
        say(reader, "Return",
            r"Spell words\. 1 Across, Spell CAT, 3 letters: blank, blank, blank\. "
            r"Row 1, column 1, 1, blank", ("focus", "name"))
        say(reader, "Right", r"Row 1, column 2, blank")
        say(reader, "x", r"X\. Row 1, column 3, 2, blank")
        say(reader, "space",
            r"2 Down, Spell TOT, 3 letters: blank, blank, blank\. Row 1, column 3, 2, blank")
        say(reader, "alt+x", r"1 Across, Spell CAT, 3 letters: blank, X, blank")
        say(reader, "space",
            r"1 Across, Spell CAT, 3 letters: blank, X, blank\. Row 1, column 3, 2, blank")

        # Check the word through the header: F6 reaches the buttons, the menu takes arrows.
        say(reader, "F6", r"Back to library", ("focus",))
        tab_to(reader, "Check")
        say(reader, "Return", r"Check square", ("focus",))
        say(reader, "Down", r"Check word", ("focus",))
        say(reader, "Return", r"1 wrong letter marked\.", ("notice",))
        reader.expect(r"1 Across, Spell CAT.*", 0, ("focus",))
        say(reader, "Left", r"Row 1, column 2, X, marked wrong")
        say(reader, "a", r"A\. Row 1, column 3, 2, blank")
        say(reader, "alt+l", r"blank, A, blank")
        say(reader, "alt+c", r"1 Across, Spell CAT, 3 letters")
        say(reader, "alt+t", r"1 of 8 squares filled, (\d+ minutes? )?\d+ seconds?")

        # The rest by ear: each word's clue names its answer; only blanks are typed.
        print("Solving by ear:", flush=True)
        word = re.compile(r"\d+ (Across|Down), Spell (\w+), \d+ letters?: ([^.]*)\..*")
        for _ in range(8):
            text = say(reader, "Tab", r"(\d+ (Across|Down), .*|.*Solved.*)", ("focus", "name"))
            if "Solved" in text:
                break
            parsed = word.fullmatch(text)
            if not parsed:
                raise Failure("not a word: %r" % text)
            answer, letters = parsed.group(2), parsed.group(3).split(", ")
            for letter, shown in zip(answer, letters):
                if shown == "blank":
                    since = reader.mark()
                    press(letter.lower())
                    reader.expect(".+", since)
            if any("Solved" in text for _, text in reader.heard):
                break
        reader.expect(r"(Solved!|.*You finished .Spell words. in .*)", 0,
                      ("focus", "name", "dialog"))
        print("  solved, as the dialog said", flush=True)
        # The dialog's message is read with the control that takes the focus in it.
        end = time.monotonic() + WAIT
        while time.monotonic() < end and "You finished" not in (reader.focused_description()):
            reader.pump(0.1)
        described = reader.focused_description()
        print("  focus on %r: %s" % (reader.focused.name, described), flush=True)
        if not re.fullmatch(r"You finished .Spell words. in \d+:\d\d\. How was it\?", described):
            raise Failure("the solved message was not read: %r" % described)
    finally:
        if process:
            process.terminate()
            try:
                process.wait(20)
            except subprocess.TimeoutExpired:
                process.kill()
        if "reader" in locals():
            print("Transcript:")
            for kind, text in reader.heard:
                if kind != "name" or text:
                    print("  [%s] %s" % (kind, text))
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    try:
        main(os.path.realpath(sys.argv[1]))
    except Failure as failure:
        print("screenreader: FAIL:", failure, file=sys.stderr)
        sys.exit(1)
    print("screenreader: PASS")
