#!/usr/bin/python3
"""The local API under floods of local clients, as a hostile process of the
user's would send them, against the server that `build/command-runner --setup`
starts (the program's own), with a fresh client pinging beside them.

Floods, each with 150 connections that connect again whenever the server
lets one go:
  slow      each posts /api/debug/get-files on a folder of 100,000 empty
            *.jpg files, reads the answer and asks again;
  unread    each pipelines 60 lookups whose 60 KB file name every answer
            echoes, and never reads (with small socket buffers, so that the
            answers stall after two rather than after megabytes).
Meanwhile a fresh client pings every 0.5 s on a new connection. Goal: at
least 90% of the pings answered within 1 s.

Memory (RSS of the program, peak and 3 s after):
  32 concurrent get-files on the 100,000-file folder, and on a folder of
  60,000 files with 240-character names; 32 concurrent open-folder on the
  latter. Goal: peak at most 200 MB, back within 50 MB of the start.

Usage: bench/local_api_flood_bench.py [--seconds S] [--only slow|unread|memory]
(after scripts/build release; LEXIN_BUILD_DIR picks another tree)
"""

import argparse
import asyncio
import json
import multiprocessing
import os
import select
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN = os.path.join(ROOT, os.environ.get("LEXIN_BUILD_DIR", "build"))
WORK = os.environ.get("LOCAL_API_BENCH_TMP", "/tmp/local_api_flood_bench")
FLOOD = 150


def make_folder(name, count, stem_length):
    """A folder of `count` empty *.jpg files, kept between runs."""
    folder = os.path.join(WORK, name)
    marker = os.path.join(WORK, name + ".done")
    if os.path.exists(marker):
        return folder
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        stem = ("%07d" % i).ljust(stem_length, "x")
        open(os.path.join(folder, stem + ".jpg"), "w").close()
    open(marker, "w").close()
    return folder


class Program:
    """command-runner with the set-up task, whose local server the bench floods."""

    def __init__(self):
        self.home = tempfile.TemporaryDirectory()
        env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "LEXIN_"))}
        env.update(HOME=self.home.name, XDG_DATA_HOME=os.path.join(self.home.name, "data"),
                   XDG_RUNTIME_DIR=self.home.name)
        self.process = subprocess.Popen([os.path.join(BIN, "command-runner"), "--setup"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        self.port = None
        for line in self.process.stderr:
            line = line.decode(errors="replace")
            if line.startswith("[HTTP] Server started on port "):
                self.port = int(line.split()[-1])
                break
        if self.port is None:
            sys.exit("the program's local server did not start")
        # Its events and log lines are read as they come, as the window would take them.
        for stream in (self.process.stdout, self.process.stderr):
            threading.Thread(target=lambda s=stream: [None for _ in iter(lambda: s.read(1 << 16), b"")],
                             daemon=True).start()

    def memory_mb(self, field):
        with open("/proc/%d/status" % self.process.pid) as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) / 1024
        return 0.0

    def reset_peak(self):
        with open("/proc/%d/clear_refs" % self.process.pid, "w") as refs:
            refs.write("5")

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=60)
        self.home.cleanup()


def request(port, method, path, body=None):
    head = "%s %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % (method, path, port)
    if body is None:
        return (head + "\r\n").encode()
    data = body.encode()
    return (head + "Content-Type: application/json\r\nContent-Length: %d\r\n\r\n" % len(data)).encode() + data


async def read_answer(reader):
    """One whole answer (its head and Content-Length body); EOF before it ends raises."""
    head = await reader.readuntil(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":")[1])
    await reader.readexactly(length)
    return int(head.split(b" ")[1])


async def slow_client(port, folder, stop):
    ask = request(port, "POST", "/api/debug/get-files", json.dumps({"folder_path": folder}))
    while not stop.is_set():
        writer = None
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port)
            while not stop.is_set():
                writer.write(ask)
                await read_answer(reader)
        except (OSError, asyncio.IncompleteReadError, ValueError):
            pass  # let go by the server: connect again
        finally:
            if writer:
                writer.close()


async def unread_client(port, stop):
    loop = asyncio.get_running_loop()
    ask = request(port, "POST", "/api/getsingleFilebyfilename", json.dumps({"filename": "n" * 60 * 1024}))
    while not stop.is_set():
        sock = socket.socket()
        # Small buffers, so that the answers stall after a few instead of
        # filling megabytes of the system's buffers first.
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, 536)
        sock.setblocking(False)
        try:
            await loop.sock_connect(sock, ("127.0.0.1", port))
            for _ in range(60):
                await loop.sock_sendall(sock, ask)
            # Never read: hold on until the server ends the connection.
            ended = select.poll()
            ended.register(sock, select.POLLRDHUP)
            while not stop.is_set() and not ended.poll(0):
                await asyncio.sleep(0.25)
        except OSError:
            pass
        finally:
            sock.close()


