#!/usr/bin/env python3
"""Three tessarine-server nodes sharing rooms through Redis, behind haproxy (round robin), all
started here on 127.0.0.1, with the tool's headless players:

- a host and joiners on different nodes (one placed on the host's node, one on another, one sent
  by haproxy) converge on one grid;
- the host's node is killed (SIGKILL): the joiner elsewhere hears "away" and "back", the host
  resumes its room on another node, the joiners of the dead node join again, and every copy
  converges;
- Redis restarts: the nodes report it on /healthz and in /metrics, the player carried between
  nodes is let go and joins again, the host's game goes on;
- a joiner's node is killed: its player joins again and converges.

usage: cluster_test.py SERVER TOOL PUZZLE.ipuz WORKDIR
"""

import json
import os
import queue
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.request

SERVER, TOOL, IPUZ, WORK = sys.argv[1:5]
TIMEOUT = 40
PASSWORD = "cluster-test-" + str(os.getpid())


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def redis(port, *args):
    """One command over RESP, after AUTH; the reply as Python values."""
    with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
        out = b""
        for command in (("AUTH", PASSWORD), args):
            out += b"*%d\r\n" % len(command)
            for a in command:
                a = a.encode() if isinstance(a, str) else a
                out += b"$%d\r\n%s\r\n" % (len(a), a)
        s.sendall(out)
        f = s.makefile("rb")

        def read():
            line = f.readline()
            kind, rest = line[:1], line[1:-2]
            if kind in (b"+", b"-"):
                return rest.decode()
            if kind == b":":
                return int(rest)
            if kind == b"$":
                n = int(rest)
                if n < 0:
                    return None
                data = f.read(n + 2)[:-2]
                return data.decode()
            if kind == b"*":
                return [read() for _ in range(int(rest))]
            raise AssertionError(f"unexpected reply {line!r}")

        assert read() == "OK"
        return read()


class Process:
    def __init__(self, args, env=None, name=""):
        self.name = name
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, env=env)
        self.err = []
        threading.Thread(target=self._drain, daemon=True).start()

    def _drain(self):
        for line in self.proc.stderr:
            self.err.append(line)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait()


class Node(Process):
    def __init__(self, port, redis_port):
        self.port = port
        super().__init__([SERVER, "--listen", f"127.0.0.1:{port}",
                          "--redis", f"redis://127.0.0.1:{redis_port}"],
                         env=dict(os.environ, TESSARINE_REDIS_PASSWORD=PASSWORD),
                         name=f"node:{port}")

    def node_id(self):
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            for line in self.err:
                if " node " in line and "joins the rooms" in line:
                    return line.split(" node ")[1].split()[0]
            time.sleep(0.05)
        raise AssertionError(f"{self.name} named no node id: {''.join(self.err)}")

    def health(self):
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/healthz", timeout=2) as r:
                return r.status, r.read().decode()
        except urllib.error.HTTPError as e:
            return e.code, e.read().decode()
        except OSError:
            return None, ""


class Player(Process):
    """One tool process; its JSON lines are read on a thread into a queue."""

    def __init__(self, args, env, name):
        super().__init__([TOOL] + args, env=env, name=name)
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
                raise AssertionError(f"{self.name} ended before {kind}: {''.join(self.err)}")
            if line.get("t") == kind:
                return line
        raise AssertionError(f"{self.name}: no {kind} line within {TIMEOUT} s")

    def grid(self):
        self.send({"cmd": "grid"})
        return self.expect("grid")


def converge(players):
    deadline = time.time() + TIMEOUT
    while True:
        grids = [p.grid() for p in players]
        if all(g == grids[0] for g in grids):
            return grids[0]
        assert time.time() < deadline, grids
        time.sleep(0.3)


def wait_for(what, check):
    deadline = time.time() + TIMEOUT
    while not check():
        assert time.time() < deadline, f"timed out waiting for {what}"
        time.sleep(0.2)


def room(redis_port, code):
    value = redis(redis_port, "GET", "tessarine:room:" + code)
    return json.loads(value) if value else None


