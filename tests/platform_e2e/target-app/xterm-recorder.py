#!/usr/bin/python3
# Runs inside xterm for the end-to-end checks: shows one word to select, then appends every byte
# it receives to the file named on its command line, and "<SIGINT>" for every interrupt (which a
# Ctrl+C sent to the terminal would be).
import os
import signal
import sys
import tty

record = open(sys.argv[1], "ab", buffering=0)
signal.signal(signal.SIGINT, lambda *_: record.write(b"<SIGINT>"))
sys.stdout.write("hello\n")
sys.stdout.flush()
# No line buffering, so a paste without a line end arrives; interrupts stay on.
tty.setcbreak(sys.stdin.fileno())
record.write(b"<ready>")
while True:
    data = os.read(sys.stdin.fileno(), 4096)
    if not data:
        break
    record.write(data)
