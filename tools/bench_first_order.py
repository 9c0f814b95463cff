#!/usr/bin/env python3
"""The first re-order of a large catalogue in the real door.

Starts build-rel/murantix on a socket pair with a gallery whose catalogue
holds COUNT records, lists it, presses O (order by name) and takes the door
process's CPU from /proc/PID/schedstat before the key and after the redrawn
page, and the wall time from the key to the new prompt bar. Each run is a
fresh process, so the sort's memory is new to it as it is to a caller.

usage: tools/bench_first_order.py [--runs N] [--count COUNT] [--program PATH] [--varied]

tools/run-benchmarks can import first_order(scratch, big, count, runs) from
here: scratch is a demo copy (its make_demo), big a directory to fill.
"""

import argparse
import os
import random
import re
import select
import shutil
import socket
import statistics
import struct
import subprocess
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
PROGRAM = os.path.join(ROOT, "build-rel", "murantix")


def door_sys():
    lines = ["COM1:", "38400", "8", "2", "38400", "Y", "N", "Y", "Y", "Ada Wexler", "Tacoma, WA",
             "253-555-0147", "253-555-0147", "", "50", "212", "03/01/24", "2700", "45", "GR", "24", "N",
             "1,2,3", "1", "12/31/99", "7", "Z", "12", "40", "0", "999999", "06/14/89", "C:\\GAP\\MAIN",
             "C:\\GAP\\GEN", "Dana Reyes", "Pixel", "04:00", "Y", "N", "Y", "7", "0", "02/27/24", "14:30",
             "21:05", "999", "0", "1024", "4096", "Likes RIP art", "3", "19"]
    return "".join(line + "\r\n" for line in lines)


def make_demo():
    """A scratch copy of the demo with its configuration filled in and a DOOR.SYS."""
    scratch = tempfile.mkdtemp(prefix="mxorder", dir="/tmp")
    shutil.copytree(os.path.join(ROOT, "demo"), scratch, dirs_exist_ok=True)
    tools = os.path.join(scratch, "tools")
    os.mkdir(tools)
    for name in ("mx-archive.sh", "pkzip", "pkunzip", "arj", "lha", "zoo", "mx-protocol"):
        shutil.copy(os.path.join(ROOT, "scripts", name), tools)
    cfg = os.path.join(scratch, "Murantix.cfg")
    with open(cfg) as f:
        text = f.read().replace("@TOOLS@", tools).replace("@DEMO@", scratch)
    with open(cfg, "w") as f:
        f.write(text)
    with open(os.path.join(scratch, "DOOR.SYS"), "w", newline="") as f:
        f.write(door_sys())
    return scratch


def varied_names(count):
    """count file names of one to eight characters and an extension, mixed case,
    from a fixed seed: every byte of the name field takes many values."""
    chars = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-!$"
    extensions = (b"ANS", b"ASC", b"RIP", b"ICE", b"AVT", b"TXT", b"DIZ", b"NFO", b"", b"A", b"AN")
    rng = random.Random(28)
    return [bytes(rng.choice(chars) for _ in range(rng.randint(1, 8))) + b"." + rng.choice(extensions)
            for _ in range(count)]


def write_catalogue(path, count, names=None):
    """count records of 98 bytes: size, name, date, uploader, description, downloads, speed;
    the names A0000000.ANS on unless given."""
    added = 14 | 5 << 5 | 74 << 11 | 12 << 18 | 21 << 22
    with open(path, "wb") as f:
        for i in range(count):
            name = b"A%07d.ANS" % i if names is None else names[i]
            f.write(struct.pack("<i13sI33s40shH", 1000 + i, name, added,
                                b"Uploader %d" % (i % 500), b"Art number %d of the gallery" % i, i % 300, 2400))


def gallery_of(scratch, big, count, names=None):
    """A copy of the demo gallery in big whose catalogue holds count records."""
    shutil.copytree(scratch, big, dirs_exist_ok=True)
    cfg = os.path.join(big, "Murantix.cfg")
    with open(cfg) as f:
        text = f.read().replace(scratch, big)
    with open(cfg, "w") as f:
        f.write(text)
    catalogue = os.path.join(big, "Murantix.dat")
    write_catalogue(catalogue, count, names)
    return os.path.getsize(catalogue)