def main():
    for tool in ("redis-server", "haproxy"):
        if not shutil.which(tool):
            print(f"SKIP: {tool} is not installed (scripts/install-deps.sh installs it)")
            return 77
    os.makedirs(WORK, exist_ok=True)
    redis_port = free_port()
    redis_args = ["redis-server", "--port", str(redis_port), "--bind", "127.0.0.1",
                  "--save", "", "--appendonly", "no", "--dir", WORK, "--requirepass", PASSWORD]
    processes = []
    try:
        store = Process(redis_args, name="redis")
        processes.append(store)
        wait_for("redis", lambda: _pings(redis_port))

        nodes = [Node(free_port(), redis_port) for _ in range(3)]
        processes += nodes
        ids = {n.node_id(): n for n in nodes}
        for n in nodes:
            wait_for(f"{n.name} healthy", lambda n=n: n.health()[0] == 200)

        front = free_port()
        config = os.path.join(WORK, "haproxy.cfg")
        with open(config, "w") as f:
            f.write(f"""global
    maxconn 2000
defaults
    mode http
    timeout connect 2s
    timeout client 60s
    timeout server 60s
    timeout tunnel 1h
frontend front
    bind 127.0.0.1:{front}
    default_backend nodes
backend nodes
    balance roundrobin
    option httpchk GET /healthz
""")
            for i, n in enumerate(nodes):
                f.write(f"    server n{i} 127.0.0.1:{n.port} check inter 300 fall 1 rise 2\n")
        balancer = Process(["haproxy", "-db", "-f", config], name="haproxy")
        processes.append(balancer)
        wait_for("haproxy", lambda: _http_ok(front))

        env = dict(os.environ, TESSARINE_RELAY=f"ws://127.0.0.1:{front}")

        def at(node):
            """The environment of a player that connects to one node, not through haproxy."""
            return dict(os.environ, TESSARINE_RELAY=f"ws://127.0.0.1:{node.port}")

        def join(name, environment):
            p = Player(["join", code, "--name", name], environment, name)
            processes.append(p)
            p.expect("joined")
            return p

        host = Player(["host", IPUZ, "--global", "--name", "Hana"], env, "host")
        processes.append(host)
        code = host.expect("hosting")["code"]
        wait_for("the room in Redis", lambda: (room(redis_port, code) or {}).get("token"))
        host_node = room(redis_port, code)["node"]
        others = [n for n in nodes if n is not ids[host_node]]
        # Ann on the host's node, Ben on another, Cy wherever haproxy sends her.
        ann = join("Ann", at(ids[host_node]))
        ben = join("Ben", at(others[0]))
        cy = join("Cy", env)
        wait_for("the joiners in the room's entry",
                 lambda: len(room(redis_port, code)["joiners"]) == 3)
        print(f"host on {host_node}, joiners on {[j['node'] for j in room(redis_port, code)['joiners']]}")

        host.send({"cmd": "type", "i": 0, "v": "C"})
        ann.send({"cmd": "type", "i": 1, "v": "A"})
        ben.send({"cmd": "type", "i": 2, "v": "T"})
        grid = converge([host, ann, ben, cy])
        assert grid["fill"][:3] == ["C", "A", "T"], grid
        print("players on different nodes converged")
        wait_for("every node to count the room",
                 lambda: all("tessarine_cluster_rooms 1\n" in _metrics(n.port) for n in nodes))

        # The host's node dies. Its players join again; Ben, elsewhere, waits and goes on.
        cy_node = room(redis_port, code)["joiners"][2]["node"]  # the entry keeps joining order
        ids[host_node].kill()
        ben.expect("away")
        wait_for("the room taken over by a live node",
                 lambda: (room(redis_port, code) or {}).get("node") not in (None, host_node))
        new_node = room(redis_port, code)["node"]
        ben.expect("back")
        print(f"room {code} resumed on {new_node}")
        ann.expect("ended")
        players = [host, ben, join("Ann2", env)]
        if cy_node == host_node:
            cy.expect("ended")
            players.append(join("Cy2", env))
        else:
            players.append(cy)
        host.send({"cmd": "type", "i": 3, "v": "R"})
        ben.send({"cmd": "type", "i": 5, "v": "U"})
        grid = converge(players)
        assert grid["fill"][3] == "R" and grid["fill"][5] == "U", grid
        print("after the host's node died every copy converged")

        # Redis restarts. The room's node keeps its game; a player carried from the other live
        # node is let go and joins again once Redis is back; the host is never told its game ended.
        live = [n for n in nodes if n.proc.poll() is None]
        assert len(live) == 2
        elsewhere = next(n for n in live if n is not ids[new_node])
        dee = join("Dee", at(elsewhere))
        players.append(dee)
        grid = converge(players)
        store.kill()
        wait_for("the nodes to report Redis unreachable",
                 lambda: all(n.health() == (200, "ok\nredis unreachable\n") for n in live))
        assert "tessarine_cluster_redis_up 0" in _metrics(live[0].port)
        dee.expect("ended")
        store = Process(redis_args, name="redis")
        processes.append(store)
        wait_for("every live node to reach Redis again",
                 lambda: all(n.health() == (200, "ok\nredis reachable\n") for n in live))
        wait_for("the room back in Redis", lambda: (room(redis_port, code) or {}).get("node") == new_node)
        assert host.proc.poll() is None, "the host's game ended"
        players = [p for p in players if p.proc.poll() is None]
        players.append(join("Dee2", at(elsewhere)))
        host.send({"cmd": "type", "i": 7, "v": "D"})
        grid = converge(players)
        assert grid["fill"][7] == "D", grid
        print("after Redis restarted the game went on")

        # A joiner's node (not the room's) dies: its players join again.
        carried = [p for p in players if p.name in ("Dee2",)]
        elsewhere.kill()
        for p in carried:
            p.expect("ended")
        players = [p for p in players if p not in carried]
        players.append(join("Eve", env))
        host.send({"cmd": "type", "i": 6, "v": "E"})
        grid = converge(players)
        assert grid["fill"][6] == "E", grid
        print("after a joiner's node died its player came back and converged")
        return 0
    finally:
        for p in reversed(processes):
            p.kill()


def _pings(port):
    try:
        return redis(port, "PING") == "PONG"
    except OSError:
        return False


def _metrics(port):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics", timeout=2) as r:
        return r.read().decode()


def _http_ok(port):
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/healthz", timeout=2) as r:
            return r.status == 200
    except OSError:
        return False


if __name__ == "__main__":
    sys.exit(main())
