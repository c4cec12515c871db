#!/usr/bin/env python3
"""Two headless players solve a puzzle together, as separate programs:

- through tessarine-server on 127.0.0.1, the host with --global and the joiner by game code;
- over Local Wi-Fi between two private network namespaces joined by a veth pair, the joiner
  finding the game with `games` and joining by address; the game vanishes from the list after
  the host stops.

Announcements and broadcasts happen only inside the namespaces made here. Without the rights to
make them, that half is skipped with a message (exit status 77 when nothing else ran).

usage: tool_together.py TOOL SERVER PUZZLE.ipuz WORKDIR
"""

import json
import os
import queue
import re
import shutil
import subprocess
import sys
import threading
import time

TOOL, SERVER, IPUZ, WORK = sys.argv[1:5]
TIMEOUT = 30


class Player:
    """One tool process; its JSON lines are read on a thread into a queue."""

    def __init__(self, args, prefix=(), env=None):
        self.proc = subprocess.Popen(list(prefix) + [TOOL] + args, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                     env=env)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(json.loads(line))
        self.lines.put(None)

    def send(self, command):
        self.proc.stdin.write(json.dumps(command) + "\n")
        self.proc.stdin.flush()

    def expect(self, kind):
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            try:
                line = self.lines.get(timeout=max(0.1, deadline - time.time()))
            except queue.Empty:
                break
            if line is None:
                raise AssertionError(f"ended before {kind}: {self.proc.stderr.read()}")
            if line.get("t") == kind:
                return line
        raise AssertionError(f"no {kind} line within {TIMEOUT} s")

    def grid(self):
        self.send({"cmd": "grid"})
        return self.expect("grid")

    def finish(self):
        self.proc.stdin.close()
        ended = self.expect("ended")
        status = self.proc.wait(timeout=TIMEOUT)
        return ended, status


def play_together(host, joiner):
    """Both type, each sees the other's letters, and both grids end up the same."""
    joiner.send({"cmd": "type", "i": 0, "v": "c"})
    edit = host.expect("edit")
    assert edit["i"] == 0 and edit["v"] == "C" and edit["by"] != "host", edit
    host.send({"cmd": "type", "i": 2, "v": "T", "p": True})
    seen = joiner.expect("edit")
    while seen["i"] != 2:
        seen = joiner.expect("edit")
    assert seen == {"t": "edit", "i": 2, "v": "T", "m": 0, "p": True, "by": "host"}, seen
    deadline = time.time() + TIMEOUT
    while True:
        a, b = host.grid(), joiner.grid()
        if a == b:
            break
        assert time.time() < deadline, (a, b)
        time.sleep(0.2)
    assert a["fill"][0] == "C" and a["fill"][2] == "T" and a["pencil"] == [2], a


def through_the_relay(puz):
    server = subprocess.Popen([SERVER, "--listen", "127.0.0.1:0"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
    try:
        # The first log line names the port the system chose; the rest is drained unread.
        match = re.search(r"on 127\.0\.0\.1:(\d+)", server.stderr.readline())
        assert match, "tessarine-server did not say where it listens"
        port = int(match.group(1))
        threading.Thread(target=server.stderr.read, daemon=True).start()
        env = dict(os.environ, TESSARINE_RELAY=f"ws://127.0.0.1:{port}")
        host = Player(["host", puz, "--global", "--name", "Hana"], env=env)
        hosting = host.expect("hosting")
        assert hosting["mode"] == "global" and len(hosting["code"]) == 6, hosting
        code = hosting["code"].lower()
        joiner = Player(["join", code[:3] + "-" + code[3:], "--name", "Ann"], env=env)
        joined = joiner.expect("joined")
        assert joined["players"] == 2 and not joined["spectator"], joined
        play_together(host, joiner)
        ended, status = host.finish()
        assert ended["reason"] == "Hosting stopped." and status == 0, (ended, status)
        ended, status = joiner.finish()
        assert ended["reason"] == "Hana ended the game." and status == 0, (ended, status)
        print("relay: two players converged through tessarine-server")
    finally:
        server.kill()
        server.wait()


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def over_local_wifi(puz):
    suffix = str(os.getpid())
    a, b = "tsa" + suffix, "tsb" + suffix
    try:
        run("ip", "netns", "add", a)
        run("ip", "netns", "add", b)
        run("ip", "link", "add", "va" + suffix, "type", "veth", "peer", "name", "vb" + suffix)
    except (subprocess.CalledProcessError, FileNotFoundError):
        for ns in (a, b):
            subprocess.run(["ip", "netns", "del", ns], stderr=subprocess.DEVNULL)
        print("SKIP: Local Wi-Fi half: cannot make network namespaces here (needs root and iproute2)")
        return False
    try:
        run("ip", "link", "set", "va" + suffix, "netns", a)
        run("ip", "link", "set", "vb" + suffix, "netns", b)
        for ns, dev, address in ((a, "va" + suffix, "10.77.0.1/24"), (b, "vb" + suffix, "10.77.0.2/24")):
            run("ip", "netns", "exec", ns, "ip", "addr", "add", address, "dev", dev)
            run("ip", "netns", "exec", ns, "ip", "link", "set", dev, "up")
            run("ip", "netns", "exec", ns, "ip", "link", "set", "lo", "up")
        in_a, in_b = ("ip", "netns", "exec", a), ("ip", "netns", "exec", b)

        host = Player(["host", puz, "--name", "Hana", "--require-code"], prefix=in_a)
        hosting = host.expect("hosting")
        assert hosting["mode"] == "lan" and hosting["addresses"] == ["10.77.0.1"], hosting
        listed = subprocess.run(list(in_b) + [TOOL, "games", "--seconds", "3"], check=True,
                                capture_output=True, text=True, timeout=TIMEOUT).stdout.splitlines()
        games = [json.loads(line) for line in listed]
        assert len(games) == 1, games
        game = games[0]
        assert game["host"] == "Hana" and game["address"] == "10.77.0.1" and game["code"] is True, game
        assert game["port"] == hosting["port"] and game["players"] == 1, game

        wrong = subprocess.run(list(in_b) + [TOOL, "join", f"10.77.0.1:{game['port']}", "--code", "0000"],
                               capture_output=True, text=True, timeout=TIMEOUT, stdin=subprocess.DEVNULL)
        assert wrong.returncode == 1 and "That code is not right." in wrong.stderr, wrong
        joiner = Player(["join", f"10.77.0.1:{game['port']}", "--code", hosting["code"], "--name", "Ann"],
                        prefix=in_b)
        joiner.expect("joined")
        play_together(host, joiner)
        host.finish()
        ended, status = joiner.finish()
        assert ended["reason"] == "Hana ended the game." and status == 0, (ended, status)

        # A game whose host stopped is gone from the list.
        listed = subprocess.run(list(in_b) + [TOOL, "games", "--seconds", "2"], check=True,
                                capture_output=True, text=True, timeout=TIMEOUT).stdout
        assert listed.strip() == "", listed
        print("local: found, joined and converged across two network namespaces")
        return True
    finally:
        for ns in (a, b):
            subprocess.run(["ip", "netns", "del", ns], stderr=subprocess.DEVNULL)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    os.environ["TESSARINE_SETTINGS"] = os.path.join(WORK, "settings.json")
    puz = os.path.join(WORK, "small.puz")
    run(TOOL, "convert", IPUZ, puz)
    through_the_relay(puz)
    over_local_wifi(puz)
    return 0


if __name__ == "__main__":
    sys.exit(main())
