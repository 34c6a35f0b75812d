#!/usr/bin/env python3
"""crash_in_guarded_code.py PID OFFSET: sends a crash signal (SIGSEGV) to the main thread of process PID
at a moment it runs guarded code: while the count of guarded frames, an int at OFFSET from the program's
load address, is above 0. The process is stopped to read the count and let go at once when it is 0.
Exits 1 when no such moment comes within 20 s."""
import ctypes
import os
import signal
import sys
import time

pid, offset = int(sys.argv[1]), int(sys.argv[2], 0)
exe = os.readlink(f"/proc/{pid}/exe")
with open(f"/proc/{pid}/maps") as maps:
    base = min(int(line.split("-")[0], 16) for line in maps if line.rstrip().endswith(" " + exe))


def stopped():
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0] == "T"


deadline = time.monotonic() + 20
with open(f"/proc/{pid}/mem", "rb", buffering=0) as mem:
    while time.monotonic() < deadline:
        os.kill(pid, signal.SIGSTOP)
        while not stopped():
            time.sleep(0.0005)
        mem.seek(base + offset)
        if int.from_bytes(mem.read(4), "little", signed=True) > 0:
            # Sent while the process is stopped, the signal comes when it goes on, where it stopped.
            ctypes.CDLL(None).tgkill(pid, pid, signal.SIGSEGV)
            os.kill(pid, signal.SIGCONT)
            sys.exit(0)
        os.kill(pid, signal.SIGCONT)
        time.sleep(0.003)
sys.exit(1)