def whole(answer):
    """Whether the bytes hold a whole answer: its head and its Content-Length body."""
    head, found, body = answer.partition(b"\r\n\r\n")
    if not found:
        return False
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            return len(body) >= int(line.split(b":")[1])
    return True


def ping(port):
    """One ping on a new connection: its latency, or None when it is not answered within 1 s."""
    started = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1.0) as sock:
            sock.sendall(request(port, "GET", "/api/ping"))
            answer = b""
            while not whole(answer):
                sock.settimeout(max(0.001, started + 1.0 - time.monotonic()))
                piece = sock.recv(65536)
                if not piece:
                    return None
                answer += piece
        return time.monotonic() - started if answer.startswith(b"HTTP/1.1 200 ") else None
    except OSError:
        return None


def run_flood(kind, port, folder, stop):
    """The flood, in a process of its own, so that its clients never delay the pinger's."""
    async def main():
        done = asyncio.Event()
        if kind == "slow":
            clients = [asyncio.create_task(slow_client(port, folder, done)) for _ in range(FLOOD)]
        else:
            clients = [asyncio.create_task(unread_client(port, done)) for _ in range(FLOOD)]
        while not stop.is_set():
            await asyncio.sleep(0.1)
        done.set()
        for client in clients:
            client.cancel()
        await asyncio.gather(*clients, return_exceptions=True)
    asyncio.run(main())


def flood(kind, port, folder, seconds):
    """A fresh client's pings, one every 0.5 s, while the flood goes on."""
    stop = multiprocessing.Event()
    flooding = multiprocessing.Process(target=run_flood, args=(kind, port, folder, stop))
    flooding.start()
    time.sleep(2)  # the flood in full swing first
    results = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        started = time.monotonic()
        results.append(ping(port))
        time.sleep(max(0.0, started + 0.5 - time.monotonic()))
    stop.set()
    flooding.join()
    return results


def report_pings(kind, results, program):
    answered = [r for r in results if r is not None]
    within = len(answered)
    line = "%-7s pings answered within 1 s: %d of %d (%.0f%%)" % (kind, within, len(results),
                                                                  100.0 * within / max(1, len(results)))
    if answered:
        line += "; latency median %.1f ms, max %.1f ms" % (1000 * statistics.median(answered), 1000 * max(answered))
    line += "; RSS %.0f MB" % program.memory_mb("VmRSS")
    print(line, flush=True)


async def concurrent_posts(port, path, bodies):
    async def one(body):
        reader, writer = await asyncio.open_connection("127.0.0.1", port)
        writer.write(request(port, "POST", path, body))
        status = await read_answer(reader)
        writer.close()
        return status
    return await asyncio.gather(*(one(body) for body in bodies))


def memory_run(program, label, path, folder):
    time.sleep(1)
    before = program.memory_mb("VmRSS")
    program.reset_peak()
    statuses = asyncio.run(concurrent_posts(program.port, path, [json.dumps({"folder_path": folder})] * 32))
    peak = program.memory_mb("VmHWM")
    time.sleep(3)
    after = program.memory_mb("VmRSS")
    print("%-34s 32 at once: RSS before %.0f MB, peak %.0f MB, 3 s after %.0f MB (%+.0f MB); answers %s" % (
        label, before, peak, after, after - before, sorted(set(statuses))), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--only", choices=["slow", "unread", "memory"])
    args = parser.parse_args()
    os.makedirs(WORK, exist_ok=True)
    many = make_folder("many", 100_000, 8)
    long_names = make_folder("long-names", 60_000, 236)
    for kind in ("slow", "unread"):
        if args.only in (None, kind):
            program = Program()
            report_pings(kind, flood(kind, program.port, many, args.seconds), program)
            program.close()
    if args.only in (None, "memory"):
        program = Program()
        memory_run(program, "get-files, 100,000 files", "/api/debug/get-files", many)
        memory_run(program, "get-files, 60,000 long names", "/api/debug/get-files", long_names)
        memory_run(program, "open-folder, 60,000 long names", "/api/debug/open-folder", long_names)
        program.close()


if __name__ == "__main__":
    main()