class Caller:
    """The door on a socket pair as its standard input and output (--stdio)."""

    def __init__(self, directory, program=PROGRAM):
        self.sock, theirs = socket.socketpair()
        self.proc = subprocess.Popen([program, "DOOR.SYS", "--stdio"], cwd=directory, stdin=theirs, stdout=theirs,
                                     stderr=subprocess.DEVNULL)
        theirs.close()
        self.seen = b""
        self.last = b""

    def read(self, timeout):
        ready, _, _ = select.select([self.sock], [], [], timeout)
        if not ready:
            return False
        data = self.sock.recv(1 << 20)
        if not data:
            return False
        self.seen = (self.seen + data)[-65536:]
        self.last = data
        return True

    def wait_for(self, text, timeout=20.0):
        """Reads until text shows in what came since the last wait (escape sequences aside)."""
        deadline = time.monotonic() + timeout
        window = self.seen
        while text not in re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", window):
            left = deadline - time.monotonic()
            if left <= 0 or (not self.read(left) and self.proc.poll() is not None):
                raise RuntimeError(f"the door did not show {text!r}")
            window = (window + self.last)[-16384:]
        self.seen = b""

    def settle(self, quiet=0.5, timeout=20.0):
        """Reads until nothing more comes for quiet seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.read(quiet):
            pass

    def send(self, keys):
        self.sock.sendall(keys)

    def cpu_ns(self):
        with open(f"/proc/{self.proc.pid}/schedstat") as f:
            return int(f.read().split()[0])

    def peak_kib(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def close(self):
        self.sock.close()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def one_first_order(big, program=PROGRAM):
    """CPU ms and wall ms of the first O on a fresh door's listing, and the
    peak resident KiB listed and after the sort."""
    caller = Caller(big, program)
    try:
        caller.wait_for(b"Rip  Ansi  Quit")
        caller.send(b"a")
        caller.settle()
        caller.send(b"T")
        caller.wait_for(b"Space to tag files", 120)
        caller.settle()
        listed_kib = caller.peak_kib()
        before = caller.cpu_ns()
        pressed = time.monotonic()
        caller.send(b"O")
        caller.wait_for(b"Order: name", 60)
        shown = time.monotonic()
        caller.settle()  # the rest of the bar; the door then waits for a key
        after = caller.cpu_ns()
        sorted_kib = caller.peak_kib()
        caller.send(b"q")
    finally:
        caller.close()
    return (after - before) / 1e6, (shown - pressed) * 1000, listed_kib, sorted_kib


def first_order(scratch, big, count, runs, program=PROGRAM, names=None):
    """Medians over runs fresh doors: CPU ms, wall ms, peak KiB listed, peak KiB after the sort."""
    gallery_of(scratch, big, count, names)
    figures = [one_first_order(big, program) for _ in range(runs)]
    return tuple(statistics.median(column) for column in zip(*figures)), figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--count", type=int, default=1000000)
    parser.add_argument("--program", default=PROGRAM)
    parser.add_argument("--varied", action="store_true", help="varied names instead of A0000000.ANS on")
    args = parser.parse_args()
    names = varied_names(args.count) if args.varied else None
    scratch = make_demo()
    big = scratch + "-big"
    try:
        (cpu, wall, listed, peak), figures = first_order(scratch, big, args.count, args.runs, args.program, names)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
        shutil.rmtree(big, ignore_errors=True)
    print("runs (CPU ms, wall ms): " + ", ".join(f"{c:.1f}/{w:.1f}" for c, w, _, _ in figures))
    kind = "varied names" if args.varied else "names A0000000.ANS on"
    print(f"first order by name, {args.count:,} records ({kind}): CPU {cpu:.1f} ms, key to redrawn list {wall:.1f} ms "
          f"(medians of {args.runs})")
    print(f"peak memory listed {listed / 1024:.1f} MiB, after the sort {peak / 1024:.1f} MiB")


if __name__ == "__main__":
    main()
