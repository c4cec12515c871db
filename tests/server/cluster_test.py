#!/usr/bin/env python3
"""Three tessarine-server nodes sharing rooms through Redis, behind haproxy (round robin), all
started here on 127.0.0.1, with the tool's headless players:

- a host and two joiners that haproxy spreads over the nodes converge on one grid;
- the host's node is killed (SIGKILL): the host resumes its room on another node, the joiner of
  a live node stays, the joiner of the dead node joins again, and every copy converges;
- a joiner's node is killed: that joiner joins again and converges;
- Redis restarts: the nodes report it on /healthz and in /metrics and come back; a game goes on
  afterwards.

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
        host = Player(["host", IPUZ, "--global", "--name", "Hana"], env, "host")
        processes.append(host)
        code = host.expect("hosting")["code"]
        joiners = []
        for name in ("Ann", "Ben"):
            j = Player(["join", code, "--name", name], env, name)
            processes.append(j)
            j.expect("joined")
            joiners.append(j)

        # Round robin put the joiners on other nodes than the host's.
        wait_for("both joiners in the room's entry",
                 lambda: len(room(redis_port, code)["joiners"]) == 2)
        entry = room(redis_port, code)
        host_node = entry["node"]
        joiner_nodes = [j["node"] for j in entry["joiners"]]
        assert any(n != host_node for n in joiner_nodes), entry
        print(f"host on {host_node}, joiners on {joiner_nodes}")

        host.send({"cmd": "type", "i": 0, "v": "C"})
        joiners[0].send({"cmd": "type", "i": 1, "v": "A"})
        joiners[1].send({"cmd": "type", "i": 2, "v": "T"})
        grid = converge([host] + joiners)
        assert grid["fill"][:3] == ["C", "A", "T"], grid
        print("three players on different nodes converged")
        wait_for("every node to count the room",
                 lambda: all("tessarine_cluster_rooms 1\n" in _metrics(n.port) for n in nodes))

        # The host's node dies.
        ids[host_node].kill()
        wait_for("the room taken over by a live node",
                 lambda: (room(redis_port, code) or {}).get("node") not in (None, host_node))
        new_node = room(redis_port, code)["node"]
        print(f"room {code} resumed on {new_node}")
        players = [host]
        for j, node in zip(joiners, joiner_nodes):
            if node == host_node:
                # Its connection went with the node: it joins again, as its user would.
                j.expect("ended")
                again = Player(["join", code, "--name", j.name + "2"], env, j.name + "2")
                processes.append(again)
                again.expect("joined")
                players.append(again)
            else:
                players.append(j)
        host.send({"cmd": "type", "i": 3, "v": "R"})
        players[1].send({"cmd": "type", "i": 5, "v": "U"})
        grid = converge(players)
        assert grid["fill"][3] == "R" and grid["fill"][5] == "U", grid
        print("after the host's node died every copy converged")

        # A joiner's node (not the room's) dies: that joiner joins again.
        entry = room(redis_port, code)
        victim = next((j for j in entry["joiners"] if j["node"] != entry["node"]), None)
        if victim is not None:
            ids[victim["node"]].kill()
            survivors = [host]
            for p in players[1:]:
                if p.proc.poll() is None:
                    survivors.append(p)
            wait_for("the dead node's joiner to end",
                     lambda: any(p.proc.poll() is not None for p in players[1:]))
            survivors = [p for p in players if p.proc.poll() is None]
            again = Player(["join", code, "--name", "Cy"], env, "Cy")
            processes.append(again)
            again.expect("joined")
            survivors.append(again)
            host.send({"cmd": "type", "i": 6, "v": "E"})
            grid = converge(survivors)
            assert grid["fill"][6] == "E", grid
            print("after a joiner's node died the joiner came back and converged")
            players = survivors

        # Redis restarts: /healthz says so meanwhile, and the nodes come back.
        live = [n for n in nodes if n.proc.poll() is None]
        store.kill()
        wait_for("a node to report Redis unreachable",
                 lambda: live[0].health() == (200, "ok\nredis unreachable\n"))
        assert "tessarine_cluster_redis_up 0" in _metrics(live[0].port)
        store = Process(redis_args, name="redis")
        processes.append(store)
        wait_for("every live node to reach Redis again",
                 lambda: all(n.health() == (200, "ok\nredis reachable\n") for n in live))
        # The room is registered again by its node.
        wait_for("the room back in Redis", lambda: room(redis_port, code) is not None)
        survivors = [p for p in players if p.proc.poll() is None]
        late = Player(["join", code, "--name", "Di"], env, "Di")
        processes.append(late)
        late.expect("joined")
        survivors.append(late)
        host.send({"cmd": "type", "i": 7, "v": "D"})
        grid = converge(survivors)
        assert grid["fill"][7] == "D", grid
        print("after Redis restarted the game went on")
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
